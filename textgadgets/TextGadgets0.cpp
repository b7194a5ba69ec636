// The abstract text editing frame: layout ring, update and redraw, the
// handler with its stored form, caret and selection marks, scrolling and the
// embedded gadgets' container duties.
#include "textgadgets/TextGadgets0.hpp"

#include <algorithm>

#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"

namespace TextGadgets0 {

// W gathers characters and objects on their way into a text, and Wmsg holds messages for the log.
// Typing, InsertObj and CopyOver share W and insert its whole buffer, so each of them has to find
// it empty: anything left behind would be inserted with the next text.
Texts::Writer W, Wmsg;
SET printOpts;
Gadgets::Frame dummyFrame;
// Looks for typed characters, taken by SetFont from the text near the caret and used by
// Typing::InsertChar together with mycol and myvoff. While myfnt is null, the font, colour and
// offset that came with the key are used instead.
Fonts::Font myfnt;
INTEGER mycol, myvoff;
// Set by Update when an insertion at the very end of the text ran into the bottom margin.
// UpdateText reads it right after drawing, to scroll frames that have followEnd. Update clears it
// on entry, before its early returns.
BOOLEAN scrollhint;
// While true, Write takes all keys already waiting in one go, so a burst of typing costs one text
// update and one redraw.
BOOLEAN batchKeys = true;
INTEGER HeaderY, PagenoX, PrinterleftX, PrinterbotY, PrintertopY;

namespace {

using Messages::Send;

constexpr int kVersion = 4, kOldVersion = 3;
constexpr INTEGER kNoBottom = -32768;  // nothing shown changed
constexpr INTEGER kCaretSize = 10;
constexpr int kMaxGadgets = 5000;      // gadgets one forwarding reaches before it reports
constexpr int kMaxInvCol = 15;

// Makes Body run once. It is set before the other modules' bodies are called, so a call that comes
// back here meanwhile returns at once.
bool done = false;

// No code here deletes a line. A Loc or a DrawDesc may therefore go on pointing to one that has
// left the ring.
Line NewLine() { return new LineDesc; }
// Line coordinates count from the frame's top row, which is 0, and get smaller downwards; y is the
// base line. With y = -14 and dsr = 4 the strip's lowest row is -18.
INTEGER Bottom(Line L) { return INTEGER(L->y - L->dsr); }
// A line lies wholly above the bottom margin when its Bottom is greater than this. For H = 100 and
// a margin of 4 the limit is -96: the margin has rows -99 to -96, and a line may reach down to
// -95.
INTEGER Limit(Frame F, INTEGER H) { return INTEGER(F->bottom - H); }

// Whether a line whose bottom is at b reaches the bottom margin or the
// frame's bottom row: the frame's edge is drawn there, which pixels moved
// from higher up would not show.
bool AtBottomEdge(Frame F, INTEGER b) { return b <= Limit(F, F->H) || b < 2 - F->H; }

// Whether the strip of L, were its bottom at b, reaches a row of the
// frame's edge, at the bottom or (in a frame without a top margin) the top.
bool AtEdge(Frame F, Line L, INTEGER b) { return AtBottomEdge(F, b) || b + L->h > 0; }

// Formats one line. Reading the text may load an embedded gadget, whose
// reports reach every frame on the screen, this one among them, while its
// ring of lines is half made: until the line is done, the frame takes no
// message that would walk the ring (FrameHandler).
void FormatLine(Frame F, LONGINT org, Line L) {
  // A count rather than a flag, so that a nested call leaves the frame closed until the outermost
  // one is done.
  ++F->formatting;
  F->methods->Format(F, org, L);
  --F->formatting;
}

// The caret and the selection taken off the screen.
void MarksOff(Frame F) {
  RemoveCaret(F);
  RemoveSelection(F);
}

// Copies the fields Format fills, keeping the copy out of the ring.
Line CopyOf(Line L) {
  Line c = NewLine();
  *c = *L;
  c->next = nullptr;
  return c;
}

INTEGER FrameX(Frame F, const Display::FrameMsg& M) { return INTEGER(F->X + M.x); }
INTEGER FrameY(Frame F, const Display::FrameMsg& M) { return INTEGER(F->Y + M.y); }

Display3::Mask MaskOf(Frame F, INTEGER x, INTEGER y, Objects::Object dlink) {
  Display3::Mask M = nullptr;
  Gadgets::MakeMask(F, x, y, dlink, M);
  return M;
}

// Whether the frame at (x, y) is visible through M as one rectangle, the
// whole of it: its pixels can be moved inside it.
bool Unhidden(Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H) {
  INTEGER X, Y, w, h;
  if (M == nullptr || !Display3::Rectangular(M, X, Y, w, h)) return false;
  // The clip rectangle of the mask counts as well: a mask that covers the whole frame but is
  // narrowed to a part of it must fail the comparison below.
  ClipAgainst(X, Y, w, h, M->cx, M->cy, M->cw, M->ch);
  return X == x && Y == y && w == W && h == H;
}

// Moves the pixels of the rows [lo, hi) of the text area (relative to the
// frame's top) by dy, through M.
void MoveRows(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H, INTEGER lo,
              INTEGER hi, INTEGER dy) {
  // The mouse cursor is taken off first, or its pixels would be moved along with the text.
  Effects::FadeMouse();
  Display3::Mask C = nullptr;
  Display3::Copy(M, C);
  // The copy of the mask is cut down to the rows to move, inside the side margins, and M itself
  // stays as the caller needs it. With y = 100, H = 50, lo = -30 and hi = -10 the stretch starts
  // at screen row 119 and is 20 rows high.
  Display3::Intersect(C, INTEGER(x + F->left), INTEGER(y + H - 1 + lo), INTEGER(W - F->left - F->right),
                      INTEGER(hi - lo));
  Display3::CopyMask(C, C->x, INTEGER(C->y + dy), Display::replace);
}

// After the pixels of the lines from L to last (the first at pos) moved by
// dy: those whose strip reaches the frame's edge where they stand or where
// they stood are drawn, as the move cannot give the edge.
void DrawAtEdges(Frame F, Display3::Mask M, INTEGER x, INTEGER y, Objects::Object dlink, LONGINT pos,
                 Line L, Line last, INTEGER dy) {
  for (;; L = L->next) {
    // Both places matter. A line now at the edge lacks the edge in its moved pixels, and a line
    // that stood at the edge brought a piece of it along; Bottom(L) - dy is where it stood before.
    if (AtEdge(F, L, Bottom(L)) || AtEdge(F, L, INTEGER(Bottom(L) - dy)))
      F->methods->DisplayLine(F, M, x, y, pos, L, dlink);
    pos += L->len;
    // The walk ends only here, so last has to be reachable from L.
    if (L == last) return;
  }
}

// Painted over the finished picture of a selected frame, which is why the redraws call it last: a
// line drawn afterwards would wipe the pattern out.
void PaintSelectPattern(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H) {
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(M, Display3::white, Display3::selectpat, x, y, x, y, W, H, Display::paint);
}

void BackgroundBelow(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
                     INTEGER bottom) {
  // Fills from the frame's lowest row, 1 - H, up to the row under bottom. With H = 100 and bottom
  // = -60 that is 39 rows, -99 to -61. It starts at F->left, so the scroll bar is not touched.
  F->methods->Background(F, M, x, y, F->left, INTEGER(1 - H), W, INTEGER(H - 1 + bottom));
}

// How far the scroll bar's knob lies below its top place: in proportion to
// the origin over the text's length, computed wide for texts of any length.
INTEGER KnobOffset(INTEGER H, LONGINT org, LONGINT len) {
  // With H = 104, org = 500 and len = 999 the knob lies 100 * 500 / 1000 = 50 rows down. The 1
  // added to the length avoids a division by zero for an empty text and keeps the result below H -
  // 4 even when the origin is at the end.
  return INTEGER(HUGEINT(H - 4) * org / (HUGEINT(len) + 1));
}

// The option alone is not enough: the left margin must also be wider than the bar.
bool HasBar(Frame F) { return IN(scrollBar, F->options) && F->left > barW; }

// Where the last layout update of a frame started from, so that its redraw
// can tell whether the knob moved.
struct Before {
  Frame F = nullptr;
  LONGINT stamp = 0, org = 0, len = 0;
} before;

// The scroll bar after a change that kept the origin: the left margin is
// already drawn, so only the rows that the knob left and took are drawn
// again, as the whole bar would draw them (nothing when it stayed).
void FollowKnob(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER H, INTEGER old) {
  INTEGER now = KnobOffset(H, F->org, F->text->len);
  if (!HasBar(F) || now == old || M == nullptr) return;
  INTEGER cx = M->cx, cy = M->cy, cw = M->cw, ch = M->ch;
  // The rows reach from the bottom of the lower knob to the top of the higher one. With y = 0, H =
  // 100 and offsets 10 and 12 they are 82 to 86: the knob at 12 covers 82 to 84, the one at 10
  // covers 84 to 86.
  INTEGER lo = INTEGER(y + H - std::max(now, old) - 6), hi = INTEGER(y + H - std::min(now, old) - 3);
  Display3::AdjustMask(M, x, lo, F->left, INTEGER(hi - lo));
  RestoreSlider(F, M, x, y, F->W, H);
  // The clip rectangle is put back because the caller goes on to draw lines through the same mask.
  M->cx = cx;
  M->cy = cy;
  M->cw = cw;
  M->ch = ch;
}

// The old lines an update replaced, walked down the frame beside the new
// ones: the one that stood at a height and where it began as positions are
// now, when its text is still there, unchanged.
class OldLines {
 public:
  // The walk covers the old lines that followed the first changed one and ends at stop_, the first
  // line still in the ring after the new ones, or the ring's head. D.last must be set, and the
  // ring must already be in its updated state.
  OldLines(Frame F, const DrawDesc& D, bool wanted)
      : L_(wanted && Movable(F) ? D.dropped : nullptr), org_(D.droppedOrg), D_(D),
        stop_(D.last->next) {}
  // The walk goes on from where the last call stopped, so heights have to be asked for from the
  // top down. A line counts only if its base line is exactly at y and it starts at or after
  // sameFrom. After an insertion of 5 characters at 20, an old line that began at 40 is reported
  // as beginning at 45.
  Line At(INTEGER y, LONGINT& org) {
    while (L_ != nullptr && L_ != stop_ && L_->y > y) {
      org_ += L_->len;
      L_ = L_->next;
    }
    if (L_ == nullptr || L_ == stop_ || L_->y != y || org_ < D_.sameFrom) return nullptr;
    org = org_ + D_.moveBy;
    return L_;
  }

