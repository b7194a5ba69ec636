/*
 * Loads, stores and prints documents whose main frame is a panel, and provides commands that
 * append, remove and detach panels. NewDoc builds a document through InitDoc, which installs
 * DocHandle, LoadPanel and StorePanel. OpenPanel reads the layout that StorePanel writes, so the
 * two have to change together: header, optional attachments, content tag, object library. Log text
 * gathers in the shared writer W until ToLog sends it off. The panel commands take their target
 * from Gadgets::context, and DetachPanel first runs RemovePanel on it, then makes the removed
 * frame the main frame of a new document.
 */
#include "desktops/PanelDocs.hpp"

#include "desktops/Desktops.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Panels.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Files.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "texts/Attributes.hpp"
#include "texts/Report.hpp"

namespace PanelDocs {

Texts::Writer W;

namespace {

using Messages::Send;

void ToLog() {
  // When the log does not take the text, W is opened afresh, so the unsent text does not turn up
  // in front of the next message.
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
}

void Report(const char* s) {
  Texts::WriteString(W, s);
  Texts::WriteLn(W);
  ToLog();
}

// Asks the document itself, so D->handle must be set before the call. A res still at -1, a value
// that is not a string or an empty string leads to the standard panel.
void MainGen(Documents::Document D, char* gen, int cap) {
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("MainGen", A.name);
  A.res = -1;
  Send(D, A);
  if (A.res >= 0 && A.class_ == Objects::String && A.s[0] != 0) COPY(A.s, gen, cap);
  else COPY("Panels.NewPanel", gen, cap);
}

Display::Frame DefaultMain(Documents::Document D) {
  char gen[64];
  MainGen(D, gen, 64);
  return AS<Display::Frame>(Gadgets::CreateObject(gen));
}

// Divided by Printer::Unit to get dots, and also used as the left inset of a panel that is too
// wide. With a unit of 3000 it makes 60 dots.
constexpr LONGINT topMargin = 180000;  // in printer units, when the panel does not fit

// A menu link: the public menu bar of that name, else the standard bar with a
// Store button.
bool MenuLink(Objects::LinkMsg& L) {
  if (L.id != Objects::get) return false;
  const char* pub = STREQ(L.name, "DeskMenu")     ? "PanelDocs.DeskMenu"
                    : STREQ(L.name, "SystemMenu") ? "PanelDocs.SystemMenu"
                    : STREQ(L.name, "UserMenu")   ? "PanelDocs.UserMenu"
                                                  : nullptr;
  if (pub == nullptr) return false;
  L.obj = Gadgets::CopyPublicObject(pub, true);
  if (L.obj == nullptr) L.obj = Desktops::NewMenu("Desktops.StoreDoc[Store]");
  L.res = 0;
  return true;
}

// An attachments block must be of its kind and lie within the file.
bool AttachmentsFit(Files::Rider R) {
  CHAR kind = 0;
  Files::Read(R, kind);
  LONGINT len = 0;
  Files::ReadLInt(R, len);
  return !R.eof && kind == Documents::attachmentKind && len >= 0 &&
         len <= Files::Length(Files::Base(R)) - Files::Pos(R);
}

// A main gadget whose generator is missing: an empty area of the document's
// size that keeps the stored object and stores it back as it came.
struct KeptMainDesc : Gadgets::FrameDesc {
  Objects::Object dummy = nullptr;
};

void KeptMainHandler(Objects::Object obj, Objects::ObjMsg& M) {
  // The cast is unchecked, so this handler may be installed only on a KeptMainDesc.
  auto* K = static_cast<KeptMainDesc*>(obj);
  if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<KeptMainDesc>(K, *C, [&](KeptMainDesc* copy) {
      Gadgets::CopyFrame(*C, K, copy);
      // The copy refers to the same stored object; that object itself is not duplicated.
      copy->dummy = K->dummy;
    });
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    Gadgets::BindObj(K->dummy, B->lib);  // the stored object is what goes into the library
  } else if (IS<Objects::FileMsg>(M)) {
  } else if (auto* D = AS<Display::DisplayMsg*>(&M);
             D != nullptr && D->device == Display::screen && (D->F == nullptr || D->F == K)) {
    INTEGER x = static_cast<INTEGER>(D->x + K->X), y = static_cast<INTEGER>(D->y + K->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(K, x, y, D->dlink, R);
    Display3::FilledRect3D(R, Display3::bottomC, Display3::topC, Display3::textbackC, x, y, K->W, K->H, 1,
                           Display::replace);
  } else {
    Gadgets::framehandle(K, M);
  }
}

Display::Frame KeptMain(Objects::Object dummy, INTEGER w, INTEGER h) {
  auto* K = new KeptMainDesc();
  K->handle = &KeptMainHandler;
  K->dummy = dummy;
  K->W = w;
  K->H = h;
  K->state = SETOF(Gadgets::contentsLocked);
  return K;
}

}  // namespace

void DocHandle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* D = AS<Documents::Document>(obj);
  if (D == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get) {
    if (STREQ(A->name, "Gen")) {
      A->class_ = Objects::String;
      COPY("PanelDocs.NewDoc", A->s);
      A->res = 0;
      return;
    }
    if (STREQ(A->name, "Adaptive")) {
      Messages::AnswerBool(*A, false);
      return;
    }
    if (STREQ(A->name, "Icon")) {
      Messages::Answer(*A, "Icons.Panel");
      return;
    }
    if (STREQ(A->name, "MainGen")) {
      // The base handler goes first, so a MainGen attribute set on the document wins over the
      // standard panel.
      Documents::Handler(D, M);
      if (A->res < 0) {
        A->class_ = Objects::String;
        COPY("Panels.NewPanel", A->s);
        A->res = 0;
      }
      return;
    }
  }
  if (auto* L = AS<Objects::LinkMsg*>(&M); L != nullptr && MenuLink(*L)) return;
  // Only the contents are printed here; printer messages with another id go on to
  // Documents::Handler.
  if (auto* P = AS<Display::DisplayMsg*>(&M);
      P != nullptr && P->device == Display::printer && P->id == printContents) {
    PrintPanelDoc(D->dsc);
    return;
  }
  Documents::Handler(D, M);
}

