/*
 * Provides the commands of a styled-text editor: opening and storing, search and replace, changes
 * of looks and styles, and printing. Most commands read their parameters through OpenScanner and
 * find their frame through the caret, the marked viewer or the viewer whose menu was clicked.
 * Search and replace share the pattern, its table, the replacement buffer and lTime, which tells a
 * new selection from one already used. Printing sends each text through a Unit, which buffers five
 * formatted lines to choose page ends; PageBreaks runs the same code without a printer to collect
 * the break positions. Body has to run before any of this.
 */
#include "editors/Script.hpp"

#include <algorithm>

#include "editors/Edit.hpp"
#include "gadgets/Kept.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Messages.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Viewers.hpp"

namespace Script {

Texts::Writer W;
// The pattern, its length and its table belong together: Search replaces all three at once, and
// CurrentPattern hands them to Edit::Find.
CHAR sPat[kPatternMax];
INTEGER sPatLen;
INTEGER sTab[256];
// Time of the selection used last, either as pattern, as replacement or set by a search itself.
// Only a later selection is taken as new input.
LONGINT lTime;
Texts::Buffer rBuf;
char ext[32];
// Page layout in printer dots, y growing upwards. SetLayout sets it afresh for each text and the
// options may change it afterwards.
INTEGER leftX, pagW, topY, botY, headY, pagY;
// True once a page in range has opened the print job; the job then spans all texts of one Print
// command.
BOOLEAN open;
char printer[32], options[32];
// lastPno lets the next text go on with the page numbers; pages counts the breaks that MarkBrk
// records.
INTEGER lastPno, pages;
// The list of page breaks while PageBreaks runs; both are null at other times, which keeps MarkBrk
// quiet.
Objects::Object head, tail;

namespace {

bool done;

using SFrame = ScriptFrames::Frame;

constexpr const char* kViewerMenu =
    "System.Close System.Copy System.Grow Script.Store Script.Search Script.Replace Script.NewStyle";
constexpr int kNameMax = 31;        // characters of a file name
constexpr int kBackupNameMax = 27;  // longest name whose backup name still fits

void Log() {
  if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
}

void LogLn() {
  Texts::WriteLn(W);
  Log();
}

// True when the running command was clicked in the menu frame of its viewer.
bool FromMenu() {
  Tavlin::ParList P = Tavlin::Par;
  return P != nullptr && P->vwr != nullptr && P->frame != nullptr && P->frame == P->vwr->dsc;
}

// The first frame of a viewer is its menu and the second its content. The result is null when the
// content is not a script frame, so callers test that alone.
SFrame MainFrame(Viewers::Viewer V) {
  if (V == nullptr || V->dsc == nullptr) return nullptr;
  return AS<SFrame>(V->dsc->next);
}

// The parameters after the command; with "^" the most recent selection (of
// frame F when given). An optional name is read from the command's own line
// only (ownLine): a later line belongs to the next command.
bool OpenScanner(Texts::Scanner& S, TextFrames::Frame F, bool ownLine = false) {
  Texts::Text T = nullptr;
  LONGINT pos = 0;
  if (!Params::Text(T, pos)) return false;
  Texts::OpenScanner(S, T, pos);
  Texts::Scan(S);
  if (ownLine) Params::OwnLine(S);
  if (!Params::IsChar(S, Params::selected)) return true;
  Tavlin::SelectMsg M{};
  M.id = Tavlin::get;
  M.time = -1;
  if (F != nullptr) {
    TextFrames::GetSelection(F, M);
  } else {
    Tavlin::GetSelection(M.text, M.beg, M.end, M.time);
  }
  // Without a selection the scanner stays on the "^" and the result is still true; callers see
  // from the symbol's class that no usable parameter came.
  if (M.time > 0 && M.text != nullptr) {
    Texts::OpenScanner(S, M.text, M.beg);
    Texts::Scan(S);
  }
  return true;
}

void OpenViewer(const char* name, SFrame F) {
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(Tavlin::Mouse.X, X, Y);
  TextFrames::Frame menu = TextFrames::NewMenu(name, kViewerMenu);
  MenuViewers::New(menu, F, TextFrames::menuH, X, Y);
}

void SendCaret(SFrame F, Texts::Text T, LONGINT pos) {
  Tavlin::CaretMsg M{};
  M.F = F;
  M.id = Tavlin::set;
  M.car = F;
  M.text = T;
  M.pos = pos;
  M.res = -1;
  Objects::Stamp(M);
  Messages::Send(F, M);
}

// Sets the selection and then asks F for it again to learn its time. FindPat keeps that time in
// lTime, so the next Search does not mistake the match it has just selected for a new pattern.
void SendSelection(SFrame F, Texts::Text T, LONGINT beg, LONGINT end, LONGINT& time) {
  Tavlin::SelectMsg M{};
  M.F = F;
  M.id = Tavlin::set;
  M.sel = F;
  M.text = T;
  M.beg = beg;
  M.end = end;
  M.res = -1;
  Objects::Stamp(M);
  Messages::Send(F, M);
  Tavlin::SelectMsg G{};
  G.F = F;
  G.id = Tavlin::get;
  G.time = -1;
  G.res = -1;
  Objects::Stamp(G);
  Messages::Send(F, G);
  time = G.time;
}

// Gives the script frame that holds the caret. With none, F and T become null and pos keeps the
// caller's value.
void GetCaret(SFrame& F, Texts::Text& T, LONGINT& pos) {
  Tavlin::CaretMsg M{};
  M.id = Tavlin::get;
  M.res = -32768;
  Display::Broadcast(M);
  F = AS<SFrame>(M.car);
  T = F != nullptr ? M.text : nullptr;
  if (F != nullptr) pos = M.pos;
  else F = nullptr;
}

// The frame, text and position where a search starts.
void GetFrame(SFrame& F, Texts::Text& T, LONGINT& pos) {
  GetCaret(F, T, pos);
  if (!FromMenu()) return;
  SFrame main = MainFrame(Tavlin::Par->vwr);
  // With the caret in the viewer whose menu was clicked, the search starts at the caret. Otherwise
  // that viewer's text is fetched by a LinkMsg and searched from position 0.
  if (F == main && F != nullptr) return;
  F = main;
  T = nullptr;
  if (F == nullptr) return;
  Objects::LinkMsg M{};
  M.id = Objects::get;
  M.res = -1;
  Objects::Stamp(M);
  Messages::Send(F, M);
  T = AS<Texts::Text>(M.obj);
  pos = 0;
  if (T == nullptr) F = nullptr;
}

void Neutralise(SFrame F) {
  Tavlin::ControlMsg M{};
  M.F = F;
  M.id = Tavlin::neutralize;
  M.res = -32768;
  Display::Broadcast(M);
}

Edit::Pattern CurrentPattern() {
  Edit::Pattern P{};
  P.m = sPatLen;
  std::copy(sPat, sPat + kPatternMax, P.p);
  std::copy(sTab, sTab + 256, P.d);
  return P;
}

// Says which objects of a text read from a file could not be made: one whose
// generator is missing or refused (a ruler among them) stays in the text, as
// it came, but shows nothing; one whose data could not be read is none.
void ReportLost(Texts::Text T) {
  Texts::Finder F;
  Texts::OpenFinder(F, T, 0);
  Objects::Object obj = nullptr;
  for (Texts::FindObj(F, obj); !F.eot; Texts::FindObj(F, obj)) {
    if (auto* d = AS<Objects::Dummy>(obj)) Kept::Log(W, d->genName, false);
    else if (obj == nullptr) Kept::Log(W, "unreadable object", false);
  }
}

}  // namespace

// ---- Opening and storing

void Open() {
  Texts::Scanner S;
  if (!OpenScanner(S, nullptr, true)) return;
  char name[kNameMax + 1];
  if (S.class_ == Texts::Name) {
    // A longer name does not fit and would open the file of its first characters.
    if (LEN0(S.s) > kNameMax) return;
    COPY(S.s, name);
  } else {
    COPY("Script.Open", name);
  }
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, name);
  ReportLost(T);
  SFrame F = ScriptFrames::NewText(T, 0);
  // After a name the option is the next symbol; without one the scanner may already stand on it.
  if (S.class_ == Texts::Name) Texts::Scan(S);
  Params::OwnLine(S);
  if (Params::IsChar(S, Tavlin::OptionChar) && S.nextCh == 'n') F->thinRulers = true;
  OpenViewer(name, F);
}

