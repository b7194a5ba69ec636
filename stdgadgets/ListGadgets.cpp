/*
 * Shows a tree of model items as an indented, foldable list, and edits that model with mouse and
 * keys. The frame keeps a ring of lines, one for each item on show, while the values stay in the
 * model and are fetched through riders, found again by item key. Edits go to the model and are
 * followed by an update of it; FrameHandler passes that update to UpdateFrame, which merges the
 * model into the lines and draws. Scrolling changes only the top line, and optional linked integer
 * models carry position and range to and from scroll bars. Body must have run before a frame is
 * made, since it opens the shared writer and fills the default method block.
 */
#include "stdgadgets/ListGadgets.hpp"

#include <algorithm>

#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/Strings.hpp"
#include "texts/TavlinKeys.hpp"

namespace ListGadgets {

// Shared by WritePath, GetSelection and ItemText. What is written collects in its buffer until it
// is appended to a text, so each user has to end with an Append or its words turn up in the next
// text.
Texts::Writer W;
Texts::Text pointText;
// Earliest time of the next auto-scroll step, one value for all list frames; TimeOk moves it
// forward.
LONGINT mayscroll;
LONGINT WaitTime;
MethodBlock methods;

namespace {

using ListRiders::noKey;
using ListRiders::Rider;
using Messages::Send;

// Set on the first call of Body, so that later calls return at once.
bool done;
constexpr LONGINT kVersion = 1;
constexpr INTEGER kFoldSize = 7;  // the fold mark's box
constexpr INTEGER kTextGap = 9;   // from a level's column to the item's text
constexpr INTEGER kEndMark = -1;  // ends the stored line list
constexpr LONGINT kStoredLineMask = 0x7FFF;  // stored line numbers keep 15 bits
constexpr INTEGER kMaxDepth = 400;  // deeper sub-lists than this are shown folded
constexpr LONGINT kScrollZone = 10;  // pixels beyond an edge per auto-scroll line
constexpr CHAR kReturn = 0x0D;
using Tavlin::keyPageUp, Tavlin::keyPageDown, Tavlin::keyHome, Tavlin::keyEnd;
constexpr int kItemsPerLine = 10;  // items of a selection text between line ends

// Holds a long result at the ends of the 16-bit range instead of letting it wrap: 40000 becomes
// 32767. A line far outside the frame thus stays far outside rather than coming back on the other
// side.
INTEGER Clamp16(LONGINT v) {
  return static_cast<INTEGER>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// A new line is a ring of one, so LinkAfter and Unlink need no test for null.
Line NewLine() {
  Line L = new LineDesc();
  L->next = L;
  L->prev = L;
  return L;
}

Line NewHeadLine() {
  Line L = NewLine();
  L->key = noKey;
  L->lineNo = -1;
  return L;
}

// A->next is overwritten last, because the two steps before it still need the old successor.
void LinkAfter(Line L, Line A) {
  L->prev = A;
  L->next = A->next;
  A->next->prev = L;
  A->next = L;
}

// L keeps its own links, but loops that remove lines read the successor beforehand and go on from
// there.
void Unlink(Line L) {
  L->prev->next = L->next;
  L->next->prev = L->prev;
}

// Numbers the lines from L to the end again; the head line keeps -1.
void Renumber(Frame F, Line L) {
  // Counts on from the line before L, whose number must already be right.
  for (; L != F->lines; L = L->next) L->lineNo = L->prev->lineNo + 1;
}

// Top is the head line when the list is empty; 0 is answered then instead of the head's -1.
LONGINT TopNo(Frame F) { return F->top == F->lines ? 0 : F->top->lineNo; }

// Puts a rider on the items of lines in display order, one line after the
// other (the first line is always found by Seek).
struct Walk {
  Rider R;
  INTEGER prev;
  // prev starts one deeper than the first line, so the first Step sees a shallower line and takes
  // the Seek branch. With a first line at level 2, prev is 3 and the rider is placed by key,
  // wherever it stood before.
  Walk(Rider r, Line first) : R(r), prev(static_cast<INTEGER>(first->level + 1)) {}
  void Step(Line L) {
    if (R == nullptr) return;
    // A line at the same level is the next item, so one position forward is enough. A shallower
    // line needs Seek, as the rider has gone down into a sub-list, and a deeper one is the start
    // of the sub-list just passed. This holds only while the lines follow the model's order.
    if (L->level == prev) R->ops->Set(R, R->ops->Pos(R) + 1);
    else if (L->level < prev) R->ops->Seek(R, L->key);
    else R = R->ops->Desc(R, R);
    prev = L->level;
  }
};

// The rider on the item of line L, found by its key.
Rider SeekLine(Frame F, Line L) {
  // With the standard method this is the frame's one cached rider. A second SeekLine moves the
  // rider a first one answered, so take what you need from the item before seeking again.
  Rider R = F->methods->GetRider(F, false);
  if (R != nullptr) R->ops->Seek(R, L->key);
  return R;
}

INTEGER AreaHeight(Frame F) { return static_cast<INTEGER>(F->H - F->topMargin - F->bottomMargin); }

// Asks the containers of F to draw again what lies in front of its line area:
// the caret, the point and the selection, inverted by F straight on the
// screen, leave a caption in front of them there.
void RedrawInFront(Frame F) {
  // The vertical offset counts from the frame's top row, as in the area form of DisplayMsg. With H
  // 100 and a bottom margin of 2 it is -97, and row 99 - 97 = 2 is the lowest row of the line
  // area.
  Gadgets::RedrawInFront(F, F->leftMargin, static_cast<INTEGER>(F->bottomMargin + 1 - F->H),
                         static_cast<INTEGER>(F->W - F->leftMargin - F->rightMargin), AreaHeight(F));
}

// Draws by sending the frame a display message with the place and context of the update, so a
// handler installed in front of FrameHandler sees the redraw too.
void Redraw(Frame F, const Gadgets::UpdateMsg& M) {
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = F;
  D.dlink = M.dlink;
  D.x = M.x;
  D.y = M.y;
  D.res = -1;
  F->handle(F, D);
}

// The update sent here also comes back to this list through UpdateFrame when the object is its
// position model. SetVPos relies on that for the redraw.
void SetValue(Objects::Object model, LONGINT v) {
  Attributes::SetInt(model, "Value", v);
  Gadgets::Update(model);
}

}  // namespace

// ---------------------------------------------------------------------------
// Values and lines

ListRiders::Rider GetStandardRider(Frame F, BOOLEAN new_) {
  // The rider is cached in F->rider, and asking for a new one replaces the cached one. Two
  // separate riders are therefore had by asking for the shared one first and the new one second;
  // the other way round both calls answer the same rider. Without a model the cached rider,
  // possibly null, is answered.
  if ((new_ || F->rider == nullptr) && F->obj != nullptr) {
    ListRiders::ConnectMsg M{};
    Objects::Stamp(M);
    F->obj->handle(F->obj, M);
    F->rider = M.rider;
  }
  return F->rider;
}

// A missing item reads "EMPTY" and a type not listed here "UNKNOWN DATA", so a line always has
// some text to measure and draw unless the value itself is an empty string or character. Long
// strings are cut to the 64 characters of s.
void ValueToStr(ListRiders::Data d, char (&s)[64]) {
  s[0] = 0;
  if (d == nullptr) {
    COPY("EMPTY", s);
  } else if (auto* str = AS<ListRiders::StringDesc*>(d)) {
    COPY(str->s, s);
  } else if (auto* i = AS<ListRiders::IntDesc*>(d)) {
    Strings::IntToStr(i->i, s);
  } else if (auto* x = AS<ListRiders::RealDesc*>(d)) {
    Strings::RealToStr(x->x, s);
  } else if (auto* y = AS<ListRiders::LRealDesc*>(d)) {
    Strings::RealToStr(y->y, s);
  } else if (auto* b = AS<ListRiders::BoolDesc*>(d)) {
    Strings::BoolToStr(b->b, s);
  } else if (auto* c = AS<ListRiders::CharDesc*>(d)) {
    s[0] = c->c;
    s[1] = 0;
  } else {
    COPY("UNKNOWN DATA", s);
  }
}

INTEGER P(LONGINT n) { return Gadgets::P(n); }

void ClipAgainst(INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h, INTEGER X, INTEGER Y, INTEGER W,
                 INTEGER H) {
  // The right and upper edges are taken before x and y move. A span from 10 with width 50, clipped
  // to one from 30 with width 100, gives edge 60, start 30 and width 30. Rectangles that do not
  // meet leave a width or height of zero or less, which callers must test.
  LONGINT r = std::min<LONGINT>(x + w, X + W), t = std::min<LONGINT>(y + h, Y + H);
  x = std::max(x, X);
  y = std::max(y, Y);
  w = Clamp16(r - x);
  h = Clamp16(t - y);
}

// Measures the line with the frame's current font; scrolling and hit tests then work from the
// stored height. The indent includes the room for the fold mark: level 2 with a tab size of 10
// gives 2 * 10 + 9 = 29.
void FormatLine(Frame F, ListRiders::Rider R, Line L) {
  char s[64];
  ValueToStr(R == nullptr ? nullptr : R->item, s);
  Display3::StringSize(s, F->font, L->w, L->h, L->dsr);
  L->indent = Clamp16(LONGINT(L->level) * F->tabSize + kTextGap);
}

// Overwrites the line's sizes with printer sizes. PrintFrame hands in a copy for that reason,
// since the screen code goes on using the originals.
void PrintFormatLine(Frame F, ListRiders::Rider R, Line L) {
  char s[64];
  ValueToStr(R == nullptr ? nullptr : R->item, s);
  Printer3::StringSize(s, F->font, L->w, L->h, L->dsr);
  L->indent = P(LONGINT(L->level) * F->tabSize + kTextGap);
}

// Builds a triangle from shrinking strips around row y. Size 7 gives half 3, q 1 and strips of 7,
// 5, 3 and 1: columns running right when folded, rows running down when open. Both shapes end
// before the text, which starts 9 pixels from the column.
void DrawFold(Display3::Mask M, INTEGER x, INTEGER y, INTEGER size, INTEGER col, BOOLEAN folded) {
  INTEGER half = static_cast<INTEGER>(size / 2), q = static_cast<INTEGER>(size / 4);
  INTEGER n = static_cast<INTEGER>(2 * half + 1);
  if (n <= 0) return;
  for (INTEGER i = 0; i <= half; ++i) {
    if (folded) Display3::ReplConst(M, col, x + q + i, y - half + i, 1, n - 2 * i, Display::replace);
    else Display3::ReplConst(M, col, x + i, y + q + 1 - i, n - 2 * i, 1, Display::replace);
  }
}

// The same strips in printer units, with size already converted by the caller. The folded triangle
// starts at x itself, without the quarter-size shift of the screen form.
void PrintFold(Display3::Mask M, INTEGER x, INTEGER y, INTEGER size, INTEGER col, BOOLEAN folded) {
  INTEGER half = static_cast<INTEGER>(size / 2), q = static_cast<INTEGER>(size / 4);
  INTEGER n = static_cast<INTEGER>(2 * half + 1);
  if (n <= 0) return;
  for (INTEGER i = 0; i <= half; ++i) {
    if (folded) Printer3::ReplConst(M, col, x + i, y - half + i, 1, n - 2 * i, Display::replace);
    else Printer3::ReplConst(M, col, x + i, y + q + 1 - i, n - 2 * i, 1, Display::replace);
  }
}

// Clears the whole strip first and then paints the text over it, so x and w have to cover the full
// line. The caller has already shifted x by the horizontal offset and clipped the mask to the line
// area. Items whose state is 1, set by TrackPoint, appear in the point colour.
void DisplayLine(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                 ListRiders::Rider R, Line L) {
  char s[64];
  ValueToStr(R == nullptr ? nullptr : R->item, s);
  Display3::ReplConst(M, F->backCol, x, y, w, h, Display::replace);
  INTEGER c = Clamp16(x + LONGINT(L->level) * F->tabSize);
  if (L->hasSub) DrawFold(M, c, static_cast<INTEGER>(y + h / 2), kFoldSize, Display3::black, L->folded);
  bool pointed = R != nullptr && R->ops->State(R) == 1;
  Display3::String(M, pointed ? F->pointCol : F->textCol, c + kTextGap, y + L->dsr, F->font, s,
                   Display::paint);
}

// Prints the strip as DisplayLine draws it, but converts the level's column and the text gap to
// printer units; L must have been measured by PrintFormatLine.
void PrintLine(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
               ListRiders::Rider R, Line L) {
  char s[64];
  ValueToStr(R == nullptr ? nullptr : R->item, s);
  Printer3::ReplConst(M, F->backCol, x, y, w, h, Display::replace);
  INTEGER c = Clamp16(x + P(LONGINT(F->tabSize) * L->level));
  if (L->hasSub) PrintFold(M, c, static_cast<INTEGER>(y + h / 2), P(kFoldSize), Display3::black, L->folded);
  bool pointed = R != nullptr && R->ops->State(R) == 1;
  Printer3::String(M, pointed ? F->pointCol : F->textCol, c + P(kTextGap), y + L->dsr, F->font, s,
                   Display::paint);
}

// ---------------------------------------------------------------------------
// The line list

void SetHRange(Frame F) {
  if (F->hRange != nullptr) SetValue(F->hRange, F->maxLevel);
}

// The position is reported in levels, not pixels: an offset of 20 with a tab size of 10 is 2. A
// tab size of 0 is left out because of the division; UpdateFrame multiplies the other way.
void SetHPos(Frame F) {
  if (F->hPos != nullptr && F->tabSize != 0) SetValue(F->hPos, F->hOffset / F->tabSize);
}

// The highest position is the number of the last line. In an empty list that is the head's -1,
// which is reported as 0.
void SetVRange(Frame F) {
  if (F->vRange != nullptr) SetValue(F->vRange, std::max<LONGINT>(F->lines->prev->lineNo, 0));
}

// The redraw flag counts only when no position model is linked. With one linked, setting its value
// sends an update that comes back to UpdateFrame, and that draws the frame at the new top.
void SetVPos(Frame F, BOOLEAN redraw) {
  if (F->vPos == nullptr) {
    if (redraw) Gadgets::Update(F);
  } else {
    SetValue(F->vPos, TopNo(F));
  }
}

// Puts one level of items in after line A, starting where R stands; ToggleLine uses it to open a
// line. Sub-lists of the new items are not entered.
void FormatLevel(Frame F, ListRiders::Rider R, INTEGER level, Line A) {
  if (R == nullptr) return;
  // Each visited item is marked with a fresh stamp, and the loop ends at an item that already
  // carries it. A level that leads back to one of its own items would otherwise never finish.
  LONGINT s = ListRiders::Stamp();
  Line last = A;
  while (!R->atEnd && R->ops->GetStamp(R) != s) {
    Line L = NewLine();
    LinkAfter(L, last);
    L->lineNo = last->lineNo + 1;
    L->hasSub = R->hasSub;
    L->level = level;
    L->key = R->ops->Key(R);
    F->methods->FormatLine(F, R, L);
    R->ops->SetStamp(R, s);
    R->ops->Set(R, R->ops->Pos(R) + 1);
    last = L;
  }
  // The lines behind the new ones have moved down and need new numbers before positions are
  // reported.
  Renumber(F, last->next);
  if (level > F->maxLevel) {
    F->maxLevel = level;
    SetHRange(F);
  }
}

namespace {

// Drops the lines from L on while they lie deeper than level (at least as
// deep when orEqual); answers the first line kept.
Line DropDeeper(Frame F, Line L, INTEGER level, bool orEqual) {
  while (L != F->lines && (L->level > level || (orEqual && L->level == level))) {
    Line next = L->next;
    Unlink(L);
    // Top must stay on a line that is still in the ring, so it moves on with each line dropped.
    if (F->top == L) F->top = next;
    L = next;
  }
  return L;
}

}  // namespace

// Merges one level of the model into the old lines, so that lines whose items still exist keep
// their selection and open sub-lists. cur is the first old line not yet dealt with; it is passed
// by reference and on return stands behind this level and all its sub-lists. With old lines A B C
// and a model A C, B is dropped; with A X B, a new line X goes in before B.
void UpdateLevel(Frame F, ListRiders::Rider R, Line& cur, INTEGER level) {
  if (R == nullptr) return;
  R->ops->Set(R, 0);
  LONGINT s = ListRiders::Stamp();
  while (!R->atEnd && R->ops->GetStamp(R) != s) {
    LONGINT k = R->ops->Key(R);
    if (cur->key != k) {
      Line found = nullptr;
      if (cur != F->lines && cur->level == level) {
        // The search runs only over neighbours of the same level and stops at the first deeper
        // line. An item further on, behind an open sub-list, is treated as new.
        for (Line p = cur->next; p != F->lines && p->level == level; p = p->next) {
          if (p->key == k) {
            found = p;
            break;
          }
        }
      }
      if (found != nullptr) {
        // The item was found further on, so the lines skipped on the way are removed.
        while (cur != found) {
          Line next = cur->next;
          Unlink(cur);
          cur = next;
        }
      } else {
        Line L = NewLine();
        L->key = k;
        L->level = level;
        LinkAfter(L, cur->prev);
        cur = L;
      }
    }
    Line item = cur;
    // Assumed folded until deeper lines are seen right behind it below; those are the only sign
    // that the sub-list was open.
    item->folded = true;
    item->hasSub = R->hasSub;
    item->level = level;
    // Numbers are given out in display order, recursion included, so the previous line already has
    // its final one.
    item->lineNo = item->prev->lineNo + 1;
    F->methods->FormatLine(F, R, item);
    R->ops->SetStamp(R, s);
    cur = item->next;
    if (cur != F->lines && cur->level > level) {
      if (R->hasSub && level < kMaxDepth) {
        item->folded = false;
        // R is needed again after the recursion to step to the next item, so the sub-list gets a
        // rider with nullptr as second argument, unlike in Walk, where R itself is passed.
        UpdateLevel(F, R->ops->Desc(R, nullptr), cur, static_cast<INTEGER>(level + 1));
      } else {
        cur = DropDeeper(F, cur, level, false);
      }
    }
    R->ops->Set(R, R->ops->Pos(R) + 1);
  }
  // The model has no more items on this level, so old lines still standing here go, with
  // everything below them. A shallower line belongs to the calling level and is kept.
  if (cur != F->lines && cur->level == level) cur = DropDeeper(F, cur, level, true);
  F->maxLevel = std::max(F->maxLevel, level);
}

// Brings the lines up to date after a change of the model. The caret goes first, while its stored
// place still matches the screen. Top is remembered by its key and falls back to the first line
// when that item is gone. Without a rider nothing is changed.
void UpdateModel(Frame F) {
  Rider R = F->methods->GetRider(F, true);
  if (R == nullptr) return;
  INTEGER oldMax = F->maxLevel;
  // Counted up again by UpdateLevel, so that a tree that became shallower is noticed.
  F->maxLevel = 0;
  RemoveCaret(F);
  LONGINT topKey = F->top->key;
  Line cur = F->lines->next;
  F->top = F->lines;  // found again below: lines may go
  UpdateLevel(F, R, cur, 0);
  F->top = F->lines->next;
  for (Line L = F->lines->next; L != F->lines; L = L->next) {
    if (L->key == topKey) {
      F->top = L;
      break;
    }
  }
  if (F->maxLevel != oldMax) {
    if (F->tabSize > 0 && F->hOffset / F->tabSize > F->maxLevel) {
      // Pulls the offset back when it lies beyond the deepest level: an offset of 30 with tab size
      // 10 and a new depth of 1 becomes 10.
      F->hOffset = Clamp16(LONGINT(F->maxLevel) * F->tabSize);
      SetHPos(F);
    }
    SetHRange(F);
  }
}

// Measures every line again, in one pass with one rider, for a new font. Lines are neither added
// nor removed.
void ReformatFrame(Frame F) {
  Rider R = F->methods->GetRider(F, true);
  if (R == nullptr || F->lines->next == F->lines) return;
  Walk walk(R, F->lines->next);
  for (Line L = F->lines->next; L != F->lines; L = L->next) {
    walk.Step(L);
    L->lineNo = L->prev->lineNo + 1;
    F->methods->FormatLine(F, walk.R, L);
  }
}

// ---------------------------------------------------------------------------
// Drawing

void RestoreFrame(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  // The cursor puts back the pixels it covered when it moves, so it has to go before anything is
  // drawn beneath it.
  Tavlin::FadeCursor(Tavlin::Mouse);
  INTEGER lx = static_cast<INTEGER>(x + F->leftMargin);
  INTEGER lw = static_cast<INTEGER>(w - F->leftMargin - F->rightMargin);
  LONGINT yTop = y + h - F->topMargin;
  Rider R = F->methods->GetRider(F, false);
  if (R == nullptr) {
    INTEGER fh = F->font->height;
    Display3::ReplConst(M, F->backCol, lx, Clamp16(yTop - fh), lw, fh, Display::replace);
    Display3::String(M, F->textCol, lx, Clamp16(yTop - fh - F->font->minY), F->font, "NO MODEL SET",
                     Display::paint);
    yTop -= fh;
  } else {
    // The strips start hOffset further left and are wider by the same amount, so their right edge
    // stays put. With an offset of 20 they start at lx - 20, and the mask hides the part over the
    // left margin.
    INTEGER xs = static_cast<INTEGER>(lx - F->hOffset), ws = static_cast<INTEGER>(lw + F->hOffset);
    INTEGER cx = M->cx, cy = M->cy, cw = M->cw, ch = M->ch;
    // Clips to the line area, since the last line may reach below it. The old clip is put back
    // afterwards because the border and margins lie outside that area.
    Display3::AdjustMask(M, xs, static_cast<INTEGER>(y + F->bottomMargin), ws,
                         static_cast<INTEGER>(h - F->bottomMargin - F->topMargin));
    // Top may lie deep inside a sub-list; Walk finds its item by key and needs none of the lines
    // before it.
    Walk walk(R, F->top);
    for (Line L = F->top; L != F->lines && yTop > y + F->bottomMargin; L = L->next) {
      walk.Step(L);
      yTop -= L->h;
      INTEGER ly = Clamp16(yTop);
      F->methods->DisplayLine(F, M, xs, ly, ws, L->h, walk.R, L);
      if (L->selected) Display3::ReplConst(M, Display3::black, xs, ly, ws, L->h, Display::invert);
    }
    M->cx = cx;
    M->cy = cy;
    M->cw = cw;
    M->ch = ch;
  }
  Display3::Rect3D(M, Display3::bottomC, Display3::topC, x, y, w, h, 1, Display::replace);
  Display3::ReplConst(M, F->backCol, x + 1, y + 1, F->leftMargin - 1, h - 2, Display::replace);
  Display3::ReplConst(M, F->backCol, x + w - F->rightMargin, y + 1, F->rightMargin - 1, h - 2,
                      Display::replace);
  Display3::ReplConst(M, F->backCol, lx, y + h - F->topMargin, lw, F->topMargin - 1, Display::replace);
  // Fills from the lower border up to the last line drawn, or just the bottom margin when the
  // lines fill the area. With lines ending 40 rows above the frame's lower edge, 39 rows are
  // cleared.
  Display3::ReplConst(M, F->backCol, lx, y + 1, lw,
                      Clamp16(std::max<LONGINT>(F->bottomMargin, yTop - y) - 1), Display::replace);
  // The caret is inverted last, over finished pixels; its y counts from the frame's top edge and
  // is therefore negative. FlipCaret inverts the same two rows, which takes the bar away again.
  if (F->caretOn) {
    Display3::ReplConst(M, Display3::black, lx, Clamp16(y + h + F->caret.y), lw, 2, Display::invert);
  }
  if (IN(Gadgets::selected, F->state)) {
    Display3::FillPattern(M, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
  }
}

// Prints from the same top line and horizontal offset as on the screen, in printer units, but
// without caret and selection.
void PrintFrame(Frame F, Display::DisplayMsg& M) {
  Display3::Mask Q = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, Q);
  if (Q == nullptr) return;
  INTEGER x = M.x, y = M.y, pw = P(F->W), ph = P(F->H);
  Printer3::FilledRect3D(Q, Display3::bottomC, Display3::topC, F->backCol, x, y, pw, ph, P(1),
                         Display::replace);
  INTEGER lm = P(F->leftMargin), rm = P(F->rightMargin), tm = P(F->topMargin), bm = P(F->bottomMargin);
  LONGINT yTop = y + ph - tm;
  Rider R = F->methods->GetRider(F, false);
  if (R == nullptr) {
    // The printer's own metrics are used when there are any, otherwise the screen font's sizes
    // converted.
    Fonts::Font mf = Printer::GetMetric(F->font);
    INTEGER fh = mf != nullptr ? mf->height : P(F->font->height);
    INTEGER minY = mf != nullptr ? mf->minY : P(F->font->minY);
    Printer3::String(Q, F->textCol, x + lm, Clamp16(yTop - fh - minY), F->font, "NO MODEL SET",
                     Display::paint);
    return;
  }
  INTEGER ho = P(F->hOffset);
  INTEGER cx = Q->cx, cy = Q->cy, cw = Q->cw, ch = Q->ch;
  INTEGER xs = static_cast<INTEGER>(x + lm - ho), ws = static_cast<INTEGER>(pw - (lm + rm) + ho);
  Display3::AdjustMask(Q, xs, static_cast<INTEGER>(y + bm), ws, static_cast<INTEGER>(ph - bm - tm));
  Walk walk(R, F->top);
  for (Line L = F->top; L != F->lines && yTop > y + bm; L = L->next) {
    walk.Step(L);
    // Measured on a copy, so that the screen sizes in the ring stay valid for drawing and hit
    // tests.
    LineDesc copy = *L;
    F->methods->PrintFormatLine(F, walk.R, &copy);
    yTop -= copy.h;
    F->methods->PrintLine(F, Q, xs, Clamp16(yTop), ws, copy.h, walk.R, &copy);
  }
  Q->cx = cx;
  Q->cy = cy;
  Q->cw = cw;
  Q->ch = ch;
}

// ---------------------------------------------------------------------------
// Scrolling

void ScrollSilent(Frame F, LONGINT n, BOOLEAN limit, LONGINT& dy) {
  // Moves top by up to n lines, backwards when n is negative, and draws nothing. dy is the height
  // moved past, positive when the content goes up. With limit set, forward scrolling stops as soon
  // as the last line fits.
  dy = 0;
  Line head = F->lines, old = F->top;
  if (F->top == head) return;
  if (n < 0) {
    while (n < 0 && F->top->prev != head) {
      F->top = F->top->prev;
      dy -= F->top->h;
      ++n;
    }
  } else if (n > 0 && !limit) {
    while (n > 0 && F->top->next != head) {
      dy += F->top->h;
      F->top = F->top->next;
      --n;
    }
  } else if (n > 0) {
    // The lines that fit below top are counted off the space; each step
    // frees the top line's height for the lines below.
    LONGINT avail = F->H - F->topMargin;
    // With H 100, a top margin of 4 and ten lines of 12, the 96 rows hold eight lines. Asked for
    // 5, the loop takes two steps, because each frees room for one more line and then the last one
    // fits; dy is 24.
    Line below = F->top;
    auto fit = [&]() {
      while (below != head && avail - below->h >= 0) {
        avail -= below->h;
        below = below->next;
      }
    };
    fit();
    while (n > 0 && below != head && F->top->next != head) {
      avail += F->top->h;
      dy += F->top->h;
      F->top = F->top->next;
      --n;
      fit();
    }
  }
  // The caret moves with the content: after a dy of 24, a caret at -52 stands at -28.
  if (F->top != old && F->caretOn) F->caret.y += dy;
}

// Shows a move already made by ScrollSilent, so top and caret.y are the new ones here. Where the
// mask is a plain rectangle, the pixels that stay visible are copied and only the uncovered strip
// is redrawn; otherwise the whole area is.
void ScrollUpdate(Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT dy, Objects::Object dlink) {
  Tavlin::RemoveMarks(x, y, F->W, F->H);
  INTEGER lx = static_cast<INTEGER>(x + F->leftMargin);
  INTEGER lw = static_cast<INTEGER>(F->W - F->leftMargin - F->rightMargin);
  if (F->caretOn) {
    // The old caret lies at caret.y - dy. It is taken away before the copy, or its image would
    // travel along with the block.
    Display3::ReplConst(M, Display3::black, lx, Clamp16(y + F->H + F->caret.y - dy), lw, 2, Display::invert);
  }
  // The line area, the part of it that can move, and the strip to redraw.
  INTEGER ax = lx, ay = static_cast<INTEGER>(y + F->bottomMargin), aw = lw, ah = AreaHeight(F);
  LONGINT stripY = ay, stripH = ah;
  INTEGER rx, ry, rw, rh;
  if (M != nullptr && Display3::Rectangular(M, rx, ry, rw, rh)) {
    ClipAgainst(ax, ay, aw, ah, rx, ry, rw, rh);
    ClipAgainst(ax, ay, aw, ah, M->cx, M->cy, M->cw, M->ch);
    LONGINT d = dy < 0 ? -dy : dy;
    if (aw > 0 && ah > 0 && d < ah) {
      if (dy > 0) {  // the content moves up
        // In an area of 94 rows with dy 24, the lower 70 rows are copied up by 24 and the lowest
        // 24 are redrawn. With dy -24 the copy goes down and the strip is at the top.
        Display::CopyBlock(ax, ay, aw, ah - d, ax, ay + d, Display::replace);
        stripY = ay;
      } else {
        Display::CopyBlock(ax, ay + d, aw, ah - d, ax, ay, Display::replace);
        stripY = ay + ah - d;
      }
      stripH = d;
    } else {
      stripY = ay;
      stripH = ah;
    }
  }
  if (F->caretOn) {
    // Inverted at the new place before the strip is redrawn. RestoreFrame paints inside the strip
    // only and inverts the caret there itself, so the two agree.
    Display3::ReplConst(M, Display3::black, lx, Clamp16(y + F->H + F->caret.y), lw, 2, Display::invert);
  }
  if (stripH <= 0) return;
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::area;
  D.F = F;
  D.dlink = dlink;
  // FrameHandler adds F->X and F->Y to the message's origin, so they are taken off here.
  D.x = static_cast<INTEGER>(x - F->X);
  D.y = static_cast<INTEGER>(y - F->Y);
  D.u = F->leftMargin;
  D.w = lw;
  // Measured from the frame's top row, the way FrameHandler turns v back into a screen row.
  D.v = Clamp16(stripY - (y + F->H - 1));
  D.h = Clamp16(stripH);
  D.res = -1;
  F->handle(F, D);
}

void Scroll(Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT n, Objects::Object dlink,
            LONGINT& dy) {
  ScrollSilent(F, n, true, dy);
  if (dy != 0) ScrollUpdate(F, M, x, y, dy, dlink);
}

// ---------------------------------------------------------------------------
// Caret and selection

BOOLEAN TimeOk() {
  // Answering true also starts the next waiting time, so ask only when a step will be tried. With
  // mayscroll at 1000 and a wait of 75, time 1000 is refused, 1001 is granted, and nothing more is
  // granted until after 1076.
  LONGINT now = Tavlin::Time();
  if (now <= mayscroll) return false;
  mayscroll = now + WaitTime;
  return true;
}

// Finds the line under the mouse and how fast to scroll. loc.y is the line's lower edge measured
// from the frame's top edge, so -16 for a first line of 12 under a margin of 4. Above the area the
// answer is top; below the last line it is the last line; in an empty list it is the head.
void LocateLine(Frame F, INTEGER y, INTEGER mouseY, Loc& loc, LONGINT& scroll) {
  LONGINT t = y + F->H - F->topMargin, b = y + F->bottomMargin, my = mouseY;
  if (my >= t) {
    // The division rounds down: the first ten rows above the area give -1, the next ten -2. Below
    // the area the first ten rows give 1, the next ten 2.
    scroll = DIVL(t - my - 1, kScrollZone);
  } else if (my < b) {
    scroll = DIVL(b - my, kScrollZone) + 1;
    my = b;
  } else {
    scroll = 0;
  }
  Line L = F->top;
  LONGINT top = t;
  while (L != F->lines && my < top - L->h && L->next != F->lines) {
    top -= L->h;
    L = L->next;
  }
  loc.line = L;
  loc.y = (L == F->lines ? top : top - L->h) - (y + F->H);
}

// The same measure as loc.y, but for a line that may be out of view. Lines below top are counted
// downwards. The line just before top has its lower edge at the area's upper edge, and each line
// further back adds a height. The head line gives the place above the first line.
LONGINT LocatePos(Frame F, Line L) {
  LONGINT y = -F->topMargin;
  for (Line p = F->top; p != F->lines; p = p->next) {
    y -= p->h;
    if (p == L) return y;
  }
  y = -F->topMargin;
  for (Line p = F->top->prev; p != L && p != F->lines; p = p->prev) y += p->h;
  return y;
}

// Broadcast rather than drawn directly, so that each place where the frame is shown inverts its
// own caret. As the bar is inverted, a message sent twice with the same y cancels itself.
void FlipCaretMsg(Frame F, INTEGER y) {
  CaretMsg M{};
  M.F = F;
  M.y = y;
  M.res = -1;
  if (Display::Broadcast != nullptr) Display::Broadcast(M);
}

void FlipCaret(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER dy) {
  Display3::ReplConst(M, Display3::black, x + F->leftMargin, y + F->H + dy,
                      F->W - F->leftMargin - F->rightMargin, 2, Display::invert);
}

// F->caret.y must still be the place where the bar was drawn, so call this before lines or top
// change.
void RemoveCaret(Frame F) {
  if (!F->caretOn) return;
  FlipCaretMsg(F, Clamp16(F->caret.y));
  F->caretOn = false;
}

// The old bar is taken away first, while its place is still stored.
void SetCaret(Frame F, Line L, LONGINT y) {
  RemoveCaret(F);
  F->caret.line = L;
  F->caret.y = y;
  F->caretOn = true;
  FlipCaretMsg(F, Clamp16(y));
}

// Clears the flags of all lines, also those scrolled out of view, and asks for a redraw only if
// one was set.
void RemoveSelection(Frame F) {
  bool any = false;
  for (Line L = F->lines->next; L != F->lines; L = L->next) {
    any = any || L->selected;
    L->selected = false;
  }
  F->hasSel = false;
  if (any) Gadgets::Update(F);
}

// Toggles the lines from "from" up to but not including "to", flag and pixels together, so that
// the screen matches what RestoreFrame would draw. dy is the lower edge of the first line, as
// LocatePos answers it; "to" may be the head line.
void InvertSelection(Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT dy, Line from, Line to) {
  INTEGER cx = M->cx, cy = M->cy, cw = M->cw, ch = M->ch;
  INTEGER lx = static_cast<INTEGER>(x + F->leftMargin), lw = static_cast<INTEGER>(F->W - F->leftMargin - F->rightMargin);
  Display3::AdjustMask(M, lx, static_cast<INTEGER>(y + F->bottomMargin), lw, AreaHeight(F));
  LONGINT bottom = y + F->H + dy;
  for (Line L = from; L != to && L != F->lines; L = L->next) {
    if (L != from) bottom -= L->h;
    L->selected = !L->selected;
    Display3::ReplConst(M, Display3::black, lx, Clamp16(bottom), lw, L->h, Display::invert);
  }
  M->cx = cx;
  M->cy = cy;
  M->cw = cw;
  M->ch = ch;
  RedrawInFront(F);
}

// Start with the head line to get the first selected line; the head line as answer means there are
// no more.
Line NextSelLine(Frame F, Line L) {
  for (L = L->next; L != F->lines; L = L->next) {
    if (L->selected) break;
  }
  return L;
}

// Going backwards, the first line met at an ancestor's level is that ancestor, because parents
// stand before their children. Asking for L->level - 2 therefore finds the grandparent directly.
Line FindParent(Frame F, Line L, INTEGER level) {
  for (L = L->prev; L != F->lines; L = L->prev) {
    if (L->level == level) break;
  }
  return L;
}

// Opens or closes L in the line list only; the model is not touched. Opening reads one level
// through a rider, closing removes all deeper lines that follow. The caller has to redraw.
void ToggleLine(Frame F, Line L) {
  if (!L->hasSub || L == F->lines) return;
  if (L->folded) {
    Rider R = SeekLine(F, L);
    if (R == nullptr || R->atEnd) return;
    FormatLevel(F, R->ops->Desc(R, R), static_cast<INTEGER>(L->level + 1), L);
  } else {
    for (Line p = L->next; p != F->lines && p->level > L->level;) {
      Line next = p->next;
      // A caret or top on a line that is about to go is handed to the line being closed.
      if (F->caret.line == p) F->caret.line = L;
      if (F->top == p) F->top = L;
      Unlink(p);
      p = next;
    }
    Renumber(F, L->next);
    INTEGER m = 0;
    for (Line p = F->lines->next; p != F->lines; p = p->next) m = std::max(m, p->level);
    if (m != F->maxLevel) {
      F->maxLevel = m;
      SetHRange(F);
    }
  }
  // The caller redraws the frame; the caret keeps its line.
  if (F->caretOn) F->caret.y = LocatePos(F, F->caret.line);
  L->folded = !L->folded;
  SetVRange(F);
}

// Writes the ancestors from level 0 down to the given level, each followed by a slash, into W. For
// an item c under b under a, level 1 gives "a/b/". It seeks with the shared rider, so a caller's
// position from SeekLine is lost.
void WritePath(Frame F, Line L, INTEGER level) {
  if (level < 0 || L == F->lines) return;
  // The ancestors from the innermost outwards, written outermost first.
  Line* path = NewArray<Line>(static_cast<size_t>(level) + 1);
  INTEGER n = 0;
  Line p = L;
  for (INTEGER lev = level; lev >= 0; --lev) {
    while (p != F->lines && p->level > lev) p = p->prev;
    if (p == F->lines) break;
    path[n++] = p;
  }
  char s[64];
  for (INTEGER i = static_cast<INTEGER>(n - 1); i >= 0; --i) {
    Rider R = SeekLine(F, path[i]);
    ValueToStr(R == nullptr ? nullptr : R->item, s);
    Texts::WriteString(W, s);
    Texts::Write(W, '/');
  }
}

// T is never null on return, only empty when nothing is selected or there is no model; callers
// test its length. With inclPath each item is a quoted path on a line of its own, otherwise the
// items stand ten to a line.
void GetSelection(Frame F, Texts::Text& T) {
  T = new Texts::TextDesc();
  Texts::Open(T, "");
  if (F->methods->GetRider(F, false) == nullptr) return;
  char s[64];
  LONGINT n = 0;
  for (Line L = NextSelLine(F, F->lines); L != F->lines; L = NextSelLine(F, L)) {
    Rider R = SeekLine(F, L);
    // Converted before WritePath is called, which moves the rider to the ancestors.
    ValueToStr(R->item, s);
    ++n;
    if (IN(inclPath, F->options)) {
      Texts::Write(W, '"');
      WritePath(F, L, static_cast<INTEGER>(L->level - 1));
      Texts::WriteString(W, s);
      Texts::Write(W, '"');
      Texts::WriteLn(W);
    } else {
      // A string with blanks is quoted, so that a scanner such as the one in InsertItems reads it
      // back as one item.
      bool quote = IS<ListRiders::StringDesc>(R->item) && (std::strchr(s, ' ') || std::strchr(s, '\t'));
      if (quote) Texts::Write(W, '"');
      Texts::WriteString(W, s);
      if (quote) Texts::Write(W, '"');
      if (n % kItemsPerLine == 0) Texts::WriteLn(W);
      else Texts::Write(W, ' ');
    }
  }
  // Ends a last line that is not full: 12 items get a line end after the tenth and one here. No
  // items give no line end, which keeps the text empty.
  if (!IN(inclPath, F->options) && n % kItemsPerLine != 0) Texts::WriteLn(W);
  Texts::Append(T, W.buf);
}

// ---------------------------------------------------------------------------
// Editing through riders

void InsertItems(Frame F, Texts::Text T, LONGINT beg, LONGINT end, Line L) {
  if (T == nullptr || end <= beg) return;
  // Above the first line the items come first in the top level: a fresh
  // rider stands on the first item.
  Rider R = F->methods->GetRider(F, L == F->lines);
  if (R == nullptr) return;
  if (L != F->lines) {
    R->ops->Seek(R, L->key);
    // Behind a closed line or a leaf, the items go in after it on the same level; behind an open
    // line they go into its sub-list, because that is where the caret appears to stand.
    if (!L->hasSub || L->folded) R->ops->Set(R, R->ops->Pos(R) + 1);
    else R = R->ops->Desc(R, R);
  }
  // Only the stretch is scanned: a token that starts at its end is not read.
  Texts::Buffer B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  Texts::Save(T, beg, std::min(end, T->len), B);
  Texts::Text part = new Texts::TextDesc();
  Texts::Open(part, "");
  Texts::Append(part, B);
  Texts::Scanner S;
  Texts::OpenScanner(S, part, 0);
  Texts::Scan(S);
  bool any = false;
  // The last token may be read together with the end of the text. It is still written, and the
  // test at the end of the loop leaves afterwards.
  while (!S.eot || S.class_ != Texts::Inval) {
    char s[64] = {};
    switch (S.class_) {
      case Texts::Name:
      case Texts::String: COPY(S.s, s); break;
      case Texts::Int: Strings::IntToStr(S.i, s); break;
      case Texts::Real: Strings::RealToStr(S.x, s); break;
      case Texts::LongReal: Strings::RealToStr(S.y, s); break;
      case Texts::Char: s[0] = S.c; break;
      default: break;
    }
    if (s[0] != 0) {
      // Every token is stored as a string, numbers included, so 42 goes in as the text "42". Token
      // classes without a case leave s empty and are passed over.
      auto* d = new ListRiders::StringDesc();
      COPY(s, d->s);
      R->ops->Write(R, d);
      any = true;
    }
    if (S.eot) break;
    Texts::Scan(S);
  }
  // One update after all the writes; the new lines appear when it reaches UpdateFrame.
  if (any) Gadgets::Update(F->obj);
}

// Links the selected items in at line L without copying them. The owner is L itself when open,
// otherwise its parent; a null D stands for the top level. S is the shared rider and D a new one,
// so seeking with one leaves the other in place.
void InsertLink(Frame F, Line L) {
  Rider S = F->methods->GetRider(F, false);
  if (S == nullptr) return;
  Line owner = nullptr;
  if (L != F->lines && L->hasSub && !L->folded) owner = L;
  else if (L != F->lines && L->level > 0) owner = FindParent(F, L, static_cast<INTEGER>(L->level - 1));
  Rider D = nullptr;
  if (owner != nullptr && owner != F->lines) {
    D = F->methods->GetRider(F, true);
    D->ops->Seek(D, owner->key);
  }
  for (Line p = NextSelLine(F, F->lines); p != F->lines; p = NextSelLine(F, p)) {
    S->ops->Seek(S, p->key);
    if (!S->atEnd) S->ops->WriteLink(D, S);
  }
  Gadgets::Update(F->obj);
}

// S must already stand on the item of L. R is moved to the parent, which says from which sub-list
// the link is taken, so R and S must not be the same rider.
void DeleteLine(Frame F, ListRiders::Rider R, ListRiders::Rider S, Line L) {
  if (S == nullptr || S->atEnd) return;
  if (L->level == 0 || R == nullptr) {
    S->ops->DeleteLink(nullptr, S);
  } else {
    R->ops->Seek(R, FindParent(F, L, static_cast<INTEGER>(L->level - 1))->key);
    S->ops->DeleteLink(R, S);
  }
}

namespace {

// S on the item of line L; false when the model no longer has it.
bool Found(Rider S, Line L) {
  // Earlier steps of the same command may have removed the item. The key is compared as well as
  // atEnd, so a rider resting on some other item does not count.
  S->ops->Seek(S, L->key);
  return !S->atEnd && S->ops->Key(S) == L->key;
}

}  // namespace

void DeleteSelection(Frame F) {
  // The shared rider is taken before the new one; in the other order GetStandardRider would answer
  // one rider for both, and DeleteLine would move S away from its item.
  Rider R = F->methods->GetRider(F, false);
  Rider S = F->methods->GetRider(F, true);
  if (S == nullptr) return;
  // The lines stay as they are until the update below, so the ring can be walked while the model
  // changes.
  for (Line L = NextSelLine(F, F->lines); L != F->lines; L = NextSelLine(F, L)) {
    if (Found(S, L)) DeleteLine(F, R, S, L);
  }
  Gadgets::Update(F->obj);
}

// Moves each selected item out of its parent into the list the parent is in. An item at level 3 is
// linked under its ancestor at level 1; one at level 1 goes to the top level, written with a null
// rider. Items already at the top stay.
void AscSelection(Frame F) {
  Rider R = F->methods->GetRider(F, false);
  Rider S = F->methods->GetRider(F, true);
  Rider D = F->methods->GetRider(F, true);
  if (R == nullptr || S == nullptr || D == nullptr) return;
  bool moved = false;
  for (Line L = NextSelLine(F, F->lines); L != F->lines; L = NextSelLine(F, L)) {
    if (L->level == 0 || !Found(S, L)) continue;
    Line gp = L->level >= 2 ? FindParent(F, L, static_cast<INTEGER>(L->level - 2)) : F->lines;
    if (gp == F->lines) {
      S->ops->WriteLink(nullptr, S);
    } else {
      D->ops->Seek(D, gp->key);
      S->ops->WriteLink(D, S);
    }
    // Deleted from the old place only after it is linked in the new one, so the item is never
    // without a link.
    DeleteLine(F, R, S, L);
    moved = true;
  }
  if (moved) Gadgets::Update(F->obj);
}

// Makes each selected item a child of the item just before it on its level. The first item of a
// level has no such neighbour and stays.
void DescSelection(Frame F) {
  Rider R = F->methods->GetRider(F, false);
  Rider S = F->methods->GetRider(F, true);
  Rider D = F->methods->GetRider(F, true);
  if (R == nullptr || S == nullptr || D == nullptr) return;
  bool moved = false;
  for (Line L = NextSelLine(F, F->lines); L != F->lines; L = NextSelLine(F, L)) {
    if (!Found(S, L)) continue;
    D->ops->Seek(D, L->key);
    if (D->ops->Pos(D) <= 0) continue;  // no previous sibling
    D->ops->Set(D, D->ops->Pos(D) - 1);
    if (D->atEnd) continue;
    S->ops->WriteLink(D, S);
    // Put back on the item by its key, because DeleteLine expects S there.
    S->ops->Seek(S, L->key);
    DeleteLine(F, R, S, L);
    moved = true;
  }
  if (moved) Gadgets::Update(F->obj);
}

// ---------------------------------------------------------------------------
// Mouse and keys

namespace {

Display3::Mask TrackMask(Frame F, INTEGER x, INTEGER y, Objects::Object dlink) {
  Display3::Mask M = nullptr, Q = nullptr;
  Gadgets::MakeMask(F, x, y, dlink, M);
  if (M == nullptr) return nullptr;
  // A copy, so that the tracking code can clip it without changing the mask MakeMask answered.
  Display3::Copy(M, Q);
  return Q;
}

// One auto-scroll step of a tracking loop, when the clock allows it.
bool AutoScroll(Frame F, Display3::Mask Q, INTEGER x, INTEGER y, LONGINT scroll, Objects::Object dlink) {
  // The clock is asked only when there is something to scroll, because TimeOk uses up the waiting
  // time. True means the lines moved and the mouse must be located again.
  if (scroll == 0 || !TimeOk()) return false;
  Tavlin::FadeCursor(Tavlin::Mouse);
  LONGINT dy = 0;
  ScrollSilent(F, scroll, true, dy);
  if (dy != 0) ScrollUpdate(F, Q, x, y, dy, dlink);
  return dy != 0;
}

// The line numbered no, walking from L.
Line LineAt(Frame F, Line L, LONGINT no) {
  while (L != F->lines && L->lineNo < no) L = L->next;
  while (L != F->lines && L->lineNo > no) L = L->prev;
  return L;
}

// Toggles the lines numbered lo to hi (both included).
void ToggleRun(Frame F, Display3::Mask Q, INTEGER x, INTEGER y, Line near, LONGINT lo, LONGINT hi) {
  // MoveRange passes an empty run when there is nothing to change on one side.
  if (lo > hi) return;
  Line a = LineAt(F, near, lo), b = LineAt(F, near, hi);
  if (a == F->lines || b == F->lines) return;
  InvertSelection(F, Q, x, y, LocatePos(F, a), a, b->next);
}

// The toggles that take the selected range from anchor..old to anchor..now.
void MoveRange(Frame F, Display3::Mask Q, INTEGER x, INTEGER y, Line anchor, LONGINT old, LONGINT now) {
  // The anchor itself is never toggled here. With anchor 5, going from 7 to 9 toggles 8 and 9 on,
  // and going back toggles them off. Going from 7 to 3 crosses the anchor: 6 and 7 go off, then 3
  // and 4 come on.
  LONGINT a = anchor->lineNo;
  if ((old >= a) == (now >= a) || old == a || now == a) {
    if (old >= a && now >= a) ToggleRun(F, Q, x, y, anchor, std::min(old, now) + 1, std::max(old, now));
    else ToggleRun(F, Q, x, y, anchor, std::min(old, now), std::max(old, now) - 1);
  } else {  // across the anchor
    if (old > a) ToggleRun(F, Q, x, y, anchor, a + 1, old);
    else ToggleRun(F, Q, x, y, anchor, old, a - 1);
    if (now > a) ToggleRun(F, Q, x, y, anchor, a + 1, now);
    else ToggleRun(F, Q, x, y, anchor, now, a - 1);
  }
}

void ClearSelection(Frame F) { RemoveSelection(F); }

// Offers the whole text to whoever takes in text; a list does so when it holds the caret and is
// not locked.
void BroadcastText(Texts::Text T) {
  Tavlin::ConsumeMsg C{};
  C.text = T;
  C.beg = 0;
  C.end = T->len;
  C.res = -1;
  if (Display::Broadcast != nullptr) Display::Broadcast(C);
}

// Follows the right button. With multiSel the selection runs from the first line to the mouse,
// otherwise a single line moves along. When all buttons are up, the ones pressed on the way
// decide: adding middle links or sends the selection, adding left deletes it.
void TrackSelection(Frame F, INTEGER x, INTEGER y, Tavlin::InputMsg& M) {
  Display3::Mask Q = TrackMask(F, x, y, M.dlink);
  if (Q == nullptr) return;
  SET mods = 0;
  Input::KeyState(mods);
  // The old selection survives only with the option extendSel and the Alt key held together.
  if (!(IN(extendSel, F->options) && IN(Input::alt, mods))) ClearSelection(F);
  Loc loc;
  LONGINT scroll = 0;
  LocateLine(F, y, M.Y, loc, scroll);
  Line anchor = loc.line, cur = anchor;
  if (anchor != F->lines) InvertSelection(F, Q, x, y, loc.y, anchor, anchor->next);
  // sum collects each button seen during the loop, since keys is empty by the time the action is
  // chosen.
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  while (keys != 0) {
    Input::Mouse(keys, X, Y);
    sum |= keys;
    LocateLine(F, y, Y, loc, scroll);
    if (AutoScroll(F, Q, x, y, scroll, M.dlink)) LocateLine(F, y, Y, loc, scroll);
    if (anchor != F->lines && loc.line != cur && loc.line != F->lines) {
      if (IN(multiSel, F->options)) {
        MoveRange(F, Q, x, y, anchor, cur->lineNo, loc.line->lineNo);
      } else {
        // cur may have scrolled away from where it was found, so its place is worked out again
        // before it is toggled off.
        InvertSelection(F, Q, x, y, LocatePos(F, cur), cur, cur->next);
        InvertSelection(F, Q, x, y, loc.y, loc.line, loc.line->next);
      }
      cur = loc.line;
    }
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
  }
  F->hasSel = true;
  // Decides which frame's selection is the latest, and lets TrackCaret recognise the selection as
  // this list's own.
  F->selTime = Tavlin::Time();
  if (!IN(locked, F->options)) {
    if (sum == (SETOF(Input::right) | SETOF(Input::middle))) {
      if (F->caretOn) {
        InsertLink(F, cur);
      } else {
        Texts::Text T = nullptr;
        GetSelection(F, T);
        if (T->len > 0) BroadcastText(T);
      }
    } else if (sum == (SETOF(Input::right) | SETOF(Input::left))) {
      DeleteSelection(F);
    }
  }
  SetVPos(F, true);
  M.res = 0;
}

// point is set only while the command runs; the attributes Point and PointKey answer from it.
// Afterwards it is cleared, since the line may soon leave the ring.
void RunCmd(Frame F, Line L, Objects::Object dlink) {
  F->point = L;
  Gadgets::ExecuteAttr(F, "Cmd", dlink, nullptr, nullptr);
  F->point = nullptr;
}

// Follows the middle button with a bar under the line's text. On release the line is opened or
// closed, marked or has its command run; a further button, or letting go above or below the area,
// cancels that.
void TrackPoint(Frame F, INTEGER x, INTEGER y, Tavlin::InputMsg& M) {
  Display3::Mask Q = TrackMask(F, x, y, M.dlink);
  if (Q == nullptr) return;
  Display3::AdjustMask(Q, static_cast<INTEGER>(x + F->leftMargin), static_cast<INTEGER>(y + F->bottomMargin),
                       static_cast<INTEGER>(F->W - F->leftMargin - F->rightMargin), AreaHeight(F));
  LONGINT topBefore = TopNo(F);
  Loc loc, shown;
  LONGINT scroll = 0;
  // Inverts, so a second call with the same place takes the bar away. An empty Loc draws nothing,
  // which is how "no bar shown" is kept.
  auto bar = [&](const Loc& at) {
    if (at.line == nullptr || at.line == F->lines) return;
    // The cursor puts back what it covered when it moves: nothing is drawn under it.
    Tavlin::FadeCursor(Tavlin::Mouse);
    Display3::ReplConst(Q, F->backCol, Clamp16(x + F->leftMargin - F->hOffset + at.line->indent),
                        Clamp16(y + F->H + at.y), at.line->w, 2, Display::invert);
    RedrawInFront(F);
  };
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  LocateLine(F, y, Y, loc, scroll);
  shown = loc;
  bar(shown);
  while (keys != 0) {
    Input::Mouse(keys, X, Y);
    sum |= keys;
    LocateLine(F, y, Y, loc, scroll);
    if (scroll != 0 && TimeOk()) {
      // The bar goes before the scroll copies pixels, and shown is emptied so that the comparison
      // below draws it afresh.
      bar(shown);
      shown = Loc{};
      Tavlin::FadeCursor(Tavlin::Mouse);
      LONGINT dy = 0;
      ScrollSilent(F, scroll, true, dy);
      if (dy != 0) ScrollUpdate(F, Q, x, y, dy, M.dlink);
      LocateLine(F, y, Y, loc, scroll);
    }
    if (loc.line != shown.line || loc.y != shown.y) {
      bar(shown);
      shown = loc;
      bar(shown);
    }
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
  }
  bar(shown);
  Line L = loc.line;
  // scroll is 0 only with the mouse between the upper and lower edge of the line area.
  if (scroll == 0 && sum == SETOF(Input::middle) && L != nullptr && L != F->lines) {
    bool changed = false;
    bool leftOfText = X >= x && X < x + L->indent;
    if (IN(expOnPoint, F->options) || leftOfText) {
      if (L->hasSub) ToggleLine(F, L);
      changed = true;
    }
    // The item's state only shows as a colour, so it is left alone while both colours are the
    // same, as they are after InitFrame.
    if (F->pointCol != F->textCol) {
      Rider R = SeekLine(F, L);
      if (R != nullptr) R->ops->SetState(R, 1);
      changed = true;
    }
    // A leaf always runs the command. An item with a sub-list runs it only when expOnPoint is off
    // and the click was on the text, the very case that did not toggle it.
    if ((!IN(expOnPoint, F->options) && !leftOfText) || !L->hasSub) RunCmd(F, L, M.dlink);
    if (changed) {
      // An update of the frame is enough while top is unchanged; otherwise the position model has
      // to learn the new top, and that redraws as well.
      if (TopNo(F) == topBefore) Gadgets::Update(F);
      else SetVPos(F, true);
    } else if (TopNo(F) != topBefore) {
      SetVPos(F, true);
    }
  } else if (TopNo(F) != topBefore) {
    SetVPos(F, true);
  }
  M.res = 0;
}

// Follows the left button with the caret bar and sets the caret on release. Adding the middle
// button first brings in the latest selection there: as links when it is this list's own, as new
// items when it comes from elsewhere. A release far outside sets no caret.
void TrackCaret(Frame F, INTEGER x, INTEGER y, Tavlin::InputMsg& M) {
  Display3::Mask Q = TrackMask(F, x, y, M.dlink);
  if (Q == nullptr) return;
  Tavlin::Defocus();
  LONGINT topBefore = TopNo(F);
  INTEGER lx = static_cast<INTEGER>(x + F->leftMargin), lw = static_cast<INTEGER>(F->W - F->leftMargin - F->rightMargin);
  Loc loc;
  LONGINT scroll = 0, shownY = 0;
  bool on = false;
  auto place = [&]() {
    // Within ten rows above the line area: after the line before top.
    if (scroll == -1) {
      loc.line = F->top->prev;
      loc.y = -F->topMargin;
    }
  };
  auto flip = [&](LONGINT dy) {
    // The cursor puts back what it covered when it moves: nothing is drawn under it.
    Tavlin::FadeCursor(Tavlin::Mouse);
    Display3::ReplConst(Q, Display3::black, lx, Clamp16(y + F->H + dy), lw, 2, Display::invert);
    RedrawInFront(F);
  };
  SET keys = M.keys, sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  LocateLine(F, y, Y, loc, scroll);
  place();
  flip(shownY = loc.y);
  on = true;
  while (keys != 0) {
    Input::Mouse(keys, X, Y);
    sum |= keys;
    LocateLine(F, y, Y, loc, scroll);
    if (scroll != 0 && scroll != -1 && TimeOk()) {
      // The bar is off the screen while pixels are copied, and "on" remembers that it has to be
      // drawn again.
      if (on) flip(shownY);
      on = false;
      Tavlin::FadeCursor(Tavlin::Mouse);
      LONGINT dy = 0;
      ScrollSilent(F, scroll, true, dy);
      if (dy != 0) ScrollUpdate(F, Q, x, y, dy, M.dlink);
      LocateLine(F, y, Y, loc, scroll);
    }
    place();
    if (!on || loc.y != shownY) {
      if (on) flip(shownY);
      flip(shownY = loc.y);
      on = true;
    }
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
  }
  if (on) flip(shownY);
  if (scroll == 0 || scroll == -1) {
    Line L = loc.line;
    if (!IN(locked, F->options) && sum == (SETOF(Input::left) | SETOF(Input::middle))) {
      Texts::Text T = nullptr;
      LONGINT beg = 0, end = 0, time = -1;
      Tavlin::GetSelection(T, beg, end, time);
      if (time >= 0 && T != nullptr) {
        // Equal times mean that the latest selection is the one made in this frame.
        if (time == F->selTime) InsertLink(F, L);
        else InsertItems(F, T, beg, end, L);
      }
    }
    // Worked out again after the insertion, whose update may have changed the lines.
    SetCaret(F, L, LocatePos(F, L));
  }
  if (TopNo(F) != topBefore) SetVPos(F, true);
  M.res = 0;
}

// The selection step of the up and down keys with the modifier held: the
// line toggled is L, the neighbour tested the one the selection grows from.
void KeySelect(Frame F, Line L, Line neighbour) {
  bool keep = IN(extendSel, F->options) ||
              (IN(multiSel, F->options) && neighbour != F->lines && neighbour->selected);
  if (!keep) RemoveSelection(F);
  L->selected = !L->selected;
  if (L->selected) {
    F->hasSel = true;
    F->selTime = Tavlin::Time();
  }
}

// Scrolls so that line L is visible: back until L is top when it lies
// above the line area, forward while its bottom lies below it.
void ShowLine(Frame F, Line L, Line topWhenAbove) {
  LONGINT dy = 0;
  LONGINT pos = LocatePos(F, L);
  // The line just before top gives exactly -topMargin, so a caret behind it is still visible and
  // nothing scrolls.
  if (L == F->lines || pos > -F->topMargin) {
    Line t = topWhenAbove == F->lines ? F->lines->next : topWhenAbove;
    if (t != F->lines && t->lineNo < TopNo(F)) ScrollSilent(F, t->lineNo - TopNo(F), false, dy);
    return;
  }
  // Single steps, as line heights may differ. It ends at L as top, so a line taller than the area
  // does not scroll out again.
  while (LocatePos(F, L) < -(F->H - F->bottomMargin) && F->top != L) {
    ScrollSilent(F, 1, false, dy);
    if (dy == 0) break;
  }
}

// Scrolls, redraws and then sets the caret. Consume has taken the old caret away beforehand, so
// the redraw does not paint it at a stale place.
void MoveCaret(Frame F, Line to, Line topWhenAbove) {
  ShowLine(F, to, topWhenAbove);
  SetVPos(F, true);
  SetCaret(F, to, LocatePos(F, to));
}

void Page(Frame F, int key) {
  Line head = F->lines;
  if (F->top == head) return;
  LONGINT target = TopNo(F);
  LONGINT area = AreaHeight(F);
  if (key == keyPageUp || key == keyPageDown) {
    LONGINT space = area - F->top->h;
    Line L = key == keyPageUp ? F->top->prev : F->top->next;
    while (L != head && space >= 1) {
      space -= L->h;
      target = L->lineNo;
      L = key == keyPageUp ? L->prev : L->next;
    }
  } else if (key == keyHome) {
    target = 0;
  } else {
    // Counts back from the last line while whole lines fit: with 20 such lines the target is 13.
    // It never lies before the present top.
    LONGINT space = area;
    Line L = head->prev;
    while (L != head && space - L->h >= 0) {
      space -= L->h;
      target = L->lineNo;
      L = L->prev;
    }
    if (target < TopNo(F)) target = TopNo(F);
  }
  if (target == TopNo(F)) return;
  LONGINT dy = 0;
  ScrollSilent(F, target - TopNo(F), true, dy);
  if (dy == 0) return;
  SetVPos(F, true);
  SetCaret(F, F->top, -(F->top->h + F->topMargin));
}

// Handles a key at the caret's line. Return opens or closes an item with a sub-list and runs the
// command on a leaf; left and right move the selected items up or down a level unless the list is
// locked. Keys without a use here are still marked as taken.
void Consume(Frame F, Tavlin::InputMsg& M) {
  Line C = F->caret.line;
  if (C == nullptr) C = F->lines;
  int key = ORD(M.ch);
  SET mods = 0;
  Input::KeyState(mods);
  bool sel = IN(Input::shift, mods);
  if (key == kReturn) {
    if (C != F->lines && !C->hasSub) {
      RunCmd(F, C, M.dlink);
    } else if (C != F->lines) {
      ToggleLine(F, C);
      Gadgets::Update(F);
    }
  } else if (key == Tavlin::keyUp) {
    if (C != F->lines) {
      RemoveCaret(F);
      // Going up, the caret passes over its own line C, so C is toggled; going down it passes over
      // the next line.
      if (sel) KeySelect(F, C, C->selected ? C->prev : C->next);
      MoveCaret(F, C->prev, C);
    }
  } else if (key == Tavlin::keyDown) {
    Line N = C->next;
    if (N != F->lines) {
      RemoveCaret(F);
      if (sel) KeySelect(F, N, N->selected ? N->next : N->prev);
      MoveCaret(F, N, N);
    }
  } else if (key == Tavlin::keyRight) {
    if (!IN(locked, F->options)) DescSelection(F);
  } else if (key == Tavlin::keyLeft) {
    if (!IN(locked, F->options)) AscSelection(F);
  } else if (key == keyPageUp || key == keyPageDown || key == keyHome || key == keyEnd) {
    Page(F, key);
  }
  M.res = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Following the models

void UpdateFrame(Frame F, Gadgets::UpdateMsg& M) {
  // The model and the linked objects get the message first, before their values are read below.
  Gadgets::ToModel(F, M);
  Send(F->vPos, M);
  Send(F->vRange, M);
  Send(F->hPos, M);
  Send(F->hRange, M);
  Objects::Object o = M.obj;
  if (o == nullptr) {
    Gadgets::framehandle(F, M);
    return;
  }
  bool ours = o == F->obj || o == F->vPos || o == F->hPos;
  if (!ours) {
    // The two range models are only written by the list, so a change of them needs no answer.
    if (o != F->vRange && o != F->hRange) Gadgets::framehandle(F, M);
    return;
  }
  // One update can reach the frame more than once; only the first arrival rebuilds and draws.
  if (F->stamp == M.stamp) return;
  F->stamp = M.stamp;
  if (o == F->obj) {
    UpdateModel(F);
    SetVPos(F, false);
    SetVRange(F);
  } else if (o == F->vPos) {
    LONGINT v = 0;
    Attributes::GetInt(o, "Value", v);
    if (v != TopNo(F)) {
      LONGINT dy = 0;
      ScrollSilent(F, v - TopNo(F), false, dy);
      // Writes the real top back when the value asked for does not exist: 500 in a list of 20
      // lines ends at 19. The update this causes finds both equal, so it does not repeat.
      if (dy == 0 || TopNo(F) != v) SetVPos(F, false);
    }
  } else {
    LONGINT v = 0;
    Attributes::GetInt(o, "Value", v);
    if (v < 0) v = 0;
    F->hOffset = Clamp16(v * F->tabSize);
  }
  Redraw(F, M);
}

// ---------------------------------------------------------------------------
// Attributes, links, binding

namespace {

// Enumeration, get and set in FrameAttr all run over this table, so a new row is enough for a new
// number attribute; storing and copying it needs its own lines in StoreFrame, LoadFrame and
// CopyFrame.
struct IntAttr {
  const char* name;
  INTEGER FrameDesc::*field;
};
const IntAttr kIntAttrs[] = {{"TabSize", &FrameDesc::tabSize},
                             {"BackCol", &FrameDesc::backCol},
                             {"TextCol", &FrameDesc::textCol},
                             {"PointCol", &FrameDesc::pointCol}};
struct BoolAttr {
  const char* name;
  int element;
};
const BoolAttr kBoolAttrs[] = {{"InclPath", inclPath},
                               {"MultiSel", multiSel},
                               {"ExtendSel", extendSel},
                               {"ExpOnPoint", expOnPoint},
                               {"Locked", locked}};

// The text of line L's item, with its ancestors first when path is set, cut
// to a string. The recall buffer of the texts is kept as it was.
void ItemText(Frame F, Line L, bool path, char (&s)[64]) {
  s[0] = 0;
  Rider R = SeekLine(F, L);
  if (R == nullptr) return;
  // Deleting text replaces what the recall buffer holds, so that is saved first. At the end the
  // saved stretch is put into pointText and deleted again, which makes it the last deleted text
  // once more.
  Texts::Buffer saved = new Texts::BufDesc();
  Texts::OpenBuf(saved);
  Texts::Recall(saved);
  Texts::Delete(pointText, 0, pointText->len);
  if (path) WritePath(F, L, static_cast<INTEGER>(L->level - 1));
  // WritePath has moved the shared rider to the ancestors, so the item is sought again.
  R = SeekLine(F, L);
  char item[64];
  ValueToStr(R->item, item);
  Texts::WriteString(W, item);
  Texts::Append(pointText, W.buf);
  Attributes::TxtToStr(pointText, s);
  Texts::Delete(pointText, 0, pointText->len);
  Texts::Append(pointText, saved);
  Texts::Delete(pointText, 0, pointText->len);
}

// The first selected line at or below top, or the head line.
Line FirstSelected(Frame F) {
  if (!F->hasSel) return F->lines;
  for (Line L = F->top; L != F->lines; L = L->next) {
    if (L->selected) return L;
  }
  return F->lines;
}

void AnswerString(Objects::AttrMsg& M, const char* s) {
  M.class_ = Objects::String;
  COPY(s, M.s);
  M.res = 0;
}

void AnswerInt(Objects::AttrMsg& M, LONGINT i) {
  M.class_ = Objects::Int;
  M.i = i;
  M.res = 0;
}

void FrameAttr(Frame F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    if (M.Enum != nullptr) {
      for (const IntAttr& a : kIntAttrs) M.Enum(a.name);
      for (const BoolAttr& a : kBoolAttrs) M.Enum(a.name);
      for (const char* n : {"Font", "Cmd", "Point", "Sel", "PointKey", "SelKey"}) M.Enum(n);
    }
    Gadgets::framehandle(F, M);
    return;
  }
  for (const IntAttr& a : kIntAttrs) {
    if (!STREQ(M.name, a.name)) continue;
    if (M.id == Objects::get) {
      AnswerInt(M, F->*a.field);
    } else if (M.id == Objects::set && M.class_ == Objects::Int) {
      // Only stored: nothing is measured or drawn here. A value of another class leaves the
      // message unanswered.
      F->*a.field = Clamp16(M.i);
      M.res = 0;
    }
    return;
  }
  for (const BoolAttr& a : kBoolAttrs) {
    if (!STREQ(M.name, a.name)) continue;
    if (M.id == Objects::get) {
      M.class_ = Objects::Bool;
      M.b = IN(a.element, F->options);
      M.res = 0;
    } else if (M.id == Objects::set && M.class_ == Objects::Bool) {
      F->options = M.b ? INCL(F->options, a.element) : EXCL(F->options, a.element);
      M.res = 0;
    }
    return;
  }
  if (STREQ(M.name, "Font")) {
    if (M.id == Objects::get) {
      AnswerString(M, F->font->name);
    } else if (M.id == Objects::set && M.class_ == Objects::String) {
      Fonts::Font f = Fonts::This(M.s);
      if (f != nullptr) {
        F->font = f;
        // Line heights depend on the font, and scrolling and hit tests use them, so all lines are
        // measured at once. An unknown font name keeps the old font.
        ReformatFrame(F);
      }
      M.res = 0;
    }
    return;
  }
  if (M.id == Objects::get) {
    char s[64];
    if (STREQ(M.name, "Gen")) {
      AnswerString(M, "ListGadgets.NewFrame");
    } else if (STREQ(M.name, "LineupHY")) {
      AnswerInt(M, F->H - Fonts::Default->height);
    } else if (STREQ(M.name, "Point")) {
      s[0] = 0;
      if (F->point != nullptr) ItemText(F, F->point, IN(inclPath, F->options), s);
      AnswerString(M, s);
    } else if (STREQ(M.name, "PointKey")) {
      AnswerInt(M, F->point != nullptr ? F->point->key : noKey);
    } else if (STREQ(M.name, "Sel")) {
      Line L = FirstSelected(F);
      s[0] = 0;
      if (L != F->lines) ItemText(F, L, false, s);
      AnswerString(M, s);
    } else if (STREQ(M.name, "SelKey")) {
      // The head line's key is noKey, so that is the answer when nothing is selected.
      AnswerInt(M, FirstSelected(F)->key);
    } else {
      Gadgets::framehandle(F, M);
    }
    return;
  }
  for (const char* n : {"Point", "Sel", "PointKey", "SelKey"}) {
    if (STREQ(M.name, n)) return;  // answered by the view alone
  }
  Gadgets::framehandle(F, M);
}

// report writes the list's present value into a newly linked object, so a scroll bar is right from
// the start.
struct LinkSlot {
  const char* name;
  Objects::Object FrameDesc::*field;
  void (*report)(Frame F);
};
void ReportVPos(Frame F) { SetVPos(F, false); }
const LinkSlot kLinks[] = {{"VPos", &FrameDesc::vPos, &ReportVPos},
                           {"VRange", &FrameDesc::vRange, &SetVRange},
                           {"HPos", &FrameDesc::hPos, &SetHPos},
                           {"HRange", &FrameDesc::hRange, &SetHRange}};

void FrameLink(Frame F, Objects::LinkMsg& M) {
  if (M.id == Objects::enum_) {
    if (M.Enum != nullptr) {
      for (const LinkSlot& l : kLinks) M.Enum(l.name);
    }
    Gadgets::framehandle(F, M);
    return;
  }
  for (const LinkSlot& l : kLinks) {
    if (!STREQ(M.name, l.name)) continue;
    if (M.id == Objects::get) {
      M.obj = F->*l.field;
      M.res = 0;
    } else if (M.id == Objects::set) {
      Objects::Object old = F->*l.field;
      F->*l.field = M.obj;
      M.res = 0;
      bool horizontal = l.field == &FrameDesc::hPos || l.field == &FrameDesc::hRange;
      // Linking the same object again reports nothing and so causes no update.
      if (M.obj != old && (!horizontal || M.obj != nullptr)) l.report(F);
    }
    return;
  }
  if (M.id == Objects::set && STREQ(M.name, "Model")) {
    F->obj = M.obj;
    // The old lines are let go as a whole, since keys of one model mean nothing in another.
    F->lines->next = F->lines;
    F->lines->prev = F->lines;
    F->top = F->lines;
    F->caretOn = false;
    F->hasSel = false;
    // Must be cleared before UpdateModel: with a null model, GetStandardRider would go on
    // answering the old model's rider.
    F->rider = nullptr;
    UpdateModel(F);
    // Linked scroll models learn the new range at once.
    SetVPos(F, false);
    SetVRange(F);
    M.res = 0;
    return;
  }
  Gadgets::framehandle(F, M);
}

void FrameBind(Frame F, Objects::BindMsg& M) {
  // Linked objects may lead back to this frame; the test ends such a circle.
  if (Messages::Visited(F, M)) return;
  Gadgets::framehandle(F, M);
  Send(F->vPos, M);
  Send(F->vRange, M);
  Send(F->hPos, M);
  Send(F->hRange, M);
}

// ---------------------------------------------------------------------------
// Storage

void StoreFrame(Frame F, Objects::FileMsg& M) {
  // LoadFrame reads exactly this order, so a change here needs the same change there. Selection,
  // caret and line sizes are not stored.
  Gadgets::framehandle(F, M);
  Files::Rider& R = M.R;
  Files::WriteNum(R, kVersion);
  Files::WriteSet(R, F->options);
  for (INTEGER v : {F->backCol, F->textCol, F->pointCol, F->tabSize, F->hOffset, F->maxLevel}) {
    Files::WriteInt(R, v);
  }
  char name[32];
  COPY(F->font->name, name);
  Files::WriteString(R, name);
  for (INTEGER v : {F->topMargin, F->bottomMargin, F->leftMargin, F->rightMargin}) Files::WriteInt(R, v);
  // Line numbers keep 15 bits in their 16-bit fields, so that no line of a
  // long list reads as the end mark.
  for (Line L = F->lines->next; L != F->lines; L = L->next) {
    Files::WriteInt(R, static_cast<INTEGER>(L->lineNo & kStoredLineMask));
    Files::WriteInt(R, L->level);
    Files::WriteLInt(R, L->key);
    Files::Write(R, L->hasSub ? 1 : 0);
    Files::Write(R, L->folded ? 1 : 0);
  }
  Files::WriteInt(R, kEndMark);
  Files::WriteInt(R, F->top == F->lines ? kEndMark : static_cast<INTEGER>(F->top->lineNo & kStoredLineMask));
  for (Objects::Object o : {F->vPos, F->vRange, F->hPos, F->hRange}) Gadgets::WriteRef(R, F->lib, o);
}

// Restores options, looks and the open or closed state of the lines. The items' values come from
// the model, and the lines are measured when UpdateModel next merges it in, as on a restore
// message.
void LoadFrame(Frame F, Objects::FileMsg& M) {
  Gadgets::framehandle(F, M);
  Files::Rider& R = M.R;
  LONGINT version = 0;
  Files::ReadNum(R, version);
  // Without a valid version the frame keeps the values it was made with.
  if (version <= 0 || R.eof) return;
  Files::ReadSet(R, F->options);
  for (INTEGER* v : {&F->backCol, &F->textCol, &F->pointCol, &F->tabSize, &F->hOffset, &F->maxLevel}) {
    Files::ReadInt(R, *v);
  }
  char name[32];
  Files::ReadString(R, name);
  Fonts::Font f = name[0] != 0 ? Fonts::ThisStored(name) : nullptr;
  if (f != nullptr) F->font = f;
  for (INTEGER* v : {&F->topMargin, &F->bottomMargin, &F->leftMargin, &F->rightMargin}) Files::ReadInt(R, *v);
  F->lines = NewHeadLine();
  F->top = F->lines;
  // The lines up to the end mark, or up to the end of the data.
  INTEGER topNo = kEndMark;
  Line last = F->lines;
  while (!R.eof) {
    INTEGER no = 0;
    Files::ReadInt(R, no);
    if (R.eof || no == kEndMark) break;
    Line L = NewLine();
    CHAR sub = 0, folded = 0;
    Files::ReadInt(R, L->level);
    Files::ReadLInt(R, L->key);
    Files::Read(R, sub);
    Files::Read(R, folded);
    // A record cut off by the end of the data is dropped whole.
    if (R.eof) break;
    L->hasSub = sub != 0;
    L->folded = folded != 0;
    L->lineNo = no;  // matched against the stored top below
    LinkAfter(L, last);
    last = L;
  }
  Files::ReadInt(R, topNo);
  for (Line L = F->lines->next; L != F->lines; L = L->next) {
    // Stored numbers repeat after 32768 lines; the first match is taken. The real numbers are
    // given out only after this search.
    if (F->top == F->lines && !R.eof && L->lineNo == topNo) F->top = L;
  }
  Renumber(F, F->lines->next);
  for (Objects::Object* o : {&F->vPos, &F->vRange, &F->hPos, &F->hRange}) {
    *o = nullptr;
    // Once the data has run out, the remaining links stay null.
    if (!R.eof) Gadgets::ReadRef(R, F->lib, *o);
  }
}

}  // namespace

// The copy gets a ring of its own with the same open and closed lines, but starts unselected,
// without a caret and scrolled to the beginning. It has no rider yet, so it connects its own
// rather than moving the original's.
void CopyFrame(Objects::CopyMsg& M, Frame F, Frame copy) {
  copy->handle = F->handle;
  copy->methods = F->methods;
  copy->font = F->font;
  copy->options = F->options;
  copy->tabSize = F->tabSize;
  copy->textCol = F->textCol;
  copy->pointCol = F->pointCol;
  copy->backCol = F->backCol;
  copy->leftMargin = F->leftMargin;
  copy->rightMargin = F->rightMargin;
  copy->topMargin = F->topMargin;
  copy->bottomMargin = F->bottomMargin;
  copy->rider = nullptr;
  copy->caretOn = false;
  copy->hasSel = false;
  copy->hOffset = 0;
  copy->maxLevel = 0;
  copy->lines = NewHeadLine();
  Line last = copy->lines;
  for (Line L = F->lines->next; L != F->lines; L = L->next) {
    // This also copies the links of the old ring; LinkAfter overwrites both of them.
    Line c = new LineDesc(*L);
    c->selected = false;
    LinkAfter(c, last);
    last = c;
  }
  copy->top = copy->lines->next;
  copy->vPos = Gadgets::CopyPtr(M, F->vPos);
  copy->vRange = Gadgets::CopyPtr(M, F->vRange);
  copy->hPos = Gadgets::CopyPtr(M, F->hPos);
  copy->hRange = Gadgets::CopyPtr(M, F->hRange);
  Gadgets::CopyFrame(M, F, copy);
}

// ---------------------------------------------------------------------------
// The handler

void FrameHandler(Objects::Object obj, Objects::ObjMsg& M) {
  // Sorts the messages. Those for another frame go to the default handler, except updates, which
  // concern every list. Screen positions are the frame's own place plus the origin carried by the
  // message.
  Frame F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    if (FM->F != nullptr && FM->F != F) {
      // Addressed to another frame; updates reach every frame.
      if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) UpdateFrame(F, *U);
      else Gadgets::framehandle(F, M);
      return;
    }
    INTEGER x = static_cast<INTEGER>(F->X + FM->x), y = static_cast<INTEGER>(F->Y + FM->y);
    if (auto* D = AS<Display::DisplayMsg*>(&M)) {
      // While this frame asks its containers to redraw what lies in front of it, it does not draw
      // itself. A full redraw would wipe out bars that tracking has inverted and that no field
      // records.
      if (D->device == Display::screen && !(F == Gadgets::askingInFront && D->F == F)) {
        if (D->id != Display::full && D->id != Display::area && D->F != nullptr) return;
        Display3::Mask Q = nullptr;
        Gadgets::MakeMask(F, x, y, D->dlink, Q);
        if (Q == nullptr) return;
        if (D->F == F && D->id == Display::area) {
          // u counts from the left edge and v from the top row, so v is zero or negative.
          Display3::AdjustMask(Q, static_cast<INTEGER>(x + D->u), static_cast<INTEGER>(y + F->H - 1 + D->v), D->w, D->h);
        }
        RestoreFrame(F, Q, x, y, F->W, F->H);
      } else if (D->device == Display::printer) {
        PrintFrame(F, *D);
      }
    } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
      if (I->id == Tavlin::track && I->keys != 0 && Gadgets::InActiveArea(F, *I)) {
        Tavlin::RemoveMarks(x, y, F->W, F->H);
        // The button pressed first picks the tracking loop; further buttons are seen inside it.
        if (I->keys == SETOF(Input::right)) TrackSelection(F, x, y, *I);
        else if (I->keys == SETOF(Input::middle)) TrackPoint(F, x, y, *I);
        else if (I->keys == SETOF(Input::left)) TrackCaret(F, x, y, *I);
      } else if (I->id == Tavlin::track) {
        Gadgets::framehandle(F, M);
      } else if (I->id == Tavlin::consume && F->caretOn) {
        Consume(F, *I);
      }
    } else if (auto* C = AS<Tavlin::ControlMsg*>(&M)) {
      if (C->id == Tavlin::neutralize) {
        RemoveCaret(F);
        RemoveSelection(F);
      } else if (C->id == Tavlin::defocus) {
        RemoveCaret(F);
      }
    } else if (auto* DC = AS<Display::ControlMsg*>(&M)) {
      if (DC->id == Display::restore) {
        RemoveSelection(F);
        UpdateModel(F);
        // UpdateModel returns before it removes the caret when there is no rider, so the flag is
        // cleared here as well.
        F->caretOn = false;
      } else {
        Gadgets::framehandle(F, M);
      }
    } else if (auto* K = AS<CaretMsg*>(&M)) {
      Display3::Mask Q = nullptr;
      Gadgets::MakeMask(F, x, y, K->dlink, Q);
      if (Q != nullptr) {
        FlipCaret(F, Q, x, y, K->y);
        RedrawInFront(F);
      }
    } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
      UpdateFrame(F, *U);
    } else if (auto* S = AS<Tavlin::SelectMsg*>(&M)) {
      // Answers only when this selection is later than the one already in the message, so the
      // latest of all frames wins.
      if (S->id == Tavlin::get && F->hasSel && F->selTime > S->time) {
        Texts::Text T = nullptr;
        GetSelection(F, T);
        if (T->len > 0) {
          S->time = F->selTime;
          S->sel = F;
          S->text = T;
          S->beg = 0;
          S->end = T->len;
        }
      } else if (S->id != Tavlin::get) {
        Gadgets::framehandle(F, M);
      }
    } else if (auto* CM = AS<Tavlin::ConsumeMsg*>(&M)) {
      if (F->caretOn && !IN(locked, F->options)) {
        InsertItems(F, CM->text, CM->beg, CM->end, F->caret.line);
        // The update from InsertItems went through UpdateModel, which takes the caret away; it is
        // set again behind the same line.
        SetCaret(F, F->caret.line, LocatePos(F, F->caret.line));
      }
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    FrameAttr(F, *A);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    FrameLink(F, *L);
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    FrameBind(F, *B);
  } else if (auto* FI = AS<Objects::FileMsg*>(&M)) {
    if (FI->id == Objects::store) StoreFrame(F, *FI);
    else if (FI->id == Objects::load) LoadFrame(F, *FI);
  } else if (auto* CP = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FrameDesc>(F, *CP, [&](FrameDesc* copy) {
      CopyFrame(*CP, F, copy);
    });
  } else {
    Gadgets::framehandle(F, M);
  }
}

