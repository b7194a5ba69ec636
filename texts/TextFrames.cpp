#include "texts/TextFrames.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kernel/Input.hpp"
#include "kernel/Modules.hpp"
#include "kernel/Objects.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/TextRuns.hpp"
#include "texts/Viewers.hpp"

namespace TextFrames {

INTEGER lsp, asr, dsr, selH, markW, eolW, barW, menuH;
INTEGER left, right, top, bot;
INTEGER TextBG, MenuBG, BarColor, MarkColor, FullColor, mode;
Fonts::Char box;
Texts::Writer W, KW;

namespace {

bool done;
using TextRuns::CR;

INTEGER I(long v) { return static_cast<INTEGER>(v); }

// ---- Reading lines

using TextRuns::Glyph;

// A reader of runs whose characters without a font character show as the box.
struct RunReader : TextRuns::Reader {
  RunReader(Texts::Text T, LONGINT pos) : Reader(T, pos, box) {}
};

// Where a line ends: the position after its CR or the end of the text, and
// whether it ends the text; end < 0 when it is not known.
struct LineEnd {
  LONGINT end = -1;
  bool eot = false;
};

bool HasBar(Frame F) { return F->left >= barW; }

// Baseline of the first line, relative to F.Y.
int FirstBase(Frame F) { return F->H - F->top - asr; }

bool NoLines(Frame F) { return F->trailer->next == F->trailer; }

// The left edge of the area the lines own: right of the scroll bar's line, so
// that clearing it also takes away what characters drew into the margin.
int TextLeft(Frame F) { return F->X + (HasBar(F) ? barW : 0); }

// Does line L starting at start hold position pos?
bool Holds(Line L, LONGINT start, LONGINT pos) {
  return pos < start + L->len || (L->eot && pos == start + L->len);
}

// The last position of line L starting at start: its CR, or the end of the text.
LONGINT LineLimit(Line L, LONGINT start) { return L->eot ? start + L->len : start + L->len - 1; }

// ---- Drawing lines

void ClearRect(Frame F, int x, int y, int w, int h) {
  if (w > 0 && h > 0) ReplConst(F->col, F, I(x), I(y), I(w), I(h), Display::replace);
}

// Clears the area of the lines from its left edge between y and top (absolute).
void ClearText(Frame F, int y, int top) {
  int x = TextLeft(F);
  ClearRect(F, x, y, F->X + F->W - x, top - y);
}

// Clears the strip of the line with baseline y (absolute).
void ClearStrip(Frame F, int y) { ClearText(F, y - dsr, y - dsr + lsp); }

enum class Stop { cut, cr, end };

// Draws the characters from rr on, the pen at x on baseline y (absolute),
// those whose pattern reaches right of xs, until the line's CR, the end of
// the text, or the first character whose pattern would end right of the
// frame's edge: the line is cut there and the pen stays. Tells which.
Stop DrawChars(Frame F, RunReader& rr, int& x, int y, int xs) {
  const int right = F->X + F->W;
  CHAR ch = 0;
  Display::PatternRun run;  // the characters drawn together while their colour stays
  Stop stop = Stop::end;
  while (rr.Next(ch)) {
    if (ch == CR) {
      stop = Stop::cr;
      break;
    }
    Glyph g = rr.Looks().Get(ch);
    if (x + g.x + g.w > right) {
      stop = Stop::cut;
      break;
    }
    if (x + g.x + g.w > xs && g.pat != nullptr && g.w > 0 && g.h > 0) {
      if (!run.Takes(rr.Col(), mode)) Display::CopyPatterns(run);
      run.Add(rr.Col(), mode, g.pat, x + g.x, y + g.y);
    }
    x += g.dx;
  }
  Display::CopyPatterns(run);
  return stop;
}

// Lays out the line that starts at start, with rr inside it and the pen at x:
// draws what fits (DrawChars) and finds where the line ends without reading
// the characters beyond the cut: known gives the end when the caller knows
// it, otherwise it is searched for. Fills in L; rr is left at the next line.
void Layout(Frame F, Line L, RunReader& rr, LONGINT start, int x, int y, int xs, LineEnd known = {}) {
  Stop stop = DrawChars(F, rr, x, y, xs);
  bool eot = stop == Stop::end;
  if (stop == Stop::cut) {
    if (known.end >= 0) {
      rr.Seek(known.end);
      eot = known.eot;
    } else {
      eot = !rr.SkipLine();
    }
  }
  L->len = rr.Pos() - start;
  L->wid = I(x - F->X - F->left + eolW);
  L->eot = eot;
}

// The pen after the first n characters of the line at start, as the layout
// moves it: it stops at the cut.
int PenAfter(Frame F, LONGINT start, LONGINT n) {
  RunReader rr(F->text, start);
  int x = F->X + F->left, right = F->X + F->W;
  CHAR ch = 0;
  for (LONGINT i = 0; i < n && rr.Next(ch) && ch != CR; ++i) {
    Glyph g = rr.Looks().Get(ch);
    if (x + g.x + g.w > right) break;
    x += g.dx;
  }
  return x;
}

// Appends lines after `last` from the reader with the first baseline y
// (absolute) while the text goes on and they fit; closes the ring. The area
// must be clear. Returns the new last line.
Line AppendLines(Frame F, Line last, RunReader& rr, int y) {
  int limit = F->Y + F->bot + dsr;
  while (!(last != F->trailer && last->eot) && y >= limit) {
    Line L = new LineDesc();
    Layout(F, L, rr, rr.Pos(), F->X + F->left, y, INT16_MIN);
    last->next = L;
    last = L;
    y -= lsp;
  }
  last->next = F->trailer;
  return last;
}

// Draws all lines from the origin at the top of a frame whose text area is clear.
void DrawAll(Frame F) {
  RunReader rr(F->text, F->org);
  F->trailer->next = F->trailer;
  AppendLines(F, F->trailer, rr, F->Y + FirstBase(F));
}

// The last displayed line, its start and baseline (absolute); the trailer
// when there are none.
Line LastLine(Frame F, LONGINT& start, int& y) {
  Line last = F->trailer;
  LONGINT s = F->org;
  start = F->org;
  y = F->Y + FirstBase(F) + lsp;
  for (Line L = F->trailer->next; L != F->trailer; L = L->next) {
    start = s;
    s += L->len;
    y -= lsp;
    last = L;
  }
  return last;
}

// Draws further lines below the last displayed one while they fit.
void Fill(Frame F) {
  LONGINT start;
  int y;
  Line last = LastLine(F, start, y);
  if (last == F->trailer) {
    RunReader rr(F->text, F->org);
    AppendLines(F, F->trailer, rr, F->Y + FirstBase(F));
  } else if (!last->eot) {
    RunReader rr(F->text, start + last->len);
    AppendLines(F, last, rr, y - lsp);
  }
}

// The position after the last displayed line.
LONGINT DisplayedEnd(Frame F) {
  LONGINT end = F->org;
  for (Line l = F->trailer->next; l != F->trailer; l = l->next) end += l->len;
  return end;
}

// Is pos on a displayed line?
bool Displayed(Frame F, LONGINT pos) {
  if (NoLines(F) || pos < F->org) return false;
  LONGINT start;
  int y;
  Line last = LastLine(F, start, y);
  return pos <= LineLimit(last, start);
}

void DrawBar(Frame F, int y, int h) {
  if (HasBar(F) && h > 0)
    Display::ReplConst(BarColor, I(F->X + barW - 1), I(y), 1, I(h), Display::replace);
}

// ---- Marks

void DrawMark(Frame F, INTEGER state, INTEGER col) {
  if (!HasBar(F) || F->H <= 0) return;
  if (state > 0) {
    Display::ReplConst(col, F->X, I(F->Y + F->H - 1 - F->markH), markW, 1, Display::replace);
  } else if (state < 0 && F->H > 15) {
    Display::CopyPattern(col, Display::downArrow, F->X, F->Y, Display::paint);
  }
}

INTEGER MarkHeight(Frame F) {
  HUGEINT h = static_cast<HUGEINT>(F->H) * F->org / (static_cast<HUGEINT>(F->text->len) + 1);
  return I(h);
}

// Caret and selection are taken away before pixels move and shown again
// afterwards where their positions are still displayed.
struct Shown {
  bool car, sel;
};

Shown HideMarks(Frame F) {
  Shown s{F->car, F->sel};
  RemoveCaret(F);
  RemoveSelection(F);
  Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
  return s;
}

void ShowMarks(Frame F, Shown s) {
  if (s.car && Displayed(F, F->carloc.pos)) {
    LocatePos(F, F->carloc.pos, F->carloc);
    FlipCaret(F);
    F->car = true;
  }
  if (s.sel && Displayed(F, F->selbeg.pos)) {
    LocatePos(F, F->selbeg.pos, F->selbeg);
    LocatePos(F, F->selend.pos, F->selend);
    FlipSelection(F, F->selbeg, F->selend);
    F->sel = true;
  }
}

// Moves the stored positions of caret and selection after a change before the origin.
void ShiftLoc(Location& loc, LONGINT delta) {
  loc.org += delta;
  loc.pos += delta;
}

// Selection bands and underlines.
void Band(Frame F, int x, int y, int w, int h) {
  if (w > 0 && h > 0) ReplConst(FullColor, F, I(F->X + x), I(F->Y + y), I(w), I(h), Display::invert);
}

void Underline(Frame F, int x, int y, int w) { Band(F, x, y - dsr, w, 2); }

void Arrow(INTEGER X, INTEGER Y) { Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, X, Y); }

// One poll of a tracking loop: the mouse state, the keys seen so far, the arrow.
void Poll(SET& k, INTEGER& X, INTEGER& Y, SET& seen) {
  Input::Mouse(k, X, Y);
  seen |= k;
  Arrow(X, Y);
}

// Scrolls so that newEnd, which lies at most a few hundred characters after
// the displayed lines, comes into sight: the frame moves up by as many lines
// as newEnd lies below the last one.
void ScrollTo(Frame F, LONGINT newEnd) {
  LONGINT end = DisplayedEnd(F);
  int below = 1;  // newEnd's line, counted from the first line after the frame
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, F->text, end);
  for (LONGINT p = end; p < newEnd; ++p) {
    Texts::Read(R, ch);
    if (R.eot) break;
    if (ch == CR) ++below;
  }
  // The new origin is the start of line `below` counted from the first line.
  LONGINT org = F->org;
  Line L = F->trailer->next;
  int k = 0;
  while (k < below && L != F->trailer) {
    org += L->len;
    L = L->next;
    ++k;
  }
  if (k < below) {
    Texts::OpenReader(R, F->text, org);
    while (k < below) {
      Texts::Read(R, ch);
      if (R.eot) break;
      ++org;
      if (ch == CR) ++k;
    }
  }
  Show(F, org);
}

}  // namespace