void Store() {
  Viewers::Viewer V = nullptr;
  char name[64];
  name[0] = 0;
  bool isName = false;
  if (FromMenu()) {
    V = Tavlin::Par->vwr;
    MenuViewers::GetName(V, name, sizeof name);
    isName = name[0] != 0;
  } else {
    V = Tavlin::MarkedViewer();
    Texts::Scanner S;
    if (!OpenScanner(S, nullptr, true)) return;
    isName = S.class_ == Texts::Name;
    if (isName) {
      COPY(S.s, name);
    } else if ((S.class_ == Texts::Inval || Params::IsChar(S, Params::marked)) && V != nullptr) {
      // No name on the command's line, or "*": the marked viewer's own.
      MenuViewers::GetName(V, name, sizeof name);
      isName = name[0] != 0;
    }
  }
  SFrame F = MainFrame(V);
  if (F == nullptr) return;
  Texts::WriteString(W, "Script.Store ");
  Texts::WriteString(W, name);
  // A token that is no name names no file.
  if (!isName || LEN0(name) > kNameMax) {
    Texts::WriteString(W, " failed");
    LogLn();
    return;
  }
  // The bar is flipped for as long as the storing takes; the second call flips it back, so nothing
  // between the two may return.
  ScriptFrames::Mark(F, ScriptFrames::flipBar);
  // The new file holds the whole text before the old one becomes the backup;
  // a name too long for its backup name is stored without one.
  Files::File f = Files::New(name);
  LONGINT len = 0;
  Texts::Store(F->text, f, 0, len);
  const bool backup = LEN0(name) <= kBackupNameMax;
  if (backup && Files::Old(name) != nullptr) {
    // A name of 27 characters, ".Bak" and the closing 0X fill these 32 bytes exactly.
    char bak[kNameMax + 1];
    COPY(name, bak);
    APPEND(".Bak", bak);
    INTEGER res = 0;
    Files::Rename(name, bak, res);
  }
  // Comes after the renaming, so the old file has left the name before the new one takes it.
  Files::Register(f);
  ScriptFrames::Mark(F, ScriptFrames::flipBar);
  if (!backup) Texts::WriteString(W, " without backup");
  if (!f->registered) Texts::WriteString(W, " failed");
  LogLn();
}

// ---- Searching

BOOLEAN FindPat(SFrame F, Texts::Text T, LONGINT pos) {
  const INTEGER n = sPatLen;
  // With no pattern yet the caret is just put at pos, and that counts as success. ReplaceAll
  // cannot loop on it, because replace gives up before it gets here.
  if (n <= 0) {
    Tavlin::Defocus();
    SendCaret(F, T, pos);
    SendSelection(F, T, pos, pos, lTime);
    return true;
  }
  LONGINT p = pos;
  if (Edit::Find(CurrentPattern(), T, p)) {
    Neutralise(F);
    Tavlin::Defocus();
    // Find leaves p behind the match. The caret goes there and the match is selected from p - n to
    // p, and replace relies on this position.
    SendCaret(F, T, p);
    SendSelection(F, T, p - n, p, lTime);
    return true;
  }
  Neutralise(F);
  return false;
}

void Search() {
  SFrame F = nullptr;
  Texts::Text T = nullptr;
  LONGINT pos = 0;
  GetFrame(F, T, pos);
  if (F == nullptr || T == nullptr) return;
  Texts::Text ST = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  Tavlin::GetSelection(ST, beg, end, time);
  // A selection made since the last use becomes the pattern; otherwise the old pattern is searched
  // again from the caret. A selection longer than kPatternMax is cut to that length.
  if (time >= 0 && ST != nullptr && ST->len > 0 && end > beg && time > lTime) {
    Texts::Reader Rd;
    Texts::OpenReader(Rd, ST, beg);
    INTEGER n = 0;
    while (n < kPatternMax && beg + n < end && beg + n < ST->len) Texts::Read(Rd, sPat[n++]);
    sPatLen = n;
    lTime = time;
    Edit::Pattern P{};
    std::copy(sPat, sPat + kPatternMax, P.p);
    P.m = n;
    // The table depends on the characters, so it is rebuilt with each new pattern.
    Edit::MakeTable(P);
    std::copy(P.d, P.d + 256, sTab);
  }
  FindPat(F, T, pos);
}