// Needs Body to have run, as the method block comes from there. The default size and margins leave
// a line area of 94 by 94.
void InitFrame(Frame F) {
  F->handle = &FrameHandler;
  F->methods = methods;
  F->W = 100;
  F->H = 100;
  F->lines = NewHeadLine();
  F->top = F->lines;
  F->options = SETOF(multiSel) | SETOF(expOnPoint);
  F->selTime = 0;
  F->leftMargin = 4;
  F->rightMargin = 2;
  F->topMargin = 4;
  F->bottomMargin = 2;
  F->tabSize = 10;
  F->textCol = Display3::textC;
  F->pointCol = Display3::textC;
  F->backCol = Display3::textbackC;
  F->font = Fonts::Default;
}

// ---------------------------------------------------------------------------
// Commands

void NewFrame() {
  Frame F = new FrameDesc();
  InitFrame(F);
  Objects::NewObj = F;
}

// Any of the three results may be null: without a list nothing else is made, without a panel only
// the list is, and the bar is optional. The model is linked before the range, so the range model
// gets the real line count at once.
void MakeSimpleList(const char* listGen, const char* modelGen, Gadgets::Frame& panel, Frame& list,
                    Gadgets::Frame& bar) {
  panel = nullptr;
  list = nullptr;
  bar = nullptr;
  list = AS<Frame>(Gadgets::CreateObject(listGen));
  if (list == nullptr) return;
  panel = AS<Gadgets::Frame>(Gadgets::CreateObject("Organizer"));
  if (panel == nullptr) return;
  Attributes::SetBool(panel, "Flat", true);
  Attributes::SetInt(panel, "Border", 0);
  Links::SetLink(list, "Model", Gadgets::CreateObject(modelGen));
  list->X = 0;
  list->Y = 0;
  panel->W = list->W;
  panel->H = list->H;
  bar = AS<Gadgets::Frame>(Gadgets::CreateObject("Scrollbars.New"));
  if (bar != nullptr) {
    Links::SetLink(list, "VPos", Gadgets::CreateObject("Integer"));
    Links::SetLink(list, "VRange", Gadgets::CreateObject("Integer"));
    Links::SetLink(bar, "Min", list->vRange);
    Links::SetLink(bar, "Model", list->vPos);
    bar->X = panel->W;
    bar->Y = 0;
    bar->H = list->H;
    panel->W = static_cast<INTEGER>(panel->W + bar->W);
    Attributes::SetInt(bar, "Max", 0);
    Attributes::SetBool(bar, "HeavyDrag", true);
  }
  // The sibling chain carries the bar along when Integrate drops the list on the panel.
  list->slink = bar;
}

