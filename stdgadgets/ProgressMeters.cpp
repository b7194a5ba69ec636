/*
 * Draws an integer as the filled part of a bar and keeps it in step with an optional model object.
 * FrameHandler sorts the messages; a display message leads through Draw to Restore, or to Print on
 * paper, and both take the bar from Geometry, the tick values from Steps and the two fills from
 * DrawBar. New values enter through ApplyValue, which clamps them, whether a Value attribute is
 * set or UpdateValue asks the model. A change of value redraws the bar alone; marks, labels and
 * outline wait for a full redraw.
 */
#include "stdgadgets/ProgressMeters.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Messages.hpp"
#include "texts/Strings.hpp"

namespace ProgressMeters {

namespace {

using Messages::Answer;
using Messages::AnswerBool;

using Messages::Send;

bool done;
constexpr INTEGER kVersion = 0;
constexpr int kHaltVersion = 99;
// One pixel of outline on either side leaves 200 of the 202 for a bar without labels.
constexpr INTEGER kWidth = 202, kMargin = 8;



INTEGER FontHeight() { return Fonts::Default != nullptr ? Fonts::Default->height : 0; }

INTEGER LabelWidth(LONGINT v, INTEGER* dsr = nullptr) {
  char s[16];
  Strings::IntToStr(v, s);
  INTEGER w = 0, h = 0, d = 0;
  Display3::StringSize(s, Fonts::Default, w, h, d);
  if (dsr != nullptr) *dsr = d;
  return w;
}

// The bar inside the meter's rectangle, and where a value lies along it.
struct Bar {
  INTEGER bx = 0, by = 0, bw = 0, bh = 0;
  bool vertical = false;
  // Wide integers, because max - min can exceed what LONGINT holds and Off multiplies a distance
  // by the length.
  HUGEINT min = 0, range = 0, length = 0;
  // Rounded to the nearest pixel; an empty range is empty.
  INTEGER Off(HUGEINT v) const {
    if (range <= 0) return 0;
    // Half the range is added before the division to round. With min 0, max 100 and length 188,
    // the value 20 gives (3760 + 50) / 100 = 38 pixels.
    return static_cast<INTEGER>(DIV<HUGEINT>((v - min) * length + range / 2, range));
  }
};

// Takes one pixel of outline per side from the rectangle, then room for the labels, or for the
// marks alone when labels are off. In a small frame the bar's size can come out negative, which
// DrawBar allows for when it clamps.
Bar Geometry(Frame F, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  const INTEGER fh = FontHeight();
  Bar b;
  b.bx = static_cast<INTEGER>(x + 1);
  b.by = static_cast<INTEGER>(y + 1);
  b.vertical = w < h;
  if (b.vertical) {
    b.bh = static_cast<INTEGER>(h - 2);
    if (F->labels) {
      const INTEGER a = std::max(LabelWidth(F->min), LabelWidth(F->max));
      b.bw = static_cast<INTEGER>(w - 4 - a);
      b.bh = static_cast<INTEGER>(b.bh - fh);
      b.by = static_cast<INTEGER>(b.by + fh / 2);
    } else if (F->marks) {
      b.bw = static_cast<INTEGER>(w - fh - 2);
    } else {
      b.bw = static_cast<INTEGER>(w - 2);
    }
  } else {
    b.bw = static_cast<INTEGER>(w - 2);
    if (F->labels) {
      const INTEGER a = LabelWidth(F->min), c = LabelWidth(F->max);
      b.bh = static_cast<INTEGER>(h - fh - 2);
      b.bx = static_cast<INTEGER>(b.bx + a / 2);
      // The end labels are centred on the ends of the bar, so each sticks out by half its width.
      // With w = 202 and labels 6 and 18 wide, the bar starts at x + 4 and is 200 - 12 = 188 wide.
      b.bw = static_cast<INTEGER>(b.bw - (a / 2 + c / 2));
    } else if (F->marks) {
      b.bh = static_cast<INTEGER>(h - fh - 2);
    } else {
      b.bh = static_cast<INTEGER>(h - 2);
    }
  }
  b.min = F->min;
  b.range = static_cast<HUGEINT>(F->max) - F->min;
  b.length = b.vertical ? b.bh : b.bw;
  return b;
}

// Calls each with every step value from Min to Max; nothing for an empty
// range or a step that would never reach the end. Steps closer than the
// bar's pixels are thinned to about one a pixel, so that a stored range of
// billions with step 1 draws in bounded time and looks the same.
template <typename Each>
void Steps(Frame F, const Bar& b, Each each) {
  if (F->step <= 0) return;
  HUGEINT step = F->step;
  const HUGEINT count = b.range / step + 1, most = std::max<HUGEINT>(b.length, 1) + 1;
  // The factor is rounded up. A range of 1000 with step 1 on 188 pixels has 1001 values against
  // 189 allowed, so the step becomes 1189 / 189 = 6 and 167 values remain.
  if (count > most) step *= (count + most - 1) / most;
  for (HUGEINT v = F->min; v <= F->max; v += step) each(v);
}

// The filled part and the rest, in the given drawing operation.
template <typename Fill>
void DrawBar(Frame F, const Bar& b, Fill fill) {
  // The value can lie outside the range after Min or Max was changed, and a loaded file may hold
  // Min above Max. Ordering the bounds first meets the precondition of std::clamp.
  INTEGER f = b.Off(std::clamp<HUGEINT>(F->val, std::min<HUGEINT>(F->min, F->max), std::max<HUGEINT>(F->min, F->max)));
  if (b.vertical) {
    f = std::clamp<INTEGER>(f, 0, std::max<INTEGER>(b.bh, 0));
    fill(F->col, b.bx, b.by, b.bw, f);
    fill(Display3::textbackC, b.bx, static_cast<INTEGER>(b.by + f), b.bw, static_cast<INTEGER>(b.bh - f));
  } else {
    f = std::clamp<INTEGER>(f, 0, std::max<INTEGER>(b.bw, 0));
    fill(F->col, b.bx, b.by, f, b.bh);
    fill(Display3::textbackC, static_cast<INTEGER>(b.bx + f), b.by, static_cast<INTEGER>(b.bw - f), b.bh);
  }
}

// Clears A before filling it, so name must not point into A; UpdateValue copies the name out for
// this reason. A.res stays -1 unless the model answers.
void ModelAttr(Objects::Object model, const char* name, Objects::AttrMsg& A) {
  A = Objects::AttrMsg{};
  A.id = Objects::get;
  COPY(name, A.name);
  A.class_ = Objects::Inval;
  A.res = -1;
  Send(model, A);
}

// A set of the wrong class or out of range leaves M.res as it came, which tells the sender of the
// refusal.
void Attr(Frame F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    Gadgets::framehandle(F, M);
    for (const char* n : {"Value", "Min", "Max", "Color", "Step", "Marks", "Labels", "Field"}) M.Enum(n);
  } else if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      M.class_ = Objects::String;
      COPY("ProgressMeters.NewFrame", M.s);
      M.res = 0;
    } else if (STREQ(M.name, "Value")) Answer(M, F->val);
    else if (STREQ(M.name, "Min")) Answer(M, F->min);
    else if (STREQ(M.name, "Max")) Answer(M, F->max);
    else if (STREQ(M.name, "Step")) Answer(M, F->step);
    else if (STREQ(M.name, "Color")) Answer(M, F->col);
    else if (STREQ(M.name, "Marks")) AnswerBool(M, F->marks);
    else if (STREQ(M.name, "Labels")) AnswerBool(M, F->labels);
    else if (STREQ(M.name, "Field")) {
      Gadgets::framehandle(F, M);
      if (M.res < 0) {
        M.class_ = Objects::String;
        M.s[0] = 0;
        M.res = 0;
      }
    } else Gadgets::framehandle(F, M);
  } else if (M.id == Objects::set) {
    const bool isInt = M.class_ == Objects::Int, isBool = M.class_ == Objects::Bool;
    if (STREQ(M.name, "Value")) {
      ApplyValue(F, M);
      UpdateMsg U{};
      U.F = F;
      U.res = -1;
      // Broadcast rather than drawn here, since the meter may be shown in several places and M
      // carries no coordinates.
      Display::Broadcast(U);
    } else if (STREQ(M.name, "Min")) {
      // Min must stay below Max, so moving the range up starts with Max: from 0..100 to 200..300,
      // a Min of 200 is refused until Max is 300. The value is not clamped again here; DrawBar
      // does that for the picture.
      if (isInt && M.i < F->max) {
        F->min = M.i;
        M.res = 0;
      }
    } else if (STREQ(M.name, "Max")) {
      if (isInt && M.i > F->min) {
        F->max = M.i;
        M.res = 0;
      }
    } else if (STREQ(M.name, "Step")) {
      if (isInt && M.i > 0) {
        F->step = M.i;
        M.res = 0;
      }
    } else if (STREQ(M.name, "Color")) {
      if (isInt) {
        // Keeps the low 16 bits, so 65537 becomes 1.
        F->col = static_cast<INTEGER>(static_cast<uint16_t>(M.i));
        M.res = 0;
      }
    } else if (STREQ(M.name, "Marks") || STREQ(M.name, "Labels")) {
      if (isBool) {
        (STREQ(M.name, "Marks") ? F->marks : F->labels) = M.b;
        M.res = 0;
      }
    } else {
      Gadgets::framehandle(F, M);
    }
  }
}