void PrintPanelDoc(Display::Frame P) {
  if (P == nullptr) return;
  Display3::Mask R = new Display3::MaskDesc();
  Display3::Open(R);
  // Mask coordinates start at the upper left corner and go down: a panel 200 high covers -199 to
  // 0. OverlapMsg hands the panel this mask, which leaves all of it visible for printing.
  Display3::Add(R, 0, static_cast<INTEGER>(1 - P->H), P->W, P->H);
  Display3::OverlapMsg O{};
  O.F = P;
  O.M = R;
  O.res = -1;
  Send(P, O);
  // Converts screen pixels to printer dots by way of the two unit sizes: with units of 10000 and
  // 3000, 90 pixels become 300 dots.
  auto dots = [](INTEGER v) { return static_cast<INTEGER>(v * Display::Unit / Printer::Unit); };
  auto I = [](LONGINT v) { return static_cast<INTEGER>(v); };
  Display::DisplayMsg M{};
  M.device = Display::printer;
  M.id = Display::full;
  M.F = nullptr;
  M.res = -1;
  Objects::Stamp(M);
  // Centres the panel in the printable frame. With FrameX = 0 and FrameW = 2400, a panel 600 dots
  // wide starts at 1200 - 300 = 900. A negative result means it is too large, and it is then
  // placed by the margin instead.
  M.x = I(Printer::FrameX + Printer::FrameW / 2 - dots(P->W) / 2);
  if (M.x < 0) M.x = I(topMargin / Printer::Unit);
  M.y = I(Printer::FrameY + Printer::FrameH / 2 - dots(P->H) / 2);
  // Pins the upper edge below the top of the frame, so a panel that is too high loses its lower
  // part.
  if (M.y < 0) M.y = I(Printer::FrameY + Printer::FrameH - topMargin / Printer::Unit - dots(P->H));
  Send(P, M);
  if (Printer::res == 0) Printer::Page(1);
}

void InitDoc(Documents::Document D, INTEGER w, INTEGER h) {
  // The handler has to be in place before DefaultMain, which sends the document a message to learn
  // the generator.
  D->handle = &DocHandle;
  D->Load = &LoadPanel;
  D->Store = &StorePanel;
  // An empty name marks an untitled document, which StorePanel refuses to write.
  D->name[0] = 0;
  D->W = w;
  D->H = h;
  Documents::Init(D, DefaultMain(D));
}

