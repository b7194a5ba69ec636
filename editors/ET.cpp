#include "editors/ET.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "kernel/Display.hpp"
#include "kernel/ByteMap.hpp"
#include "kernel/Files.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Modules.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Viewers.hpp"

namespace ET {

char mStr[6][kMenuLen];
BOOLEAN filter;
BOOLEAN menuAvail;
Texts::Text popup;
Objects::Library inFnt;
BYTE inColor;
CHAR sPat[kPatMax];
INTEGER sPatLen;
INTEGER sDv[kPatMax + 1];
LONGINT lTime;
Texts::Buffer rBuf;
NameLogDesc log;
Texts::Text para;
INTEGER sX, sY;
Texts::Writer tW, WL;

namespace {

bool done;

constexpr CHAR TAB = 0x09, LF = 0x0A, CR = 0x0D, SUB = 0x1A;
constexpr const char* kPopupFile = "ET.Popup.Menu";
constexpr const char* kNameLogFile = "ET.Name.Log";
constexpr const char* kErrorFile = "TavlinErrors.Text";
constexpr int kNameMax = 63;       // characters of a file name
constexpr int kBackupNameMax = 27; // longest name stored with a backup
constexpr int kCmdMax = 31;        // characters of a command name
constexpr LONGINT kBlock = 1 << 16;
constexpr LONGINT kAsciiBlock = 1 << 20;  // bytes of an ASCII file converted at a time

const char* const kDefaultMenus[5] = {
    "System.Close System.Copy System.Grow ET.Move ET.Search ET.Replace ET.Store",
    "System.Close System.Copy System.Grow ET.Store",
    "ET.Clear ET.Locate ET.Error ET.Search ET.Store",
    "System.Close System.Copy System.Grow ET.Move ET.Search ET.Replace ET.StoreAscii",
    "System.Close System.Copy System.Grow ET.StoreAscii"};

// ---- Small helpers

void ToLog() {
  // Without a log the words are dropped, so they cannot pile up in the writer.
  if (!Report::ToLog(tW)) Texts::OpenBuf(tW.buf);
}

void LogLine(const char* s) {
  Texts::WriteString(tW, s);
  Texts::WriteLn(tW);
  ToLog();
}

Texts::Text EmptyText() { return TextFrames::Text(""); }

bool IsBlank(CHAR ch) { return ch == ' ' || ch == TAB || ch == CR; }

CHAR CharAt(Texts::Text T, LONGINT pos) {
  if (pos < 0 || pos >= T->len) return 0;
  Texts::Reader R;
  Texts::OpenReader(R, T, pos);
  CHAR ch = 0;
  Texts::Read(R, ch);
  return ch;
}

// The parameters and Tavlin.Par a nested call changes, put back on every way
// out.
struct ParGuard {
  Tavlin::ParList saved = Tavlin::Par;
  ~ParGuard() { Tavlin::Par = saved; }
};

// A copy of the running command's parameters with another text and position.
Tavlin::ParList ParOn(Texts::Text T, LONGINT pos) {
  auto* P = new Tavlin::ParRec();
  if (Tavlin::Par != nullptr) *P = *Tavlin::Par;
  P->text = T;
  P->pos = pos;
  return P;
}

// The frame's busy mark stands while a command works on it.
struct BusyMark {
  TextFrames::Frame F;
  explicit BusyMark(TextFrames::Frame f) : F(f) {
    if (F != nullptr) TextFrames::Mark(F, -1);
  }
  ~BusyMark() {
    if (F != nullptr) TextFrames::Mark(F, 1);
  }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;
};

TextFrames::Frame MenuFrame(Viewers::Viewer V) {
  if (V == nullptr || !IS<MenuViewers::ViewerDesc>(*V) || V->dsc == nullptr) return nullptr;
  return AS<TextFrames::Frame>(V->dsc);
}

// The main frame of a menu viewer when it is a text frame.
TextFrames::Frame MainFrame(Viewers::Viewer V) {
  if (V == nullptr || !IS<MenuViewers::ViewerDesc>(*V) || V->dsc == nullptr) return nullptr;
  return AS<TextFrames::Frame>(V->dsc->next);
}

// True when the running command was clicked in its viewer's menu frame.
bool FromMenu() {
  Tavlin::ParList P = Tavlin::Par;
  return P != nullptr && P->vwr != nullptr && P->frame != nullptr && P->frame == P->vwr->dsc;
}

// The left edge of the command's screen column (its viewer's X).
INTEGER ParX() {
  Tavlin::ParList P = Tavlin::Par;
  return P != nullptr && P->vwr != nullptr ? P->vwr->X : 0;
}

// The most recent selection with a text and a time above minTime.
bool SelectionAfter(LONGINT minTime, Texts::Text& T, LONGINT& beg, LONGINT& end, LONGINT& time) {
  T = nullptr;
  time = -1;
  Tavlin::GetSelection(T, beg, end, time);
  if (T == nullptr || time <= minTime) return false;
  beg = std::clamp<LONGINT>(beg, 0, T->len);
  end = std::clamp<LONGINT>(end, beg, T->len);
  return true;
}

void ClearMarks(TextFrames::Frame F) {
  TextFrames::RemoveSelection(F);
  TextFrames::RemoveCaret(F);
  Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
}

// ---- Parameters

void OpenScan(Texts::Scanner& S, Texts::Text T, LONGINT pos) {
  S.line = 0;
  if (T != nullptr) {
    Texts::OpenScanner(S, T, pos);
    S.class_ = Texts::Inval;
  } else {
    S.class_ = -1;
  }
}

// Scans the command's first parameter; "^" or a command line without one
// takes the most recent selection (class 0 when there is none).
// Where the parameters end goes to *end: the selection's end or the text's.
void ScanPara(Texts::Scanner& S, LONGINT* stop = nullptr) {
  Tavlin::ParList P = Tavlin::Par;
  OpenScan(S, P != nullptr ? P->text : nullptr, P != nullptr ? P->pos : 0);
  if (S.class_ < 0) return;
  if (stop != nullptr) *stop = P->text->len;
  Texts::Scan(S);
  if (Params::IsChar(S, Params::selected) || S.line != 0) {
    Texts::Text T = nullptr;
    LONGINT beg = 0, end = 0, time = -1;
    if (SelectionAfter(0, T, beg, end, time)) {
      OpenScan(S, T, beg);
      Texts::Scan(S);
      if (stop != nullptr) *stop = end;
    } else {
      S.class_ = Texts::Inval;
    }
  }
}

// The place of a new viewer in the track whose left edge is X, then the
// first parameter; an integer before it gives the new viewer's top.
void ScanName(INTEGER X, INTEGER& vX, INTEGER& vY, Texts::Scanner& S) {
  if (X == Tavlin::SystemTrack(X)) Tavlin::AllocateSystemViewer(X, vX, vY);
  else Tavlin::AllocateUserViewer(X, vX, vY);
  ScanPara(S);
  if (S.class_ == Texts::Int) {
    LONGINT i = S.i;
    Texts::Scan(S);
    if (i >= Display::Bottom + Viewers::minH && i <= Display::Height) {
      vX = X;
      vY = static_cast<INTEGER>(i);
    }
  }
}

// The first item of V's menu text: the viewer's name.
void ViewerName(Viewers::Viewer V, Texts::Scanner& S) {
  S.class_ = Texts::Inval;
  TextFrames::Frame M = MenuFrame(V);
  if (M == nullptr) return;
  Texts::OpenScanner(S, M->text, 0);
  Texts::Scan(S);
}

// The string in double quotes after the scanner's position, at most 254
// characters; empty without an opening quote.
void ScanQuote(Texts::Scanner& S, char* s) {
  s[0] = 0;
  CHAR ch = S.nextCh;
  while (!S.eot && ch != '"' && ch != CR) Texts::Read(S, ch);
  if (S.eot || ch != '"') return;
  int n = 0;
  Texts::Read(S, ch);
  while (!S.eot && ch != '"' && ch != CR) {
    if (n < kMenuLen - 1) s[n++] = static_cast<char>(ch);
    Texts::Read(S, ch);
  }
  s[n] = 0;
}

bool IsWord(const Texts::Scanner& S, const char* w) { return S.class_ == Texts::Name && STREQ(S.s, w); }

// ---- Frames and viewers

Viewers::Viewer FocusViewer() {
  FocMsg M{};
  M.F = nullptr;
  M.viewer = nullptr;
  Display::Broadcast(M);
  return M.viewer != nullptr ? M.viewer : Tavlin::MarkedViewer();
}

// The text frame holding the most recent selection, or nullptr.
TextFrames::Frame GetSelFrame() {
  Tavlin::SelectMsg M{};
  M.id = Tavlin::get;
  M.time = -1;
  M.text = nullptr;
  M.sel = nullptr;
  Display::Broadcast(M);
  if (M.time < 0 || M.text == nullptr) return nullptr;
  return AS<TextFrames::Frame>(M.sel);
}

// Scrolls F so that pos stands on its fifth line (second in a small frame)
// when it is not shown.
void ShowPos(TextFrames::Frame F, LONGINT pos) {
  LONGINT first = TextFrames::Pos(F, F->X, static_cast<INTEGER>(F->Y + F->H));
  LONGINT last = TextFrames::Pos(F, static_cast<INTEGER>(F->X + F->W), F->Y);
  if (pos < first || pos > last) {
    INTEGER n = LinesOf(F) > 4 ? 4 : 1;
    TextFrames::Show(F, LinesUp(F->text, pos, n));
  }
}

void SetDefFont(Texts::Writer& W) {
  if (W.lib != Fonts::Default) Texts::SetFont(W, Fonts::Default);
}

// ---- Changed texts and the menu's mark

void MarkMenu(TextFrames::Frame F, Texts::Text T) {
  Viewers::Viewer V = Viewers::This(F->X, F->Y);
  TextFrames::Frame M = MenuFrame(V);
  if (M == nullptr || T == M->text) return;
  Texts::Text MT = M->text;
  if (MT->len > 0 && CharAt(MT, MT->len - 1) == '!') return;
  Texts::WriteString(WL, " !");
  Texts::Append(MT, WL.buf);
}

void UnMarkMenu(TextFrames::Frame F) {
  TextFrames::Frame M = MenuFrame(Viewers::This(F->X, F->Y));
  if (M == nullptr) return;
  Texts::Text MT = M->text;
  if (MT->len >= 2 && CharAt(MT, MT->len - 1) == '!') Texts::Delete(MT, MT->len - 2, MT->len);
}

// ---- The log: following its end, and the warnings the filter takes out

bool IsWarning(Texts::Text T, LONGINT beg) {
  Texts::Scanner S;
  Texts::OpenScanner(S, T, beg);
  Texts::Scan(S);
  if (S.class_ != Texts::Name) return false;
  if (STREQ(S.s, "pos")) {
    Texts::Scan(S);
    Texts::Scan(S);
  }
  return IsWord(S, "warning");
}

// A warning waiting to be taken out of the log once its announcement is over.
struct WarningDesc : gc {
  Texts::Text text;
  LONGINT beg, len;
  WarningDesc* next;
};
WarningDesc* warnings;
Tavlin::Task filterTask;

void DropWarningsTask(Tavlin::Task) { DropWarnings(); }

void QueueWarning(Texts::Text T, LONGINT beg, LONGINT len) {
  // Every frame of the log without caret sees the same insertion.
  for (WarningDesc* q = warnings; q != nullptr; q = q->next) {
    if (q->text == T && q->beg == beg) return;
  }
  auto* w = new WarningDesc();
  w->text = T;
  w->beg = beg;
  w->len = len;
  w->next = warnings;  // the latest first, so deleting keeps the earlier places
  warnings = w;
  if (filterTask == nullptr) {
    filterTask = new Tavlin::TaskDesc();
    filterTask->handle = &DropWarningsTask;
    filterTask->safe = true;
  }
  filterTask->time = 0;
  Tavlin::Install(filterTask);
}

void TextProcessor(TextFrames::Frame F, Texts::UpdateMsg& M) {
  if (F->text != Tavlin::Log) {
    MarkMenu(F, F->text);
    TextFrames::Handle(F, M);
    return;
  }
  if (F->car || M.beg != M.end) {
    TextFrames::Handle(F, M);
    return;
  }
  TextFrames::Handle(F, M);
  // The deletion waits until every frame has seen the insertion.
  if (filter && M.len > 0 && IsWarning(F->text, M.beg)) {
    QueueWarning(F->text, M.beg, M.len);
    return;
  }
  INTEGER n = LinesOf(F);
  if (n > 1) {
    LONGINT p = LinesUp(F->text, F->text->len, static_cast<INTEGER>(n - 1));
    if (F->org < p) TextFrames::Show(F, p);
  }
}

// ---- Typing

// The looks of typed characters after a left click: those of the character
// at the caret, or before it at the text's end.
void SetInFnt(TextFrames::Frame F, Objects::Library& fnt, BYTE& col) {
  if (!F->car || F->text->len == 0) {
    fnt = nullptr;
    col = 255;
    return;
  }
  LONGINT pos = F->carloc.pos;
  if (pos >= F->text->len) {
    if (pos == 0) return;
    --pos;
  }
  Texts::Reader R;
  Texts::OpenReader(R, F->text, pos);
  CHAR ch = 0;
  Texts::Read(R, ch);
  if (R.eot || !IS<Fonts::FontDesc>(R.lib)) return;
  fnt = R.lib;
  col = R.col;
}

// After a CR: the new line gets the blanks and TABs that begin the line the
// CR was typed in, in the looks of the CR.
void Indent(TextFrames::Frame F, Tavlin::InputMsg& M) {
  LONGINT p = LinesUp(F->text, F->carloc.pos, 1);
  for (;;) {
    CHAR ch = CharAt(F->text, p);
    if ((ch != ' ' && ch != TAB) || !F->car || p >= F->carloc.pos) break;
    M.ch = ch;
    TextFrames::Handle(F, M);
    ++p;
  }
  M.ch = CR;
}

void Consume(TextFrames::Frame F, Tavlin::InputMsg& M) {
  if (inFnt != nullptr) {
    M.fnt = inFnt;
    M.col = static_cast<SHORTINT>(inColor);
  }
  CHAR ch = M.ch;
  LONGINT pos = F->carloc.pos;
  if (ch == LF) {
    M.ch = CR;
    TextFrames::Handle(F, M);
    M.ch = LF;
  } else if (ch == CR) {
    TextFrames::Handle(F, M);
    Indent(F, M);
  } else if (ORD(ch) == Tavlin::keyRight) {
    if (pos < F->text->len) {
      TextFrames::RemoveCaret(F);
      TextFrames::SetCaret(F, pos + 1);
    }
  } else if (ORD(ch) == Tavlin::keyLeft) {
    if (pos > 0) {
      TextFrames::RemoveCaret(F);
      TextFrames::SetCaret(F, pos - 1);
    }
  } else {
    TextFrames::Handle(F, M);
  }
}

// ---- Selections across two viewers of one text

// The main frame of the viewer above F's in its track, when it shows the same
// text and has a selection.
TextFrames::Frame PredSelFrame(TextFrames::Frame F) {
  Viewers::Viewer V = Viewers::This(F->X, F->Y);
  if (V == nullptr) return nullptr;
  TextFrames::Frame P = MainFrame(Viewers::Next(V));
  if (P == nullptr || P == F || P->text != F->text || !P->sel) return nullptr;
  return P;
}

INTEGER BarEdge(TextFrames::Frame F) { return static_cast<INTEGER>(F->X + std::min(F->left, TextFrames::barW)); }

void PreHandleMR(TextFrames::Frame F, INTEGER& X, INTEGER& Y) {
  if (X < BarEdge(F)) return;
  TextFrames::Frame P = PredSelFrame(F);
  if (P == nullptr) return;
  LONGINT pos = TextFrames::Pos(F, X, Y);
  LONGINT last = TextFrames::Pos(P, static_cast<INTEGER>(P->X + P->W), P->Y);
  if (P->selend.pos < pos && pos >= last + 1 && F->org >= P->selbeg.pos) {
    TextFrames::SetSelection(P, P->selbeg.pos, last + 1);
    X = static_cast<INTEGER>(F->X + F->left);
    Y = static_cast<INTEGER>(F->Y + F->H - 1);
  } else {
    TextFrames::RemoveSelection(P);
  }
}

bool AnswerSelection(TextFrames::Frame F, Tavlin::SelectMsg& M) {
  if (!F->sel || F->time <= M.time) return false;
  M.text = F->text;
  M.beg = F->selbeg.pos;
  M.end = std::min<LONGINT>(F->selend.pos, F->text->len);
  M.time = F->time;
  TextFrames::Frame P = PredSelFrame(F);
  if (P != nullptr && P->time < M.time && P->selbeg.pos < M.end) M.beg = P->selbeg.pos;
  return true;
}

// ---- The scroll bar

// Follows the mouse until every key is released, sum collecting the keys
// pressed meanwhile; false when the window was closed first.
bool TrackKeys(SET keys, INTEGER& X, INTEGER& Y, SET& sum) {
  SET k = keys;
  sum = keys;
  while (k != 0) {
    Input::Mouse(k, X, Y);
    sum |= k;
    Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, X, Y);
    if (k != 0 && Display::ProcessEvents()) return false;
  }
  return true;
}

void ScrollTo(TextFrames::Frame F, LONGINT org) {
  Tavlin::FadeCursor(Tavlin::Mouse);
  ClearMarks(F);
  TextFrames::Show(F, org);
}

void ScrollFrame(TextFrames::Frame F, INTEGER X, INTEGER Y, SET keys) {
  Texts::Text T = F->text;
  if (keys == SETOF(Input::left) || keys == SETOF(Input::right)) {
    LONGINT org = -1;
    SET sum = 0;
    TextFrames::TrackLine(F, X, Y, org, sum);
    sum |= keys;
    if (org < 0) return;
    if (keys == SETOF(Input::left)) {
      if (IN(Input::middle, sum) || IN(Input::right, sum)) return;
      ScrollTo(F, org);
    } else {
      if (IN(Input::middle, sum) || IN(Input::left, sum)) return;
      INTEGER n = LinesOf(F);
      if (n >= 2) ScrollTo(F, LinesUp(T, org, static_cast<INTEGER>(n - 1)));
    }
  } else if (keys == SETOF(Input::middle)) {
    SET sum = 0;
    if (!TrackKeys(keys, X, Y, sum)) return;
    bool r = IN(Input::right, sum), l = IN(Input::left, sum);
    if (r && l) return;
    if (r) {
      ScrollTo(F, 0);
    } else if (l) {
      INTEGER n = LinesOf(F);
      if (n >= 2) ScrollTo(F, LinesUp(T, T->len, static_cast<INTEGER>(n - 1)));
    } else if (F->H > 0) {
      // The mouse's depth below the frame's top picks the same share of the text.
      HUGEINT depth = std::clamp<HUGEINT>(F->Y + F->H - Y, 0, F->H);
      LONGINT org = static_cast<LONGINT>(static_cast<HUGEINT>(T->len) * depth / F->H);
      if (org != F->org) ScrollTo(F, org);
    }
  }
}

// ---- Pop-up menus

bool DisplayMenu(TextFrames::Frame F, INTEGER X, INTEGER Y, Texts::Text T, LONGINT pos) {
  if (!menuAvail) return false;
  (void)F;
  ParGuard guard;
  auto* P = new Tavlin::ParRec();
  P->text = T;
  P->pos = pos;
  P->vwr = Viewers::This(X, Y);
  P->frame = P->vwr != nullptr ? P->vwr->dsc : nullptr;
  INTEGER res = 0;
  Tavlin::Call("Menu.ShowCmd", P, false, res);
  menuAvail = res == 0;
  return menuAvail;
}

// A middle click on a word written directly after "^" or on blank space shows
// a pop-up menu; true when it did.
bool TrackedMM(TextFrames::Frame F, INTEGER X, INTEGER Y) {
  Texts::Text T = F->text;
  LONGINT pos = TextFrames::Pos(F, X, Y);
  CHAR ch = CharAt(T, pos);
  if (ch != TAB && ch != CR && ch != ' ' && ch != 0) {
    BackRdr B{};
    OpenBackRdr(B, T, pos + 1);
    CHAR c = 0;
    do {
      BackRead(B, c);
    } while (!B.eot && c != '^' && c != TAB && c != CR && c != ' ' && c != 0);
    if (!B.eot && c == '^' && menuAvail) {
      DisplayMenu(F, X, Y, T, RPos(B) + 1);
      return menuAvail;
    }
    return false;
  }
  if (popup != nullptr && menuAvail) {
    DisplayMenu(F, X, Y, popup, 0);
    return menuAvail;
  }
  return false;
}

void Track(TextFrames::Frame F, Tavlin::InputMsg& M) {
  if (M.Y < F->Y) {
    TextFrames::Handle(F, M);
    return;
  }
  if (M.X >= BarEdge(F)) {
    if (M.keys == SETOF(Input::middle)) {
      if (!TrackedMM(F, M.X, M.Y)) TextFrames::Handle(F, M);
    } else if (M.keys == SETOF(Input::right)) {
      PreHandleMR(F, M.X, M.Y);
      TextFrames::Handle(F, M);
    } else if (M.keys == SETOF(Input::left)) {
      TextFrames::Handle(F, M);
      SetInFnt(F, inFnt, inColor);
    } else {
      TextFrames::Handle(F, M);
    }
  } else if (TextFrames::barW < F->left) {
    Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, M.X, M.Y);
    if (M.keys != 0) ScrollFrame(F, M.X, M.Y, M.keys);
    M.res = 0;
  } else {
    TextFrames::Handle(F, M);
  }
}

}  // namespace