// ---- Helpers

INTEGER Min(INTEGER a, INTEGER b) { return a < b ? a : b; }
INTEGER Max(INTEGER a, INTEGER b) { return a > b ? a : b; }

void ReplConst(INTEGER col, Frame F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER m) {
  int r = F->X + F->W;
  if (x + w > r) w = I(r - x);
  if (w > 0 && h > 0) Display::ReplConst(col, x, y, w, h, m);
}

INTEGER Width(Texts::Reader& R, LONGINT n) {
  int w = 0;
  CHAR ch = 0;
  TextRuns::Face face(box);
  for (LONGINT i = 0; i < n; ++i) {
    Texts::Read(R, ch);
    if (R.eot) break;
    face.Enter(R.lib);
    w += face.Get(ch).dx;
  }
  return I(w);
}

void DisplayLine(Frame F, Line L, Texts::Reader& R, INTEGER x, INTEGER y, LONGINT n) {
  RunReader rr(R.text, Texts::Pos(R));
  Layout(F, L, rr, rr.Pos() - n, x, y, INT16_MIN);
  Texts::OpenReader(R, R.text, rr.Pos());
}

LONGINT Validate(Texts::Text T, LONGINT org) {
  if (org > T->len) org = T->len;
  if (org <= 0) return 0;
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, T, org - 1);
  Texts::Read(R, ch);
  if (ch == CR) return org;
  LONGINT p = std::max<LONGINT>(org - 100, 0);
  Texts::OpenReader(R, T, p);
  while (p < org) {
    Texts::Read(R, ch);
    ++p;
    if (ch == CR) return p;
  }
  return org;
}

void Mark(Frame F, INTEGER m) {
  if (F->mark == m) return;
  DrawMark(F, F->mark, F->col);
  F->mark = m;
  DrawMark(F, m, MarkColor);
}

void UpdateMark(Frame F) {
  INTEGER h = MarkHeight(F);
  if (h == F->markH) return;
  if (F->mark > 0) {
    DrawMark(F, 1, F->col);
    F->markH = h;
    DrawMark(F, 1, MarkColor);
  } else {
    F->markH = h;
  }
}

// ---- Construction

void Open(Frame F, Objects::Handler handle, Texts::Text T, LONGINT org, INTEGER col, INTEGER l,
          INTEGER r, INTEGER t, INTEGER b, INTEGER ls) {
  F->handle = handle;
  F->text = T;
  F->org = org;
  F->col = col;
  F->left = l;
  F->right = r;
  F->top = t;
  F->bot = b;
  F->lsp = ls;
  F->markH = 0;
  F->mark = 0;
  F->car = false;
  F->sel = false;
  F->time = 0;
  F->trailer = new LineDesc();
  F->trailer->next = F->trailer;
}

