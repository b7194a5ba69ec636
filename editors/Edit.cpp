#include "editors/Edit.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kernel/Display.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "gadgets/Printer.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Viewers.hpp"

namespace Edit {

CHAR pat[kPatternMax];
INTEGER M;
INTEGER d[256];
LONGINT time;
INTEGER textX, pagenoX, headerY, topY, botY;
Texts::Writer W;

namespace {

bool done;

constexpr CHAR CR = 0x0D, TAB = 0x09;
constexpr const char* kViewerMenu = "System.Close System.Copy System.Grow Edit.Search Edit.Store";
constexpr int kNameMax = 31;       // characters of a file name
constexpr int kBackupNameMax = 27; // longest name whose backup name still fits
constexpr int kModuleNameMax = 30; // longest module name whose ".Mod" file name fits

// The module's own pattern as a Pattern, and back.
Pattern Current() {
  Pattern P{};
  std::copy(pat, pat + kPatternMax, P.p);
  P.m = M;
  std::copy(d, d + 256, P.d);
  return P;
}

void SetCurrent(const Pattern& P) {
  std::copy(P.p, P.p + kPatternMax, pat);
  M = P.m;
  std::copy(P.d, P.d + 256, d);
}

// The frame's busy mark stands while a command works on it, and goes on
// every way out.
struct BusyMark {
  TextFrames::Frame F;
  explicit BusyMark(TextFrames::Frame f) : F(f) { TextFrames::Mark(F, -1); }
  ~BusyMark() { TextFrames::Mark(F, 1); }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;
};

// The main frame of a text viewer: a viewer with a menu frame whose next
// frame is a text frame; nullptr for anything else.
TextFrames::Frame MainFrame(Viewers::Viewer V) {
  if (V == nullptr || V->dsc == nullptr) return nullptr;
  return AS<TextFrames::Frame>(V->dsc->next);
}

// True when the running command was clicked in the menu frame of its viewer.
bool FromMenu() {
  Tavlin::ParList P = Tavlin::Par;
  return P != nullptr && P->vwr != nullptr && P->frame != nullptr && P->frame == P->vwr->dsc;
}

// The viewer a command from a viewer's menu works on, else the marked viewer.
Viewers::Viewer CommandViewer() {
  return FromMenu() ? Tavlin::Par->vwr : Tavlin::MarkedViewer();
}

// Reopens S at the first item of the most recent selection; false (S kept)
// without a selection.
bool TakeSelection(Texts::Scanner& S) {
  Texts::Scanner T;
  LONGINT end = 0;
  if (!Params::FromSelection(T, end)) return false;
  S = T;
  return true;
}

// Opens S at the parameters. With "^", or for Open and Show also when the
// first item stands only after a line end, the item is the selection's first.
bool OpenParameters(Texts::Scanner& S, bool lineEndTakesSelection) {
  LONGINT end = 0;
  if (!Params::Open(S, end)) return false;
  if (Params::IsChar(S, Params::selected) || (lineEndTakesSelection && S.line != 0)) TakeSelection(S);
  return true;
}

// Opens a viewer in the user track of the command's column, showing T from
// org under the title.
void OpenViewer(const char* title, Texts::Text T, LONGINT org) {
  Tavlin::ParList P = Tavlin::Par;
  INTEGER DX = P != nullptr && P->vwr != nullptr ? P->vwr->X : 0;
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(DX, X, Y);
  TextFrames::Frame menu = TextFrames::NewMenu(title, kViewerMenu);
  TextFrames::Frame main = TextFrames::NewText(T, TextFrames::Validate(T, std::max<LONGINT>(org, 0)));
  MenuViewers::New(menu, main, TextFrames::menuH, X, Y);
}

Texts::Text EmptyText() {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  return T;
}

// Moves the caret of F to pos, showing the text from about 200 characters
// before it.
void MoveCaret(TextFrames::Frame F, LONGINT pos) {
  TextFrames::RemoveSelection(F);
  TextFrames::RemoveCaret(F);
  Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
  TextFrames::Show(F, std::max<LONGINT>(pos - 200, 0));
  Tavlin::Defocus();
  TextFrames::SetCaret(F, pos);
}

// The prefix of AddPrefix and RemovePrefix: a name or a string, from the
// parameters or, with "^", from the selection.
bool ScanPrefix(char* prefix, int cap) {
  Texts::Scanner S;
  if (!OpenParameters(S, false)) return false;
  if (Params::IsChar(S, Params::selected)) return false;  // "^" without a selection
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return false;
  COPY(S.s, prefix, cap);
  return prefix[0] != 0;
}

// The frame whose selection the prefix commands work on: the marked viewer's.
TextFrames::Frame SelectedFrame() {
  TextFrames::Frame F = MainFrame(Tavlin::MarkedViewer());
  return F != nullptr && F->sel ? F : nullptr;
}

// The position after the next CR at or after pos; -1 when the text ends
// before one.
LONGINT NextLine(Texts::Text T, LONGINT pos) {
  if (pos >= T->len) return -1;
  Texts::Reader R;
  Texts::OpenReader(R, T, pos);
  CHAR ch = 0;
  while (pos < T->len) {
    Texts::Read(R, ch);
    ++pos;
    if (ch == CR) return pos;
  }
  return -1;
}

// How many of the first n characters of the line at pos agree with prefix.
int Agreeing(Texts::Text T, LONGINT pos, const char* prefix, int n) {
  Texts::Reader R;
  Texts::OpenReader(R, T, pos);
  int k = 0;
  CHAR ch = 0;
  while (k < n && pos + k < T->len) {
    Texts::Read(R, ch);
    if (ch != static_cast<CHAR>(prefix[k])) break;
    ++k;
  }
  return k;
}

// Runs op on every line that begins before the end of F's selection, from
// the line holding its beginning; op returns how much longer the line got.
template <typename Op>
void EachSelectedLine(TextFrames::Frame F, Op op) {
  Texts::Text T = F->text;
  LONGINT pos = F->selbeg.org;
  LONGINT end = F->selend.pos;
  while (pos >= 0 && pos < end) {
    LONGINT grown = op(T, pos);
    end += grown;
    pos = NextLine(T, pos);
  }
}

}  // namespace

// ---- Patterns

void MakeTable(Pattern& P) {
  for (INTEGER& e : P.d) e = P.m;
  for (int k = 0; k <= P.m - 2; ++k) P.d[ORD(P.p[k])] = static_cast<INTEGER>(P.m - 1 - k);
}

namespace {

// The characters of a text around a search window, read a block at a time:
// the buffer holds positions [beg, beg + n) and always keeps the last
// characters before its end when it moves on, so that the window of up to
// 32 characters before any position it has reached is at hand.
class Window {
 public:
  Window(Texts::Text T, LONGINT from) : len_(T->len), beg_(from), n_(0) {
    if (from < len_) Texts::OpenReader(R_, T, from);
  }
  // Makes positions up to end - 1 (within the text) available.
  void Reach(LONGINT end) {
    while (beg_ + n_ < std::min(end, len_)) {
      if (n_ + kPatternMax > kBlock) {
        LONGINT keep = kPatternMax;
        std::memmove(buf_, buf_ + n_ - keep, static_cast<size_t>(keep));
        beg_ += n_ - keep;
        n_ = keep;
      }
      LONGINT got = Texts::ReadRun(R_, buf_ + n_, kBlock - n_);
      if (got == 0) break;
      n_ += got;
    }
  }
  // The character at p, which Reach made available; p < the text's length.
  CHAR At(LONGINT p) const { return buf_[p - beg_]; }