// ---- Reading backwards

void OpenBackRdr(BackRdr& B, Texts::Text T, LONGINT pos) {
  pos = std::clamp<LONGINT>(pos, 0, T->len);
  B.text = T;
  B.eot = false;
  B.idx = kBackWindow - 1;
  B.org = pos - kBackWindow;
  B.beg = static_cast<INTEGER>(pos < kBackWindow ? kBackWindow - pos : 0);
  LONGINT from = std::max<LONGINT>(B.org, 0);
  Texts::Reader R;
  Texts::OpenReader(R, T, from);
  INTEGER i = B.beg;
  while (i < kBackWindow) {
    LONGINT n = Texts::ReadRun(R, B.buf + i, kBackWindow - i);
    if (n <= 0) break;
    i = static_cast<INTEGER>(i + n);
  }
  // A window the text could not fill (it changed under the reader) ends there.
  if (i < kBackWindow) B.beg = kBackWindow;
}

void BackRead(BackRdr& B, CHAR& ch) {
  if (B.idx < B.beg && B.idx == -1 && B.org > 0) OpenBackRdr(B, B.text, B.org);
  if (B.idx >= B.beg) {
    ch = B.buf[B.idx];
    --B.idx;
  } else {
    ch = 0;
    B.eot = true;
  }
}