Frame NewText(Texts::Text T, LONGINT org) {
  Frame F = new FrameDesc();
  Open(F, &Handle, T, org, TextBG, left, right, top, bot, lsp);
  return F;
}

Texts::Text Menu(const char* name, const char* commands) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::WriteString(W, name);
  Texts::WriteString(W, " | ");
  Texts::WriteString(W, commands);
  Texts::Append(T, W.buf);
  return T;
}

Frame NewMenu(const char* name, const char* commands) {
  Frame F = new FrameDesc();
  Open(F, &Handle, Menu(name, commands), 0, MenuBG, I(left / 4), 0, 1, 0, lsp);
  return F;
}

Texts::Text Text(const char* name) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, name != nullptr ? name : "");
  return T;
}

void ShowText(const char* title, Texts::Text T, INTEGER Wd, INTEGER H) {
  (void)H;
  char name[128] = {0}, menu[256] = {0};
  int i = 0;
  while (title[i] != 0 && title[i] != '|' && i < 127) {
    name[i] = title[i];
    ++i;
  }
  name[i] = 0;
  // Blanks around the bar belong to neither part: the menu puts its own.
  for (int k = i - 1; k >= 0 && name[k] == ' '; --k) name[k] = 0;
  while (title[i] != 0 && title[i] != '|') ++i;
  bool hasMenu = false;
  if (title[i] == '|') {
    const char* m = title + i + 1;
    while (*m == ' ') ++m;
    COPY(m, menu);
    hasMenu = true;
  }
  INTEGER X = 0, Y = 0;
  LONGINT start = 0;
  // The track is chosen on the display of the viewer the command came from.
  INTEGER DX = Tavlin::Par != nullptr && Tavlin::Par->vwr != nullptr ? Tavlin::Par->vwr->X : 0;
  if (T == Tavlin::Log) {
    Tavlin::AllocateSystemViewer(DX, X, Y);
    if (!hasMenu) COPY("System.Clear Edit.Locate Edit.Search Edit.Store", menu);
    start = std::max<LONGINT>(T->len - 200, 0);
  } else {
    if (Wd > Display::Width * 3 / 8) Tavlin::AllocateUserViewer(DX, X, Y);
    else Tavlin::AllocateSystemViewer(DX, X, Y);
    if (!hasMenu) COPY("System.Close System.Copy System.Grow Edit.Search Edit.Store", menu);
  }
  MenuViewers::New(NewMenu(name, menu), NewText(T, start), menuH, X, Y);
}

void ReplaceSystemEditor() { Tavlin::OpenText = &ShowText; }

// ---- Display operations

void Restore(Frame F) {
  Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
  // Filling takes caret and selection away with everything else.
  F->car = false;
  F->sel = false;
  ClearRect(F, F->X, F->Y, F->W, F->H);
  DrawBar(F, F->Y, F->H);
  F->org = Validate(F->text, F->org);
  DrawAll(F);
  F->markH = MarkHeight(F);
  if (F->mark != 0) DrawMark(F, F->mark, MarkColor);
}

void Suspend(Frame F) { F->trailer->next = F->trailer; }

void Extend(Frame F, INTEGER newY) {
  // A frame of no height shows nothing: lines it still lists are stale.
  if (F->H <= 0) Suspend(F);
  int strip = F->Y - newY;
  ClearRect(F, F->X, newY, F->W, strip);
  DrawBar(F, newY, strip);
  F->H = I(F->H + strip);
  F->Y = newY;
  if (NoLines(F)) F->org = Validate(F->text, F->org);
  Fill(F);
  UpdateMark(F);
}

void Reduce(Frame F, INTEGER newY) {
  F->H = I(F->H - (newY - F->Y));
  F->Y = newY;
  int limit = F->Y + F->bot + dsr;
  int y = F->Y + FirstBase(F);
  Line last = F->trailer;
  Line L = F->trailer->next;
  while (L != F->trailer && y >= limit) {
    last = L;
    L = L->next;
    y -= lsp;
  }
  last->next = F->trailer;
  // Clear what the dropped lines left inside the frame.
  ClearText(F, F->Y, last == F->trailer ? F->Y + F->H : y + lsp - dsr);
  F->markH = MarkHeight(F);
  Mark(F, 1);
}

void Modify(Frame F, INTEGER id, INTEGER dY, INTEGER Y, INTEGER H) {
  (void)H;
  Mark(F, 0);
  RemoveCaret(F);
  RemoveSelection(F);
  if (id == Display::extend) {
    if (dY > 0) {
      if (F->H > 0) Display::CopyBlock(F->X, F->Y, F->W, F->H, F->X, I(F->Y + dY), Display::replace);
      F->Y = I(F->Y + dY);
    }
    Extend(F, Y);
  } else {
    Reduce(F, I(Y + dY));
    if (dY > 0) {
      if (F->H > 0) Display::CopyBlock(F->X, F->Y, F->W, F->H, F->X, Y, Display::replace);
      F->Y = Y;
    }
  }
  if (F->H > 0) Mark(F, 1);
}

void Show(Frame F, LONGINT pos) {
  if (NoLines(F)) return;
  pos = Validate(F->text, pos);
  if (pos == F->org) return;
  Shown shown = HideMarks(F);
  // Is pos the start of a displayed line below the first?
  LONGINT start = F->org;
  int y = F->Y + FirstBase(F);
  Line L = F->trailer->next;
  int k = 0;
  while (L != F->trailer && start < pos) {
    start += L->len;
    L = L->next;
    y -= lsp;
    ++k;
  }
  if (pos > F->org && start == pos && L != F->trailer) {
    // Move the lines from L on up to the top by one copy, then fill in below.
    LONGINT s;
    int ylast;
    LastLine(F, s, ylast);
    int dy = k * lsp, x0 = TextLeft(F), bottom = ylast - dsr;
    Display::CopyBlock(I(x0), I(bottom), I(F->X + F->W - x0), I(y - dsr + lsp - bottom), I(x0),
                       I(bottom + dy), Display::replace);
    ClearText(F, F->Y, bottom + dy);
    F->trailer->next = L;
    F->org = pos;
    Fill(F);
    UpdateMark(F);
  } else {
    Mark(F, 0);
    ClearText(F, F->Y, F->Y + F->H);
    F->org = pos;
    DrawAll(F);
    F->markH = MarkHeight(F);
    Mark(F, 1);
  }
  ShowMarks(F, shown);
}

