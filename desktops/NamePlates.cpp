/*
 * Implements a one-line text gadget that shows the name of the document it sits in and renames
 * that document when its text is edited. Drawing looks up the message path for the document and
 * keeps it in obj; the name is then shown with the file part first. Keys, mouse and pasted text
 * change only value while carpos is not negative. Losing the focus ends the edit, writes the name
 * back to the document and broadcasts an UpdateNameMsg, on which plates with the same document
 * reload and redraw.
 */
#include "desktops/NamePlates.hpp"

#include <algorithm>

#include "desktops/Desktops.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/FileDir.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/Report.hpp"
#include "texts/Tavlin.hpp"

namespace NamePlates {

Texts::Writer W;
INTEGER invTF;

namespace {

bool done;

using Documents::Document;
using Messages::Send;

// One place of value is kept for the terminating zero.
constexpr int maxChars = valueLen - 1;
constexpr INTEGER margin = 10;      // text starts this far from the left edge
constexpr INTEGER caretW = 2, caretH = 14;
constexpr const char* defaultCmd = "Attributes.Echo '#Value '";
constexpr CHAR DEL = CHR(Tavlin::keyDelete), HOME = CHR(Tavlin::keyHome), END = CHR(Tavlin::keyEnd);
constexpr CHAR TAB = CHR(0x09);

INTEGER I(int v) { return static_cast<INTEGER>(v); }
int Len(NamePlate F) { return LEN0(F->value); }

Document Doc(NamePlate F) { return AS<Document>(F->obj); }

// A character without a pattern counts as zero wide, so it moves neither the caret nor the text
// behind it.
INTEGER Advance(CHAR ch) {
  INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
  Display::Pattern pat = 0;
  Fonts::GetChar(Fonts::Default, ch, dx, x, y, w, h, pat);
  return pat != 0 ? dx : 0;
}

// Centres the font's line in the plate, measured from the lower edge. With H 20, a font height of
// 12 and minY -3 this gives 10 + 3 - 6 = 7.
INTEGER Baseline(NamePlate F) {
  return I(F->H / 2 + std::abs(Fonts::Default->minY) - Fonts::Default->height / 2);
}

// The result is relative to the plate's left edge, so callers add x. An index before start gives
// margin, one beyond the text gives the end of the text.
INTEGER XOf(NamePlate F, int i) {
  int x = margin;
  for (int k = F->start; k < i && k < Len(F); ++k) x += Advance(F->value[k]);
  return I(x);
}

// The character under screen column mx of a plate drawn at x.
int IndexAt(NamePlate F, INTEGER x, INTEGER mx) {
  // A column left of the text gives start, one beyond it gives Len. With x 100, start 0 and
  // characters 6 wide, column 113 gives 0 since 116 > 113, and column 116 gives 1.
  int px = x + margin;
  for (int k = F->start; k < Len(F); ++k) {
    px += Advance(F->value[k]);
    if (px > mx) return k;
  }
  return Len(F);
}

// Takes any code from 0x20 up, which is why Key tests its command keys first.
bool Accepts(CHAR ch) { return ch == TAB || ORD(ch) >= 0x20; }
// A pasted stretch brings in the printable characters, the accented letters
// (up to 96X) included, and tabs.
bool AcceptsPasted(CHAR ch) { return ch == TAB || (ORD(ch) >= 0x20 && ORD(ch) <= 0x96); }

// Puts ch at the caret and moves the caret behind it: "abc" with carpos 1 and X becomes "aXbc"
// with carpos 2. A full value is left alone and false returned.
bool Insert(NamePlate F, CHAR ch) {
  int n = Len(F);
  if (n >= maxChars) return false;
  int at = std::clamp<int>(F->carpos, 0, n);
  // Runs downwards from n, so the terminating zero moves too and no character is overwritten
  // before it has been moved.
  for (int k = n; k >= at; --k) F->value[k + 1] = F->value[k];
  F->value[at] = static_cast<char>(ch);
  F->carpos = I(at + 1);
  return true;
}

// Removes beg up to but not including end, so 1 to 3 in "abcdef" leaves "adef". An empty stretch
// changes nothing. The caret and start are left to the caller.
void Delete(NamePlate F, int beg, int end) {
  int n = Len(F);
  end = std::min(end, n);
  if (beg >= end) return;
  // Includes k = n, so the terminating zero closes the shortened text.
  for (int k = end; k <= n; ++k) F->value[beg + k - end] = F->value[k];
}

// Only ever moves the text to the left, until the caret is clear of the right edge. Moving back is
// done in Key, which lowers start when the caret falls before it.
void Scroll(NamePlate F) {
  while (XOf(F, F->carpos) >= F->W - 3 && F->start < Len(F)) ++F->start;
}

// The value shows the document's name, its file part first.
void ShowName(NamePlate F) {
  Document D = Doc(F);
  if (D == nullptr) return;
  CHAR pc = FileDir::PathChar;
  int last = -1;
  if (pc != 0)
    for (int k = 0; D->name[k] != 0; ++k)
      if (static_cast<CHAR>(D->name[k]) == pc) last = k;
  // Without a path character, on the platform or in the name, there is nothing to reorder.
  if (last < 0) {
    COPY(D->name, F->value);
    return;
  }
  // With '/' as path character "docs/a/x.Text" has last = 6 and becomes "x.Text docs/a/": the file
  // part, a blank, then the directory with its closing separator.
  char v[valueLen];
  int n = 0;
  for (int k = last + 1; D->name[k] != 0 && n < maxChars; ++k) v[n++] = D->name[k];
  if (n < maxChars) v[n++] = ' ';
  for (int k = 0; k <= last && n < maxChars; ++k) v[n++] = D->name[k];
  v[n] = 0;
  COPY(v, F->value);
}

// F is left null so that the message is not aimed at one frame; plates recognise their document by
// obj.
void Broadcast(Objects::Object doc) {
  Desktops::UpdateNameMsg U{};
  U.obj = doc;
  U.F = nullptr;
  U.res = -1;
  Display::Broadcast(U);
}

// The document takes its name from the value: file part, then the directory
// part after a blank, joined with the path character.
void Rename(NamePlate F) {
  Document D = Doc(F);
  if (D == nullptr) return;
  // i stops at the first character not above a blank, the terminating zero included. Only a blank
  // there splits the value; otherwise the whole value is the name.
  int i = 0;
  while (ORD(F->value[i]) > ORD(' ')) ++i;
  char name[valueLen];
  if (F->value[i] == ' ') {
    char file[valueLen];
    COPY(F->value, file);
    file[i] = 0;
    COPY(F->value + i + 1, name);
    CHAR pc = FileDir::PathChar;
    int n = LEN0(name);
    // Reverses ShowName and supplies a missing separator: "x.Text docs/a" gives "docs/a", then
    // "docs/a/", then "docs/a/x.Text".
    if (pc != 0 && (n == 0 || static_cast<CHAR>(name[n - 1]) != pc)) {
      char p[2] = {static_cast<char>(pc), 0};
      APPEND(p, name);
      // The shown text gets the separator as well, if there is room, so that it agrees with the
      // new name.
      if (Len(F) < maxChars) APPEND(p, F->value);
    }
    APPEND(file, name);
  } else {
    COPY(F->value, name);
  }
  COPY(name, D->name);
  Broadcast(D);
}

// Called after a change to value. A plate without a model just redraws itself. While the caret is
// set the document keeps its name and the broadcast only causes redrawing; the renaming waits for
// EndEdit.
void UpdatePlate(NamePlate F) {
  if (F->obj == nullptr) {
    Gadgets::Update(F);
    return;
  }
  Document D = Doc(F);
  if (D == nullptr) return;
  if (F->carpos < 0) Rename(F);
  Broadcast(D);
}

void Adopt(NamePlate F, Document D) {
  if (D == nullptr || D == F->obj) return;
  F->obj = D;
  // During an edit the typed text must not be replaced by the document's name.
  if (F->carpos < 0) ShowName(F);
}

// Asks f for its "Model" link; the result is null if the link is not answered or is not a
// document.
Document ModelDoc(Objects::Object f) {
  Objects::LinkMsg L{};
  L.id = Objects::get;
  COPY("Model", L.name);
  L.res = -1;
  L.obj = nullptr;
  Send(f, L);
  return AS<Document>(L.obj);
}

// Looks for the document up the message path.
void FindDoc(NamePlate F, Objects::Object path) {
  // An object linked to itself ends the path, which would otherwise be followed forever. The
  // search stops at the first document, document gadget or viewer, even if that yields no document
  // to adopt.
  for (Objects::Object o = path; o != nullptr; o = o->dlink == o ? nullptr : o->dlink) {
    if (auto* D = AS<Document>(o)) {
      Adopt(F, D);
      return;
    }
    if (auto* G = AS<Desktops::DocGadget>(o)) {
      // The second frame in the gadget's list is taken as its main frame. It is either the
      // document itself or a frame that has the document as its model.
      Display::Frame main = G->dsc != nullptr ? G->dsc->next : nullptr;
      auto* D = AS<Document>(main);
      Adopt(F, D != nullptr ? D : ModelDoc(main));
      return;
    }
    if (auto* V = AS<Viewers::Viewer>(o)) {
      Display::Frame main = Desktops::Main(V);
      if (auto* D = AS<Document>(main)) Adopt(F, D);
      else if (auto* g = AS<Gadgets::Frame>(main)) Adopt(F, AS<Document>(g->obj));
      return;
    }
  }
}

// Draws a 4 by 4 block of dots, with rows[0] at y and rows[3] at y + 3.
void Rivet(Display3::Mask R, INTEGER x, INTEGER y) {
  static const INTEGER rows[4][4] = {{14, 13, 12, 13}, {14, 14, 13, 12}, {0, 14, 14, 13}, {13, 0, 14, 14}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) Display3::Dot(R, rows[r][c], I(x + c), I(y + r), Display::replace);
}

void Draw(NamePlate F, Display3::Mask R, INTEGER x, INTEGER y, Objects::Object path) {
  // The model is neither stored nor copied, so a loaded or copied plate gets its document here.
  // This comes before the text is drawn because it may replace value.
  FindDoc(F, path);
  INTEGER w = F->W, h = F->H;
  Tavlin::RemoveMarks(x, y, w, h);
  Display3::Rect3D(R, Display3::topC, Display3::bottomC, x, y, w, h, 1, Display::replace);
  Display3::ReplConst(R, Display3::textbackC, I(x + 1), I(y + 1), 9, I(h - 2), Display::replace);
  Rivet(R, I(x + 2), I(y + 2));
  Rivet(R, I(x + 2), I(y + h - 7));
  // A copy is narrowed to the inside of the border for text, caret and selection; R must stay
  // whole for the right rivets and the selection pattern.
  Display3::Mask in = nullptr;
  Display3::Copy(R, in);
  Display3::Intersect(in, I(x + 1), I(y + 1), I(w - 2), I(h - 2));
  Display3::ReplConst(in, Display3::textbackC, I(x + margin), I(y + 1), I(w - margin - 1), I(h - 2),
                      Display::replace);
  INTEGER base = Baseline(F);
  if (F->start < Len(F))
    Display3::String(in, Display3::textC, I(x + margin), I(y + base), Fonts::Default, F->value + F->start,
                     Display3::textmode);
  // Drawn after the text, so that a long name runs beneath the right rivets instead of over them.
  Rivet(R, I(x + w - 7), I(y + 2));
  Rivet(R, I(x + w - 7), I(y + h - 7));
  if (F->carpos >= 0) {
    // The value may have become shorter since the caret was set, so the caret is brought back to
    // the end of the text.
    F->carpos = I(std::min(F->carpos, I(Len(F))));
    F->carx = XOf(F, F->carpos);
    F->cary = base;
    Display3::ReplConst(in, invTF, I(x + F->carx), I(y + F->cary - 3), caretW, caretH, Display::invert);
  }
  if (F->selBeg >= 0) {
    INTEGER x0 = XOf(F, F->selBeg), x1 = XOf(F, F->selEnd);
    Display3::ReplConst(in, invTF, I(x + x0), I(y + base - 3), I(x1 - x0), I(std::min<int>(caretH, h - 4)),
                        Display::invert);
  }
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

void Redraw(NamePlate F) { Gadgets::Update(F); }

// Sizes are converted to printer units by P, while M.x and M.y are used as they come. The text is
// printed from its first character whatever start is, without caret or selection.
void Print(NamePlate F, Display::DisplayMsg& M) {
  using Gadgets::P;
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  INTEGER x = M.x, y = M.y, w = P(F->W), h = P(F->H), p1 = P(1);
  Printer3::Rect3D(R, Display3::topC, Display3::bottomC, x, y, w, h, p1, Display::replace);
  Printer3::ReplConst(R, Display3::textbackC, I(x + p1), I(y + p1), I(w - 2 * p1), I(h - 2 * p1),
                      Display::replace);
  Display3::Mask in = nullptr;
  Display3::Copy(R, in);
  Display3::Intersect(in, I(x + p1), I(y + p1), I(w - 2 * p1), I(h - 2 * p1));
  Printer3::String(in, Display3::textC, I(x + P(margin)), I(y + P(Baseline(F))), Fonts::Default, F->value,
                   Display3::textmode);
}

// Needs a set caret, which FrameMsg checks. The key counts as handled even if it has no effect;
// such keys return early and cause no redraw.
void Key(NamePlate F, Tavlin::InputMsg& M) {
  M.res = 0;
  int n = Len(F);
  CHAR ch = M.ch;
  if (Tavlin::IsBackspace(ORD(ch))) {
    if (F->carpos == 0) return;
    Delete(F, F->carpos - 1, F->carpos);
    --F->carpos;
    // Keeps the caret in view when it moves left of the first visible character.
    if (F->carpos < F->start) F->start = F->carpos;
  } else if (ch == DEL) {
    if (F->carpos >= n) return;
    Delete(F, F->carpos, F->carpos + 1);
  } else if (ch == HOME) {
    if (F->carpos == 0) return;
    F->carpos = 0;
    F->start = 0;
  } else if (ch == END) {
    if (F->carpos >= n) return;
    F->carpos = I(n);
    Scroll(F);
  } else if (ORD(ch) == Tavlin::keyRight) {
    if (F->carpos >= n) return;
    ++F->carpos;
    Scroll(F);
  } else if (ORD(ch) == Tavlin::keyLeft) {
    if (F->carpos == 0) return;
    --F->carpos;
    if (F->carpos < F->start) F->start = F->carpos;
  } else if (Accepts(ch)) {
    if (!Insert(F, ch)) return;
    Scroll(F);
  } else {
    return;
  }
  // Selection positions refer to the text before the change, so the selection is dropped.
  F->selBeg = -1;
  UpdatePlate(F);
}

// Inserts the characters that ok admits at the caret, in order, since Insert moves the caret
// along. Refused characters are skipped; copying stops at end, at the end of the text or when
// value is full.
void Paste(NamePlate F, Texts::Text T, LONGINT beg, LONGINT end, bool (*ok)(CHAR)) {
  Texts::Reader R;
  Texts::OpenReader(R, T, beg);
  CHAR ch = 0;
  for (LONGINT p = beg; p < end && p < T->len && Len(F) < maxChars; ++p) {
    Texts::Read(R, ch);
    if (ok(ch)) Insert(F, ch);
  }
}

// The caret follows the mouse until the keys are released. sum collects the keys pressed
// meanwhile, so the final choice depends on the whole click and not on the last key held.
void TrackCaret(NamePlate F, Tavlin::InputMsg& M, INTEGER x) {
  F->carpos = I(IndexAt(F, x, M.X));
  Redraw(F);
  SET keys = M.keys, sum = M.keys;
  INTEGER mx = M.X, my = M.Y;
  do {
    Effects::TrackMouse(keys, mx, my, Effects::Arrow);
    sum |= keys;
    INTEGER at = I(IndexAt(F, x, mx));
    if (at != F->carpos) {
      F->carpos = at;
      Redraw(F);
    }
  } while (keys != 0);
  M.res = 0;
  // Exactly left and middle copies the current selection to the caret; adding the right key makes
  // the sets differ and cancels the copy.
  if (sum == (SETOF(Input::left) | SETOF(Input::middle))) {
    Texts::Text T = nullptr;
    LONGINT beg = 0, end = 0, time = 0;
    Tavlin::GetSelection(T, beg, end, time);
    if (time > 0 && T != nullptr) {
      Paste(F, T, beg, end, &AcceptsPasted);
      F->selBeg = -1;
      UpdatePlate(F);
      return;
    }
  }
  Redraw(F);
}

// Editing ends: the document takes the plate's text and the plate its name.
void EndEdit(NamePlate F) {
  // The caret is cleared before Rename, as its broadcast makes plates redraw and a caret still set
  // would be drawn again. Without a document the typed value simply stays.
  F->carpos = -1;
  F->start = 0;
  Rename(F);
  ShowName(F);
  Redraw(F);
}

// Inverting twice restores the screen, so only the stretch between the old and new end is drawn.
// beg must not exceed end, or the width becomes negative.
void DrawSel(NamePlate F, INTEGER x, INTEGER y, int beg, int end) {
  INTEGER x0 = XOf(F, beg), x1 = XOf(F, end);
  Display::ReplConst(invTF, I(x + x0), I(y + Baseline(F) - 3), I(x1 - x0),
                     I(std::min<int>(caretH, F->H - 4)), Display::invert);
}

void TrackSelection(NamePlate F, Tavlin::InputMsg& M, INTEGER x, INTEGER y) {
  if (M.keys == 0) return;
  int n = Len(F);
  // A click behind the text takes the last character.
  int at = std::min(IndexAt(F, x, M.X), std::max(n - 1, 0));
  // A second click on a selected single character extends the selection to the start: in "abcdef"
  // a click on d selects 3 to 4, the next one 0 to 4.
  if (F->selBeg == at && F->selEnd == at + 1) {
    F->selBeg = 0;
  } else {
    F->selBeg = I(at);
  }
  F->selEnd = I(at + 1);
  // Matters for an empty value, where the stretch 0 to 1 is cut to 0 to 0.
  F->selBeg = I(std::min<int>(F->selBeg, n));
  F->selEnd = I(std::min<int>(F->selEnd, n));
  Redraw(F);
  int beg = F->selBeg;
  SET keys = M.keys, sum = M.keys;
  INTEGER mx = M.X, my = M.Y;
  Tavlin::FadeCursor(Tavlin::Mouse);
  do {
    Effects::TrackMouse(keys, mx, my, Effects::Arrow);
    sum |= keys;
    int k = IndexAt(F, x, mx);
    // The selection grows and shrinks only at its right end; positions before beg or behind the
    // text are ignored. Going from selEnd 4 to k = 6 inverts 4 to 7, and back to k = 2 inverts 3
    // to 7.
    if (k >= beg && k < n && k + 1 != F->selEnd) {
      Tavlin::FadeCursor(Tavlin::Mouse);
      DrawSel(F, x, y, std::min<int>(F->selEnd, k + 1), std::max<int>(F->selEnd, k + 1));
      F->selEnd = I(k + 1);
    }
  } while (keys != 0);
  M.res = 0;
  const SET right = SETOF(Input::right);
  if (sum == right || sum == (right | SETOF(Input::middle))) {
    // Stamped before GetSelection below, so that this selection can win over older ones when the
    // plate answers a SelectMsg.
    F->selTime = Tavlin::Time();
    Redraw(F);
    if (sum != right) {
      Texts::Text T = nullptr;
      LONGINT beg0 = 0, end0 = 0, time = 0;
      Tavlin::GetSelection(T, beg0, end0, time);
      if (time > 0 && T != nullptr) {
        // Right and middle offers the selection to the frames; a plate with a caret inserts it
        // there.
        Tavlin::ConsumeMsg C{};
        C.F = nullptr;
        C.text = T;
        C.beg = beg0;
        C.end = end0;
        C.res = -1;
        Display::Broadcast(C);
      }
    }
  } else if (sum == (right | SETOF(Input::left))) {
    // Taking the focus away removes the plate's own selection: the stretch
    // to delete is read before.
    int from = F->selBeg, to = F->selEnd;
    Tavlin::Defocus();
    if (from < 0) return;
    Delete(F, from, to);
    // Setting the caret where the text was cut puts the plate into editing, so the document is
    // renamed only when the focus goes.
    F->carpos = I(from);
    F->selBeg = -1;
    UpdatePlate(F);
  } else {
    // Any other combination of keys cancels the selection.
    F->selBeg = -1;
    Redraw(F);
  }
}

void Track(NamePlate F, Tavlin::InputMsg& M) {
  INTEGER x = I(F->X + M.x), y = I(F->Y + M.y);
  INTEGER base = Baseline(F);
  // Leaves out 9 columns at either side, where the rivets are, and a strip of base height at top
  // and bottom. Left clicks there go to the standard handler.
  bool inText = M.X > x + 9 && M.X < x + F->W - 9 && M.Y >= y + base && M.Y <= y + F->H - base;
  if (IN(Input::left, M.keys) && inText) {
    // Must precede TrackCaret: a defocus message arriving once carpos is set would end the new
    // edit at once.
    Tavlin::Defocus();
    TrackCaret(F, M, x);
  } else if (IN(Input::right, M.keys) && (Gadgets::InActiveArea(F, M) || IN(Input::left, M.keys))) {
    TrackSelection(F, M, x, y);
  } else if (!Gadgets::InActiveArea(F, M) && !IN(Input::left, M.keys) && IN(Gadgets::selected, F->state)) {
  } else {
    // Not reached by a selected plate clicked outside its active area without the left key; the
    // empty branch before leaves M.res untouched.
    Gadgets::framehandle(F, M);
  }
}

// "Value" is the document's name in its normal order when there is a document, not the reordered
// text on the plate. An unanswered "Cmd" is reported as an empty string.
void HandleAttr(NamePlate F, Objects::AttrMsg& M) {
  if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    M.class_ = Objects::String;
    // Must agree with the name in the Commands table.
    COPY("NamePlates.NewNamePlate", M.s);
    M.res = 0;
  } else if (M.id == Objects::get && STREQ(M.name, "Value")) {
    M.class_ = Objects::String;
    COPY(Doc(F) != nullptr ? Doc(F)->name : F->value, M.s);
    M.res = 0;
  } else if (M.id == Objects::set && STREQ(M.name, "Value")) {
    if (M.class_ == Objects::String) {
      if (Document D = Doc(F)) {
        COPY(M.s, D->name);
        if (F->carpos < 0) ShowName(F);
      } else {
        COPY(M.s, F->value);
      }
    }
    M.res = 0;
  } else if (M.id == Objects::get && STREQ(M.name, "Cmd")) {
    Gadgets::framehandle(F, M);
    if (M.res < 0) {
      M.class_ = Objects::String;
      M.s[0] = 0;
      M.res = 0;
    }
  } else if (M.id == Objects::enum_) {
    M.Enum("Value");
    M.Enum("Cmd");
    Gadgets::framehandle(F, M);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// The document is never stored, bound or copied with the plate.
template <typename Fn>
void WithoutModel(NamePlate F, Fn&& fn) {
  // With obj null the standard handler sees no model while fn runs; the pointer is put back
  // afterwards.
  Objects::Object model = F->obj;
  F->obj = nullptr;
  fn();
  F->obj = model;
}

void File(NamePlate F, Objects::FileMsg& M) {
  if (M.id == Objects::store) {
    // Version, value and then the standard part: loading reads them in the same order.
    Files::WriteNum(M.R, version);
    Files::WriteString(M.R, F->value);
    WithoutModel(F, [&] { Gadgets::framehandle(F, M); });
  } else {
    LONGINT ver = 0;
    Files::ReadNum(M.R, ver);
    if (ver != version) {
      Texts::WriteString(W, "  cannot read nameplate");
      Texts::WriteLn(W);
      if (!Report::ToLog(W)) Texts::OpenWriter(W);
      // Nothing behind an unknown version number can be interpreted, so loading stops.
      HALT(99);
    }
    Files::ReadString(M.R, F->value);
    // Ensures that Len finds an end within the array.
    F->value[maxChars] = 0;
    Gadgets::framehandle(F, M);
    Objects::AttrMsg A{};
    A.id = Objects::get;
    COPY("Cmd", A.name);
    A.res = -1;
    Gadgets::framehandle(F, A);
    // Only a command that is answered and empty gets the default; any other stays as loaded.
    if (A.res >= 0 && A.class_ == Objects::String && A.s[0] == 0)
      Attributes::SetString(F, "Cmd", defaultCmd);
  }
}

void FrameMsg(NamePlate F, Display::FrameMsg& M) {
  // A message already answered elsewhere is left alone.
  if (M.res >= 0) return;
  INTEGER x = I(F->X + M.x), y = I(F->Y + M.y);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::screen && (D->F == nullptr || D->F == F)) {
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(F, x, y, D->dlink, R);
      // u and v count from the plate's upper left corner, with v going down as a negative number:
      // H 20 and v -5 give y + 14.
      if (D->F == F && D->id == Display::area)
        Display3::AdjustMask(R, I(x + D->u), I(y + F->H - 1 + D->v), D->w, D->h);
      Draw(F, R, x, y, D->dlink);
    } else if (D->device == Display::printer && (D->F == nullptr || D->F == F)) {
      Print(F, *D);
    }
  } else if (auto* C = AS<Tavlin::ControlMsg*>(&M)) {
    if (C->id == Tavlin::defocus && F->carpos >= 0) {
      EndEdit(F);
    } else if (C->id == Tavlin::neutralize && (F->carpos >= 0 || F->selBeg >= 0)) {
      F->selBeg = -1;
      EndEdit(F);
    } else if (C->id == Tavlin::mark) {
      Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, C->X, C->Y);
    }
  } else if (auto* U = AS<Desktops::UpdateNameMsg*>(&M)) {
    if (Doc(F) == nullptr || U->obj != F->obj) return;
    // The stamp marks a broadcast already seen. Should it arrive again, through another path, the
    // name is not reloaded, but the plate is still redrawn.
    if (U->stamp != F->stamp) {
      F->stamp = U->stamp;
      if (F->carpos < 0) ShowName(F);
    }
    F->selBeg = -1;
    Redraw(F);
  } else if (auto* G = AS<Gadgets::UpdateMsg*>(&M)) {
    // A change of the document itself is passed on as an UpdateNameMsg, which makes its plates
    // reload the name.
    if (Doc(F) != nullptr && G->obj == F->obj) Update(F->obj);
    else Gadgets::framehandle(F, M);
  } else if (IS<Display::ControlMsg>(M)) {
  } else if (auto* S = AS<Tavlin::SelectMsg*>(&M)) {
    // Answers only if its selection is newer than the one already in the message, so that the
    // latest wins. The value goes into a new text, which later edits do not alter.
    if (F->selBeg >= 0 && F->selTime > S->time) {
      S->text = new Texts::TextDesc();
      Texts::Open(S->text, "");
      Texts::Writer w;
      Texts::OpenWriter(w);
      Texts::WriteString(w, F->value);
      Texts::Append(S->text, w.buf);
      S->beg = F->selBeg;
      S->end = F->selEnd;
      S->time = F->selTime;
    }
  } else if (auto* Cs = AS<Tavlin::ConsumeMsg*>(&M)) {
    // Only a plate being edited takes the text. The filter is Accepts, so codes above 0x96 come in
    // here, unlike with the copying click in TrackCaret.
    if (F->carpos >= 0) {
      F->selBeg = -1;
      Paste(F, Cs->text, Cs->beg, Cs->end, &Accepts);
      UpdatePlate(F);
      M.res = 0;
    }
  } else if (auto* Cm = AS<Tavlin::CaretMsg*>(&M)) {
    if (F->carpos >= 0) {
      Cm->car = F;
      Cm->res = 0;
    }
  } else if (auto* In = AS<Tavlin::InputMsg*>(&M)) {
    // Keys count only with a caret set. Input that is neither a key for the caret nor tracking
    // goes on to the standard handler unless the plate is selected.
    if (In->id == Tavlin::consume && F->carpos >= 0) Key(F, *In);
    else if (In->id == Tavlin::track) Track(F, *In);
    else if (!IN(Gadgets::selected, F->state)) Gadgets::framehandle(F, M);
  } else {
    Gadgets::framehandle(F, M);
  }
}

}  // namespace