void Link(Frame F, Objects::LinkMsg& M) {
  const bool model = STREQ(M.name, "Value") || STREQ(M.name, "Model");
  if (M.id == Objects::enum_) {
    Gadgets::framehandle(F, M);
    M.Enum("Value");
    M.res = 0;
  } else if (model && M.id == Objects::get) {
    M.obj = F->obj;
    M.res = 0;
  } else if (model && M.id == Objects::set) {
    F->obj = M.obj;
    if (F->obj != nullptr) UpdateValue(F);
    M.res = 0;
  } else {
    Gadgets::framehandle(F, M);
  }
}

// The base part comes first, then the meter's own fields, loaded in exactly the order they were
// stored. Ranges are not checked: Steps and DrawBar cope with a step of 0 or a Max below Min.
void File(Frame F, Objects::FileMsg& M) {
  Gadgets::framehandle(F, M);
  if (M.id == Objects::store) {
    Files::WriteInt(M.R, kVersion);
    Files::WriteLInt(M.R, F->min);
    Files::WriteLInt(M.R, F->max);
    Files::WriteLInt(M.R, F->val);
    Files::WriteLInt(M.R, F->step);
    Files::WriteInt(M.R, F->col);
    Files::WriteBool(M.R, F->marks);
    Files::WriteBool(M.R, F->labels);
  } else if (M.id == Objects::load) {
    INTEGER version = 0;
    Files::ReadInt(M.R, version);
    if (version != kVersion) HALT(kHaltVersion);
    Files::ReadLInt(M.R, F->min);
    Files::ReadLInt(M.R, F->max);
    Files::ReadLInt(M.R, F->val);
    Files::ReadLInt(M.R, F->step);
    Files::ReadInt(M.R, F->col);
    Files::ReadBool(M.R, F->marks);
    Files::ReadBool(M.R, F->labels);
  }
}