 private:
  // Pixels move with their text only where nothing but the lines is drawn
  // in the frame's area.
  static bool Movable(Frame F) {
    return !IN(Gadgets::transparent, F->state) && !IN(Gadgets::selected, F->state);
  }
  Line L_;
  LONGINT org_;
  const DrawDesc& D_;
  Line stop_;
};

// Appends lines after last, from pos, while its bottom is above the limit
// and (where given) pos before upTo; returns the last line, at is where
// it ends.
Line FillBelow(Frame F, Line last, LONGINT pos, INTEGER limit, LONGINT upTo = -1, LONGINT* at = nullptr) {
  // The end of the text stops the loop even where there is room left, as there is nothing more to
  // format.
  while (Bottom(last) > limit && !last->eot && (upTo < 0 || pos < upTo)) {
    Line L = NewLine();
    FormatLine(F, pos, L);
    L->y = INTEGER(Bottom(last) - L->asr);
    last->next = L;
    last = L;
    pos += L->len;
  }
  // The chain is left open here: the caller has to link the last line back to F->lines, or to
  // other lines, before anyone walks the ring.
  if (at != nullptr) *at = pos;
  return last;
}

}  // namespace

// ---------------------------------------------------------------------------
// Initialisation and helpers

void InitFrame(Frame F, Texts::Text T) {
  // Gives a new frame its default size, margins, options and colours. The method block is not set
  // here and must be in place before anything is formatted or drawn.
  F->W = 100;
  F->H = 100;
  F->border = 2;
  F->left = 20;
  F->right = 2;
  F->top = 4;
  F->bottom = 4;
  F->options = 0;
  for (int i = rightSelects; i <= autoIndent; ++i) F->options = INCL(F->options, i);
  F->org = 0;
  F->text = T;
  F->handle = &FrameHandler;
  if (Display::Depth(0) == 1) {
    F->col = 0;
    F->invCol = kMaxInvCol;
  } else {
    // Normally the inverting colour is the background's complement to 15, so a background of 12
    // gives 3. A result of zero, or a true colour display, takes Display3::invertC below instead.
    F->col = Display3::textbackC;
    F->invCol = INTEGER(kMaxInvCol - F->col);
    if (F->invCol < 0) F->invCol = 0;
  }
  if (F->invCol == 0 || Display::TrueColor(0)) F->invCol = Display3::invertC;
  // A null ring means "not formatted". The code that needs lines either calls FormatFrame first or
  // returns, so setting this to null is the way to drop the layout.
  F->lines = nullptr;
  F->caretShown = false;
  F->selShown = false;
}

// The plain answer for a method block: Update asks only when an old line starts exactly where the
// new one ends, and this version accepts that as enough to go on with the old lines.
BOOLEAN InSync(Frame, Line, Line) { return true; }
LONGINT Max(LONGINT a, LONGINT b) { return a > b ? a : b; }
// How far a lies below b, or zero when it does not: Below(3, 8) is 5 and Below(8, 3) is 0. Above
// is its mirror image.
INTEGER Below(INTEGER a, INTEGER b) { return a < b ? INTEGER(b - a) : INTEGER(0); }
INTEGER Above(INTEGER a, INTEGER b) { return b < a ? INTEGER(a - b) : INTEGER(0); }

// The ring's head is not a line and is not counted; an unformatted frame has none.
INTEGER LinesOf(Frame F) {
  INTEGER n = 0;
  if (F->lines == nullptr) return 0;
  for (Line L = F->lines->next; L != F->lines; L = L->next) ++n;
  return n;
}

INTEGER P(INTEGER x) { return Gadgets::P(x); }

void ClipAgainst(INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H, INTEGER x, INTEGER y, INTEGER w,
                 INTEGER h) {
  // The right and top ends are worked out before X and Y move, as they depend on the old values. X
  // = 0, W = 10 against x = 6, w = 10 gives X = 6, W = 4. Without an overlap W or H comes out zero
  // or negative, which the caller has to expect.
  LONGINT r = std::min<LONGINT>(LONGINT(X) + W, LONGINT(x) + w);
  LONGINT t = std::min<LONGINT>(LONGINT(Y) + H, LONGINT(y) + h);
  if (X < x) X = x;
  if (Y < y) Y = y;
  W = INTEGER(r - X);
  H = INTEGER(t - Y);
}

// ---------------------------------------------------------------------------
// Layout

void FormatFrame(Frame F) {
  // The text may have become shorter since the origin was set; an origin outside it falls back to
  // the start.
  if (F->org > F->text->len || F->org < 0) F->org = 0;
  // An empty ring until the lines are made: formatting may load the objects
  // of the text, and what their modules announce meanwhile (a line in the log)
  // reaches this frame too.
  F->lines = NewLine();
  F->lines->next = F->lines;
  Line L = NewLine();
  FormatLine(F, F->org, L);
  // The first line hangs from the top margin: with top = 4 and asr = 10 its base line is at -13.
  // One line is made even for an empty text, so after formatting F->lines->next is a real line.
  L->y = INTEGER(1 - F->top - L->asr);
  F->lines->next = L;
  Line last = FillBelow(F, L, F->org + L->len, Limit(F, F->H));
  // The ring is closed around the new lines as the last step; until then it holds no more than the
  // first of them and is walked by nobody, as FormatLine keeps messages out.
  last->next = F->lines;
}

void ConvertMsg(const Texts::UpdateMsg& M, INTEGER& op, LONGINT& beg, LONGINT& end) {
  // Turns a replacement of [beg, end) by len characters into one of three operations. Beg = end =
  // 10 with len 3 is an insertion whose new characters are [10, 13). For a deletion the range is
  // in positions before the change, for the others in those after it.
  if (M.len == 0) {
    op = delete_;
    beg = M.beg;
    end = M.end;
  } else if (M.beg == M.end) {
    op = insert;
    beg = M.beg;
    end = M.beg + M.len;
  } else if (M.end - M.beg == M.len) {
    op = change;
    beg = M.beg;
    end = M.end;
  } else {
    // A replacement by a different, non-zero number of characters has no form here; a text has to
    // announce it as a deletion and an insertion.
    HALT(99);
  }
}

// Brings the ring up to date with a text that has already changed and leaves in D what DrawChanges
// needs. Afterwards the lines from D.first to D.last are newly formatted, those after it up to
// D.lastMoved are old ones that moved, and those from there to D.lastLine were added to fill the
// bottom.
void Update(Frame F, Objects::Object, INTEGER op, LONGINT beg, LONGINT end, INTEGER, INTEGER,
            INTEGER, INTEGER H, LONGINT stamp, DrawDesc& D) {
  scrollhint = false;
  if (F->lines == nullptr) return;
  // The message comes once for each view of the frame, but the ring is shared: the first call does
  // the work, and later ones leave the ring and D as they are, for the other views to draw from.
  if (F->stamp == stamp) return;
  F->stamp = stamp;
  D.first = D.last = D.lastMoved = D.head = D.lastLine = D.saved = D.dropped = nullptr;
  // How far text after the change has moved: 5 for an insertion of [10, 15), -5 for a deletion of
  // it, 0 for a change of looks. Adding it turns an old position into a present one.
  LONGINT delta = op == insert ? end - beg : op == delete_ ? beg - end : 0;
  // Where the text is as before the change, in positions before it.
  D.sameFrom = op == insert ? beg : end;
  D.moveBy = delta;
  // Old lines are offered for reuse on the screen only after an insertion or deletion, and only
  // when Texts::changes differs from the value seen at this frame's last update.
  bool mapped = op != change && D.changes != Texts::changes;
  D.changes = Texts::changes;
  // The text has its new length by now, so the old one is found by taking the change off again.
  before = {F, stamp, F->org, F->text->len - delta};
  // The whole change lies before what is shown: the origin moves with its text, and no line needs
  // formatting.
  if (end < F->org) {
    F->org += delta;
    D.lastBottom = kNoBottom;
    return;
  }
  if (beg < F->org && F->org <= end) {
    mapped = false;
    if (op == delete_) {
      // The characters deleted before the origin move it back to beg; the
      // rest of the deletion is one of the shown text, from the origin on.
      end = beg + (end - F->org);
      F->org = beg;
      delta = beg - end;
    } else {
      F->org = std::max<LONGINT>(F->org + delta, 0);
      beg = F->org;
      delta = 0;
    }
  }
  INTEGER limit = Limit(F, H);
  const MethodBlock m = F->methods;
  // Pass the unchanged lines.
  Line prev = nullptr, L = F->lines->next;
  D.top = INTEGER(1 - F->top);
  D.firstOrg = F->org;
  // A line that ends exactly at beg is passed as unchanged; a change at that position belongs to
  // the line after it.
  while (L != F->lines && D.firstOrg + L->len <= beg) {
    D.top = INTEGER(D.top - L->h);
    D.firstOrg += L->len;
    prev = L;
    L = L->next;
  }
  // The change lies below the last line in the ring, so nothing shown is affected.
  if (L == F->lines) {
    D.first = nullptr;
    D.lastBottom = kNoBottom;
    return;
  }
  D.first = L;
  D.head = L->next;
  D.oldOrg = D.firstOrg + L->len;
  D.oldBottom = Bottom(L);
  if (delta < 1) {
    // Passes the old lines the change touched. With old lines starting at 0, 20, 30 and 45,
    // deleting [10, 30) moves D.head on to the one at 45: the line that starts exactly at end is
    // passed too, as its text now follows directly on what was before the deletion.
    while (D.head != F->lines && D.oldOrg <= end) {
      D.oldOrg += D.head->len;
      D.oldBottom = INTEGER(D.oldBottom - D.head->h);
      D.head = D.head->next;
    }
  }
  // The line before may take characters back from the first changed one.
  D.saved = CopyOf(D.first);
  D.savedOrg = D.firstOrg;
  // A shorter or longer word at the start of the changed line may let the line before break
  // elsewhere. That line is formatted again, and if it now ends at another position it becomes the
  // first changed one.
  if (IN(formatBefore, F->options) && prev != nullptr) {
    // This local copy of the previous line hides the record named before that is declared at the
    // top.
    Line before = CopyOf(prev);
    LONGINT prevOrg = D.firstOrg - prev->len;
    FormatLine(F, prevOrg, prev);
    if (prevOrg + prev->len != D.firstOrg) {
      D.saved = before;
      D.savedOrg = prevOrg;
      D.first = prev;
      D.top = INTEGER(D.top + before->h);
      D.firstOrg = prevOrg;
    }
  }
  Line first = D.first;
  // Taken while the old links are still intact, as the loop below overwrites first->next. The
  // saved copy supplies the old length, since first itself is about to be formatted again.
  if (mapped && first->next != F->lines) {
    D.dropped = first->next;
    D.droppedOrg = D.firstOrg + D.saved->len;
  }
  // The first line is formatted in place, so the line before it, or the ring's head, goes on
  // pointing to it.
  FormatLine(F, D.firstOrg, first);
  first->y = INTEGER(D.top - first->asr);
  D.newBottom = Bottom(first);
  D.newOrg = D.firstOrg + first->len;
  D.last = first;
  bool synced = false;
  while (D.newBottom > limit && !D.last->eot) {
    // Old lines that begin before the end of the new ones are given up. Positions are compared
    // after adding delta: when 3 characters went into a line ending at 40 and its new form ends at
    // 43, the old line at 40 fits, because 40 + 3 = 43.
    while (D.oldOrg + delta < D.newOrg && D.head != F->lines) {
      D.oldOrg += D.head->len;
      D.oldBottom = INTEGER(D.oldBottom - D.head->h);
      D.head = D.head->next;
    }
    if (D.oldOrg + delta == D.newOrg && D.head != F->lines && m->InSync(F, D.last, D.head)) {
      synced = true;
      break;
    }
    Line N = NewLine();
    FormatLine(F, D.newOrg, N);
    N->y = INTEGER(D.newBottom - N->asr);
    D.last->next = N;
    D.last = N;
    D.newBottom = Bottom(N);
    D.newOrg += N->len;
  }
  D.lastMoved = D.lastLine = D.last;
  D.movedOrg = D.fillOrg = D.newOrg;
  D.movedBottom = D.lastBottom = D.newBottom;
  // No old line fitted: the new ones reach the bottom margin or the end of the text, and the ring
  // ends with them.
  if (!synced) {
    D.last->next = F->lines;
    if (op == insert && D.newBottom <= limit && end == F->text->len) scrollhint = true;
    return;
  }
  D.last->next = D.head;
  // The old lines keep their place and their pixels: nothing after the
  // reformatted ones is drawn again.
  if (D.oldBottom == D.newBottom) return;
  // Positive when the old lines move up, negative when they move down. If the changed stretch
  // ended at -40 and now ends at -54, the lines after it move by -14.
  INTEGER diff = INTEGER(D.newBottom - D.oldBottom);
  D.oldMovedBottom = D.oldBottom;
  Line o = D.head;
  while (o != F->lines) {
    INTEGER oldB = Bottom(o), newB = INTEGER(oldB + diff);
    // A line is kept only if it lay wholly above the bottom margin before and does so after the
    // move: otherwise part of its pixels would be missing. The first that fails ends the walk, and
    // the loop further down formats lines anew from there.
    if (newB <= limit || oldB <= limit) break;
    o->y = INTEGER(o->y + diff);
    D.movedBottom = newB;
    D.movedOrg += o->len;
    D.lastMoved = o;
    D.oldMovedBottom = INTEGER(D.oldMovedBottom - o->h);
    if (o->eot) {
      D.lastLine = o;
      D.lastBottom = newB;
      D.fillOrg = D.movedOrg;
      o->next = F->lines;
      return;
    }
    o = o->next;
  }
  D.lastLine = D.lastMoved;
  D.lastBottom = D.movedBottom;
  D.fillOrg = D.movedOrg;
  Line t = D.lastLine;
  // Lines moving up leave room at the bottom. It is filled with newly formatted lines, starting at
  // the position where the last moved line ends.
  while (!t->eot && Bottom(t) > limit) {
    Line N = NewLine();
    FormatLine(F, D.fillOrg, N);
    N->y = INTEGER(Bottom(t) - N->asr);
    t->next = N;
    t = N;
    D.fillOrg += N->len;
  }
  D.lastLine = t;
  D.lastBottom = Bottom(t);
  t->next = F->lines;
}

void DrawChanges(Frame F, Objects::Object dlink, INTEGER, LONGINT beg, LONGINT, INTEGER x,
                 INTEGER y, INTEGER W, INTEGER H, LONGINT stamp, DrawDesc& D) {
  if (F->lines == nullptr) return;
  F->stamp = stamp;
  Tavlin::RemoveMarks(x, y, W, H);
  Display3::Mask M = MaskOf(F, x, y, dlink);
  bool whole = Unhidden(M, x, y, W, H);
  // The knob follows the origin and the length even when nothing shown changed.
  if (before.F == F && before.stamp == stamp && before.org == F->org)
    FollowKnob(F, M, x, y, H, KnobOffset(H, before.org, before.len));
  else
    RestoreSlider(F, M, x, y, W, H);
  if (beg < F->org || D.lastBottom == kNoBottom) return;
  const MethodBlock m = F->methods;
  // The moved lines come first. Their pixels are still at the old place, and drawing the new lines
  // beforehand could paint over them before they are copied.
  if (D.last != nullptr && D.last != D.lastMoved) {
    if (whole) {
      INTEGER dy = INTEGER(D.movedBottom - D.oldMovedBottom);
      MoveRows(F, M, x, y, W, H, D.oldMovedBottom, D.oldBottom, dy);
      DrawAtEdges(F, M, x, y, dlink, D.newOrg, D.last->next, D.lastMoved, dy);
    } else {
      // Where something covers part of the frame, the pixels to copy may not be there, so the
      // moved lines are drawn one by one.
      LONGINT pos = D.newOrg;
      for (Line L = D.last->next;; L = L->next) {
        m->DisplayLine(F, M, x, y, pos, L, dlink);
        pos += L->len;
        if (L == D.lastMoved) break;
      }
    }
  }
  if (D.first != nullptr) {
    Line S = D.saved;
    // When the first line starts at the same position with the same base line and heights, and its
    // old form had no blanks counted, the part before the change looks as it did and drawing can
    // start at beg.
    bool kept = S != nullptr && D.savedOrg == D.firstOrg && S->y == D.first->y &&
                S->h == D.first->h && S->asr == D.first->asr && S->dsr == D.first->dsr &&
                S->blanks == 0;
    D.first->from = kept ? beg : 0;
    m->DisplayLine(F, M, x, y, D.firstOrg, D.first, dlink);
    // Reset at once, or a later redraw of this line would leave out its beginning.
    D.first->from = 0;
    LONGINT pos = D.firstOrg + D.first->len;
    OldLines old(F, D, m->ShiftLine != nullptr && Unhidden(M, x, y, W, H));
    for (Line L = D.first; L != D.last;) {
      L = L->next;
      LONGINT oldOrg = 0;
      Line O = old.At(L->y, oldOrg);
      // ShiftLine may find that the old line at this height can serve for the new one. It is an
      // optional method: without it, or when it returns false, the line is drawn in full.
      if (O == nullptr || !m->ShiftLine(F, M, x, y, pos, L, oldOrg, O, D.sameFrom + D.moveBy, dlink))
        m->DisplayLine(F, M, x, y, pos, L, dlink);
      pos += L->len;
    }
  }
  if (D.lastMoved != nullptr && D.lastMoved != D.lastLine) {
    LONGINT pos = D.movedOrg;
    for (Line L = D.lastMoved; L != D.lastLine;) {
      L = L->next;
      m->DisplayLine(F, M, x, y, pos, L, dlink);
      pos += L->len;
    }
  }
  if (D.lastBottom >= -H && D.newBottom != D.oldBottom) BackgroundBelow(F, M, x, y, W, H, D.lastBottom);
  PaintSelectPattern(F, M, x, y, W, H);
}

void UpdateText(Frame F, INTEGER x, INTEGER y, INTEGER W, INTEGER H, Texts::UpdateMsg& M) {
  // Embedded gadgets get the message first, whatever text it is about, since one of them may show
  // that text.
  if (F->lines != nullptr) ToBoxes(F, x, y, M);
  if (M.text != F->text) return;
  bool selWasShown = F->selShown;
  INTEGER op = change;
  LONGINT beg = 0, end = 0;
  ConvertMsg(M, op, beg, end);
  // Marks are removed by inverting the same pixels again, which works only while the lines they
  // refer to are still laid out as on the screen. They therefore go before Update touches the
  // ring.
  MarksOff(F);
  Update(F, M.dlink, op, beg, end, x, y, W, H, M.stamp, F->draw);
  DrawChanges(F, M.dlink, op, beg, end, x, y, W, H, M.stamp, F->draw);
  if (IN(sizeFollows, F->options)) {
    if (!Gadgets::IsLocked(F, M.dlink)) {
      INTEGER w = F->W, h = F->H;
      OptimalSize(F, w, h);
      if (w != F->W || h != F->H) AdjustSize(F, w, h);
    }
  } else if (scrollhint && IN(followEnd, F->options)) {
    ScrollUp(F, F->text->len);
  }
  // After a change of looks the positions still hold, so the selection comes back; RemoveSelection
  // cleared only the flag and left them in place. After an insertion or deletion they would point
  // at other text, and the selection stays off.
  if (selWasShown && op == change) SetSelection(F, F->selBeg.pos, F->selEnd.pos);
}

// ---------------------------------------------------------------------------
// Redraw

namespace {

// After the background: the scroll bar, the lines that wanted(L) picks, the
// background below the last line unless the caller drew the whole frame's,
// and the marks.
template <typename Wanted>
void RestoreLines(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
                  Objects::Object dlink, bool below, Wanted wanted) {
  const MethodBlock m = F->methods;
  RestoreSlider(F, M, x, y, W, H);
  LONGINT pos = F->org;
  Line last = nullptr;
  for (Line L = F->lines->next; L != F->lines; L = L->next) {
    if (wanted(L)) m->DisplayLine(F, M, x, y, pos, L, dlink);
    // Lines that are skipped count as well, as the next line's text position depends on them.
    pos += L->len;
    last = L;
  }
  if (below && last != nullptr && Bottom(last) >= -H) BackgroundBelow(F, M, x, y, W, H, Bottom(last));
  // The marks invert what is there, so they come after the lines. They are flipped directly and
  // not by message, because this one view is being redrawn and the others still show theirs.
  if (F->caretShown) FlipCaret(F, M, x, y, W, H, F->caret);
  if (F->selShown) FlipSelection(F, M, x, y, F->selBeg, F->selEnd);
  PaintSelectPattern(F, M, x, y, W, H);
}

}  // namespace

void RestoreFrame(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
                  Objects::Object dlink) {
  if (F->lines == nullptr) FormatFrame(F);
  // The whole frame's background is drawn first, so the area below the
  // last line needs nothing more, and neither do the lines on it.
  F->methods->Background(F, M, x, y, 0, INTEGER(1 - H), W, H);
  // Tells RestoreSlider that the background is already there. The flag has to go off again
  // afterwards, since later partial drawing needs its own background.
  F->backDrawn = true;
  RestoreLines(F, M, x, y, W, H, dlink, false, [](Line) { return true; });
  F->backDrawn = false;
}

void RestoreFrameArea(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
                      INTEGER u, INTEGER v, INTEGER w, INTEGER h, Objects::Object dlink) {
  Tavlin::RemoveMarks(INTEGER(x + u), INTEGER(y + H - 1 + v), w, h);
  if (F->lines == nullptr) FormatFrame(F);
  // The lines start below the top margin, so that strip is drawn separately here; the caller has
  // already narrowed the mask to the area.
  F->methods->Background(F, M, x, y, 0, INTEGER(1 - F->top), W, F->top);
  RestoreLines(F, M, x, y, W, H, dlink, true,
               [&](Line L) { return Effects::Intersect(0, Bottom(L), W, L->h, u, v, w, h); });
}

// ---------------------------------------------------------------------------
// Size

void Dimensions(Frame F, INTEGER& w, INTEGER& h) {
  // A size is 16 bits: past the largest one the rest of a long text is not
  // formatted, as it could only give the same answer.
  constexpr LONGINT kMaxSize = 32767;
  LONGINT mw = 0, mh = 0;
  if (F->lines == nullptr) FormatFrame(F);
  const LONGINT extraH = LONGINT(F->top) + F->bottom + 2;
  LONGINT pos = F->org;
  Line last = nullptr;
  for (Line L = F->lines->next; L != F->lines; L = L->next) {
    mw = std::max<LONGINT>(mw, L->w + 5);
    mh += L->h;
    pos += L->len;
    last = L;
  }
  // The ring ends near the bottom of the frame, so the rest of the text is measured with one spare
  // line formatted over and over. The ring itself is not touched. Measuring starts at the origin,
  // not at the start of the text.
  if (last != nullptr && !last->eot) {
    Line S = NewLine();
    do {
      FormatLine(F, pos, S);
      mh += S->h;
      mw = std::max<LONGINT>(mw, S->w);
      pos += S->len;
    } while (!S->eot && mh + extraH < kMaxSize);
  }
  w = INTEGER(std::min(mw + F->left, kMaxSize));
  h = INTEGER(std::min(mh + extraH, kMaxSize));
}

void OptimalSize(Frame F, INTEGER& w, INTEGER& h) {
  w = F->W;
  h = F->H;
  // Without sizeFollows, or with a fixed size, the answer is the present size. With growOnly
  // alone, a frame of 100 by 100 whose text needs 80 by 140 becomes 100 by 140; with exactSize it
  // becomes 80 by 140.
  if (!IN(sizeFollows, F->options) || IN(Gadgets::fixedSize, F->state)) return;
  INTEGER dw = 0, dh = 0;
  Dimensions(F, dw, dh);
  if (IN(exactSize, F->options)) {
    w = dw;
    h = dh;
  }
  if (IN(growOnly, F->options)) {
    if (dh > F->H) h = dh;
    if (dw > F->W) w = dw;
  }
}

// Asks for a new size by broadcasting a ModifyMsg about F itself; the frame takes it when the
// message comes back to ModifyFrame.
void AdjustSize(Frame F, INTEGER w, INTEGER h) {
  if (w == F->W && h == F->H) return;
  bool shown = F->caretShown;
  LONGINT pos = F->caret.pos;
  F->caretShown = false;
  Display::ModifyMsg M{};
  M.F = F;
  M.id = Display::extend;
  M.mode = Display::display;
  M.X = F->X;
  // The top edge stays where it is and the bottom moves. With Y = 100, H = 50 and a new height of
  // 70, Y becomes 80 and dY is -20.
  M.Y = INTEGER(F->Y + F->H - h);
  M.W = w;
  M.H = h;
  M.dX = 0;
  M.dY = INTEGER(M.Y - F->Y);
  M.dW = INTEGER(w - F->W);
  M.dH = INTEGER(h - F->H);
  M.res = -32768;
  Display::Broadcast(M);
  if (shown) SetCaret(F, pos);
}

void ModifyFrame(Frame F, Display::ModifyMsg& M) {
  MarksOff(F);
  INTEGER oldTop = INTEGER(F->Y + F->H), oldH = F->H;
  // The ring is fitted to the new height while F->H still has the old one, so the limit is
  // computed from M.H. A taller frame gets more lines at the end; a lower one loses those after
  // the first line that reaches the margin, but keeps at least one.
  if (F->lines != nullptr && M.H > 0 && M.H != F->H) {
    INTEGER limit = Limit(F, M.H);
    if (M.dH > 0) {
      Line last = F->lines->next;
      LONGINT pos = F->org + last->len;
      while (last->next != F->lines) {
        last = last->next;
        pos += last->len;
      }
      last = FillBelow(F, last, pos, limit);
      last->next = F->lines;
    } else if (M.dH < 0 && LinesOf(F) > 1) {
      Line L = F->lines->next;
      while (L->next != F->lines && Bottom(L) > limit && !L->eot) L = L->next;
      L->next = F->lines;
    }
  }
  if (F->X != M.X || F->Y != M.Y || F->W != M.W || F->H != M.H) {
    F->X = M.X;
    F->Y = M.Y;
    F->W = M.W;
    F->H = M.H;
    Display3::OverlapMsg O{};
    O.F = F;
    O.M = nullptr;
    O.res = -1;
    // The region in which the frame is visible belonged to the old place and size, so the frame is
    // sent an OverlapMsg with no mask.
    Send(F, O);
  }
  if (M.mode != Display::display) return;
  INTEGER x = INTEGER(M.x + F->X), y = INTEGER(M.y + F->Y);
  // The frame drawn whole, or (area) its h rows at the bottom.
  auto redraw = [&](INTEGER id, INTEGER h) {
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.id = id;
    D.F = F;
    D.x = M.x;
    D.y = M.y;
    D.dlink = M.dlink;
    D.res = -1;
    if (id == Display::area) {
      D.u = 0;
      D.v = INTEGER(1 - F->H);
      D.w = F->W;
      D.h = h;
    }
    // Sent through the frame's own handler, so that HandleDisplay makes the mask and, for a full
    // redraw, a new layout.
    Send(F, D);
  };
  if (oldTop == F->Y + F->H && oldH > 0 && M.dX == 0 && M.dW == 0) {
    // With top, left and width unchanged, the upper lines are still right on the screen. For 20
    // more rows the lowest 22 are drawn, which take in the place of the old bottom edge; a lower
    // frame needs just its last 3.
    if (M.dH != 0) redraw(Display::area, M.dH > 0 ? INTEGER(M.dH + 2) : INTEGER(3));
    Display3::Mask R = MaskOf(F, x, y, M.dlink);
    RestoreSlider(F, R, x, y, F->W, F->H);
    if (IN(Gadgets::selected, F->state)) PaintSelectPattern(F, R, x, y, F->left, F->H);
  } else if (F->W > 0 && F->H > 0) {
    redraw(Display::full, 0);
  }
}

// ---------------------------------------------------------------------------
// Embedded gadgets

void ToBoxes(Frame F, INTEGER x, INTEGER y, Display::FrameMsg& M) {
  if (F->lines == nullptr) return;
  INTEGER mx = M.x, my = M.y;
  int n = 0;
  for (Line L = F->lines->next; L != F->lines && M.res < 0; L = L->next) {
    for (Box b = L->box; b != nullptr && M.res < 0; b = b->next) {
      Display::Frame f = b->frame;
      if (++n > kMaxGadgets) HALT(95);
      // A receiver finds its place by adding its own X to M.x, so X is subtracted here: with x =
      // 200, a box at 30 and f->X = 7, M.x is 223 and the gadget sees 230. The next line does the
      // same for the rows.
      M.x = INTEGER(x + b->x - f->X);
      M.y = INTEGER(y + F->H - 1 + L->y + b->y - f->Y);
      Gadgets::Send(F, x, y, f, M);
    }
  }
  // The caller goes on using the message, so its own coordinates are put back.
  M.x = mx;
  M.y = my;
}


namespace {

bool Named(const Gadgets::UpdateMsg& M, Objects::Object f) {
  for (Objects::Object o = M.obj; o != nullptr; o = o->slink)
    if (o == f) return true;
  return false;
}

// Updates and redraws [lo, hi] as a change of looks in every place.
void ChangeStretch(Frame F, Objects::Object dlink, LONGINT lo, LONGINT hi, INTEGER x, INTEGER y,
                   LONGINT stamp, bool draw) {
  MarksOff(F);
  Update(F, dlink, change, lo, hi + 1, x, y, F->W, F->H, stamp, F->draw);
  if (draw) DrawChanges(F, dlink, change, lo, hi + 1, x, y, F->W, F->H, stamp, F->draw);
}

}  // namespace

void UpdateChild(Frame F, INTEGER x, INTEGER y, Gadgets::UpdateMsg& M) {
  if (F->lines == nullptr) return;
  INTEGER mx = M.x, my = M.y;
  LONGINT lo = -1, hi = -1, org = F->org;
  for (Line L = F->lines->next; L != F->lines; L = L->next) {
    for (Box b = L->box; b != nullptr; b = b->next) {
      Display::Frame f = b->frame;
      M.x = INTEGER(x + b->x - f->X);
      M.y = INTEGER(y + F->H - 1 + L->y + b->y - f->Y);
      auto* g = AS<Gadgets::Frame>(f);
      // A transparent gadget shows the text frame behind it. When it changes, its place in the
      // text has to be drawn again, and not just the gadget; the lowest and highest such positions
      // are collected for that.
      if (g != nullptr && IN(Gadgets::transparent, g->state) && Named(M, f)) {
        LONGINT p = org + b->offset;
        if (lo < 0 || p < lo) lo = p;
        if (p > hi) hi = p;
      }
      Gadgets::Send(F, x, y, f, M);
    }
    org += L->len;
  }
  M.x = mx;
  M.y = my;
  // One stretch from the first to the last such gadget is treated as a change of looks. A text
  // frame that is itself transparent does not start this redraw.
  if (!IN(Gadgets::transparent, F->state) && lo >= 0) ChangeStretch(F, M.dlink, lo, hi, x, y, M.stamp, true);
}

void AdjustChild(Frame F, INTEGER x, INTEGER y, Display::ModifyMsg& M) {
  if (F->lines == nullptr) return;
  INTEGER mx = M.x, my = M.y;
  LONGINT lo = -1, org = F->org;
  for (Line L = F->lines->next; L != F->lines; L = L->next) {
    for (Box b = L->box; b != nullptr; b = b->next) {
      Display::Frame f = b->frame;
      M.x = INTEGER(x + b->x - f->X);
      M.y = INTEGER(y + F->H - 1 + L->y + b->y - f->Y);
      if (f == M.F) {
        lo = org + b->offset;
        INTEGER mode = M.mode;
        // The gadget that is being changed takes its new size but does not draw yet, as its line
        // has not been formatted for that size. ChangeStretch lays out the text again and draws
        // it, if the message asked for drawing. The mode is put back for the receivers that
        // follow.
        M.mode = Display::state;
        Gadgets::Send(F, x, y, f, M);
        M.mode = mode;
      } else {
        Gadgets::Send(F, x, y, f, M);
      }
      // Embedded gadgets keep the coordinates 0, 0; where they stand follows from their box alone.
      f->X = 0;
      f->Y = 0;
    }
    org += L->len;
  }
  M.x = mx;
  M.y = my;
  if (IN(Gadgets::transparent, F->state) || lo < 0) return;
  ChangeStretch(F, M.dlink, lo, lo, x, y, M.stamp, M.mode == Display::display);
  if (IN(sizeFollows, F->options)) {
    INTEGER w = F->W, h = F->H;
    OptimalSize(F, w, h);
    if (w != F->W || h != F->H) AdjustSize(F, w, h);
  }
}

void InsertObj(Frame F, LONGINT pos, Objects::Object obj) {
  // The whole of W goes into the text, so W must be empty on entry.
  Texts::WriteObj(W, obj);
  Texts::Insert(F->text, pos, W.buf);
}

// ---------------------------------------------------------------------------
// Caret and selection

void FlipCaret(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER, INTEGER H,
               const Loc& loc) {
  // Drawn by inverting, so a second call with the same loc takes the caret away. Flips have to
  // come in pairs at the same place, otherwise a stray caret stays on the screen.
  INTEGER X = INTEGER(x + loc.x), Y = INTEGER(y + H - 1 + loc.y - kCaretSize);
  Tavlin::RemoveMarks(X, Y, kCaretSize, kCaretSize);
  Display3::CopyPattern(M, F->invCol, Display::hook, X, Y, Display::invert);
}

// Goes out as a message, so that every view of the frame shows or loses the caret together.
void FlipCaretMsg(Frame F, const Loc& loc) {
  CaretMsg C{};
  C.F = F;
  C.obj = dummyFrame;
  C.loc = loc;
  Display::Broadcast(C);
}

namespace {

void Band(Frame F, Display3::Mask M, INTEGER x, INTEGER y, Line L, INTEGER from, INTEGER to) {
  if (to <= from) return;
  INTEGER by = INTEGER(y + F->H - 1 + Bottom(L));
  Display3::ReplConst(M, F->invCol, INTEGER(x + from), by, INTEGER(to - from), L->h, Display::invert);
}

// Inverts line L from x0 to x1 over the positions [p0, p1), leaving out the
// embedded gadgets in the stretch.
void FlipBand(Frame F, Display3::Mask M, INTEGER x, INTEGER y, Line L, LONGINT lineOrg,
              LONGINT p0, LONGINT p1, INTEGER x0, INTEGER x1) {
  if (L->h <= 0) return;
  INTEGER cur = x0;
  for (Box b = L->box; b != nullptr; b = b->next) {
    LONGINT p = lineOrg + b->offset;
    // Skips boxes outside the stretch, those already passed, and those with a negative x, which
    // have no place on show.
    if (p < p0 || p >= p1 || b->x < cur || b->x < 0) continue;
    Display::Frame f = b->frame;
    // The line is inverted in pieces around the gadgets. From 20 to 100 with a gadget at 40 that
    // is 30 wide, the pieces are 20 to 40 and 70 to 100.
    Band(F, M, x, y, L, cur, b->x);
    INTEGER gx = b->x, gw = INTEGER(std::min<LONGINT>(f->W, x1 - gx));
    INTEGER by = INTEGER(y + F->H - 1);
    INTEGER lineBot = Bottom(L), lineTop = INTEGER(Bottom(L) + L->h);
    INTEGER gBot = INTEGER(L->y + b->y), gTop = INTEGER(gBot + f->H);
    if (gw > 0) {
      // Beside a gadget lower than its line, the parts of the strip under and over it are
      // inverted. The gadget's own area stays as it is unless it is transparent, when the text
      // background shows through and must be inverted too.
      if (gBot > lineBot)
        Display3::ReplConst(M, F->invCol, INTEGER(x + gx), INTEGER(by + lineBot), gw, INTEGER(gBot - lineBot), Display::invert);
      if (gTop < lineTop)
        Display3::ReplConst(M, F->invCol, INTEGER(x + gx), INTEGER(by + gTop), gw, INTEGER(lineTop - gTop), Display::invert);
      auto* g = AS<Gadgets::Frame>(f);
      if (g != nullptr && IN(Gadgets::transparent, g->state))
        Display3::ReplConst(M, F->invCol, INTEGER(x + gx), INTEGER(by + gBot), gw, f->H, Display::invert);
    }
    cur = INTEGER(gx + f->W);
  }
  Band(F, M, x, y, L, cur, x1);
}

}  // namespace

void FlipSelection(Frame F, Display3::Mask M, INTEGER x, INTEGER y, const Loc& beg,
                   const Loc& end) {
  if (M == nullptr || beg.line == nullptr || end.line == nullptr || F->lines == nullptr) return;
  Effects::FadeMouse();
  INTEGER cx = M->cx, cy = M->cy, cw = M->cw, ch = M->ch;
  // Narrows the mask to leave out the frame's edge, as the first or last line may reach into it.
  Display3::AdjustMask(M, INTEGER(x + 1), INTEGER(y + 2), INTEGER(F->W - 2), INTEGER(F->H - 2));
  INTEGER endX = std::min<INTEGER>(end.x, INTEGER(F->W - F->right));
  if (beg.line == end.line) {
    FlipBand(F, M, x, y, beg.line, beg.org, beg.pos, end.pos, beg.x, endX);
  } else {
    // Over several lines the first runs from beg.x to its end, the last from its start to the end
    // position, and those between in full. The same call with the same ends removes the selection
    // again.
    FlipBand(F, M, x, y, beg.line, beg.org, beg.pos, beg.org + beg.line->len, beg.x, beg.line->endX);
    LONGINT org = beg.org + beg.line->len;
    for (Line L = beg.line->next; L != end.line && L != F->lines; L = L->next) {
      FlipBand(F, M, x, y, L, org, org, org + L->len, L->startX, L->endX);
      org += L->len;
    }
    FlipBand(F, M, x, y, end.line, end.org, end.org, end.pos, end.line->startX, endX);
  }
  // RestoreLines still draws through this mask, so the clip rectangle is put back.
  M->cx = cx;
  M->cy = cy;
  M->cw = cw;
  M->ch = ch;
}

void FlipSelectionMsg(Frame F, const Loc& beg, const Loc& end) {
  SelectMsg S{};
  S.F = F;
  S.beg = beg;
  S.end = end;
  Display::Broadcast(S);
}

void SetFont(Texts::Text T, LONGINT pos) {
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, T, pos < 0 ? 0 : pos);
  // Whether the character read is in a font, whose looks are taken then.
  auto looks = [&] {
    auto* f = AS<Fonts::Font>(R.lib);
    if (f == nullptr) return false;
    myfnt = f;
    mycol = R.col;
    myvoff = R.voff;
    return true;
  };
  Texts::Read(R, ch);
  if (looks()) return;
  myfnt = nullptr;
  // When the character at pos belongs to no font, as with an embedded object, up to three before
  // it are tried: for pos = 7 these are 6, 5 and 4. If none has a font, myfnt stays null and typed
  // keys bring their own looks.
  for (LONGINT p = pos - 1; p >= 0 && p >= pos - 3; --p) {
    Texts::OpenReader(R, T, p);
    Texts::Read(R, ch);
    if (looks()) return;
  }
}