 private:
  static constexpr LONGINT kBlock = 1 << 16;
  Texts::Reader R_;
  LONGINT len_, beg_, n_;
  CHAR buf_[kBlock];
};

}  // namespace

bool Find(const Pattern& P, Texts::Text T, LONGINT& pos) {
  const int m = P.m;
  if (m < 1 || m > kPatternMax) return false;
  const LONGINT len = T->len;
  // The window is the m characters before end; characters past the end of
  // the text read as 0X, which never match.
  LONGINT end = std::max<LONGINT>(pos, 0) + m;
  Window W(T, std::max<LONGINT>(pos, 0));
  for (;;) {
    W.Reach(end);
    int k = m - 1;
    while (k >= 0) {
      LONGINT p = end - m + k;
      if (p >= len || W.At(p) != P.p[k]) break;
      --k;
    }
    if (k < 0) {
      pos = end;
      return true;
    }
    if (end >= len) {
      pos = end;
      return false;
    }
    end += P.d[ORD(W.At(end - 1))];
  }
}

void InitPattern() {
  Pattern P{};
  P.p[0] = ' ';
  P.m = 1;
  MakeTable(P);
  SetCurrent(P);
  time = -1;
}

// ---- Opening texts

void Open() {
  Texts::Scanner S;
  if (!OpenParameters(S, true)) return;
  if (S.class_ == Texts::Name) {
    if (!Files::Unopenable(S.s)) OpenViewer(S.s, TextFrames::Text(S.s), 0);
  } else {
    OpenViewer("", EmptyText(), 0);
  }
}

void Show() {
  Texts::Scanner S;
  if (!OpenParameters(S, true) || S.class_ != Texts::Name) return;
  const char* s = S.s;
  int n = LEN0(s);
  int dot = -1;
  for (int i = 0; i < n; ++i) {
    if (s[i] == '.') dot = i;
  }
  int moduleLen = dot >= 0 ? dot : n;
  // The file name holds the module name and ".Mod": a longer module name
  // would open the file of its first characters.
  if (moduleLen > kModuleNameMax || moduleLen == 0) return;
  char file[kModuleNameMax + 5];
  std::copy(s, s + moduleLen, file);
  file[moduleLen] = 0;
  APPEND(".Mod", file);
  if (Files::Unopenable(file)) return;
  Texts::Text T = TextFrames::Text(file);
  LONGINT pos = 0;
  if (dot >= 0 && dot + 1 < n) {
    Pattern P{};
    P.m = static_cast<INTEGER>(std::min(n - dot - 1, kPatternMax));
    for (int i = 0; i < P.m; ++i) P.p[i] = static_cast<CHAR>(s[dot + 1 + i]);
    MakeTable(P);
    Find(P, T, pos);
  }
  OpenViewer(file, T, pos - 200);
}

// ---- Storing

void Store() {
  Viewers::Viewer V = nullptr;
  Texts::Scanner S;
  if (FromMenu()) {
    V = Tavlin::Par->vwr;
    auto* menu = AS<TextFrames::Frame>(V->dsc);
    if (menu == nullptr) return;
    Texts::OpenScanner(S, menu->text, 0);
    Texts::Scan(S);
  } else {
    V = Tavlin::MarkedViewer();
    LONGINT end = 0;
    if (!Params::OpenOwnLine(S, end)) return;
    if (Params::IsChar(S, Params::selected)) TakeSelection(S);
  }
  TextFrames::Frame F = MainFrame(V);
  if (F == nullptr || S.class_ != Texts::Name) return;
  BusyMark busy(F);
  const char* name = S.s;
  Texts::WriteString(W, "Edit.Store ");
  Texts::WriteString(W, name);
  Files::File f = LEN0(name, 64) > kNameMax ? nullptr : Files::New(name);
  if (f == nullptr) {
    Texts::WriteString(W, " invalid name");
    Texts::WriteLn(W);
    Report::ToLog(W);
    return;
  }
  // The new file holds the whole text before the old one becomes the
  // backup; a name too long for its backup name is stored without one.
  bool backup = LEN0(name) <= kBackupNameMax;
  if (backup) {
    char bak[kNameMax + 1];
    COPY(name, bak);
    APPEND(".Bak", bak);
    INTEGER res = 0;
    Files::Rename(name, bak, res);
  }
  LONGINT len = 0;
  Texts::Store(F->text, f, 0, len);
  Files::Register(f);
  if (!backup) Texts::WriteString(W, " without backup");
  if (!f->registered) Texts::WriteString(W, " failed");
  Texts::WriteLn(W);
  Report::ToLog(W);
}

// ---- Looks of the selection

void CopyFont() {
  Viewers::Viewer V = Tavlin::MarkedViewer();
  if (V == nullptr) return;
  INTEGER X = Tavlin::Pointer.X, Y = Tavlin::Pointer.Y;
  Display::Frame f = V->dsc;
  while (f != nullptr && !(X >= f->X && X < f->X + f->W && Y >= f->Y && Y < f->Y + f->H)) f = f->next;
  auto* F = AS<TextFrames::Frame>(f);
  if (F == nullptr) return;
  LONGINT pos = TextFrames::Pos(F, X, Y);
  if (pos < 0 || pos >= F->text->len) return;
  Texts::Reader R;
  Texts::OpenReader(R, F->text, pos);
  CHAR ch = 0;
  Texts::Read(R, ch);
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, t = -1;
  Tavlin::GetSelection(T, beg, end, t);
  // Only a letter has a font to give: the library of an object is none.
  if (t < 0 || T == nullptr || !IS<Fonts::FontDesc>(R.lib)) return;
  Texts::ChangeLooks(T, beg, end, SETOF(Texts::font), R.lib, 0, 0);
  time = t;
}

void ChangeFont() {
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, t = -1;
  Tavlin::GetSelection(T, beg, end, t);
  if (t < 0 || T == nullptr) return;
  time = t;
  Texts::Scanner S;
  if (!OpenParameters(S, false) || S.class_ != Texts::Name) return;
  // A name that names no font leaves the stretch as it is.
  Fonts::Font fnt = Fonts::This(S.s);
  if (fnt == nullptr || fnt->type == Fonts::SubstituteType) return;
  Texts::ChangeLooks(T, beg, end, SETOF(Texts::font), fnt, 0, 0);
}

void ChangeColor() {
  Texts::Scanner S;
  if (!OpenParameters(S, false) || S.class_ == Texts::Inval) return;
  // An integer names the colour; any other item is written in it.
  BYTE col = S.class_ == Texts::Int ? static_cast<BYTE>(S.i & 0xFF) : S.col;
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, t = -1;
  Tavlin::GetSelection(T, beg, end, t);
  if (t < 0 || T == nullptr) return;
  Texts::ChangeLooks(T, beg, end, SETOF(Texts::color), nullptr, col, 0);
}

// ---- Searching and positions

void Search() {
  TextFrames::Frame F = MainFrame(CommandViewer());
  if (F == nullptr) return;
  BusyMark busy(F);
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, t = -1;
  Tavlin::GetSelection(T, beg, end, t);
  LONGINT before = time;
  time = t;
  if (t > before && T != nullptr) {
    Pattern P{};
    Texts::Reader R;
    Texts::OpenReader(R, T, beg);
    P.m = 0;
    do {
      CHAR ch = 0;
      Texts::Read(R, ch);
      P.p[P.m++] = ch;
    } while (P.m < kPatternMax && beg + P.m < end && beg + P.m < T->len);
    MakeTable(P);
    SetCurrent(P);
  }
  LONGINT pos = F->car ? F->carloc.pos : 0;
  if (Find(Current(), F->text, pos)) MoveCaret(F, pos);
}

void Locate() {
  TextFrames::Frame F = MainFrame(Tavlin::MarkedViewer());
  if (F == nullptr) return;
  Texts::Scanner S;
  if (!TakeSelection(S)) return;
  while (!S.eot && (S.class_ == Texts::Name || S.class_ == Texts::String || S.class_ == Texts::Inval)) {
    Texts::Scan(S);
  }
  if (S.class_ != Texts::Int) return;
  // A position past the end puts the caret at the end.
  MoveCaret(F, std::clamp<LONGINT>(S.i, 0, F->text->len));
}

// ---- Line prefixes

void AddPrefix() {
  char prefix[64];
  if (!ScanPrefix(prefix, 64)) return;
  TextFrames::Frame F = SelectedFrame();
  if (F == nullptr) return;
  LONGINT n = LEN0(prefix);
  EachSelectedLine(F, [&](Texts::Text T, LONGINT pos) -> LONGINT {
    Texts::WriteString(W, prefix);
    Texts::Insert(T, pos, W.buf);
    return n;
  });
}

void RemovePrefix() {
  char prefix[64];
  if (!ScanPrefix(prefix, 64)) return;
  TextFrames::Frame F = SelectedFrame();
  if (F == nullptr) return;
  int n = LEN0(prefix);
  EachSelectedLine(F, [&](Texts::Text T, LONGINT pos) -> LONGINT {
    int k = Agreeing(T, pos, prefix, n);
    if (k > 0) Texts::Delete(T, pos, pos + k);
    return -k;
  });
}

void Recall() {
  Tavlin::RecallMsg msg{};
  Display::Broadcast(msg);
}

// ---- Printing

namespace {

constexpr int kPrinterNameMax = 31;  // characters of a printer name or its options
constexpr int kPieceMax = 196;       // a piece takes characters while it holds fewer
constexpr int kListingSpacing = 32;  // line spacing of listings, printer units

// What a print job keeps while its texts are printed.
struct Job {
  bool listing = false;
  INTEGER spacing = 0;
};

void Log(const char* s) {
  Texts::WriteString(W, s);
  Texts::WriteLn(W);
  Report::ToLog(W);
}

// The page header: the name and the page number, a blank standing for a tens
// digit of 0; numbers beyond 99 print all their digits.
void Header(const char* name, int page) {
  Printer::String(textX, headerY, name, Fonts::Default);
  char num[12];
  if (page < 100) {
    num[0] = page / 10 == 0 ? ' ' : static_cast<char>('0' + page / 10);
    num[1] = static_cast<char>('0' + page % 10);
    num[2] = 0;
  } else {
    std::snprintf(num, sizeof num, "%d", page);
  }
  Printer::String(pagenoX, headerY, num, Fonts::Default);
}

// Prints the pieces of one line: characters of one font each, a TAB as four
// blanks; in a listing the whole line is one piece in the default font.
void PrintLine(const Job& job, const CHAR* chars, Objects::Library* libs, int n, INTEGER y) {
  char piece[kPieceMax + 4];
  int len = 0;
  Objects::Library font = nullptr;
  bool first = true;
  auto flush = [&]() {
    if (len == 0) return;
    piece[len] = 0;
    auto* f = static_cast<Fonts::Font>(font);
    if (first) Printer::String(textX, y, piece, f);
    else Printer::ContString(piece, f);
    first = false;
    len = 0;
  };
  for (int i = 0; i < n; ++i) {
    Objects::Library lib = job.listing ? Fonts::Default : libs[i];
    if (!IS<Fonts::FontDesc>(lib)) continue;  // an object in the text prints nothing
    if (lib != font) {
      flush();
      font = lib;
    }
    if (len >= kPieceMax) continue;
    if (chars[i] == TAB) {
      for (int k = 0; k < 4; ++k) piece[len++] = ' ';
    } else {
      piece[len++] = static_cast<char>(chars[i]);
    }
  }
  flush();
}

// Prints a text under a name, copies of every page.
void PrintText(const Job& job, const char* name, Texts::Text T, int copies) {
  Texts::WriteString(W, name);
  if (T->len == 0) {
    Log(" not found");
    return;
  }
  Texts::WriteString(W, " printing");
  Texts::WriteInt(W, copies, 3);
  Report::ToLog(W);
  int page = 0;
  Header(name, page);
  INTEGER y = topY;
  constexpr int kLineMax = 200;
  CHAR chars[kLineMax];
  Objects::Library libs[kLineMax];
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  LONGINT pos = 0;
  while (pos < T->len) {
    // One line up to its CR; what goes beyond the buffer is dropped.
    int n = 0;
    CHAR ch = 0;
    while (pos < T->len) {
      Texts::Read(R, ch);
      ++pos;
      if (ch == CR) break;
      if (n < kLineMax) {
        chars[n] = ch;
        libs[n] = R.lib;
        ++n;
      }
    }
    PrintLine(job, chars, libs, n, y);
    y = static_cast<INTEGER>(y - job.spacing);
    if (y < botY) {
      Printer::Page(static_cast<INTEGER>(copies));
      ++page;
      Header(name, page);
      y = topY;
    }
  }
  if (y < topY) Printer::Page(static_cast<INTEGER>(copies));
  Texts::WriteLn(W);
  Report::ToLog(W);
}

// The copies option after the item S just scanned: the option character and
// a digit; the rest of the option is skipped.
int Copies(Texts::Scanner& S) {
  if (S.nextCh != Tavlin::OptionChar) return 1;
  int copies = 1;
  CHAR ch = 0;
  Texts::Read(S, ch);
  if (ch >= '0' && ch <= '9') copies = ch - '0';
  while (ORD(ch) > ' ' && !S.eot) Texts::Read(S, ch);
  S.nextCh = ch;
  return copies;
}

// The printer name and its options: a name or a string, then after the
// option character a name or a string. False when there is none or it is
// too long for its field.
bool ScanPrinter(Texts::Scanner& S, char* name, char* options) {
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return false;
  if (LEN0(S.s) > kPrinterNameMax) return false;
  COPY(S.s, name, kPrinterNameMax + 1);
  options[0] = 0;
  if (S.nextCh == Tavlin::OptionChar) {
    Texts::Scan(S);  // the option character
    Texts::Scan(S);
    if (S.class_ == Texts::Name || S.class_ == Texts::String) {
      if (LEN0(S.s) > kPrinterNameMax) return false;
      COPY(S.s, options, kPrinterNameMax + 1);
    }
  }
  return true;
}

void SetLayout() {
  textX = static_cast<INTEGER>(DIV<LONGINT>(Printer::Width, 10));
  pagenoX = static_cast<INTEGER>(DIV<LONGINT>(Printer::Width, 10) * 9);
  headerY = static_cast<INTEGER>(DIV<LONGINT>(Printer::Height, 20) * 19);
  topY = static_cast<INTEGER>(DIV<LONGINT>(Printer::Height, 10) * 9);
  botY = static_cast<INTEGER>(DIV<LONGINT>(Printer::Height, 20));
}

// The texts of the job: the marked viewer's with "*", else the named files
// and after them the one the selection names with "^".
void PrintTexts(Job& job, Texts::Scanner& S, LONGINT parEnd) {
  if (Params::IsChar(S, Params::marked)) {
    int copies = Copies(S);
    Viewers::Viewer V = Tavlin::MarkedViewer();
    TextFrames::Frame F = MainFrame(V);
    auto* menu = V != nullptr ? AS<TextFrames::Frame>(V->dsc) : nullptr;
    if (F == nullptr || menu == nullptr) return;
    Texts::Scanner M;
    Texts::OpenScanner(M, menu->text, 0);
    Texts::Scan(M);
    if (M.class_ != Texts::Name) return;
    BusyMark busy(F);
    PrintText(job, M.s, F->text, copies);
    return;
  }
  while (S.class_ == Texts::Name && Texts::Pos(S) - 1 - S.len < parEnd) {
    char name[64];
    COPY(S.s, name);
    int copies = Copies(S);
    Texts::Text T = new Texts::TextDesc();
    Texts::Open(T, name);
    PrintText(job, name, T, copies);
    Texts::Scan(S);
  }
  if (Params::IsChar(S, Params::selected)) {
    Texts::Scanner Sel;
    if (!TakeSelection(Sel) || Sel.class_ != Texts::Name) return;
    char name[64];
    COPY(Sel.s, name);
    int copies = Copies(Sel);
    Texts::Text T = new Texts::TextDesc();
    Texts::Open(T, name);
    PrintText(job, name, T, copies);
  }
}

}  // namespace

void Print() {
  Texts::Scanner S;
  LONGINT parEnd = 0;
  if (!Params::Open(S, parEnd)) return;
  Texts::WriteString(W, "Edit.Print");
  Texts::WriteLn(W);
  Report::ToLog(W);
  char name[kPrinterNameMax + 1], options[kPrinterNameMax + 1];
  if (!ScanPrinter(S, name, options)) {
    Log(" no printer specified");
    return;
  }
  Printer::Open(name, options);
  if (Printer::res != 0) {
    Log(Printer::Refusal(Printer::res, " no such printer"));
    return;
  }
  SetLayout();
  Job job;
  Texts::Scan(S);
  if (Params::IsChar(S, '%')) {
    job.listing = true;
    Printer::UseListFont(Fonts::Default->name);
    Texts::Scan(S);
  }
  if (job.listing) {
    job.spacing = kListingSpacing;
  } else {
    Fonts::Font metric = Printer::GetMetric(Fonts::Default);
    INTEGER h = metric != nullptr ? metric->height : Fonts::Default->height;
    job.spacing = static_cast<INTEGER>(DIV<LONGINT>(h * 110, 100));
  }
  PrintTexts(job, S, parEnd);
  Printer::Close();
  // Closing hands the file over; one the host would not take is no finished
  // job, and the log must not leave the report of printing as the last word.
  if (Printer::res != 0) {
    Log(Printer::Refusal(Printer::res, " no such printer"));
  }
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
  Texts::OpenWriter(W);
  InitPattern();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"Open", &Open},         {"Show", &Show},         {"Store", &Store},
      {"CopyFont", &CopyFont}, {"ChangeFont", &ChangeFont}, {"ChangeColor", &ChangeColor},
      {"Search", &Search},     {"Locate", &Locate},     {"AddPrefix", &AddPrefix},
      {"RemovePrefix", &RemovePrefix}, {"Recall", &Recall}, {"InitPattern", &InitPattern},
      {"Print", &Print}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Edit