namespace {

// The ends of the lines an update leaves from the line holding its start on,
// told by the old lines so that only the inserted stretch is searched: the
// line that held beg has no CR before beg, the one that held end none after
// end but its own, and the lines after that are unchanged.
class ChangedLines {
 public:
  ChangedLines(Texts::Text T, LONGINT beg, LONGINT newEnd) : rr_(T, beg), beg_(beg), newEnd_(newEnd) {}
  // The old line that held end now ends at sync; follow is the ring after it.
  void Sync(LONGINT sync, bool eot, Line follow, Line trailer) {
    sync_ = sync;
    syncEot_ = eot;
    follow_ = follow;
    trailer_ = trailer;
    followStart_ = sync;
  }
  // The end of the line that starts at p, a line start at or after the start
  // of the line holding beg; lines are asked for in text order.
  LineEnd End(LONGINT p) {
    if (p < newEnd_) {
      LONGINT from = std::max(p, beg_);
      if (rr_.Pos() != from) rr_.Seek(from);
      if (rr_.SkipLine(newEnd_)) return {rr_.Pos(), false};
    }
    if (sync_ < 0) return {};
    if (p < sync_ || syncEot_) return {sync_, syncEot_};
    while (follow_ != trailer_ && followStart_ < p) {
      followStart_ += follow_->len;
      follow_ = follow_->next;
    }
    if (follow_ != trailer_ && followStart_ == p) return {p + follow_->len, follow_->eot};
    return {};
  }

 private:
  RunReader rr_;
  LONGINT beg_, newEnd_;
  LONGINT sync_ = -1, followStart_ = 0;
  bool syncEot_ = false;
  Line follow_ = nullptr, trailer_ = nullptr;
};

}  // namespace

namespace {

// The displayed lines an update touches, before the change: the line holding
// its start and the one holding its end (the trailer when that lies beyond the
// displayed lines), with their starts and baselines (absolute).
struct Touched {
  Line Lb;
  LONGINT startB;
  int yB;
  Line Le;
  LONGINT startE;
  int yE;
};

Touched FindTouched(Frame F, LONGINT beg, LONGINT end) {
  Touched t{F->trailer->next, F->org, F->Y + FirstBase(F), nullptr, 0, 0};
  while (!Holds(t.Lb, t.startB, beg)) {
    t.startB += t.Lb->len;
    t.Lb = t.Lb->next;
    t.yB -= lsp;
  }
  t.Le = t.Lb;
  t.startE = t.startB;
  t.yE = t.yB;
  while (t.Le != F->trailer && !Holds(t.Le, t.startE, end)) {
    t.startE += t.Le->len;
    t.Le = t.Le->next;
    t.yE -= lsp;
  }
  return t;
}

// Moves the unchanged lines from follow on, which now begin at syncPos, by
// one copy to the baseline yNew where the changed lines will end, before
// anything is drawn over the place they leave. Returns the last of them that
// stays in the frame; nullptr when they come to lie outside it (they are then
// drawn anew with the rest).
Line MoveFollowing(Frame F, const Touched& t, ChangedLines& lines, Line follow, LONGINT syncPos, int& yNew) {
  const int limit = F->Y + F->bot + dsr, yFollow = t.yE - lsp;
  const int room = (t.yB - limit) / lsp;  // lines that fit below the one holding beg
  int n = 0;
  LONGINT p = t.startB;
  while (p < syncPos && n <= room) {
    p = lines.End(p).end;
    ++n;
  }
  yNew = t.yB - n * lsp;
  if (p != syncPos || yNew < limit) return nullptr;
  int m = 0;
  Line last = follow;
  for (Line L = follow; L != F->trailer && yNew - m * lsp >= limit; L = L->next) {
    last = L;
    ++m;
  }
  if (yNew != yFollow) {
    int x = TextLeft(F), right = F->X + F->W, bottom = yFollow - (m - 1) * lsp - dsr;
    Display::CopyBlock(I(x), I(bottom), I(right - x), I(m * lsp), I(x), I(bottom + yNew - yFollow),
                       Display::replace);
  }
  return last;
}

// Draws the line holding beg anew from the x of beg on; characters before it
// that reach into that part are drawn again through a clip. rr is left at the
// next line.
void RedrawFrom(Frame F, const Touched& t, LONGINT beg, RunReader& rr, LineEnd end) {
  const int right = F->X + F->W;
  int x0 = PenAfter(F, t.startB, beg - t.startB);
  int xs = std::max(TextLeft(F), x0 - lsp);
  LONGINT cx, cy, cw, ch;
  Display::GetClip(cx, cy, cw, ch);
  Display::AdjustClip(xs, t.yB - dsr, right - xs, lsp);
  ClearRect(F, xs, t.yB - dsr, right - xs, lsp);
  Layout(F, t.Lb, rr, t.startB, F->X + F->left, t.yB, xs, end);
  Display::SetClip(cx, cy, cw, ch);
}

}  // namespace

void Update(Frame F, LONGINT beg, LONGINT end, LONGINT len) {
  LONGINT delta = len - (end - beg);
  if (end < F->org) {
    // Only the origin and the positions kept for caret and selection move.
    F->org += delta;
    ShiftLoc(F->carloc, delta);
    ShiftLoc(F->selbeg, delta);
    ShiftLoc(F->selend, delta);
    UpdateMark(F);
    return;
  }
  if (NoLines(F)) {
    if (beg < F->org) F->org = beg;
    UpdateMark(F);
    return;
  }
  if (beg >= F->org && !Displayed(F, beg)) {
    UpdateMark(F);
    return;
  }
  RemoveCaret(F);
  RemoveSelection(F);
  Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
  // Below the strip of the last line the frame is clear.
  LONGINT lastStart;
  int yLast;
  LastLine(F, lastStart, yLast);
  const int clearBelow = yLast - dsr;
  if (beg < F->org) {
    F->trailer->next->len += F->org - beg;
    F->org = beg;
  }
  const Touched t = FindTouched(F, beg, end);
  ChangedLines lines(F->text, beg, beg + len);
  Line follow = nullptr, last = nullptr;  // the unchanged lines after the changed ones
  LONGINT syncPos = 0;                    // where they now begin
  int yNew = 0;                           // their first baseline after the change
  if (t.Le != F->trailer) {
    syncPos = t.startE + t.Le->len + delta;
    lines.Sync(syncPos, t.Le->eot, t.Le->next, F->trailer);
    if (!t.Le->eot && t.Le->next != F->trailer) {
      follow = t.Le->next;
      last = MoveFollowing(F, t, lines, follow, syncPos, yNew);
    }
  }
  RunReader rr(F->text, t.startB);
  RedrawFrom(F, t, beg, rr, lines.End(t.startB));

  // The changed lines after it, down to the unchanged ones or the bottom.
  const int limit = F->Y + F->bot + dsr;
  LONGINT pos = t.startB + t.Lb->len;
  int y = t.yB - lsp;
  Line tail = t.Lb;
  while (!tail->eot && y >= limit && !(last != nullptr && pos >= syncPos)) {
    Line L = new LineDesc();
    ClearStrip(F, y);
    Layout(F, L, rr, pos, F->X + F->left, y, INT16_MIN, lines.End(pos));
    tail->next = L;
    tail = L;
    pos += L->len;
    y -= lsp;
  }
  if (last != nullptr) {
    tail->next = follow;
    if (yNew != t.yE - lsp) {
      // Lines that moved up leave room at the bottom for further ones.
      last->next = F->trailer;
      LastLine(F, lastStart, yLast);
      ClearText(F, F->Y, yLast - dsr);
      Fill(F);
    }
  } else {
    tail->next = F->trailer;
    ClearText(F, std::max<int>(F->Y, clearBelow), y + lsp - dsr);
  }

  // Newly inserted text just below the frame is brought into sight.
  LONGINT newEnd = beg + len, shownEnd = DisplayedEnd(F);
  if (newEnd >= shownEnd && newEnd - shownEnd <= 499 && !Displayed(F, newEnd)) ScrollTo(F, newEnd);
  UpdateMark(F);
}

