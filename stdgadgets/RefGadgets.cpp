/*
 * Holds a reference to another object in two forms: a model without a look, and a well that shows
 * whether it holds a frame, another object or nothing. A well keeps its own held and, when its
 * model is such a reference, copies it both ways. From the mouse, a drop or a link, a new object
 * enters through Take, which refuses cycles; the model is then set and an update sent, from which
 * other wells on that model read it again. Mouse tracking runs until all keys are up and decides
 * by the keys pressed in between.
 */
#include "stdgadgets/RefGadgets.hpp"

#include <algorithm>

#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"
#include "texts/Report.hpp"

namespace RefGadgets {

namespace {

using Messages::Send;

bool done = false;
// Shared by the messages of this module. Body opens it, so Body must have run before Line is
// called.
Texts::Writer W;

constexpr SET kMiddle = SETOF(Input::middle);
constexpr SET kRight = SETOF(Input::right);
constexpr SET kLeft = SETOF(Input::left);
constexpr SET kAll = SETOF(Input::right) | SETOF(Input::middle) | SETOF(Input::left);

INTEGER I16(LONGINT x) { return static_cast<INTEGER>(x); }

void Line(const char* s) {
  Texts::WriteString(W, s);
  Texts::WriteLn(W);
  Report::ToLog(W);
}

bool AnswerString(Objects::AttrMsg& M, const char* s) {
  M.class_ = Objects::String;
  COPY(s, M.s);
  M.res = 0;
  return true;
}

// Sends a bind on to the held object the first time the message reaches the
// holder; a held object too deeply nested stays outside.
void BindHeld(Objects::Object held, Objects::BindMsg& M, bool first) {
  if (!first || held == nullptr) return;
  Objects::Nesting nest;
  if (nest.ok()) Send(held, M);
}

// A message without a stamp counts as a first visit each time, since there is nothing to compare;
// Nesting in BindHeld then bounds the depth.
bool FirstBind(Objects::Object obj, Objects::BindMsg& M) {
  return M.stamp == 0 || obj->stamp != M.stamp;
}

}  // namespace

// ---------------------------------------------------------------------------
// The reference model

void InitReference(Reference obj) {
  obj->handle = &ReferenceHandler;
  obj->held = nullptr;
}

void CopyReference(Objects::CopyMsg& M, Reference from, Reference to) {
  Gadgets::CopyObject(M, from, to);
  // The copy refers to the same object, for a deep copy too.
  to->held = from->held;
}

void ReferenceHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* R = AS<Reference>(obj);
  if (R == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) AnswerString(*A, "RefGadgets.NewReference");
    else Gadgets::objecthandle(R, M);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    if (L->id == Objects::enum_) {
      if (L->Enum != nullptr) L->Enum("Value");
      Gadgets::objecthandle(R, M);
    } else if (L->id == Objects::get || L->id == Objects::set) {
      if (!STREQ(L->name, "Value")) {
        Gadgets::objecthandle(R, M);
      } else if (L->id == Objects::get) {
        L->obj = R->held;
        L->res = 0;
      } else {
        R->held = L->obj;
        L->res = 0;
      }
    }
  } else if (auto* F = AS<Objects::FileMsg*>(&M)) {
    if (F->id == Objects::store) {
      // The reference precedes the base data here and in the load branch; the two orders must stay
      // the same.
      Gadgets::WriteRef(F->R, R->lib, R->held);
      Gadgets::objecthandle(R, M);
    } else if (F->id == Objects::load) {
      Gadgets::ReadRef(F->R, R->lib, R->held);
      Gadgets::objecthandle(R, M);
    }
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<ReferenceDesc>(R, *C, [&](ReferenceDesc* copy) {
      CopyReference(*C, R, copy);
    });
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    // Worked out before objecthandle runs, so that a stamp the base handler leaves on R cannot
    // hide the first visit.
    bool first = FirstBind(R, *B);
    Gadgets::objecthandle(R, M);
    BindHeld(R->held, *B, first);
  } else {
    Gadgets::objecthandle(R, M);
  }
}

void NewReference() {
  Reference R = new ReferenceDesc();
  InitReference(R);
  Objects::NewObj = R;
}

// ---------------------------------------------------------------------------
// The well

void InitFrame(Frame F) {
  F->W = wellSize;
  F->H = wellSize;
  F->held = nullptr;
  F->locked = false;
  F->drag = true;
  F->handle = &FrameHandle;
}