void SetCaret(Frame F, LONGINT pos) {
  if (F->lines == nullptr) FormatFrame(F);
  // The old caret is flipped off while F->caret still holds its place; LocatePos overwrites that
  // in the next step.
  if (F->caretShown) FlipCaretMsg(F, F->caret);
  F->methods->LocatePos(F, pos, F->caret);
  F->caretShown = true;
  // The column that the up and down keys aim for. It is kept apart from caret.x, since a short
  // line on the way would otherwise pull the caret to the left.
  F->caretX = F->caret.x;
  if (IN(followLooks, F->options)) SetFont(F->text, F->caret.pos - 1);
  FlipCaretMsg(F, F->caret);
}

void RemoveCaret(Frame F) {
  if (!F->caretShown) return;
  FlipCaretMsg(F, F->caret);
  F->caretShown = false;
}

void SetSelection(Frame F, LONGINT beg, LONGINT end) {
  if (F->lines == nullptr) FormatFrame(F);
  if (F->selShown) FlipSelectionMsg(F, F->selBeg, F->selEnd);
  F->methods->LocatePos(F, beg, F->selBeg);
  F->methods->LocatePos(F, end, F->selEnd);
  F->selShown = true;
  FlipSelectionMsg(F, F->selBeg, F->selEnd);
  // The time decides which selection is the newest when several frames have one.
  F->time = Tavlin::SelectionTime();
}

void RemoveSelection(Frame F) {
  if (!F->selShown) return;
  FlipSelectionMsg(F, F->selBeg, F->selEnd);
  F->selShown = false;
}

// ---------------------------------------------------------------------------
// Scrolling

namespace {

// Formats lines after last from pos while last's bottom is above the limit;
// returns the first new line, or none.
Line AppendLines(Frame F, Line last, LONGINT pos, Line& newLast) {
  newLast = FillBelow(F, last, pos, Limit(F, F->H));
  return newLast == last ? nullptr : last->next;
}

// The ring formatted anew from pos, all of it recorded as new lines.
void FormatFrom(Frame F, LONGINT pos, DrawDesc& D) {
  F->org = pos;
  FormatFrame(F);
  // A null last tells DrawScrollChanges that there are no pixels to move and that everything from
  // head to lastLine is to be drawn.
  D.last = nullptr;
  D.head = F->lines->next;
  D.oldOrg = F->org;
  Line t = D.head;
  while (t->next != F->lines) t = t->next;
  D.lastLine = t;
}

}  // namespace