// ---- Locating

void LocateLine(Frame F, INTEGER y, Location& loc) {
  LONGINT org = F->org;
  int cy = FirstBase(F);
  Line L = F->trailer->next;
  while (cy > y + dsr && L->next != F->trailer) {
    org += L->len;
    L = L->next;
    cy -= lsp;
  }
  loc.org = org;
  loc.lin = L;
  loc.y = I(cy);
  loc.pos = org;
  loc.x = F->left;
  loc.dx = 0;
}

namespace {

// Locates the line of y into loc and hands each of its characters to visit
// (position, left edge, character, width) until visit returns false, the
// line ends, or the pen reaches bound: the pen moves by every character's
// advance, also past the cut, so the walk costs what the frame shows, not the
// line's length. pos and cx tell where the walk ended. False when F shows no
// lines.
template <typename Visit>
bool WalkLine(Frame F, INTEGER y, Location& loc, LONGINT& pos, int& cx, int bound, Visit visit) {
  LocateLine(F, y, loc);
  Line L = loc.lin;
  if (L == F->trailer) return false;
  RunReader rr(F->text, loc.org);
  CHAR ch = 0;
  cx = F->left;
  pos = loc.org;
  LONGINT limit = LineLimit(L, loc.org);
  while (pos < limit && cx < bound && rr.Next(ch)) {
    INTEGER dx = I(rr.Looks().Get(ch).dx);
    if (!visit(pos, cx, ch, dx)) return true;
    cx += dx;
    ++pos;
  }
  return true;
}

}  // namespace

void LocateChar(Frame F, INTEGER x, INTEGER y, Location& loc) {
  LONGINT pos;
  int cx;
  bool found = false;
  // The walk ends at the character under x at the latest.
  if (!WalkLine(F, y, loc, pos, cx, INT32_MAX, [&](LONGINT p, int left, CHAR, INTEGER dx) {
        if (left + dx <= x) return true;
        loc.pos = p;
        loc.x = I(left);
        loc.dx = dx;
        found = true;
        return false;
      }))
    return;
  if (found) return;
  loc.pos = pos;
  loc.x = I(cx);
  loc.dx = eolW;
}

void LocateString(Frame F, INTEGER x, INTEGER y, Location& loc) {
  LONGINT pos;
  int cx;
  bool inWord = false, current = false;
  // No word begins at or left of x beyond it, and the frame shows no more of
  // the word found: its width is wanted only as far as the frame's edge.
  int bound = std::max<int>(x + 1, F->W);
  WalkLine(F, y, loc, pos, cx, bound, [&](LONGINT p, int left, CHAR ch, INTEGER dx) {
    if (ORD(ch) > ' ') {
      if (!inWord) {
        if (left > x) return false;
        loc.pos = p;
        loc.x = I(left);
        loc.dx = 0;
        current = true;
      }
      if (current) loc.dx = I(loc.dx + dx);
      inWord = true;
    } else {
      inWord = false;
      current = false;
    }
    return true;
  });
}

void LocatePos(Frame F, LONGINT pos, Location& loc) {
  if (pos < F->org) pos = F->org;
  LONGINT start = F->org;
  int y = FirstBase(F);
  Line L = F->trailer->next;
  while (L->next != F->trailer && pos >= start + L->len) {
    start += L->len;
    L = L->next;
    y -= lsp;
  }
  if (L != F->trailer) {
    LONGINT limit = LineLimit(L, start);
    if (pos > limit) pos = limit;
  } else {
    pos = start;
  }
  loc.org = start;
  loc.lin = L;
  loc.y = I(y);
  loc.pos = pos;
  // x is the true pen up to the frame's edge; beyond it every x draws alike
  // (no caret, bands cut at the edge), so the walk stops there.
  RunReader rr(F->text, start);
  int x = F->left;
  CHAR ch = 0;
  while (rr.Pos() < pos && x < F->W && rr.Next(ch)) x += rr.Looks().Get(ch).dx;
  loc.x = I(x);
  if (rr.Pos() != pos) rr.Seek(pos);
  bool atEnd = !rr.Next(ch) || ch == CR;
  loc.dx = atEnd ? eolW : I(rr.Looks().Get(ch).dx);
}

LONGINT Pos(Frame F, INTEGER X, INTEGER Y) {
  Location loc{};
  LocateChar(F, I(X - F->X), I(Y - F->Y), loc);
  return loc.pos;
}

// ---- Caret

void FlipCaret(Frame F) {
  if (F->carloc.y > 9 && F->carloc.x + 12 < F->W)
    Display::CopyPattern(FullColor, Display::hook, I(F->X + F->carloc.x),
                         I(F->Y + F->carloc.y - 10), Display::invert);
}

void RemoveCaret(Frame F) {
  if (F->car) {
    FlipCaret(F);
    F->car = false;
  }
}

void Defocus(Frame F) { RemoveCaret(F); }

void SetCaret(Frame F, LONGINT pos) {
  RemoveCaret(F);
  if (NoLines(F)) return;
  if (!Displayed(F, pos)) {
    Show(F, pos - 100);
    if (!Displayed(F, pos)) return;
  }
  LocatePos(F, pos, F->carloc);
  FlipCaret(F);
  F->car = true;
}

void GetCaret(Frame F, Tavlin::CaretMsg& msg) {
  if (!F->car) return;
  msg.car = F;
  msg.text = F->text;
  msg.pos = F->carloc.pos;
  msg.res = 0;
}