void NewFrame() {
  Frame F = new FrameDesc();
  InitFrame(F);
  Objects::NewObj = F;
}

void CopyFrame(Objects::CopyMsg& M, Frame from, Frame to) {
  Gadgets::CopyFrame(M, from, to);
  to->locked = from->locked;
  to->drag = from->drag;
  to->held = from->held;
}

// Together with UpdateFrameModel this copies held to and from the model. A missing model or one of
// another type is passed over, and the well then relies on its own held.
void SetFrameModel(Frame F) {
  if (auto* R = AS<Reference>(F->obj)) R->held = F->held;
}

void UpdateFrameModel(Frame F) {
  if (auto* R = AS<Reference>(F->obj)) F->held = R->held;
}

namespace {

// Announces the well's new object: through its model when it has one.
void Announce(Frame F) {
  if (F->obj != nullptr) {
    // The model must hold the new object before the update goes out, because this well receives
    // the update too and reads held back from the model; the other order would bring back the old
    // object.
    SetFrameModel(F);
    Gadgets::Update(F->obj);
  } else {
    Gadgets::Update(F);
  }
}

// Takes obj as the well's object unless obj contains the well.
bool Take(Frame F, Objects::Object obj) {
  // Null needs no test and empties the well. On refusal held keeps its old object, and the caller
  // must not announce anything.
  if (obj != nullptr && Gadgets::Recursive(F, obj)) {
    Line("Not allowed, will cause recursive structures");
    return false;
  }
  F->held = obj;
  return true;
}

void Redraw(Frame F, INTEGER x, INTEGER y, Objects::Object dlink, BOOLEAN down) {
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, dlink, R);
  Restore(F, R, x, y, F->W, F->H, down);
}

// Returns when no key is down. keysum collects the keys seen on the way, so right followed by left
// gives both together, in whatever order they are released.
void FollowMouse(SET& keys, SET& keysum, INTEGER& X, INTEGER& Y) {
  while (keys != 0) {
    Effects::TrackMouse(keys, X, Y, Effects::Arrow);
    keysum |= keys;
  }
}

}  // namespace

