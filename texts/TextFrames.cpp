#include "TextFrames.hpp"

#include <algorithm>

#include "kernel/Input.hpp"
#include "kernel/Modules.hpp"
#include "kernel/Objects.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Viewers.hpp"

namespace TextFrames {

INTEGER lsp, asr, dsr, selH, markW, eolW, barW, menuH;
INTEGER left, right, top, bot;
INTEGER TextBG, MenuBG, BarColor, MarkColor, FullColor, mode;
Fonts::Char box;
Texts::Writer W, KW;

namespace {

bool done;
constexpr CHAR CR = 0x0D;

INTEGER I(long v) { return static_cast<INTEGER>(v); }

// ---- Metrics

// The character object for code ch of library lib, the box when there is none.
Fonts::Char Metric(Objects::Library lib, CHAR ch) {
  if (lib != nullptr && IS<Fonts::FontDesc>(lib)) {
    Objects::Object obj = nullptr;
    lib->GetObj(lib, static_cast<INTEGER>(ORD(ch)), obj);
    if (auto* c = dynamic_cast<Fonts::Char>(obj)) return c;
  }
  return box;
}

bool HasBar(Frame F) { return F->left >= barW; }

// Baseline of the first line, relative to F.Y.
int FirstBase(Frame F) { return F->H - F->top - asr; }

bool NoLines(Frame F) { return F->trailer->next == F->trailer; }

// ---- Drawing lines

void ClearRect(Frame F, int x, int y, int w, int h) {
  if (w > 0 && h > 0) ReplConst(F->col, F, I(x), I(y), I(w), I(h), Display::replace);
}

// Draws the line starting at the reader (ch holds its first character) with
// baseline y (absolute) and fills in L.
void DisplayLine(Frame F, Line L, Texts::Reader& R, CHAR& ch, int y) {
  int x = F->X + F->left;
  int right = F->X + F->W;
  LONGINT n = 0;
  bool cut = false;
  while (!R.eot && ch != CR) {
    Fonts::Char m = Metric(R.lib, ch);
    if (!cut && x + m->x + m->w > right) cut = true;
    if (!cut) {
      if (m->pat != nullptr && m->w > 0 && m->h > 0)
        Display::CopyPattern(R.col, m->pat, I(x + m->x), I(y + m->y), mode);
      x += m->dx;
    }
    ++n;
    Texts::Read(R, ch);
  }
  if (!R.eot) {
    ++n;  // the CR
    Texts::Read(R, ch);
  }
  L->len = n;
  L->wid = I(x - F->X - F->left + eolW);
  L->eot = R.eot;
}

// Appends lines after `last` from text position pos with the baseline y
// (absolute) while they fit; closes the ring.
void AppendLines(Frame F, Line last, LONGINT pos, int y) {
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, F->text, pos);
  Texts::Read(R, ch);
  int limit = F->Y + F->bot + dsr;
  while (!(last != F->trailer && last->eot) && y >= limit) {
    Line L = new LineDesc();
    DisplayLine(F, L, R, ch, y);
    last->next = L;
    last = L;
    y -= lsp;
  }
  last->next = F->trailer;
}

// The last displayed line, its start position and baseline (absolute).
Line LastLine(Frame F, LONGINT& start, int& y) {
  Line L = F->trailer;
  start = F->org;
  y = F->Y + FirstBase(F) + lsp;
  LONGINT prevStart = F->org;
  for (Line l = F->trailer->next; l != F->trailer; l = l->next) {
    prevStart = start;
    start += l->len;
    y -= lsp;
    L = l;
  }
  start = L == F->trailer ? F->org : prevStart;
  return L;
}

// The position after the last displayed line.
LONGINT DisplayedEnd(Frame F) {
  LONGINT end = F->org;
  for (Line l = F->trailer->next; l != F->trailer; l = l->next) end += l->len;
  return end;
}

bool LastIsEot(Frame F) {
  LONGINT s;
  int y;
  Line L = LastLine(F, s, y);
  return L != F->trailer && L->eot;
}

bool Displayed(Frame F, LONGINT pos) {
  if (NoLines(F) || pos < F->org) return false;
  LONGINT end = DisplayedEnd(F);
  return pos < end || (pos == end && LastIsEot(F));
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

// Selection bands and underlines.
void Band(Frame F, int x, int y, int w, int h) {
  if (w > 0 && h > 0) ReplConst(FullColor, F, I(F->X + x), I(F->Y + y), I(w), I(h), Display::invert);
}

void Underline(Frame F, const Location& loc, int w) { Band(F, loc.x, loc.y - dsr, w, 2); }

void Arrow(INTEGER X, INTEGER Y) { Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, X, Y); }

// The position after the last character of the line at start with length len.
LONGINT LineLimit(Frame F, Line L, LONGINT start) {
  if (!L->eot) return start + L->len - 1;
  if (L->len == 0) return start;
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, F->text, start + L->len - 1);
  Texts::Read(R, ch);
  return ch == CR ? start + L->len - 1 : start + L->len;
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
  for (LONGINT i = 0; i < n; ++i) {
    Texts::Read(R, ch);
    if (R.eot) break;
    w += Metric(R.lib, ch)->dx;
  }
  return I(w);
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
  // Trailing blanks before the bar belong to neither part.
  for (int k = i - 1; k >= 0 && name[k] == ' '; --k) name[k] = 0;
  bool hasMenu = false;
  if (title[i] == '|') {
    const char* m = title + i + 1;
    while (*m == ' ') ++m;
    COPY(m, menu);
    hasMenu = true;
  }
  INTEGER X = 0, Y = 0;
  LONGINT start = 0;
  Viewers::Viewer mv = Tavlin::MarkedViewer();
  INTEGER DX = mv != nullptr ? mv->X : 0;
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
  ClearRect(F, F->X, F->Y, F->W, F->H);
  DrawBar(F, F->Y, F->H);
  F->org = Validate(F->text, F->org);
  F->trailer->next = F->trailer;
  AppendLines(F, F->trailer, F->org, F->Y + FirstBase(F));
  F->markH = MarkHeight(F);
  if (F->mark != 0) DrawMark(F, F->mark, MarkColor);
}