// Moves the origin to pos and fits the ring, reusing lines that stay on show. The record differs
// from that of Update: last to lastMoved are the kept lines, and head to lastLine the ones to
// draw. The kept pixels lie in the rows from movedBottom up to newBottom, and their top goes to
// oldMovedBottom.
void ScrollUpdate(Frame F, LONGINT pos, LONGINT stamp, DrawDesc& D) {
  if (F->stamp == stamp && F->lines != nullptr) return;
  F->stamp = stamp;
  if (F->lines != nullptr) before = {F, stamp, F->org, F->text->len};
  if (F->lines == nullptr || pos < 0 || pos > F->text->len) {
    FormatFrom(F, pos < 0 || pos > F->text->len ? 0 : pos, D);
  } else if (pos >= F->org) {
    INTEGER limit = Limit(F, F->H);
    LONGINT p = F->org;
    Line L = F->lines->next;
    while (L != F->lines && Bottom(L) > limit && p < pos) {
      p += L->len;
      L = L->next;
    }
    // Scrolling forward can reuse lines only if one of them begins exactly at pos and is wholly
    // visible; otherwise the frame is formatted from pos.
    if (p == pos && L != F->lines && Bottom(L) > limit) {
      // The distance that brings the line's top to the top margin. With a margin of 4 and a line
      // whose top is at -43 it is 1 - 4 + 43 = 40 rows up.
      INTEGER oldTop = INTEGER(L->y + L->asr), shift = INTEGER(1 - F->top - oldTop);
      Line K = L;
      LONGINT after = pos + L->len;
      // Kept lines go as far as the last one wholly above the bottom margin. Those after it were
      // cut off on the screen and are formatted again.
      while (K->next != F->lines && Bottom(K->next) > limit) {
        K = K->next;
        after += K->len;
      }
      D.last = L;
      D.newOrg = pos;
      D.newBottom = oldTop;
      D.lastMoved = K;
      D.movedOrg = after;
      D.movedBottom = Bottom(K);
      D.oldMovedBottom = INTEGER(1 - F->top);
      for (Line t = L;; t = t->next) {
        t->y = INTEGER(t->y + shift);
        if (t == K) break;
      }
      F->lines->next = L;
      F->org = pos;
      Line last = K;
      // At the end of the text there is nothing to add, and a null head makes the drawing skip
      // that step.
      D.head = K->eot ? nullptr : AppendLines(F, K, after, last);
      D.oldOrg = after;
      D.lastLine = last;
      last->next = F->lines;
    } else {
      FormatFrom(F, pos, D);
    }
  } else {
    LONGINT oldOrg = F->org;
    Line oldFirst = F->lines->next;
    INTEGER limit = Limit(F, F->H);
    Line first = NewLine();
    FormatLine(F, pos, first);
    first->y = INTEGER(1 - F->top - first->asr);
    LONGINT p = 0;
    Line last = FillBelow(F, first, pos + first->len, limit, oldOrg, &p);
    D.head = first;
    D.oldOrg = pos;
    D.last = nullptr;
    // Scrolling back keeps the old lines only when the new ones above them end exactly at the old
    // origin. If a line breaks elsewhere, last has run past that position or reached the bottom,
    // and just the new lines form the ring.
    if (p == oldOrg && Bottom(last) > limit && !last->eot) {
      INTEGER shift = INTEGER(Bottom(last) - (1 - F->top));
      Line K = oldFirst, stop = oldFirst;
      for (Line t = oldFirst; t != F->lines; t = t->next) {
        stop = t;
        if (Bottom(t) + shift <= limit || t->eot) break;
      }
      K = stop;
      D.last = oldFirst;
      D.newOrg = oldOrg;
      D.newBottom = INTEGER(1 - F->top);
      D.oldMovedBottom = Bottom(last);
      D.lastMoved = K;
      // A last line that comes to reach the bottom edge is drawn, not copied.
      D.movedBottom = AtBottomEdge(F, INTEGER(Bottom(K) + shift)) ? INTEGER(K->y + K->asr) : Bottom(K);
      for (Line t = oldFirst;; t = t->next) {
        t->y = INTEGER(t->y + shift);
        if (t == K) break;
      }
      last->next = oldFirst;
      last = K;
    }
    F->lines->next = first;
    F->org = pos;
    D.lastLine = last;
    last->next = F->lines;
  }
  Line t = F->lines->next;
  while (t->next != F->lines) t = t->next;
  // The bottom of the last line, from which DrawScrollChanges clears the area below the text.
  D.top = Bottom(t);
}

namespace {

// Draws the lines from L on, the first at pos, up to last (drawn) or up to
// stop (not drawn), whichever comes first.
void DisplayLines(Frame F, Display3::Mask M, INTEGER x, INTEGER y, Objects::Object dlink, LONGINT pos,
                  Line L, Line last, Line stop = nullptr) {
  for (; L != stop; L = L->next) {
    // Coming round to the ring's head means that the record and the ring do not belong together,
    // so the program halts instead of drawing the head as a line.
    if (L == F->lines) {
      HALT(99);
      return;
    }
    F->methods->DisplayLine(F, M, x, y, pos, L, dlink);
    pos += L->len;
    if (L == last) return;
  }
}

}  // namespace

void DrawScrollChanges(Frame F, Objects::Object dlink, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
                       DrawDesc& D) {
  if (F->lines == nullptr) return;
  Tavlin::RemoveMarks(x, y, W, H);
  Display3::Mask M = MaskOf(F, x, y, dlink);
  if (before.F == F && before.stamp == F->stamp && before.len == F->text->len)
    FollowKnob(F, M, x, y, H, KnobOffset(H, before.org, before.len));
  else
    RestoreSlider(F, M, x, y, W, H);
  bool whole = Unhidden(M, x, y, W, H);
  // As in DrawChanges, the kept pixels are moved before anything is drawn, since new lines may
  // land on rows that are still to be copied.
  if (D.last != nullptr) {
    if (whole) {
      INTEGER dy = INTEGER(D.oldMovedBottom - D.newBottom);
      MoveRows(F, M, x, y, W, H, D.movedBottom, D.newBottom, dy);
      DrawAtEdges(F, M, x, y, dlink, D.newOrg, D.last, D.lastMoved, dy);
    } else {
      DisplayLines(F, M, x, y, dlink, D.newOrg, D.last, D.lastMoved);
    }
  }
  // Scrolling back puts the new lines in front of the kept ones, so drawing stops at D.last.
  // Scrolling forward they come behind, and lastLine ends it.
  if (D.head != nullptr) DisplayLines(F, M, x, y, dlink, D.oldOrg, D.head, D.lastLine, D.last);
  if (D.top < 0 && D.top >= 1 - H) BackgroundBelow(F, M, x, y, W, H, D.top);
  PaintSelectPattern(F, M, x, y, W, H);
}

namespace {

// Every view follows a scroll, the ring updated once.
void ScrollRedraw(Frame F, INTEGER x, INTEGER y, ScrollMsg& M) {
  ScrollUpdate(F, M.pos, M.stamp, F->draw);
  DrawScrollChanges(F, M.dlink, x, y, F->W, F->H, F->draw);
}

}  // namespace

void ScrollTo(Frame F, LONGINT pos) {
  if (pos == F->org) return;
  // The marks come off while the old layout is still valid. They are not put back here: callers
  // that want the caret set it again.
  MarksOff(F);
  ScrollMsg S{};
  S.F = F;
  S.pos = pos;
  Display::Broadcast(S);
}

void OpenBackRd(BackRd& R, Texts::Text T, LONGINT pos) {
  constexpr INTEGER size = INTEGER(sizeof R.buf);
  pos = std::clamp<LONGINT>(pos, 0, T->len);
  R.text = T;
  // The window ends just before pos, and lo is its first valid index when it would reach in front
  // of the text. With a buffer of 100 and pos = 30, base is -70 and the indexes 70 to 99 hold the
  // positions 0 to 29.
  R.base = pos - size;
  R.lo = pos < size ? INTEGER(size - pos) : INTEGER(0);
  R.idx = INTEGER(size - 1);
  R.eot = false;
  Texts::Reader r;
  Texts::OpenReader(r, T, R.base + R.lo);
  for (INTEGER i = R.lo; i < size; ++i) {
    CHAR ch = 0;
    Texts::Read(r, ch);
    // An embedded object reads as 0x01, so its character code cannot be taken for a line end.
    R.buf[i] = r.lib != nullptr && IS<Fonts::FontDesc>(r.lib) ? ch : CHAR(0x01);
  }
}

void Read(BackRd& R, CHAR& ch) {
  if (R.idx < R.lo) {
    if (R.base <= 0) {
      ch = 0;
      R.eot = true;
      return;
    }
    OpenBackRd(R, R.text, R.base);  // the next window back
  }
  ch = R.buf[R.idx];
  --R.idx;
}

// The position of the character that Read gave last: Read has already stepped idx back by one,
// hence the 1.
LONGINT RdPos(const BackRd& R) { return R.idx >= 0 ? R.base + R.idx + 1 : R.base; }

// The start of the text line that lies n lines above the one with pos, or 0 when there are fewer.
// In "ab", CR, "cd", CR, "ef", position 7 gives 6 for n = 0, 3 for n = 1 and 0 for n = 2. Lines
// here end at a CR, not where the layout breaks them.
LONGINT LinesUp(Texts::Text T, LONGINT pos, LONGINT n) {
  BackRd R;
  OpenBackRd(R, T, pos);
  LONGINT crs = 0;
  for (;;) {
    CHAR ch = 0;
    Read(R, ch);
    if (R.eot) return 0;
    if (ch == 0x0D && ++crs == n + 1) return RdPos(R) + 1;
  }
}

// Scrolls so that the line at pos comes to stand at the bottom. Going back from pos, line heights
// are added while they fit: with H = 100, margins of 4 and 4 and lines of 20, the sum goes 28, 48,
// 68, 88, and 108 is too much, so three lines above pos are shown.
void ScrollUp(Frame F, LONGINT pos) {
  Texts::Text T = F->text;
  if (pos >= T->len) pos = LinesUp(T, T->len, 0);
  Line S = NewLine();
  FormatLine(F, pos, S);
  LONGINT h = F->bottom + F->top + S->h;
  while (h < F->H && pos > 0) {
    // Layout lines can be found only by formatting forwards, so the text before pos is taken one
    // CR line at a time, formatted from its start, and then added up from its end.
    LONGINT s = LinesUp(T, pos, 1);
    // The formatted lines of the text line [s, pos), from its last upwards.
    LONGINT starts[256];
    INTEGER heights[256];
    int n = 0;
    for (LONGINT p = s; p < pos && n < 256;) {
      FormatLine(F, p, S);
      starts[n] = p;
      heights[n++] = S->h;
      if (S->eot) break;
      p += S->len;
    }
    bool full = false;
    for (int i = n - 1; i >= 0; --i) {
      if (h + heights[i] >= F->H) {
        full = true;
        break;
      }
      pos = starts[i];
      h += heights[i];
    }
    if (full || s == 0) break;
  }
  ScrollTo(F, pos);
}

void RestoreSlider(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER, INTEGER H) {
  if (F->left <= 0) return;
  if (!F->backDrawn) F->methods->Background(F, M, x, y, 0, INTEGER(1 - H), F->left, H);
  if (!IN(scrollBar, F->options) || F->left <= barW) return;
  Display3::ReplConst(M, Display3::bottomC, INTEGER(x + barW), INTEGER(y + 1), 1, INTEGER(H - 2), Display::replace);
  INTEGER m = KnobOffset(H, F->org, F->text->len);
  // FollowKnob relies on the offset of 6 and the height of 3 used here to work out which rows to
  // redraw, so these numbers have to change together in both places.
  Display3::FilledRect3D(M, Display3::topC, Display3::bottomC, Display3::groupC, INTEGER(x + 2),
                         INTEGER(y + H - m - 6), 8, 3, 1, Display::replace);
}

BOOLEAN InScrollBar(Frame F, INTEGER MX, INTEGER MY, INTEGER x, INTEGER y) {
  return IN(scrollBar, F->options) && Effects::Inside(MX, MY, x, y, F->left, F->H);
}

// ---------------------------------------------------------------------------
// Caret into view, tracking and the system's caret and selection requests

namespace {

constexpr INTEGER kEndX = 16383;   // caretX after End: later moves go to line ends
constexpr int kWordMax = 255;      // words run or opened are cut here
constexpr CHAR kCR = 0x0D, kTab = 0x09, kBlank = 0x20;
using Tavlin::keyDelete, Tavlin::keyPageUp, Tavlin::keyPageDown, Tavlin::keyHome, Tavlin::keyEnd;

bool IsLastLine(Frame F, Line L) { return L->next == F->lines; }

// Where a tracking loop starts: the press of the message that began it, or
// the mouse as it is now.
void StartOf(const Tavlin::InputMsg* start, SET& k, INTEGER& X, INTEGER& Y) {
  if (start != nullptr) {
    k = start->keys;
    X = start->X;
    Y = start->Y;
  } else {
    Input::Mouse(k, X, Y);
  }
}

bool SamePos(const Loc& a, const Loc& b) { return a.pos == b.pos; }

// Follows the mouse from where start pressed it until every key is up,
// adding the keys pressed meanwhile to keys. What locate finds under the
// mouse is kept in at and marked (mark shows and hides it), and marked anew
// where the mouse finds another (same tells them apart); at the end it is
// unmarked.
template <typename T, typename Locate, typename Mark, typename Same>
void FollowMouse(SET& keys, const Tavlin::InputMsg* start, T& at, Locate locate, Mark mark, Same same) {
  Effects::FadeMouse();
  INTEGER X = 0, Y = 0;
  SET k = 0;
  StartOf(start, k, X, Y);
  keys |= k;
  locate(X, Y, at);
  mark(at);
  while (k != 0) {
    Effects::TrackMouse(k, X, Y, Effects::Arrow);
    keys |= k;
    T n{};
    locate(X, Y, n);
    if (!same(n, at)) {
      // Marking twice removes the mark, so the old one goes before at is overwritten; afterwards
      // its place would be lost.
      mark(at);
      at = n;
      mark(at);
    }
  }
  mark(at);
}

}  // namespace

void SetCaretWithScroll(Frame F, LONGINT pos) {
  if (F->lines == nullptr) FormatFrame(F);
  if (F->caretShown) FlipCaretMsg(F, F->caret);
  F->caretShown = false;
  const MethodBlock m = F->methods;
  m->LocatePos(F, pos, F->caret);
  Line L = F->caret.line;
  // The position lies beyond the last line of the ring, so the frame scrolls straight to it and
  // does not go line by line.
  if (IsLastLine(F, L) && pos - F->caret.org > L->len) {
    ScrollTo(F, pos);
    m->LocatePos(F, pos, F->caret);
  } else {
    for (;;) {
      L = F->caret.line;
      // Scrolls on by one line until the caret's line is clear of the bottom margin. The first
      // line is accepted even if it is too high to fit, as scrolling further would lose it.
      if (Bottom(L) > Limit(F, F->H) || L == F->lines->next) break;
      LONGINT org = F->org;
      ScrollTo(F, F->org + F->lines->next->len);
      m->LocatePos(F, pos, F->caret);
      // An origin that did not move means the scroll had no effect, and without this exit the loop
      // would not end.
      if (F->org == org) break;
    }
  }
  F->caretShown = true;
  F->caretX = F->caret.x;
  if (IN(followLooks, F->options)) SetFont(F->text, F->caret.pos - 1);
  FlipCaretMsg(F, F->caret);
}

// Brings pos into view without setting the caret; Locate does both. A position in the first line
// or in one before the last needs nothing. In the last line, the frame scrolls on by one line if
// the base line lies below the frame.
void locate(Frame F, LONGINT pos) {
  if (F->lines == nullptr) FormatFrame(F);
  LONGINT org = F->org;
  Line first = F->lines->next;
  if (pos >= F->org) {
    for (Line L = first; L != F->lines; L = L->next) {
      bool in = pos < org + L->len;
      if (in && (L == first || !IsLastLine(F, L))) return;
      if (in || (IsLastLine(F, L) && L->eot)) {
        if (L != first && L->y < -F->H) ScrollTo(F, F->org + first->len);
        return;
      }
      org += L->len;
    }
  }
  // Some text in front of the position is shown with it: for pos = 300 the origin becomes the
  // start of the line before the one with position 250.
  ScrollTo(F, pos <= 50 ? 0 : LinesUp(F->text, pos - 50, 1));
}

void Locate(Frame F, LONGINT pos) {
  locate(F, pos);
  SetCaret(F, pos);
}

void TrackCaret(Frame F, Display3::Mask M, SET& keys, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
                Loc& loc, const Tavlin::InputMsg* start) {
  // The moving caret is flipped directly through M, so it shows in this view alone while the mouse
  // is down. The caller sets the real caret afterwards.
  FollowMouse(
      keys, start, loc, [&](INTEGER X, INTEGER Y, Loc& l) { F->methods->LocateChar(F, x, y, X, Y, l); },
      [&](const Loc& l) { FlipCaret(F, M, x, y, W, H, l); }, SamePos);
}

namespace {

// Inverts the underline of the word at loc. The mouse cursor comes off the
// line first: it puts back the pixels it covered when it moves, and would
// bring the underline back after it was taken away.
void WordMark(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER H, const Loc& loc) {
  // No word was found under the mouse, so there is nothing to underline.
  if (loc.pos < 0 || loc.dx <= 0) return;
  const INTEGER X = INTEGER(x + loc.x), Y = INTEGER(y + H - 1 + loc.y - 3);
  Tavlin::RemoveMarks(X, Y, loc.dx, 2);
  Display3::ReplConst(M, F->invCol, X, Y, loc.dx, 2, Display::invert);
}

}  // namespace