void Restore(Frame F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER w, INTEGER h, BOOLEAN down) {
  Tavlin::RemoveMarks(x, y, w, h);
  Display3::FilledRect3D(R, Display3::bottomC, Display3::topC, Display3::textbackC, x, y, w, h, 1,
                         Display::replace);
  // The sign takes half of what a border of 4 pixels leaves. For a well of 24 by 24, s = (24 - 8)
  // / 2 = 8, and the square starts at x + 17 / 2 = x + 8, with 8 pixels free on either side.
  LONGINT s = DIVL(std::min(w, h) - 8, 2);
  if (F->held != nullptr) {
    if (down)
      Display3::FilledRect3D(R, Display3::downC, Display3::upC, Display3::upC, I16(x + 3), I16(y + 3),
                             I16(w - 6), I16(h - 6), 1, Display::replace);
    else
      Display3::FilledRect3D(R, Display3::topC, Display3::bottomC, Display3::upC, I16(x + 3),
                             I16(y + 3), I16(w - 6), I16(h - 6), 1, Display::replace);
    // Shifts the sign one pixel right and down with the pressed plate; y grows upwards, hence -1.
    LONGINT dx = down ? 1 : 0, dy = down ? -1 : 0;
    if (IS<Display::FrameDesc>(F->held))
      Display3::ReplConst(R, Display3::black, I16(x + DIVL(w - s + 1, 2) + dx),
                          I16(y + DIVL(h - s + 1, 2) + dy), I16(s), I16(s), Display::replace);
    else
      Display3::Circle(R, Display3::black, Display::solid, I16(x + DIVL(w + 1, 2) + dx),
                       I16(y + DIVL(h + 1, 2) + dy), I16(DIVL(s, 2)), 1, SETOF(Display3::filled),
                       Display::replace);
  } else {
    LONGINT X0 = x + DIVL(w - s + 1, 2), Y0 = y + DIVL(h - s + 1, 2);
    Display3::Line(R, Display3::black, Display::solid, I16(X0), I16(Y0), I16(X0 + s - 1),
                   I16(Y0 + s - 1), 2, Display::replace);
    Display3::Line(R, Display3::black, Display::solid, I16(X0), I16(Y0 + s - 1), I16(X0 + s - 1),
                   I16(Y0), 2, Display::replace);
  }
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

// Repeats the layout of Restore in printer dots, with the pixel sizes scaled by P before use. The
// pressed state and the selection are left off the paper.
void Print(Frame F, Display::DisplayMsg& M) {
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  LONGINT x = M.x, y = M.y, w = Gadgets::P(F->W), h = Gadgets::P(F->H);
  Printer3::FilledRect3D(R, Display3::bottomC, Display3::topC, Display3::textbackC, I16(x), I16(y),
                         I16(w), I16(h), Gadgets::P(1), Display::replace);
  LONGINT s = DIVL(std::min(w, h) - Gadgets::P(8), 2);
  if (F->held != nullptr) {
    LONGINT p3 = Gadgets::P(3), p6 = Gadgets::P(6);
    Printer3::FilledRect3D(R, Display3::topC, Display3::bottomC, Display3::upC, I16(x + p3),
                           I16(y + p3), I16(w - p6), I16(h - p6), Gadgets::P(1), Display::replace);
    if (IS<Display::FrameDesc>(F->held))
      Printer3::ReplConst(R, Display3::black, I16(x + DIVL(w - s + 1, 2)), I16(y + DIVL(h - s + 1, 2)),
                          I16(s), I16(s), Display::replace);
    else
      Printer3::Circle(R, Display3::black, Display::solid, I16(x + DIVL(w + 1, 2)),
                       I16(y + DIVL(h + 1, 2)), I16(DIVL(s, 2)), Gadgets::P(1),
                       SETOF(Display3::filled), Display::replace);
  } else {
    LONGINT X0 = x + DIVL(w - s + 1, 2), Y0 = y + DIVL(h - s + 1, 2);
    Printer3::Line(R, Display3::black, Display::solid, I16(X0), I16(Y0), I16(X0 + s - 1),
                   I16(Y0 + s - 1), Gadgets::P(2), Display::replace);
    Printer3::Line(R, Display3::black, Display::solid, I16(X0), I16(Y0 + s - 1), I16(X0 + s - 1),
                   I16(Y0), Gadgets::P(2), Display::replace);
  }
}

// Drops obj, or a shallow copy of it, at screen position X, Y. A frame, or anything dropped on a
// well, travels as a drop message; a plain object on another kind of frame becomes that frame's
// Model link.
void DropObject(Objects::Object obj, INTEGER X, INTEGER Y, BOOLEAN copy) {
  if (obj == nullptr) return;
  obj->slink = nullptr;
  if (copy) {
    Objects::CopyMsg C{};
    Objects::Stamp(C);
    C.id = Objects::shallow;
    C.obj = nullptr;
    Send(obj, C);
    obj = C.obj;
    if (obj == nullptr) return;
    obj->slink = nullptr;
  }
  Display::Frame target = nullptr;
  INTEGER u = 0, v = 0;
  Gadgets::ThisFrame(X, Y, target, u, v);
  if (target == nullptr) return;
  if (IS<FrameDesc>(target) || IS<Display::FrameDesc>(obj)) {
    Display::ConsumeMsg C{};
    Objects::Stamp(C);
    C.id = Display::drop;
    C.F = target;
    C.u = u;
    C.v = v;
    C.obj = obj;
    C.res = -1;
    Display::Broadcast(C);
    if (C.res < 0) Line("[Could not drop frame]");
  } else {
    Objects::LinkMsg L{};
    Objects::Stamp(L);
    L.id = Objects::set;
    COPY("Model", L.name);
    L.obj = obj;
    L.res = -1;
    Send(target, L);
    Gadgets::Update(obj);
    if (L.res < 0) Line("[Could not set object as model]");
  }
}

// Follows a middle click on a well that holds something. Middle alone, released over the well,
// runs Cmd; with right added a copy of held is dropped at the mouse, with left added held itself,
// and all three keys cancel. The well keeps its reference in each case.
void TrackMiddle(Frame F, Tavlin::InputMsg& M) {
  INTEGER x = I16(F->X + M.x), y = I16(F->Y + M.y);
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  Restore(F, R, x, y, F->W, F->H, true);
  SET keys = M.keys, keysum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  bool inside = true, dragging = false;
  const Tavlin::Marker* marker = &Effects::Arrow;
  while (keys != 0) {
    Effects::TrackMouse(keys, X, Y, *marker);
    keysum |= keys;
    if (keys == (kMiddle | kRight) || keys == (kMiddle | kLeft)) {
      // Dragging starts once and is not taken back; from then on the well is drawn raised and
      // being inside no longer matters.
      if (!dragging && F->drag) {
        dragging = true;
        marker = IN(Input::right, keys) ? &Effects::CopyHand : &Effects::MoveHand;
      } else if (dragging && keysum == kAll) {
        marker = &Effects::Arrow;
      }
    } else if (keysum == kAll && dragging) {
      // keysum remembers the keys, so the arrow goes on showing the cancelled drag after one of
      // the three has come up.
      marker = &Effects::Arrow;
    }
    if (dragging) {
      if (inside) Restore(F, R, x, y, F->W, F->H, false);
      inside = false;
    } else {
      bool now = x <= X && X <= x + F->W && y <= Y && Y <= y + F->H;
      if (now != inside) Restore(F, R, x, y, F->W, F->H, now);
      inside = now;
    }
  }
  Restore(F, R, x, y, F->W, F->H, false);
  if (inside || dragging) {
    // A drag has a second key in keysum, so Cmd runs only for a click that ended inside. With
    // F->drag false, middle and right together give neither a command nor a drop.
    if (keysum == kMiddle) {
      Gadgets::ExecuteAttr(F, "Cmd", M.dlink, nullptr, nullptr);
    } else if (keysum != kAll && dragging) {
      DropObject(F->held, X, Y, IN(Input::right, keysum));
    }
  }
  M.res = 0;
}

// Right alone shows the pattern until release and changes nothing. Right and left empty an
// unlocked well; right and middle pass a copy of a held frame to Integrate if dragging is allowed.
// Track calls this for a filled well only.
void TrackRight(Frame F, Tavlin::InputMsg& M) {
  INTEGER x = I16(F->X + M.x), y = I16(F->Y + M.y);
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, I16(x + 4), I16(y + 4),
                        I16(F->W - 8), I16(F->H - 8), Display::paint);
  SET keys = M.keys, keysum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  FollowMouse(keys, keysum, X, Y);
  Restore(F, R, x, y, F->W, F->H, false);
  if (keysum == (kRight | kLeft) && !F->locked) {
    F->held = nullptr;
    Announce(F);
    Gadgets::ExecuteAttr(F, "ConsumeCmd", M.dlink, nullptr, F);
  } else if (keysum == (kMiddle | kRight) && IS<Display::FrameDesc>(F->held) && F->drag) {
    Objects::CopyMsg C{};
    Objects::Stamp(C);
    C.id = Objects::shallow;
    C.obj = nullptr;
    Send(F->held, C);
    if (C.obj != nullptr) {
      C.obj->slink = nullptr;
      Gadgets::Integrate(C.obj);
    }
  }
  M.res = 0;
}