void TrackCaret(Frame F, INTEGER X, INTEGER Y, SET& keys) {
  keys = 0;
  if (NoLines(F)) return;
  LocateChar(F, I(X - F->X), I(Y - F->Y), F->carloc);
  FlipCaret(F);
  F->car = true;
  SET k = 0;
  do {
    Poll(k, X, Y, keys);
    Location loc{};
    LocateChar(F, I(X - F->X), I(Y - F->Y), loc);
    if (loc.pos != F->carloc.pos) {
      FlipCaret(F);
      F->carloc = loc;
      FlipCaret(F);
    }
  } while (k != 0);
}

// ---- Selection

void FlipSelection(Frame F, const Location& beg, const Location& end) {
  int h = selH;
  if (beg.lin == end.lin) {
    Band(F, beg.x, beg.y - 2, end.x - beg.x, h);
    return;
  }
  Band(F, beg.x, beg.y - 2, F->left + beg.lin->wid - beg.x, h);
  int y = beg.y - lsp;
  for (Line L = beg.lin->next; L != end.lin && L != F->trailer; L = L->next) {
    Band(F, F->left, y - 2, L->wid, h);
    y -= lsp;
  }
  Band(F, F->left, end.y - 2, end.x - F->left, h);
}

void RemoveSelection(Frame F) {
  if (F->sel) {
    FlipSelection(F, F->selbeg, F->selend);
    F->sel = false;
  }
}

void SetSelection(Frame F, LONGINT beg, LONGINT end) {
  RemoveSelection(F);
  if (NoLines(F)) return;
  if (!Displayed(F, beg)) Show(F, beg);
  if (!Displayed(F, beg)) return;
  LocatePos(F, beg, F->selbeg);
  LocatePos(F, beg < end ? end : beg + 1, F->selend);
  FlipSelection(F, F->selbeg, F->selend);
  F->time = Tavlin::SelectionTime();
  F->sel = true;
}

namespace {

// Joins the selection of F to an answer on the same text from another frame:
// F's part before it when F's selection runs to F's last position, F's part
// after it when F's selection starts at F's origin.
void JoinSelection(Frame F, Tavlin::SelectMsg& msg) {
  LONGINT lastShown = Pos(F, I(F->X + F->W), F->Y);
  if (F->selbeg.pos < msg.beg && F->selend.pos >= lastShown) msg.beg = F->selbeg.pos;
  if (msg.end < F->selend.pos && F->selbeg.pos == F->org) msg.end = F->selend.pos;
  msg.end = std::min<LONGINT>(msg.end, F->text->len);
}

}  // namespace

void GetSelection(Frame F, Tavlin::SelectMsg& msg) {
  if (!F->sel) return;
  if (msg.time < F->time) {
    // An older answer on the same text from another frame is joined to this
    // one, so the result does not depend on the order the frames are asked in.
    auto* G = msg.text == F->text ? AS<Frame>(msg.sel) : nullptr;
    msg.time = F->time;
    msg.text = F->text;
    msg.sel = F;
    msg.beg = F->selbeg.pos;
    msg.end = std::min<LONGINT>(F->selend.pos, F->text->len);
    if (G != nullptr && G != F && G->sel && G->text == F->text) JoinSelection(G, msg);
  } else if (msg.text == F->text) {
    // The selection goes on in the frame above or below this one.
    JoinSelection(F, msg);
  }
}

void TrackSelection(Frame F, INTEGER X, INTEGER Y, SET& keys) {
  keys = 0;
  if (NoLines(F)) return;
  bool wasOne = false;
  if (F->sel) {
    wasOne = F->selend.pos == F->selbeg.pos + 1;
    FlipSelection(F, F->selbeg, F->selend);
    F->sel = false;
  }
  Location loc{};
  LocateChar(F, I(X - F->X), I(Y - F->Y), loc);
  if (wasOne && loc.pos == F->selbeg.pos) {
    LocatePos(F, loc.org, F->selbeg);
  } else {
    F->selbeg = loc;
  }
  LocatePos(F, loc.pos + 1, F->selend);
  if (F->selend.pos <= F->selbeg.pos) LocatePos(F, F->selbeg.pos + 1, F->selend);
  FlipSelection(F, F->selbeg, F->selend);
  F->sel = true;
  keys = 0;
  SET k = 0;
  do {
    Poll(k, X, Y, keys);
    LocateChar(F, I(X - F->X), I(Y - F->Y), loc);
    LONGINT p = loc.pos < F->selbeg.pos ? F->selbeg.pos : loc.pos;
    Location e{};
    LocatePos(F, p + 1, e);
    if (e.pos != F->selend.pos) {
      // Invert only the band between the old and the new end.
      if (e.pos > F->selend.pos) FlipSelection(F, F->selend, e);
      else FlipSelection(F, e, F->selend);
      F->selend = e;
    }
  } while (k != 0);
  SET mods = 0;
  Input::KeyState(mods);
  if (IN(Input::shift, mods)) {
    // The most recent selection elsewhere: this frame's own, being replaced, does not count.
    Tavlin::SelectMsg M{};
    M.id = Tavlin::get;
    M.time = -1;
    F->sel = false;
    Display::Broadcast(M);
    F->sel = true;
    if (M.time > 0 && M.text == F->text && M.sel != F && IS<FrameDesc>(M.sel)) {
      LONGINT b = std::min(M.beg, F->selbeg.pos), e = std::max(M.end, F->selend.pos);
      FlipSelection(F, F->selbeg, F->selend);
      LocatePos(F, b, F->selbeg);
      LocatePos(F, e, F->selend);
      FlipSelection(F, F->selbeg, F->selend);
      Tavlin::SelectMsg S{};
      S.F = M.sel;
      S.id = Tavlin::set;
      S.sel = M.sel;
      S.text = F->text;
      S.beg = b;
      S.end = e;
      Display::Broadcast(S);
    }
  }
  F->time = Tavlin::SelectionTime();
}

void RemoveMarks(Frame F) {
  RemoveCaret(F);
  RemoveSelection(F);
}

void Neutralize(Frame F) { RemoveMarks(F); }

// ---- Tracking lines and words

void TrackLine(Frame F, INTEGER X, INTEGER Y, LONGINT& org, SET& keys) {
  org = -1;
  keys = 0;
  if (NoLines(F)) return;
  Location old{}, loc{};
  LocateLine(F, I(Y - F->Y), old);
  Underline(F, F->left, old.y, old.lin->wid);
  SET k = 0;
  do {
    Poll(k, X, Y, keys);
    LocateLine(F, I(Y - F->Y), loc);
    if (loc.org != old.org) {
      Underline(F, F->left, old.y, old.lin->wid);
      old = loc;
      Underline(F, F->left, old.y, old.lin->wid);
    }
  } while (k != 0);
  Underline(F, F->left, old.y, old.lin->wid);
  org = old.org;
}