namespace {

// Replaces the match before the caret and goes on to the next one. The result is that of the
// following search, so false tells ReplaceAll to stop.
BOOLEAN replace() {
  SFrame F = nullptr;
  Texts::Text T = nullptr;
  LONGINT pos = 0;
  GetFrame(F, T, pos);
  if (F == nullptr || T == nullptr) return false;
  Texts::Text ST = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  Tavlin::GetSelection(ST, beg, end, time);
  // Here a newer selection becomes the replacement text, not the pattern. It is saved as a buffer,
  // so its looks and objects come along.
  if (time >= 0 && ST != nullptr && time > lTime) {
    lTime = time;
    rBuf = new Texts::BufDesc();
    Texts::OpenBuf(rBuf);
    Texts::Save(ST, beg, end, rBuf);
  }
  const INTEGER n = sPatLen;
  // The pattern has to fit between the start of the text and the caret.
  if (n <= 0 || rBuf == nullptr || pos < n) return false;
  Texts::Reader Rd;
  Texts::OpenReader(Rd, T, pos - n);
  bool same = true;
  // The caret may have been moved since the search, so the characters before it are compared
  // again. If they differ, nothing is replaced and only the search goes on.
  for (INTEGER i = 0; i < n && same; ++i) {
    CHAR c = 0;
    Texts::Read(Rd, c);
    same = c == sPat[i];
  }
  if (same) {
    Texts::Buffer B = new Texts::BufDesc();
    Texts::OpenBuf(B);
    // A copy is inserted, so that rBuf is still there for the next replacement.
    Texts::Copy(rBuf, B);
    const LONGINT len = B->len;
    Texts::Replace(T, pos - n, pos, B);
    // The search continues behind the inserted text, which is therefore not searched itself. With
    // a pattern of 3 characters ending at 10 and a replacement of 5, pos becomes 12.
    pos = pos - n + len;
  }
  return FindPat(F, T, pos);
}

}  // namespace

void Replace() { replace(); }

void ReplaceAll() {
  // Each pass starts at the caret that the pass before has left behind the next match.
  while (replace()) {
  }
}

// ---- Looks

Fonts::Font Font(const char* name) {
  char fname[64];
  COPY(name, fname);
  // A name without a dot gets the standard extension: "Syntax10" becomes "Syntax10.Scn.Fnt". Names
  // that would not fit the 64 bytes give null instead of being cut to another font's name.
  if (std::strchr(name, '.') == nullptr) {
    if (LEN0(name) + LEN0(ext) > 63) return nullptr;  // does not fit with its extension
    APPEND(ext, fname);
  } else if (LEN0(name) > 63) {
    return nullptr;
  }
  return Fonts::This(fname);
}

namespace {

bool Selected(Texts::Text& T, LONGINT& beg, LONGINT& end) {
  LONGINT time = -1;
  T = nullptr;
  Tavlin::GetSelection(T, beg, end, time);
  return time >= 0 && T != nullptr;
}

// Colour and offset: an integer, or the looks of the parameter text.
void ChangeLook(int look) {
  Texts::Scanner S;
  if (!OpenScanner(S, nullptr)) return;
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0;
  if (!Selected(T, beg, end)) return;
  // Colour and offset are both worked out, but the set passed to ChangeLooks holds just the one
  // look asked for.
  const BYTE col = S.class_ == Texts::Int ? static_cast<BYTE>(S.i & 0xFF) : S.col;
  const SHORTINT voff = S.class_ == Texts::Int ? static_cast<SHORTINT>(S.i & 0xFF) : S.voff;
  Texts::ChangeLooks(T, beg, end, SETOF(look), nullptr, col, voff);
}

}  // namespace

void ChangeFont() {
  Texts::Scanner S;
  if (!OpenScanner(S, nullptr) || S.class_ != Texts::Name) return;
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0;
  if (!Selected(T, beg, end)) return;
  Fonts::Font f = Font(S.s);
  // Anything that is not a raster font leaves the selected text as it is.
  if (f == nullptr || f->type != Fonts::RasterType) return;
  Texts::ChangeLooks(T, beg, end, SETOF(Texts::font), f, 0, 0);
}

void ChangeColor() { ChangeLook(Texts::color); }
void ChangeOffset() { ChangeLook(Texts::offset); }

void Recall() {
  Tavlin::RecallMsg M{};
  M.res = -32768;
  Display::Broadcast(M);
}

// ---- Styles

void NewStyle() {
  Display::ConsumeMsg M{};
  M.id = Display::integrate;
  M.res = -32768;
  M.obj = Styles::NewStyle();
  Display::Broadcast(M);
}

namespace {

// Opens the scanner inside the message, so the style reads its parameters from there itself. When
// the command was called in a text frame, a "^" takes the selection of that frame.
void StyleParam(INTEGER id) {
  Styles::ParamMsg msg;
  auto* TF = Tavlin::Par != nullptr ? AS<TextFrames::Frame>(Tavlin::Par->frame) : nullptr;
  if (!OpenScanner(msg.scanner, TF)) return;
  // Comes after OpenScanner, which may still have needed this selection; the selected style is
  // looked up once it is gone.
  if (TF != nullptr) TextFrames::RemoveSelection(TF);
  Styles::Style S = nullptr;
  Styles::SelStyle(S);
  if (S == nullptr) return;
  msg.id = id;
  msg.out = id == Styles::getParam ? Tavlin::Log : nullptr;
  Messages::Send(S, msg);
}

}  // namespace

void SetStyle() { StyleParam(Styles::setParam); }
void GetStyle() { StyleParam(Styles::getParam); }

void Style() {
  SFrame F = nullptr;
  if (FromMenu()) {
    F = MainFrame(Tavlin::Par->vwr);
  } else {
    Texts::Scanner S;
    if (OpenScanner(S, nullptr) && Params::IsChar(S, Params::marked)) F = MainFrame(Tavlin::MarkedViewer());
  }
  if (F == nullptr) return;
  // Caret and selection are removed before the ruler setting changes, and the full redraw below
  // shows the text with the new setting.
  ScriptFrames::Neutralize(F);
  F->thinRulers = !F->thinRulers;
  Display::DisplayMsg M{};
  M.F = F;
  M.device = Display::screen;
  M.id = Display::full;
  M.res = -32768;
  Display::Broadcast(M);
}

// ---- Printing

void Scale(INTEGER& v) { v = static_cast<INTEGER>(HUGEINT(v) * 3048 / Printer::Unit); }