void NewDoc() {
  auto* D = new Documents::DocumentDesc();
  InitDoc(D, newW, newH);
  Objects::NewObj = D;
}

// Returns the main frame, or nullptr when the file is absent or unusable, which makes LoadPanel
// fall back to a default panel. w and h start at the standard size and are replaced by the size in
// the header, if there is one.
Display::Frame OpenPanel(Documents::Document D, const char* name, INTEGER& w, INTEGER& h) {
  w = newW;
  h = newH;
  Files::File f = Files::Old(name);
  if (f == nullptr) return nullptr;
  Files::Rider R{};
  Files::Set(R, f, 0);
  INTEGER tag = 0;
  Files::ReadInt(R, tag);
  CHAR ch = 0;
  bool header = tag == Documents::Id || tag == Documents::oldId;
  if (header) {
    char gen[64];
    INTEGER x = 0, y = 0;
    // The generator name and the position are read only to get past them; just the size is used.
    Files::ReadString(R, gen);
    Files::ReadInt(R, x);
    Files::ReadInt(R, y);
    Files::ReadInt(R, w);
    Files::ReadInt(R, h);
    Files::Read(R, ch);
    // A size below 1 is rejected and the standard size restored, since LoadPanel takes w and h
    // over even when nullptr is returned.
    if (!R.eof && (w < 1 || h < 1)) {
      w = newW;
      h = newH;
      Report("  panel format corrupt");
      return nullptr;
    }
    if (ch == Documents::attachmentTag && !R.eof) {
      if (!AttachmentsFit(R)) {
        Report("  panel format corrupt");
        return nullptr;
      }
      Documents::LoadAttachments(R, D->attr, D->link);
      // Linked objects get the PREPARE command before the contents are loaded, with the document
      // as their context in dlink.
      if (D->link != nullptr) {
        Gadgets::CmdMsg C{};
        COPY("PREPARE", C.cmd);
        C.res = -1;
        C.dlink = D;
        Objects::Stamp(C);
        Links::Broadcast(D->link, C);
      }
      // Moves on to the content tag, so that both paths, with and without attachments, meet the
      // same check below.
      Files::Read(R, ch);
    }
  } else {
    // Without a document header the two bytes taken for the tag belong to the contents, so reading
    // begins again at the start.
    Files::Set(R, f, 0);
    Files::Read(R, ch);
  }
  if (R.eof || (ch != contentKind && ch != oldContentKind)) {
    Report("  not a panel");
    return nullptr;
  }
  Files::Read(R, ch);
  if (R.eof || ch != Objects::LibBlockId) {
    Report("  panel format corrupt");
    return nullptr;
  }
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  LONGINT len = 0;
  Objects::LoadLibrary(L, f, Files::Pos(R), len);
  if (len <= 0) {
    Report("  panel format corrupt");
    return nullptr;
  }
  Objects::Object obj = nullptr;
  // The object with number 0 is the main frame; the others in the library are reached through it.
  Objects::GetObj(L, 0, obj);
  if (obj == nullptr) return nullptr;
  if (auto* d = AS<Objects::Dummy>(obj)) {
    Texts::WriteString(W, "  discarding ");
    Texts::WriteString(W, d->genName);
    if (Modules::res != 0 && Modules::resMsg[0] != 0) {
      Texts::WriteString(W, " (");
      Texts::WriteString(W, Modules::resMsg);
      Texts::WriteString(W, ")");
    }
    Texts::WriteLn(W);
    ToLog();
    // Kept, so that storing the document writes the object back unchanged.
    return KeptMain(d, header ? w : newW, header ? h : newH);
  }
  auto* F = AS<Display::Frame>(obj);
  if (F == nullptr) return nullptr;
  EmptyMsg E{};
  E.res = 0;
  E.stamp = 0;
  E.dlink = nullptr;
  if (F->handle != nullptr) F->handle(F, E);
  // A file without a header carries no document size, so the frame's own size is used.
  if (!header) {
    w = F->W;
    h = F->H;
  }
  return F;
}

void LoadPanel(Documents::Document D) {
  INTEGER w = D->W, h = D->H;
  Display::Frame main = OpenPanel(D, D->name, w, h);
  D->W = w;
  D->H = h;
  // After a failed load the document still gets a main frame, made by the generator it names.
  if (main == nullptr) main = DefaultMain(D);
  Documents::Init(D, main);
}