void Draw(Frame F, Display::FrameMsg& M, INTEGER x, INTEGER y, bool full) {
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  // An area's corner counts from the top left of the frame, with v negative below it: for H = 20
  // and v = -5 it lies at y + 14. The mask shrinks, and Restore still draws the whole meter
  // through it.
  if (auto* D = AS<Display::DisplayMsg*>(&M); D != nullptr && D->F == F && D->id == Display::area)
    Display3::AdjustMask(R, static_cast<INTEGER>(x + D->u), static_cast<INTEGER>(y + F->H - 1 + D->v), D->w, D->h);
  Restore(F, R, x, y, F->W, F->H, full);
}

void FrameMsg(Frame F, Display::FrameMsg& M) {
  if (M.F != nullptr && M.F != F) return;
  const INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) Print(F, *D);
    else if (D->device == Display::screen && (D->F == nullptr || D->id == Display::full || D->id == Display::area))
      Draw(F, M, x, y, true);
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    if (F->obj != nullptr && U->obj == F->obj) {
      // The bar is redrawn only if the model gave a usable value; marks and labels do not depend
      // on it.
      if (UpdateValue(F)) Draw(F, M, x, y, false);
    } else if (U->obj == F) {
      Draw(F, M, x, y, false);
    }
  } else if (IS<UpdateMsg>(M)) {
    Draw(F, M, x, y, false);
  } else {
    Gadgets::framehandle(F, M);
  }
}

}  // namespace