LONGINT RPos(const BackRdr& B) { return B.idx >= 0 ? B.org + B.idx + 1 : B.org; }

LONGINT LinesUp(Texts::Text T, LONGINT pos, INTEGER n) {
  BackRdr B{};
  OpenBackRdr(B, T, pos);
  int crs = 0;
  CHAR ch = 0;
  for (;;) {
    BackRead(B, ch);
    if (B.eot) return 0;
    if (ch == CR && ++crs == n + 1) return RPos(B) + 1;
  }
}

BOOLEAN IsCh(Texts::Text T, LONGINT pos) {
  CHAR ch = CharAt(T, pos);
  return ch == ' ' || ch == TAB;
}

INTEGER LinesOf(TextFrames::Frame F) {
  if (F->lsp <= 0) return 0;
  return static_cast<INTEGER>((F->H - F->top - F->bot) / F->lsp);
}

// ---- Frames and viewers

TextFrames::Frame NewMF(const char* title, int i, INTEGER& menuH) {
  TextFrames::Frame F = TextFrames::NewMenu(title, mStr[i]);
  F->handle = &Handle;
  menuH = TextFrames::menuH;
  return F;
}

TextFrames::Frame NewETF(Texts::Text T, LONGINT org) {
  TextFrames::Frame F = TextFrames::NewText(T, TextFrames::Validate(T, std::max<LONGINT>(org, 0)));
  F->handle = &Handle;
  return F;
}

Viewers::Viewer OpenViewer(Texts::Text T, const char* title, LONGINT org, INTEGER X, INTEGER Y, int i) {
  if (T == nullptr) T = EmptyText();
  INTEGER menuH = 0;
  TextFrames::Frame menu = NewMF(title, i, menuH);
  TextFrames::Frame main = NewETF(T, org);
  return MenuViewers::New(menu, main, menuH, X, Y);
}

void Handle(Objects::Object obj, Objects::ObjMsg& msg) {
  auto* F = AS<TextFrames::Frame>(obj);
  if (F == nullptr || F->text == nullptr) return;
  if (auto* in = AS<Tavlin::InputMsg*>(&msg)) {
    if (in->id == Tavlin::consume && F->car) Consume(F, *in);
    else if (in->id == Tavlin::track) Track(F, *in);
    else TextFrames::Handle(F, msg);
  } else if (auto* u = AS<Texts::UpdateMsg*>(&msg)) {
    if (u->text == F->text) TextProcessor(F, *u);
    else TextFrames::Handle(F, msg);
  } else if (auto* s = AS<Tavlin::SelectMsg*>(&msg)) {
    if (s->id == Tavlin::get) {
      if (AnswerSelection(F, *s)) s->sel = F;
    } else {
      TextFrames::Handle(F, msg);
    }
  } else if (auto* fm = AS<FocMsg*>(&msg)) {
    if (F->car) fm->viewer = Viewers::This(F->X, F->Y);
    TextFrames::Handle(F, msg);
  } else {
    TextFrames::Handle(F, msg);
  }
}

void DropWarnings() {
  WarningDesc* w = warnings;
  warnings = nullptr;
  if (filterTask != nullptr) Tavlin::Remove(filterTask);
  for (; w != nullptr; w = w->next) {
    // Only a warning still standing where it was announced goes.
    if (w->beg + w->len <= w->text->len && IsWarning(w->text, w->beg))
      Texts::Delete(w->text, w->beg, w->beg + w->len);
  }
}