void TrackWord(Frame F, Display3::Mask M, SET& keys, INTEGER x, INTEGER y, INTEGER, INTEGER H,
               LONGINT& pos, const Tavlin::InputMsg* start) {
  Loc loc;
  FollowMouse(
      keys, start, loc, [&](INTEGER X, INTEGER Y, Loc& l) { F->methods->LocateString(F, x, y, X, Y, l); },
      [&](const Loc& l) { WordMark(F, M, x, y, H, l); }, SamePos);
  pos = loc.pos;
}

void TrackSelection(Frame F, SET& keys, INTEGER x, INTEGER y, Loc& beg, Loc& end,
                    Objects::Object, const Tavlin::InputMsg* start) {
  const MethodBlock m = F->methods;
  INTEGER X = 0, Y = 0;
  SET k = 0;
  StartOf(start, k, X, Y);
  keys |= k;
  m->LocateChar(F, x, y, X, Y, beg);
  if (F->selShown && F->selBeg.pos == beg.pos && F->selEnd.pos == beg.pos + 1) {
    end = beg;
    m->LocateChar(F, x, y, INTEGER(x + F->left), Y, beg);
  } else {
    end = beg;
  }
  if (F->selShown) FlipSelectionMsg(F, F->selBeg, F->selEnd);
  F->selShown = false;
  if (end.pos == beg.pos && end.line == beg.line) {
    end.x = INTEGER(end.x + end.dx);
    end.pos += 1;
  } else {
    end.x = INTEGER(end.x + end.dx);
    end.pos += 1;
  }
  FlipSelectionMsg(F, beg, end);
  while (k != 0) {
    Effects::TrackMouse(k, X, Y, Effects::Arrow);
    keys |= k;
    Loc n;
    m->LocateChar(F, x, y, X, Y, n);
    // The mouse may go in front of where it was pressed, but the selection then stays at its first
    // character.
    if (n.pos < beg.pos) n = beg;
    n.x = INTEGER(n.x + n.dx);
    n.pos += 1;
    // Just the difference is inverted, which avoids flicker: going from 20 to 25 flips [20, 25),
    // and going back to 22 flips [22, 25) off again.
    if (n.pos < end.pos) FlipSelectionMsg(F, n, end);
    else if (n.pos > end.pos) FlipSelectionMsg(F, end, n);
    end = n;
  }
  SET mods = 0;
  Input::KeyState(mods);
  // With shift held, the new selection is joined with one in another frame on the same text. Both
  // frames then show the whole range: 10 to 20 in one and 50 to 60 in the other become 10 to 60.
  if (IN(Input::shift, mods)) {
    Tavlin::SelectMsg S{};
    S.id = Tavlin::get;
    S.time = -1;
    S.res = -32768;
    S.text = nullptr;
    S.sel = nullptr;
    Display::Broadcast(S);
    auto* G = AS<Frame>(S.sel);
    // F cannot answer the query itself, as its selShown was cleared above; what comes back is a
    // selection from another frame.
    if (S.time > 0 && S.text == F->text && G != nullptr && G != F) {
      LONGINT b = std::min(beg.pos, S.beg), e = std::max(end.pos, S.end);
      FlipSelectionMsg(G, G->selBeg, G->selEnd);
      G->methods->LocatePos(G, b, G->selBeg);
      G->methods->LocatePos(G, e, G->selEnd);
      FlipSelectionMsg(G, G->selBeg, G->selEnd);
      FlipSelectionMsg(F, beg, end);
      m->LocatePos(F, b, beg);
      m->LocatePos(F, e, end);
      FlipSelectionMsg(F, beg, end);
    }
  }
}

void GetSelection(Frame F, Texts::Text& text, LONGINT& beg, LONGINT& end, LONGINT& time) {
  if (!F->selShown || F->selBeg.pos < 0) return;
  // The newest selection wins, so a frame with a later time replaces what earlier ones have put
  // in.
  if (time < F->time) {
    time = F->time;
    text = F->text;
    beg = F->selBeg.pos;
    end = std::min(F->selEnd.pos, F->text->len);
  } else if (text == F->text) {
    Loc last;
    // With x and y given as zero, the point at the lower right corner finds the last character
    // shown. It tells whether this selection runs off the bottom.
    F->methods->LocateChar(F, 0, 0, F->W, 0, last);
    // Frames that show successive parts of one text may hold one selection between them. A part
    // that reaches the bottom of its frame supplies the beginning, and one that starts at the
    // origin supplies the end.
    if (F->selBeg.pos < beg && F->selEnd.pos >= last.pos) beg = F->selBeg.pos;
    if (F->selEnd.pos > end && F->selBeg.pos == F->org) end = F->selEnd.pos;
    end = std::min(end, F->text->len);
  }
}

void OSelect(Frame F, INTEGER x, INTEGER y, Tavlin::SelectMsg& M) {
  if (M.F == nullptr || M.F == F) {
    if (M.id == Tavlin::get) {
      if (F->selShown) {
        GetSelection(F, M.text, M.beg, M.end, M.time);
        // F is named as the owner only if the answer matches its own selection time and text; an
        // older selection leaves the earlier answer alone.
        if (M.time == F->time && M.text == F->text) M.sel = F;
      }
    } else if (M.id == Tavlin::set && M.sel == F && M.text == F->text) {
      // The end is brought into view before the selection is located, as scrolling removes the
      // marks and replaces the lines.
      locate(F, M.end);
      SetSelection(F, M.beg, M.end);
      return;
    } else if (M.id == Tavlin::reset && M.sel == F && M.text == F->text) {
      RemoveSelection(F);
      return;
    }
  }
  ToBoxes(F, x, y, M);
}

namespace {

void CaretRequest(Frame F, INTEGER x, INTEGER y, Tavlin::CaretMsg& M) {
  if (M.F == nullptr || M.F == F) {
    if (M.id == Tavlin::get && F->caretShown) {
      M.car = F;
      M.text = F->text;
      M.pos = F->caret.pos;
      M.res = 0;
      return;
    }
    if (M.id == Tavlin::set && M.car == F && M.text == F->text) {
      // Whoever has the caret gives it up before it is set here, so that there are not two.
      Tavlin::Defocus();
      Locate(F, M.pos);
      return;
    }
    if (M.id == Tavlin::reset && M.car == F && M.text == F->text) {
      RemoveCaret(F);
      return;
    }
  }
  ToBoxes(F, x, y, M);
}

}  // namespace

// ---------------------------------------------------------------------------
// Embedded gadgets under the mouse and the gadgets of a text

void FindLine(Frame F, INTEGER y, INTEGER MY, LONGINT& org, Line& L) {
  L = nullptr;
  if (F->lines == nullptr) return;
  org = F->org;
  L = F->lines->next;
  // A point below the last line gives the last line, and one above the first gives the first. L is
  // null only when the frame has not been formatted.
  while (MY < y + F->H - 1 + Bottom(L) && L->next != F->lines) {
    org += L->len;
    L = L->next;
  }
}

Box LocateBox(Frame F, INTEGER MX, INTEGER MY, INTEGER x, INTEGER y, INTEGER, INTEGER H, Line& L) {
  LONGINT org = 0;
  FindLine(F, y, MY, org, L);
  if (L == nullptr) return nullptr;
  for (Box b = L->box; b != nullptr; b = b->next) {
    Display::Frame f = b->frame;
    if (b->x >= 0 && Effects::Inside(MX, MY, INTEGER(x + b->x), INTEGER(y + H - 1 + L->y + b->y), f->W, f->H))
      return b;
  }
  return nullptr;
}

namespace {

// Calls P for every embedded gadget frame of T with its position.
template <typename P>
void EachFrame(Texts::Text T, P&& p) {
  Texts::Finder fd;
  Objects::Object o = nullptr;
  Texts::OpenFinder(fd, T, 0);
  for (;;) {
    // The position is read before the search, as FindObj moves the finder past the object it
    // returns.
    LONGINT at = fd.pos;
    Texts::FindObj(fd, o);
    if (fd.eot) return;
    if (auto* g = AS<Gadgets::Frame>(o)) {
      if (!p(g, at)) return;
    }
  }
}

}  // namespace

void GetSelectedFrames(Texts::Text T, Objects::Object& list) {
  list = nullptr;
  EachFrame(T, [&](Gadgets::Frame g, LONGINT) {
    if (!IN(Gadgets::selected, g->state)) return true;
    // An object that sits in the text more than once must enter the list once: linking it again
    // would turn the slink chain into a circle.
    for (Objects::Object o = list; o != nullptr; o = o->slink)
      if (o == g) return true;
    g->slink = list;
    list = g;
    return true;
  });
}

void DeleteSelectedFrames(Texts::Text T) {
  for (bool again = true; again;) {
    again = false;
    EachFrame(T, [&](Gadgets::Frame g, LONGINT at) {
      if (!IN(Gadgets::selected, g->state)) return true;
      // After a deletion the finder's positions no longer fit the text, so the walk is broken off
      // and started again from the beginning until nothing selected is left.
      Texts::Delete(T, at, at + 1);
      again = true;
      return false;
    });
  }
}

void UnselectSelectedFrames(Texts::Text T) {
  EachFrame(T, [](Gadgets::Frame g, LONGINT) {
    if (!IN(Gadgets::selected, g->state)) return true;
    Display::SelectMsg S{};
    S.id = Display::deselect;
    S.F = g;
    S.obj = g;
    S.res = -1;
    Objects::Stamp(S);
    g->handle(g, S);
    Gadgets::Update(g);
    return true;
  });
}

void CopyList(Objects::Object list, INTEGER id, Objects::Object& copies) {
  copies = nullptr;
  Objects::CopyMsg C{};
  C.id = id;
  // One stamp serves for the whole list, which makes the copying of all its objects one operation.
  Objects::Stamp(C);
  for (Objects::Object o = list; o != nullptr; o = o->slink) {
    C.obj = nullptr;
    Send(o, C);
    if (C.obj == nullptr) continue;
    // Putting each copy in front reverses the list. GetSelectedFrames builds its list backwards
    // too, so the copies of selected gadgets end up in text order.
    C.obj->slink = copies;
    copies = C.obj;
  }
}

namespace {

void Refuse() {
  Texts::WriteString(Wmsg, "Not allowed, will cause recursive structures");
  Texts::WriteLn(Wmsg);
  Report::ToLog(Wmsg);
}

// Whether T holds, at most depth texts deep, a text frame on target.
bool HoldsFrameOn(Texts::Text T, Texts::Text target, int depth) {
  // The depth keeps the search finite when texts already contain each other.
  if (T == nullptr || depth <= 0) return false;
  Texts::Finder fd;
  Objects::Object o = nullptr;
  Texts::OpenFinder(fd, T, 0);
  for (Texts::FindObj(fd, o); !fd.eot; Texts::FindObj(fd, o)) {
    auto* f = AS<Frame>(o);
    if (f != nullptr && (f->text == target || HoldsFrameOn(f->text, target, depth - 1))) return true;
  }
  return false;
}

// The probe of a cycle goes to every object of F's text: a frame not shown
// yet (a copy on its way into a text) has no boxes laid out.
void ProbeText(Frame F, Gadgets::RecursiveMsg& M) {
  if (F->text == nullptr) return;
  Texts::Finder fd;
  Objects::Object o = nullptr;
  Texts::OpenFinder(fd, F->text, 0);
  for (Texts::FindObj(fd, o); !fd.eot && !M.found; Texts::FindObj(fd, o)) Send(o, M);
}

// A text frame on F's own text, or on a text that shows F's text, put into
// F's text would show itself without end.
bool Recursive(Frame F, Objects::Object o) {
  constexpr int depth = 8;
  auto* f = AS<Frame>(o);
  if (f != nullptr && (f->text == F->text || HoldsFrameOn(f->text, F->text, depth))) return true;
  // A document or panel may hold a frame on F's text deeper down (a shallow
  // copy of a document shares its main frame's text).
  return Gadgets::Recursive(F, o, F->text);
}

}  // namespace

void Consume(Frame F, INTEGER x, INTEGER y, Display::ConsumeMsg& M) {
  if (!IN(dropInserts, F->options) || IN(readOnly, F->options)) {
    ToBoxes(F, x, y, M);
    return;
  }
  LONGINT pos = -1;
  // There are two ways in: an integrate request inserts at the caret, if this frame has it, and a
  // drop inserts at the character under the mouse. With neither, pos stays -1 and the message goes
  // on to the embedded gadgets.
  if (M.id == Display::integrate && F->caretShown && IS<Display::FrameDesc>(M.obj)) {
    pos = F->caret.pos;
  } else if (M.id == Display::drop && M.F == F) {
    Loc loc;
    F->methods->LocateChar(F, x, y, INTEGER(x + M.u), INTEGER(y + F->H - 1 + M.v), loc);
    pos = loc.pos;
    Display::ControlMsg R{};
    R.id = Display::remove;
    R.F = nullptr;
    R.res = -32768;
    // The list travels in the dropped objects' list links.
    Display::Broadcast(R);
  }
  if (pos < 0) {
    ToBoxes(F, x, y, M);
    return;
  }
  for (Objects::Object o = M.obj; o != nullptr;) {
    // The link is read before the object is taken out of the list, and cleared because an object
    // in a text is no longer part of that list.
    Objects::Object next = o->slink;
    if (Recursive(F, o)) {
      Refuse();
      M.res = 0;
      return;
    }
    if (auto* f = AS<Display::Frame>(o)) {
      Display::ModifyMsg Mo{};
      Mo.F = f;
      Mo.id = Display::move;
      Mo.mode = Display::state;
      Mo.W = f->W;
      Mo.H = f->H;
      // Moves the frame to 0, 0 without drawing, which is what embedded gadgets use as their
      // coordinates. A frame at X = 35 gets dX = -35.
      Mo.dX = INTEGER(-f->X);
      Mo.dY = INTEGER(-f->Y);
      Mo.res = -1;
      Send(f, Mo);
      f->X = 0;
      f->Y = 0;
    }
    o->slink = nullptr;
    InsertObj(F, pos, o);
    // An object takes up one character, so the next one goes right after it and the caret ends up
    // behind the last.
    ++pos;
    o = next;
  }
  M.res = 0;
  Tavlin::Defocus();
  SetCaret(F, pos);
}

// ---------------------------------------------------------------------------
// Mouse editing

// Calls p(at, o) for each frame o embedded in T at a position in [beg, end).
template <typename P>
void FramesIn(Texts::Text T, LONGINT beg, LONGINT end, P&& p) {
  Texts::Finder fd;
  Objects::Object o = nullptr;
  Texts::OpenFinder(fd, T, beg);
  for (;;) {
    LONGINT at = fd.pos;
    Texts::FindObj(fd, o);
    if (fd.eot || at >= end) return;
    if (at >= beg && IS<Display::FrameDesc>(o)) p(at, o);
  }
}

// Appends [beg, end) to the writer with copies of the embedded frames in place of the frames
// themselves. With a frame at 14 in [10, 20), the text [10, 14) is saved, then the copy is
// written, then [15, 20) is saved. A frame that returns no copy is left out.
void CopyStretch(Texts::Text T, LONGINT beg, LONGINT end, Texts::Writer& Wr) {
  end = std::min(end, T->len);
  if (beg >= end) return;
  Texts::Buffer B = new Texts::BufDesc;
  Texts::OpenBuf(B);
  LONGINT p = beg;
  Objects::CopyMsg C{};
  C.id = Objects::shallow;
  Objects::Stamp(C);
  FramesIn(T, beg, end, [&](LONGINT at, Objects::Object o) {
    if (at > p) Texts::Save(T, p, at, B);
    C.obj = nullptr;
    Send(o, C);
    if (C.obj != nullptr) {
      Texts::Copy(B, Wr.buf);
      Texts::WriteObj(Wr, C.obj);
      // Empties the buffer, whose content has just gone to the writer; otherwise the same text
      // would be written again after the next frame.
      Texts::OpenBuf(B);
    }
    p = at + 1;
  });
  if (p < end) Texts::Save(T, p, end, B);
  Texts::Copy(B, Wr.buf);
}

void CopyOver(Frame F, Texts::Text T, LONGINT beg, LONGINT end) {
  if (!F->caretShown) return;
  bool bad = false;
  // All frames in the stretch are tested before anything is copied, so a refusal leaves the text
  // as it was.
  FramesIn(T, beg, end, [&](LONGINT, Objects::Object o) { bad = bad || o == F || Recursive(F, o); });
  if (bad) {
    Refuse();
    return;
  }
  LONGINT p = F->caret.pos;
  CopyStretch(T, beg, end, W);
  // The length is read before the insertion, which empties the buffer.
  LONGINT n = W.buf->len;
  Texts::Insert(F->text, p, W.buf);
  SetCaretWithScroll(F, p + n);
}

void Recall(Frame F) {
  if (!F->caretShown) return;
  Texts::Buffer B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  Texts::Recall(B);
  LONGINT p = F->caret.pos, n = B->len;
  Texts::Insert(F->text, p, B);
  SetCaret(F, p + n);
}