void Integrate(Gadgets::Frame panel, Frame list) {
  if (panel == nullptr || list == nullptr) return;
  // Addressed to the panel itself: a panel takes in only what is dropped on it.
  Display::ConsumeMsg C{};
  C.id = Display::drop;
  C.F = panel;
  C.u = 0;
  // The lower left corner, measured from the panel's upper edge.
  C.v = static_cast<INTEGER>(-panel->H);
  C.obj = list;
  C.res = -1;
  panel->handle(panel, C);
  Attributes::SetBool(panel, "Locked", true);
  Gadgets::Integrate(panel);
}

namespace {

// Takes the list's and the model's generator names from the command's parameters. Unless both are
// names it answers false, and the command ends before anything is created.
bool ReadGenerators(char (&listGen)[32], char (&modelGen)[128]) {
  if (Tavlin::Par == nullptr || Tavlin::Par->text == nullptr) return false;
  Attributes::Scanner S{};
  Attributes::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Attributes::Scan(S);
  if (S.class_ != Texts::Name) return false;
  COPY(S.s, listGen);
  Attributes::Scan(S);
  if (S.class_ != Texts::Name) return false;
  COPY(S.s, modelGen);
  return true;
}

// Joins the numbers with blanks into one string attribute: -16, 0, 0 and 0 become "-16 0 0 0".
void SetNumbers(Objects::Object obj, std::initializer_list<LONGINT> v) {
  char s[64] = {}, n[16];
  for (LONGINT i : v) {
    if (s[0] != 0) APPEND(" ", s);
    Strings::IntToStr(i, n);
    APPEND(n, s);
  }
  Attributes::SetString(obj, "Constraints", s);
}

}  // namespace