// ---- Switches of the handler

void Filter() {
  Texts::Scanner S;
  ScanPara(S);
  if (IsWord(S, "on")) filter = true;
  else if (IsWord(S, "off")) filter = false;
  else return;
  LogLine(filter ? "ET.Filter on" : "ET.Filter off");
}

namespace {

Texts::Text PopupText() {
  if (Files::Old(kPopupFile) == nullptr) return nullptr;
  Texts::Text T = EmptyText();
  Texts::WriteString(tW, kPopupFile);
  Texts::Append(T, tW.buf);
  return T;
}

}  // namespace

void Popup() {
  Texts::Scanner S;
  ScanPara(S);
  if (IsWord(S, "on")) {
    menuAvail = true;
    popup = PopupText();
  } else if (IsWord(S, "off")) {
    menuAvail = false;
    popup = nullptr;
  } else {
    return;
  }
  LogLine(menuAvail ? "ET.Popup on" : "ET.Popup off");
}

// ---- Files: ASCII texts, the stored forms and the name log

namespace {

// Converts n bytes of an ASCII file in place: a LF after a CR goes, any other
// LF becomes a CR, 1AX marks go. prev is the byte before buf, carried from
// block to block. Gives the number of bytes that remain.
LONGINT Convert(CHAR* buf, LONGINT n, CHAR& prev) {
  auto find = [&](CHAR c, LONGINT from) -> LONGINT {
    const void* at = std::memchr(buf + from, c, static_cast<size_t>(n - from));
    return at != nullptr ? static_cast<const CHAR*>(at) - buf : n;
  };
  LONGINT k = 0, i = 0;
  LONGINT sub = find(SUB, 0);
  while (i < n) {
    // The stretch up to the next LF or 1AX is taken as it is.
    if (sub < i) sub = find(SUB, i);
    LONGINT stop = std::min(find(LF, i), sub);
    if (stop > i) {
      if (k != i) std::memmove(buf + k, buf + i, static_cast<size_t>(stop - i));
      k += stop - i;
      prev = buf[k - 1];
    }
    if (stop == n) break;
    CHAR c = buf[stop];
    if (c == LF && prev != CR) buf[k++] = CR;
    prev = c;
    i = stop + 1;
  }
  return k;
}

// The block an ASCII file is looked through and converted in.
LARGE_STATIC CHAR asciiBlock[kAsciiBlock];

// Whether the file src holds neither CR nor 1AX, so that its conversion only
// turns each LF into a CR.
bool OnlyLineFeeds(Files::File src) {
  Files::Rider r{};
  Files::Set(r, src, 0);
  for (LONGINT left = Files::Length(src); left > 0;) {
    LONGINT n = std::min(left, kAsciiBlock);
    LONGINT before = r.pos;
    Files::ReadBytes(r, asciiBlock, n);
    n = std::min(n, r.pos - before);
    if (n <= 0) return false;
    left -= n;
    if (std::memchr(asciiBlock, CR, size_t(n)) != nullptr || std::memchr(asciiBlock, SUB, size_t(n)) != nullptr) return false;
  }
  return true;
}

// The file name read with each LF as a CR, the bytes left where they are.
Files::File LineFeedsAsReturns(const char* name) {
  Files::ByteMap map;
  for (int c = 0; c < 256; ++c) {
    map.to[c] = BYTE(c);
    map.drop[c] = false;
  }
  map.eol = BYTE(LF);
  map.to[ORD(LF)] = BYTE(CR);
  map.Check();
  return Files::OldConverted(name, map);
}

}  // namespace

Texts::Text AsciiText(const char* name) {
  Files::File src = name != nullptr && name[0] != 0 ? Files::Old(name) : nullptr;
  if (src == nullptr) return EmptyText();
  // Most files end their lines with LF alone: the text then reads the file
  // through the conversion, and nothing is copied.
  if (OnlyLineFeeds(src)) {
    if (Files::File f = LineFeedsAsReturns(name)) {
      Texts::Text T = new Texts::TextDesc();
      Texts::OpenFile(T, f);
      return T;
    }
  }
  // The converted characters go into a file of no name, which no one else
  // can reach or delete.
  Files::File dst = Files::New("");
  Files::Rider in{}, out{};
  Files::Set(in, src, 0);
  Files::Set(out, dst, 0);
  LONGINT left = Files::Length(src);
  CHAR prev = 0;
  while (left > 0) {
    LONGINT n = std::min(left, kAsciiBlock);
    LONGINT before = in.pos;
    Files::ReadBytes(in, asciiBlock, n);
    n = std::min(n, in.pos - before);  // what the file gave
    if (n <= 0) break;
    left -= n;
    LONGINT k = Convert(asciiBlock, n, prev);
    Files::WriteBytes(out, asciiBlock, k);
  }
  Texts::Text T = new Texts::TextDesc();
  Texts::OpenFile(T, dst);
  return T;
}

void WriteChars(Texts::Text T, Files::File f, bool crlf) {
  Files::Rider r{};
  Files::Set(r, f, 0);
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  LARGE_STATIC static CHAR buf[kBlock];
  static const CHAR crlfBytes[2] = {CR, LF};
  for (LONGINT p = 0; p < T->len;) {
    LONGINT n = Texts::ReadRun(R, buf, std::min(kBlock, T->len - p));
    if (n <= 0) break;
    p += n;
    if (!crlf) {
      Files::WriteBytes(r, buf, n);
      continue;
    }
    // Each line as one run of bytes, its CR followed by a LF.
    const CHAR* q = buf;
    const CHAR* end = buf + n;
    while (q < end) {
      const auto* cr = static_cast<const CHAR*>(std::memchr(q, CR, static_cast<size_t>(end - q)));
      if (cr == nullptr) {
        Files::WriteBytes(r, q, end - q);
        break;
      }
      Files::WriteBytes(r, q, cr - q);
      Files::WriteBytes(r, crlfBytes, 2);
      q = cr + 1;
    }
  }
}

namespace {

void WritePair(CHAR ch, LONGINT n, Files::Rider& r) {
  Files::Write(r, ch);
  Files::Write(r, static_cast<CHAR>('0' + n / 10 % 10));
  Files::Write(r, static_cast<CHAR>('0' + n % 10));
}

// " dd.mm.yy hh:mm", years as their last two digits.
void WriteDate(Files::Rider& r, LONGINT time, LONGINT date) {
  WritePair(' ', date % 32, r);
  WritePair('.', date / 32 % 16, r);
  WritePair('.', (date / 512 % 128) % 100, r);
  WritePair(' ', time / 4096 % 32, r);
  WritePair(':', time / 64 % 64, r);
}

}  // namespace

void UpdateNameLog(const char* name, CHAR kind) {
  if (log.file == nullptr) return;
  // The log is opened again for each line: closing it makes the line lasting
  // and lets the file go.
  Files::File f = Files::Old(kNameLogFile);
  if (f == nullptr) {
    f = Files::New(kNameLogFile);
    Files::Register(f);
    f = Files::Old(kNameLogFile);
    if (f == nullptr) return;
  }
  log.file = f;
  Files::Set(log.r, f, Files::Length(f));
  LONGINT time = 0, date = 0;
  Tavlin::GetClock(time, date);
  WriteDate(log.r, time, date);
  Files::Write(log.r, ' ');
  Files::Write(log.r, ' ');
  for (const char* p = name; *p != 0; ++p) Files::Write(log.r, static_cast<CHAR>(*p));
  if (kind == 'c' || kind == 'a') {
    Files::Write(log.r, ' ');
    Files::Write(log.r, kind);
  }
  Files::Write(log.r, CR);
  Files::Close(f);
}