namespace {

// The bar under the line L that tracking marks: from the left margin to the
// line's end, just below its base line, inverted so that a second call
// takes it away.
void LineMark(Frame F, Display3::Mask M, INTEGER x, INTEGER y, Line L) {
  // Nothing is marked for a line that has no text beyond the left margin.
  if (L == nullptr || L->endX <= F->left) return;
  Display3::ReplConst(M, F->invCol, INTEGER(x + F->left), INTEGER(y + F->H - 1 + L->y - 3),
                      INTEGER(L->endX - F->left), 2, Display::invert);
}

}  // namespace

void TrackLine(Frame F, Display3::Mask M, SET& keys, INTEGER x, INTEGER y, LONGINT& org, Line& L,
               const Tavlin::InputMsg* start) {
  struct At {
    // The line's text position travels with it, so the caller gets both for the line where the
    // mouse was let go.
    LONGINT org = 0;
    Line L = nullptr;
  } at{org, L};
  FollowMouse(
      keys, start, at, [&](INTEGER, INTEGER Y, At& a) { FindLine(F, y, Y, a.org, a.L); },
      [&](const At& a) { LineMark(F, M, x, y, a.L); }, [](const At& a, const At& b) { return a.L == b.L; });
  org = at.org;
  L = at.L;
}

void EditSlider(Frame F, Display3::Mask M, Tavlin::InputMsg& I, INTEGER x, INTEGER y, INTEGER,
                INTEGER H) {
  SET keys = I.keys;
  if (keys == 0) {
    Gadgets::framehandle(F, I);
    return;
  }
  I.res = 0;
  SET all = SETOF(Input::left) | SETOF(Input::middle) | SETOF(Input::right);
  Texts::Text T = F->text;
  if (IN(Input::middle, I.keys)) {
    SET k = I.keys;
    INTEGER X = I.X, Y = I.Y;
    while (k != 0) {
      Effects::TrackMouse(k, X, Y, Effects::Arrow);
      keys |= k;
    }
    // Pressing all three keys cancels the gesture here and in the other branch below.
    if (keys == all) return;
    if (keys == (SETOF(Input::middle) | SETOF(Input::right))) ScrollTo(F, 0);
    else if (keys == (SETOF(Input::middle) | SETOF(Input::left))) ScrollUp(F, T->len);
    else if (keys == SETOF(Input::middle)) {
      // Characters per row times rows from the top. In a frame 200 high with 10000 characters a
      // row stands for 50; a click 40 rows down gives position 2000, and the frame then starts at
      // the line before the one with that position.
      LONGINT p = (T->len / std::max<INTEGER>(H, 1)) * (y + H - Y);
      ScrollTo(F, p < 0 ? 0 : LinesUp(T, p, 1));
    }
    return;
  }
  if (I.keys != SETOF(Input::left) && I.keys != SETOF(Input::right)) return;
  if (F->lines == nullptr) FormatFrame(F);
  LONGINT org = 0;
  Line L = nullptr;
  TrackLine(F, M, keys, x, y, org, L, &I);
  if (keys == all || L == nullptr) return;
  // The left key makes the marked line the first one shown, the right key makes it the last.
  if (I.keys == SETOF(Input::left)) ScrollTo(F, org);
  else ScrollUp(F, org);
}

namespace {

const SET kLeft = SETOF(Input::left), kMiddle = SETOF(Input::middle), kRight = SETOF(Input::right);

void SetCaretGesture(Frame F, INTEGER x, INTEGER y, INTEGER W, INTEGER H, Tavlin::InputMsg& I) {
  if (F->caretShown) {
    Tavlin::RemoveMarks(x, y, W, H);
    FlipCaretMsg(F, F->caret);
    F->caretShown = false;
  } else {
    if (IN(sizeFollows, F->options)) {
      Gadgets::PriorityMsg P{};
      P.F = F;
      P.id = 2;
      P.res = -32768;
      Display::Broadcast(P);
    }
    if (IN(transparentOnDefocus, F->options)) {
      // The frame is opaque while it holds the caret and becomes transparent again in OControl
      // when the focus goes. The mask below is fetched after this, as the visible region may be
      // another one then.
      F->state = EXCL(F->state, Gadgets::transparent);
      NewMask(F);
    }
    Tavlin::Defocus();
  }
  Display3::Mask M = MaskOf(F, x, y, I.dlink);
  SET keys = I.keys;
  Loc loc;
  TrackCaret(F, M, keys, x, y, W, H, loc, &I);
  SetCaretWithScroll(F, loc.pos);
  I.res = 0;
  if (keys == (kLeft | kMiddle) && !IN(readOnly, F->options)) {
    Texts::Text T = nullptr;
    LONGINT beg = 0, end = 0, time = -1, gtime = -1;
    Tavlin::GetSelection(T, beg, end, time);
    Objects::Object objs = nullptr;
    Gadgets::GetSelection(objs, gtime);
    // Only what is selected is copied: without a selection nothing comes,
    // least of all text that was deleted or cleared.
    if (T != nullptr && time >= 0 && time > gtime) {
      CopyOver(F, T, beg, end);
    } else if (objs != nullptr && gtime > time) {
      Objects::Object copies = nullptr;
      CopyList(objs, Objects::shallow, copies);
      if (copies != nullptr) Gadgets::Integrate(copies);
    }
  } else if (keys == (kLeft | kRight)) {
    Texts::Text T = nullptr;
    LONGINT beg = 0, end = 0, time = -1;
    Tavlin::GetSelection(T, beg, end, time);
    if (T != nullptr && time >= 0 && F->caret.pos < F->text->len) {
      Texts::Reader R;
      CHAR ch = 0;
      Texts::OpenReader(R, F->text, F->caret.pos);
      Texts::Read(R, ch);
      if (IS<Fonts::FontDesc>(R.lib))
        Texts::ChangeLooks(T, beg, end, SETOF(Texts::font) | SETOF(Texts::color) | SETOF(Texts::offset),
                           R.lib, R.col, R.voff);
    }
  }
}

void SelectGadgetGesture(Frame F, Display::Frame f, Tavlin::InputMsg& I) {
  Effects::FadeMouse();
  auto* g = AS<Gadgets::Frame>(f);
  bool was = g != nullptr && IN(Gadgets::selected, g->state);
  Display::SelectMsg S{};
  // A click reverses the gadget's selection. The keys added before release then decide: left
  // deletes the selected gadgets, unless this click had just deselected one, and middle sends
  // copies to the caret.
  S.id = was ? Display::deselect : Display::select;
  S.F = f;
  S.obj = f;
  S.res = -1;
  Objects::Stamp(S);
  Send(f, S);
  Gadgets::Update(f);
  SET keys = I.keys, k = I.keys;
  INTEGER X = I.X, Y = I.Y;
  while (k != 0) {
    Effects::TrackMouse(k, X, Y, Effects::Arrow);
    keys |= k;
  }
  I.res = 0;
  if (keys == (kRight | kLeft)) {
    if (!was && !IN(readOnly, F->options)) DeleteSelectedFrames(F->text);
  } else if (keys == (kRight | kMiddle)) {
    Objects::Object list = nullptr, copies = nullptr;
    GetSelectedFrames(F->text, list);
    CopyList(list, Objects::shallow, copies);
    if (copies != nullptr) Gadgets::Integrate(copies);
  } else {
    // Recorded only when the selection is kept, so that DSelect can offer it as the newest.
    F->gadgetTime = Tavlin::SelectionTime();
  }
}

void SelectTextGesture(Frame F, INTEGER x, INTEGER y, Tavlin::InputMsg& I) {
  SET keys = I.keys;
  TrackSelection(F, keys, x, y, F->selBeg, F->selEnd, I.dlink, &I);
  I.res = 0;
  F->selShown = true;
  F->time = Tavlin::SelectionTime();
  if (keys == (kRight | kLeft) && !IN(readOnly, F->options)) {
    Texts::Text T = nullptr;
    LONGINT beg = 0, end = 0, time = -1;
    Tavlin::GetSelection(T, beg, end, time);
    if (T == nullptr || time < 0) return;
    end = std::min(end, F->text->len);
    // The selection asked for may belong to another text. Only one in this frame's own text is
    // deleted here.
    if (T == F->text && beg < end) {
      Texts::Delete(F->text, beg, end);
      Tavlin::Defocus();
      SetCaret(F, beg);
    }
  } else if (keys == (kRight | kMiddle)) {
    Texts::Text T = nullptr;
    LONGINT beg = 0, end = 0, time = -1;
    Tavlin::GetSelection(T, beg, end, time);
    if (T == nullptr || time < 0) return;
    Tavlin::ConsumeMsg C{};
    C.text = T;
    C.beg = beg;
    C.end = std::min(end, T->len);
    C.F = nullptr;
    C.res = -1;
    // The frame that has the caret and may be edited takes the text through CopyOver when this
    // message reaches it.
    Display::Broadcast(C);
  }
}

bool InsideLessGravity(Frame F, INTEGER X, INTEGER Y, INTEGER x, INTEGER y) {
  INTEGER g = Effects::gravity;
  return Effects::Inside(X, Y, INTEGER(x + g), INTEGER(y + g), INTEGER(F->W - 2 * g), INTEGER(F->H - 2 * g));
}

}  // namespace

void Edit(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
          Tavlin::InputMsg& I) {
  // The scroll bar comes first, even before the frame is formatted, since it needs no box to be
  // found.
  if (IN(scrollBar, F->options) && F->left > barW && I.X <= x + barW - 1) {
    EditSlider(F, M, I, x, y, W, H);
    return;
  }
  if (F->lines == nullptr) FormatFrame(F);
  Line L = nullptr;
  Box b = LocateBox(F, I.X, I.Y, x, y, W, H, L);
  Display::Frame f = b != nullptr ? b->frame : nullptr;
  if (IN(mouseToGadgets, F->options) && f != nullptr) {
    f->X = 0;
    f->Y = 0;
    Tavlin::InputMsg N{};
    N.dlink = I.dlink;
    N.res = I.res;
    N.id = I.id;
    N.keys = I.keys;
    N.X = I.X;
    N.Y = I.Y;
    N.F = nullptr;
    N.x = INTEGER(x + b->x);
    N.y = INTEGER(y + H - 1 + L->y + b->y);
    Gadgets::Send(F, x, y, f, N);
    I.res = N.res;
    if (I.res >= 0) return;
  }
  bool transparent = IN(Gadgets::transparent, F->state);
  if (IN(Input::left, I.keys) && IN(leftSetsCaret, F->options)) {
    SetCaretGesture(F, x, y, W, H, I);
  } else if (IN(Input::right, I.keys) && IN(rightSelects, F->options) && !transparent &&
             IS<Gadgets::FrameDesc>(f)) {
    SelectGadgetGesture(F, f, I);
  } else if (IN(Input::right, I.keys) && IN(rightSelects, F->options) && !transparent && f == nullptr &&
             InsideLessGravity(F, I.X, I.Y, x, y)) {
    SelectTextGesture(F, x, y, I);
  } else if (IN(Input::middle, I.keys) && IN(middleCalls, F->options) && f == nullptr &&
             InsideLessGravity(F, I.X, I.Y, x, y)) {
    SET keys = I.keys;
    LONGINT pos = -1;
    TrackWord(F, M, keys, x, y, W, H, pos, &I);
    I.res = 0;
    // No word under the mouse, or all three keys pressed: nothing is called.
    if (pos < 0 || keys == (kLeft | kMiddle | kRight)) return;
    if (F->methods->Call != nullptr) F->methods->Call(F, pos, keys, I.dlink);
  } else if (IN(Input::middle, I.keys) && IN(middleMovesGadgets, F->options) && f != nullptr &&
             Effects::InBorder(I.X, I.Y, INTEGER(x + b->x), INTEGER(y + H - 1 + L->y + b->y), f->W, f->H)) {
    f->X = 0;
    f->Y = 0;
    I.x = INTEGER(x + b->x);
    I.y = INTEGER(y + H - 1 + L->y + b->y);
    Gadgets::MoveFrame(f, I);
    I.res = 0;
  } else {
    Gadgets::framehandle(F, I);
  }
}

// ---------------------------------------------------------------------------
// Typing

namespace {

// State of one run of typing. Up to n characters wait in W; ins is where they will go in the text
// and pos is where the caret stands, counting them as if already there, so that pos = ins + n
// while characters are being added.
struct Typing {
  Frame F;
  LONGINT pos, ins, n = 0;
  bool noteX = false;
  INTEGER newX = 0;
  Objects::Library fnt;
  SHORTINT col, voff;

  void Flush() {
    if (n <= 0) return;
    Texts::Insert(F->text, ins, W.buf);
    ins += n;
    n = 0;
  }
  void MarksOff() { TextGadgets0::MarksOff(F); }
  void InsertChar(CHAR ch) {
    if (myfnt != nullptr) {
      Texts::SetFont(W, myfnt);
      Texts::SetColor(W, BYTE(mycol));
      Texts::SetOffset(W, SHORTINT(myvoff));
    } else {
      if (fnt != nullptr) Texts::SetFont(W, fnt);
      Texts::SetColor(W, BYTE(col));
      Texts::SetOffset(W, voff);
    }
    Texts::Write(W, ch);
    ++n;
    ++pos;
  }
  void InsertTabs() {
    Texts::Reader R;
    CHAR ch = 0;
    // The characters waiting in W are not in the text yet, so pos - n is the caret's place in the
    // text as it is stored. The blanks and tabs at the start of that line are repeated after the
    // new line end.
    LONGINT s = LinesUp(F->text, pos - n, 0);
    Texts::OpenReader(R, F->text, s);
    for (LONGINT p = s; p < F->text->len; ++p) {
      Texts::Read(R, ch);
      if (ch != kBlank && ch != kTab) break;
      InsertChar(ch);
    }
  }
  // The caret as it stands after the keys so far.
  Loc Here() {
    // LocatePos works on the text itself, so waiting characters have to go in first.
    Flush();
    Loc loc;
    F->methods->LocatePos(F, pos, loc);
    return loc;
  }
  void Key(CHAR ch, INTEGER x, INTEGER y);
};

void Typing::Key(CHAR ch, INTEGER x, INTEGER y) {
  bool ro = IN(readOnly, F->options);
  const MethodBlock m = F->methods;
  INTEGER code = INTEGER(ORD(ch));
  if (code == Tavlin::keyLeft) {
    if (F->selShown) {
      Flush();
      Left(F, 1);
      pos = F->selEnd.pos;
    } else {
      Flush();
      if (pos > F->org) --pos;
    }
  } else if (code == Tavlin::keyRight) {
    if (F->selShown) {
      Flush();
      Right(F, 1);
      pos = F->selEnd.pos;
    } else if (pos < F->text->len + n) {
      Flush();
      ++pos;
    }
  } else if (code == Tavlin::keyUp) {
    Loc c = Here();
    if (pos > 0 && c.org > 0) {
      // The wanted column is taken at the first vertical move and kept for the following ones in
      // the same run; Write hands it on to the next run through caretX.
      if (!noteX) newX = F->caretX;
      noteX = true;
      Loc to;
      m->LocateChar(F, x, y, INTEGER(x + newX), INTEGER(y + F->H - 1 + c.line->y + c.line->asr), to);
      if (to.pos == pos || c.line == F->lines->next) {
        if (F->org > 0) {
          // The line above the origin has to be found by formatting forwards from the start of the
          // preceding text line until one ends exactly at the origin. If none does, the frame is
          // laid out again from that start.
          LONGINT s = LinesUp(F->text, F->org, 1);
          Line S = new LineDesc;
          LONGINT p = s, found = -1;
          while (p < F->org) {
            FormatLine(F, p, S);
            if (p + S->len == F->org) {
              found = p;
              break;
            }
            if (S->eot) break;
            p += S->len;
          }
          if (found >= 0) {
            ScrollTo(F, found);
          } else {
            F->org = s;
            F->lines = nullptr;
            Gadgets::Update(F);
          }
          // After the scroll the wanted line is the first one, so a point just under the top
          // margin finds the character in the same column.
          m->LocateChar(F, x, y, INTEGER(x + newX), INTEGER(y + F->H - 1 - F->top - 1), to);
          pos = to.pos;
        }
      } else {
        pos = to.pos;
      }
    }
  } else if (code == Tavlin::keyDown) {
    Loc c = Here();
    if (pos < F->text->len) {
      if (!noteX) newX = F->caretX;
      noteX = true;
      Loc to;
      m->LocateChar(F, x, y, INTEGER(x + newX), INTEGER(y + F->H - 1 + c.line->y - c.line->dsr - 1), to);
      if ((to.pos == pos || IsLastLine(F, c.line)) && !c.line->eot) {
        // The start of the following line is noted before scrolling, as the scroll may replace the
        // lines; it is then looked up again and searched at the wanted column.
        LONGINT next = c.org + c.line->len;
        ScrollTo(F, F->org + F->lines->next->len);
        Loc again;
        m->LocatePos(F, next, again);
        m->LocateChar(F, x, y, INTEGER(x + newX), INTEGER(y + F->H - 1 + again.line->y), to);
        pos = to.pos;
      } else {
        pos = to.pos;
      }
    }
  } else if (code == keyHome) {
    Loc c = Here();
    if (pos > 0) pos = c.org;
  } else if (code == keyEnd) {
    Loc c = Here();
    // The place before the line's last character, normally its CR; one further on would already be
    // in the next line.
    pos = c.org + c.line->len - 1;
    noteX = true;
    newX = kEndX;
  } else if (code == keyPageUp) {
    Flush();
    // The first line shown becomes the last one, and for page down the last becomes the first, so
    // one line stays in view as a guide.
    ScrollUp(F, F->org);
    pos = F->org;
  } else if (code == keyPageDown) {
    Flush();
    if (F->lines == nullptr) FormatFrame(F);
    LONGINT org = F->org;
    Line L = F->lines->next;
    while (L->next != F->lines) {
      org += L->len;
      L = L->next;
    }
    ScrollTo(F, org);
    pos = F->org;
  } else if (ro) {
    return;
  } else if (Tavlin::IsBackspace(code)) {
    Flush();
    if (pos > 0) {
      MarksOff();
      Texts::Delete(F->text, pos - 1, pos);
      --pos;
      --ins;
    }
  } else if (code == keyDelete) {
    Flush();
    if (pos < F->text->len) {
      MarksOff();
      Texts::Delete(F->text, pos, pos + 1);
    }
  } else if (ch == kCR) {
    MarksOff();
    InsertChar(ch);
    if (IN(autoIndent, F->options)) InsertTabs();
  } else if (ch == kTab || (ORD(ch) >= 0x20 && ch != Tavlin::keyRubout)) {
    MarksOff();
    InsertChar(ch);
  }
  // With nothing waiting, the next character goes where the caret is now. This restores pos = ins
  // + n after moves and deletions.
  if (n == 0) ins = pos;
}

}  // namespace