// Left with middle takes the current selection into an unlocked well; left alone shows the well
// blank until release and then draws it as before.
void TrackLeft(Frame F, Tavlin::InputMsg& M) {
  INTEGER x = I16(F->X + M.x), y = I16(F->Y + M.y);
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  Display3::FilledRect3D(R, Display3::bottomC, Display3::topC, Display3::textbackC, x, y, F->W, F->H,
                         1, Display::replace);
  SET keys = M.keys, keysum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  FollowMouse(keys, keysum, X, Y);
  Restore(F, R, x, y, F->W, F->H, false);
  if (keysum == (kMiddle | kLeft) && !F->locked) {
    Objects::Object sel = nullptr;
    LONGINT time = -1;
    Gadgets::GetSelection(sel, time);
    // time starts at -1, and only a selection that sets it above 0 counts. Take comes last, since
    // it changes the well.
    if (time > 0 && sel != nullptr && Take(F, sel)) {
      Announce(F);
      Gadgets::ExecuteAttr(F, "ConsumeCmd", M.dlink, sel, F);
    }
  }
  M.res = 0;
}

namespace {

void Track(Frame F, Tavlin::InputMsg& M) {
  INTEGER x = I16(F->X + M.x), y = I16(F->Y + M.y);
  // Tested before the selected check, so Cmd and dragging also work on a selected well as far as
  // InActiveArea allows.
  if (M.keys == kMiddle && Gadgets::InActiveArea(F, M)) {
    if (F->held != nullptr) {
      TrackMiddle(F, M);
    } else {
      SET keys = M.keys, keysum = M.keys;
      INTEGER X = M.X, Y = M.Y;
      FollowMouse(keys, keysum, X, Y);
      M.res = 0;
    }
    return;
  }
  if (IN(Gadgets::selected, F->state)) return;
  // Clicks in the border return with M.res untouched, so the sender sees them as not handled.
  if (!Effects::Inside(M.X, M.Y, x, y, F->W, F->H) || Effects::InBorder(M.X, M.Y, x, y, F->W, F->H))
    return;
  if (M.keys == kRight) {
    if (F->held != nullptr) TrackRight(F, M);
    else Gadgets::framehandle(F, M);
  } else if (M.keys == kLeft) {
    TrackLeft(F, M);
  }
}

void Drop(Frame F, Display::ConsumeMsg& M) {
  Objects::Object obj = M.obj;
  // Answered before Take, so a refused object logs Take's message alone and DropObject does not
  // add that the drop failed.
  M.res = 0;
  if (!Take(F, obj)) return;
  if (obj != nullptr) obj->slink = nullptr;
  // held and the model are up to date before ConsumeCmd runs, so the command sees the new object.
  Announce(F);
  Gadgets::ExecuteAttr(F, "ConsumeCmd", M.dlink, obj, F);
}

void HandleFrameMsg(Frame F, Display::FrameMsg& M) {
  if (M.F != nullptr && M.F != F) return;
  INTEGER x = I16(M.x + F->X), y = I16(M.y + F->Y);
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::screen) {
      if (D->id == Display::full || D->F == nullptr) {
        Redraw(F, x, y, D->dlink, false);
      } else if (D->id == Display::area) {
        Display3::Mask R = nullptr;
        Gadgets::MakeMask(F, x, y, D->dlink, R);
        // u and v count from the top left corner, with v negative below it: for H = 24 and v = -10
        // the corner lies at y + 13. The whole well is drawn, clipped to the area.
        Display3::AdjustMask(R, I16(x + D->u), I16(y + F->H - 1 + D->v), D->w, D->h);
        Restore(F, R, x, y, F->W, F->H, false);
      }
    } else if (D->device == Display::printer) {
      Print(F, *D);
    }
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    Gadgets::ToModel(F, M);
    if (U->obj != nullptr && U->obj == F->obj) {
      // A well shown in several places gets the same update once for each. The stamp limits the
      // reading of the model to the first arrival, while each arrival redraws its own place.
      if (U->stamp != F->stamp) {
        F->stamp = U->stamp;
        UpdateFrameModel(F);
      }
      Redraw(F, x, y, U->dlink, false);
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* C = AS<Display::ControlMsg*>(&M)) {
    Gadgets::ToModel(F, M);
    if (C->id == Display::restore && C->stamp != F->stamp) {
      F->stamp = C->stamp;
      UpdateFrameModel(F);
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (I->id == Tavlin::track) Track(F, *I);
    else Gadgets::framehandle(F, M);
  } else if (auto* Co = AS<Display::ConsumeMsg*>(&M);
             Co != nullptr && Co->id == Display::drop && Co->F == F && !F->locked) {
    Drop(F, *Co);
  } else {
    Gadgets::framehandle(F, M);
  }
}

}  // namespace