void Suspend(Frame F) { F->trailer->next = F->trailer; }

void Extend(Frame F, INTEGER newY) {
  int strip = F->Y - newY;
  ClearRect(F, F->X, newY, F->W, strip);
  DrawBar(F, newY, strip);
  F->H = I(F->H + strip);
  F->Y = newY;
  if (NoLines(F)) {
    F->org = Validate(F->text, F->org);
    AppendLines(F, F->trailer, F->org, F->Y + FirstBase(F));
  } else {
    LONGINT start;
    int y;
    Line L = LastLine(F, start, y);
    AppendLines(F, L, start + L->len, y - lsp);
  }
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
  int keptBottom = y + lsp - dsr;
  if (last == F->trailer) keptBottom = F->Y + F->H;
  ClearRect(F, F->X + F->left, F->Y, F->W - F->left, keptBottom - F->Y);
  F->markH = MarkHeight(F);
  Mark(F, 1);
}

void Modify(Frame F, INTEGER id, INTEGER dY, INTEGER Y, INTEGER H) {
  (void)H;
  Mark(F, 0);
  RemoveCaret(F);
  RemoveSelection(F);
  if (id == 1) {
    if (dY > 0 && F->H > 0) {
      Display::CopyBlock(F->X, F->Y, F->W, F->H, F->X, I(F->Y + dY), Display::replace);
      F->Y = I(F->Y + dY);
    } else if (dY > 0) {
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
    // Move the lines from L on up to the top, then fill in below.
    int dy = k * lsp;
    LONGINT s2;
    int ylast;
    LastLine(F, s2, ylast);
    int bottom = ylast - dsr;
    int topOfL = y + asr;
    Mark(F, 0);
    int x0 = F->X + F->left;
    Display::CopyBlock(I(x0), I(bottom), I(F->W - F->left), I(topOfL - bottom), I(x0), I(bottom + dy),
                       Display::replace);
    ClearRect(F, x0, F->Y, F->W - F->left, bottom + dy - F->Y);
    F->trailer->next = L;
    F->org = pos;
    LONGINT st;
    int yl;
    Line last = LastLine(F, st, yl);
    AppendLines(F, last, st + last->len, yl - lsp);
    F->markH = MarkHeight(F);
    Mark(F, 1);
    return;
  }
  Mark(F, 0);
  ClearRect(F, F->X + F->left, F->Y, F->W - F->left, F->H);
  F->org = pos;
  F->trailer->next = F->trailer;
  AppendLines(F, F->trailer, pos, F->Y + FirstBase(F));
  F->markH = MarkHeight(F);
  Mark(F, 1);
}

void Update(Frame F, LONGINT beg, LONGINT end, LONGINT len) {
  LONGINT delta = len - (end - beg);
  if (end < F->org) {
    F->org += delta;
    UpdateMark(F);
    return;
  }
  if (NoLines(F)) {
    if (beg < F->org) F->org = beg;
    UpdateMark(F);
    return;
  }
  bool growFirst = false;
  if (beg < F->org) {
    F->trailer->next->len += F->org - beg;
    F->org = beg;
    growFirst = true;
  }
  LONGINT oldEnd = DisplayedEnd(F);
  if (beg > oldEnd || (beg == oldEnd && !LastIsEot(F))) {
    UpdateMark(F);
    return;
  }
  RemoveCaret(F);
  RemoveSelection(F);
  Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
  // The line holding beg.
  LONGINT start = F->org;
  int y = F->Y + FirstBase(F);
  Line L = F->trailer->next;
  while (L->next != F->trailer && beg >= start + L->len && !(L->eot)) {
    start += L->len;
    L = L->next;
    y -= lsp;
  }
  LONGINT oldLen = L->len;
  BOOLEAN oldEot = L->eot;
  bool within = !growFirst && (end < start + oldLen || (oldEot && end <= start + oldLen));
  // Redraw that line.
  ClearRect(F, F->X + F->left, y - dsr, F->W - F->left, lsp);
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, F->text, start);
  Texts::Read(R, ch);
  Line next = L->next;
  DisplayLine(F, L, R, ch, y);
  if (!(within && L->len == oldLen + delta && L->eot == oldEot)) {
    // The line structure changed: lay out everything below anew.
    ClearRect(F, F->X + F->left, F->Y, F->W - F->left, y - dsr - F->Y);
    AppendLines(F, L, start + L->len, y - lsp);
  } else {
    L->next = next;
  }
  // Keep newly typed text in sight by scrolling forward a line at a time.
  LONGINT newEnd = beg + len;
  if (!Displayed(F, newEnd) && newEnd >= DisplayedEnd(F) && newEnd - DisplayedEnd(F) <= 499) {
    while (!Displayed(F, newEnd) && F->trailer->next->next != F->trailer) {
      LONGINT target = F->org + F->trailer->next->len;
      Show(F, target);
      if (F->org != target) break;
    }
  }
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

void LocateChar(Frame F, INTEGER x, INTEGER y, Location& loc) {
  LocateLine(F, y, loc);
  Line L = loc.lin;
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, F->text, loc.org);
  Texts::Read(R, ch);
  int cx = F->left;
  LONGINT pos = loc.org, limit = L == F->trailer ? loc.org : LineLimit(F, L, loc.org);
  while (pos < limit && !R.eot && ch != CR) {
    INTEGER dx = Metric(R.lib, ch)->dx;
    if (cx + dx > x) {
      loc.pos = pos;
      loc.x = I(cx);
      loc.dx = dx;
      return;
    }
    cx += dx;
    ++pos;
    Texts::Read(R, ch);
  }
  loc.pos = pos;
  loc.x = I(cx);
  loc.dx = eolW;
}