void Write(Frame F, INTEGER x, INTEGER y, CHAR ch, Objects::Library fnt, SHORTINT col,
           SHORTINT voff) {
  if (F->lines == nullptr) FormatFrame(F);
  Typing t{F, F->caret.pos, F->caret.pos, 0, false, 0, fnt, col, voff};
  // The writer's buffer is empty after every insertion; a fresh one only
  // when something was left in it.
  if (W.buf == nullptr || W.buf->len != 0) Texts::OpenWriter(W);
  t.Key(ch, x, y);
  while (batchKeys && Input::Available() > 0) {
    CHAR c = 0;
    Input::Read(c);
    t.Key(c, x, y);
  }
  t.Flush();
  SetCaretWithScroll(F, t.pos);
  // Setting the caret has reset caretX to where it really stands. After a vertical move or End the
  // wanted column is put back, so the next up or down key aims for it again.
  if (t.noteX) F->caretX = t.newX;
}

namespace {

// The starts of the text lines the selection covers, first to last.
int SelectedLines(Frame F, LONGINT* starts, int cap) {
  LONGINT first = LinesUp(F->text, F->selBeg.pos + 1, 0);
  LONGINT last = LinesUp(F->text, std::max(F->selEnd.pos, F->selBeg.pos + 1), 0);
  int n = 0;
  Texts::Reader R;
  Texts::OpenReader(R, F->text, first);
  starts[n++] = first;
  CHAR ch = 0;
  for (LONGINT p = first; p < last && n < cap; ++p) {
    Texts::Read(R, ch);
    // A start that no longer fits in the array is dropped: at most cap lines are handled.
    if (ch == kCR && p + 1 <= last) starts[n++] = p + 1;
  }
  return n;
}

constexpr int kMaxShift = 4096;

}  // namespace

void Right(Frame F, SHORTINT n) {
  LARGE_STATIC static LONGINT starts[kMaxShift];
  int k = SelectedLines(F, starts, kMaxShift);
  Texts::Text T = F->text;
  if (starts[0] >= T->len) return;
  Texts::Reader R;
  CHAR c = 0;
  Texts::OpenReader(R, T, starts[0]);
  Texts::Read(R, c);
  bool font = IS<Fonts::FontDesc>(R.lib);
  // The indent repeats what the first line already begins with, a blank or a tab, and is a tab
  // otherwise.
  CHAR ind = font && (c == kBlank || c == kTab) ? c : kTab;
  Texts::Writer Wr;
  Texts::OpenWriter(Wr);
  LONGINT beg = F->selBeg.pos, end = F->selEnd.pos;
  // Goes from the last line to the first, so that an insertion does not shift the starts that are
  // still to be used.
  for (int i = k - 1; i >= 0; --i) {
    Texts::OpenReader(R, T, starts[i]);
    Texts::Read(R, c);
    if (IS<Fonts::FontDesc>(R.lib) && R.lib != Wr.lib) Texts::SetFont(Wr, R.lib);
    for (int j = 0; j < n; ++j) Texts::Write(Wr, ind);
    Texts::Insert(T, starts[i], Wr.buf);
    // Each line pushes the end of the selection on by n. Three lines with n = 1 move an end at 50
    // to 53.
    end += n;
    if (i == 0 && beg > starts[0]) beg += n;
  }
  if (F->selBeg.pos == starts[0]) beg = starts[0];
  SetSelection(F, beg, end);
}

void Left(Frame F, SHORTINT n) {
  LARGE_STATIC static LONGINT starts[kMaxShift];
  int k = SelectedLines(F, starts, kMaxShift);
  Texts::Text T = F->text;
  LONGINT beg = F->selBeg.pos, end = F->selEnd.pos;
  // Backwards for the same reason as in Right. At most n blanks or tabs go from the start of a
  // line; a line with fewer loses what it has.
  for (int i = k - 1; i >= 0; --i) {
    int del = 0;
    Texts::Reader R;
    CHAR c = 0;
    Texts::OpenReader(R, T, starts[i]);
    while (del < n && starts[i] + del < T->len) {
      Texts::Read(R, c);
      if (c != kBlank && c != kTab) break;
      ++del;
    }
    if (del == 0) continue;
    Texts::Delete(T, starts[i], starts[i] + del);
    end -= del;
    if (i == 0 && beg > starts[0]) beg = std::max(starts[0], beg - del);
  }
  if (beg < end) SetSelection(F, beg, end);
  else F->selShown = false;
}

// ---------------------------------------------------------------------------
// The command call

BOOLEAN HasCmdAttr(Frame F, const char* name) {
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY(name, A.name);
  A.res = -1;
  Objects::Stamp(A);
  // Asks through the frame's own handler, so an extension that computes its attributes is heard as
  // well. An empty string counts as no command.
  F->handle(F, A);
  return A.res >= 0 && A.class_ == Objects::String && A.s[0] != 0;
}

namespace {

// The word of characters above the blank after the separators at pos.
bool WordAt(Texts::Text T, LONGINT pos, char* s, int cap) {
  Texts::Reader R;
  CHAR ch = 0;
  Texts::OpenReader(R, T, pos);
  Texts::Read(R, ch);
  while (!R.eot && ORD(ch) <= 0x20) Texts::Read(R, ch);
  int n = 0;
  // A word longer than the buffer is cut, leaving one place for the closing zero.
  while (!R.eot && ORD(ch) > 0x20 && n < cap - 1) {
    s[n++] = char(ch);
    Texts::Read(R, ch);
  }
  s[n] = 0;
  return n > 0;
}

}  // namespace

void Call(Frame F, LONGINT pos, SET keys, Objects::Object dlink) {
  LONGINT cx, cy, cw, ch;
  Display::GetClip(cx, cy, cw, ch);
  Display::ResetClip();
  char word[kWordMax + 1];
  // A frame with its own command gets the word that was pointed at in the attribute "Point", which
  // is set first so that the command can read it when it runs.
  if (HasCmdAttr(F, "Cmd") && WordAt(F->text, pos, word, sizeof word)) {
    Objects::AttrMsg A{};
    A.id = Objects::set;
    COPY("Point", A.name);
    A.class_ = Objects::String;
    COPY(word, A.s);
    A.res = -1;
    Objects::Stamp(A);
    F->handle(F, A);
    Gadgets::ExecuteAttr(F, "Cmd", dlink, nullptr, nullptr);
    return;
  }
  if (keys == (kMiddle | kRight) && WordAt(F->text, pos, word, sizeof word)) {
    char cmd[kWordMax + 1] = "Desktops.OpenDoc ";
    int n = 0;
    while (cmd[n] != 0) ++n;
    for (int i = 0; word[i] != 0 && n < kWordMax; ++i) cmd[n++] = word[i];
    cmd[n] = 0;
    Gadgets::Execute(cmd, F, dlink, nullptr, nullptr);
    return;
  }
  Texts::Scanner S;
  Texts::OpenScanner(S, F->text, pos);
  Texts::Scan(S);
  if (S.class_ == Texts::Name && S.line == 0) {
    Tavlin::ParList par = new Tavlin::ParRec;
    par->frame = F;
    par->text = F->text;
    // The command finds its parameters by reading on from here, just after its name.
    par->pos = pos + S.len;
    Gadgets::senderObj = nullptr;
    Gadgets::receiverObj = nullptr;
    Gadgets::executorObj = F;
    Gadgets::context = dlink != nullptr ? dlink : F;
    Objects::Object keep = F->dlink;
    // The frame's context is set to that of this call while the command runs, and the earlier one
    // is put back afterwards.
    F->dlink = dlink;
    Objects::Object o = dlink != nullptr ? dlink : F;
    // Follows the context outwards to the viewer. The count stops a chain that closes on itself;
    // if no viewer is at its end, that of the current parameter record is used.
    for (int i = 0; o->dlink != nullptr && i < 1000; ++i) o = o->dlink;
    auto* V = AS<Viewers::Viewer>(o);
    par->vwr = V != nullptr ? V : (Tavlin::Par != nullptr ? Tavlin::Par->vwr : nullptr);
    int dots = 0;
    for (int i = 0; S.s[i] != 0; ++i) dots += S.s[i] == '.' ? 1 : 0;
    // Just a name with one dot, a module and a command, is called; other names are passed over
    // silently.
    if (dots == 1) {
      INTEGER res = 0;
      Tavlin::Call(S.s, par, IN(Input::left, keys), res);
      if (res != 0) {
        Texts::WriteString(Wmsg, "Call error: ");
        Texts::WriteString(Wmsg, Modules::resMsg);
        Texts::WriteLn(Wmsg);
        Report::ToLog(Wmsg);
      }
    }
    F->dlink = keep;
  }
  Display::SetClip(cx, cy, cw, ch);
  Gadgets::receiverObj = nullptr;
  Gadgets::senderObj = nullptr;
  Gadgets::executorObj = nullptr;
  Gadgets::context = nullptr;
}

// ---------------------------------------------------------------------------
// Handler and stored form

void StoreFrame(Frame F, Objects::FileMsg& M) {
  // The order of the fields must match LoadFrame. The version comes first, as it tells the reader
  // what follows, and the part of the underlying gadget comes last.
  Files::WriteNum(M.R, kVersion);
  Files::WriteSet(M.R, F->options);
  Files::WriteLInt(M.R, F->org);
  Files::WriteInt(M.R, F->left);
  Files::WriteInt(M.R, F->right);
  Files::WriteInt(M.R, F->bottom);
  Files::WriteInt(M.R, F->top);
  Gadgets::WriteRef(M.R, F->lib, F->text);
  Files::WriteInt(M.R, F->col);
  Gadgets::framehandle(F, M);
}

void LoadFrame(Frame F, Objects::FileMsg& M) {
  LONGINT ver = 0;
  Files::ReadNum(M.R, ver);
  // The older version is still read; it has no colour, so the frame keeps the one it was given.
  // Other versions halt, as the rest of the data could not be interpreted.
  if (ver != kVersion && ver != kOldVersion) HALT(99);
  Files::ReadSet(M.R, F->options);
  Files::ReadLInt(M.R, F->org);
  Files::ReadInt(M.R, F->left);
  Files::ReadInt(M.R, F->right);
  Files::ReadInt(M.R, F->bottom);
  Files::ReadInt(M.R, F->top);
  Objects::Object obj = nullptr;
  Gadgets::ReadRef(M.R, F->lib, obj);
  if (auto* T = AS<Texts::Text>(obj)) F->text = T;
  // The stored origin may lie outside the text that was loaded, or that is shorter now.
  if (F->text != nullptr && (F->org > F->text->len || F->org < 0)) F->org = 0;
  if (ver == kVersion) {
    Files::ReadInt(M.R, F->col);
    if (F->col < 0) F->col = Display3::textbackC;
  }
  F->lines = nullptr;
  Gadgets::framehandle(F, M);
}

namespace {

// Appends a copy of [beg, end) of T to W's buffer, embedded objects copied.
void CopyStretch(Texts::Text T, LONGINT beg, LONGINT end, Texts::Buffer B) {
  Texts::Buffer tmp = new Texts::BufDesc;
  Texts::OpenBuf(tmp);
  Texts::Save(T, beg, end, tmp);
  Texts::Copy(tmp, B);
}

}  // namespace

void CopyFrame(Objects::CopyMsg& M, Frame F, Frame F1) {
  Gadgets::CopyFrame(M, F, F1);
  F1->methods = F->methods;
  F1->options = F->options;
  F1->text = F->text;
  F1->org = F->org;
  F1->left = F->left;
  F1->right = F->right;
  F1->top = F->top;
  F1->bottom = F->bottom;
  F1->col = F->col;
  F1->invCol = F->invCol;
  F1->border = F->border;
  // Normally the copy shares the text and is a second frame on it. With copyText or a deep copy it
  // gets a text of its own, so that edits in one do not show in the other.
  if (IN(copyText, F->options) || M.id == Objects::deep) {
    Texts::Text T = new Texts::TextDesc;
    Texts::Open(T, "");
    if (F->text != nullptr && F->text->len > 0) {
      Texts::Buffer B = new Texts::BufDesc;
      Texts::OpenBuf(B);
      CopyStretch(F->text, 0, F->text->len, B);
      Texts::Append(T, B);
    }
    F1->text = T;
  }
  // The layout and the marks belong to the frame on the screen; the copy is formatted when it is
  // first shown.
  F1->lines = nullptr;
  F1->caretShown = false;
  F1->selShown = false;
}

void FrameLink(Frame F, Objects::LinkMsg& M) {
  if (STREQ(M.name, "Model") && M.id == Objects::get) {
    M.obj = F->text;
    M.res = 0;
    return;
  }
  if (STREQ(M.name, "Model") && M.id == Objects::set) {
    auto* T = AS<Texts::Text>(M.obj);
    if (T == nullptr) return;
    // The marks come off before the lines they refer to are dropped. An object that is no text
    // returns above with the message unanswered and the frame unchanged.
    MarksOff(F);
    F->org = 0;
    F->lines = nullptr;
    F->text = T;
    Gadgets::Update(F);
    M.res = 0;
    return;
  }
  Gadgets::framehandle(F, M);
}

void FindObj(Frame F, Objects::FindMsg& M) {
  // Looks first in the frame itself, then at the names of the objects in the text, and only then
  // asks those objects to search inside themselves. An object directly in the text thus wins over
  // one of the same name further down.
  Gadgets::framehandle(F, M);
  if (M.obj != nullptr || F->text == nullptr) return;
  Texts::Finder fd;
  Objects::Object o = nullptr;
  char name[32];
  Texts::OpenFinder(fd, F->text, 0);
  for (Texts::FindObj(fd, o); !fd.eot && o != nullptr; Texts::FindObj(fd, o)) {
    Gadgets::GetObjName(o, name);
    if (STREQ(name, M.name)) {
      M.obj = o;
      return;
    }
  }
  Texts::OpenFinder(fd, F->text, 0);
  for (Texts::FindObj(fd, o); !fd.eot && o != nullptr && M.obj == nullptr; Texts::FindObj(fd, o)) Send(o, M);
}

void NewMask(Frame F) {
  Effects::FadeMouse();
  Display::ModifyMsg M{};
  M.F = F;
  M.id = Display::move;
  M.mode = Display::display;
  M.X = F->X;
  M.Y = F->Y;
  M.W = F->W;
  M.H = F->H;
  M.res = -32768;
  Display::Broadcast(M);
}

namespace {

}  // namespace

void OControl(Frame F, INTEGER x, INTEGER y, Tavlin::ControlMsg& M) {
  if (M.id != Tavlin::defocus && M.id != Tavlin::neutralize) return;
  ToBoxes(F, x, y, M);
  if (F->caretShown) {
    if (IN(transparentOnDefocus, F->options)) {
      F->state = INCL(F->state, Gadgets::transparent);
      // The message sent here ends in ModifyFrame, which takes the caret and the selection off, so
      // neither is removed separately.
      NewMask(F);
      return;
    }
    RemoveCaret(F);
  }
  if (M.id == Tavlin::neutralize) {
    RemoveSelection(F);
    if (F->text != nullptr) UnselectSelectedFrames(F->text);
  }
}

