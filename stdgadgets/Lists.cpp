/*
 * Implements a scrollable list of strings as a visual gadget, with its slider, screen and printer
 * output, mouse and keyboard input, storage and copying. ListHandler sorts incoming messages to
 * the routines here and leaves the rest to Gadgets::framehandle. The items form a doubly linked
 * chain; top is the item on the first visible line and bar.position is meant to be its index, so
 * code that moves one has to move the other. The commands gather lines in the shared writer W and
 * turn them into items of a named list. Body has to run first, because it opens W and sets the
 * scroll delay.
 */
#include "stdgadgets/Lists.hpp"

#include <algorithm>

#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/FileDir.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "texts/Attributes.hpp"

namespace Lists {

// Shared by all lists and commands. Whoever writes to it passes W.buf to Texts::Append before the
// next user starts, or the two outputs would mix.
Texts::Writer W;
// The characters typed so far for Search, at most 31. There is one string for all lists, so it is
// cleared when the focus goes.
char ss[32];
// Milliseconds between two auto-scroll steps, set by Init.
LONGINT waittime;
// The clock value up to which TimeOk refuses another step.
LONGINT mayscroll;
// The name pattern and the length of its literal prefix (pos). Directory sets both before
// enumerating, because the callback ListFiles has no parameter for them.
char pat[32];
INTEGER pos;

namespace {

bool done;
constexpr LONGINT kVersion = 4;
constexpr INTEGER kBarWidth = 18;
constexpr INTEGER kBoxSize = 20;
constexpr LONGINT kAllFit = 1000;       // total and visible when every item fits
constexpr LONGINT kDefaultDelay = 100;  // auto-scroll, milliseconds
constexpr LONGINT kMinKnob = 6;
constexpr INTEGER kHighlight = 15;
constexpr CHAR kTab = 0x09, kReturn = 0x0D, kQuote = 0x22;
constexpr int kLastAccented = 0x96;  // typed characters up to here search
constexpr int kItemsPerLine = 10;
// The dot pattern of the knob, rows from the bottom, each from the left.
constexpr INTEGER kDots[4][4] = {{14, 13, 12, 13}, {14, 14, 13, 12}, {0, 14, 14, 13}, {13, 0, 14, 14}};

// Line positions are computed in wider integers; a value outside the 16-bit range sticks at its
// limit here instead of wrapping round to the other side of the screen.
INTEGER Clamp16(HUGEINT v) { return static_cast<INTEGER>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

Item NewItem(const char* s) {
  Item i = new ItemDesc();
  COPY(s, i->s);
  return i;
}

// Walks the whole chain, as no tail pointer is kept; filling a list through Append therefore takes
// quadratic time.
Item Last(List F) {
  Item i = F->items;
  while (i != nullptr && i->next != nullptr) i = i->next;
  return i;
}

// The item with index n from the first, or none.
Item Nth(List F, LONGINT n) {
  Item i = F->items;
  while (i != nullptr && n > 0) {
    i = i->next;
    --n;
  }
  // A negative n skips the loop and would otherwise yield the first item. An n past the end has
  // already run i to null.
  return n < 0 ? nullptr : i;
}

void Append(List F, Item i) {
  Item last = Last(F);
  i->prev = last;
  i->next = nullptr;
  if (last == nullptr) F->items = i;
  else last->next = i;
  ++F->count;
  // The first item to arrive also becomes the first visible one; later ones leave top where it is.
  if (F->top == nullptr) F->top = F->items;
}

// Drops the references but leaves the old items linked to each other, which DeleteSelection relies
// on. bar.position is untouched, so callers must bring it back into range.
void Empty(List F) {
  F->items = nullptr;
  F->top = nullptr;
  F->point = nullptr;
  F->count = 0;
}

// The width left for the items, frame included, once the slider has taken its 18 pixels.
INTEGER ListWidth(List F, INTEGER w) { return F->scrollBar ? static_cast<INTEGER>(w - kBarWidth) : w; }

// The bar's total and visible for a list area h pixels high.
void SetBarFor(List F, INTEGER h) {
  LONGINT n = h / LineHeight();
  if (n < F->count) {
    F->bar.total = F->count;
    F->bar.visible = n;
  } else {
    F->bar.total = kAllFit;
    F->bar.visible = kAllFit;
  }
}

// A position that shows items: when all fit, the first; never past the last.
void KeepPosition(List F) {
  // An index past the end goes back to the first item, not to the last one.
  if (F->bar.total == kAllFit || F->bar.position >= F->count) F->bar.position = 0;
  if (F->bar.position < 0) F->bar.position = 0;
}

void Copy(const char* s, char (&d)[32]) {
  while (*s == ' ') ++s;
  // Leading blanks are gone by now; the word ends at the next blank or after 31 characters, so "
  // Sys*.Mod x" gives "Sys*.Mod".
  int i = 0;
  while (i < 31 && s[i] != 0 && s[i] != ' ') {
    d[i] = s[i];
    ++i;
  }
  d[i] = 0;
}

}  // namespace

// Drawing, hit testing, scrolling and the bar all take the line height from here, so that the line
// clicked is the line drawn.
INTEGER LineHeight() { return static_cast<INTEGER>(Fonts::Default->height + 2); }

// ---------------------------------------------------------------------------
// The slider

void KnobPlace(const Bar& bar, INTEGER x, INTEGER y, INTEGER w, INTEGER h, LONGINT& m, LONGINT& place) {
  // The shape decides the direction, and a square counts as vertical. DrawSlider and TrackSlider
  // use the same test and must go on agreeing with this one.
  bool vertical = h >= w;
  HUGEINT b = bar.boxSize, L = vertical ? h : w;
  HUGEINT total = std::max<LONGINT>(bar.total, 1);
  // The knob takes the visible share of the track between the boxes, but at least 6 pixels. With h
  // = 100, boxes of 20, total 20 and visible 7 it is 60 * 7 / 20 = 21 long.
  m = static_cast<LONGINT>(std::max<HUGEINT>((L - 2 * b) * bar.visible / total, kMinKnob));
  HUGEINT lo = (vertical ? y : x) + b, hi = (vertical ? y + h : x + w) - b - m;
  // When the track is shorter than the smallest knob, the range shrinks to the single place lo.
  if (hi < lo) hi = lo;
  HUGEINT p = bar.position;
  // Y grows upwards, so the first item belongs to the highest place. Continuing the example at y =
  // 0, lo is 20 and hi is 59; position 0 gives 59, position 19 gives 20 and position 5 gives 20 +
  // 40 * 14 / 20 = 48.
  if (vertical) {
    if (p <= 0) place = static_cast<LONGINT>(hi);
    else if (p >= total - 1) place = static_cast<LONGINT>(lo);
    else place = static_cast<LONGINT>(lo + (hi - lo + 1) * (total - 1 - p) / total);
  } else {
    // Horizontally the order is not mirrored: the first item is at the left end.
    if (p <= 0) place = static_cast<LONGINT>(lo);
    else if (p >= total - 1) place = static_cast<LONGINT>(hi);
    else place = static_cast<LONGINT>(lo + (hi - lo + 1) * p / total);
  }
}

void Dot(Display3::Mask Q, INTEGER X, INTEGER Y) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) Display3::Dot(Q, kDots[r][c], X + c, Y + r, Display::replace);
  }
}

void Knob(Display3::Mask Q, INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
  Display3::FilledRect3D(Q, Display3::topC, Display3::bottomC, Display3::groupC, X, Y, W, H, 1,
                         Display::replace);
  // The pattern is four pixels square, so going back 2 from the middle centres it.
  Dot(Q, static_cast<INTEGER>(X + W / 2 - 2), static_cast<INTEGER>(Y + H / 2 - 2));
}