// The last node is a sentinel with INT32_MAX. It takes the position and a new sentinel follows:
// breaks at 1200 and 2500 give the list 1200, 2500, INT32_MAX and pages = 2. Without a list the
// call does nothing.
void MarkBrk(LONGINT pos) {
  if (tail == nullptr) return;
  tail->stamp = pos;
  Objects::Object r = new Objects::ObjDesc();
  r->stamp = INT32_MAX;
  tail->slink = r;
  tail = r;
  ++pages;
}

namespace {

constexpr int kRunMax = 255;     // characters of one printed string
constexpr int kOptionMax = 15;   // characters of an option word that count
constexpr int kLookAhead = 4;    // lines buffered besides the one being placed

// The figures fit a printer unit of 3048 and Scale converts them for others: with 1524 the left
// margin of 290 becomes 580. pagW is computed from the unit directly and so is not scaled. This
// has to run before Options, whose "u" overrides topY and headY.
void SetLayout() {
  leftX = 290;
  topY = 3200;
  botY = 300;
  headY = 3300;
  pagY = 150;
  pagW = static_cast<INTEGER>(Styles::pageW / Printer::Unit);
  Scale(leftX);
  Scale(topY);
  Scale(botY);
  Scale(headY);
  Scale(pagY);
}

// Converts to printer dots and clamps, so a huge frame or tab cannot wrap round to a negative
// size.
INTEGER Dots(HUGEINT units) { return static_cast<INTEGER>(std::clamp<HUGEINT>(units / Printer::Unit, -32768, 32767)); }

// The advance of ch in printer dots.
INTEGER ChW(Fonts::Font fnt, CHAR ch) {
  LONGINT unit = 0;
  Fonts::Font metric = nullptr;
  Styles::MetricFnt(fnt, unit, metric);
  return Dots(HUGEINT(Styles::Advance(metric, ch)) * unit);
}

// One formatted line: characters, width, height above and below the base line in dots, and the
// blanks that justifying can stretch. eol marks the end of a paragraph, eot the end of the text.
struct PLine : gc {
  PLine* next = nullptr;
  LONGINT len = 0;
  INTEGER w = 0, asr = 0, dsr = 0, h = 0, blanks = 0;
  BOOLEAN eot = false, eol = false;
};

// One text spread over pages: lines come from the styled-text formatter,
// five at a time are looked at to choose where a page ends.
class Unit {
 public:
  Unit(Texts::Text T, const char* name, Fonts::Font fnt, SET opts, INTEGER pno, INTEGER pfirst, INTEGER plast,
       INTEGER copies)
      : T_(T), fnt_(fnt), opts_(opts), pno_(pno), pfirst_(pfirst), plast_(plast), copies_(copies) {
    COPY(name, name_);
  }
  void Run();

 private:
  Texts::Text T_;
  char name_[64];
  Fonts::Font fnt_;
  SET opts_;
  INTEGER pno_, pfirst_, plast_, copies_;
  INTEGER page_ = 0;
  // y_ is the top of the next line to place, bottom_ the place where the buffered lines would end.
  // Once bottom_ falls below botY, a page end has to be chosen.
  HUGEINT y_ = 0, bottom_ = 0;
  // The queue of lines formatted but not yet printed. The formatter runs ahead of R_, which reads
  // the same characters again when a line is placed.
  PLine* first_ = nullptr;
  PLine* last_ = nullptr;
  Texts::Reader R_;
  LONGINT pos_ = 0;  // position of R_
  // The style in force at R_. It changes as lines are read, so lines on unprinted pages have to be
  // read too.
  Styles::Style style_ = nullptr;
  // Set when the line read last held a style that asks for a page break; each line clears it
  // first.
  bool brk_ = false;
  bool failed_ = false;

  // The upper end is excluded: a range of 2 to 5 prints pages 2, 3 and 4.
  bool print(INTEGER n) const { return pfirst_ <= n && n < plast_; }
  // A line whose one character is its line end.
  static bool Empty(const PLine* L) { return L != nullptr && L->eol && L->len == 1; }
  // A line that is not there counts as a paragraph end.
  static bool Ends(const PLine* L) { return L == nullptr || L->eol; }
  static bool Title(const PLine* A, const PLine* B) { return B != nullptr && B->eol && B->len >= 2 && Empty(A); }

  // NextLine is not told which text it works on; it carries on from the call before. So the first
  // line has to be taken with firstLine set, and the others in order.
  PLine* Take(bool firstLine) {
    PLine* L = new PLine();
    if (firstLine) ScriptFrames::FirstLine(T_, L->w, L->asr, L->dsr, L->blanks, L->len, L->eol, L->eot);
    else ScriptFrames::NextLine(L->w, L->asr, L->dsr, L->blanks, L->len, L->eol, L->eot);
    L->h = static_cast<INTEGER>(L->asr + L->dsr);
    return L;
  }
  void Append(PLine* L) {
    if (last_ == nullptr) first_ = L;
    else last_->next = L;
    last_ = L;
  }
  int Count() const {
    int n = 0;
    for (PLine* L = first_; L != nullptr; L = L->next) ++n;
    return n;
  }
  HUGEINT Heights() const {
    HUGEINT h = 0;
    for (PLine* L = first_; L != nullptr; L = L->next) h += L->h;
    return h;
  }
  PLine* Nth(int i) const {
    PLine* L = first_;
    while (L != nullptr && i-- > 0) L = L->next;
    return L;
  }