void InsertVScrollList() {
  char listGen[32], modelGen[128];
  if (!ReadGenerators(listGen, modelGen)) return;
  Gadgets::Frame panel = nullptr, bar = nullptr;
  Frame list = nullptr;
  MakeSimpleList(listGen, modelGen, panel, list, bar);
  if (bar != nullptr) SetNumbers(bar, {-bar->W, 0, 0, 0});
  if (list != nullptr && panel != nullptr) {
    // For a list 100 wide and a bar 16 wide the panel is 116, and the third number is 16, the
    // strip left to the bar.
    SetNumbers(list, {0, 0, panel->W - list->W, 0});
    Integrate(panel, list);
  }
}

void InsertHVScrollList() {
  char listGen[32], modelGen[128];
  if (!ReadGenerators(listGen, modelGen)) return;
  Gadgets::Frame panel = nullptr, bar = nullptr;
  Frame list = nullptr;
  MakeSimpleList(listGen, modelGen, panel, list, bar);
  if (list == nullptr || panel == nullptr) return;
  auto* hbar = AS<Gadgets::Frame>(Gadgets::CreateObject("Scrollbars.New"));
  if (hbar != nullptr) {
    Links::SetLink(list, "HPos", Gadgets::CreateObject("Integer"));
    Links::SetLink(list, "HRange", Gadgets::CreateObject("Integer"));
    Attributes::SetInt(hbar, "Min", 0);
    Attributes::SetBool(hbar, "HeavyDrag", true);
    Attributes::SetBool(hbar, "Vertical", false);
    Links::SetLink(hbar, "Max", list->hRange);
    Links::SetLink(hbar, "Model", list->hPos);
    // Turned horizontal, the bar keeps its thickness as its height. The
    // panel places nothing by the constraints: the children stand where
    // the constraints put them, the bar along the bottom below list and
    // vertical bar.
    hbar->W = list->W;
    hbar->X = 0;
    hbar->Y = 0;
    // List and vertical bar move up by the height of the horizontal bar, and the panel grows by
    // the same amount.
    list->Y = hbar->H;
    if (bar != nullptr) bar->Y = hbar->H;
    panel->H = static_cast<INTEGER>(panel->H + hbar->H);
    SetNumbers(hbar, {0, -hbar->H, panel->W - hbar->W, 0});
    // Put into the chain between list and vertical bar, so that all three are dropped together.
    hbar->slink = list->slink;
    list->slink = hbar;
  }
  if (bar != nullptr) SetNumbers(bar, {-bar->W, 0, 0, panel->H - bar->H});
  SetNumbers(list, {0, 0, panel->W - list->W, panel->H - list->H});
  Integrate(panel, list);
}