void DrawSlider(Display3::Mask Q, Bar& bar, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Tavlin::RemoveMarks(x, y, w, h);
  Display3::Rect3D(Q, Display3::bottomC, Display3::topC, x, y, w, h, 1, Display::replace);
  // From here on the parts are laid side by side. For a vertical bar at y = 0 with h = 100 and b =
  // 20, the lower box takes rows 1 to 18, its line row 19, the track 20 to 79, the upper line row
  // 80 and the upper box 81 to 98.
  INTEGER b = bar.boxSize;
  bool vertical = h >= w;
  auto box = [&](INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
    Display3::FilledRect3D(Q, Display3::topC, Display3::bottomC, Display3::groupC, X, Y, W, H, 1,
                           Display::replace);
  };
  if (vertical) {
    box(x + 1, y + 1, w - 2, b - 2);
    Display3::ReplConst(Q, Display3::FG, x + 1, y + b - 1, w - 2, 1, Display::replace);
    box(x + 1, y + h - b + 1, w - 2, b - 2);
    Display3::ReplConst(Q, Display3::FG, x + 1, y + h - b, w - 2, 1, Display::replace);
  } else {
    box(x + 1, y + 1, b - 2, h - 2);
    Display3::ReplConst(Q, Display3::FG, x + b - 1, y + 1, 1, h - 2, Display::replace);
    box(x + w - b + 1, y + 1, b - 2, h - 2);
    Display3::ReplConst(Q, Display3::FG, x + w - b, y + 1, 1, h - 2, Display::replace);
  }
  for (INTEGER i = 0; i <= 5; ++i) {
    INTEGER n = static_cast<INTEGER>(8 - 2 * i);
    // The last two rounds give lengths 0 and -2 and draw nothing.
    if (n <= 0) continue;
    if (vertical) {
      INTEGER ax = static_cast<INTEGER>(x + w / 2 - 4 + i);
      Display3::ReplConst(Q, Display3::FG, ax, y + b / 3 + 4 - i, n, 1, Display::replace);
      Display3::ReplConst(Q, Display3::FG, ax, y + h - b / 3 - 4 + i, n, 1, Display::replace);
    } else {
      INTEGER ay = static_cast<INTEGER>(y + h / 2 - 4 + i);
      Display3::ReplConst(Q, Display3::FG, x + b / 3 + 4 - i, ay, 1, n, Display::replace);
      Display3::ReplConst(Q, Display3::FG, x + w - b / 3 - 4 + i, ay, 1, n, Display::replace);
    }
  }
  LONGINT m, place;
  // The knob is placed from the current bar values and painted last, because the fill of the track
  // covers its whole length.
  KnobPlace(bar, x, y, w, h, m, place);
  if (vertical) {
    Display3::ReplConst(Q, bar.backColor, x + 1, y + b, w - 2, h - 2 * b, Display::replace);
    Knob(Q, x + 1, Clamp16(place), w - 2, Clamp16(m));
  } else {
    Display3::ReplConst(Q, bar.backColor, x + b, y + 1, w - 2 * b, h - 2, Display::replace);
    Knob(Q, Clamp16(place), y + 1, Clamp16(m), h - 2);
  }
}

namespace {

// Pressing all three buttons during a click is the cancel gesture; the tracking loops collect the
// keys in a sum and compare it with this.
const SET kAllKeys = SETOF(Input::left) | SETOF(Input::middle) | SETOF(Input::right);

// The right and upper borders are outside, so adjoining areas never both claim a point.
bool In(INTEGER X, INTEGER Y, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  return X >= x && X < x + w && Y >= y && Y < y + h;
}

// Holding an arrow box: true when the click counts.
bool Pushed(Display3::Mask Q, INTEGER bx, INTEGER by, INTEGER bw, INTEGER bh) {
  SET keys = 0, sum = 0;
  INTEGER X = 0, Y = 0;
  bool lit = false;
  do {
    Input::Mouse(keys, X, Y);
    sum |= keys;
    bool in = In(X, Y, bx, by, bw, bh);
    // Painting in invert mode twice restores the picture, so the box is inverted only when the
    // mouse crosses its border, and lit records whether it is inverted now.
    if (in != lit) {
      Tavlin::FadeCursor(Tavlin::Mouse);
      Display3::ReplConst(Q, kHighlight, bx, by, bw, bh, Display::invert);
      lit = in;
    }
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::PointHand, X, Y);
  } while (keys != 0);
  // The button was released inside the box, which is still inverted and has to be turned back.
  if (lit) Display3::ReplConst(Q, kHighlight, bx, by, bw, bh, Display::invert);
  // The place of release decides: leaving the box before letting go drops the click, and so does
  // having held all three buttons.
  return In(X, Y, bx, by, bw, bh) && sum != kAllKeys;
}

// Keeps an index within 0 to total - 1; an empty range gives 0.
LONGINT Limited(HUGEINT p, LONGINT total) {
  return static_cast<LONGINT>(std::clamp<HUGEINT>(p, 0, std::max<LONGINT>(total - 1, 0)));
}

}  // namespace

// Handles one press from button down to release. A press in an end box moves by a page; elsewhere
// the knob follows the mouse. Only bar.position and the slider's own picture change here, and the
// caller compares the position and moves the list.
void TrackSlider(Display3::Mask Q, Bar& bar, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  LONGINT old = bar.position;
  SET keys = 0;
  INTEGER X = 0, Y = 0;
  Input::Mouse(keys, X, Y);
  bool vertical = h >= w;
  INTEGER b = bar.boxSize;
  int box = 0;  // -1 back a page, 1 on a page
  INTEGER bx = 0, by = 0, bw = 0, bh = 0;
  // The lower box pages forward, because later items lie further down.
  if (vertical && Y < y + b) {
    box = 1;
    bx = x + 1, by = y + 1, bw = w - 2, bh = b - 2;
  } else if (vertical && Y > y + h - b) {
    box = -1;
    bx = x + 1, by = y + h - b + 1, bw = w - 2, bh = b - 2;
  } else if (!vertical && X < x + b) {
    box = -1;
    bx = x + 1, by = y + 1, bw = b - 2, bh = h - 2;
  } else if (!vertical && X > x + w - b) {
    box = 1;
    bx = x + w - b + 1, by = y + 1, bw = b - 2, bh = h - 2;
  }
  if (box != 0) {
    if (Pushed(Q, bx, by, bw, bh)) {
      // A page is the number of visible lines, cut off at the ends: from position 18 of 20 with 7
      // visible, a step forward gives 19.
      bar.position = Limited(HUGEINT(bar.position) + box * HUGEINT(bar.visible), bar.total);
      DrawSlider(Q, bar, x, y, w, h);
    }
    return;
  }
  LONGINT m, cur;
  KnobPlace(bar, x, y, w, h, m, cur);
  // The same limits as in KnobPlace. Keeping hi at lo or above makes hi - lo + 1 at least 1, so
  // the divisions below cannot divide by zero.
  LONGINT lo = (vertical ? y : x) + b, hi = std::max<LONGINT>((vertical ? y + h : x + w) - b - m, lo);
  SET sum = keys;
  do {
    // The middle of the knob goes to the mouse. This is done before the mouse is read again, so a
    // press beside the knob makes it jump there at once.
    LONGINT now = std::clamp<LONGINT>((vertical ? Y : X) - m / 2, lo, hi);
    if (now != cur) {
      Tavlin::FadeCursor(Tavlin::Mouse);
      if (vertical) {
        // Only the strip that the knob leaves is repainted. With m = 21, a move from 48 up to 60
        // clears 48 to 59; a move from 48 down to 40 clears the 8 rows from 61.
        if (now > cur) Display3::ReplConst(Q, bar.backColor, x + 1, Clamp16(cur), w - 2, Clamp16(now - cur), Display::replace);
        else Display3::ReplConst(Q, bar.backColor, x + 1, Clamp16(now + m), w - 2, Clamp16(cur - now), Display::replace);
        Knob(Q, x + 1, Clamp16(now), w - 2, Clamp16(m));
        // The reverse of KnobPlace: with lo = 20, hi = 59 and total 20, place 48 gives 11 * 20 /
        // 40 = 5 again.
        bar.position = Limited((HUGEINT(hi) - now) * bar.total / (hi - lo + 1), bar.total);
      } else {
        if (now > cur) Display3::ReplConst(Q, bar.backColor, Clamp16(cur), y + 1, Clamp16(now - cur), h - 2, Display::replace);
        else Display3::ReplConst(Q, bar.backColor, Clamp16(now + m), y + 1, Clamp16(cur - now), h - 2, Display::replace);
        Knob(Q, Clamp16(now), y + 1, Clamp16(m), h - 2);
        // At the right end the quotient equals total, one more than the last index, and Limited
        // brings it back.
        bar.position = Limited((HUGEINT(now) - lo + 1) * bar.total / (hi - lo + 1), bar.total);
      }
      cur = now;
    }
    Input::Mouse(keys, X, Y);
    sum |= keys;
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::FlatHand, X, Y);
  } while (keys != 0);
  // The position followed the knob during the drag, so cancelling has to restore the old one and
  // repaint.
  if (sum == kAllKeys) {
    bar.position = old;
    DrawSlider(Q, bar, x, y, w, h);
  }
}