namespace {

// The rectangle of box b of line L on the screen, for the frame at x, y.
void BoxRect(Frame F, Line L, Box b, INTEGER x, INTEGER y, INTEGER& X, INTEGER& Y) {
  X = INTEGER(x + b->x);
  Y = INTEGER(y + F->H - 1 + L->y + b->y);
}

// A gadget asked to draw itself: the background behind it when it is
// transparent, then the gadget, then the selection over it again.
void ChildRestore(Frame F, Display::DisplayMsg& D, INTEGER x, INTEGER y) {
  if (F->lines == nullptr) return;
  Display3::Mask R = nullptr;
  LONGINT org = F->org;
  for (Line L = F->lines->next; L != F->lines; L = L->next) {
    for (Box b = L->box; b != nullptr; b = b->next) {
      auto* g = AS<Gadgets::Frame>(b->frame);
      if (b->frame != D.F || g == nullptr || !IN(Gadgets::transparent, g->state) || b->x < 0) continue;
      if (R == nullptr) R = MaskOf(F, x, y, D.dlink);
      // The gadget does not paint its whole area itself, so the text frame first puts its
      // background there; otherwise old pixels would show through.
      F->methods->Background(F, R, x, y, b->x, INTEGER(L->y + b->y), g->W, g->H);
    }
  }
  ToBoxes(F, x, y, D);
  if (!F->selShown) return;
  for (Line L = F->lines->next; L != F->lines; L = L->next) {
    for (Box b = L->box; b != nullptr; b = b->next) {
      auto* g = AS<Gadgets::Frame>(b->frame);
      LONGINT p = org + b->offset;
      if (b->frame != D.F || g == nullptr || !IN(Gadgets::transparent, g->state) || b->x < 0) continue;
      if (p < F->selBeg.pos || p >= F->selEnd.pos) continue;
      if (R == nullptr) R = MaskOf(F, x, y, D.dlink);
      INTEGER X, Y;
      BoxRect(F, L, b, x, y, X, Y);
      // The gadget has just been drawn without the selection. FlipBand inverts transparent
      // gadgets, so this one is inverted again, or a later flip would leave it the wrong way
      // round.
      Display3::ReplConst(R, F->invCol, X, Y, g->W, g->H, Display::invert);
    }
    org += L->len;
  }
}

void HandleDisplay(Frame F, INTEGER x, INTEGER y, Display::DisplayMsg& D) {
  if (D.device == Display::printer) {
    Print(F, x, y, D);
    return;
  }
  if (D.device != Display::screen) {
    ToBoxes(F, x, y, D);
    return;
  }
  if (D.F == nullptr || (D.F == F && D.id == Display::full)) {
    // The whole frame is painted over, so the marks vanish without being flipped, and the ring is
    // made anew from the text.
    F->caretShown = false;
    F->selShown = false;
    F->lines = nullptr;
    Display3::Mask R = MaskOf(F, x, y, D.dlink);
    RestoreFrame(F, R, x, y, F->W, F->H, D.dlink);
  } else if (D.F == F && D.id == Display::area) {
    Display3::Mask R = MaskOf(F, x, y, D.dlink);
    // The mask is cut to the wanted area, so lines that cross its border do not draw outside it.
    // Unlike a full redraw, this keeps the layout and the marks.
    Display3::AdjustMask(R, INTEGER(x + D.u), INTEGER(y + F->H - 1 + D.v), D.w, D.h);
    RestoreFrameArea(F, R, x, y, F->W, F->H, D.u, D.v, D.w, D.h, D.dlink);
  } else {
    ChildRestore(F, D, x, y);
  }
}

void HandleInput(Frame F, INTEGER x, INTEGER y, Tavlin::InputMsg& I) {
  if (I.id == Tavlin::track) {
    if (IN(Gadgets::selected, F->state)) {
      // The scroll bar lies partly within the border zone, where clicks otherwise move or resize
      // the frame; it is let through to Edit.
      Gadgets::framehandle(F, I);
    } else if (!Effects::InBorder(I.X, I.Y, x, y, F->W, F->H) || InScrollBar(F, I.X, I.Y, x, y)) {
      Display3::Mask R = MaskOf(F, x, y, I.dlink);
      Edit(F, R, x, y, F->W, F->H, I);
    } else {
      Gadgets::framehandle(F, I);
    }
  } else if (I.id == Tavlin::consume) {
    // Keys belong to whoever has the caret. Without it here, an embedded gadget may have it, so
    // the message goes on to them.
    if (F->caretShown) {
      Write(F, x, y, I.ch, I.fnt, I.col, I.voff);
      I.res = 0;
    } else {
      ToBoxes(F, x, y, I);
    }
  } else {
    Gadgets::framehandle(F, I);
  }
}

void DControl(Frame F, INTEGER x, INTEGER y, Display::ControlMsg& M) {
  // Several views of the frame get the same message, but the objects are taken from the text once,
  // which the stamp ensures.
  if (M.id == Display::remove && M.stamp != F->stamp && F->text != nullptr) {
    F->stamp = M.stamp;
    for (bool again = true; again;) {
      again = false;
      EachFrame(F->text, [&](Gadgets::Frame g, LONGINT at) {
        for (Objects::Object o = M.F; o != nullptr; o = o->slink) {
          if (o != g) continue;
          Texts::Delete(F->text, at, at + 1);
          again = true;
          return false;
        }
        return true;
      });
    }
  }
  ToBoxes(F, x, y, M);
  if (M.id == Display::restore) {
    F->lines = nullptr;
    F->caretShown = false;
    F->selShown = false;
  }
}

void DSelect(Frame F, INTEGER x, INTEGER y, Display::SelectMsg& M) {
  if (M.id == Display::select && M.F == F) {
    MarksOff(F);
    Gadgets::framehandle(F, M);
    return;
  }
  // Answers with the selected gadgets of this text if they were selected later than those found so
  // far.
  if (M.id == Display::get && M.time < F->gadgetTime && F->text != nullptr) {
    Objects::Object list = nullptr;
    GetSelectedFrames(F->text, list);
    if (list != nullptr) {
      M.obj = list;
      M.sel = F;
      M.time = F->gadgetTime;
      return;
    }
  }
  Gadgets::framehandle(F, M);
  ToBoxes(F, x, y, M);
}

void LocateIn(Frame F, INTEGER x, INTEGER y, Display::LocateMsg& M) {
  if (F->lines != nullptr) {
    Line L = nullptr;
    Box b = LocateBox(F, M.X, M.Y, x, y, F->W, F->H, L);
    if (b != nullptr) {
      Display::Frame f = b->frame;
      f->X = 0;
      f->Y = 0;
      INTEGER mx = M.x, my = M.y;
      M.x = INTEGER(x + b->x);
      M.y = INTEGER(y + F->H - 1 + L->y + b->y);
      Gadgets::Send(F, x, y, f, M);
      M.x = mx;
      M.y = my;
      // A gadget that found something deeper inside gives the more precise answer; otherwise the
      // text frame answers for itself.
      if (M.loc != nullptr) return;
    }
  }
  Gadgets::framehandle(F, M);
}

// Most branches follow one pattern: a message meant for F is handled here, and others go to the
// embedded gadgets, which is how one deeper down is reached. The screen position is worked out
// once from the frame's own X and Y and the message's offset.
void HandleFrameMsg(Frame F, Display::FrameMsg& M) {
  INTEGER x = FrameX(F, M), y = FrameY(F, M);
  if (auto* C = AS<CaretMsg*>(&M)) {
    if (C->F == F) FlipCaret(F, MaskOf(F, x, y, M.dlink), x, y, F->W, F->H, C->loc);
    else ToBoxes(F, x, y, M);
  } else if (auto* S = AS<SelectMsg*>(&M)) {
    if (S->F == F) FlipSelection(F, MaskOf(F, x, y, M.dlink), x, y, S->beg, S->end);
    else ToBoxes(F, x, y, M);
  } else if (auto* Sc = AS<ScrollMsg*>(&M)) {
    if (Sc->F == F) ScrollRedraw(F, x, y, *Sc);
    else ToBoxes(F, x, y, M);
  } else if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    HandleDisplay(F, x, y, *D);
  } else if (auto* U = AS<Texts::UpdateMsg*>(&M)) {
    UpdateText(F, x, y, F->W, F->H, *U);
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    HandleInput(F, x, y, *I);
  } else if (auto* Ct = AS<Tavlin::ControlMsg*>(&M)) {
    OControl(F, x, y, *Ct);
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    if (Mo->F == F) ModifyFrame(F, *Mo);
    else AdjustChild(F, x, y, *Mo);
  } else if (auto* Gu = AS<Gadgets::UpdateMsg*>(&M)) {
    if (Gu->obj == F) Gadgets::framehandle(F, M);
    else UpdateChild(F, x, y, *Gu);
  } else if (auto* Dc = AS<Display::ControlMsg*>(&M)) {
    DControl(F, x, y, *Dc);
  } else if (auto* Ds = AS<Display::SelectMsg*>(&M)) {
    DSelect(F, x, y, *Ds);
  } else if (auto* Tc = AS<Tavlin::ConsumeMsg*>(&M)) {
    if (F->caretShown && !IN(readOnly, F->options)) {
      CopyOver(F, Tc->text, Tc->beg, Tc->end);
      M.res = 0;
    } else {
      ToBoxes(F, x, y, M);
    }
  } else if (auto* Rm = AS<Gadgets::RecursiveMsg*>(&M)) {
    if (Rm->text != nullptr && F->text == Rm->text) Rm->found = true;
    else ProbeText(F, *Rm);
  } else if (auto* Lm = AS<Display::LocateMsg*>(&M)) {
    LocateIn(F, x, y, *Lm);
  } else if (auto* Cm = AS<Display::ConsumeMsg*>(&M)) {
    Consume(F, x, y, *Cm);
  } else if (AS<Tavlin::RecallMsg*>(&M) != nullptr) {
    if (F->caretShown) Recall(F);
    else ToBoxes(F, x, y, M);
  } else if (auto* Tk = AS<Tavlin::CaretMsg*>(&M)) {
    CaretRequest(F, x, y, *Tk);
  } else if (auto* Ts = AS<Tavlin::SelectMsg*>(&M)) {
    OSelect(F, x, y, *Ts);
  } else if (AS<Display3::OverlapMsg*>(&M) != nullptr) {
    Gadgets::framehandle(F, M);
  } else if (AS<Display3::UpdateMaskMsg*>(&M) != nullptr) {
    if (M.F == F) {
      Display3::Mask R = new Display3::MaskDesc;
      Display3::Open(R);
      // When asked for its own mask, the frame gives one that covers it completely, in coordinates
      // relative to its top row.
      Display3::Add(R, 0, INTEGER(1 - F->H), F->W, F->H);
      R->x = 0;
      R->y = 0;
      F->mask = R;
      M.res = 0;
    } else {
      ToBoxes(F, x, y, M);
    }
  } else {
    // For unknown messages the embedded gadgets come first, and the general frame behaviour
    // follows only if none of them answered.
    ToBoxes(F, x, y, M);
    if (M.res < 0) Gadgets::framehandle(F, M);
  }
}

}  // namespace

void FrameHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    // The generator, like the copy request further down, has to be answered by an extension of
    // this frame before it calls this handler; arriving here halts.
    if (A->id == Objects::get && STREQ(A->name, "Gen")) HALT(99);
    else Gadgets::framehandle(F, M);
  } else if (auto* Fm = AS<Objects::FileMsg*>(&M)) {
    if (Fm->id == Objects::store) StoreFrame(F, *Fm);
    else if (Fm->id == Objects::load) LoadFrame(F, *Fm);
  } else if (AS<Objects::CopyMsg*>(&M) != nullptr) {
    HALT(99);
  } else if (AS<Objects::BindMsg*>(&M) != nullptr) {
    Gadgets::framehandle(F, M);
    if (F->text != nullptr) {
      // A text without a handler could not take the message, so it gets the standard one first.
      if (F->text->handle == nullptr) F->text->handle = &Texts::Handle;
      Send(F->text, M);
    }
  } else if (auto* Fi = AS<Objects::FindMsg*>(&M)) {
    FindObj(F, *Fi);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    FrameLink(F, *L);
  } else if (auto* Fr = AS<Display::FrameMsg*>(&M)) {
    // The ring may be half made at this moment; see FormatLine.
    if (F->formatting > 0) return;
    INTEGER mx = Fr->x, my = Fr->y;
    HandleFrameMsg(F, *Fr);
    // The sender may pass the same message to other frames, so they must find its coordinates
    // unchanged.
    Fr->x = mx;
    Fr->y = my;
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---------------------------------------------------------------------------
// Printing

void InitPagePosition() {
  INTEGER h = P(Fonts::Default != nullptr ? Fonts::Default->height : 0);
  PrinterleftX = Printer::FrameX;
  PrinterbotY = Printer::FrameY;
  HeaderY = INTEGER(Printer::FrameY + Printer::FrameH - h);
  bool extra = IN(0, printOpts) || IN(1, printOpts);
  // One header line is left free at the top, or two when a title or page number is to be printed.
  PrintertopY = INTEGER(HeaderY - (extra ? 2 * h : h));
  // The page number stands at 19/20 of the page width: with a width of 2000 and a left edge of 100
  // that is 2000. The product is computed in LONGINT, as it would not fit in 16 bits.
  PagenoX = INTEGER(LONGINT(Printer::FrameW) * 19 / 20 + PrinterleftX);
}

namespace {

constexpr INTEGER kWholeText = 2;  // a printer display request for the whole text

}  // namespace

void Title(const char* name) {
  if (name == nullptr || name[0] == 0) return;
  Printer::UseColor(0, 0, 0);
  Printer::String(PrinterleftX, HeaderY, name, Fonts::Default);
}

void Pageno(INTEGER n) {
  char s[16];
  Strings::IntToStr(n, s);
  Printer::UseColor(0, 0, 0);
  Printer::String(PagenoX, HeaderY, s, Fonts::Default);
}

void PrintText(Frame F, const char* name) {
  if (F->methods == nullptr || F->methods->PrintFormat == nullptr || F->methods->PrintLine == nullptr) return;
  InitPagePosition();
  INTEGER y = PrintertopY;
  F->mask = nullptr;
  F->absX = 0;
  F->absY = 0;
  INTEGER page = 1;
  LONGINT org = 0;
  Line L = NewLine();
  auto Head = [&] {
    if (IN(1, printOpts)) Title(name);
    if (IN(0, printOpts)) Pageno(page);
  };
  Head();
  for (;;) {
    BOOLEAN pageBreak = false;
    F->methods->PrintFormat(F, org, L, pageBreak);
    // The line is already formatted when it turns out not to fit, so it is placed at the top of
    // the next page, after the header, and nothing is formatted twice.
    if (y - L->h < PrinterbotY || pageBreak) {
      Printer::Page(1);
      ++page;
      L->y = INTEGER(PrintertopY - L->asr);
      Head();
    } else {
      L->y = INTEGER(y - L->asr);
    }
    F->methods->PrintLine(F, nullptr, PrinterleftX, 0, org, L, nullptr);
    y = INTEGER(L->y - L->dsr);
    org += L->len;
    // The line's length may carry org past the end of the text, which also ends the printing.
    if (L->eot || org > F->text->len) break;
  }
  Printer::Page(1);
}

void PrintTextGadget(Frame F, Display::DisplayMsg& M) {
  if (F->methods == nullptr || F->methods->PrintFormat == nullptr || F->methods->PrintLine == nullptr) return;
  INTEGER x = M.x, y = M.y;
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, x, y, M.dlink, R);
  F->absX = x;
  F->absY = y;
  INTEGER pw = P(F->W), ph = P(F->H);
  if (IN(flat, F->options)) Printer3::ReplConst(R, Display3::BG, x, y, pw, ph, Display::replace);
  else Printer3::FilledRect3D(R, Display3::bottomC, Display3::bottomC, Display3::BG, x, y, pw, ph, 1, Display::replace);
  INTEGER lx = x;
  if (IN(scrollBar, F->options) && F->left > barW) {
    Printer3::ReplConst(R, 15, INTEGER(x + P(barW)), INTEGER(y + 1), 1, INTEGER(ph - 2), Display::replace);
    LONGINT m = LONGINT(HUGEINT(F->org) * (ph - 2) / (HUGEINT(F->text->len) + 1));
    Printer3::FilledRect3D(R, Display3::topC, Display3::bottomC, Display3::groupC, INTEGER(x + 2),
                           INTEGER(y + ph - 4 - P(2) - m), P(8), P(3), 1, Display::replace);
    // With a scroll bar the text starts right of the left margin.
    lx = INTEGER(x + P(F->left));
  }
  LONGINT org = F->org;
  Line L = NewLine();
  INTEGER base = INTEGER(y + P(INTEGER(F->H - 1)));
  bool first = true;
  while (org <= F->text->len) {
    BOOLEAN pageBreak = false;
    F->methods->PrintFormat(F, org, L, pageBreak);
    L->y = INTEGER((first ? base : base) - L->asr);
    // A gadget is printed as a cut-out: the first line that would reach below its bottom ends it,
    // and page breaks in the text are ignored.
    if (L->y - L->dsr < y) break;
    F->methods->PrintLine(F, R, lx, y, org, L, M.dlink);
    base = INTEGER(L->y - L->dsr);
    first = false;
    org += L->len;
    if (L->eot) break;
  }
}

void Print(Frame F, INTEGER, INTEGER, Display::DisplayMsg& M) {
  if (M.id == kWholeText) PrintText(F, "");
  else PrintTextGadget(F, M);
}

void Body() {
  if (done) return;
  done = true;
  // The modules used here are started first, as the writers, the page position and the dummy frame
  // below depend on them.
  Display::Body();
  Display3::Body();
  Printer3::Body();
  Effects::Body();
  Objects::Body();
  Gadgets::Body();
  Tavlin::Body();
  Input::Body();
  Texts::Body();
  Fonts::Body();
  Modules::Body();
  Files::Body();
  Printer::Body();
  Strings::Body();
  Texts::OpenWriter(W);
  Texts::OpenWriter(Wmsg);
  printOpts = SETOF(0) | SETOF(1);
  InitPagePosition();
  dummyFrame = new Gadgets::FrameDesc;
  dummyFrame->handle = Gadgets::framehandle;
  myfnt = nullptr;
  scrollhint = false;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"InitPagePosition", &InitPagePosition}};
  return CommandLookup(name, &Body, table);
}

}  // namespace TextGadgets0