void TrackWord(Frame F, INTEGER X, INTEGER Y, LONGINT& pos, SET& keys) {
  pos = -1;
  keys = 0;
  if (NoLines(F)) return;
  Location old{}, loc{};
  LocateString(F, I(X - F->X), I(Y - F->Y), old);
  Underline(F, old.x, old.y, old.dx);
  SET k = 0;
  do {
    Poll(k, X, Y, keys);
    LocateString(F, I(X - F->X), I(Y - F->Y), loc);
    if (loc.pos != old.pos || loc.y != old.y) {
      Underline(F, old.x, old.y, old.dx);
      old = loc;
      Underline(F, old.x, old.y, old.dx);
    }
  } while (k != 0);
  Underline(F, old.x, old.y, old.dx);
  pos = old.pos;
}

// ---- Editing and commands

LONGINT LineLen(Texts::Reader& R) {
  LONGINT start = Texts::Pos(R);
  RunReader rr(R.text, start);
  rr.SkipLine();
  Texts::OpenReader(R, R.text, rr.Pos());
  CHAR ch = 0;
  Texts::Read(R, ch);
  return rr.Pos() - start;
}

void CallCmd(const char* name, Frame F, LONGINT pos, BOOLEAN new_) {
  Tavlin::ParList par = new Tavlin::ParRec();
  par->vwr = Viewers::This(F->X, F->Y);
  par->frame = F;
  par->text = F->text;
  par->pos = pos;
  INTEGER res = 0;
  Tavlin::Call(name, par, new_, res);
  if (res > 0) {
    Texts::WriteString(W, "Call error: ");
    Texts::WriteString(W, Modules::resMsg);
    Texts::WriteLn(W);
    // Without a log the message is dropped, so it cannot end up in a menu text.
    if (!Report::ToLog(W)) Texts::OpenBuf(W.buf);
  }
}

void Call(Frame F, LONGINT pos, BOOLEAN new_) {
  Texts::Scanner S;
  Texts::OpenScanner(S, F->text, pos);
  Texts::Scan(S);
  if (S.class_ == Texts::Name && S.line == 0) {
    // The parameters begin right after the name, also when blanks preceded it.
    Texts::Reader R;
    CHAR ch = ' ';
    Texts::OpenReader(R, F->text, pos);
    LONGINT start = pos;
    for (;;) {
      Texts::Read(R, ch);
      if (R.eot || ORD(ch) > ' ') break;
      ++start;
    }
    CallCmd(S.s, F, start + S.len, new_);
  }
}

void CopyOver(Frame F, Texts::Text T, LONGINT beg, LONGINT end) {
  if (!F->car || T == nullptr || end <= beg) return;
  Texts::Buffer B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  Texts::Save(T, beg, end, B);
  LONGINT pos = F->carloc.pos, n = B->len;
  Texts::Insert(F->text, pos, B);
  SetCaret(F, pos + n);
}

void Recall(Frame F) {
  if (!F->car) return;
  Texts::Buffer B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  Texts::Recall(B);
  LONGINT pos = F->carloc.pos, n = B->len;
  Texts::Insert(F->text, pos, B);
  SetCaret(F, pos + n);
}

void Write(Frame F, CHAR ch, Objects::Library lib, INTEGER col, INTEGER voff) {
  if (!F->car) return;
  LONGINT pos = F->carloc.pos;
  int c = ORD(ch);
  if (Tavlin::IsBackspace(c)) {
    if (pos > F->org) {
      Texts::Delete(F->text, pos - 1, pos);
      SetCaret(F, pos - 1);
    }
  } else if (c == Tavlin::keyRight) {
    if (pos < F->text->len) SetCaret(F, pos + 1);
  } else if (c == Tavlin::keyLeft) {
    if (pos > 0) SetCaret(F, pos - 1);
  } else if ((c >= Tavlin::keyControlLo && c <= Tavlin::keyControlHi) || c == Tavlin::keyUp ||
             c == Tavlin::keyDown || c >= Tavlin::keyF0) {
    // Function keys and vertical arrows are not typed.
  } else {
    Texts::SetFont(KW, lib != nullptr ? lib : Fonts::Default);
    Texts::SetColor(KW, static_cast<BYTE>(col));
    Texts::SetOffset(KW, static_cast<SHORTINT>(voff));
    Texts::Write(KW, ch);
    Texts::Insert(F->text, pos, KW.buf);
    SetCaret(F, pos + 1);
  }
}

void Edit(Frame F, INTEGER X, INTEGER Y, SET keys) {
  Arrow(X, Y);
  if (X < F->X + std::min(F->left, barW)) {
    // The scroll bar.
    if (IN(Input::middle, keys) || IN(Input::right, keys)) {
      SET sum = keys, k = keys;
      do {
        Poll(k, X, Y, sum);
      } while (k != 0);
      if (IN(Input::left, sum)) {
        if (IN(Input::right, sum)) return;
        RemoveMarks(F);
        Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
        Show(F, F->text->len);
        return;
      }
      RemoveMarks(F);
      Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
      LONGINT p;
      if (IN(Input::right, sum) || Y >= F->Y + F->H) {
        p = IN(Input::middle, sum) ? 0 : std::max<LONGINT>(F->org - static_cast<LONGINT>(F->H) * 25 / lsp, 0);
      } else {
        p = F->H > 0 ? static_cast<LONGINT>(static_cast<HUGEINT>(F->Y + F->H - Y) * F->text->len / F->H) : 0;
      }
      Show(F, p);
    } else if (IN(Input::left, keys)) {
      LONGINT org;
      SET sum = 0;
      TrackLine(F, X, Y, org, sum);
      if (org >= 0 && !IN(Input::right, sum)) {
        RemoveMarks(F);
        Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
        Show(F, org);
      }
    }
    return;
  }
  if (IN(Input::right, keys)) {
    SET sum = 0;
    TrackSelection(F, X, Y, sum);
    if (!F->sel) return;
    Texts::Text T;
    LONGINT beg, end;
    if (IN(Input::left, sum) && !IN(Input::middle, sum)) {
      if (Params::Selection(T, beg, end)) {
        Texts::Delete(T, beg, end);
        Tavlin::Defocus();
        SetCaret(F, beg);
      }
    } else if (IN(Input::middle, sum) && !IN(Input::left, sum)) {
      if (Params::Selection(T, beg, end)) {
        Tavlin::ConsumeMsg M{};
        M.text = T;
        M.beg = beg;
        M.end = end;
        Display::Broadcast(M);
      }
    }
  } else if (IN(Input::middle, keys)) {
    LONGINT pos;
    SET sum = 0;
    TrackWord(F, X, Y, pos, sum);
    if (IN(Input::right, sum)) {
      if (pos >= 0 && !IN(Input::left, sum)) CallCmd("Edit.Open", F, pos, false);
    } else if (pos >= 0) {
      Call(F, pos, IN(Input::left, sum));
    }
  } else if (IN(Input::left, keys)) {
    Tavlin::Defocus();
    SET sum = 0;
    TrackCaret(F, X, Y, sum);
    if (!F->car) return;
    Texts::Text T;
    LONGINT beg, end;
    if (IN(Input::middle, sum) && !IN(Input::right, sum)) {
      if (Params::Selection(T, beg, end)) CopyOver(F, T, beg, end);
    } else if (IN(Input::right, sum) && !IN(Input::middle, sum)) {
      if (Params::Selection(T, beg, end)) {
        Texts::Reader R;
        CHAR ch = 0;
        Texts::OpenReader(R, F->text, F->carloc.pos);
        Texts::Read(R, ch);
        if (R.lib != nullptr && IS<Fonts::FontDesc>(R.lib))
          Texts::ChangeLooks(T, beg, end, SETOF(Texts::font) | SETOF(Texts::color) | SETOF(Texts::offset), R.lib, R.col, R.voff);
      }
    }
  }
}