namespace {

void store(CHAR kind) {
  if (kind != 'a' && kind != 'c') kind = 't';
  TextFrames::Frame F = nullptr;
  Texts::Scanner S;
  S.class_ = Texts::Inval;
  // From the viewer's menu, or from a pop-up line that runs on its main
  // frame: that viewer under its own name. A pop-up line reads the menu's
  // text; a click in the viewer's own text is an ordinary command.
  Tavlin::ParList P = Tavlin::Par;
  TextFrames::Frame own = P != nullptr ? MainFrame(P->vwr) : nullptr;
  bool popupLine = own != nullptr && P->frame == own && P->text != own->text;
  if (FromMenu() || popupLine) {
    F = MainFrame(P->vwr);
    if (F != nullptr) ViewerName(P->vwr, S);
  } else {
    Viewers::Viewer V = Tavlin::MarkedViewer();
    F = MainFrame(V);
    if (P != nullptr && P->text != nullptr) {
      Texts::OpenScanner(S, P->text, P->pos);
      Texts::Scan(S);
      Params::OwnLine(S);
      if (Params::IsChar(S, Params::marked)) ViewerName(V, S);
    }
  }
  Texts::WriteString(tW, kind == 'c' ? "ET.StoreChars " : kind == 'a' ? "ET.StoreAscii " : "ET.Store ");
  ToLog();
  if (F == nullptr) {
    LogLine(" not a text ");
    return;
  }
  if (S.class_ != Texts::Name || LEN0(S.s, 64) > kNameMax) {
    LogLine(" illegal name ");
    return;
  }
  char name[kNameMax + 1];
  COPY(S.s, name);
  BusyMark busy(F);
  UnMarkMenu(F);
  // The new file holds everything before the old one becomes the backup.
  Files::File f = Files::New(name);
  if (kind == 't') {
    LONGINT len = 0;
    Texts::Store(F->text, f, 0, len);
  } else {
    WriteChars(F->text, f, kind == 'a');
  }
  bool backup = LEN0(name) <= kBackupNameMax;
  if (backup) {
    char bak[kNameMax + 1];
    COPY(name, bak);
    APPEND(".Bak", bak);
    INTEGER res = 0;
    Files::Rename(name, bak, res);
  }
  Files::Register(f);
  Texts::WriteString(tW, name);
  if (!f->registered) {
    Texts::WriteString(tW, " failed");
  } else {
    UpdateNameLog(name, kind);
    if (!backup) Texts::WriteString(tW, " without backup");
  }
  Texts::WriteLn(tW);
  ToLog();
}

}  // namespace

void Store() { store('t'); }
void StoreChar() { store('c'); }
void StoreAscii() { store('a'); }

void NameLog() {
  Texts::Scanner S;
  ScanPara(S);
  if (IsWord(S, "on")) {
    Files::File f = Files::Old(kNameLogFile);
    if (f == nullptr) {
      f = Files::New(kNameLogFile);
      Files::Register(f);
      if (!f->registered) {
        LogLine("ET.NameLog failed");
        return;
      }
    }
    log.file = f;
    Files::Set(log.r, f, Files::Length(f));
    LogLine("ET.NameLog on");
  } else if (IsWord(S, "off")) {
    log.file = nullptr;
    Files::Set(log.r, nullptr, 0);
    LogLine("ET.NameLog off");
  }
}

void Remind() {
  Texts::Scanner S;
  ScanPara(S);
  if (S.class_ != Texts::Name) return;
  char name[64];
  COPY(S.s, name);
  Texts::Text T = TextFrames::Text(name);
  if (T->len == 0) return;
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  CHAR ch = 0;
  for (LONGINT i = 0; i < T->len; ++i) {
    Texts::Read(R, ch);
    Texts::Write(tW, ch);
  }
  Texts::WriteLn(tW);
  Texts::WriteString(tW, "ET.Open ");
  Texts::WriteString(tW, name);
  Texts::WriteLn(tW);
  ToLog();
}

// ---- Search, replace, compare, error lookup

void CalcDispVec(LONGINT time) {
  lTime = time;
  const int m = sPatLen;
  int i = 1;
  for (int b = 1; i <= m; ++b) {
    int p = b, j = 0;
    while (p < m && sPat[p] == sPat[j]) {
      ++j;
      p = b + j;
    }
    while (i <= p) sDv[i++] = static_cast<INTEGER>(b);
  }
}

BOOLEAN SPatFound(TextFrames::Frame F, Texts::Text T, LONGINT& pos) {
  const int m = sPatLen;
  if (m <= 0 || T == nullptr) return false;
  BusyMark busy(F);
  LONGINT p = std::clamp<LONGINT>(pos, 0, T->len);
  Texts::Reader R;
  Texts::OpenReader(R, T, p);
  LARGE_STATIC static CHAR buf[kBlock];
  int j = 0;
  while (p < T->len) {
    LONGINT n = Texts::ReadRun(R, buf, std::min(kBlock, T->len - p));
    if (n <= 0) break;
    LONGINT k = 0;
    while (k < n) {
      if (j == 0) {
        // Nothing matched yet: on to the next place of the first character.
        const void* at = std::memchr(buf + k, sPat[0], static_cast<size_t>(n - k));
        if (at == nullptr) break;
        k = static_cast<const CHAR*>(at) - buf;
      }
      if (buf[k] == sPat[j]) {
        ++j;
        ++k;
        if (j == m) {
          pos = p + k;
          return true;
        }
      } else if (j > 0) {
        j -= sDv[j];
      } else {
        ++k;
      }
    }
    p += n;
  }
  return false;
}

namespace {

void MarkPatPos(TextFrames::Frame F, LONGINT pos) {
  ClearMarks(F);
  ShowPos(F, pos);
  Tavlin::Defocus();
  TextFrames::SetCaret(F, pos);
  TextFrames::SetSelection(F, pos - sPatLen, pos);
  lTime = F->time;
}

// Takes the pattern from a selection newer than the last pattern or
// replacement.
void TakePattern() {
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  if (!SelectionAfter(lTime, T, beg, end, time)) return;
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  int n = 0;
  do {
    CHAR ch = 0;
    Texts::Read(R, ch);
    sPat[n++] = ch;
  } while (n < kPatMax && beg + n < end);
  sPatLen = static_cast<INTEGER>(n);
  CalcDispVec(time);
}

bool replace() {
  TextFrames::Frame F = MainFrame(FocusViewer());
  if (F == nullptr) return false;
  Texts::Text T = F->text;
  Texts::Text S = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  if (SelectionAfter(lTime, S, beg, end, time)) {
    lTime = time;
    rBuf = new Texts::BufDesc();
    Texts::OpenBuf(rBuf);
    Texts::Save(S, beg, end, rBuf);
  }
  if (!F->car || sPatLen <= 0 || rBuf == nullptr) return false;
  LONGINT c = F->carloc.pos, a = c - sPatLen;
  if (a < 0) return false;
  bool same = true;
  Texts::Reader R;
  Texts::OpenReader(R, T, a);
  for (int i = 0; i < sPatLen && same; ++i) {
    CHAR ch = 0;
    Texts::Read(R, ch);
    same = ch == sPat[i];
  }
  LONGINT pos = c;
  if (same) {
    Texts::Delete(T, a, c);
    auto* B = new Texts::BufDesc();
    Texts::OpenBuf(B);
    Texts::Copy(rBuf, B);
    LONGINT n = B->len;
    Texts::Insert(T, a, B);
    pos = a + n;
  }
  if (SPatFound(F, T, pos)) {
    MarkPatPos(F, pos);
    return true;
  }
  TextFrames::RemoveSelection(F);
  TextFrames::RemoveCaret(F);
  return false;
}

}  // namespace

void Search() {
  TextFrames::Frame F = MainFrame(FromMenu() ? Tavlin::Par->vwr : FocusViewer());
  if (F == nullptr) return;
  TakePattern();
  LONGINT pos = F->car ? F->carloc.pos : 0;
  if (SPatFound(F, F->text, pos)) {
    MarkPatPos(F, pos);
  } else {
    TextFrames::RemoveSelection(F);
    TextFrames::RemoveCaret(F);
  }
}

void Replace() { replace(); }

void ReplaceAll() {
  while (replace()) {
  }
}

namespace {

// The next character at or after pos that is no blank, TAB or CR; 0X at the end.
CHAR NextSolid(Texts::Reader& R, LONGINT& pos) {
  CHAR ch = 0;
  for (;;) {
    Texts::Read(R, ch);
    if (R.eot) return 0;
    if (!IsBlank(ch)) return ch;
    ++pos;
  }
}

}  // namespace

void SearchDiff() {
  TextFrames::Frame F1 = GetSelFrame();
  if (F1 == nullptr) return;
  LONGINT a = F1->selbeg.pos;
  ClearMarks(F1);
  TextFrames::Frame F2 = GetSelFrame();
  if (F2 == nullptr) return;
  LONGINT b = F2->selbeg.pos;
  ClearMarks(F2);
  {
    BusyMark busy1(F1);
    BusyMark busy2(F2 != F1 ? F2 : nullptr);
    Texts::Reader R1, R2;
    Texts::OpenReader(R1, F1->text, a);
    Texts::OpenReader(R2, F2->text, b);
    for (;;) {
      CHAR c1 = NextSolid(R1, a), c2 = NextSolid(R2, b);
      if (c1 != c2 || c1 == 0) break;
      ++a;
      ++b;
    }
  }
  ShowPos(F1, a);
  TextFrames::SetSelection(F1, a, a + 1);
  ShowPos(F2, b);
  TextFrames::SetSelection(F2, b, b + 1);
}