void StorePanel(Documents::Document D) {
  // Only begins the log line; each way out of this procedure finishes it with the name or with a
  // failure.
  Texts::WriteString(W, "Store ");
  ToLog();
  // A store that writes nothing says so.
  if (D->name[0] == 0) {
    Report("[Untitled document] failed");
    return;
  }
  Display::Frame main = D->dsc;
  if (main == nullptr) {
    Report("failed");
    return;
  }
  Objects::Library L = Objects::NewLibrary();
  Objects::OpenLibrary(L);
  Objects::BindMsg B{};
  B.lib = L;
  // Binding gathers the main frame and what it refers to in L, and must be done before
  // StoreLibrary writes L out.
  Send(main, B);
  Files::File f = Files::New(D->name);
  if (f == nullptr) {
    Report("failed");
    return;
  }
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  A.res = -1;
  // DocHandle answers this with PanelDocs.NewDoc, the generator that creates the document when it
  // is opened again.
  Send(D, A);
  Files::Rider R{};
  Files::Set(R, f, 0);
  // The order is the one OpenPanel reads: tag, generator, x, y, width, height. The position is
  // written as 0, and the size is that of the main frame, not of the document.
  Files::WriteInt(R, Documents::Id);
  Files::WriteString(R, A.s);
  Files::WriteInt(R, 0);
  Files::WriteInt(R, 0);
  Files::WriteInt(R, main->W);
  Files::WriteInt(R, main->H);
  if (D->attr != nullptr || D->link != nullptr) Documents::StoreAttachments(R, D->attr, D->link);
  Files::Write(R, contentKind);
  LONGINT len = 0;
  Objects::StoreLibrary(L, f, Files::Pos(R), len);
  // The new file is complete before the old one becomes the backup.
  char bak[64];
  COPY(D->name, bak);
  APPEND(".Bak", bak);
  INTEGER res = 0;
  // The suffix adds 4 characters and bak needs one place for the ending zero: a name of 59
  // characters gives 63 and fits, one of 60 does not. In that case the new file is registered
  // without a backup.
  bool backup = LEN0(D->name) + 4 < 64;
  if (backup) Files::Rename(D->name, bak, res);
  // Until it is registered the new file is not in the directory, so the returns above leave the
  // old file as it was.
  Files::Register(f);
  Files::Close(f);
  if (!f->registered) {
    Report("failed");
    return;
  }
  Texts::Write(W, '"');
  Texts::WriteString(W, D->name);
  Texts::Write(W, '"');
  if (!backup) Texts::WriteString(W, " (no backup: name too long)");
  Texts::WriteLn(W);
  ToLog();
}

// Takes the context frame out of its container and closes the gap: frames below it move up by its
// height, the container shrinks by the same amount, and then the frame is removed. Without a
// containing frame only the removal takes place.
void RemovePanel() {
  auto* F = AS<Display::Frame>(Gadgets::context);
  if (F == nullptr) return;
  if (auto* C = AS<Display::Frame>(F->dlink)) {
    // The frames below F, chained through their list links, last child first.
    Objects::Object below = nullptr;
    for (Display::Frame c = C->dsc; c != nullptr; c = c->next) {
      if (c->Y < F->Y) {
        c->slink = below;
        below = c;
      }
    }
    while (below != nullptr) {
      auto* f = static_cast<Display::Frame>(below);
      below = f->slink;
      // The list link is read and cleared before the broadcast, so no frame is still chained when
      // messages travel.
      f->slink = nullptr;
      Display::ModifyMsg M{};
      M.F = f;
      M.id = Display::move;
      // Changes the position without drawing; the display change of the container below shows the
      // result of all moves at once.
      M.mode = Display::state;
      M.X = f->X;
      M.Y = static_cast<INTEGER>(f->Y + F->H);
      M.W = f->W;
      M.H = f->H;
      M.dY = F->H;
      M.res = -1;
      Display::Broadcast(M);
    }
    Display::ModifyMsg M{};
    M.F = C;
    M.id = Display::move;
    M.mode = Display::display;
    M.X = C->X;
    // Raises the lower edge and keeps the upper one: a container at Y = 100 with H = 300 that
    // loses 50 goes to Y = 150 and H = 250, with its top still at 400.
    M.Y = static_cast<INTEGER>(C->Y + F->H);
    M.W = C->W;
    M.H = static_cast<INTEGER>(C->H - F->H);
    M.dY = F->H;
    M.dH = static_cast<INTEGER>(-F->H);
    M.res = -1;
    Display::Broadcast(M);
  }
  Display::ControlMsg R{};
  R.F = F;
  R.id = Display::remove;
  R.res = -1;
  Display::Broadcast(R);
}