void InitFrame(Frame F) {
  F->min = 0;
  F->max = 100;
  F->val = 0;
  F->step = 20;
  F->col = Display3::red;
  F->marks = true;
  F->labels = true;
  F->state = INCL(F->state, Gadgets::transparent);
  F->obj = nullptr;
  F->handle = &FrameHandler;
  F->W = kWidth;
  F->H = static_cast<INTEGER>(FontHeight() + kMargin);
}

// Rounds reals down (2.7 gives 2, -0.5 gives -1) and clamps to the range, so 150 on a 0..100 meter
// becomes 100. M.i returns the stored value. For a class not listed, M.res and the meter stay
// unchanged.
void ApplyValue(Frame F, Objects::AttrMsg& M) {
  LONGINT v = 0;
  switch (M.class_) {
    case Objects::Int: v = M.i; break;
    case Objects::Real: v = FloorClamped(M.x); break;
    case Objects::LongReal: v = FloorClamped(M.y); break;
    case Objects::String: Strings::StrToInt(M.s, v); break;
    default: return;
  }
  if (v < F->min) v = F->min;
  if (v > F->max) v = F->max;
  M.i = v;
  F->val = v;
  M.res = 0;
}

// Asks the meter itself for Field, then the model for the attribute of that name, or for Value
// when Field is empty. F->obj must not be null. True means a value was taken, even one equal to
// the old.
BOOLEAN UpdateValue(Frame F) {
  Objects::AttrMsg A{};
  ModelAttr(F, "Field", A);
  char name[32];
  if (A.res >= 0 && A.class_ == Objects::String && A.s[0] != 0) COPY(A.s, name);
  else COPY("Value", name);
  ModelAttr(F->obj, name, A);
  if (A.res < 0) return false;
  // The model's answer left res at 0 or above; resetting it lets the last line tell whether
  // ApplyValue accepted the class.
  A.res = -1;
  ApplyValue(F, A);
  return A.res >= 0;
}