void Locate() {
  TextFrames::Frame F = MainFrame(Tavlin::MarkedViewer());
  if (F == nullptr) return;
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  if (!SelectionAfter(0, T, beg, end, time)) return;
  Texts::Scanner S;
  Texts::OpenScanner(S, T, beg);
  Texts::Scan(S);
  while (!S.eot && (S.class_ == Texts::Name || S.class_ == Texts::String || S.class_ == Texts::Inval))
    Texts::Scan(S);
  if (S.class_ != Texts::Int) return;
  LONGINT n = std::clamp<LONGINT>(S.i, 0, F->text->len);
  ClearMarks(F);
  ShowPos(F, n);
  Tavlin::Defocus();
  TextFrames::SetCaret(F, n);
}

void Show() {
  INTEGER X = 0, Y = 0;
  Texts::Scanner S;
  ScanName(Tavlin::UserTrack(ParX()), X, Y, S);
  if (S.class_ != Texts::Name) return;
  const char* s = S.s;
  int n = LEN0(s), dot = -1;
  for (int i = 0; i < n; ++i)
    if (s[i] == '.') dot = i;
  int moduleLen = dot >= 0 ? dot : n;
  if (moduleLen == 0 || moduleLen + 4 > kNameMax) return;
  char file[kNameMax + 1];
  COPY(s, file, moduleLen + 1);
  APPEND(".Mod", file);
  sPatLen = 0;
  if (dot >= 0) {
    for (int i = dot + 1; i < n && sPatLen < kPatMax; ++i) sPat[sPatLen++] = static_cast<CHAR>(s[i]);
  }
  CalcDispVec(Tavlin::SelectionTime());
  Texts::Text T = TextFrames::Text(file);
  LONGINT pos = 0;
  if (SPatFound(nullptr, T, pos)) {
    Viewers::Viewer V = OpenViewer(T, file, std::max<LONGINT>(0, pos - 200), X, Y, userMenu);
    TextFrames::Frame F = MainFrame(V);
    if (pos >= 1 && F != nullptr) {
      Tavlin::Defocus();
      TextFrames::SetCaret(F, pos);
    }
  } else {
    OpenViewer(T, file, 0, X, Y, userMenu);
  }
}

void Error() {
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  if (!SelectionAfter(0, T, beg, end, time)) return;
  Texts::Scanner S;
  Texts::OpenScanner(S, T, beg);
  Texts::Scan(S);
  do {
    Texts::Scan(S);
  } while (!S.eot && !IsWord(S, "err") && S.class_ <= Texts::Int);
  if (!IsWord(S, "err")) return;
  Texts::Text E = TextFrames::Text(kErrorFile);
  if (E->len == 0) return;
  CHAR ch = S.nextCh;
  while (!S.eot && ch == ' ') Texts::Read(S, ch);
  int n = 0;
  while (!S.eot && ch >= '0' && ch <= '9' && n < kPatMax - 1) {
    sPat[n++] = ch;
    Texts::Read(S, ch);
  }
  if (n == 0) return;
  sPat[n++] = TAB;
  sPatLen = static_cast<INTEGER>(n);
  CalcDispVec(Tavlin::SelectionTime());
  // The number counts only at the start of a line.
  LONGINT pos = 0;
  for (;;) {
    if (!SPatFound(nullptr, E, pos)) return;
    LONGINT start = pos - sPatLen;
    if (start == 0 || CharAt(E, start - 1) == CR) break;
    pos = start + 1;
  }
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(ParX(), X, Y);
  Viewers::Viewer V = OpenViewer(E, kErrorFile, LinesUp(E, pos, 4), X, Y, userMenu);
  TextFrames::Frame F = MainFrame(V);
  if (pos > 0 && F != nullptr) {
    Tavlin::Defocus();
    TextFrames::SetCaret(F, pos);
  }
}

// ---- Viewers, menus, tracks and the text-opening hook

namespace {

// Opens a viewer in the user or system track of the command's column, on the
// file the parameters name (as ASCII when ascii is set), else on an empty
// text under the default title.
void OpenNamed(bool system, int menu, const char* defTitle, bool ascii) {
  INTEGER DX = ParX();
  INTEGER X = system ? Tavlin::SystemTrack(DX) : Tavlin::UserTrack(DX);
  INTEGER vX = 0, vY = 0;
  Texts::Scanner S;
  ScanName(X, vX, vY, S);
  if (S.class_ == Texts::Name) {
    char name[64];
    COPY(S.s, name);
    // A file the host refuses is not shown as empty, so that storing the
    // viewer cannot overwrite it.
    if (Files::Unopenable(name)) return;
    OpenViewer(ascii ? AsciiText(name) : TextFrames::Text(name), name, 0, vX, vY, menu);
  } else {
    OpenViewer(EmptyText(), defTitle, 0, vX, vY, menu);
  }
}

void OpenEmpty(bool system, int menu, const char* title, Texts::Text T) {
  INTEGER X = 0, Y = 0;
  if (system) Tavlin::AllocateSystemViewer(ParX(), X, Y);
  else Tavlin::AllocateUserViewer(ParX(), X, Y);
  OpenViewer(T != nullptr ? T : EmptyText(), title, 0, X, Y, menu);
}

void LogOpen(INTEGER X, INTEGER Y) { OpenViewer(Tavlin::Log, "System.Log", 0, X, Y, logMenu); }

// The viewer that was opened exactly at the saved place, or nullptr.
Viewers::Viewer SavedViewer() {
  if (sX < 0 || sY < 0) return nullptr;
  Viewers::Viewer V = Viewers::This(static_cast<INTEGER>(sX + 1), static_cast<INTEGER>(sY - 1));
  if (V == nullptr || V->state <= 1) return nullptr;
  if (V->X <= sX && sX < V->X + V->W && V->Y + V->H == sY) return V;
  return nullptr;
}

// Replaces the whole text of F by name, " | " and menu.
void MenuExchange(TextFrames::Frame F, const char* name, const char* menu) {
  Texts::Delete(F->text, 0, F->text->len);
  SetDefFont(tW);
  Texts::WriteString(tW, name);
  Texts::WriteString(tW, " | ");
  Texts::WriteString(tW, menu);
  Texts::Append(F->text, tW.buf);
}

// The viewer's name, or def when its menu does not begin with one.
void NameOr(Viewers::Viewer V, const char* def, char* name) {
  Texts::Scanner S;
  ViewerName(V, S);
  COPY(S.class_ == Texts::Name ? S.s : def, name, 64);
}

bool ValidX(LONGINT X) {
  return (X >= Display::Left && X < Display::Left + Display::Width) ||
         (X >= Display::ColLeft && X < Display::ColLeft + Display::Width);
}

bool ValidY(LONGINT Y) { return Y >= Display::Bottom && Y < Display::Bottom + Display::Height; }

// Sets the star pointer at (X, Y) through the viewer there.
void SetStar(INTEGER X, INTEGER Y) {
  Viewers::Viewer V = Viewers::This(X, Y);
  if (V == nullptr) return;
  Tavlin::ControlMsg M{};
  M.F = V;
  M.id = Tavlin::mark;
  M.X = X;
  M.Y = Y;
  M.res = -1;
  Objects::Stamp(M);
  if (V->handle != nullptr) V->handle(V, M);
}

void StarAtCentre(Viewers::Viewer V) {
  if (V != nullptr) SetStar(static_cast<INTEGER>(V->X + V->W / 2), static_cast<INTEGER>(V->Y + V->H / 2));
}

void Cleartrack(INTEGER X) {
  Tavlin::RemoveMarks(X, Display::Bottom, Display::Width, Display::Height);
  Tavlin::Defocus();
  for (;;) {
    Viewers::Viewer V = Viewers::This(X, 0);
    if (V == nullptr || V->state <= 1) return;
    for (Viewers::Viewer N = Viewers::Next(V); N != nullptr && N != V && N->state > 1; N = Viewers::Next(N)) V = N;
    Viewers::Close(V);
    if (V->state > 1) return;  // the viewer would not close
  }
}

bool WordStart(const char* s, int i) {
  if (i == 0) return true;
  CHAR c = static_cast<CHAR>(s[i - 1]);
  return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.');
}

}  // namespace

void New() { OpenEmpty(false, userMenu, "ET.New", nullptr); }
void NewSys() { OpenEmpty(true, systemMenu, "ET.NewSys", nullptr); }
void Open() { OpenNamed(false, userMenu, "ET.Open", false); }
void OpenSys() { OpenNamed(true, systemMenu, "ET.OpenSys", false); }
void OpenAscii() { OpenNamed(false, userAsciiMenu, "ET.OpenAscii", true); }
void OpenSysAscii() { OpenNamed(true, systemAsciiMenu, "ET.OpenSysAscii", true); }

void OpenLog() {
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateSystemViewer(ParX(), X, Y);
  LogOpen(X, Y);
}

void Para() { OpenEmpty(false, userMenu, "ET.Para", para); }