namespace {

void SetLocked(Objects::Object F, BOOLEAN b) { Attributes::SetBool(F, "Locked", b); }

// dY and dH are changes, not new values. Passing -50 and 50 lowers the bottom edge by 50 and
// leaves the top in place.
void Resize(Display::Frame F, INTEGER dY, INTEGER dH, INTEGER mode) {
  Display::ModifyMsg M{};
  M.F = F;
  M.id = Display::move;
  M.mode = mode;
  M.X = F->X;
  M.Y = static_cast<INTEGER>(F->Y + dY);
  M.W = F->W;
  M.H = static_cast<INTEGER>(F->H + dH);
  M.dX = 0;
  M.dY = dY;
  M.dW = 0;
  M.dH = dH;
  M.res = -1;
  Display::Broadcast(M);
}

}  // namespace

// Adds the last module error to W without sending it; the text waits there for the next ToLog.
void Explain() {
  if (Modules::res != 0 && Modules::resMsg[0] != 0) {
    Texts::WriteString(W, " (");
    Texts::WriteString(W, Modules::resMsg);
    Texts::WriteString(W, ")");
  }
}

void AppendPanel() {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return;
  Texts::Scanner S{};
  Texts::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Texts::Scan(S);
  if (S.class_ != Texts::Name) return;
  auto* copy = AS<Display::Frame>(Gadgets::CopyPublicObject(S.s, false));
  auto* C = AS<Display::Frame>(Gadgets::context);
  if (copy == nullptr || C == nullptr) return;
  BOOLEAN locked = false;
  Attributes::GetBool(C, "Locked", locked);
  // The panel is unlocked for the drop, and afterwards the state read above is put back.
  SetLocked(C, false);
  Display::ConsumeMsg M{};
  M.F = C;
  M.id = Display::drop;
  M.u = 0;
  // v counts down from the top of the panel. With a panel 200 high and a copy 50 high it is -250,
  // the bottom edge the panel gets once Resize has enlarged it.
  M.v = static_cast<INTEGER>(-(C->H + copy->H));
  M.obj = copy;
  M.res = -1;
  Display::Broadcast(M);
  SetLocked(C, locked);
  Display::ControlMsg R{};
  R.id = Display::restore;
  R.F = nullptr;
  R.res = -1;
  Objects::Stamp(R);
  Send(copy, R);
  Resize(C, static_cast<INTEGER>(-copy->H), copy->H, Display::display);
}

void DetachPanel() {
  auto* F = AS<Gadgets::Frame>(Gadgets::context);
  // Only a gadget lying directly in a panel can be detached.
  if (F == nullptr || AS<Panels::Panel>(F->dlink) == nullptr) return;
  // F must have left its old panel before Documents::Init makes it a main frame. The document is
  // set up by hand because InitDoc would create a default panel.
  RemovePanel();
  auto* D = new Documents::DocumentDesc();
  D->handle = &DocHandle;
  D->Load = &LoadPanel;
  D->Store = &StorePanel;
  D->W = F->W;
  D->H = F->H;
  // The panel's name comes from stored data: its file is a plain file name.
  char given[128] = {}, name[128] = {};
  Gadgets::GetObjName(F, given);
  Files::PlainName(given, name);
  // A gadget named Tools becomes the document Tools.Panel. No file is written until the document
  // is stored.
  APPEND(".Panel", name);
  COPY(name, D->name);
  Documents::Init(D, F);
  Desktops::ShowDoc(D);
}

void Body() {
  static bool done;
  if (done) return;
  done = true;
  Documents::Body();
  Desktops::Body();
  Texts::OpenWriter(W);
}

namespace {
// Only NewDoc leaves a new object in Objects::NewObj, so the other commands are not listed as
// generators.
const char* const generators[] = {"NewDoc"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Explain", &Explain},
                                   {"NewDoc", &NewDoc},
                                   {"AppendPanel", &AppendPanel},
                                   {"RemovePanel", &RemovePanel},
                                   {"DetachPanel", &DetachPanel}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace PanelDocs