void FrameAttrs(Frame F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    for (const char* name : {"Cmd", "ConsumeCmd", "Locked", "Drag"}) M.Enum(name);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      AnswerString(M, "RefGadgets.NewFrame");
    } else if (STREQ(M.name, "LineupHY")) {
      M.class_ = Objects::Int;
      M.i = DIVL(F->H, 2) - 5;
      M.res = 0;
    } else if (STREQ(M.name, "Locked") || STREQ(M.name, "Drag")) {
      M.class_ = Objects::Bool;
      M.b = STREQ(M.name, "Locked") ? F->locked : F->drag;
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
      // Unset commands answer with an empty string instead of a failure, so the sender can tell
      // them from unknown names.
      if ((STREQ(M.name, "Cmd") || STREQ(M.name, "ConsumeCmd")) && M.res < 0) AnswerString(M, "");
    }
  } else if (M.id == Objects::set) {
    if (STREQ(M.name, "Locked") || STREQ(M.name, "Drag")) {
      if (M.class_ != Objects::Bool) return;
      (STREQ(M.name, "Locked") ? F->locked : F->drag) = M.b;
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  }
}

// Value stands for held. Locked blocks changes by mouse or drop, not by this link. A set refused
// by Take leaves M.res as it came.
void FrameLinks(Frame F, Objects::LinkMsg& M) {
  if (M.id == Objects::enum_) {
    if (M.Enum != nullptr) M.Enum("Value");
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get || M.id == Objects::set) {
    if (!STREQ(M.name, "Value")) {
      Gadgets::framehandle(F, M);
    } else if (M.id == Objects::get) {
      M.obj = F->held;
      M.res = 0;
    } else if (Take(F, M.obj)) {
      M.res = 0;
      // Without a model nothing is sent, so the caller has to ask for the redraw, as Create does
      // with its own Update.
      if (F->obj != nullptr) {
        SetFrameModel(F);
        Gadgets::Update(F->obj);
      }
    }
  }
}

