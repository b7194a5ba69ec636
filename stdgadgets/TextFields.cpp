/*
 * Implements two gadgets: an editable one-line text field and a caption showing a text in mixed
 * fonts. Messages enter through TextFieldHandler and CaptionHandler and are dispatched by type. A
 * field edits its own string and clears consistent; MakeConsistent writes the string to the linked
 * model, whose update message brings the value back through UpdateMsg. A caption's edits change
 * its text, and the text's update message leads to Update, which measures with CalcSize and then
 * resizes or redraws. CalcSize leaves the baselines in the shared linebuf, so drawing or printing
 * must call it first.
 */
#include "stdgadgets/TextFields.hpp"

#include <algorithm>
#include <initializer_list>

#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/TavlinKeys.hpp"

namespace TextFields {

// Shared by the caption code. Its font and colour persist between uses, so a user sets them before
// writing, and LoadInline puts the defaults back.
Texts::Writer W;
INTEGER invTF;
// Baselines of the caption measured last, relative to its top edge and hence zero or negative as a
// rule. Each CalcSize overwrites them, in screen or in printer pixels depending on its argument.
INTEGER linebuf[MaxLines];
// The font Lookup saw last and its printer metric, kept because neighbouring characters tend to
// share a font. A null lastlib with a set lastfont means that the font has no metric.
Fonts::Font lastfont, lastlib;

namespace {

using Messages::Answer;
using Messages::AnswerBool;

using Messages::Send;

bool done;

constexpr int kValue = 64;           // characters of a value with its 0X
constexpr INTEGER kMargin = 5;       // the pen's start and the baseline's height
constexpr INTEGER kCaretW = 2, kCaretH = 14;
constexpr INTEGER kMaxMarker = 14;   // the height of the selection highlight
constexpr LONGINT kFieldVersion = 4;
constexpr LONGINT kCaptionVersion = 5;
constexpr int kHaltVersion = 99;
constexpr int TAB = 0x09, CR = 0x0D;
using Tavlin::keyDelete, Tavlin::keyHome, Tavlin::keyEnd;
constexpr int kLastInterclick = 0x96;  // insertion from a selection takes 20X to this, the accented letters included
constexpr LONGINT kFar = 2147483647;
constexpr int kRun = 1024;            // characters of one printed run with its 0X


INTEGER Advance(CHAR ch) {
  INTEGER dx = 0, x = 0, y = 0, w = 0, h = 0;
  Display::Pattern pat = nullptr;
  Fonts::GetChar(Fonts::Default, ch, dx, x, y, w, h, pat);
  return dx;
}

// The clip box of a mask, saved around a narrowing.
struct ClipBox {
  Display3::Mask R;
  INTEGER cx, cy, cw, ch;
  // The mask must not be null. The destructor puts the box back at the end of the scope, so what
  // is drawn afterwards can reach the border again.
  explicit ClipBox(Display3::Mask M) : R(M), cx(M->cx), cy(M->cy), cw(M->cw), ch(M->ch) {}
  ~ClipBox() {
    R->cx = cx;
    R->cy = cy;
    R->cw = cw;
    R->ch = ch;
  }
};

Display3::Mask MaskOf(Gadgets::Frame F, INTEGER x, INTEGER y, Objects::Object dlink) {
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, dlink, R);
  return R;
}

void DrawSelected(Display3::Mask R, Gadgets::Frame F, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

// ---------------------------------------------------------------------------
// Text field: caret, selection and redraws

void FlipCaret(Display3::Mask R, TextField F, INTEGER x, INTEGER y) {
  if (F->carpos < 0 || R == nullptr) return;
  Display3::ReplConst(R, invTF, static_cast<INTEGER>(x + F->carx), static_cast<INTEGER>(y + F->cary - 3), kCaretW,
                      kCaretH, Display::invert);
}

// Leaves carpos alone: the caller sets it beforehand, since FlipCaret tests it, and flips the old
// caret away before carx is overwritten here.
void SetCaret(Display3::Mask R, TextField F, INTEGER x, INTEGER y, INTEGER pos) {
  LocatePos(F, pos, F->carx, F->cary);
  FlipCaret(R, F, x, y);
}

void RemoveCaret(Display3::Mask R, TextField F, INTEGER x, INTEGER y) {
  // The flip must come first, because with carpos = -1 FlipCaret would leave the caret on the
  // screen.
  FlipCaret(R, F, x, y);
  F->carpos = -1;
}

// Inverts the characters from beg up to but not including end, so a second call with the same
// range removes the highlight. A field 20 high gets a bar of 14, one 14 high a bar of 10.
void FlipSelection(Display3::Mask R, TextField F, INTEGER x, INTEGER y, INTEGER beg, INTEGER end) {
  if (R == nullptr || beg >= end) return;
  INTEGER bx = 0, ex = 0, cy = 0;
  LocatePos(F, beg, bx, cy);
  LocatePos(F, end, ex, cy);
  Display3::ReplConst(R, invTF, static_cast<INTEGER>(x + bx), static_cast<INTEGER>(y + 2),
                      static_cast<INTEGER>(ex - bx), std::min<INTEGER>(static_cast<INTEGER>(F->H - 4), kMaxMarker),
                      Display::invert);
}

void RemoveSelection(Display3::Mask R, TextField F, INTEGER x, INTEGER y) {
  if (F->selbeg < 0) return;
  FlipSelection(R, F, x, y, F->selbeg, F->selend);
  // selbeg alone says whether there is a selection; selend keeps its old value and means nothing
  // while selbeg is negative.
  F->selbeg = -1;
}

// The first edit after a commit reverses the border, so it asks for a full redraw with r = -1.
// Later edits find consistent already false and keep their cheaper partial redraw.
void Inval(TextField F, LONGINT& r) {
  if (F->consistent) {
    F->consistent = false;
    r = -1;
  }
}

// Drops the selection before an edit; the whole field is drawn again.
void DropSelection(TextField F, LONGINT& r) {
  if (F->selbeg >= 0) {
    F->selbeg = -1;
    r = -1;
  }
}

// Scrolls until the caret, 2 pixels wide, fits inside the border. With W = 100 and characters 8
// wide, a caret after 12 of them lies at 101; one step of start brings it to 93, below the limit
// of 97. Each step shifts all glyphs, hence r = -1.
void ScrollRight(TextField F, LONGINT& r) {
  for (;;) {
    INTEGER cx = 0, cy = 0;
    LocatePos(F, F->carpos, cx, cy);
    if (cx < F->W - 3 || F->val[F->start] == 0) return;
    ++F->start;
    r = -1;
  }
}

// Inserts the characters of [beg, end) of T at the caret that accept takes,
// up to a full value; the caret moves past each.
template <typename Accept>
void InsertStretch(TextField F, Texts::Text T, LONGINT beg, LONGINT end, Accept accept) {
  if (T == nullptr) return;
  Texts::Reader rd;
  Texts::OpenReader(rd, T, beg);
  CHAR ch = 0;
  // Rejected characters still count as read, so the loop ends at the end of the stretch. A full
  // value, 63 characters, ends it early and the remainder is dropped.
  for (LONGINT i = beg; i < end && i < T->len && Length(F->val) < kValue - 1; ++i) {
    Texts::Read(rd, ch);
    if (!accept(ch)) continue;
    InsertChar(kValue, F->val, F->carpos, ch);
    ++F->carpos;
  }
}

bool Printable(CHAR ch) { return ORD(ch) >= 0x20 || ORD(ch) == TAB; }

void Redraw(Objects::Object F) { Gadgets::Update(F); }

// ---------------------------------------------------------------------------
// Text field: messages

void DrawField(TextField F, Display::FrameMsg& M, INTEGER x, INTEGER y, LONGINT first) {
  Display3::Mask R = MaskOf(F, x, y, M.dlink);
  if (R == nullptr) return;
  if (auto* D = AS<Display::DisplayMsg*>(&M); D != nullptr && D->F == F && D->id == Display::area)
    Display3::AdjustMask(R, static_cast<INTEGER>(x + D->u), static_cast<INTEGER>(y + F->H - 1 + D->v), D->w, D->h);
  RestoreTextField(R, F, x, y, F->W, F->H, first);
}

// Defocus commits the typed text, neutralize abandons it: the update of the model makes the field
// fetch the model's value again. Without a model there is nothing to return to, so the typed text
// is accepted.
void ControlField(TextField F, Tavlin::ControlMsg& C) {
  if (C.id == Tavlin::defocus) {
    if (F->carpos < 0) return;
    F->carpos = -1;
    F->start = 0;
    MakeConsistent(F, C.dlink);
  } else if (C.id == Tavlin::neutralize) {
    if (F->carpos < 0 && F->selbeg < 0) return;
    F->carpos = -1;
    F->start = 0;
    F->selbeg = -1;
    if (F->obj != nullptr) Gadgets::Update(F->obj);
    else MakeConsistent(F, C.dlink);
  } else if (C.id == Tavlin::mark) {
    Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, C.X, C.Y);
  }
}

// Only the left and right keys do something inside the active area; other keys there are left
// unanswered. Typed characters are taken only by the field that has the caret.
void InputField(TextField F, Tavlin::InputMsg& I, INTEGER x, INTEGER y) {
  if (I.id == Tavlin::track && Gadgets::InActiveArea(F, I)) {
    if (IN(Input::left, I.keys)) {
      if (F->carpos < 0) Tavlin::Defocus();
      TrackCaret(MaskOf(F, x, y, I.dlink), F, x, y);
      I.res = 0;
    } else if (IN(Input::right, I.keys)) {
      TrackSelection(MaskOf(F, x, y, I.dlink), F, x, y);
      I.res = 0;
    }
    return;
  }
  if (I.id == Tavlin::consume && F->carpos >= 0) {
    ConsumeChar(F, I.ch, I.dlink);
    I.res = 0;
    return;
  }
  if (!IN(Gadgets::selected, F->state)) Gadgets::framehandle(F, I);
}

void FieldFrameMsg(TextField F, Display::FrameMsg& M) {
  // A result of 0 or more means that another frame has answered already.
  if (M.res >= 0) return;
  const INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) PrintTextField(F, *D);
    else if (D->device == Display::screen && (D->F == nullptr || (D->F == F && (D->id == Display::full || D->id == Display::area))))
      DrawField(F, M, x, y, -1);
  } else if (auto* C = AS<Tavlin::ControlMsg*>(&M)) {
    ControlField(F, *C);
  } else if (auto* T = AS<TextFieldUpdateMsg*>(&M)) {
    if (T->obj == F) DrawField(F, M, x, y, T->beg);
  } else if (auto* P = AS<PassFocusMsg*>(&M)) {
    passFocusMsg(F, *P);
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    UpdateMsg(F, *U);
  } else if (auto* Ct = AS<Display::ControlMsg*>(&M)) {
    if (F->obj == nullptr) return;
    // The model hears the message before its value is read below.
    Gadgets::ToModel(F, M);
    if (Ct->id == Display::restore) {
      // One message may arrive once for each place that shows the field; the stamp limits the
      // fetch to the first arrival.
      if (Ct->stamp != F->stamp) {
        F->stamp = Ct->stamp;
        char name[32];
        Field(F, name, sizeof name);
        GetValue(F->obj, name, F->val, kValue);
      }
      F->selbeg = -1;
      F->carpos = -1;
      F->consistent = true;
    }
  } else if (auto* S = AS<Tavlin::SelectMsg*>(&M)) {
    // The newest selection wins: the field answers only if its own is later than the one the
    // message already carries.
    if (F->selbeg >= 0 && F->time > S->time) GetSelection(F, S->text, S->beg, S->end, S->time);
  } else if (auto* Cs = AS<Tavlin::ConsumeMsg*>(&M)) {
    // Without the stamp a field shown in two places would insert the stretch twice.
    if (F->carpos >= 0 && Cs->stamp != F->stamp) {
      F->stamp = Cs->stamp;
      ConsumeText(F, *Cs);
    }
  } else if (IS<Tavlin::RecallMsg>(M)) {
    if (F->carpos >= 0) {
      Recall(F, M.dlink);
      M.res = 0;
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    InputField(F, *I, x, y);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// The order in the file is version, value, colour, base data. Version 2 has no colour, and in
// version 3 a colour of 0 stands for the text background. An unknown version halts, because the
// reader could not tell where the base data begin.
void FieldFile(TextField F, Objects::FileMsg& M) {
  if (M.id == Objects::store) {
    Files::WriteNum(M.R, kFieldVersion);
    Files::WriteString(M.R, F->val);
    Files::WriteInt(M.R, F->col);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::load) {
    LONGINT version = 0;
    Files::ReadNum(M.R, version);
    if (version < 2 || version > kFieldVersion) HALT(kHaltVersion);
    Files::ReadString(M.R, F->val);
    if (version > 2) {
      Files::ReadInt(M.R, F->col);
      if (version == 3 && F->col == 0) F->col = Display3::textbackC;
    } else {
      F->col = Display3::textbackC;
    }
    Gadgets::framehandle(F, M);
    F->carpos = -1;
    F->selbeg = -1;
    F->consistent = true;
  }
}

// Distance from the leaving field at (fx, fy): rightwards on its level, then
// lower levels by their depth.
LONGINT Distance(INTEGER x, INTEGER y, INTEGER fx, INTEGER fy) {
  if (y == fy) return x >= fx ? static_cast<LONGINT>(x - fx) : kFar;
  if (y < fy) {
    const HUGEINT d = static_cast<HUGEINT>(fy - y) * 1000;
    return d < kFar ? static_cast<LONGINT>(d) : kFar - 1;
  }
  return kFar;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text field

void InitTextField(TextField F) {
  F->handle = &TextFieldHandler;
  F->val[0] = 0;
  F->W = 100;
  F->H = 20;
  // Negative values mean no selection and no caret throughout the field code.
  F->selbeg = -1;
  F->carpos = -1;
  F->consistent = true;
  F->col = Display3::textbackC;
}

void NewTextField() {
  auto* F = new TextFieldDesc();
  InitTextField(F);
  Objects::NewObj = F;
}

// An attribute the base handler does not know is answered with an empty string, so a reader of
// Field or Cmd gets a string and not a failure.
void ForceString(Display::Frame F, Objects::AttrMsg& M) {
  Gadgets::framehandle(F, M);
  if (M.res < 0) Answer(M, "");
}

void TextFieldAttr(TextField F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    for (const char* n : {"Value", "Color", "Field", "Cmd"}) M.Enum(n);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) Answer(M, "TextFields.NewTextField");
    else if (STREQ(M.name, "Value")) Answer(M, F->val);
    else if (STREQ(M.name, "Color")) Answer(M, F->col);
    else if (STREQ(M.name, "LineupHY")) Answer(M, kMargin);
    else if (STREQ(M.name, "Field") || STREQ(M.name, "Cmd")) ForceString(F, M);
    else Gadgets::framehandle(F, M);
  } else if (M.id == Objects::set) {
    if (STREQ(M.name, "Value")) {
      if (M.class_ != Objects::String) return;
      // Only the string changes: the model is not written, the field is not redrawn and consistent
      // stays as it is. A value of another class is refused by leaving res alone.
      COPY(M.s, F->val);
      M.res = 0;
    } else if (STREQ(M.name, "Color")) {
      if (M.class_ != Objects::Int) return;
      // Keeps the low 16 bits: 70000 becomes 4464.
      F->col = static_cast<INTEGER>(static_cast<uint16_t>(M.i));
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  }
}

// Yields the name of the model attribute that the field shows. An absent, non-string or empty
// Field attribute gives "Value".
void Field(TextField F, char* name, int cap) {
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Field", A.name);
  A.class_ = Objects::Inval;
  A.res = -1;
  Send(F, A);
  if (A.res >= 0 && A.class_ == Objects::String && A.s[0] != 0) COPY(A.s, name, cap);
  else COPY("Value", name, cap);
}

void GetValue(Objects::Object obj, const char* name, char* s, int cap) {
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY(name, A.name);
  A.class_ = Objects::Inval;
  A.res = -1;
  Send(obj, A);
  // The result is emptied before any test, so a model without the attribute, or with one that is
  // neither string nor number, yields "" instead of stale characters.
  s[0] = 0;
  if (A.res < 0) return;
  switch (A.class_) {
    case Objects::String: COPY(A.s, s, cap); break;
    case Objects::Int: Strings::IntToStr(A.i, s, cap); break;
    case Objects::Real: Strings::RealToStr(A.x, s, cap); break;
    case Objects::LongReal: Strings::RealToStr(A.y, s, cap); break;
    default: break;
  }
}

// The value goes out as a string whatever class the model uses, so the conversion is up to the
// model. A negative result means that it did not take the value.
INTEGER SetValue(Objects::Object obj, const char* name, const char* s, Objects::Object dlink) {
  Objects::AttrMsg A{};
  A.id = Objects::set;
  COPY(name, A.name);
  A.class_ = Objects::String;
  COPY(s, A.s);
  A.res = -1;
  A.dlink = dlink;
  Send(obj, A);
  return A.res;
}

// Commits an edit. With a model the value is written and an update announced; UpdateMsg then reads
// the value back and sets consistent, so a value the model refused or changed appears as the model
// holds it. Without a model the text is simply accepted. With nothing to commit the field is only
// redrawn, which makes a removed caret disappear.
void MakeConsistent(TextField F, Objects::Object dlink) {
  if (F->consistent) {
    Redraw(F);
  } else if (F->obj != nullptr) {
    char name[32];
    Field(F, name, sizeof name);
    SetValue(F->obj, name, F->val, dlink);
    F->start = 0;
    Gadgets::Update(F->obj);
  } else {
    F->consistent = true;
    Redraw(F);
  }
}

void UpdateMsg(TextField F, Gadgets::UpdateMsg& M) {
  Gadgets::ToModel(F, M);
  if (F->obj != nullptr && M.obj == F->obj) {
    // The first arrival redraws the field everywhere through UpdateTextField, so the same message
    // arriving by another path has nothing left to do.
    if (M.stamp == F->stamp) return;
    F->stamp = M.stamp;
    char name[32];
    Field(F, name, sizeof name);
    GetValue(F->obj, name, F->val, kValue);
    F->selbeg = -1;
    F->carpos = -1;
    F->consistent = true;
    UpdateTextField(F, -1);
    return;
  }
  // Here the field itself is among the updated objects, linked through slink. It refreshes its
  // value and leaves the drawing to the base handler.
  for (Objects::Object o = M.obj; o != nullptr; o = o->slink) {
    if (o != F) continue;
    if (F->obj != nullptr) {
      char name[32];
      Field(F, name, sizeof name);
      GetValue(F->obj, name, F->val, kValue);
    }
    F->consistent = true;
    F->selbeg = -1;
    F->carpos = -1;
    break;
  }
  Gadgets::framehandle(F, M);
}

void CopyTextField(Objects::CopyMsg& M, TextField F, TextField F1) {
  // Must come first: it settles which model F1 has, and the value below is read from that model,
  // which need not be F's. Text typed into F but not committed is therefore copied only when F1
  // has no model.
  Gadgets::CopyFrame(M, F, F1);
  COPY(F->val, F1->val);
  F1->col = F->col;
  F1->mask = F->mask;
  F1->carpos = -1;
  F1->selbeg = -1;
  if (F1->obj != nullptr) {
    char name[32];
    Field(F1, name, sizeof name);
    GetValue(F1->obj, name, F1->val, kValue);
  }
  F1->consistent = true;
}

void TextFieldHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<TextField>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    TextFieldAttr(F, *A);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    FieldFile(F, *Fi);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<TextFieldDesc>(F, *C, [&](TextFieldDesc* F1) {
      CopyTextField(*C, F, F1);
    });
  } else if (auto* Fm = AS<Display::FrameMsg*>(&M)) {
    FieldFrameMsg(F, *Fm);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// Repaints from character first on; the characters before it only move the pen. So first must not
// lie to the right of the old or the new caret, or the old caret would stay on the screen. A
// negative first also draws border and margin, with the border colours swapped while an edit is
// uncommitted. R must not be null.
void RestoreTextField(Display3::Mask R, TextField F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, LONGINT first) {
  Tavlin::RemoveMarks(x, y, w, h);
  if (first < 0) {
    if (F->consistent) Display3::Rect3D(R, Display3::bottomC, Display3::topC, x, y, w, h, 1, Display::replace);
    else Display3::Rect3D(R, Display3::topC, Display3::bottomC, x, y, w, h, 1, Display::replace);
    Display3::ReplConst(R, F->col, x + 1, y + 1, kMargin, h - 2, Display::replace);
  }
  {
    ClipBox keep(R);
    Display3::AdjustMask(R, x + 1, y + 1, w - 2, h - 2);
    INTEGER pen = static_cast<INTEGER>(x + kMargin);
    const INTEGER len = Length(F->val);
    for (INTEGER i = std::max<INTEGER>(F->start, 0); i < len; ++i) {
      INTEGER dx = 0, gx = 0, gy = 0, gw = 0, gh = 0;
      Display::Pattern pat = nullptr;
      Fonts::GetChar(Fonts::Default, Shown(F, i), dx, gx, gy, gw, gh, pat);
      if (i >= first) {
        // Each character clears its own cell before its glyph is drawn, so the field is never
        // blanked as a whole.
        Display3::ReplConst(R, F->col, pen, y + 1, dx, h - 2, Display::replace);
        if (pat != nullptr)
          Display3::CopyPattern(R, Display3::textC, pat, pen + gx, y + kMargin + gy, Display3::textmode);
      }
      pen = static_cast<INTEGER>(pen + dx);
      if (pen > x + w + 1000) break;  // far beyond the edge: nothing more can show
    }
    // Clears what is left up to the border, where characters of a longer value may still stand.
    if (pen < x + w - 1) Display3::ReplConst(R, F->col, pen, y + 1, x + w - 1 - pen, h - 2, Display::replace);
    if (F->carpos >= 0) {
      // The value may have been replaced by a shorter one since the caret was set.
      F->carpos = std::clamp<INTEGER>(F->carpos, 0, len);
      // Caret and highlight are inverted, so they go on last, over the finished characters.
      SetCaret(R, F, x, y, F->carpos);
    }
    if (F->selbeg >= 0) FlipSelection(R, F, x, y, F->selbeg, F->selend);
  }
  DrawSelected(R, F, x, y, w, h);
}

void PrintTextField(TextField F, Display::DisplayMsg& M) {
  using Gadgets::P;
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  const INTEGER x = M.x, y = M.y, w = P(F->W), h = P(F->H);
  Printer3::Rect3D(R, Display3::bottomC, Display3::topC, x, y, w, h, P(1), Display::replace);
  Printer3::ReplConst(R, F->col, x + P(1), y + P(1), w - P(2), h - P(2), Display::replace);
  if (R != nullptr) Display3::AdjustMask(R, x + P(1), y + P(1), w - P(2), h - P(2));
  char shown[kValue];
  const INTEGER len = Length(F->val);
  // Prints the value from its first character, however far the screen copy is scrolled, and
  // without caret or selection.
  for (INTEGER i = 0; i < len; ++i) shown[i] = static_cast<char>(Shown(F, i));
  shown[len] = 0;
  Printer3::String(R, Display3::textC, x + P(kMargin), y + P(kMargin), Fonts::Default, shown, Display::replace);
}

// ---------------------------------------------------------------------------
// Editing

INTEGER Length(const char* s) {
  INTEGER n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// cap counts the closing 0X, so with 64 a value of 63 characters is full and ch is dropped
// silently. A position outside the string is moved to its nearer end.
void InsertChar(int cap, char* s, INTEGER pos, CHAR ch) {
  const INTEGER len = Length(s);
  if (len >= cap - 1) return;
  if (pos < 0) pos = 0;
  if (pos > len) pos = len;
  // Starts one past the old end, so the 0X moves along: inserting c at 2 turns "abd" into "abcd".
  for (INTEGER i = static_cast<INTEGER>(len + 1); i > pos; --i) s[i] = s[i - 1];
  s[pos] = static_cast<char>(ch);
}

// The 0X moves down with the tail: position 1 turns "abc" into "ac". At the end of the string
// nothing happens.
void DeleteChar(int cap, char* s, INTEGER pos) {
  const INTEGER len = Length(s);
  if (len == 0 || pos > len || pos >= cap) return;
  if (pos < 0) pos = 0;
  for (INTEGER i = pos; i < len; ++i) s[i] = s[i + 1];
}

// Removes the characters from beg up to but not including end, after trimming the range to the
// string. Beg 1 and end 3 turn "abcdef" into "adef"; the last step of the loop copies the 0X.
void Delete(char* s, INTEGER beg, INTEGER end) {
  const INTEGER len = Length(s);
  if (beg < 0) beg = 0;
  if (end > len) end = len;
  if (beg >= end) return;
  for (INTEGER i = beg; i <= len - (end - beg); ++i) s[i] = s[i + (end - beg)];
}

// Gives the place relative to the frame's corner, not the screen. It adds up the widths from the
// first visible character, so a pos at or before start yields the margin and one past the end
// yields the end of the text.
void LocatePos(TextField F, INTEGER pos, INTEGER& cx, INTEGER& cy) {
  cx = kMargin;
  for (INTEGER i = std::max<INTEGER>(F->start, 0); i < pos && F->val[i] != 0; ++i)
    cx = static_cast<INTEGER>(cx + Advance(Shown(F, i)));
  cy = kMargin;
}

// Finds the character whose right edge is the first beyond mx. With x = 0 and characters 8 wide,
// mx = 12 gives the first visible character and mx = 13 the next. Left of the text it gives start,
// behind it the length.
INTEGER LocateChar(TextField F, INTEGER x, INTEGER mx) {
  INTEGER pen = static_cast<INTEGER>(x + kMargin);
  const INTEGER len = Length(F->val);
  for (INTEGER i = std::max<INTEGER>(F->start, 0); i < len; ++i) {
    pen = static_cast<INTEGER>(pen + Advance(Shown(F, i)));
    if (pen > mx) return i;
  }
  return len;
}

void UpdateTextField(TextField F, LONGINT beg) {
  F->slink = nullptr;
  TextFieldUpdateMsg U{};
  U.obj = F;
  U.beg = beg;
  // No single target, so that every place showing the field redraws; the receiver compares obj
  // with itself.
  U.F = nullptr;
  U.res = -1;
  Display::Broadcast(U);
}

// Changes the string or the caret and computes r, the first character to repaint, as the smaller
// of old and new caret, or -1 once the text scrolls. Keys without effect, such as Left at the
// start or Delete at the end, return before anything is redrawn.
void ConsumeChar(TextField F, CHAR ch, Objects::Object dlink) {
  const int k = ORD(ch);
  if (k == TAB || k == CR) {
    if (k == TAB) F->start = 0;  // Enter leaves the field scrolled where it is
    // The commit precedes the command, so Cmd already sees the new value in the model. The caret
    // is passed on last.
    MakeConsistent(F, dlink);
    Gadgets::ExecuteAttr(F, "Cmd", dlink, nullptr, nullptr);
    if (k == TAB) Pass(F, dlink);
    return;
  }
  const INTEGER len = Length(F->val);
  const INTEGER car = std::clamp<INTEGER>(F->carpos, 0, len);
  F->carpos = car;
  LONGINT r = 0;
  bool edit = false, move = false;
  if (Tavlin::IsBackspace(k)) {
    if (car <= 0) return;
    F->carpos = static_cast<INTEGER>(car - 1);
    DeleteChar(kValue, F->val, F->carpos);
    r = F->carpos;
    if (F->carpos < F->start) {
      // The caret stood at the left edge, so the text scrolls back by one: start and caret 3 both
      // become 2.
      --F->start;
      r = -1;
    }
    edit = true;
  } else if (k == keyDelete) {
    if (car >= len) return;
    DeleteChar(kValue, F->val, car);
    r = car;
    edit = true;
  } else if (k == keyHome) {
    if (car <= 0) return;
    F->carpos = 0;
    r = 0;
    if (F->start > 0) {
      F->start = 0;
      r = -1;
    }
    move = true;
  } else if (k == keyEnd) {
    if (car >= len) return;
    r = car;
    F->carpos = len;
    ScrollRight(F, r);
    move = true;
  } else if (k == Tavlin::keyRight) {
    if (car >= len) return;
    r = car;
    F->carpos = static_cast<INTEGER>(car + 1);
    ScrollRight(F, r);
    move = true;
  } else if (k == Tavlin::keyLeft) {
    if (car <= 0) return;
    F->carpos = static_cast<INTEGER>(car - 1);
    r = F->carpos;
    if (F->carpos < F->start) {
      --F->start;
      r = -1;
    }
    move = true;
  } else if (k >= 0x20) {
    // Key codes of 20X and above have to be tested before this branch, or they would be inserted
    // as text.
    if (len >= kValue - 1) return;
    InsertChar(kValue, F->val, car, ch);
    r = car;
    F->carpos = static_cast<INTEGER>(car + 1);
    ScrollRight(F, r);
    edit = true;
  } else {
    return;
  }
  // Typing does not replace the selected characters; only their highlight goes.
  DropSelection(F, r);
  if (edit) Inval(F, r);
  (void)move;
  UpdateTextField(F, r);
}

void TrackCaret(Display3::Mask R, TextField F, INTEGER x, INTEGER y) {
  // Leaves carpos at -1, so the first position found in the loop differs and the caret is drawn at
  // once.
  RemoveCaret(R, F, x, y);
  SET keys = 0, sum = 0;
  INTEGER X = 0, Y = 0;
  Input::Mouse(keys, X, Y);
  while (keys != 0) {
    sum |= keys;
    const INTEGER pos = LocateChar(F, x, X);
    if (pos != F->carpos) {
      Tavlin::FadeCursor(Tavlin::Mouse);
      // Inversion needs this order: erase at the old place, change carpos, then draw at the new
      // place.
      FlipCaret(R, F, x, y);
      F->carpos = pos;
      SetCaret(R, F, x, y, pos);
    }
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
    Input::Mouse(keys, X, Y);
  }
  // Reached with no caret when the key was already up at the first reading.
  if (F->carpos < 0) F->carpos = LocateChar(F, x, X);
  // Adding the middle key to the left one copies the current selection to the caret. Any other
  // combination only sets the caret.
  if (sum != (SETOF(Input::left) | SETOF(Input::middle))) {
    Redraw(F);
    return;
  }
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, time = 0;
  Tavlin::GetSelection(T, beg, end, time);
  if (time <= 0 || T == nullptr) return;
  // The old caret position serves as the first character to repaint, since the text to its left
  // does not change.
  LONGINT r = F->carpos;
  DropSelection(F, r);
  InsertStretch(F, T, beg, end, [](CHAR ch) { return (ORD(ch) >= 0x20 && ORD(ch) <= kLastInterclick) || ORD(ch) == TAB; });
  Inval(F, r);
  UpdateTextField(F, r);
}

void TrackSelection(Display3::Mask R, TextField F, INTEGER x, INTEGER y) {
  Tavlin::FadeCursor(Tavlin::Mouse);
  SET keys = 0, sum = 0;
  INTEGER X = 0, Y = 0;
  Input::Mouse(keys, X, Y);
  if (keys == 0) return;
  const INTEGER len = Length(F->val);
  // Behind the text the last character counts as hit. In an empty field the result is -1, which
  // makes the gesture invalid below.
  auto under = [&](INTEGER mx) {
    INTEGER p = LocateChar(F, x, mx);
    if (p >= len) p = static_cast<INTEGER>(len - 1);
    return p;
  };
  INTEGER p = under(X), anchor = p;
  // A second click on a selection of exactly one character extends it back to the start of the
  // value.
  if (F->selbeg >= 0 && F->selbeg == p && F->selend == p + 1) {
    RemoveSelection(R, F, x, y);
    anchor = 0;
  } else {
    RemoveSelection(R, F, x, y);
  }
  const bool valid = p >= 0 || anchor == 0;
  INTEGER c = p;
  if (valid) FlipSelection(R, F, x, y, anchor, static_cast<INTEGER>(c + 1));
  while (keys != 0) {
    sum |= keys;
    const INTEGER q = under(X);
    if (valid && q >= anchor && q != c) {
      // Only the difference is inverted. With c = 4, moving to q = 6 flips characters 5 and 6, and
      // moving to q = 3 flips character 4.
      FlipSelection(R, F, x, y, static_cast<INTEGER>(std::min(c, q) + 1), static_cast<INTEGER>(std::max(c, q) + 1));
      c = q;
    }
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
    Input::Mouse(keys, X, Y);
  }
  // Takes the tracking highlight off again; what is then drawn follows from selbeg and selend.
  if (valid) FlipSelection(R, F, x, y, anchor, static_cast<INTEGER>(c + 1));
  F->selbeg = -1;
  // Right alone selects; with the middle key the selection is also copied to the caret; with the
  // left key the range is deleted. Any other combination ends with no selection, the earlier one
  // included.
  const bool haveRange = valid && p >= 0 && c + 1 > anchor;
  if (haveRange && sum == SETOF(Input::right)) {
    F->selbeg = anchor;
    F->selend = static_cast<INTEGER>(c + 1);
    F->time = Tavlin::SelectionTime();
    Redraw(F);
  } else if (haveRange && sum == (SETOF(Input::right) | SETOF(Input::middle))) {
    F->selbeg = anchor;
    F->selend = static_cast<INTEGER>(c + 1);
    F->time = Tavlin::SelectionTime();
    Redraw(F);
    Tavlin::ConsumeMsg C{};
    LONGINT time = 0;
    // Set up and stamped just before, this field's selection is available to the request, and the
    // broadcast offers it to the frame with the caret.
    Tavlin::GetSelection(C.text, C.beg, C.end, time);
    C.F = nullptr;
    C.res = -1;
    if (time > 0 && C.text != nullptr) Display::Broadcast(C);
  } else if (haveRange && sum == (SETOF(Input::right) | SETOF(Input::left))) {
    // The caret moves here, so its present holder must give it up, and commit, before this field
    // takes it.
    if (F->carpos < 0) Tavlin::Defocus();
    Delete(F->val, std::max<INTEGER>(anchor, 0), std::min<INTEGER>(static_cast<INTEGER>(c + 1), len));
    F->carpos = std::max<INTEGER>(anchor, 0);
    F->consistent = false;
    UpdateTextField(F, -1);
  } else {
    Redraw(F);
  }
}

// Hands out a new text with the whole value, so beg and end keep their meaning as indices and the
// receiver cannot change the field through it.
void GetSelection(TextField F, Texts::Text& T, LONGINT& beg, LONGINT& end, LONGINT& time) {
  T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer w;
  Texts::OpenWriter(w);
  for (INTEGER i = 0; F->val[i] != 0; ++i) Texts::Write(w, Shown(F, i));
  Texts::Append(T, w.buf);
  beg = F->selbeg;
  end = F->selend;
  time = F->time;
}

// Text without a caret has no place to go, so the caller checks carpos. The value stays
// uncommitted until the field loses the caret or Enter or Tab is typed.
void ConsumeText(TextField F, Tavlin::ConsumeMsg& M) {
  LONGINT r = F->carpos;
  DropSelection(F, r);
  F->carpos = std::clamp<INTEGER>(F->carpos, 0, Length(F->val));
  InsertStretch(F, M.text, M.beg, M.end, &Printable);
  Inval(F, r);
  UpdateTextField(F, r);
}

// Feeds the recalled text through ConsumeChar as if typed, so a line end in it commits and runs
// Cmd, and a tab passes the caret on.
void Recall(TextField F, Objects::Object dlink) {
  Texts::Buffer B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  Texts::Recall(B);
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, B);
  char s[kValue];
  Attributes::TxtToStr(T, s);
  for (const char* p = s; *p != 0; ++p) {
    ConsumeChar(F, static_cast<CHAR>(*p), dlink);
    if (F->carpos < 0) break;  // committed and lost the caret, or passed it on
  }
}

// Works in two rounds through the parent in dlink. In the first, F itself reports its absolute
// position; in the second, the other fields compete for the smallest Distance from it. Nothing
// wraps around: if no field lies to the right or below, chosen stays null and F is left as it is.
void Pass(TextField F, Objects::Object dlink) {
  Objects::Object parent = dlink;
  if (parent == nullptr || parent->handle == nullptr) return;
  PassFocusMsg P{};
  P.F = F;
  P.from = F;
  P.res = -1;
  Send(parent, P);
  const INTEGER X0 = P.X0, Y0 = P.Y0;
  P = PassFocusMsg{};
  P.F = nullptr;
  P.dlink = nullptr;
  P.res = -1;
  P.from = F;
  P.X0 = X0;
  P.Y0 = Y0;
  // A place far below, whose distance is large but under kFar. A field to the right or lower beats
  // it, while one that yields kFar cannot.
  P.bestX = 32767;
  P.bestY = -32768;
  Send(parent, P);
  auto* chosen = AS<TextField>(P.chosen);
  if (chosen == nullptr) return;
  if (F->carpos >= 0) {
    F->carpos = -1;
    Redraw(F);
  }
  chosen->carpos = 0;
  chosen->start = 0;
  Redraw(chosen);
}

void passFocusMsg(TextField F, PassFocusMsg& M) {
  const INTEGER cx = static_cast<INTEGER>(F->X + M.x), cy = static_cast<INTEGER>(F->Y + M.y);
  if (M.F == F) {
    M.X0 = cx;
    M.Y0 = cy;
    return;
  }
  if (M.F != nullptr || M.from == F) return;
  // The comparison is strict, so of two equally distant fields the one asked first is kept. Fields
  // on the same lower level are equal in this sense, whatever their x.
  if (Distance(cx, cy, M.X0, M.Y0) < Distance(M.bestX, M.bestY, M.X0, M.Y0)) {
    M.chosen = F;
    M.bestX = cx;
    M.bestY = cy;
  }
}

// ---------------------------------------------------------------------------
// Caption

namespace {

bool IsFont(Objects::Library lib) { return AS<Fonts::Font>(lib) != nullptr; }

Texts::Text NewText() {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  return T;
}

// The glyph of ch in the library of a text character, or false.
bool Glyph(Objects::Library lib, CHAR ch, INTEGER& dx, INTEGER& gx, INTEGER& gy, Display::Pattern& pat) {
  auto* f = AS<Fonts::Font>(lib);
  if (f == nullptr) return false;
  INTEGER w = 0, h = 0;
  pat = nullptr;
  dx = 0;
  Fonts::GetChar(f, ch, dx, gx, gy, w, h, pat);
  return pat != nullptr || dx != 0;
}

// The product is formed in HUGEINT because a length times the unit can exceed a LONGINT.
LONGINT PrinterToScreen(LONGINT n) {
  if (Display::Unit <= 0) return n;
  return static_cast<LONGINT>(DIV<HUGEINT>(static_cast<HUGEINT>(n) * Printer::Unit, Display::Unit));
}

void CaptionFile(Caption F, Objects::FileMsg& M) {
  if (M.id == Objects::store) {
    Files::WriteNum(M.R, kCaptionVersion);
    Files::WriteNum(M.R, F->underlined ? 1 : 0);
    LONGINT len = 0;
    Files::File f = Files::Base(M.R);
    const LONGINT pos = Files::Pos(M.R);
    // Writes straight into the file and not through the rider, so the rider is then moved past the
    // len bytes written.
    Texts::Store(F->text, f, pos, len);
    Files::Set(M.R, f, pos + len);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::load) {
    LoadCaption(F, M);
    INTEGER w = 0, h = 0, n = 0;
    // The size comes from the loaded text and replaces the one in the base data, as the fonts may
    // measure differently here.
    CalcSize(F, w, h, n, true);
    F->W = w;
    F->H = h;
  }
}

// The text block after the tag, loaded into the caption's text.
void LoadBlock(Caption F, Objects::FileMsg& M) {
  Files::File f = Files::Base(M.R);
  LONGINT len = 0;
  Texts::Text T = NewText();
  Texts::Load(T, f, Files::Pos(M.R), len);
  F->text = T;
  // Load reads at a file position, so the rider has to be advanced by hand to the data behind the
  // block.
  Files::Set(M.R, f, Files::Pos(M.R) + len);
}

// In this form the base data come first, then the colour (version 3 only), the key of the font
// name in the library's dictionary, and the characters up to 0X. If the font is not found, the
// writer keeps the font it has.
void LoadInline(Caption F, Objects::FileMsg& M, LONGINT version) {
  Gadgets::framehandle(F, M);
  INTEGER col = 15, key = 0;
  if (version == 3) Files::ReadInt(M.R, col);
  Files::ReadInt(M.R, key);
  char name[32] = {};
  if (F->lib != nullptr) Objects::GetName(F->lib->dict, key, name, sizeof name);
  if (STREQ(name, "Elektra.Scn.Fnt")) COPY("Electra.Scn.Fnt", name);
  Objects::Library fnt = name[0] != 0 ? Objects::ThisStoredLibrary(name) : nullptr;
  if (fnt != nullptr) Texts::SetFont(W, fnt);
  Texts::SetColor(W, static_cast<BYTE>(col & 0xFF));
  CHAR ch = 0;
  Files::Read(M.R, ch);
  while (ch != 0 && !M.R.eof) {
    Texts::Write(W, ch);
    Files::Read(M.R, ch);
  }
  Texts::Text T = NewText();
  Texts::Append(T, W.buf);
  F->text = T;
  Texts::SetFont(W, Fonts::Default);
  Texts::SetColor(W, 15);
  F->state |= SETOF(Gadgets::fixedSize) | SETOF(Gadgets::transparent);
}

void CaptionLink(Caption F, Objects::LinkMsg& M) {
  if (STREQ(M.name, "Model") && M.id == Objects::get) {
    M.obj = F->text;
    M.res = 0;
  } else if (STREQ(M.name, "Model") && M.id == Objects::set && IS<Texts::TextDesc>(M.obj)) {
    F->text = static_cast<Texts::Text>(M.obj);
    M.res = 0;
    Update(F);
  } else {
    Gadgets::framehandle(F, M);
  }
}

void ChangeFont(Texts::Text T, const char* name) {
  // GetFont gives this word for a text in several fonts; it names no font to set.
  if (STREQ(name, "mixed")) return;
  Fonts::Font f = Fonts::This(name);
  if (f != nullptr && T->len > 0) Texts::ChangeLooks(T, 0, T->len, SETOF(Texts::font), f, 0, 0);
}

// Whether an object of the stretch beg..end of T holds F, or is F: put into
// F's text, it would make the caption hold itself.
bool HoldsCaption(Caption F, Texts::Text T, LONGINT beg, LONGINT end) {
  Texts::Finder fd;
  Objects::Object o = nullptr;
  Texts::OpenFinder(fd, T, beg);
  for (;;) {
    // Taken before the call, since this is the position of the object that FindObj is about to
    // return.
    const LONGINT at = fd.pos;
    Texts::FindObj(fd, o);
    if (fd.eot || at >= end) return false;
    if (at >= beg && Gadgets::Recursive(F, o)) return true;
  }
}

// Appends (or inserts at the end, as the gesture does) a copy of the stretch
// beg..end of T to F's text, unless the stretch holds the caption.
void TakeStretch(Caption F, Texts::Text T, LONGINT beg, LONGINT end, bool insert) {
  if (HoldsCaption(F, T, beg, end)) {
    Texts::Writer w;
    Texts::OpenWriter(w);
    Texts::WriteString(w, "Not allowed, will cause recursive structures");
    Texts::WriteLn(w);
    Report::ToLog(w);
    return;
  }
  Texts::Buffer B = new Texts::BufDesc();
  Texts::OpenBuf(B);
  // The stretch is copied into a buffer, so its source stays unchanged and may even be F's own
  // text.
  Texts::Save(T, beg, end, B);
  if (insert) {
    Texts::Insert(F->text, F->text->len, B);
  } else {
    Texts::Append(F->text, B);
  }
}

// The looks of the first character of T that comes from a font; false when
// none does (objects only), which gives no looks to take.
bool FirstLooks(Texts::Text T, Objects::Library& lib, BYTE& col, SHORTINT& voff) {
  Texts::Reader rd;
  Texts::OpenReader(rd, T, 0);
  for (LONGINT i = 0; i < T->len; ++i) {
    CHAR ch = 0;
    Texts::Read(rd, ch);
    if (IsFont(rd.lib)) {
      lib = rd.lib;
      col = rd.col;
      voff = rd.voff;
      return true;
    }
  }
  return false;
}

// Decides only after all keys are up. Left with right gives the selected text the looks of this
// caption; left with middle adds the selection to the caption; otherwise the caption takes the
// focus, unless it is locked or has it already.
void TrackCaption(Caption F, Tavlin::InputMsg& I) {
  SET sum = I.keys;
  do {
    Effects::TrackMouse(I.keys, I.X, I.Y, Effects::Arrow);
    sum |= I.keys;
  } while (I.keys != 0);
  I.res = 0;
  Texts::Text T = nullptr;
  LONGINT beg = 0, end = 0, time = 0;
  if (sum == (SETOF(Input::left) | SETOF(Input::right))) {
    Tavlin::GetSelection(T, beg, end, time);
    if (time < 0 || T == nullptr) return;
    Objects::Library lib = nullptr;
    BYTE col = 0;
    SHORTINT voff = 0;
    if (!FirstLooks(F->text, lib, col, voff)) return;
    Texts::ChangeLooks(T, beg, end, SETOF(Texts::font) | SETOF(Texts::color) | SETOF(Texts::offset), lib, col, voff);
  } else if (sum == (SETOF(Input::left) | SETOF(Input::middle))) {
    Tavlin::GetSelection(T, beg, end, time);
    if (time < 0 || T == nullptr) return;
    TakeStretch(F, T, beg, end, true);
  } else if (!F->focused && !Gadgets::IsLocked(F, I.dlink)) {
    // The previous holder must hear the defocus before focused is set, or this caption would lose
    // the focus again at once.
    Tavlin::Defocus();
    F->focused = true;
    Gadgets::Update(F);
  }
}

void CaptionFrameMsg(Caption F, Display::FrameMsg& M) {
  if (M.F != nullptr && M.F != F) return;
  const INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) {
      PrintCaption(F, *D);
    } else if (D->device == Display::screen && (D->F == nullptr || D->id == Display::full || D->id == Display::area)) {
      Display3::Mask R = MaskOf(F, x, y, D->dlink);
      if (R == nullptr) return;
      if (D->F == F && D->id == Display::area)
        Display3::AdjustMask(R, static_cast<INTEGER>(x + D->u), static_cast<INTEGER>(y + F->H - 1 + D->v), D->w, D->h);
      RestoreCaption(F, R, x, y, F->W, F->H);
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (I->id == Tavlin::consume && F->focused) {
      ConsumeCh(F, I->ch, I->fnt, I->col, I->voff);
      I->res = 0;
    } else if (I->id == Tavlin::track && I->keys == SETOF(Input::left) &&
               Effects::Inside(I->X, I->Y, x, y, F->W, F->H)) {
      TrackCaption(F, *I);
    } else if (!IN(Gadgets::selected, F->state)) {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* U = AS<Texts::UpdateMsg*>(&M)) {
    // Every change of the text ends here, so ConsumeCh and TakeStretch alter the text and do no
    // drawing themselves.
    if (U->text == F->text) Update(F);
  } else if (auto* S = AS<Tavlin::SelectMsg*>(&M)) {
    // A selected caption offers its whole text as the selection, unless the message already
    // carries a newer one.
    if (S->id == Tavlin::get && IN(Gadgets::selected, F->state) && F->time > S->time) {
      S->text = F->text;
      S->beg = 0;
      S->end = F->text->len;
      S->time = F->time;
    }
  } else if (auto* C = AS<Tavlin::ConsumeMsg*>(&M)) {
    if (F->focused && C->text != nullptr) {
      TakeStretch(F, C->text, C->beg, C->end, false);
      C->res = 0;
    }
  } else if (auto* Ct = AS<Tavlin::ControlMsg*>(&M)) {
    if ((Ct->id == Tavlin::defocus || Ct->id == Tavlin::neutralize) && F->focused) {
      F->focused = false;
      Gadgets::Update(F);
    }
  } else if (auto* Sel = AS<Display::SelectMsg*>(&M)) {
    // One less than the selection time lets a text selection made at that very time win. When
    // deselected, -1 is older than any valid time.
    F->time = Sel->id == Display::select ? Tavlin::SelectionTime() - 1 : -1;
    Gadgets::framehandle(F, M);
  } else {
    Gadgets::framehandle(F, M);
  }
}

}  // namespace

void InitCaption(Caption F, Texts::Text T) {
  F->state = SETOF(Gadgets::fixedSize) | SETOF(Gadgets::transparent);
  F->text = T;
  F->handle = &CaptionHandler;
  INTEGER w = 5, h = 5, n = 0;
  // CalcSize reads the text, so F->text must be set before this call.
  CalcSize(F, w, h, n, true);
  F->W = w;
  F->H = h;
}

void NewCaption() {
  auto* F = new CaptionDesc();
  InitCaption(F, NewText());
  Objects::NewObj = F;
}

// Wraps the text found in Objects::NewObj, or an empty one if something else is there, and leaves
// the caption there in its place.
void MakeCaption() {
  auto* F = new CaptionDesc();
  F->W = 5;
  F->H = 5;
  auto* T = AS<Texts::Text>(Objects::NewObj);
  InitCaption(F, T != nullptr ? T : NewText());
  F->focused = true;
  Objects::NewObj = F;
}

// Compares libraries, not names, so an object embedded between characters also makes the result
// "mixed". An empty text reports the default font.
void GetFont(Texts::Text T, char* name, int cap) {
  COPY(Fonts::Default->name, name, cap);
  if (T == nullptr || T->len == 0) return;
  Texts::Reader rd;
  Texts::OpenReader(rd, T, 0);
  CHAR ch = 0;
  Texts::Read(rd, ch);
  Objects::Library first = rd.lib;
  for (LONGINT i = 1; i < T->len; ++i) {
    Texts::Read(rd, ch);
    if (rd.lib != first) {
      COPY("mixed", name, cap);
      return;
    }
  }
  if (first != nullptr) COPY(first->name, name, cap);
}

void CaptionAttributes(Caption F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    for (const char* n : {"Value", "Font", "Cmd", "Underlined"}) M.Enum(n);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      Answer(M, "TextFields.NewCaption");
    } else if (STREQ(M.name, "Value")) {
      M.class_ = Objects::String;
      Attributes::TxtToStr(F->text, M.s);
      M.res = 0;
    } else if (STREQ(M.name, "LineupHY")) {
      Answer(M, 1 + (Fonts::Default->minY < 0 ? -Fonts::Default->minY : Fonts::Default->minY));
    } else if (STREQ(M.name, "Cmd")) {
      ForceString(F, M);
    } else if (STREQ(M.name, "Underlined")) {
      M.class_ = Objects::Bool;
      M.b = F->underlined;
      M.res = 0;
    } else if (STREQ(M.name, "Font")) {
      M.class_ = Objects::String;
      GetFont(F->text, M.s, sizeof M.s);
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (M.id == Objects::set) {
    if (STREQ(M.name, "Value")) {
      if (M.class_ != Objects::String) return;
      char old[64];
      Attributes::TxtToStr(F->text, old);
      M.res = 0;
      // Only as many characters as fit old are compared. An equal value causes no new text and no
      // redraw.
      if (STREQ(old, M.s)) return;
      char font[32];
      GetFont(F->text, font, sizeof font);
      Texts::Text T = nullptr;
      Attributes::StrToTxt(M.s, T);
      // The caption gets a new text instead of an edit of the old one, so other frames showing the
      // old text keep it. The font is carried over if it was the same throughout.
      F->text = T;
      ChangeFont(T, font);
      Update(F);
    } else if (STREQ(M.name, "Underlined")) {
      if (M.class_ != Objects::Bool) return;
      F->underlined = M.b;
      M.res = 0;
    } else if (STREQ(M.name, "Font")) {
      if (M.class_ != Objects::String) return;
      // The looks change inside the shared text, and its update message resizes the caption.
      ChangeFont(F->text, M.s);
      M.res = 0;
    } else if (STREQ(M.name, "Color")) {
      if (M.class_ != Objects::Int) return;
      if (F->text->len > 0)
        Texts::ChangeLooks(F->text, 0, F->text->len, SETOF(Texts::color), nullptr, static_cast<BYTE>(M.i & 0xFF), 0);
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  }
}

// Delivers printer pixels. Without a metric for the font the screen sizes are scaled by P. With a
// null font the results stay as the caller set them.
void Lookup(Fonts::Font fnt, CHAR ch, INTEGER& minY, INTEGER& maxY, INTEGER& dx) {
  if (fnt == nullptr) return;
  if (fnt != lastfont) {
    lastfont = fnt;
    lastlib = Printer::GetMetric(fnt);
  }
  INTEGER d = 0, x = 0, y = 0, w = 0, h = 0;
  Display::Pattern pat = nullptr;
  if (lastlib != nullptr) {
    Fonts::GetChar(lastlib, ch, d, x, y, w, h, pat);
    minY = lastlib->minY;
    maxY = lastlib->maxY;
    dx = d;
  } else {
    Fonts::GetChar(fnt, ch, d, x, y, w, h, pat);
    minY = Gadgets::P(fnt->minY);
    maxY = Gadgets::P(fnt->maxY);
    dx = Gadgets::P(d);
  }
}

// Measures the text for screen and printer in one pass and returns the kind asked for, with the
// baselines in linebuf. Embedded objects are skipped, and lines beyond MaxLines are not measured.
// An empty text gives 5 by 5 and no lines, so callers must not use linebuf then.
void CalcSize(Caption F, INTEGER& w, INTEGER& h, INTEGER& lines, BOOLEAN screen) {
  w = 5;
  h = 5;
  lines = 0;
  if (F->text == nullptr || F->text->len == 0) return;
  HUGEINT width = 0, height = 0, pwidth = 0, pheight = 0, lw = 0, plw = 0;
  INTEGER asc = 0, dsc = 0, pasc = 0, pdsc = 0;
  HUGEINT off = 0, poff = 0;
  Objects::Library prev = nullptr;
  Fonts::Font lastFont = Fonts::Default;
  // Ends a line. Two lines with ascent 9 and descent 3 get the baselines -9 and -21 and a height
  // of 24. The baseline must be taken before off moves down.
  auto close = [&] {
    const HUGEINT base = screen ? off - asc : poff - pasc;
    linebuf[lines] = static_cast<INTEGER>(std::clamp<HUGEINT>(base, -32768, 32767));
    off -= asc + dsc;
    poff -= pasc + pdsc;
    ++lines;
    height += asc + dsc;
    pheight += pasc + pdsc;
    width = std::max(width, lw);
    pwidth = std::max(pwidth, plw);
    lw = plw = 0;
    asc = dsc = pasc = pdsc = 0;
    prev = nullptr;
  };
  Texts::Reader rd;
  Texts::OpenReader(rd, F->text, 0);
  CHAR ch = 0;
  bool open = false;
  for (LONGINT i = 0; i < F->text->len && lines < MaxLines; ++i) {
    Texts::Read(rd, ch);
    auto* fnt = AS<Fonts::Font>(rd.lib);
    INTEGER dx = 0, gx = 0, gy = 0;
    Display::Pattern pat = nullptr;
    if (fnt == nullptr || !Glyph(fnt, ch, dx, gx, gy, pat)) continue;
    lastFont = fnt;
    open = true;
    INTEGER pmin = 0, pmax = 0, pdx = 0;
    Lookup(fnt, ch, pmin, pmax, pdx);
    lw += dx;
    plw += pdx;
    // Ascent and descent belong to the font, so they are looked at only where the font changes.
    // Resetting prev at a line end makes the next line start afresh.
    if (rd.lib != prev) {
      asc = std::max<INTEGER>(asc, fnt->maxY);
      dsc = std::max<INTEGER>(dsc, static_cast<INTEGER>(fnt->minY < 0 ? -fnt->minY : fnt->minY));
      pasc = std::max<INTEGER>(pasc, pmax);
      pdsc = std::max<INTEGER>(pdsc, static_cast<INTEGER>(pmin < 0 ? -pmin : pmin));
      prev = rd.lib;
    }
    if (ORD(ch) == CR) {
      close();
      open = false;
    }
  }
  (void)lastFont;
  // Closes a last line without a line end. A text of objects only still gets one line, so
  // linebuf[0] is valid for the drawing.
  if (lines < MaxLines && (open || lines == 0)) close();
  if (screen) {
    // The frame also holds the printed text, scaled back to the screen, with one pixel to make up
    // for the division.
    width = std::max<HUGEINT>(width, PrinterToScreen(static_cast<LONGINT>(pwidth)) + 1);
    height = std::max<HUGEINT>(height, PrinterToScreen(static_cast<LONGINT>(pheight)) + 1);
  } else {
    width = pwidth;
    height = pheight;
  }
  w = static_cast<INTEGER>(std::min<HUGEINT>(width, 32767));
  h = static_cast<INTEGER>(std::min<HUGEINT>(height, 32767));
}

// Keeps the top edge in place while the height changes. With Y = 10, H = 12 and h = 24 the new Y
// is -2 and the top stays at 22.
void Update(Caption F) {
  INTEGER w = 0, h = 0, n = 0;
  CalcSize(F, w, h, n, true);
  if (w == F->W && h == F->H) {
    Gadgets::Update(F);
    return;
  }
  const INTEGER oldW = F->W, oldH = F->H;
  Display::ModifyMsg M{};
  M.F = F;
  M.id = Display::move;
  M.mode = Display::display;
  M.X = F->X;
  M.Y = static_cast<INTEGER>(F->Y + F->H - h);
  M.W = w;
  M.H = h;
  M.dX = 0;
  M.dY = static_cast<INTEGER>(M.Y - F->Y);
  M.dW = static_cast<INTEGER>(w - F->W);
  M.dH = static_cast<INTEGER>(h - F->H);
  M.res = -1;
  Display::Broadcast(M);
  // Nobody carried out the move, as for a caption not on display, so the new place is set
  // directly. The old mask no longer fits the size and is dropped.
  if (F->W == oldW && F->H == oldH) {
    F->Y = M.Y;
    F->W = w;
    F->H = h;
    F->mask = nullptr;
  }
}

void RestoreCaption(Caption F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  if (F->focused) {
    Display3::Rect(R, Display3::red, Display::solid, x, y, w, h, 1, Display::replace);
    Display3::ReplConst(R, 0, x + 1, y + 1, w - 2, h - 2, Display::replace);
  }
  if (F->text == nullptr || F->text->len == 0) {
    // An empty caption has nothing to show, so an outline marks where it is.
    if (!F->focused) Display3::Rect(R, 15, Display::solid, x, y, w, h, 1, Display::replace);
    DrawSelected(R, F, x, y, w, h);
    return;
  }
  INTEGER cw = 0, chh = 0, lines = 0;
  // Needed for the baselines even though the size is known: linebuf may hold those of another
  // caption, or printer values.
  CalcSize(F, cw, chh, lines, true);
  int line = 0;
  INTEGER base = static_cast<INTEGER>(y + h + linebuf[0]), pen = x;
  Texts::Reader rd;
  Texts::OpenReader(rd, F->text, 0);
  CHAR ch = 0;
  Fonts::Font last = Fonts::Default;
  // Called at the end of a line, when the pen gives the line's width.
  auto underline = [&](Fonts::Font f) {
    if (F->underlined)
      Display3::Line(R, 15, Display::grey1, x - 1, base + f->minY, pen + 1, base + f->minY, 1, Display::replace);
  };
  for (LONGINT i = 0; i < F->text->len; ++i) {
    Texts::Read(rd, ch);
    auto* fnt = AS<Fonts::Font>(rd.lib);
    if (fnt == nullptr) continue;
    last = fnt;
    if (ORD(ch) == CR) {
      underline(fnt);
      // A line that CalcSize did not record has no baseline, so drawing ends. Resetting the pen
      // prevents the underline after the loop.
      if (++line >= lines || line >= MaxLines) {
        pen = x;
        break;
      }
      base = static_cast<INTEGER>(y + h + linebuf[line]);
      pen = x;
      continue;
    }
    INTEGER dx = 0, gx = 0, gy = 0;
    Display::Pattern pat = nullptr;
    if (!Glyph(fnt, ch, dx, gx, gy, pat)) continue;
    if (pat != nullptr) Display3::CopyPattern(R, rd.col, pat, pen + gx, base + gy, Display3::textmode);
    pen = static_cast<INTEGER>(pen + dx);
  }
  if (pen != x) underline(last);
  DrawSelected(R, F, x, y, w, h);
}

void PrintCaption(Caption F, Display::DisplayMsg& M) {
  using Gadgets::P;
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  if (F->text == nullptr || F->text->len == 0) return;
  INTEGER w = 0, h = 0, lines = 0;
  // With screen = false the baselines are in printer pixels, to match the scaled frame height
  // added to them below.
  CalcSize(F, w, h, lines, false);
  const INTEGER x = M.x;
  int line = 0;
  INTEGER base = static_cast<INTEGER>(M.y + P(F->H) + linebuf[0]), pen = x, runX = x;
  char run[kRun];
  int n = 0;
  Fonts::Font runFont = nullptr, last = Fonts::Default;
  BYTE runCol = 0;
  // Prints the collected characters at the place where the run began. It must be called before the
  // pen moves on and before font, colour or baseline change, since it uses their old values.
  auto flush = [&] {
    if (n > 0 && runFont != nullptr) {
      run[n] = 0;
      Printer3::String(R, runCol, runX, base, runFont, run, Display::paint);
    }
    n = 0;
    runX = pen;
  };
  auto underline = [&](Fonts::Font f) {
    if (F->underlined)
      Printer3::Line(R, 15, Display::grey1, x - 1, base + P(f->minY), pen + 1, base + P(f->minY), 1, Display::replace);
  };
  Texts::Reader rd;
  Texts::OpenReader(rd, F->text, 0);
  CHAR ch = 0;
  for (LONGINT i = 0; i < F->text->len; ++i) {
    Texts::Read(rd, ch);
    auto* fnt = AS<Fonts::Font>(rd.lib);
    if (fnt == nullptr) continue;
    last = fnt;
    if (ORD(ch) == CR) {
      flush();
      underline(fnt);
      if (++line >= lines || line >= MaxLines) {
        pen = x;
        break;
      }
      base = static_cast<INTEGER>(M.y + P(F->H) + linebuf[line]);
      pen = runX = x;
      continue;
    }
    // A long run of one look is split where the buffer is full.
    if (fnt != runFont || rd.col != runCol || n == kRun - 1) {
      flush();
      runFont = fnt;
      runCol = rd.col;
    }
    INTEGER pmin = 0, pmax = 0, pdx = 0;
    // The pen advances by the printer widths, so the next run begins where the printed glyphs end.
    Lookup(fnt, ch, pmin, pmax, pdx);
    run[n++] = static_cast<char>(ch);
    pen = static_cast<INTEGER>(pen + pdx);
  }
  flush();
  if (pen != x) underline(last);
}

void CopyCaption(Objects::CopyMsg& M, Caption from, Caption to) {
  Gadgets::CopyFrame(M, from, to);
  // The focus stays with the original, so the copy does not receive typed characters as well.
  to->focused = false;
  to->underlined = from->underlined;
  // The copy gets its own text whatever kind of copy is asked for, so editing one caption leaves
  // the other alone.
  to->text = NewText();
  if (from->text != nullptr && from->text->len > 0) {
    Texts::Buffer B = new Texts::BufDesc();
    Texts::OpenBuf(B);
    Texts::Save(from->text, 0, from->text->len, B);
    // The new text is no frame's yet: the display is not told of its filling,
    // which would send every frame a message for each caption copied.
    struct Unannounced {
      Display::BroadcastProc saved = Display::Broadcast;
      Unannounced() { Display::Broadcast = nullptr; }
      ~Unannounced() { Display::Broadcast = saved; }
    } quiet;
    Texts::Append(to->text, B);
  }
}

// Edits only at the end of the text. A new character takes font and colour from the last one, or
// those of the message if the text is empty or ends in an object; the offset is the message's in
// either case.
void ConsumeCh(Caption F, CHAR ch, Objects::Library fnt, SHORTINT col, SHORTINT voff) {
  Texts::Text T = F->text;
  if (Tavlin::IsBackspace(ORD(ch))) {
    if (T->len > 0) Texts::Delete(T, T->len - 1, T->len);
    return;
  }
  if (ORD(ch) < 0x20 && ORD(ch) != TAB && ORD(ch) != CR) return;
  Objects::Library lib = fnt;
  BYTE c = static_cast<BYTE>(col);
  if (T->len > 0) {
    Texts::Reader rd;
    Texts::OpenReader(rd, T, T->len - 1);
    CHAR last = 0;
    Texts::Read(rd, last);
    if (IsFont(rd.lib)) {
      lib = rd.lib;
      c = rd.col;
    }
  }
  if (lib == nullptr) lib = Fonts::Default;
  Texts::SetFont(W, lib);
  Texts::SetColor(W, c);
  Texts::SetOffset(W, voff);
  Texts::Write(W, ch);
  Texts::Append(T, W.buf);
}

// Versions 4 and 5 hold a text block and then the base data, with the underline flag in front in
// 5. In 2 and 3 the tag tells a block from an inline string. Anything else halts, as the position
// in the file would be lost.
void LoadCaption(Caption F, Objects::FileMsg& M) {
  LONGINT version = 0;
  Files::ReadNum(M.R, version);
  if (version == 4 || version == 5) {
    if (version == 5) {
      LONGINT u = 0;
      Files::ReadNum(M.R, u);
      F->underlined = u == 1;
    }
    CHAR tag = 0;
    Files::Read(M.R, tag);
    if (tag != Texts::TextBlockId) HALT(kHaltVersion);
    LoadBlock(F, M);
    Gadgets::framehandle(F, M);
  } else if (version == 2 || version == 3) {
    CHAR tag = 0;
    Files::Read(M.R, tag);
    if (tag == 1 || tag == Texts::TextBlockId) {
      LoadBlock(F, M);
      Gadgets::framehandle(F, M);
    } else if (tag == 2) {
      LoadInline(F, M, version);
    } else {
      HALT(kHaltVersion);
    }
  } else {
    HALT(kHaltVersion);
  }
  if (F->text == nullptr) F->text = NewText();
}

void CaptionHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Caption>(obj);
  if (F == nullptr) return;
  // Gives every caption a text before a message is handled, so the functions behind it may use
  // F->text without a test.
  if (F->text == nullptr) F->text = NewText();
  if (auto* Fm = AS<Display::FrameMsg*>(&M)) {
    CaptionFrameMsg(F, *Fm);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    CaptionAttributes(F, *A);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    CaptionLink(F, *L);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    CaptionFile(F, *Fi);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<CaptionDesc>(F, *C, [&](CaptionDesc* N) {
      CopyCaption(*C, F, N);
    });
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---------------------------------------------------------------------------
// Module

void Body() {
  if (done) return;
  done = true;
  // The imported modules come first: the writer opened below needs the texts and fonts ready.
  Gadgets::Body();
  Display3::Body();
  Effects::Body();
  Printer::Body();
  Printer3::Body();
  Fonts::Body();
  Texts::Body();
  Strings::Body();
  Attributes::Body();
  invTF = 1;
  W = Texts::Writer{};
  Texts::OpenWriter(W);
  for (INTEGER& l : linebuf) l = 0;
  // Empties the cache, so the first Lookup fetches a metric.
  lastfont = lastlib = nullptr;
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"NewTextField", &NewTextField}, {"NewCaption", &NewCaption}, {"MakeCaption", &MakeCaption}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  // MakeCaption is a command but no generator: it works on the object it finds in NewObj.
  static const char* const generators[] = {"NewTextField", "NewCaption"};
  return GeneratorLookup(name, generators);
}

}  // namespace TextFields