// The printed form handles the vertical case only. Screen lengths go through P, and the places
// follow the formulas of KnobPlace in printer dots.
void PrintSlider(Display3::Mask Q, Bar& bar, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  auto P = [](LONGINT n) { return Gadgets::P(n); };
  INTEGER pb = P(bar.boxSize), one = P(1);
  Printer3::FilledRect3D(Q, Display3::bottomC, Display3::topC, Display3::groupC, x, y, w, h, one,
                         Display::replace);
  HUGEINT total = std::max<LONGINT>(bar.total, 1);
  LONGINT m = static_cast<LONGINT>(std::max<HUGEINT>((HUGEINT(h) - P(2 * bar.boxSize)) * bar.visible / total, kMinKnob));
  HUGEINT lo = y + pb, hi = std::max<HUGEINT>(y + h - pb - m, lo), p = bar.position, place;
  // As on screen, the first item is at the upper end and the last one at the lower end.
  if (p <= 0) place = hi;
  else if (p >= total - 1) place = lo;
  else place = lo + (hi - lo + 1) * (total - 1 - p) / total;
  auto box = [&](INTEGER X, INTEGER Y, INTEGER W, INTEGER H) {
    Printer3::FilledRect3D(Q, Display3::topC, Display3::bottomC, Display3::groupC, X, Y, W, H, 1,
                           Display::replace);
  };
  box(x + 1, y + 1, w - 2, pb - 2);
  box(x + 1, y + h - pb + 1, w - 2, pb - 2);
  Printer3::ReplConst(Q, Display3::FG, x + 1, y + pb - 1, w - 2, 1, Display::replace);
  Printer3::ReplConst(Q, Display3::FG, x + 1, y + h - pb, w - 2, 1, Display::replace);
  // Four screen pixels expressed in printer dots, as a negative start value. With units of 12000
  // and 3000 it is -16, so each arrow has 16 rows, from 32 dots wide down to 2. Without a printer
  // unit, the pixel count itself serves and no division takes place.
  LONGINT from = Printer::Unit > 0 ? DIVL(-4 * Display::Unit, Printer::Unit) : -4;
  for (LONGINT i = from; i < 0; ++i) {
    Printer3::ReplConst(Q, Display3::FG, Clamp16(x + w / 2 + i), Clamp16(y + pb / 3 - i), Clamp16(-2 * i), one, Display::replace);
    Printer3::ReplConst(Q, Display3::FG, Clamp16(x + w / 2 + i), Clamp16(y + h - pb / 3 + i), Clamp16(-2 * i), one, Display::replace);
  }
  Printer3::ReplConst(Q, bar.backColor, x + 1, y + pb, w - 2, h - 2 * pb, Display::replace);
  INTEGER ky = Clamp16(place), km = Clamp16(m);
  box(x + 1, ky, w - 2, km);
  INTEGER dx = static_cast<INTEGER>(x + 1 + (w - 2) / 2 - 2), dy = static_cast<INTEGER>(ky + km / 2 - 2);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      Printer3::ReplConst(Q, kDots[r][c], dx + c * one, dy + r * one, one, one, Display::replace);
    }
  }
}

// ---------------------------------------------------------------------------
// Items

void InsertItem(List F, const char* s) {
  // An unsorted list takes strings at its end, duplicates included. A sorted one puts the string
  // before the first item that is not smaller and ignores one it already has: given A and C, B
  // goes between them and another C changes nothing.
  if (!F->sorted) {
    Append(F, NewItem(s));
    return;
  }
  Item i = F->items, prev = nullptr;
  while (i != nullptr && STRCMP(s, i->s) > 0) {
    prev = i;
    i = i->next;
  }
  char cut[64];
  COPY(s, cut);
  if (i != nullptr && STREQ(i->s, cut)) return;
  Item n = NewItem(s);
  // No predecessor means that the new item becomes the head of the chain, no successor that it
  // becomes the tail.
  n->prev = prev;
  n->next = i;
  if (prev == nullptr) F->items = n;
  else prev->next = n;
  if (i != nullptr) i->prev = n;
  ++F->count;
  // An existing top is left alone even if the new item lands in front of it; callers that want the
  // start of the list shown set top and position afterwards.
  if (F->top == nullptr) F->top = F->items;
}

// Takes the names and quoted strings of T from beg on as items and stops at the first token of
// another kind. The view goes back to the first item even if T is none.
void InsertItems(List F, Texts::Text T, LONGINT beg, LONGINT end) {
  if (T != nullptr) {
    Attributes::Scanner S{};
    Attributes::OpenScanner(S, T, beg);
    Attributes::Scan(S);
    // The scanner may report the end of the text together with the last token, which must still be
    // inserted.
    while (!S.eot || S.class_ == Texts::Name || S.class_ == Texts::String) {
      if (S.class_ != Texts::Name && S.class_ != Texts::String) break;
      InsertItem(F, S.s);
      // The position is compared after the insertion, and only while the reader is still in T,
      // since a position in another text says nothing about end.
      if (S.reader != nullptr && S.reader->text == T && Attributes::Pos(S.reader) >= end) break;
      if (S.eot) break;
      Attributes::Scan(S);
    }
  }
  F->bar.position = 0;
  F->top = F->items;
  Gadgets::Update(F);
}

// An insertion sort that builds a fresh chain from copies, so the old items stay unchanged while
// they are read. Selection marks are carried over. The items b, a, b become a, b, with a count of
// 2.
void Sort(List F) {
  Item first = nullptr;
  LONGINT n = 0;
  for (Item i = F->items; i != nullptr; i = i->next) {
    Item c = NewItem(i->s);
    c->sel = i->sel;
    Item at = first, prev = nullptr;
    while (at != nullptr && STRCMP(at->s, c->s) < 0) {
      prev = at;
      at = at->next;
    }
    // Of equal strings the first one met stays, together with its selection mark.
    if (at != nullptr && STREQ(at->s, c->s)) continue;
    c->prev = prev;
    c->next = at;
    if (prev == nullptr) first = c;
    else prev->next = c;
    if (at != nullptr) at->prev = c;
    ++n;
  }
  F->count = n;
  // point referred to an item of the old chain, which no longer belongs to the list.
  F->point = nullptr;
  F->items = first;
  F->top = first;
}