void LocateString(Frame F, INTEGER x, INTEGER y, Location& loc) {
  LocateLine(F, y, loc);
  Line L = loc.lin;
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, F->text, loc.org);
  Texts::Read(R, ch);
  int cx = F->left;
  LONGINT pos = loc.org, limit = L == F->trailer ? loc.org : LineLimit(F, L, loc.org);
  loc.pos = loc.org;
  loc.x = F->left;
  loc.dx = 0;
  bool inWord = false, current = false;
  while (pos < limit && !R.eot && ch != CR) {
    INTEGER dx = Metric(R.lib, ch)->dx;
    if (ORD(ch) > ' ') {
      if (!inWord) {
        if (cx > x) break;
        loc.pos = pos;
        loc.x = I(cx);
        loc.dx = 0;
        current = true;
      }
      if (current) loc.dx = I(loc.dx + dx);
      inWord = true;
    } else {
      inWord = false;
      current = false;
    }
    cx += dx;
    ++pos;
    Texts::Read(R, ch);
  }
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
    LONGINT limit = LineLimit(F, L, start);
    if (pos > limit) pos = limit;
  } else {
    pos = start;
  }
  loc.org = start;
  loc.lin = L;
  loc.y = I(y);
  loc.pos = pos;
  Texts::Reader R;
  Texts::OpenReader(R, F->text, start);
  loc.x = I(F->left + Width(R, pos - start));
  CHAR ch = 0;
  Texts::Read(R, ch);
  loc.dx = (R.eot || ch == CR) ? eolW : Metric(R.lib, ch)->dx;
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
    if (!Displayed(F, pos)) Show(F, pos);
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
  if (NoLines(F)) return;
  LocateChar(F, I(X - F->X), I(Y - F->Y), F->carloc);
  FlipCaret(F);
  F->car = true;
  keys = 0;
  SET k = 0;
  do {
    Input::Mouse(k, X, Y);
    keys |= k;
    Arrow(X, Y);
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

void GetSelection(Frame F, Tavlin::SelectMsg& msg) {
  if (!F->sel) return;
  LONGINT end = std::min<LONGINT>(F->selend.pos, F->text->len);
  if (msg.time < F->time) {
    msg.time = F->time;
    msg.text = F->text;
    msg.sel = F;
    msg.beg = F->selbeg.pos;
    msg.end = end;
  } else if (msg.text == F->text) {
    LONGINT lastShown = DisplayedEnd(F);
    if (F->selbeg.pos < msg.beg && F->selend.pos >= lastShown) msg.beg = F->selbeg.pos;
    if (msg.end < F->selend.pos && F->selbeg.pos == F->org) msg.end = F->selend.pos;
    msg.end = std::min<LONGINT>(msg.end, F->text->len);
  }
}

void TrackSelection(Frame F, INTEGER X, INTEGER Y, SET& keys) {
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
    Input::Mouse(k, X, Y);
    keys |= k;
    Arrow(X, Y);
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
  if (IN(0, mods)) {
    Tavlin::SelectMsg M{};
    M.id = 0;
    M.time = -1;
    Display::Broadcast(M);
    if (M.time > 0 && M.text == F->text && M.sel != F && M.sel != nullptr) {
      LONGINT b = std::min(M.beg, F->selbeg.pos), e = std::max(M.end, F->selend.pos);
      FlipSelection(F, F->selbeg, F->selend);
      LocatePos(F, b, F->selbeg);
      LocatePos(F, e, F->selend);
      FlipSelection(F, F->selbeg, F->selend);
      Tavlin::SelectMsg S{};
      S.F = M.sel;
      S.id = 1;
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
  Underline(F, Location{old.org, old.org, 0, F->left, old.y, old.lin}, old.lin->wid);
  SET k = 0;
  do {
    Input::Mouse(k, X, Y);
    keys |= k;
    Arrow(X, Y);
    LocateLine(F, I(Y - F->Y), loc);
    if (loc.org != old.org) {
      Underline(F, Location{old.org, old.org, 0, F->left, old.y, old.lin}, old.lin->wid);
      old = loc;
      Underline(F, Location{old.org, old.org, 0, F->left, old.y, old.lin}, old.lin->wid);
    }
  } while (k != 0);
  Underline(F, Location{old.org, old.org, 0, F->left, old.y, old.lin}, old.lin->wid);
  org = old.org;
}

void TrackWord(Frame F, INTEGER X, INTEGER Y, LONGINT& pos, SET& keys) {
  pos = -1;
  keys = 0;
  if (NoLines(F)) return;
  Location old{}, loc{};
  LocateString(F, I(X - F->X), I(Y - F->Y), old);
  Underline(F, old, old.dx);
  SET k = 0;
  do {
    Input::Mouse(k, X, Y);
    keys |= k;
    Arrow(X, Y);
    LocateString(F, I(X - F->X), I(Y - F->Y), loc);
    if (loc.pos != old.pos || loc.y != old.y) {
      Underline(F, old, old.dx);
      old = loc;
      Underline(F, old, old.dx);
    }
  } while (k != 0);
  Underline(F, old, old.dx);
  pos = old.pos;
}

// ---- Editing and commands

LONGINT LineLen(Texts::Reader& R, CHAR& ch) {
  LONGINT n = 0;
  do {
    Texts::Read(R, ch);
    if (R.eot) break;
    ++n;
  } while (ch != CR);
  Texts::Read(R, ch);
  return n;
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
    if (Tavlin::Log != nullptr) Texts::Append(Tavlin::Log, W.buf);
  }
}

void Call(Frame F, LONGINT pos, BOOLEAN new_) {
  Texts::Scanner S;
  Texts::OpenScanner(S, F->text, pos);
  Texts::Scan(S);
  if (S.class_ == Texts::Name && S.line == 0) CallCmd(S.s, F, pos + S.len, new_);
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
  if (c == 0x08) {
    if (pos > F->org) {
      Texts::Delete(F->text, pos - 1, pos);
      SetCaret(F, pos - 1);
    }
  } else if (c == 0xC3) {
    if (pos < F->text->len) SetCaret(F, pos + 1);
  } else if (c == 0xC4) {
    if (pos > 0) SetCaret(F, pos - 1);
  } else if ((c >= 0xA0 && c <= 0xA9) || c == 0xC1 || c == 0xC2 || c >= 0xF0) {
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
    if (IN(1, keys) || IN(0, keys)) {
      SET sum = keys, k = keys;
      do {
        Input::Mouse(k, X, Y);
        sum |= k;
        Arrow(X, Y);
      } while (k != 0);
      if (IN(2, sum)) {
        if (IN(0, sum)) return;
        RemoveMarks(F);
        Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
        Show(F, F->text->len);
        return;
      }
      RemoveMarks(F);
      Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
      LONGINT p;
      if (IN(0, sum) || Y >= F->Y + F->H) {
        p = IN(1, sum) ? 0 : std::max<LONGINT>(F->org - static_cast<LONGINT>(F->H) * 25 / lsp, 0);
      } else {
        p = static_cast<LONGINT>(static_cast<HUGEINT>(F->Y + F->H - Y) * F->text->len / F->H);
      }
      Show(F, p);
    } else if (IN(2, keys)) {
      LONGINT org;
      SET sum = 0;
      TrackLine(F, X, Y, org, sum);
      if (org >= 0 && !IN(0, sum)) {
        RemoveMarks(F);
        Tavlin::RemoveMarks(F->X, F->Y, F->W, F->H);
        Show(F, org);
      }
    }
    return;
  }
  if (IN(0, keys)) {
    SET sum = 0;
    TrackSelection(F, X, Y, sum);
    if (!F->sel) return;
    if (IN(2, sum) && !IN(1, sum)) {
      Texts::Text T;
      LONGINT beg, end, time;
      Tavlin::GetSelection(T, beg, end, time);
      if (time >= 0 && T != nullptr) {
        Texts::Delete(T, beg, end);
        Tavlin::Defocus();
        SetCaret(F, beg);
      }
    } else if (IN(1, sum) && !IN(2, sum)) {
      Texts::Text T;
      LONGINT beg, end, time;
      Tavlin::GetSelection(T, beg, end, time);
      if (time >= 0 && T != nullptr) {
        Tavlin::ConsumeMsg M{};
        M.text = T;
        M.beg = beg;
        M.end = end;
        Display::Broadcast(M);
      }
    }
  } else if (IN(1, keys)) {
    LONGINT pos;
    SET sum = 0;
    TrackWord(F, X, Y, pos, sum);
    if (IN(0, sum)) {
      if (pos >= 0 && !IN(2, sum)) CallCmd("Edit.Open", F, pos, false);
    } else if (pos >= 0) {
      Call(F, pos, IN(2, sum));
    }
  } else if (IN(2, keys)) {
    Tavlin::Defocus();
    SET sum = 0;
    TrackCaret(F, X, Y, sum);
    if (!F->car) return;
    if (IN(1, sum) && !IN(0, sum)) {
      Texts::Text T;
      LONGINT beg, end, time;
      Tavlin::GetSelection(T, beg, end, time);
      if (time >= 0 && T != nullptr) {
        Texts::Buffer B = new Texts::BufDesc();
        Texts::OpenBuf(B);
        Texts::Save(T, beg, end, B);
        LONGINT pos = F->carloc.pos, n = B->len;
        Texts::Insert(F->text, pos, B);
        SetCaret(F, pos + n);
      }
    } else if (IN(0, sum) && !IN(1, sum)) {
      Texts::Text T;
      LONGINT beg, end, time;
      Tavlin::GetSelection(T, beg, end, time);
      if (time >= 0 && T != nullptr) {
        Texts::Reader R;
        CHAR ch = 0;
        Texts::OpenReader(R, F->text, F->carloc.pos);
        Texts::Read(R, ch);
        if (R.lib != nullptr && IS<Fonts::FontDesc>(R.lib))
          Texts::ChangeLooks(T, beg, end, SETOF(0) | SETOF(1) | SETOF(2), R.lib, R.col, R.voff);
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
  auto* F = dynamic_cast<Frame>(obj);
  if (F == nullptr) return;
  if (auto* u = dynamic_cast<Texts::UpdateMsg*>(&msg)) {
    if (u->text == F->text) Update(F, u->beg, u->end, u->len);
  } else if (auto* in = dynamic_cast<Tavlin::InputMsg*>(&msg)) {
    if (in->id == 1) Edit(F, in->X, in->Y, in->keys);
    else if (in->id == 0 && F->car) Write(F, in->ch, in->fnt, in->col, in->voff);
  } else if (auto* c = dynamic_cast<Tavlin::ControlMsg*>(&msg)) {
    if (c->id == 0) RemoveCaret(F);
    else if (c->id == 1) Neutralize(F);
  } else if (auto* cm = dynamic_cast<Tavlin::CaretMsg*>(&msg)) {
    if (cm->id == 0) GetCaret(F, *cm);
    else if (cm->id == 1 && cm->car == F && cm->text == F->text) SetCaret(F, cm->pos);
    else if (cm->id == 2 && cm->car == F && cm->text == F->text) RemoveCaret(F);
  } else if (auto* sm = dynamic_cast<Tavlin::SelectMsg*>(&msg)) {
    if (sm->id == 0) GetSelection(F, *sm);
    else if (sm->id == 1 && sm->sel == F && sm->text == F->text) SetSelection(F, sm->beg, sm->end);
    else if (sm->id == 2 && sm->sel == F && sm->text == F->text) RemoveSelection(F);
  } else if (auto* con = dynamic_cast<Tavlin::ConsumeMsg*>(&msg)) {
    if (F->car) CopyOver(F, con->text, con->beg, con->end);
  } else if (IS<Tavlin::RecallMsg>(msg)) {
    Recall(F);
  } else if (auto* mod = dynamic_cast<Display::ModifyMsg*>(&msg)) {
    if (mod->F == F) Modify(F, mod->id, mod->dY, mod->Y, mod->H);
  } else if (auto* loc = dynamic_cast<Display::LocateMsg*>(&msg)) {
    if (loc->loc == nullptr && F->X <= loc->X && loc->X < F->X + F->W && F->Y <= loc->Y &&
        loc->Y < F->Y + F->H) {
      loc->loc = F;
      loc->res = 0;
    }
  } else if (auto* a = dynamic_cast<Objects::AttrMsg*>(&msg)) {
    GetAttr(F, a->s, 64);
    a->class_ = 2;
    a->res = 0;
  } else if (auto* cp = dynamic_cast<Objects::CopyMsg*>(&msg)) {
    Frame C = nullptr;
    Copy(F, C);
    cp->obj = C;
  } else if (auto* l = dynamic_cast<Objects::LinkMsg*>(&msg)) {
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
  TextBG = 14;
  MenuBG = 13;
  BarColor = 13;
  MarkColor = 12;
  FullColor = 15;
  mode = Display::paint;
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