void FrameHandle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    HandleFrameMsg(F, *FM);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    FrameAttrs(F, *A);
  } else if (auto* L = AS<Objects::LinkMsg*>(&M)) {
    FrameLinks(F, *L);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    if (Fi->id == Objects::store) {
      // The two flags and the reference come before the base data, in the same order as they are
      // loaded.
      Files::WriteBool(Fi->R, F->locked);
      Files::WriteBool(Fi->R, F->drag);
      Gadgets::WriteRef(Fi->R, F->lib, F->held);
      Gadgets::framehandle(F, M);
    } else if (Fi->id == Objects::load) {
      Files::ReadBool(Fi->R, F->locked);
      Files::ReadBool(Fi->R, F->drag);
      Gadgets::ReadRef(Fi->R, F->lib, F->held);
      Gadgets::framehandle(F, M);
    }
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FrameDesc>(F, *C, [&](FrameDesc* copy) {
      CopyFrame(*C, F, copy);
    });
  } else if (auto* B = AS<Objects::BindMsg*>(&M)) {
    bool first = FirstBind(F, *B);
    Gadgets::framehandle(F, M);
    BindHeld(F->held, *B, first);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---------------------------------------------------------------------------
// Commands

void Create() {
  // Creates the object named in the command's text and puts it into a well: the one that runs the
  // command, else a selected one, else the marked one. Without a name, a well or a new object it
  // ends without a message.
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr || P->text == nullptr) return;
  Attributes::Scanner S;
  Attributes::OpenScanner(S, P->text, P->pos);
  Attributes::Scan(S);
  if (S.class_ != Texts::Name && S.class_ != Texts::String) return;
  Frame well = AS<Frame>(Gadgets::executorObj);
  if (well == nullptr) {
    Objects::Object sel = nullptr;
    LONGINT time = -1;
    Gadgets::GetSelection(sel, time);
    well = AS<Frame>(sel);
  }
  if (well == nullptr && Tavlin::Pointer.on) well = AS<Frame>(Tavlin::MarkedFrame());
  if (well == nullptr) return;
  // The well is found first, so that no object is made that would have no place.
  Objects::Object obj = Gadgets::CreateObject(S.s);
  if (obj == nullptr) return;
  Objects::LinkMsg L{};
  L.id = Objects::set;
  COPY("Value", L.name);
  L.obj = obj;
  L.res = -1;
  Send(well, L);
  Gadgets::Update(well);
}

void ToLog() { Report::ToLog(W); }

void Body() {
  if (done) return;
  // Set first, so that a call coming back here while the other modules start returns at once.
  done = true;
  Attributes::Body();
  Display::Body();
  Display3::Body();
  Effects::Body();
  Files::Body();
  Gadgets::Body();
  Input::Body();
  Objects::Body();
  Printer::Body();
  Printer3::Body();
  Tavlin::Body();
  Texts::Body();
  Texts::OpenWriter(W);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"ToLog", &ToLog},
                                   {"NewReference", &NewReference},
                                   {"NewFrame", &NewFrame},
                                   {"Create", &Create}};
  return CommandLookup(name, &Body, table);
}

// Lists the commands that leave a new object in Objects::NewObj; Create puts its object into a
// well and is not among them.
BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewReference", "NewFrame"};
  return GeneratorLookup(name, generators);
}

}  // namespace RefGadgets