// For callers that have changed bar.position: top is looked up again before the change is
// announced.
void Update(List F) {
  F->top = Nth(F, F->bar.position);
  Gadgets::Update(F);
}

void Updatebar(List F, INTEGER h) { SetBarFor(F, h); }

// changed tells whether an item was selected at all, so that callers can do without a redraw.
void DeselectList(List F, BOOLEAN& changed) {
  changed = false;
  for (Item i = F->items; i != nullptr; i = i->next) {
    changed = changed || i->sel;
    i->sel = false;
  }
}

// Rebuilds the list from the unselected items of the old chain. The survivors are new items, so
// pointers to items taken earlier must not be used afterwards.
void DeleteSelection(List F) {
  Item old = F->items;
  Empty(F);
  for (Item i = old; i != nullptr; i = i->next) {
    if (!i->sel) InsertItem(F, i->s);
  }
  // The list may have become shorter than the position; then it is shown from the start.
  if (F->bar.position >= F->count) F->bar.position = 0;
  F->top = Nth(F, F->bar.position);
}

// More than a query: a positive answer also books the next step. With a delay of 100, success at
// time 5000 refuses everything up to 5100.
BOOLEAN TimeOk() {
  LONGINT now = Tavlin::Time();
  if (now <= mayscroll) return false;
  mayscroll = now + waittime;
  return true;
}

namespace {

// A name against a pattern of runs joined by "*", both from index from on
// (the literal prefix before it is compared by the caller). Each run is
// taken at the first place where it matches and never tried later.
bool MatchFrom(const char* name, const char* pattern, int from) {
  // A shorter name cannot contain the prefix, and j would start behind its terminator.
  if (std::strlen(name) < static_cast<size_t>(from)) return false;
  int i = from, j = from;
  while (true) {
    // Without a star to follow, the name has to end here too.
    if (pattern[i] != '*') return name[j] == 0;
    ++i;
    // A star at the end of the pattern accepts whatever is left of the name.
    if (pattern[i] == 0) return true;
    if (name[j] == 0) return false;
    int run = 0;
    while (pattern[i + run] != 0 && pattern[i + run] != '*') ++run;
    // Moves along the name until the run fits. For "Sys*.Mod" and "System.Mod", the run ".Mod" is
    // found at index 6, after which both strings are used up and the name matches.
    while (std::strncmp(name + j, pattern + i, static_cast<size_t>(run)) != 0) {
      ++j;
      if (name[j] == 0) return false;
    }
    i += run;
    j += run;
  }
}

// Called for each file name of an enumeration; names that fit pat are written to W, one to a line,
// for FillFromWriter.
void ListFiles(const char* name, LONGINT, LONGINT, LONGINT, BOOLEAN&) {
  if (std::strncmp(name, pat, static_cast<size_t>(pos)) != 0) return;
  if (!MatchFrom(name, pat, pos)) return;
  Texts::WriteString(W, name);
  Texts::WriteLn(W);
}

}  // namespace

// Works on its arguments alone and leaves pat and pos, which belong to Directory, as they are.
BOOLEAN Match(const char* name, const char* pattern) {
  // The literal prefix first, then the runs after each "*".
  int p = 0;
  while (pattern[p] != 0 && ORD(pattern[p]) > '*') ++p;
  if (std::strncmp(name, pattern, static_cast<size_t>(p)) != 0) return false;
  return MatchFrom(name, pattern, p);
}

void EntryHandler(const char* name) {
  // Names that are empty or begin with a blank, a control character or a code from 7F up are
  // passed over.
  if (ORD(name[0]) <= ' ' || ORD(name[0]) >= 0x7F) return;
  BOOLEAN cont = true;
  ListFiles(name, 0, 0, 0, cont);
}

// Search by typing: each character extends ss, and the view moves to the first item not smaller
// than it. A return or a zero character starts a new search string.
void Search(List F, CHAR ch) {
  int c = ORD(ch);
  if (ch == 0 || ch == kReturn) {
    ss[0] = 0;
    return;
  }
  if ((c < ' ' && ch != kTab) || c > kLastAccented) return;
  int n = LEN0(ss, 32);
  // A full string takes no more characters, but the search below still runs with what it has.
  if (n < 31) {
    ss[n] = ch;
    ss[n + 1] = 0;
  }
  LONGINT k = 0;
  Item i = F->items;
  // Stopping at the first item not below ss finds the best place only in ascending order. With
  // Apple, Bar, Box and "Bo" typed, k is 2.
  while (i != nullptr && STRCMP(i->s, ss) < 0) {
    i = i->next;
    ++k;
  }
  // If everything is smaller than ss, the view stays; otherwise position and top move together.
  if (i != nullptr && i != F->top) {
    F->bar.position = k;
    F->top = i;
    Gadgets::Update(F);
  }
}

// Builds a new text from the selected items in list order. It is in the form that InsertItems
// reads, so a selection can be put into another list.
void GetSelection(List F, Texts::Text& T) {
  T = new Texts::TextDesc();
  Texts::Open(T, "");
  int n = 0;
  for (Item i = F->items; i != nullptr; i = i->next) {
    if (!i->sel) continue;
    // A string with blanks is quoted, because it would otherwise be scanned as several tokens.
    if (std::strchr(i->s, ' ') != nullptr) {
      Texts::Write(W, kQuote);
      for (const char* p = i->s; *p != 0 && (ORD(*p) >= ' ' || *p == kTab); ++p) Texts::Write(W, *p);
      Texts::Write(W, kQuote);
    } else {
      Texts::WriteString(W, i->s);
    }
    ++n;
    // Ten items go on a line; the others are separated by a blank.
    if (n % kItemsPerLine == 0) Texts::WriteLn(W);
    else Texts::Write(W, ' ');
  }
  Texts::Append(T, W.buf);
}

// ---------------------------------------------------------------------------
// Drawing

