/*
 * Implements text documents, log documents and the commands that work on their texts. A document
 * loads a header and a text block, or a plain text, wraps the text in a text gadget and passes
 * messages it does not answer itself to Documents::Handler. A text change sets the state bit
 * "changed" and the Store! caption; storing broadcasts a StoreMsg that clears both in the
 * documents showing that text. Search and replace share one pattern, one replacement buffer and
 * the time lTime, which tells a new selection from one already used. Body must run first: it
 * starts the imported modules, opens the writer and computes the default sizes.
 */
#include "textgadgets/TextDocs.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "desktops/Desktops.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"

namespace TextDocs {

// Set by Init from the configuration. While true, Size replaces the height read from a file by the
// standard one.
BOOLEAN FixedDocs = true;
INTEGER InitW, InitH, InitLogW, InitLogH;
Texts::Writer W;

// The pattern stays between commands, so a search without a parameter or a newer selection repeats
// the last one. It is counted by sPatLen and has no end mark.
CHAR sPat[patMax];
INTEGER sPatLen;
// sDv[i] tells how far the pattern moves right when its first i characters matched and the next
// did not. The index runs from 1 to sPatLen, hence the extra element. It must be recomputed by
// CalcDispVec after a change of sPat.
INTEGER sDv[patMax + 1];
// Selections with a time not above this one are old: they became a pattern or replacement already,
// or were set by a find.
LONGINT lTime;
// The replacement text with its looks, kept so that further replacements need no new selection.
Texts::Buffer rBuf;
INTEGER sCol;

namespace {

using Documents::Document;
using Messages::Send;
namespace TG0 = TextGadgets0;

constexpr int nameLen = 128;   // a document's name
constexpr int fileNameMax = 63;  // the longest name a file can have
constexpr CHAR oldTextBlockId = CHR(0x01);
constexpr LONGINT kBlock = 1 << 14;  // characters a search reads at a time

const char* const kDocGen = "TextDocs.NewDoc";
const char* const kLogGen = "TextDocs.NewLog";
const char* const kIcon = "Icons.Text";
const char* const kDeskMenu =
    "Desktops.Copy[Copy] TextDocs.Search[Search] TextDocs.Replace[Rep] Desktops.StoreDoc[Store]";
const char* const kUserMenu =
    "Desktops.Copy[Copy] TextDocs.Search[Search] TextDocs.Replace[Rep] TextDocs.ReplaceAll[RepAll] "
    "Desktops.StoreDoc[Store]";
const char* const kLogMenu = "Desktops.Copy[Copy] TextDocs.Locate[Locate] System.Clear[Clear]";
const char* const kStore = "Store";
const char* const kStoreMark = "Store!";

// When the report does not reach the log, the writer is opened anew, so that the text left in it
// does not come out with the next message.
void ToLog() {
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
}

CHAR Cap(CHAR c) { return c >= 'a' && c <= 'z' ? CHR(c - 'a' + 'A') : c; }

TextGadgets::Frame MainText(Document D) {
  return D != nullptr ? AS<TextGadgets::Frame>(D->dsc) : nullptr;
}

// The gadget refers to T itself, so several documents may show one text; the change and store
// checks compare text pointers for this reason.
TextGadgets::Frame NewGadget(Texts::Text T) {
  auto* F = new TextGadgets::FrameDesc();
  TextGadgets::Init(F, T, false);
  return F;
}

// ---- the document header

struct Header {
  INTEGER W = 0, H = 0;
  CHAR next = 0;  // the byte after the header and its attachments
  bool ok = true;  // false: the attachments block is damaged
};

// An attachments block whose kind or length does not fit the file is refused
// as a whole, like a file that cannot be read.
bool AttachmentsFit(Files::Rider R) {
  // The rider comes by value, so reading ahead here leaves the caller's position at the start of
  // the block, where LoadAttachments needs it. A length is accepted up to the bytes left in the
  // file after the length field.
  CHAR kind = 0;
  LONGINT len = 0;
  Files::Read(R, kind);
  Files::ReadLInt(R, len);
  return !R.eof && kind == Documents::attachmentKind && len >= 0 &&
         len <= Files::Length(Files::Base(R)) - Files::Pos(R);
}

// Reads the rest of a document header from after its tag: the generator
// name, X, Y, W, H and the attachments; "PREPARE" goes to the linked objects.
Header ReadHeader(Files::Rider& R, Document D) {
  Header h;
  char gen[64];
  INTEGER x = 0, y = 0;
  Files::ReadString(R, gen);
  Files::ReadInt(R, x);
  Files::ReadInt(R, y);
  Files::ReadInt(R, h.W);
  Files::ReadInt(R, h.H);
  Files::Read(R, h.next);
  if (h.next == Documents::attachmentTag && !R.eof) {
    // Checked before anything is loaded, so a damaged block leaves the attributes and links of D
    // as they were.
    if (!AttachmentsFit(R)) {
      h.ok = false;
      return h;
    }
    Documents::LoadAttachments(R, D->attr, D->link);
    // The linked objects hear of the document before its text is loaded, since open reads the text
    // block after this method returns.
    if (D->link != nullptr) {
      Gadgets::CmdMsg C{};
      COPY("PREPARE", C.cmd);
      C.res = -1;
      C.dlink = D;
      Objects::Stamp(C);
      Links::Broadcast(D->link, C);
    }
    // The byte read before was the attachment tag; this one is the tag of what follows, which open
    // compares with the text block tags.
    Files::Read(R, h.next);
  }
  return h;
}

// The fields must stay in the order ReadHeader reads them. X and Y are written as 0, and the size
// is that of the main frame, not of the document. The string length includes its closing 0X.
void WriteHeader(Files::Rider& R, Document D, const char* gen, Display::Frame main) {
  Files::WriteInt(R, Documents::Id);
  Files::WriteString(R, gen, LEN0(gen) + 1);
  Files::WriteInt(R, 0);
  Files::WriteInt(R, 0);
  Files::WriteInt(R, main->W);
  Files::WriteInt(R, main->H);
  if (D->attr != nullptr || D->link != nullptr) Documents::StoreAttachments(R, D->attr, D->link);
}

// With a standard size of 640 by 748, a stored 700 by 300 becomes 700 by 748 when FixedDocs is set
// and stays 700 by 300 otherwise. Sizes of zero or less fall back to the standard.
void Size(INTEGER& w, INTEGER& h, INTEGER stdW, INTEGER stdH) {
  if (FixedDocs) h = stdH;
  if (w <= 0) w = stdW;
  if (h <= 0) h = stdH;
}

// Writes the file under D's name: the new file first, then the old one
// becomes "<name>.Bak" and the new one takes the name. Reports the outcome.
void WriteDocFile(Document D, const char* gen, Texts::Text T) {
  // T is nullptr for a log: then the file gets a header without a text block, and no StoreMsg is
  // sent.
  Display::Frame main = D->dsc;
  Files::File f = LEN0(D->name) > fileNameMax ? nullptr : Files::New(D->name);
  if (f == nullptr) {
    Texts::WriteString(W, "[Invalid title] failed");
    return;
  }
  Files::Rider R{};
  Files::Set(R, f, 0);
  WriteHeader(R, D, gen, main);
  if (T != nullptr) {
    LONGINT len = 0;
    Texts::Store(T, f, Files::Pos(R), len);
  }
  // ".Bak" adds four characters, so a name of up to 59 characters gets a backup, while one of 60
  // to 63 is stored without one and the report says so.
  bool backup = LEN0(D->name) + 4 <= fileNameMax;
  if (backup) {
    char bak[fileNameMax + 1];
    COPY(D->name, bak);
    APPEND(".Bak", bak);
    INTEGER res = 0;
    Files::Rename(D->name, bak, res);
  }
  // The new file takes the name at this step, so the old one must have been renamed before. The
  // flag registered then decides between success and failure.
  Files::Register(f);
  Files::Close(f);
  if (!f->registered) {
    Texts::WriteString(W, "failed");
    return;
  }
  Texts::Write(W, '"');
  Texts::WriteString(W, D->name);
  Texts::Write(W, '"');
  if (!backup) Texts::WriteString(W, " (no backup: name too long)");
  // Sent after the file is registered, so a failed store leaves the Store! mark in place. It is a
  // broadcast because other documents may show the same text and must lose their mark too.
  if (T != nullptr) {
    StoreMsg S{};
    S.text = T;
    S.F = nullptr;
    S.res = -1;
    Display::Broadcast(S);
  }
}

// ---- menus and the Store mark

bool AnswerAttr(Objects::AttrMsg& A, const char* gen) {
  // Only requests to get a value are answered; false sends the message on to the general document
  // handler.
  if (A.id != Objects::get) return false;
  if (STREQ(A.name, "Gen")) {
    Messages::Answer(A, gen);
  } else if (STREQ(A.name, "Adaptive")) {
    Messages::AnswerBool(A, true);
  } else if (STREQ(A.name, "Icon")) {
    Messages::Answer(A, kIcon);
  } else {
    return false;
  }
  return true;
}

// A menu link: a copy of the public menu bar for the screen's width, else
// the bar of the built-in command string.
bool MenuLink(Objects::LinkMsg& L, const char* prefix, bool log) {
  if (L.id != Objects::get) return false;
  const char* fallback = nullptr;
  if (STREQ(L.name, "DeskMenu") || STREQ(L.name, "SystemMenu")) fallback = log ? kLogMenu : kDeskMenu;
  else if (STREQ(L.name, "UserMenu")) fallback = log ? kLogMenu : kUserMenu;
  else return false;
  // On a screen 800 wide, a request for "DeskMenu" looks up "TextDocs.DeskMenuS" for a text
  // document and "TextDocs.LogDeskMenuS" for a log.
  char pub[64];
  COPY(prefix, pub);
  APPEND(L.name, pub);
  if (Display::Width < 1000) APPEND("S", pub);
  L.obj = Gadgets::CopyPublicObject(pub, true);
  // The bar is built from the command string when there is no such public object, so a known menu
  // name does not depend on the libraries at hand.
  if (L.obj == nullptr) L.obj = Desktops::NewMenu(fallback);
  L.res = 0;
  return true;
}

// An object without a string caption gives the empty string, so Recaption passes over it.
std::string Caption(Objects::Object f) {
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Caption", A.name);
  A.res = -1;
  A.s[0] = 0;
  Send(f, A);
  return A.res >= 0 && A.class_ == Objects::String ? std::string(A.s) : std::string();
}

// Gives the first button of the menu around path captioned from the caption to.
void Recaption(Objects::Object path, const char* from, const char* to) {
  Display::Frame menu = Desktops::CurMenu(path);
  if (menu == nullptr) return;
  for (Display::Frame f = menu->dsc; f != nullptr; f = f->next) {
    // Comparing with the old caption makes a repeated call harmless: a button that already shows
    // the new caption is not matched, and nothing is redrawn.
    if (Caption(f) != from) continue;
    Objects::AttrMsg A{};
    A.id = Objects::set;
    COPY("Caption", A.name);
    A.class_ = Objects::String;
    COPY(to, A.s);
    A.res = -1;
    Send(f, A);
    Gadgets::Update(f);
    return;
  }
}

void Print(Document D) {
  if (auto* F = AS<TG0::Frame>(D->dsc)) TG0::PrintText(F, D->name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Text documents

BOOLEAN open(Document D, Texts::Text T, const char* name, INTEGER& w, INTEGER& h) {
  // The standard sizes hold for an empty name, a missing file, and a file without a document
  // header.
  w = InitW;
  h = InitH;
  // False means the document cannot be opened, either for its name or for damaged attachments. A
  // missing file is no failure: it gives an empty text, to be stored under that name later.
  if (name[0] != 0 && Files::Unopenable(name)) return false;
  Files::File f = name[0] != 0 ? Files::Old(name) : nullptr;
  if (f == nullptr) {
    Texts::Open(T, "");
  } else {
    Files::Rider R{};
    Files::Set(R, f, 0);
    INTEGER tag = 0;
    Files::ReadInt(R, tag);
    // A file that does not begin with a document tag is left to Texts::Open as a whole, so the two
    // bytes read here are not lost from it.
    if (R.eof || (tag != Documents::Id && tag != Documents::oldId)) {
      Texts::Open(T, name);
    } else {
      Header hd = ReadHeader(R, D);
      if (!hd.ok) return false;
      w = hd.W;
      h = hd.H;
      if (!R.eof && (hd.next == Texts::TextBlockId || hd.next == oldTextBlockId)) {
        LONGINT len = 0;
        // The text block is read from the rider's position, just after its tag, which ReadHeader
        // has consumed.
        Texts::Load(T, f, Files::Pos(R), len);
      } else {
        Texts::Open(T, "");
      }
    }
  }
  Size(w, h, InitW, InitH);
  return true;
}

void LoadTextDocument(Document D) {
  auto* T = new Texts::TextDesc();
  INTEGER w = 0, h = 0;
  if (!open(D, T, D->name, w, h)) {
    // An empty dsc is the sign of failure; MainText then gives nullptr, and the commands built on
    // it do nothing.
    D->dsc = nullptr;
    return;
  }
  D->W = w;
  D->H = h;
  D->state = EXCL(D->state, changed);
  Documents::Init(D, NewGadget(T));
}

namespace {

// Sets the handler and methods without loading. ShowText needs this separately, as it brings its
// own text.
void MakeTextDoc(Document D) {
  D->handle = &DocHandler;
  D->Load = &LoadTextDocument;
  D->Store = &StoreTextDocument;
  D->W = InitW;
  D->H = InitH;
}

}  // namespace

void InitDoc(Document D) {
  MakeTextDoc(D);
  LoadTextDocument(D);
}

void NewDoc() {
  auto* D = new Documents::DocumentDesc();
  InitDoc(D);
  Objects::NewObj = D;
}

// The first part of the line goes to the log before the file is written, the outcome after it. The
// changed state is not cleared here but by the StoreMsg that a successful store sends.
void StoreTextDocument(Document D) {
  TextGadgets::Frame F = MainText(D);
  if (F == nullptr) return;
  Texts::WriteString(W, "Store ");
  ToLog();
  if (D->name[0] == 0) Texts::WriteString(W, "[Untitled document] failed");
  else WriteDocFile(D, kDocGen, F->text);
  Texts::WriteLn(W);
  ToLog();
}

// ---------------------------------------------------------------------------
// Log documents

void LoadLog(Document D) {
  // The file gives the size and the attachments; the text shown is the running log, Tavlin::Log,
  // whatever the file holds. A missing or damaged file leaves the standard size.
  INTEGER w = InitLogW, h = InitLogH;
  if (Files::File f = D->name[0] != 0 ? Files::Old(D->name) : nullptr) {
    Files::Rider R{};
    Files::Set(R, f, 0);
    INTEGER tag = 0;
    Files::ReadInt(R, tag);
    if (!R.eof && (tag == Documents::Id || tag == Documents::oldId)) {
      Header hd = ReadHeader(R, D);
      if (hd.ok) {
        w = hd.W;
        h = hd.H;
        Size(w, h, InitLogW, InitLogH);
      }
    }
  }
  if (D->name[0] == 0) COPY("System.Log", D->name);
  TextGadgets::Frame F = NewGadget(Tavlin::Log);
  D->W = w;
  D->H = h;
  // followEnd is set before the gadget is put into the document.
  F->options = INCL(F->options, TG0::followEnd);
  Documents::Init(D, F);
}

void StoreLog(Document D) {
  Texts::WriteString(W, "Store Log ");
  ToLog();
  if (D->name[0] == 0) {
    Texts::WriteString(W, "[Untitled document] failed");
  } else if (D->dsc != nullptr) {
    // The nullptr keeps the log's text out of the file, which is why LoadLog looks for a header
    // alone.
    WriteDocFile(D, kLogGen, nullptr);
  } else {
    Texts::WriteString(W, "failed");
  }
  Texts::WriteLn(W);
  ToLog();
}

void InitLog(Document D) {
  D->Load = &LoadLog;
  D->Store = &StoreLog;
  // The name must be set before LoadLog runs, since the size is read from the file of that name.
  COPY("System.Log", D->name);
  D->W = InitLogW;
  D->H = InitLogH;
  D->handle = &LogHandler;
  LoadLog(D);
}

void NewLog() {
  auto* D = new Documents::DocumentDesc();
  InitLog(D);
  Objects::NewObj = D;
}

// ---------------------------------------------------------------------------
// Handlers and the Store mark

void ChangeCheck0(Document D, Display::FrameMsg& M) {
  // Called both on the first change and when a menu is restored, because a new menu starts with
  // the plain Store caption.
  if (IN(changed, D->state)) Recaption(M.dlink, kStore, kStoreMark);
}

void ChangeCheck(Document D, Texts::UpdateMsg& M) {
  TextGadgets::Frame F = MainText(D);
  // Once the mark is set, further edits return here, so typing does not search the menu again for
  // each update.
  if (F == nullptr || M.text != F->text || IN(changed, D->state)) return;
  D->state = INCL(D->state, changed);
  ChangeCheck0(D, M);
}

void HandleStoreMsg(Document D, Texts::Text T, Objects::Object path) {
  TextGadgets::Frame F = MainText(D);
  // The broadcast reaches documents of other texts as well; comparing the texts keeps their marks.
  if (F == nullptr || T != F->text || !IN(changed, D->state)) return;
  D->state = EXCL(D->state, changed);
  Recaption(path, kStoreMark, kStore);
}

void DocHandler(Objects::Object obj, Objects::ObjMsg& M) {
  // Messages answered in full return early. The others, among them updates, store messages and
  // restores, go on to Documents::Handler after the mark is dealt with, so that the main frame
  // gets them too.
  auto* D = AS<Document>(obj);
  if (D == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (AnswerAttr(*A, kDocGen)) return;
  } else if (auto* U = AS<Texts::UpdateMsg*>(&M)) {
    ChangeCheck(D, *U);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    if (MenuLink(*L, "TextDocs.", false)) return;
  } else if (auto* S = AS<StoreMsg*>(&M)) {
    HandleStoreMsg(D, S->text, S->dlink);
  } else if (auto* P = AS<Display::DisplayMsg*>(&M)) {
    if (P->device == Display::printer && P->id == printContents && D->dsc != nullptr) {
      Print(D);
      return;
    }
  } else if (auto* C = AS<Display::ControlMsg*>(&M)) {
    // A menu built anew shows the mark again; the main frame still learns
    // that it is restored, so that it draws its caret and selection afresh.
    if (C->id == Display::restore && (C->F == nullptr || C->F == D)) ChangeCheck0(D, *C);
  } else if (auto* Cp = AS<Objects::CopyMsg*>(&M)) {
    // A copy shows the same text with the same mark.
    Documents::Handler(D, M);
    // The general handler must run first, as it puts the copy into Cp->obj. The changed bit is
    // then set or cleared to match the original.
    if (auto* D0 = AS<Document>(Cp->obj); D0 != nullptr && D0 != D)
      D0->state = IN(changed, D->state) ? INCL(D0->state, changed) : EXCL(D0->state, changed);
    return;
  }
  Documents::Handler(D, M);
}

void LogHandler(Objects::Object obj, Objects::ObjMsg& M) {
  // Differs from DocHandler in that it keeps no Store mark: updates of the log text pass straight
  // to the general handler.
  auto* D = AS<Document>(obj);
  if (D == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (AnswerAttr(*A, kLogGen)) return;
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    if (MenuLink(*L, "TextDocs.Log", true)) return;
  } else if (auto* P = AS<Display::DisplayMsg*>(&M)) {
    if (P->device == Display::printer && P->id == printContents && D->dsc != nullptr) {
      Print(D);
      return;
    }
  }
  Documents::Handler(D, M);
}

// ---------------------------------------------------------------------------
// Showing a text

void ShowText(const char* title, Texts::Text T, INTEGER w, INTEGER h) {
  char name[nameLen];
  // The title is cut at the first bar and trailing blanks are dropped, so "Build.Log | Edit" gives
  // the name "Build.Log". A name ending in ".Log" with something before it makes the view follow
  // the end of its text.
  COPY(title, name);
  for (int i = 0; name[i] != 0; ++i)
    if (name[i] == '|') {
      name[i] = 0;
      break;
    }
  int end = LEN0(name);
  while (end > 0 && name[end - 1] == ' ') --end;
  bool log = end > 4 && std::memcmp(name + end - 4, ".Log", 4) == 0;
  auto* D = new Documents::DocumentDesc();
  TextGadgets::Frame F = NewGadget(T);
  if (T == Tavlin::Log) {
    InitLog(D);
  } else {
    MakeTextDoc(D);
  }
  if (log || T == Tavlin::Log) F->options = INCL(F->options, TG0::followEnd);
  // The name, main frame and size are set after InitLog, which fills in its own; in the other
  // order the caller's values would be lost.
  COPY(name, D->name);
  Documents::Init(D, F);
  D->W = w;
  D->H = h;
  Desktops::ShowDoc(D);
}

// Takes over the opening of texts even when another viewer is installed, while Init takes it only
// when none is.
void ReplaceSystemEditor() { Tavlin::OpenText = &ShowText; }

void Init() {
  if (Tavlin::OpenText == nullptr) Tavlin::OpenText = &ShowText;
  Texts::Scanner S{};
  Tavlin::OpenScanner(S, "Gadgets.FixedDocs");
  // Fixed sizes are the default: a name or string beginning with N or n turns them off, and a
  // missing entry leaves them on.
  FixedDocs = !((S.class_ == Texts::Name || S.class_ == Texts::String) && Cap(S.s[0]) == 'N');
  // On a screen 1024 by 768 the widths are 640 for texts and 384 for logs. Without fixed sizes the
  // heights are 672 and 256.
  InitW = static_cast<INTEGER>(Display::Width * 5 / 8);
  InitLogW = static_cast<INTEGER>(Display::Width * 3 / 8);
  if (FixedDocs) {
    InitH = InitLogH = static_cast<INTEGER>(Display::Height - Desktops::menuH);
  } else {
    InitH = static_cast<INTEGER>(Display::Height * 7 / 8);
    InitLogH = static_cast<INTEGER>(Display::Height / 3);
  }
}

// ---------------------------------------------------------------------------
// Searching

void CalcDispVec(LONGINT time) {
  // Taking over the time here marks the selection the pattern came from as used.
  lTime = time;
  const int n = sPatLen;
  int i = 1, d = 1;
  while (i <= n) {
    // For shift d, j counts how many characters of the pattern agree with the pattern moved by d.
    // That shift serves the entries up to j + d not yet filled, so the smallest fitting shift
    // wins. For "abab", d = 1 gives j = 0 and sDv[1] = 1; d = 2 gives j = 2 and sets sDv[2] to
    // sDv[4] to 2.
    int j = 0;
    while (j + d < n && sPat[j] == sPat[j + d]) ++j;
    while (i <= j + d && i <= n) {
      sDv[i] = static_cast<INTEGER>(d);
      ++i;
    }
    ++d;
  }
}

// Reads the text forward once, a block at a time; while no character of the
// pattern is matched, the block is skipped up to the next occurrence of the
// pattern's first character.
BOOLEAN SPatFound(Texts::Text T, LONGINT& pos) {
  const int n = sPatLen;
  if (n <= 0 || T == nullptr) return false;
  // On entry pos is where the search starts, negative values counting as 0. After a find it is the
  // position just behind the match, ready for the next search; after a failure it lies beyond the
  // end of the text.
  LONGINT at = std::max<LONGINT>(pos, 0);
  if (at >= T->len) {
    pos = at + 1;
    return false;
  }
  Texts::Reader R;
  Texts::OpenReader(R, T, at);
  CHAR buf[kBlock];
  const CHAR first = sPat[0];
  // The number of matched characters lives outside the block loop, so a match may begin in one
  // block and end in the next.
  int i = 0;
  for (;;) {
    LONGINT got = Texts::ReadRun(R, buf, kBlock);
    if (got <= 0) break;
    const CHAR* p = buf;
    const CHAR* e = buf + got;
    while (p < e) {
      if (i == 0) {
        p = static_cast<const CHAR*>(std::memchr(p, first, static_cast<size_t>(e - p)));
        if (p == nullptr) break;
      }
      if (*p == sPat[i]) {
        ++p;
        if (++i == n) {
          pos = at + static_cast<LONGINT>(p - buf);
          return true;
        }
      } else {
        // The text character stays and the pattern moves. With "abab" and the text "abac", three
        // characters match, c fails, i goes from 3 to 1 and then to 0, where the skip to the next
        // first character takes over.
        i -= sDv[i];
      }
    }
    at += got;
  }
  pos = T->len + 1;
  return false;
}

// pos is the end of the match, so the selection starts sPatLen before it. Taking F->time into
// lTime keeps the found stretch from being read as a new pattern or replacement by the next
// command.
void MarkPatPos(TG0::Frame F, LONGINT pos) {
  Tavlin::Defocus();
  TG0::Locate(F, pos);
  TG0::SetSelection(F, pos - sPatLen, pos);
  lTime = F->time;
}

namespace {

// The pattern from [beg, end) of T: at least one character, at most patMax,
// the end tested after each character (an empty selection gives patMax);
// characters past the end of the text read as 0X.
void PatternFrom(Texts::Text T, LONGINT beg, LONGINT end) {
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  int n = 0;
  LONGINT p = beg;
  do {
    CHAR ch = 0;
    if (p < T->len) Texts::Read(R, ch);
    sPat[n++] = ch;
    ++p;
  } while (n < patMax && p != end);
  sPatLen = static_cast<INTEGER>(n);
}

// False means there is no parameter text, and S is then not scanned. Callers must test the result
// before they look at S.class_.
bool OpenParams(Attributes::Scanner& S) {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return false;
  Attributes::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Attributes::Scan(S);
  return true;
}

// The text gadget that holds the caret, or none.
TextGadgets::Frame CaretFrame() {
  Tavlin::CaretMsg C{};
  C.id = Tavlin::get;
  C.F = nullptr;
  C.car = nullptr;
  C.text = nullptr;
  C.pos = -1;
  C.res = -1;
  Display::Broadcast(C);
  return C.res >= 0 ? AS<TextGadgets::Frame>(C.car) : nullptr;
}

// Whether the n characters of T from p are the pattern.
bool PatternAt(Texts::Text T, LONGINT p) {
  // The bounds are tested first, so a pattern reaching past the end of the text does not match.
  const int n = sPatLen;
  if (p < 0 || p + n > T->len) return false;
  Texts::Reader R;
  Texts::OpenReader(R, T, p);
  for (int i = 0; i < n; ++i) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    if (ch != sPat[i]) return false;
  }
  return true;
}

void NotFound(TG0::Frame F) {
  TG0::RemoveSelection(F);
  TG0::RemoveCaret(F);
}

void replace(bool all) {
  TextGadgets::Frame F = CaretFrame();
  if (F == nullptr) return;
  Texts::Text ST = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  Tavlin::GetSelection(ST, beg, end, time);
  // A selection newer than the last used one becomes the replacement. Otherwise the earlier buffer
  // serves again, and without one the command ends below.
  if (ST != nullptr && time > lTime) {
    lTime = time;
    rBuf = new Texts::BufDesc();
    Texts::OpenBuf(rBuf);
    Texts::Save(ST, beg, end, rBuf);
  }
  const int n = sPatLen;
  if (!F->caretShown || n <= 0 || rBuf == nullptr) return;
  LONGINT pos = F->caret.pos;
  // The match to replace is expected to end at the caret. If the pattern is not there, nothing is
  // replaced in this round and the search goes on from the caret.
  LONGINT p = pos - n;
  if (p < 0) return;
  LONGINT len = 0;
  Texts::Text T = F->text;
  for (;;) {
    if (PatternAt(T, p)) {
      Texts::Delete(T, p, pos);
      auto* B = new Texts::BufDesc();
      Texts::OpenBuf(B);
      // rBuf is copied for each replacement, so the insertion works on B and rBuf stays for the
      // next round.
      Texts::Copy(rBuf, B);
      len = B->len;
      Texts::Insert(T, p, B);
      // The search resumes behind the inserted text. With the pattern "ab", the replacement "aab"
      // and the caret at 12, [10, 12) is replaced and pos becomes 13, so the new "ab" is not found
      // and replaced without end.
      pos = p + len;
    }
    if (SPatFound(T, pos)) {
      if (all) {
        p = pos - n;
        continue;
      }
      MarkPatPos(F, pos);
      return;
    }
    // When no match is left, replacing all shows the last replaced stretch; a single replacement
    // clears the selection and caret.
    if (all) {
      Tavlin::Defocus();
      TG0::Locate(F, p + len);
      TG0::SetSelection(F, p, p + len);
      lTime = F->time;
    } else {
      NotFound(F);
    }
    return;
  }
}

}  // namespace

void search(TextGadgets::Frame F) {
  Attributes::Scanner S{};
  bool params = OpenParams(S);
  if (params && S.class_ == Texts::String) {
    int n = std::min(LEN0(S.s), patMax);
    for (int i = 0; i < n; ++i) sPat[i] = static_cast<CHAR>(S.s[i]);
    sPatLen = static_cast<INTEGER>(n);
    // The pattern came from the parameter, so the current selection is marked as used; a later
    // search without a parameter then keeps this pattern.
    CalcDispVec(Tavlin::SelectionTime());
  } else {
    Texts::Text T = nullptr;
    LONGINT beg = 0, end = 0, time = -1;
    Tavlin::GetSelection(T, beg, end, time);
    if (T != nullptr && time > lTime) {
      PatternFrom(T, beg, end);
      CalcDispVec(time);
    }
  }
  // Starts at the caret, or at the beginning of the text when no caret is shown.
  LONGINT pos = F->caretShown ? F->caret.pos : 0;
  if (SPatFound(F->text, pos)) MarkPatPos(F, pos);
  else NotFound(F);
}

void Search() {
  Documents::Document D = Desktops::CurDoc(Gadgets::context);
  if (TextGadgets::Frame F = MainText(D)) search(F);
}

void Replace() { replace(false); }
void ReplaceAll() { replace(true); }

void Show() {
  Attributes::Scanner S{};
  if (!OpenParams(S) || S.class_ != Texts::Name) return;
  const char* name = S.s;
  int len = LEN0(name);
  // For "Texts.Open" e becomes 5: the file is "Texts.Mod" and the pattern "Open". In a name with
  // several dots the last one counts. Without a dot, a closing colon is dropped and the pattern is
  // empty, so the document is shown without a search.
  int e = -1;
  for (int i = 0; i < len; ++i)
    if (name[i] == '.') e = i;
  bool dot = e >= 0;
  if (!dot) e = len > 0 && name[len - 1] == ':' ? len - 1 : len;
  // The module's file: the name up to its last "." with "Mod" after it; a
  // name that does not fit the buffer is refused.
  if (e + 4 >= showNameLen) return;
  char file[showNameLen];
  COPY(name, file, e + 1);
  APPEND(".Mod", file);
  Document D = Documents::Open(file);
  auto* F = D != nullptr ? AS<TG0::Frame>(D->dsc) : nullptr;
  if (F == nullptr) return;
  int n = 0;
  if (dot)
    for (int i = e + 1; i < len && n < patMax; ++i) sPat[n++] = static_cast<CHAR>(name[i]);
  sPatLen = static_cast<INTEGER>(n);
  CalcDispVec(Tavlin::SelectionTime());
  Desktops::ShowDoc(D);
  LONGINT pos = 0;
  if (SPatFound(F->text, pos) && pos > 0) MarkPatPos(F, pos);
}

void Locate() {
  // Meant for positions in a report: the caret goes into the marked text, at the number found in
  // the selected text.
  Display::Frame F = Tavlin::MarkedFrame();
  Texts::Text T = Tavlin::MarkedText();
  if (T == nullptr) return;
  Texts::Text ST = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  Tavlin::GetSelection(ST, beg, end, time);
  if (time < 0 || ST == nullptr) return;
  Texts::Scanner S{};
  Texts::OpenScanner(S, ST, beg);
  // Names, strings and unreadable items are skipped, so selecting "pos 345" gives 345. Another
  // kind of item before the number ends the command. The scan starts at the selection but is not
  // stopped by its end.
  do {
    Texts::Scan(S);
  } while (!S.eot && (S.class_ == Texts::Name || S.class_ == Texts::String || S.class_ == Texts::Inval));
  if (S.class_ != Texts::Int) return;
  // A number beyond the text puts the caret at its end.
  SetCaret(F, T, std::clamp<LONGINT>(S.i, 0, T->len));
}

void SearchColor() {
  TextGadgets::Frame F = CaretFrame();
  if (F == nullptr) return;
  Texts::Text ST = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  Tavlin::GetSelection(ST, beg, end, time);
  // The color is that of the selection's first character; without a selection the color of the
  // last call is used again.
  if (ST != nullptr && time >= 0) {
    Texts::Reader R;
    Texts::OpenReader(R, ST, beg);
    CHAR ch = 0;
    Texts::Read(R, ch);
    sCol = R.col;
  }
  Texts::Text T = F->text;
  LONGINT pos = F->caret.pos;
  Texts::Reader R;
  Texts::OpenReader(R, T, pos);
  CHAR ch = 0;
  for (;;) {
    if (pos >= T->len) {
      NotFound(F);
      return;
    }
    Texts::Read(R, ch);
    if (R.col == sCol) break;
    ++pos;
  }
  LONGINT from = pos;
  // Extends the stretch while the color stays the same. If characters 2 and 3 have the color and 4
  // has not, from is 2 and pos ends at 4, so [2, 4) is selected.
  do {
    ++pos;
    if (pos >= T->len) break;
    Texts::Read(R, ch);
  } while (R.col == sCol);
  Tavlin::Defocus();
  TG0::Locate(F, pos);
  TG0::SetSelection(F, from, pos);
}

// ---------------------------------------------------------------------------
// Comparing two texts

namespace {

struct SelFrame {
  Display::Frame F = nullptr;
  Texts::Text T = nullptr;
  LONGINT beg = 0;
};

bool GetSelFrame(SelFrame& s) {
  Tavlin::SelectMsg M{};
  M.id = Tavlin::get;
  M.F = nullptr;
  M.time = -1;
  M.text = nullptr;
  M.sel = nullptr;
  M.res = -1;
  Display::Broadcast(M);
  // Without a selection the fields keep these starting values, and the caller gives up.
  if (M.time <= 0 || M.text == nullptr || M.sel == nullptr) return false;
  s.F = M.sel;
  s.T = M.text;
  s.beg = M.beg;
  return true;
}

void SelectionMsg(const SelFrame& s, INTEGER id, LONGINT beg, LONGINT end) {
  Tavlin::SelectMsg M{};
  M.id = id;
  M.F = s.F;
  M.sel = s.F;
  M.text = s.T;
  M.beg = beg;
  M.end = end;
  M.time = 0;
  M.res = -1;
  Display::Broadcast(M);
}

void RemoveMarks(const SelFrame& s) { SelectionMsg(s, Tavlin::reset, 0, 0); }

// One side of the comparison: a reader with the position it reached and the
// generator name of the last embedded object it read.
struct Side {
  Texts::Reader R;
  // Grows by one with each read, so the character just read lies at q - 1, and q > len means the
  // read went past the end.
  LONGINT q = 0;
  LONGINT len = 0;
  char gen[64] = {};
  bool object = false;
  bool end() const { return q > len; }
  CHAR Next() {
    CHAR c = 0;
    Texts::Read(R, c);
    ++q;
    object = q <= len && R.lib != nullptr && !IS<Fonts::FontDesc>(R.lib);
    if (object) {
      // For an embedded object the character is its number in the library, which says nothing
      // across two texts; the generator name is what can be compared.
      Objects::Object obj = nullptr;
      R.lib->GetObj(R.lib, static_cast<INTEGER>(ORD(c)), obj);
      if (obj != nullptr) Attributes::GetString(obj, "Gen", gen);
      else gen[0] = 0;
    }
    return q <= len ? c : CHR(0);
  }
  // The next character above the blank from a font; 0X at the end.
  CHAR NextSignificant() {
    // Skips blanks, control characters and embedded objects, so a comparison without white space
    // ignores objects too.
    for (;;) {
      CHAR c = Next();
      if (end()) return 0;
      if (!object && c > ' ') return c;
    }
  }
};

}  // namespace

void SearchDiff() {
  bool white = false;
  if (Tavlin::Par != nullptr && Tavlin::Par->text != nullptr) {
    Texts::Scanner S{};
    Texts::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
    Texts::Scan(S);
    if (S.class_ == Texts::Char && S.line == 0 && (S.c == Tavlin::OptionChar || S.c == '%')) {
      Texts::Scan(S);
      white = S.class_ == Texts::Name && Cap(S.s[0]) == 'W';
    }
  }
  SelFrame a, b;
  // The query gives one selection at a time. The first must be removed before the second query,
  // which would otherwise find the same one again.
  if (!GetSelFrame(a)) return;
  RemoveMarks(a);
  if (!GetSelFrame(b)) return;
  RemoveMarks(b);
  if (a.T == b.T) return;
  Side s1, s2;
  Texts::OpenReader(s1.R, a.T, a.beg);
  Texts::OpenReader(s2.R, b.T, b.beg);
  s1.q = a.beg;
  s2.q = b.beg;
  s1.len = a.T->len;
  s2.len = b.T->len;
  CHAR c1 = 0, c2 = 0;
  if (white) {
    do {
      c1 = s1.NextSignificant();
      c2 = s2.NextSignificant();
    } while (c1 == c2 && c1 != 0);
  } else {
    do {
      c1 = s1.Next();
      c2 = s2.Next();
      if (!s1.end() && !s2.end()) {
        if (s1.object != s2.object || (s1.object && !STREQ(s1.gen, s2.gen))) {
          // Unequal values end the loop when one side has an object and the other a character, or
          // when the generators differ. Equal objects get the same nonzero value, so the loop goes
          // on whatever their library numbers are.
          c1 = 0;
          c2 = 1;
        } else if (s1.object) {
          c1 = c2 = 1;
        }
      }
    } while (c1 == c2 && c1 != 0);
  }
  // Both readers stand one past the characters that differ. Comparing "abc" with "abd" from 0
  // stops with q = 3, so position 2 is marked in each. If a text ran out, the position is its end.
  LONGINT d1 = std::min(s1.q - 1, s1.len), d2 = std::min(s2.q - 1, s2.len);
  SetCaret(a.F, a.T, d1);
  SelectionMsg(a, Tavlin::set, d1, d1 + 1);
  SetCaret(b.F, b.T, d2);
  SelectionMsg(b, Tavlin::set, d2, d2 + 1);
}

// ---------------------------------------------------------------------------
// Looks, printing options, styles, controls

namespace {

bool Selection(Texts::Text& T, LONGINT& beg, LONGINT& end) {
  LONGINT time = -1;
  T = nullptr;
  Tavlin::GetSelection(T, beg, end, time);
  return T != nullptr && time >= 0;
}

// Keeps the low eight bits and reads them as signed: 15 stays 15, 200 becomes -56 and 255 becomes
// -1.
SHORTINT Signed8(LONGINT i) { return static_cast<SHORTINT>(static_cast<uint8_t>(i & 0xFF)); }

// The integer parameter as a signed 8-bit number, or the default.
SHORTINT Small(SHORTINT dflt) {
  Attributes::Scanner S{};
  if (OpenParams(S) && S.class_ == Texts::Int) return Signed8(S.i);
  return dflt;
}

}  // namespace

void ChangeFont() {
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0;
  if (!Selection(T, beg, end)) return;
  Attributes::Scanner S{};
  if (!OpenParams(S) || (S.class_ != Texts::Name && S.class_ != Texts::String)) return;
  Fonts::Font fnt = Fonts::This(S.s);
  if (fnt != nullptr) {
    // The set tells ChangeLooks which of the looks to change; the zeros for color and offset are
    // placeholders.
    Texts::ChangeLooks(T, beg, end, SETOF(Texts::font), fnt, 0, 0);
  } else {
    Texts::WriteString(W, "  font not found");
    Texts::WriteLn(W);
    ToLog();
  }
}

void ChangeColor() {
  SHORTINT col = Small(15);
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0;
  if (Selection(T, beg, end)) Texts::ChangeLooks(T, beg, end, SETOF(Texts::color), nullptr, static_cast<BYTE>(col), 0);
}

void ChangeOffset() {
  SHORTINT voff = Small(0);
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0;
  if (Selection(T, beg, end)) Texts::ChangeLooks(T, beg, end, SETOF(Texts::offset), nullptr, 0, voff);
}

void PrintSetup() {
  if (Tavlin::Par != nullptr && Tavlin::Par->text != nullptr) {
    Texts::Scanner S{};
    Texts::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
    Texts::Scan(S);
    while (!S.eot && S.class_ == Texts::Char && S.c == Tavlin::OptionChar) {
      Texts::Scan(S);
      // An option character without a name after it is passed over; the loop then tests the item
      // just read as a possible option character.
      if (S.class_ != Texts::Name) continue;
      CHAR letter = Cap(S.s[0]);
      int elem = letter == 'H' ? 1 : letter == 'P' ? 0 : -1;
      if (elem >= 0) {
        // The third letter decides: "Hoff" turns the header off, "Hon" turns it on. P does the
        // same for page numbers, and other letters change nothing.
        bool off = LEN0(S.s) >= 3 && Cap(S.s[2]) == 'F';
        TG0::printOpts = off ? EXCL(TG0::printOpts, elem) : INCL(TG0::printOpts, elem);
      }
      Texts::Scan(S);
    }
  }
  Texts::WriteString(W, "header ");
  Texts::WriteString(W, IN(1, TG0::printOpts) ? "on" : "off");
  Texts::WriteLn(W);
  Texts::WriteString(W, "page numbering ");
  Texts::WriteString(W, IN(0, TG0::printOpts) ? "on" : "off");
  Texts::WriteLn(W);
  ToLog();
}

void AdjustStyles() {
  TextGadgets::Frame F = MainText(Documents::MarkedDoc());
  if (F == nullptr || Display::Unit == 0) return;
  // Converts the printer's frame width to screen units. A width of 2400 with units of 3000 and
  // 10000 gives 720; the product of 7200000 is formed in 64 bits to leave room for larger units.
  auto w = static_cast<INTEGER>(static_cast<int64_t>(Printer::FrameW) * Printer::Unit / Display::Unit);
  if (w <= 0) return;
  Texts::Finder Fi;
  Texts::OpenFinder(Fi, F->text, 0);
  Objects::Object obj = nullptr;
  Texts::FindObj(Fi, obj);
  while (!Fi.eot) {
    auto* St = AS<TextGadgets::Style>(obj);
    if (St != nullptr && IN(TextGadgets::adjust, St->mode)) {
      // The usable width is what remains right of the style's left margin, while the gadget itself
      // is given the full width w by the message below.
      St->width = static_cast<INTEGER>(w - St->left);
      Display::ModifyMsg M{};
      M.F = St;
      M.id = Display::move;
      M.mode = Display::display;
      M.X = St->X;
      M.Y = St->Y;
      M.W = w;
      M.H = St->H;
      M.dX = M.dY = M.dH = 0;
      M.dW = static_cast<INTEGER>(w - St->W);
      M.res = -1;
      Display::Broadcast(M);
    }
    Texts::FindObj(Fi, obj);
  }
}

void controls(TextGadgets::Frame F) {
  // Toggles the setting. The lines and the shown caret and selection are dropped before the
  // redraw, so nothing laid out under the old setting is kept.
  F->control ^= SETOF(TextGadgets::hideControls);
  F->lines = nullptr;
  F->caretShown = false;
  F->selShown = false;
  Gadgets::Update(F);
}

void Controls() {
  Attributes::Scanner S{};
  bool params = OpenParams(S);
  // With "*" the marked gadget is taken, or the main text of the marked document. Otherwise the
  // selected text gadgets are switched. When neither way finds one, the document the command was
  // called from serves.
  if (params && S.class_ == Texts::Char && S.c == '*') {
    auto* F = AS<TextGadgets::Frame>(Tavlin::MarkedFrame());
    if (F == nullptr) F = MainText(Documents::MarkedDoc());
    if (F != nullptr) {
      controls(F);
      return;
    }
  } else {
    Display::SelectMsg M{};
    M.id = Display::get;
    M.F = nullptr;
    M.time = -1;
    M.sel = nullptr;
    M.obj = nullptr;
    M.res = -1;
    Display::Broadcast(M);
    bool any = false;
    if (M.time > 0)
      for (Objects::Object o = M.obj; o != nullptr; o = o->slink)
        if (auto* F = AS<TextGadgets::Frame>(o)) {
          controls(F);
          any = true;
        }
    if (any) return;
  }
  if (TextGadgets::Frame F = MainText(Desktops::CurDoc(Gadgets::context))) controls(F);
}

void Recall() {
  Tavlin::RecallMsg M{};
  M.F = nullptr;
  M.res = -1;
  Display::Broadcast(M);
}

void SetCaret(Display::Frame F, Texts::Text T, LONGINT pos) {
  Tavlin::CaretMsg M{};
  M.id = Tavlin::set;
  M.F = F;
  M.car = F;
  M.text = T;
  M.pos = pos;
  M.res = -1;
  Display::Broadcast(M);
}

Texts::Text GetText(Display::Frame& F) {
  F = Tavlin::MarkedFrame();
  return Tavlin::MarkedText();
}

// ---------------------------------------------------------------------------
// The module

void Body() {
  static bool done;
  if (done) return;
  // Set before the other bodies run, so a call that comes back here through them returns at once.
  done = true;
  Files::Body();
  Objects::Body();
  Display::Body();
  Tavlin::Body();
  Gadgets::Body();
  Texts::Body();
  TG0::Body();
  TextGadgets::Body();
  Documents::Body();
  Desktops::Body();
  Attributes::Body();
  Links::Body();
  Fonts::Body();
  Printer::Body();
  sPatLen = 0;
  for (INTEGER& d : sDv) d = 0;
  lTime = 0;
  rBuf = nullptr;
  sCol = 0;
  Texts::OpenWriter(W);
  // Comes last because it needs the screen size, the menu height and the configuration, which the
  // bodies above prepare.
  Init();
}

namespace {
// The commands that leave a new document in Objects::NewObj.
const char* const generators[] = {"NewDoc", "NewLog"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"NewDoc", &NewDoc},
      {"NewLog", &NewLog},
      {"Locate", &Locate},
      {"Controls", &Controls},
      {"Search", &Search},
      {"Replace", &Replace},
      {"ReplaceAll", &ReplaceAll},
      {"Recall", &Recall},
      {"Show", &Show},
      {"ChangeFont", &ChangeFont},
      {"ChangeColor", &ChangeColor},
      {"ChangeOffset", &ChangeOffset},
      {"SearchDiff", &SearchDiff},
      {"SearchColor", &SearchColor},
      {"AdjustStyles", &AdjustStyles},
      {"PrintSetup", &PrintSetup},
      {"ReplaceSystemEditor", &ReplaceSystemEditor},
      {"Init", &Init},
  };
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace TextDocs