// With full false, the two fills of the bar and the selection pattern are all that is drawn, and
// the caller must have brought val up to date.
void Restore(Frame F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER w, INTEGER h, BOOLEAN full) {
  if (full && F->obj != nullptr) UpdateValue(F);
  const Bar b = Geometry(F, x, y, w, h);
  const INTEGER fh = FontHeight();
  if (full && F->marks) {
    Steps(F, b, [&](HUGEINT v) {
      // Min is marked on the first pixel of the bar, other values one pixel before their offset:
      // with length 200 the offset of Max is 200 and its tick lands at 199, still within the bar.
      const INTEGER t = v == F->min ? (b.vertical ? b.by : b.bx)
                                    : static_cast<INTEGER>((b.vertical ? b.by : b.bx) - 1 + b.Off(v));
      if (b.vertical)
        Display3::ReplConst(R, Display3::FG, static_cast<INTEGER>(b.bx + b.bw + 2), t, static_cast<INTEGER>(fh / 2), 1,
                            Display::replace);
      else
        Display3::ReplConst(R, Display3::FG, t, static_cast<INTEGER>(b.by + b.bh + 2), 1, static_cast<INTEGER>(fh / 2),
                            Display::replace);
    });
  }
  if (full && F->labels) {
    INTEGER d = 0;
    LabelWidth(F->max, &d);
    Steps(F, b, [&](HUGEINT v) {
      char s[16];
      Strings::IntToStr(static_cast<LONGINT>(v), s);
      if (b.vertical) {
        Display3::String(R, Display3::FG, static_cast<INTEGER>(b.bx + b.bw + 4), static_cast<INTEGER>(b.by + b.Off(v) - d),
                         Fonts::Default, s, Display::paint);
      } else {
        // The box is 2e wide and starts e left of c, so its middle is c whatever e is. For 0..100,
        // step 20 and length 200, the label 20 is centred at bx + 40 with e = 80.
        const INTEGER c = static_cast<INTEGER>(b.bx + b.Off(v)), e = b.Off(v + F->step);
        Display3::CenterString(R, Display3::FG, static_cast<INTEGER>(c - e), static_cast<INTEGER>(b.by + b.bh + 1),
                               static_cast<INTEGER>(2 * e), fh, Fonts::Default, s, Display::paint);
      }
    });
  }
  if (full)
    Display3::Rect3D(R, Display3::bottomC, Display3::topC, static_cast<INTEGER>(b.bx - 1), static_cast<INTEGER>(b.by - 1),
                     static_cast<INTEGER>(b.bw + 2), static_cast<INTEGER>(b.bh + 2), 1, Display::replace);
  DrawBar(F, b, [&](LONGINT col, INTEGER fx, INTEGER fy, INTEGER fw, INTEGER fhh) {
    Display3::ReplConst(R, col, fx, fy, fw, fhh, Display::replace);
  });
  // Comes last, since the fills would cover the pattern.
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

// Lays the meter out in screen pixels and scales positions with P. It prints the stored val and
// does not ask the model.
void Print(Frame F, Display::DisplayMsg& M) {
  using Gadgets::P;
  auto D = [](LONGINT n) {
    if (Display::Unit <= 0) return static_cast<INTEGER>(n);
    // Turns printer dots into screen pixels, rounded. With a printer unit of 3000 and a display
    // unit of 10000, 100 dots become 305000 / 10000 = 30 pixels.
    return static_cast<INTEGER>(DIV<HUGEINT>(static_cast<HUGEINT>(n) * Printer::Unit + Display::Unit / 2, Display::Unit));
  };
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  const INTEGER fh = FontHeight();
  Bar b = Geometry(F, 0, 0, F->W, F->H);
  INTEGER px = static_cast<INTEGER>(M.x + P(1)), py = static_cast<INTEGER>(M.y + P(1));
  INTEGER d = 0;
  char smin[16], smax[16];
  Strings::IntToStr(F->min, smin);
  Strings::IntToStr(F->max, smax);
  INTEGER aw = 0, ah = 0, ad = 0, cw = 0, ch = 0;
  // Geometry measured the labels with the screen font; the printer's widths may differ, so the
  // bar's width is worked out again below.
  Printer3::StringSize(smin, Fonts::Default, aw, ah, ad);
  Printer3::StringSize(smax, Fonts::Default, cw, ch, d);
  if (F->labels) {
    if (b.vertical) {
      b.bw = static_cast<INTEGER>(F->W - 4 - D(cw));
      py = static_cast<INTEGER>(py + P(fh / 2));
    } else {
      px = static_cast<INTEGER>(px + aw / 2);
      b.bw = static_cast<INTEGER>(F->W - 2 - (D(aw / 2) + D(cw / 2)));
    }
    // Off scales by length, so it must follow the new width, or ticks and fill would miss the end
    // of the bar.
    b.length = b.vertical ? b.bh : b.bw;
  }
  if (F->marks) {
    Steps(F, b, [&](HUGEINT v) {
      const INTEGER o = v == F->min ? 0 : P(b.Off(v) - 1);
      if (b.vertical)
        Printer3::ReplConst(R, Display3::FG, static_cast<INTEGER>(px + P(b.bw + 2)), static_cast<INTEGER>(py + o),
                            P(fh / 2), P(1), Display::replace);
      else
        Printer3::ReplConst(R, Display3::FG, static_cast<INTEGER>(px + o), static_cast<INTEGER>(py + P(b.bh + 2)), P(1),
                            P(fh / 2), Display::replace);
    });
  }
  if (F->labels) {
    Steps(F, b, [&](HUGEINT v) {
      char s[16];
      Strings::IntToStr(static_cast<LONGINT>(v), s);
      if (b.vertical) {
        Printer3::String(R, Display3::FG, static_cast<INTEGER>(px + P(b.bw + 4)), static_cast<INTEGER>(py + P(b.Off(v)) - d),
                         Fonts::Default, s, Display::paint);
      } else {
        const INTEGER c = static_cast<INTEGER>(px + P(b.Off(v))), e = b.Off(v + F->step);
        Printer3::CenterString(R, Display3::FG, static_cast<INTEGER>(c - P(e)), static_cast<INTEGER>(py + P(b.bh + 1)),
                               P(2 * e), P(fh), Fonts::Default, s, Display::paint);
      }
    });
  }
  Printer3::Rect3D(R, Display3::bottomC, Display3::topC, static_cast<INTEGER>(px - P(1)), static_cast<INTEGER>(py - P(1)),
                   P(b.bw + 2), P(b.bh + 2), 1, Display::replace);
  // DrawBar gives screen pixels that include b.bx and b.by. Subtracting these makes the fills
  // relative to the bar, whose corner on paper is px, py.
  const INTEGER ox = b.bx, oy = b.by;
  DrawBar(F, b, [&](LONGINT col, INTEGER fx, INTEGER fy, INTEGER fw, INTEGER fhh) {
    Printer3::ReplConst(R, col, static_cast<INTEGER>(px + P(fx - ox)), static_cast<INTEGER>(py + P(fy - oy)), P(fw),
                        P(fhh), Display::replace);
  });
}

void CopyFrame(Objects::CopyMsg& M, Frame from, Frame to) {
  Gadgets::CopyFrame(M, from, to);
  to->min = from->min;
  to->max = from->max;
  to->val = from->val;
  to->step = from->step;
  to->col = from->col;
  to->marks = from->marks;
  to->labels = from->labels;
}

void FrameHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* Fm = AS<Display::FrameMsg*>(&M)) {
    FrameMsg(F, *Fm);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    Attr(F, *A);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    // A meter reached twice in one copy operation returns the copy made the first time, so shared
    // references stay shared.
    if (C->stamp == F->stamp) {
      C->obj = F->dlink;
      return;
    }
    auto* N = new FrameDesc();
    // Recorded before CopyFrame, so that a copy leading back to F finds N instead of starting
    // another.
    F->stamp = C->stamp;
    F->dlink = N;
    CopyFrame(*C, F, N);
    C->obj = N;
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    Link(F, *L);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    File(F, *Fi);
  } else {
    Gadgets::framehandle(F, M);
  }
}

void NewFrame() {
  auto* F = new FrameDesc();
  InitFrame(F);
  F->state = SETOF(Gadgets::transparent);
  Objects::NewObj = F;
}

void Body() {
  if (done) return;
  // Set before the other modules start, so that a call coming back here returns at once.
  done = true;
  Gadgets::Body();
  Display3::Body();
  Printer3::Body();
  Fonts::Body();
  Strings::Body();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewFrame", &NewFrame}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewFrame"};
  return GeneratorLookup(name, generators);
}

}  // namespace ProgressMeters