void RestoreList(List F, Display3::Mask Q, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Tavlin::RemoveMarks(x, y, w, h);
  INTEGER aw = ListWidth(F, w), lh = LineHeight();
  Display3::Rect3D(Q, Display3::bottomC, Display3::topC, x, y, aw, h, 1, Display::replace);
  if (F->scrollBar) {
    // The bar depends on the height and the number of items, so it is brought up to date before
    // the slider is drawn.
    SetBarFor(F, h);
    DrawSlider(Q, F->bar, static_cast<INTEGER>(x + w - kBarWidth), y, kBarWidth, h);
  }
  // The clipping rectangle is narrowed to the inside of the frame for the lines and put back
  // below, since the selection pattern covers the whole gadget and the caller goes on using the
  // mask.
  INTEGER cx = Q->cx, cy = Q->cy, cw = Q->cw, ch = Q->ch;
  Display3::AdjustMask(Q, x + 1, y + 1, aw - 2, h - 2);
  // yy is the upper edge of the next line and moves down. With y = 0, h = 100 and 14-pixel lines
  // the bottoms are 85, 71 and so on to 1, seven lines in all. A line that crosses the lower edge
  // is clipped by the mask.
  LONGINT yy = y + h - 1;
  for (Item i = F->top; i != nullptr && yy > y + 2; i = i->next) {
    INTEGER b = Clamp16(yy - lh);
    Display3::ReplConst(Q, i->sel ? Display3::white : Display3::textbackC, x + 1, b, aw - 2, lh, Display::replace);
    Display3::String(Q, i->sel ? Display3::black : Display3::textC, x + 6, b + 3, Fonts::Default, i->s,
                     Display3::textmode);
    // The focus shows as a thin line at the left. It is drawn piece by piece, because each line's
    // background would paint over it.
    if (F->focus) Display3::ReplConst(Q, Display3::FG, x + 2, b, 1, lh, Display::replace);
    yy = b;
  }
  // Whatever remains under the last item is cleared, or lines of a longer list would stay visible.
  if (yy > y) {
    Display3::ReplConst(Q, Display3::textbackC, x + 1, y, aw - 2, Clamp16(yy - y), Display::replace);
    if (F->focus) Display3::ReplConst(Q, Display3::FG, x + 2, y, 1, Clamp16(yy - y), Display::replace);
  }
  Q->cx = cx;
  Q->cy = cy;
  Q->cw = cw;
  Q->ch = ch;
  if (IN(Gadgets::selected, F->state)) {
    Display3::FillPattern(Q, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
  }
}

// The printed counterpart of RestoreList, with the same layout in printer dots. It uses the bar
// values as they are and does not work them out again.
void PrintList(List F, Display::DisplayMsg& M) {
  auto P = [](LONGINT n) { return Gadgets::P(n); };
  Display3::Mask Q = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, Q);
  if (Q == nullptr) return;
  INTEGER x = M.x, y = M.y, W1 = P(F->W), H1 = P(F->H), bw = F->scrollBar ? P(kBarWidth) : 0;
  INTEGER plh = P(LineHeight()), one = P(1);
  Printer3::Rect3D(Q, Display3::bottomC, Display3::topC, x, y, W1 - bw, H1, one, Display::replace);
  if (F->scrollBar) PrintSlider(Q, F->bar, x + W1 - bw, y, bw, H1);
  INTEGER cx = Q->cx, cy = Q->cy, cw = Q->cw, ch = Q->ch;
  Display3::AdjustMask(Q, x + one, y + one, W1 - bw - P(2), H1 - P(2));
  LONGINT yy = y + H1 - one;
  for (Item i = F->top; i != nullptr && yy > y + P(2) && plh > 0; i = i->next) {
    INTEGER b = Clamp16(yy - plh);
    Printer3::ReplConst(Q, i->sel ? Display3::white : Display3::textbackC, x + one, b, W1 - bw - P(2), plh,
                        Display::replace);
    Printer3::String(Q, i->sel ? Display3::black : Display3::textC, x + P(6), b + P(3), Fonts::Default, i->s,
                     Display3::textmode);
    yy = b;
  }
  if (yy > y) Printer3::ReplConst(Q, Display3::textbackC, x + one, y, W1 - bw - P(2), Clamp16(yy - y), Display::replace);
  Q->cx = cx;
  Q->cy = cy;
  Q->cw = cw;
  Q->ch = ch;
  // Drawn after the clipping rectangle is back, in one piece over the whole height.
  if (F->focus) Printer3::ReplConst(Q, Display3::FG, x + P(2), y, one, H1, Display::replace);
}

// ---------------------------------------------------------------------------
// Mouse

namespace {

enum Where { onItem, above, below, nowhere };

// The item whose line holds (X, Y) and its line's bottom.
Where LocateItem(List F, INTEGER y, INTEGER Y, Item& item, LONGINT& bottom) {
  // above and below refer to the gadget's edges and make the callers scroll; nowhere is the empty
  // space under the last item. bottom is set only together with an item.
  item = nullptr;
  if (Y >= y + F->H) return above;
  if (Y < y) return below;
  INTEGER lh = LineHeight();
  LONGINT yy = y + F->H - 1;
  // Steps through the lines exactly as RestoreList draws them; a change of layout has to be made
  // in both.
  for (Item i = F->top; i != nullptr && yy > y + 2; i = i->next) {
    LONGINT b = yy - lh;
    if (Y >= b && Y < yy) {
      item = i;
      bottom = b;
      return onItem;
    }
    yy = b;
  }
  return nowhere;
}

// Selects from i along next (down) or prev up to an item already selected.
void SelectRun(Item i, bool down) {
  // Stopping at an item already selected joins a new stretch to the existing selection without
  // running through the rest of the list.
  for (; i != nullptr && !i->sel; i = down ? i->next : i->prev) i->sel = true;
}

// One auto-scroll step beyond the top or bottom edge, when due; select:
// the items scrolled over are selected on the way.
bool Check(List F, Display3::Mask Q, INTEGER x, INTEGER y, Where where, bool select) {
  if (where != above && where != below) return false;
  // Asked only once the mouse is known to be outside, because a positive answer uses up the time
  // slot.
  if (!TimeOk()) return false;
  if (where == above) {
    if (F->top == nullptr || F->top->prev == nullptr) return false;
    // Top and position go back by one together; the item that comes into view is the new top.
    F->top = F->top->prev;
    --F->bar.position;
    if (select) SelectRun(F->top, true);
  } else {
    INTEGER lh = LineHeight();
    LONGINT yy = y + F->H - 1;
    Item q = nullptr;
    for (Item i = F->top; i != nullptr; i = i->next) {
      if (yy - lh <= y) {
        q = i;
        break;
      }
      yy -= lh;
    }
    if (q == nullptr || F->top == nullptr || F->top->next == nullptr) return false;
    // q is about to come fully into view; the selection is extended from it upwards to the items
    // selected earlier.
    if (select) SelectRun(q, false);
    F->top = F->top->next;
    ++F->bar.position;
  }
  RestoreList(F, Q, x, y, F->W, F->H);
  return true;
}

// Inverts the line, so a second call with the same place removes the mark again.
void Highlight(List F, Display3::Mask Q, INTEGER x, LONGINT bottom) {
  INTEGER w = static_cast<INTEGER>(F->scrollBar ? F->W - 24 : F->W - 6);
  Display3::ReplConst(Q, Display3::invertC, x + 4, Clamp16(bottom), w, LineHeight(), Display::invert);
}

// Paints just this one line, in the colours and at the offsets that RestoreList uses for a
// selected item.
void SelectItem(List F, Display3::Mask Q, INTEGER x, Item i, LONGINT bottom) {
  INTEGER aw = ListWidth(F, F->W), lh = LineHeight(), b = Clamp16(bottom);
  i->sel = true;
  Display3::ReplConst(Q, Display3::white, x + 1, b, aw - 2, lh, Display::replace);
  Display3::String(Q, Display3::black, x + 6, b + 3, Fonts::Default, i->s, Display3::textmode);
  if (F->focus) Display3::ReplConst(Q, Display3::FG, x + 2, b, 1, lh, Display::replace);
}

// Answers the number of items in front of it, or the length of the list if it is not there.
LONGINT Index(List F, Item it) {
  LONGINT n = 0;
  for (Item i = F->items; i != nullptr && i != it; i = i->next) ++n;
  return n;
}

// Follows the mouse with a highlighted line. On release over an item, that item becomes the point
// and the list's command is executed.
void PointAndExecute(List F, Display3::Mask Q, INTEGER x, INTEGER y, Tavlin::InputMsg& M) {
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  Item shown = nullptr, at = nullptr;
  LONGINT shownB = 0, b = 0;
  bool scrolledEver = false;
  while (true) {
    Where where = LocateItem(F, y, Y, at, b);
    bool scrolled = at == nullptr && Check(F, Q, x, y, where, false);
    scrolledEver = scrolledEver || scrolled;
    // Scrolling has repainted the list and thereby removed the highlight; inverting the old line
    // once more would leave a mark behind.
    if (scrolled) shown = nullptr;
    if (at != shown) {
      if (shown != nullptr) Highlight(F, Q, x, shownB);
      shown = at;
      shownB = b;
      if (shown != nullptr) Highlight(F, Q, x, shownB);
    }
    // Tested after the highlight has followed the mouse, so that at is the item under the place of
    // release.
    if (keys == 0) break;
    Input::Mouse(keys, X, Y);
    sum |= keys;
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
  }
  if (shown != nullptr) Highlight(F, Q, x, shownB);
  // The steps redrew this view alone; the change is announced once, after the release.
  if (scrolledEver) Gadgets::Update(F);
  if (F->cmd[0] != 0 && at != nullptr && sum != kAllKeys) {
    // Set before the command runs, which can then ask for the item through the attribute Point.
    F->point = at;
    Gadgets::Execute(F->cmd, F, M.dlink, nullptr, nullptr);
  }
}

// The message names no receiver, so a list that gets it takes the text only if it has the focus.
void BroadcastText(Texts::Text T) {
  Tavlin::ConsumeMsg C{};
  C.text = T;
  C.beg = 0;
  C.end = T->len;
  C.res = -1;
  if (Display::Broadcast != nullptr) Display::Broadcast(C);
}

// Selects by dragging. Adding the left button deletes the selected items; adding the middle one
// sends them as a text to the focus.
void Select(List F, Display3::Mask Q, INTEGER x, INTEGER y, Tavlin::InputMsg& M) {
  BOOLEAN changed = false;
  DeselectList(F, changed);
  if (changed) RestoreList(F, Q, x, y, F->W, F->H);
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  Item prev = nullptr, at = nullptr;
  LONGINT b = 0;
  Where where = LocateItem(F, y, Y, at, b);
  if (at == nullptr) Check(F, Q, x, y, where, true);
  if (at != nullptr) SelectItem(F, Q, x, at, b);
  // prev remains the last item the mouse was on, also while it is outside the lines, so the next
  // stretch continues from there.
  prev = at;
  while (keys != 0) {
    Input::Mouse(keys, X, Y);
    sum |= keys;
    where = LocateItem(F, y, Y, at, b);
    bool scrolled = at == nullptr && Check(F, Q, x, y, where, true);
    if (at != prev && !scrolled && at != nullptr) {
      if (prev != nullptr) {
        // The mouse can skip lines between two readings. Going from index 2 to 5, the loop marks
        // 2, 3 and 4 and the statement after it marks 5.
        bool down = Index(F, at) > Index(F, prev);
        for (Item i = prev; i != nullptr && i != at; i = down ? i->next : i->prev) i->sel = true;
      }
      at->sel = true;
      RestoreList(F, Q, x, y, F->W, F->H);
    }
    if (at != nullptr || !scrolled) prev = at != nullptr ? at : prev;
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
  }
  // The time makes this the newest selection for a later SelectMsg; 0 stands for no selection.
  F->selTime = Tavlin::Time();
  if (sum == (SETOF(Input::right) | SETOF(Input::left))) {
    DeleteSelection(F);
    Gadgets::Update(F);
    F->selTime = 0;
  } else if (sum == (SETOF(Input::right) | SETOF(Input::middle))) {
    Texts::Text T = nullptr;
    GetSelection(F, T);
    BroadcastText(T);
    Gadgets::Update(F);
  } else {
    Gadgets::Update(F);
  }
}

void Focus(List F, Tavlin::InputMsg& M) {
  if (!F->focus) {
    // Has to come before focus is set: a defocus message reaching this list afterwards would take
    // the focus away again.
    Tavlin::Defocus();
    F->focus = true;
    Gadgets::Update(F);
  }
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  while (keys != 0) {
    Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    sum |= keys;
  }
  // Adding the middle button while holding the left one inserts the current text selection into
  // the list.
  if (sum == (SETOF(Input::left) | SETOF(Input::middle))) {
    Texts::Text T = nullptr;
    LONGINT beg = 0, end = 0, time = 0;
    Tavlin::GetSelection(T, beg, end, time);
    if (time > 0 && T != nullptr) InsertItems(F, T, beg, end);
  }
}

}  // namespace