void GetAttr(Frame F, char* s, int cap) {
  Texts::Scanner S;
  Texts::OpenScanner(S, F->text, 0);
  Texts::Scan(S);
  COPY(S.s, s, std::min(cap, 64));
}

void Copy(Frame F, Frame& copy) {
  copy = new FrameDesc();
  Open(copy, F->handle, F->text, F->org, F->col, F->left, F->right, F->top, F->bot, F->lsp);
}

void Handle(Objects::Object obj, Objects::ObjMsg& msg) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* u = AS<Texts::UpdateMsg*>(&msg)) {
    if (u->text == F->text) Update(F, u->beg, u->end, u->len);
  } else if (auto* in = AS<Tavlin::InputMsg*>(&msg)) {
    if (in->id == Tavlin::track) Edit(F, in->X, in->Y, in->keys);
    else if (in->id == Tavlin::consume && F->car) Write(F, in->ch, in->fnt, in->col, in->voff);
  } else if (auto* c = AS<Tavlin::ControlMsg*>(&msg)) {
    if (c->id == Tavlin::defocus) RemoveCaret(F);
    else if (c->id == Tavlin::neutralize) Neutralize(F);
  } else if (auto* cm = AS<Tavlin::CaretMsg*>(&msg)) {
    if (cm->id == Tavlin::get) GetCaret(F, *cm);
    else if (cm->id == Tavlin::set && cm->car == F && cm->text == F->text) SetCaret(F, cm->pos);
    else if (cm->id == Tavlin::reset && cm->car == F && cm->text == F->text) RemoveCaret(F);
  } else if (auto* sm = AS<Tavlin::SelectMsg*>(&msg)) {
    if (sm->id == Tavlin::get) GetSelection(F, *sm);
    else if (sm->id == Tavlin::set && sm->sel == F && sm->text == F->text) SetSelection(F, sm->beg, sm->end);
    else if (sm->id == Tavlin::reset && sm->sel == F && sm->text == F->text) RemoveSelection(F);
  } else if (auto* con = AS<Tavlin::ConsumeMsg*>(&msg)) {
    if (F->car) CopyOver(F, con->text, con->beg, con->end);
  } else if (IS<Tavlin::RecallMsg>(msg)) {
    Recall(F);
  } else if (auto* mod = AS<Display::ModifyMsg*>(&msg)) {
    if (mod->F == F) Modify(F, mod->id, mod->dY, mod->Y, mod->H);
  } else if (auto* loc = AS<Display::LocateMsg*>(&msg)) {
    // The first frame holding the point answers, with the point relative to
    // its top left corner.
    if (loc->loc == nullptr && F->X <= loc->X && loc->X < F->X + F->W && F->Y <= loc->Y &&
        loc->Y < F->Y + F->H) {
      loc->loc = F;
      loc->u = I(loc->X - F->X);
      loc->v = I(loc->Y - (F->Y + F->H - 1));
      loc->res = 0;
    }
  } else if (auto* a = AS<Objects::AttrMsg*>(&msg)) {
    GetAttr(F, a->s, 64);
    a->class_ = Objects::String;
    a->res = 0;
  } else if (auto* cp = AS<Objects::CopyMsg*>(&msg)) {
    Frame C = nullptr;
    Copy(F, C);
    cp->obj = C;
  } else if (auto* l = AS<Objects::LinkMsg*>(&msg)) {
    l->obj = F->text;
    l->res = 0;
  }
}

// ---- Body

void Body() {
  if (done) return;
  done = true;
  Input::Body();
  Modules::Body();
  Objects::Body();
  Display::Body();
  Viewers::Body();
  Fonts::Body();
  Texts::Body();
  Tavlin::Body();
  MenuViewers::Body();
  Texts::OpenWriter(W);
  Texts::OpenWriter(KW);
  Fonts::Font f = Fonts::Default;
  INTEGER h = f != nullptr ? f->height : 12;
  lsp = h;
  asr = f != nullptr ? f->maxY : 10;
  dsr = f != nullptr ? I(-f->minY) : 2;
  selH = h;
  markW = I(h / 3 * 2);
  eolW = I(h / 2);
  barW = I(h + 2);
  menuH = I(h + 2);
  left = I(barW + h / 2);
  right = I(h / 2);
  top = I(h / 2);
  bot = I(h / 2);
  if (Display::Depth(0) == 1) {
    TextBG = 0;
    MenuBG = 15;
    BarColor = 15;
    MarkColor = 15;
    mode = Display::invert;
  } else {
    TextBG = 14;
    MenuBG = 13;
    BarColor = 13;
    MarkColor = 12;
    mode = Display::paint;
  }
  FullColor = 15;
  static const SET rows[12] = {0x0FFF, 0x0801, 0x0801, 0x0801, 0x0801, 0x0801,
                               0x0801, 0x0801, 0x0801, 0x0801, 0x0801, 0x0FFF};
  box = new Fonts::CharDesc();
  box->dx = 12;
  box->x = 0;
  box->y = -3;
  box->w = 12;
  box->h = 12;
  box->pat = Display::NewPattern(12, 12, rows);
  if (Tavlin::OpenText == nullptr) Tavlin::OpenText = &ShowText;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"ReplaceSystemEditor", &ReplaceSystemEditor}};
  return CommandLookup(name, &Body, table);
}

}  // namespace TextFrames