void SetMenu() {
  Texts::Scanner S;
  ScanPara(S);
  if (S.class_ != Texts::Name) return;
  static const char* const kinds[5] = {"user", "system", "log", "userascii", "systemascii"};
  if (STREQ(S.s, "default")) {
    for (int i = 0; i < 5; ++i) COPY(kDefaultMenus[i], mStr[i]);
    return;
  }
  for (int i = 0; i < 5; ++i) {
    if (STREQ(S.s, kinds[i])) {
      ScanQuote(S, mStr[i]);
      return;
    }
  }
}

void ExchangeMenu() {
  Texts::Scanner S;
  ScanPara(S);
  Viewers::Viewer V = nullptr;
  if (IsWord(S, "marked")) V = Tavlin::MarkedViewer();
  else if (IsWord(S, "saved")) V = SavedViewer();
  else return;
  char menu[kMenuLen];
  ScanQuote(S, menu);
  TextFrames::Frame M = MenuFrame(V);
  if (menu[0] == 0 || M == nullptr) return;
  char name[64];
  NameOr(V, "ET", name);
  MenuExchange(M, name, menu);
}

void Init() {
  Texts::Scanner S;
  ScanPara(S);
  Viewers::Viewer V = nullptr;
  if (IsWord(S, "saved")) {
    V = SavedViewer();
  } else if (IsWord(S, "marked") || Params::IsChar(S, Params::marked)) {
    V = Viewers::This(static_cast<INTEGER>(Tavlin::Pointer.X + 1), static_cast<INTEGER>(Tavlin::Pointer.Y - 1));
  } else {
    return;
  }
  TextFrames::Frame F = MainFrame(V);
  TextFrames::Frame M = MenuFrame(V);
  if (F == nullptr || F->handle != &TextFrames::Handle) return;
  F->handle = &Handle;
  if (M == nullptr) return;
  char name[64];
  NameOr(V, "ET.Init", name);
  int menu = userMenu;
  if (V->X == Tavlin::SystemTrack(V->X)) menu = STREQ(name, "System.Log") ? logMenu : systemMenu;
  MenuExchange(M, name, mStr[menu]);
}

void Marker() {
  Texts::Scanner S;
  ScanPara(S);
  if (IsWord(S, "save")) {
    Texts::Scan(S);
    if (S.class_ != Texts::Name) return;
    if (STREQ(S.s, "system")) {
      Tavlin::AllocateSystemViewer(ParX(), sX, sY);
    } else if (STREQ(S.s, "user")) {
      Tavlin::AllocateUserViewer(ParX(), sX, sY);
    } else {
      sX = -1;
      sY = -1;
    }
  } else if (IsWord(S, "set")) {
    Texts::Scan(S);
    if (IsWord(S, "saved")) {
      StarAtCentre(SavedViewer());
    } else if (IsWord(S, "this")) {
      StarAtCentre(Tavlin::Par != nullptr ? Tavlin::Par->vwr : nullptr);
    } else if (S.class_ == Texts::Int) {
      LONGINT x = S.i;
      Texts::Scan(S);
      if (S.class_ != Texts::Int) return;
      LONGINT y = S.i;
      if (x >= 0 && y >= 0 && ValidX(x) && ValidY(y)) SetStar(static_cast<INTEGER>(x), static_cast<INTEGER>(y));
    }
  }
}

void ClearTrack() { Cleartrack(Tavlin::UserTrack(ParX())); }
void ClearSysTrack() { Cleartrack(Tavlin::SystemTrack(ParX())); }

void ReplaceSystemEditor() { Tavlin::OpenText = &ShowText; }

int StrSearch(const char* pattern, const char* s, int pos) {
  int m = LEN0(pattern), n = LEN0(s);
  if (m == 0) return -1;
  for (int i = std::max(pos, 0); i + m <= n; ++i) {
    if (std::strncmp(s + i, pattern, static_cast<size_t>(m)) == 0) return i;
  }
  return -1;
}

void StrDelete(char* s, int pos, int n) {
  int len = LEN0(s);
  if (pos < 0 || pos >= len || n <= 0) return;
  if (pos + n >= len) {
    s[pos] = 0;
    return;
  }
  std::memmove(s + pos, s + pos + n, static_cast<size_t>(len - pos - n + 1));
}

void ShowText(const char* title, Texts::Text T, INTEGER W, INTEGER H) {
  (void)H;
  INTEGER DX = ParX(), X = 0, Y = 0;
  if (T == Tavlin::Log) {
    Tavlin::AllocateSystemViewer(DX, X, Y);
    LogOpen(X, Y);
    return;
  }
  // The title is what stands before a "|"; a menu after it names this
  // editor's commands where it names the classic ones.
  char name[64] = {0};
  int i = 0;
  while (title[i] != 0 && title[i] != '|') {
    if (i < 63) name[i] = title[i];
    ++i;
  }
  name[std::min(i, 63)] = 0;
  for (int k = LEN0(name) - 1; k >= 0 && name[k] == ' '; --k) name[k] = 0;
  if (title[i] == '|') {
    const char* m = title + i + 1;
    while (*m == ' ') ++m;
    COPY(m, mStr[hookMenu]);
    for (int at = StrSearch("Edit.", mStr[hookMenu], 0); at >= 0; at = StrSearch("Edit.", mStr[hookMenu], at + 1)) {
      if (!WordStart(mStr[hookMenu], at)) continue;
      StrDelete(mStr[hookMenu], at + 1, 2);  // "Eit." ...
      mStr[hookMenu][at + 1] = 'T';          // ... "ET."
    }
  } else {
    COPY("System.Close System.Copy System.Grow ET.Search ET.Store", mStr[hookMenu]);
  }
  if (W > 3 * (Display::Width / 8)) Tavlin::AllocateUserViewer(DX, X, Y);
  else Tavlin::AllocateSystemViewer(DX, X, Y);
  OpenViewer(T, name, 0, X, Y, hookMenu);
}

// ---- Editing commands and command batches

namespace {

// The frame of Right and Left: the main frame of the viewer whose menu the
// command was clicked in, else the one with the most recent selection; it
// must have a selection.
TextFrames::Frame IndentFrame() {
  TextFrames::Frame F = FromMenu() ? MainFrame(Tavlin::Par->vwr) : GetSelFrame();
  if (F == nullptr || !F->sel || F->text == nullptr || F->time <= 0) return nullptr;
  return F;
}

void InsertChars(Texts::Text T, LONGINT pos, CHAR c, int n) {
  for (int i = 0; i < n; ++i) Texts::Write(tW, c);
  Texts::Insert(T, pos, tW.buf);
}

// The font of the character at pos for tW.
void AdjustFont(Texts::Text T, LONGINT pos) {
  Texts::Reader R;
  Texts::OpenReader(R, T, pos);
  CHAR ch = 0;
  Texts::Read(R, ch);
  if (!R.eot && IS<Fonts::FontDesc>(R.lib) && tW.lib != R.lib) Texts::SetFont(tW, R.lib);
}

int depth;  // batches running inside batches

}  // namespace

void right(TextFrames::Frame F, int n) {
  Texts::Text T = F->text;
  LONGINT beg = F->selbeg.pos, end = F->selend.pos;
  LONGINT lb = LinesUp(T, beg, 0);
  LONGINT start = LinesUp(T, std::max<LONGINT>(end - 1, beg), 0);
  CHAR first = CharAt(T, start);
  CHAR c = first == ' ' || first == TAB ? first : TAB;
  AdjustFont(T, start);
  InsertChars(T, start, c, n);
  end += n;
  while (start != lb && start > 0) {
    start = LinesUp(T, start - 1, 0);
    AdjustFont(T, start);
    InsertChars(T, start, c, n);
    end += n;
  }
  TextFrames::SetSelection(F, beg, end);
  SetDefFont(tW);
}

void left(TextFrames::Frame F, int n) {
  Texts::Text T = F->text;
  LONGINT beg = F->selbeg.pos, end = F->selend.pos;
  LONGINT lb = LinesUp(T, beg, 0);
  LONGINT start = LinesUp(T, std::max<LONGINT>(end - 1, beg), 0);
  for (;;) {
    for (int i = 0; i < n && IsCh(T, start); ++i) {
      Texts::Delete(T, start, start + 1);
      --end;
    }
    if (start <= lb) break;
    start = LinesUp(T, start - 1, 0);
  }
  TextFrames::SetSelection(F, beg, std::max(end, beg));
}

void Right() {
  if (TextFrames::Frame F = IndentFrame()) right(F, 1);
}

void Left() {
  if (TextFrames::Frame F = IndentFrame()) left(F, 1);
}

void Move() {
  Texts::Text S = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  if (!SelectionAfter(0, S, beg, end, time) || end <= beg) return;
  TextFrames::Frame F = MainFrame(FocusViewer());
  if (F == nullptr || F->text != S || !F->car) return;
  LONGINT c = F->carloc.pos;
  if (c >= beg && c <= end) return;
  ClearMarks(F);
  if (c > end) c -= end - beg;
  Texts::Delete(S, beg, end);
  auto* B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  Texts::Recall(B);
  Texts::Insert(S, c, B);
  TextFrames::SetCaret(F, c + (end - beg));
}