// The buttons down at the start choose the action: middle for the slider or the command, right for
// selecting, left for the focus. Buttons added later are judged inside those routines. Other
// combinations go to the frame handler, which then answers the message itself.
void TrackList(List F, Display3::Mask Q, INTEGER x, INTEGER y, INTEGER w, INTEGER, Tavlin::InputMsg& M) {
  if (M.keys == SETOF(Input::middle) && F->scrollBar && M.X >= x + w - 17) {
    LONGINT old = F->bar.position;
    TrackSlider(Q, F->bar, static_cast<INTEGER>(x + w - kBarWidth), y, kBarWidth, F->H);
    // When all items fit, the bar runs over 1000, and a page step can leave position 999; this
    // returns it to 0.
    KeepPosition(F);
    if (F->bar.position != old) {
      F->top = Nth(F, F->bar.position);
      Gadgets::Update(F);
    }
  } else if (M.keys == SETOF(Input::middle)) {
    PointAndExecute(F, Q, x, y, M);
  } else if (M.keys == SETOF(Input::right)) {
    Select(F, Q, x, y, M);
  } else if (M.keys == SETOF(Input::left)) {
    Focus(F, M);
  } else {
    Gadgets::framehandle(F, M);
    return;
  }
  M.res = 0;
}

// ---------------------------------------------------------------------------
// Attributes, storage, copies

void ListAttr(List F, Objects::AttrMsg& M) {
  auto answer = [&](const char* s) {
    M.class_ = Objects::String;
    COPY(s, M.s);
    M.res = 0;
  };
  // The list's own names come first, then the frame handler adds its own.
  if (M.id == Objects::enum_) {
    if (M.Enum != nullptr) {
      for (const char* n : {"ScrollBar", "Sorted", "Sel", "Point", "Cmd"}) M.Enum(n);
    }
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) answer("Lists.NewList");
    else if (STREQ(M.name, "ScrollBar") || STREQ(M.name, "Sorted")) {
      M.class_ = Objects::Bool;
      M.b = STREQ(M.name, "Sorted") ? F->sorted : F->scrollBar;
      M.res = 0;
    } else if (STREQ(M.name, "Sel")) {
      // Looks from top downwards and answers the empty string if no item is selected there.
      Item i = F->top;
      while (i != nullptr && !i->sel) i = i->next;
      answer(i != nullptr ? i->s : "");
    } else if (STREQ(M.name, "Point")) answer(F->point != nullptr ? F->point->s : "");
    else if (STREQ(M.name, "Cmd")) answer(F->cmd);
    else if (STREQ(M.name, "LineupHY")) {
      M.class_ = Objects::Int;
      M.i = F->H - Fonts::Default->height;
      M.res = 0;
    } else Gadgets::framehandle(F, M);
  } else if (M.id == Objects::set) {
    bool isBool = M.class_ == Objects::Bool, isStr = M.class_ == Objects::String;
    if (STREQ(M.name, "ScrollBar")) {
      if (isBool) F->scrollBar = M.b, M.res = 0;
    } else if (STREQ(M.name, "Sorted")) {
      // A value of the wrong class leaves M.res unchanged, so the sender can tell that it was not
      // accepted.
      if (!isBool) return;
      if (M.b != F->sorted) {
        F->sorted = M.b;
        // Switching on sorts the items and drops duplicates; switching off keeps the order they
        // have.
        if (M.b) Sort(F);
      }
      M.res = 0;
    } else if (STREQ(M.name, "Sel")) {
      if (!isStr) return;
      bool chosen = false;
      for (Item i = F->top; i != nullptr; i = i->next) {
        // At most one item is selected, the first that equals the value; the others visited lose
        // their mark.
        i->sel = !chosen && STREQ(i->s, M.s);
        chosen = chosen || i->sel;
      }
      M.res = 0;
    } else if (STREQ(M.name, "Point")) {
      // The set is acknowledged but changes nothing; the point is chosen with the mouse.
      if (isStr) M.res = 0;
    } else if (STREQ(M.name, "Cmd")) {
      if (isStr) COPY(M.s, F->cmd), M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  }
}