void Body() {
  if (done) return;
  // Set before the other bodies are called, so that a call coming back here returns at once.
  done = true;
  Objects::Body();
  Display::Body();
  Display3::Body();
  Gadgets::Body();
  ListRiders::Body();
  Texts::Body();
  Tavlin::Body();
  Fonts::Body();
  Printer::Body();
  Printer3::Body();
  Effects::Body();
  Attributes::Body();
  Strings::Body();
  Input::Body();
  Texts::OpenWriter(W);
  pointText = new Texts::TextDesc();
  Texts::Open(pointText, "");
  WaitTime = 75;
  mayscroll = Tavlin::Time();
  // Frames made by InitFrame share this block, so changing an entry changes all of them; a frame
  // that is to behave differently needs a block of its own.
  methods = new MethodBlockDesc();
  methods->GetRider = &GetStandardRider;
  methods->FormatLine = &FormatLine;
  methods->DisplayLine = &DisplayLine;
  methods->PrintFormatLine = &PrintFormatLine;
  methods->PrintLine = &PrintLine;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewFrame", &NewFrame},
                                   {"InsertVScrollList", &InsertVScrollList},
                                   {"InsertHVScrollList", &InsertHVScrollList}};
  // Body goes along with the table, because NewFrame depends on the method block that it fills.
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  // Only NewFrame leaves its object in Objects::NewObj; the insert commands read parameters and
  // build a whole panel.
  static const char* const generators[] = {"NewFrame"};
  return GeneratorLookup(name, generators);
}

}  // namespace ListGadgets