void Delete() {
  TextFrames::Frame F = GetSelFrame();
  if (F == nullptr || !F->sel) return;
  Texts::Text T = F->text;
  LONGINT beg = F->selbeg.pos, end = std::min<LONGINT>(F->selend.pos, T->len);
  ClearMarks(F);
  Texts::Delete(T, beg, end);
  Tavlin::Defocus();
  TextFrames::SetCaret(F, beg);
}

void Recall() {
  TextFrames::Frame F = MainFrame(FocusViewer());
  if (F == nullptr || !F->car) return;
  LONGINT c = F->carloc.pos;
  auto* B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  Texts::Recall(B);
  LONGINT n = B->len;
  Texts::Insert(F->text, c, B);
  TextFrames::SetCaret(F, c + n);
}

void Clear() {
  TextFrames::Frame F = MainFrame(FromMenu() ? Tavlin::Par->vwr : Tavlin::MarkedViewer());
  if (F != nullptr) Texts::Delete(F->text, 0, F->text->len);
}

void Font() {
  Texts::Scanner S;
  ScanPara(S);
  if (S.class_ != Texts::Name) return;
  char name[64];
  COPY(S.s, name);
  if (std::strchr(name, '.') == nullptr) {
    // A bare family and size names the screen font; a name without room for
    // the suffix names none.
    if (LEN0(name) + 8 > 63) return;
    APPEND(".Scn.Fnt", name);
  }
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  if (!SelectionAfter(0, T, beg, end, time)) return;
  Fonts::Font fnt = Fonts::This(name);
  if (fnt == nullptr || fnt->type == Fonts::SubstituteType) return;
  Texts::ChangeLooks(T, beg, end, SETOF(Texts::font), fnt, 0, 0);
}

void Color() {
  Texts::Scanner S;
  ScanPara(S);
  if (S.class_ != Texts::Int) return;
  LONGINT col = S.i & 0xFF;
  if (col > 15) return;
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  if (!SelectionAfter(0, T, beg, end, time)) return;
  Texts::ChangeLooks(T, beg, end, SETOF(Texts::color), nullptr, static_cast<BYTE>(col), 0);
}

namespace {

// The position after the next CR at or after pos; -1 at the text's end.
LONGINT NextLine(Texts::Text T, LONGINT pos) {
  if (pos < 0 || pos >= T->len) return -1;
  Texts::Reader R;
  Texts::OpenReader(R, T, pos);
  CHAR ch = 0;
  for (; pos < T->len; ++pos) {
    Texts::Read(R, ch);
    if (ch == CR) return pos + 1;
  }
  return -1;
}

// The position just after the item the scanner read last.
LONGINT AfterItem(Texts::Scanner& S, Texts::Text T) { return S.eot ? T->len : Texts::Pos(S) - 1; }

constexpr int kMaxDepth = 16;  // batches inside batches

}  // namespace

void Do() {
  Texts::Scanner S;
  ScanPara(S);
  if (S.class_ != Texts::Name || depth >= kMaxDepth) return;
  Texts::Text T = TextFrames::Text(S.s);
  if (T->len == 0) return;
  ParGuard guard;
  ++depth;
  LONGINT pos = 0;
  while (pos >= 0) {
    Texts::Scanner L;
    Texts::OpenScanner(L, T, pos);
    Texts::Scan(L);
    if (L.class_ != Texts::Name) break;
    char cmd[64];
    COPY(L.s, cmd);
    LONGINT after = AfterItem(L, T);
    INTEGER res = 0;
    Tavlin::Call(cmd, ParOn(T, after), false, res);
    Tavlin::Par = guard.saved;
    pos = NextLine(T, after);
  }
  --depth;
}

namespace {

void Process(Texts::Text T, LONGINT beg, LONGINT end, const char* templ) {
  if (std::strchr(templ, '*') == nullptr) {
    Texts::WriteString(tW, templ);
    Texts::WriteLn(tW);
    Texts::Append(para, tW.buf);
    return;
  }
  if (T == nullptr || beg >= end) return;
  Texts::Scanner S;
  Texts::OpenScanner(S, T, beg);
  Texts::Scan(S);
  for (;;) {
    if (S.class_ == Texts::Name) {
      for (const char* p = templ; *p != 0; ++p) {
        if (*p == '*') Texts::WriteString(tW, S.s);
        else Texts::Write(tW, static_cast<CHAR>(*p));
      }
      Texts::WriteLn(tW);
    }
    while (!S.eot && Texts::Pos(S) - 1 < end && IsBlank(S.nextCh)) Texts::Read(S, S.nextCh);
    if (S.eot || Texts::Pos(S) - 1 >= end) break;
    Texts::Scan(S);
  }
  if (tW.buf->len > 0) Texts::Append(para, tW.buf);
}

}  // namespace

void Call() {
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr || P->text == nullptr) return;
  Texts::Scanner S;
  Texts::OpenScanner(S, P->text, P->pos);
  Texts::Scan(S);
  if (S.class_ != Texts::Name || LEN0(S.s) > kCmdMax) return;
  char cmd[kCmdMax + 1];
  COPY(S.s, cmd);
  Texts::Delete(para, 0, para->len);
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, time = -1;
  if (!SelectionAfter(0, T, beg, end, time)) {
    T = nullptr;
    beg = end = 0;
  }
  Texts::Scan(S);
  while (S.class_ == Texts::String) {
    char templ[64];
    COPY(S.s, templ);
    Process(T, beg, end, templ);
    Texts::Scan(S);
  }
  ParGuard guard;
  INTEGER res = 0;
  Tavlin::Call(cmd, ParOn(para, 0), false, res);
}

void ListNames() {
  Texts::Scanner S;
  LONGINT end = 0;
  ScanPara(S, &end);
  if (S.class_ != Texts::Name) return;
  Texts::Text L = EmptyText();
  Texts::WriteString(tW, S.s);
  Texts::WriteLn(tW);
  Texts::WriteString(tW, "~ ");
  Texts::Append(L, tW.buf);
  // The names listed so far, so that a long list is not read again for each.
  std::unordered_set<std::string> listed{S.s};
  for (;;) {
    if (S.eot || Texts::Pos(S) - 1 >= end) break;
    Texts::Scan(S);
    if (S.class_ != Texts::Name) break;
    if (!listed.insert(S.s).second) continue;
    Texts::WriteString(tW, S.s);
    Texts::WriteLn(tW);
    Texts::Insert(L, 0, tW.buf);
  }
  OpenEmpty(false, userMenu, "ET.ListNames", L);
}

// ---- The module

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Fonts::Body();
  Display::Body();
  Input::Body();
  Modules::Body();
  Texts::Body();
  Viewers::Body();
  Tavlin::Body();
  MenuViewers::Body();
  TextFrames::Body();
  Texts::OpenWriter(tW);
  Texts::OpenWriter(WL);
  for (int i = 0; i < 5; ++i) COPY(kDefaultMenus[i], mStr[i]);
  mStr[hookMenu][0] = 0;
  filter = false;
  menuAvail = true;
  popup = PopupText();
  inFnt = nullptr;
  inColor = 15;
  sPatLen = 0;
  lTime = -1;
  rBuf = nullptr;
  log.file = nullptr;
  para = EmptyText();
  sX = -1;
  sY = -1;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"Filter", &Filter},         {"Popup", &Popup},
      {"Store", &Store},           {"StoreChar", &StoreChar},
      {"StoreAscii", &StoreAscii}, {"NameLog", &NameLog},
      {"Remind", &Remind},         {"Search", &Search},
      {"Replace", &Replace},       {"ReplaceAll", &ReplaceAll},
      {"SearchDiff", &SearchDiff}, {"Locate", &Locate},
      {"Show", &Show},             {"Error", &Error},
      {"New", &New},               {"NewSys", &NewSys},
      {"Open", &Open},             {"OpenSys", &OpenSys},
      {"OpenAscii", &OpenAscii},   {"OpenSysAscii", &OpenSysAscii},
      {"OpenLog", &OpenLog},       {"Para", &Para},
      {"SetMenu", &SetMenu},       {"ExchangeMenu", &ExchangeMenu},
      {"Init", &Init},             {"Marker", &Marker},
      {"ClearTrack", &ClearTrack}, {"ClearSysTrack", &ClearSysTrack},
      {"ReplaceSystemEditor", &ReplaceSystemEditor},
      {"Right", &Right},           {"Left", &Left},
      {"Move", &Move},             {"Delete", &Delete},
      {"Recall", &Recall},         {"Clear", &Clear},
      {"Font", &Font},             {"Color", &Color},
      {"Do", &Do},                 {"Call", &Call},
      {"ListNames", &ListNames}};
  return CommandLookup(name, &Body, table);
}
}  // namespace ET