namespace {

// Lets the items be exchanged as a text named Model. Setting it replaces the items with the names
// and strings of the text; getting it builds a new text with a line for each item, so later edits
// of that text do not reach the list.
void ListLink(List F, Objects::LinkMsg& M) {
  if (STREQ(M.name, "Model") && M.id == Objects::set && IS<Texts::TextDesc>(M.obj)) {
    auto* T = AS<Texts::Text>(M.obj);
    Empty(F);
    InsertItems(F, T, 0, T->len);
    M.res = 0;
  } else if (STREQ(M.name, "Model") && M.id == Objects::get) {
    Texts::Text T = new Texts::TextDesc();
    Texts::Open(T, "");
    for (Item i = F->items; i != nullptr; i = i->next) {
      Texts::WriteString(W, i->s);
      Texts::WriteLn(W);
    }
    Texts::Append(T, W.buf);
    M.obj = T;
    M.res = 0;
  } else {
    Gadgets::framehandle(F, M);
  }
}

void StoreList(List F, Objects::FileMsg& M) {
  Files::Rider& R = M.R;
  // Counted afresh, because LoadList reads exactly as many strings as this number says.
  F->count = 0;
  for (Item i = F->items; i != nullptr; i = i->next) ++F->count;
  // The order of these fields is the file format: version, command, count, strings, the two flags,
  // then the frame's own part. LoadList must read them in the same order.
  Files::WriteNum(R, kVersion);
  Files::WriteString(R, F->cmd);
  Files::WriteNum(R, F->count);
  for (Item i = F->items; i != nullptr; i = i->next) Files::WriteString(R, i->s);
  Files::Write(R, F->scrollBar ? 1 : 0);
  Files::Write(R, F->sorted ? 1 : 0);
  Gadgets::framehandle(F, M);
}

void LoadList(List F, Objects::FileMsg& M) {
  Files::Rider& R = M.R;
  LONGINT start = Files::Pos(R);
  // Without a length in the message, the end of the file is the limit.
  LONGINT limit = M.len > 0 ? start + M.len : Files::Length(Files::Base(R));
  LONGINT v = 0;
  Files::ReadNum(R, v);
  Empty(F);
  if (v >= 1 && v <= kVersion) {
    Files::ReadString(R, F->cmd);
    char s[64];
    if (v == kVersion) {
      LONGINT n = 0;
      Files::ReadNum(R, n);
      // Each string takes one byte at least: the count cannot exceed the data.
      for (LONGINT k = 0; k < n && !R.eof && Files::Pos(R) < limit; ++k) {
        Files::ReadString(R, s);
        // A string broken off by the end of the file is not taken.
        if (R.eof) break;
        // Appended rather than inserted: the order in the file is kept, and the sorted flag has
        // not been read yet.
        Append(F, NewItem(s));
      }
    } else {
      // Versions 1 to 3 have no count; an empty string ends the items there.
      while (!R.eof && Files::Pos(R) < limit) {
        Files::ReadString(R, s);
        if (R.eof || s[0] == 0) break;
        Append(F, NewItem(s));
      }
    }
    CHAR c = 0;
    // The scroll bar flag exists from version 2 and the sorted flag from version 3. Older data
    // gives a list without a bar and leaves sorted as it was.
    if (v >= 2) {
      Files::Read(R, c);
      F->scrollBar = c != 0;
    } else {
      F->scrollBar = false;
    }
    if (v >= 3) {
      Files::Read(R, c);
      F->sorted = c != 0;
    }
  } else {
    HALT(99);
  }
  Gadgets::framehandle(F, M);
  F->top = F->items;
  F->bar.position = 0;
  // Uses F->H, so it comes after the frame handler has dealt with the message.
  SetBarFor(F, F->H);
}

}  // namespace

void CopyList(Objects::CopyMsg& M, List F, List copy) {
  copy->bar = F->bar;
  COPY(F->cmd, copy->cmd);
  copy->scrollBar = F->scrollBar;
  // Copied before the items, because InsertItem goes by the flag. The copy gets items of its own,
  // without selection marks.
  copy->sorted = F->sorted;
  for (Item i = F->items; i != nullptr; i = i->next) InsertItem(copy, i->s);
  copy->top = copy->items;
  Gadgets::CopyFrame(M, F, copy);
}

// ---------------------------------------------------------------------------
// The handler