  void OpenPrinter();
  void Header(INTEGER n);
  void StartPage(INTEGER n);
  void Page(bool more);
  void PrintNum(INTEGER x, INTEGER y, INTEGER n, bool rightAligned);
  void PrintLine(INTEGER X, INTEGER Y, INTEGER add, INTEGER extra, LONGINT n);
  void SkipLine(LONGINT n);
  void PrintFrame(Display::Frame F, INTEGER x, INTEGER y);
  void Place(PLine* L);
  INTEGER Flush(PLine* stop);
  void CompletePage(PLine* L);
  void CompletePage0();
  void ResetBuf();
  void PageBreak();
  // The printer's result counts only while a job is open; without one it may be left from earlier
  // work.
  bool Stopped() const { return failed_ || (open && Printer::res != 0); }
};

void Unit::OpenPrinter() {
  Printer::Open(printer, options);
  // Results 1 to 3 are tried up to four more times, with a "-" in the log for each try. Result 4
  // is reported at once, and any other failure stops the unit without a message.
  for (int k = 0; k < 4 && Printer::res >= 1 && Printer::res <= 3; ++k) {
    Texts::Write(W, '-');
    Log();
    Printer::Open(printer, options);
  }
  if (Printer::res >= 1 && Printer::res <= 4) {
    Texts::WriteString(W, Printer::Refusal(Printer::res, ""));
    LogLn();
    failed_ = true;
  } else if (Printer::res != 0) {
    failed_ = true;
  }
}

void Unit::PrintNum(INTEGER x, INTEGER y, INTEGER n, bool rightAligned) {
  char s[9];
  int k = 0;
  // The wider type lets the smallest INTEGER, -32768, be negated.
  HUGEINT v = n;
  if (v < 0) {
    s[k++] = '-';
    v = -v;
  }
  char digits[8];
  int m = 0;
  do {
    digits[m++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0 && m < 8);
  while (m > 0 && k < 8) s[k++] = digits[--m];
  s[k] = 0;
  INTEGER w = 0;
  // The width is added up from the digits themselves, since right alignment needs the place where
  // the number begins.
  for (int i = 0; i < k; ++i) w = static_cast<INTEGER>(w + ChW(fnt_, s[i]));
  Printer::String(rightAligned ? static_cast<INTEGER>(x - w) : x, y, s, fnt_);
}

void Unit::Header(INTEGER n) {
  if (!print(n)) return;
  Printer::UseColor(0, 0, 0);
  // The page number may be negative, and MOD gives 0 for even ones there as well.
  const bool even = MOD<int>(n, 2) == 0;
  const SET all3 = SETOF(pageNumbers) | SETOF(numbersOnTop) | SETOF(alternate);
  if (IN(header, opts_)) {
    INTEGER x = leftX;
    // The title moves to the right edge on even pages only when the number stands at the top left
    // there; in all other cases it starts at the left margin.
    if ((opts_ & all3) == all3 && even) {
      INTEGER w = 0;
      for (int i = 0; name_[i] != 0; ++i) w = static_cast<INTEGER>(w + ChW(fnt_, name_[i]));
      x = static_cast<INTEGER>(leftX + pagW - w);
    }
    Printer::String(x, headY, name_, fnt_);
  }
  if (IN(pageNumbers, opts_)) {
    const INTEGER y = IN(numbersOnTop, opts_) ? headY : pagY;
    if (IN(alternate, opts_) && even) PrintNum(leftX, y, n, false);
    else PrintNum(static_cast<INTEGER>(leftX + pagW), y, n, true);
  }
}

void Unit::StartPage(INTEGER n) {
  y_ = topY;
  // The printer is opened at the first page in range, so a range that no page reaches starts no
  // job.
  if (!open && n >= pfirst_) {
    OpenPrinter();
    if (failed_) return;
    open = true;
    // Leaves out title and number on the first page; this is looked at just where the job is
    // opened.
    if (n <= pno_ && IN(notFirst, opts_)) return;
  }
  Header(n);
}

void Unit::Page(bool more) {
  brk_ = false;
  // The last line may count an end character that the text does not have, so pos_ can pass the
  // length.
  MarkBrk(std::min(pos_, T_->len));
  if (print(page_) && open) {
    Printer::Page(copies_);
    Texts::Write(W, '.');
    Log();
  }
  if (more) {
    ++page_;
    StartPage(page_);
  }
}

void Unit::PrintFrame(Display::Frame F, INTEGER x, INTEGER y) {
  Display::DisplayMsg M{};
  M.F = F;
  M.device = Display::printer;
  M.id = Display::full;
  M.res = -1;
  const INTEGER w = Dots(HUGEINT(F->W) * Display::Unit), h = Dots(HUGEINT(F->H) * Display::Unit);
  INTEGER px = x, py = static_cast<INTEGER>(y - Dots(HUGEINT(ScriptFrames::FrameDsr(F)) * Display::Unit));
  // A frame at the left margin that is wider than the column hangs out equally on both sides: with
  // leftX = 290, pagW = 2000 and w = 2200 it starts at 190.
  if (px == leftX && w > pagW) px = static_cast<INTEGER>(px - (w - pagW) / 2);
  if (px == leftX && (py <= 99 || py + h > topY)) py = 100;
  M.x = px;
  M.y = py;
  F->dlink = nullptr;
  Objects::Stamp(M);
  Messages::Send(F, M);
}

// Reads a line that is not printed: only its styles take effect.
void Unit::SkipLine(LONGINT n) {
  for (LONGINT i = 0; i < n; ++i, ++pos_) {
    // Positions past the text's end are counted but not read, which keeps pos_ in step with the
    // line lengths.
    if (pos_ >= T_->len) continue;
    CHAR ch = 0;
    Texts::Read(R_, ch);
    if (R_.lib == nullptr || R_.lib->GetObj == nullptr || IS<Fonts::FontDesc>(R_.lib)) continue;
    Objects::Object obj = nullptr;
    R_.lib->GetObj(R_.lib, ORD(ch), obj);
    if (auto* S = AS<Styles::Style>(obj)) {
      style_ = S;
      if (IN(Styles::pageBreak, S->options)) brk_ = true;
    }
  }
}

void Unit::PrintLine(INTEGER X, INTEGER Y, INTEGER add, INTEGER extra, LONGINT n) {
  brk_ = false;
  // Off the printed range the line still has to be read, for its styles and to keep R_ in step
  // with the queue.
  const bool out = print(page_) && open;
  if (!out) {
    SkipLine(n);
    return;
  }
  char run[kRunMax + 1];
  int len = 0;
  INTEGER runX = X, x = X;
  Fonts::Font runFont = nullptr;
  INTEGER runShift = 0;
  int color = -1;
  // Prints the characters gathered so far in their common font, shift and colour, and starts the
  // next run at x. It has to be called before x jumps or an object is drawn.
  auto flush = [&] {
    if (len > 0 && out && runFont != nullptr) {
      run[len] = 0;
      Printer::String(runX, static_cast<INTEGER>(Y + runShift), run, runFont);
    }
    len = 0;
    runX = x;
  };
  for (LONGINT i = 0; i < n; ++i) {
    if (pos_ >= T_->len) {
      ++pos_;
      continue;
    }
    CHAR ch = 0;
    Texts::Read(R_, ch);
    ++pos_;
    if (auto* f = AS<Fonts::Font>(R_.lib)) {
      const INTEGER shift = static_cast<INTEGER>(
          HUGEINT(f->height) * Display::Unit / Printer::Unit * R_.voff / 100);
      // The length test also makes room for the character to come, so run never holds more than
      // kRunMax characters and its 0X.
      if (f != runFont || shift != runShift || R_.col != color || len >= kRunMax) {
        flush();
        if (R_.col != color && out) {
          LONGINT r = 0, g = 0, b = 0;
          Display::GetColor(R_.col, r, g, b);
          Printer::UseColor(static_cast<INTEGER>(r), static_cast<INTEGER>(g), static_cast<INTEGER>(b));
        }
        color = R_.col;
        runFont = f;
        runShift = shift;
      }
      // In a justified line a blank is not printed but becomes a jump, wider by add and, for the
      // first extra blanks, by one more dot.
      if (ch == ' ' && (add != 0 || extra != 0)) {
        flush();
        x = static_cast<INTEGER>(x + ChW(f, ch) + add);
        if (extra > 0) {
          ++x;
          --extra;
        }
        runX = x;
      } else if (ch == '\t') {
        flush();
        INTEGER dx = 0;
        LONGINT w = 0;
        // Tab stops are measured from the start of the line, so the distance is passed in both
        // screen and frame units.
        const HUGEINT units = HUGEINT(x - X) * Printer::Unit;
        Styles::Tab(style_, f, static_cast<INTEGER>(units / Display::Unit), static_cast<LONGINT>(units), dx, w);
        x = static_cast<INTEGER>(x + Dots(w));
        runX = x;
      } else if (ch == 0x1F) {
        // This character shows up only as the last one of a line, as "_"; elsewhere it takes no
        // room.
        if (i == n - 1) run[len++] = '_';
      } else if (ORD(ch) >= ' ') {
        if (len == 0) runX = x;
        run[len++] = ch;
        x = static_cast<INTEGER>(x + ChW(f, ch));
      }
      continue;
    }
    flush();
    Objects::Object obj = nullptr;
    if (R_.lib != nullptr && R_.lib->GetObj != nullptr) R_.lib->GetObj(R_.lib, ORD(ch), obj);
    if (auto* S = AS<Styles::Style>(obj)) {
      style_ = S;
      if (IN(Styles::pageBreak, S->options)) brk_ = true;
    } else if (auto* F = AS<Display::Frame>(obj)) {
      // The vertical offset of a frame is a percentage of its height.
      const INTEGER raise = Dots(HUGEINT(F->H) * R_.voff / 100 * Display::Unit);
      if (out) PrintFrame(F, x, static_cast<INTEGER>(Y + raise));
      x = static_cast<INTEGER>(x + Dots(HUGEINT(F->W) * Display::Unit));
    }
    runX = x;
  }
  flush();
}

// Places the first buffered line at y and takes it from the buffer.
void Unit::Place(PLine* L) {
  // Position and alignment come from the style in force before the line is read; a style inside
  // the line works from the next one on.
  const INTEGER col = Dots(style_->width);
  INTEGER x = Dots(style_->left), add = 0, extra = 0;
  const SET flush = style_->options & (SETOF(Styles::flushLeft) | SETOF(Styles::flushRight));
  // Neither flag centres the line, the right one alone moves it to the right edge, and both
  // justify it.
  if (flush == 0) x = static_cast<INTEGER>(x + (col - L->w) / 2);
  else if (flush == SETOF(Styles::flushRight)) x = static_cast<INTEGER>(x + col - L->w);
  else if (flush != SETOF(Styles::flushLeft) && !L->eol && L->blanks > 0) {
    // The last line of a paragraph and lines without blanks are not stretched. With 23 dots left
    // over and 5 blanks, add is 4 and extra 3: three blanks grow by 5 and two by 4, which makes
    // 23.
    add = static_cast<INTEGER>(DIV<int>(col - L->w, L->blanks));
    extra = static_cast<INTEGER>(MOD<int>(col - L->w, L->blanks));
  }
  PrintLine(static_cast<INTEGER>(x + leftX), static_cast<INTEGER>(y_ - L->asr), add, extra, L->len);
  y_ -= L->h;
  // The line leaves the queue but the object remains, so Flush and Run can still read its height.
  first_ = L->next;
  if (first_ == nullptr) last_ = nullptr;
}

// Prints the buffered lines up to stop (all for none); stops after a line
// that holds a page-breaking style and returns its height.
INTEGER Unit::Flush(PLine* stop) {
  while (first_ != nullptr && first_ != stop) {
    PLine* L = first_;
    Place(L);
    if (brk_) return L->h;
  }
  return 0;
}

// Ends the page before L, which becomes the first line of the next one. If a style broke the page
// earlier, the remaining lines stay queued and the new page begins lower by the height of the
// breaking line.
void Unit::CompletePage(PLine* L) {
  const INTEGER h = Flush(L);
  Page(true);
  y_ -= h;
}

void Unit::CompletePage0() {
  // Prints all but the last buffered line, the one that no longer fits.
  const INTEGER h = Flush(last_);
  INTEGER lowered = h;
  if (!brk_) {
    // Empty lines where the page ends are dropped.
    while (first_ != nullptr && Empty(first_) && !first_->eot) {
      PLine* L = first_;
      PrintLine(0, 0, 0, 0, L->len);  // read only: the page is not in range for it
      lowered = L->h;
      first_ = L->next;
      if (first_ == nullptr) {
        last_ = nullptr;
        // The queue must not run empty here, since Run takes an empty one for the end. The loop
        // stops at the text's last line, so there is another line to take.
        Append(Take(false));
      }
      if (brk_) break;
    }
  }
  Page(true);
  y_ -= lowered;
}

// Fills the queue up to five lines again. A tall line may overrun the page while filling; the page
// is then ended at once, and count and bottom are worked out anew, because lines have left the
// queue.
void Unit::ResetBuf() {
  bottom_ = y_ - Heights();
  int n = Count();
  while (n <= kLookAhead && (last_ == nullptr || !last_->eot)) {
    PLine* L = Take(false);
    Append(L);
    ++n;
    bottom_ -= L->h;
    if (bottom_ < botY) {
      CompletePage0();
      if (Stopped()) return;
      n = Count();
      bottom_ = y_ - Heights();
    }
  }
}

void Unit::PageBreak() {
  // Five lines are queued and E does not fit. The cases below move the break up by one or more
  // lines, so that no single line of a paragraph is cut off and no heading is left at the foot of
  // the page.
  PLine *A = Nth(0), *B = Nth(1), *C = Nth(2), *D = Nth(3);
  // Too few lines to judge by, so the page simply ends before the last one.
  if (Count() < 5) {
    CompletePage0();
    return;
  }
  PLine* E = last_;
  auto ruleX = [&] {
    // Used where C goes on. If D goes on and E ends, C to E belong together and E would stand
    // alone, so all three move. Otherwise the break comes before E.
    if (!Ends(D) && Ends(E)) CompletePage(C);
    else CompletePage0();
  };
  auto ruleY = [&] {
    // Used where C ends a paragraph. If D goes on, it would be the lone first line at the foot of
    // the page, so it moves to join E.
    if (!Ends(D)) CompletePage(D);
    else if (D->len >= 2 && C->len == 1) CompletePage(D);
    else CompletePage0();
  };
  if (!Ends(B)) {
    if (!Ends(D)) {
      // D moves with E in two cases: it is the first line of a paragraph, as C ends one, or E is
      // the last line and would stand alone.
      if (Ends(C) || Ends(E)) CompletePage(D);
      else CompletePage0();
    } else if (D->len >= 2 && Empty(C)) {
      // A one-line paragraph after an empty line is treated as a heading and goes with the text
      // below it.
      CompletePage(D);
    } else {
      CompletePage0();
    }
  } else if (B->len <= 1) {
    // B is empty. A one-line paragraph C behind it counts as a heading and moves on together with
    // D and E.
    if (!Ends(C)) ruleX();
    else if (C->len <= 1) ruleY();
    else if (B->len == 1) CompletePage(C);
    else ruleY();
  } else if (Empty(A)) {
    // B is a one-line paragraph after an empty line, so a heading. If an empty line follows as
    // well, the page ends before B.
    if (!Ends(C)) ruleX();
    else if (Empty(C)) CompletePage(B);
    else ruleY();
  } else if (Ends(C)) {
    ruleY();
  } else {
    ruleX();
  }
}

void Unit::Run() {
  Texts::WriteString(W, name_);
  if (T_->len == 0) {
    Texts::WriteString(W, " not found");
    Log();
    return;
  }
  Texts::WriteString(W, " printing");
  Log();
  style_ = Styles::defStyle;
  // Has to be the first line taken, since it starts the formatter on this text.
  Append(Take(true));
  Texts::OpenReader(R_, T_, 0);
  pos_ = 0;
  page_ = pno_;
  // The first page is started before the buffer is filled, so that a page
  // completed while filling carries its number.
  StartPage(page_);
  if (Stopped()) return;
  ResetBuf();
  if (Stopped()) return;
  for (;;) {
    PLine* L = first_;
    if (L == nullptr) break;
    Place(L);
    if (brk_) {
      Page(true);
      if (Stopped()) return;
      ResetBuf();
      // The height of the breaking line is left free at the top of the new page as well.
      y_ -= L->h;
      bottom_ -= L->h;
      if (Stopped()) return;
    }
    if (last_ == nullptr || last_->eot) {
      // The rest of the text, still broken where a style asks for it.
      for (;;) {
        const INTEGER h = Flush(nullptr);
        if (!brk_ || first_ == nullptr) break;
        Page(true);
        if (Stopped()) return;
        y_ -= h;
      }
      // The last page is sent out without starting another.
      Page(false);
      lastPno = page_;
      return;
    }
    // One line placed, one line taken: the queue stays at five until the text ends.
    PLine* N = Take(false);
    Append(N);
    bottom_ = y_ - Heights();
    if (bottom_ < botY) {
      PageBreak();
      if (Stopped()) return;
      ResetBuf();
      // Past the wanted range the last buffered line is declared the end of the text, so the rest
      // is not formatted for nothing.
      if (last_ != nullptr && !last_->eot && page_ >= plast_) last_->eot = true;
    }
    if (Stopped()) return;
  }
  Page(false);
  lastPno = page_;
}

}  // namespace

void PrintUnit(Texts::Text T, const char* name, Fonts::Font fnt, SET opts, INTEGER pno, INTEGER pfirst,
               INTEGER plast, INTEGER copies) {
  Unit U(T, name, fnt, opts, pno, pfirst, plast, copies);
  U.Run();
}

void Options(Texts::Scanner& S, Fonts::Font& fnt, SET& opts, INTEGER& pno, INTEGER& pfirst, INTEGER& plast,
             INTEGER& copies) {
  fnt = Fonts::Default;
  opts = 0;
  pno = 0;
  // Without an "r" option all pages are in range.
  pfirst = -32768;
  plast = 32767;
  copies = 1;
  const INTEGER line = S.line;
  auto toInt = [](LONGINT v) { return static_cast<INTEGER>(std::clamp<LONGINT>(v, -32768, 32767)); };
  while (Params::IsChar(S, Tavlin::OptionChar) && S.line == line && !S.eot) {
    Texts::Scan(S);
    // A symbol that is no option word is left for the loop's own test, which ends the options
    // unless it is another option character.
    if (S.class_ != Texts::Name) continue;
    char word[kOptionMax + 1];
    COPY(S.s, word);
    Texts::Scan(S);
    // The first letter chooses the option; further letters matter only for "p".
    switch (word[0]) {
      case 'h':
        opts = INCL(opts, header);
        break;
      case 'c':
        if (S.class_ == Texts::Int) {
          copies = toInt(S.i);
          Texts::Scan(S);
        }
        break;
      case 'r':
        if (S.class_ == Texts::Int) {
          pfirst = toInt(S.i);
          Texts::Scan(S);
          if (S.class_ == Texts::Int) {
            plast = toInt(S.i);
            Texts::Scan(S);
          }
        }
        break;
      case 'f':
        if (S.class_ == Texts::Name) {
          if (Fonts::Font f = Font(S.s)) fnt = f;
          Texts::Scan(S);
        }
        break;
      case 'u':
        // Lowers the text and the title to leave more room at the top of the page.
        topY = 2900;
        headY = 3000;
        break;
      case 'p':
        opts = INCL(opts, pageNumbers);
        // The letters add up: "pat" puts the numbers at the top, on alternating sides. With "c"
        // the count goes on from the text printed before, unless an integer after the word sets
        // the number.
        for (int i = 1; word[i] != 0; ++i) {
          if (word[i] == 'a') opts = INCL(opts, alternate);
          else if (word[i] == 't') opts = INCL(opts, numbersOnTop);
          else if (word[i] == 'f') opts = INCL(opts, notFirst);
          else if (word[i] == 'c') pno = static_cast<INTEGER>(lastPno + 1);
        }
        if (S.class_ == Texts::Int) {
          pno = toInt(S.i);
          Texts::Scan(S);
        }
        break;
      default:
        break;
    }
  }
}

namespace {

void PrintText(Texts::Text T, const char* name, Texts::Scanner& S) {
  SetLayout();
  // Steps from the name, or the "*" or "^", to the options. Options leaves S on the first symbol
  // after them, which is the next name for the loop in Print.
  Texts::Scan(S);
  Fonts::Font fnt = nullptr;
  SET opts = 0;
  INTEGER pno = 0, pfirst = 0, plast = 0, copies = 0;
  Options(S, fnt, opts, pno, pfirst, plast, copies);
  if (T == nullptr) {
    T = new Texts::TextDesc();
    // A missing file gives an empty text, which Run reports as not found.
    Texts::Open(T, name);
  }
  PrintUnit(T, name, fnt, opts, pno, pfirst, plast, copies);
}

}  // namespace

void Print() {
  Texts::Scanner S;
  LONGINT end = 0;
  if (!Params::Open(S, end)) return;
  Texts::WriteString(W, "Script.Print ");
  if (S.class_ != Texts::Name && S.class_ != Texts::String) {
    Texts::WriteString(W, " no printer specified");
    LogLn();
    return;
  }
  COPY(S.s, printer);
  options[0] = 0;
  // The printer's own options must follow its name directly. The first Scan takes the option
  // character, the second the word behind it.
  if (S.nextCh == Tavlin::OptionChar) {
    Texts::Scan(S);
    Texts::Scan(S);
    if (S.class_ == Texts::Name || S.class_ == Texts::String) COPY(S.s, options);
  }
  Texts::WriteString(W, printer);
  if (options[0] != 0) {
    Texts::Write(W, Tavlin::OptionChar);
    Texts::WriteString(W, options);
  }
  LogLn();
  Texts::Scan(S);
  // Reset for every command; the first page in range opens the job, whichever text it belongs to.
  open = false;
  if (Params::IsChar(S, Params::marked)) {
    Viewers::Viewer V = Tavlin::MarkedViewer();
    SFrame F = MainFrame(V);
    if (F != nullptr) {
      char name[64];
      MenuViewers::GetName(V, name, sizeof name);
      ScriptFrames::Mark(F, ScriptFrames::flipBar);
      PrintText(F->text, name, S);
      ScriptFrames::Mark(F, ScriptFrames::flipBar);
    }
  } else if (Params::IsChar(S, Params::selected)) {
    Texts::Scanner Sel;
    LONGINT e = 0;
    if (Params::FromSelection(Sel, e) && Sel.class_ == Texts::Name) {
      char name[64];
      COPY(Sel.s, name);
      PrintText(nullptr, name, Sel);
    }
  } else {
    // The names end where the parameters ended when the command began: a
    // command clicked in the log would otherwise read its own reports.
    while (S.class_ == Texts::Name && !S.eot && Texts::Pos(S) - 1 - S.len < end) {
      char name[64];
      COPY(S.s, name);
      PrintText(nullptr, name, S);
      Texts::WriteLn(W);
      Log();
      // A printer failure ends the whole command, while a text that is not found does not keep the
      // next ones from printing.
      if (Printer::res != 0 && open) break;
    }
  }
  if (open) {
    Printer::Close();
    // Closing hands the file over; one the host would not take is no
    // finished job, and the log says so.
    if (Printer::res >= 1 && Printer::res <= 4) {
      Texts::WriteString(W, Printer::Refusal(Printer::res, ""));
      LogLn();
    }
  }
  LogLn();
}

void PageBreaks() {
  Texts::Scanner S;
  LONGINT end = 0;
  if (!Params::Open(S, end) || !Params::IsChar(S, Params::marked)) return;
  SFrame F = MainFrame(Tavlin::MarkedViewer());
  if (F == nullptr) return;
  SetLayout();
  Texts::Scan(S);
  Fonts::Font fnt = nullptr;
  SET opts = 0;
  INTEGER pno = 0, pfirst = 0, plast = 0, copies = 0;
  // Only "u" has an effect here, by moving topY; the values read are not passed on.
  Options(S, fnt, opts, pno, pfirst, plast, copies);
  ScriptFrames::Mark(F, ScriptFrames::flipBar);
  head = tail = new Objects::ObjDesc();
  tail->stamp = INT32_MAX;
  pages = 0;
  // The range from 32767 to 32767 holds no page, so all lines are read and broken into pages but
  // none is printed.
  PrintUnit(F->text, "", Fonts::Default, 0, -32768, 32767, 32767, 0);
  Texts::WriteInt(W, pages, 5);
  Texts::WriteString(W, " page(s)");
  LogLn();
  // The frame takes over the finished list, and clearing head and tail keeps later print runs from
  // adding to it.
  F->slink = head;
  head = tail = nullptr;
  ScriptFrames::Mark(F, ScriptFrames::flipBar);
  ScriptFrames::Show(F, F->org);
}

// ---- The module

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Fonts::Body();
  Display::Body();
  Texts::Body();
  Viewers::Body();
  Tavlin::Body();
  MenuViewers::Body();
  TextFrames::Body();
  Printer::Body();
  Edit::Body();
  Styles::Body();
  ScriptFrames::Body();
  Texts::OpenWriter(W);
  sPatLen = 0;
  std::fill(sPat, sPat + kPatternMax, 0);
  std::fill(sTab, sTab + 256, 0);
  // Lower than any time a selection can have, so the first one counts as new.
  lTime = -1;
  rBuf = nullptr;
  lastPno = 0;
  COPY(".Scn.Fnt", ext);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"Open", &Open},           {"Store", &Store},           {"Search", &Search},
      {"Replace", &Replace},     {"ReplaceAll", &ReplaceAll}, {"ChangeFont", &ChangeFont},
      {"ChangeColor", &ChangeColor}, {"ChangeOffset", &ChangeOffset}, {"Recall", &Recall},
      {"NewStyle", &NewStyle},   {"SetStyle", &SetStyle},     {"GetStyle", &GetStyle},
      {"Style", &Style},         {"Print", &Print},           {"PageBreaks", &PageBreaks}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Script