void InitNamePlate(NamePlate F) {
  F->handle = &NamePlateHandler;
  // A negative carpos means that the plate is not being edited, a negative selBeg that nothing is
  // selected.
  F->carpos = -1;
  F->selBeg = -1;
  F->selEnd = -1;
  F->value[0] = 0;
  F->start = 0;
  F->W = 100;
  F->H = 20;
  Attributes::SetString(F, "Cmd", defaultCmd);
}

void NewNamePlate() {
  auto* F = new NamePlateDesc();
  InitNamePlate(F);
  Objects::NewObj = F;
}

// The copy takes over the text but no caret, selection, scrolling or document; it finds its own
// document when first drawn.
void CopyNamePlate(Objects::CopyMsg& M, NamePlate from, NamePlate to) {
  WithoutModel(from, [&] { Gadgets::CopyFrame(M, from, to); });
  COPY(from->value, to->value);
  to->carpos = -1;
  to->selBeg = -1;
  to->selEnd = -1;
  to->start = 0;
  to->obj = nullptr;
}

void Update(Objects::Object obj) { Broadcast(obj); }

void NamePlateHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<NamePlate>(obj);
  if (F == nullptr) return;
  if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    FrameMsg(F, *FM);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    HandleAttr(F, *A);
  } else if (auto* Fm = AS<Objects::FileMsg*>(&M)) {
    File(F, *Fm);
  } else if (IS<Objects::BindMsg>(M)) {
    WithoutModel(F, [&] { Gadgets::framehandle(F, M); });
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    // If the same copy message arrives again, the copy already made is returned, so shared
    // references lead to one copy.
    if (C->stamp == F->stamp && F->dlink != nullptr) {
      C->obj = F->dlink;
      return;
    }
    F->stamp = C->stamp;
    auto* copy = new NamePlateDesc();
    copy->handle = &NamePlateHandler;
    // Stamp and dlink are set before the contents are copied, so that a repeated request during
    // the copying finds this copy.
    F->dlink = copy;
    CopyNamePlate(*C, F, copy);
    C->obj = copy;
  } else {
    Gadgets::framehandle(F, M);
  }
}

void Body() {
  if (done) return;
  // Set before the other modules are started, so that a call coming back here returns at once.
  done = true;
  Objects::Body();
  Input::Body();
  Display::Body();
  Fonts::Body();
  Texts::Body();
  Display3::Body();
  Tavlin::Body();
  Gadgets::Body();
  Effects::Body();
  Documents::Body();
  Viewers::Body();
  Desktops::Body();
  Texts::OpenWriter(W);
  invTF = 1;
}

namespace {
// A new command that creates an object needs its name here as well as in the table of Commands.
const char* const generators[] = {"NewNamePlate"};
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewNamePlate", &NewNamePlate}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) { return GeneratorLookup(name, generators); }

}  // namespace NamePlates