void ListHandler(Objects::Object obj, Objects::ObjMsg& M) {
  List F = AS<List>(obj);
  if (F == nullptr) return;
  if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    // A message for another frame is ignored; one without a target concerns every frame it
    // reaches.
    if (FM->F != nullptr && FM->F != F) return;
    // The frame's coordinates are relative to the origin that comes with the message.
    INTEGER x = static_cast<INTEGER>(F->X + FM->x), y = static_cast<INTEGER>(F->Y + FM->y);
    if (auto* D = AS<Display::DisplayMsg*>(&M)) {
      if (D->device == Display::printer) {
        PrintList(F, *D);
      } else if (D->device == Display::screen) {
        bool whole = D->F == nullptr || D->id == Display::full;
        if (!whole && D->id != Display::area) return;
        Display3::Mask Q = nullptr;
        Gadgets::MakeMask(F, x, y, D->dlink, Q);
        if (Q == nullptr) return;
        if (!whole) {
          // v counts from the upper edge: with y = 0, H = 100 and v = -50 the area begins at row
          // 49. Everything is drawn again, and the mask confines it to the area.
          Display3::AdjustMask(Q, static_cast<INTEGER>(x + D->u), static_cast<INTEGER>(y + F->H - 1 + D->v), D->w, D->h);
        }
        RestoreList(F, Q, x, y, F->W, F->H);
      }
    } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
      // A list that is itself selected does not track the mouse; the frame handler gets the event.
      if (I->id == Tavlin::track && !IN(Gadgets::selected, F->state) && I->keys != 0 &&
          Gadgets::InActiveArea(F, *I)) {
        Display3::Mask Q = nullptr;
        Gadgets::MakeMask(F, x, y, I->dlink, Q);
        if (Q != nullptr) TrackList(F, Q, x, y, F->W, F->H, *I);
      } else if (I->id == Tavlin::consume && F->focus) {
        Search(F, I->ch);
        I->res = 0;
      } else {
        Gadgets::framehandle(F, M);
      }
    } else if (auto* MM = AS<Display::ModifyMsg*>(&M)) {
      // Another height changes how many lines fit, so the view starts again from the first item.
      if (MM->F == F && MM->dH != 0) {
        F->top = F->items;
        F->bar.position = 0;
      }
      Gadgets::framehandle(F, M);
    } else if (auto* C = AS<Tavlin::ControlMsg*>(&M)) {
      if (C->id == Tavlin::defocus) {
        // Cleared even without the focus, since the search string is shared by all lists.
        ss[0] = 0;
        if (F->focus) {
          F->focus = false;
          Gadgets::Update(F);
        }
      } else if (C->id == Tavlin::neutralize) {
        BOOLEAN changed = false;
        DeselectList(F, changed);
        ss[0] = 0;
        F->selTime = 0;
        if (changed || F->focus) {
          F->focus = false;
          Gadgets::Update(F);
        }
      }
    } else if (auto* CM = AS<Tavlin::ConsumeMsg*>(&M)) {
      if (F->focus || CM->F == F) {
        InsertItems(F, CM->text, CM->beg, CM->end);
        CM->res = 0;
      }
    } else if (auto* S = AS<Tavlin::SelectMsg*>(&M)) {
      // Answers only with a selection newer than the one found so far. The stamp keeps a list that
      // is reached more than once in a pass from answering again.
      if (F->selTime > S->time && S->stamp != F->stamp) {
        F->stamp = S->stamp;
        Texts::Text T = nullptr;
        GetSelection(F, T);
        if (T->len > 0) {
          S->time = F->selTime;
          S->sel = F;
          S->text = T;
          S->beg = 0;
          S->end = T->len;
        }
      }
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    ListAttr(F, *A);
  } else if (auto* FI = AS<Objects::FileMsg*>(&M)) {
    if (FI->id == Objects::store) StoreList(F, *FI);
    else if (FI->id == Objects::load) LoadList(F, *FI);
  } else if (auto* CP = AS<Objects::CopyMsg*>(&M)) {
    // Already copied in this pass: the same copy is returned, so a list that is referred to twice
    // does not become two.
    if (CP->stamp == F->stamp) {
      CP->obj = F->dlink;
      return;
    }
    // Stamp and dlink are set before the contents are copied, so that a repeated request during
    // the copying finds this copy.
    F->stamp = CP->stamp;
    List copy = new ListDesc();
    InitList(copy);
    F->dlink = copy;
    CopyList(*CP, F, copy);
    CP->obj = copy;
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    ListLink(F, *L);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// Default state of a new list: 100 by 100, sorted, with a scroll bar, and a bar that says
// everything fits until the first drawing computes it.
void InitList(List F) {
  F->W = 100;
  F->H = 100;
  F->handle = &ListHandler;
  F->scrollBar = true;
  F->sorted = true;
  F->count = 0;
  F->cmd[0] = 0;
  F->bar.backColor = Display3::textbackC;
  F->bar.boxSize = kBoxSize;
  F->bar.total = kAllFit;
  F->bar.visible = kAllFit;
  F->bar.position = 0;
  F->top = F->items;
}

// ---------------------------------------------------------------------------
// Commands

void NewList() {
  List F = new ListDesc();
  InitList(F);
  // Generators return their object through this variable.
  Objects::NewObj = F;
}

// Reads the scroll delay from the configuration; being a command too, it can be called again to
// pick up a changed value. A missing or non-positive entry gives 100 milliseconds.
void Init() {
  Texts::Scanner S;
  Tavlin::OpenScanner(S, "Gadgets.ListScrollDelay");
  waittime = kDefaultDelay;
  // Delays beyond this many milliseconds would overflow the clock's sums.
  constexpr LONGINT kMaxDelay = 2147483;
  if (S.class_ == Texts::Int && S.i > 0) waittime = std::min(S.i, kMaxDelay);
}

namespace {

// The two parameters of Directory and Library, each cut at its first blank,
// and the string list named by the second.
List Parameters(char (&first)[32]) {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return nullptr;
  Attributes::Scanner S{};
  Attributes::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Attributes::Scan(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return nullptr;
  // Copied before the next Scan, which overwrites S.s.
  Copy(S.s, first);
  Attributes::Scan(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return nullptr;
  char name[32];
  Copy(S.s, name);
  // A name that does not lead to a list gives none, and the commands then do nothing.
  return AS<List>(Gadgets::FindObj(Gadgets::context, name));
}

// The directory mask of the platform layer (a shell pattern) for the names
// that begin with the first n characters of pattern, taken literally: those
// characters with the pattern's special ones escaped, then "*". ListFiles
// tests the rest of each name. An empty prefix gives the empty mask, which
// lists every name.
void PrefixMask(const char* pattern, int n, char (&mask)[2 * sizeof pat + 1]) {
  int k = 0;
  for (int i = 0; i < n; ++i) {
    // The mask has room for the worst case: 31 characters, each escaped, with the star and the
    // terminator take 64 of its 65 places.
    if (std::strchr("?[]\\", pattern[i]) != nullptr) mask[k++] = '\\';
    mask[k++] = pattern[i];
  }
  if (n > 0) mask[k++] = '*';
  mask[k] = 0;
}

// Fills the list with the lines of the text that W holds: every line one
// item, whatever its first character.
void FillFromWriter(List F) {
  // The text takes over what the command wrote; its lines are then inserted under the list's own
  // rules, so a sorted list also orders them and drops duplicates.
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, W.buf);
  Empty(F);
  Texts::Reader R;
  Texts::OpenReader(R, T, 0);
  char s[64];
  int n = 0;
  CHAR ch = 0;
  for (LONGINT k = 0; k < T->len; ++k) {
    Texts::Read(R, ch);
    if (ch == kReturn) {
      s[n] = 0;
      // Empty lines give no item, and a line longer than 63 characters loses its tail. A line
      // counts only once its return is read, so producers must end the last one as well.
      if (n > 0) InsertItem(F, s);
      n = 0;
    } else if (n < 63) {
      s[n++] = ch;
    }
  }
  F->bar.position = 0;
  F->top = F->items;
  Gadgets::Update(F);
}

}  // namespace

// Fills the named list with the file names that fit a pattern. Nothing happens if either parameter
// is missing.
void Directory() {
  char mask[32];
  List F = Parameters(mask);
  if (F == nullptr) return;
  int n = 0;
  while (mask[n] != 0 && ORD(mask[n]) > ' ' && mask[n] != '/') ++n;
  // The pattern ends at a slash, so "Sys*.Mod/s" leaves "Sys*.Mod" in pat and 3 in pos.
  COPY(mask, pat);
  pat[n] = 0;
  int p = 0;
  while (pat[p] != 0 && ORD(pat[p]) > '*') ++p;
  pos = static_cast<INTEGER>(p);
  char hostMask[2 * sizeof pat + 1];
  PrefixMask(pat, p, hostMask);
  // The mask narrows the names by the prefix only; ListFiles applies the complete pattern.
  FileDir::Enumerate(hostMask, false, &ListFiles);
  FillFromWriter(F);
}

// Fills the named list with the objects of a library, each as library name, dot and object name.
// If the library cannot be had, the list ends up empty.
void Library() {
  char lib[32];
  List F = Parameters(lib);
  if (F == nullptr) return;
  // The library's name: libName up to its first ".", cut so that ".Lib" fits.
  char base[32];
  COPY(lib, base);
  char* dot = std::strchr(base, '.');
  // "Icons.Lib" and "Icons" both become "Icons", to which ".Lib" is then added.
  if (dot != nullptr) *dot = 0;
  base[27] = 0;
  char name[32];
  COPY(base, name);
  APPEND(".Lib", name);
  Objects::Library L = Objects::ThisLibrary(name);
  if (L != nullptr && L->dict != nullptr) {
    char obj[32];
    for (INTEGER ref = 0; ref < L->maxref; ++ref) {
      // Emptied for each number, so that one without a name cannot show the name before it.
      obj[0] = 0;
      Objects::GetName(L->dict, ref, obj);
      // Only names that begin with a capital letter are listed.
      if (obj[0] < 'A' || obj[0] > 'Z') continue;
      Texts::WriteString(W, base);
      Texts::Write(W, '.');
      Texts::WriteString(W, obj);
      Texts::WriteLn(W);
    }
  }
  FillFromWriter(F);
}

void Body() {
  if (done) return;
  // Set before the other modules are started, so a call that comes back here during their start
  // returns at once.
  done = true;
  Objects::Body();
  Display::Body();
  Display3::Body();
  Gadgets::Body();
  Texts::Body();
  Tavlin::Body();
  Fonts::Body();
  Printer3::Body();
  Effects::Body();
  Attributes::Body();
  FileDir::Body();
  Input::Body();
  Texts::OpenWriter(W);
  ss[0] = 0;
  pat[0] = 0;
  // Comes last because reading the configuration needs the texts module running.
  Init();
}

// Finds a command by name; Body is handed along so that the module can be initialised first.
PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"NewList", &NewList}, {"Init", &Init}, {"Directory", &Directory}, {"Library", &Library}};
  return CommandLookup(name, &Body, table);
}

// Tells generators from the other commands: of those in the table above, only NewList creates an
// object.
BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewList"};
  return GeneratorLookup(name, generators);
}

}  // namespace Lists
