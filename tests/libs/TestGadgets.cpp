// Small gadgets built only for the tests, loaded as a module of its own:
//   TestGadgets.NewModel   a model whose attributes are its list
//   TestGadgets.NewFrame   an opaque frame, 40 by 30, filled with its "Color"
//   TestGadgets.NewGlass   a transparent frame that draws only its outline
//   TestGadgets.NewView    a small container: children placed relative to its
//                          top left corner, moved, resized, dropped into it and
//                          selected with the right key, each drawn through a
//                          mask that leaves out the children in front of it
//   TestGadgets.Open       opens a viewer in the user track showing a new view,
//                          which then takes what is integrated (Gadgets.Insert)
#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Report.hpp"
#include "texts/TextFrames.hpp"

namespace TestGadgets {

namespace {

// Answers a get of "Gen" alone; false sends the caller on to its default handler, so other
// attributes still work.
bool AnswerGen(Objects::ObjMsg& M, const char* gen) {
  auto* A = AS<Objects::AttrMsg*>(&M);
  if (A == nullptr || A->id != Objects::get || !STREQ(A->name, "Gen")) return false;
  A->class_ = Objects::String;
  COPY(gen, A->s);
  A->res = 0;
  return true;
}

// Redraws F where it is shown when its model changed.
bool ModelChanged(Gadgets::Frame F, Objects::ObjMsg& M) {
  auto* U = AS<Gadgets::UpdateMsg*>(&M);
  // An update without an object must not match a frame without a model, hence the null test before
  // the comparison.
  if (U == nullptr || U->obj == nullptr || U->obj != F->obj) return false;
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = F;
  // The origin comes over from the update, so that F->X + D.x in FrameHandler gives the same
  // screen place. D.F names F, which makes its handler draw it.
  D.x = U->x;
  D.y = U->y;
  D.dlink = U->dlink;
  D.res = -1;
  F->handle(F, D);
  return true;
}

}  // namespace

void ModelHandler(Objects::Object obj, Objects::ObjMsg& M) {
  if (AnswerGen(M, "TestGadgets.NewModel")) return;
  Gadgets::objecthandle(obj, M);
}

namespace {

// Draws F at screen position x, y: a filled face with a raised border, or
// only an outline for a transparent frame; a selected frame is shown
// inverted.
void Draw(Gadgets::Frame F, Display::DisplayMsg& M, INTEGER x, INTEGER y) {
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  // u, v count from the top left pixel, with v going down in negative numbers. For y = 100, H = 30
  // and v = -29 the area starts at 100 + 30 - 1 - 29 = 100, the frame's bottom row.
  if (M.id == Display::area && M.F == F)
    Display3::AdjustMask(R, static_cast<INTEGER>(x + M.u), static_cast<INTEGER>(y + F->H - 1 + M.v), M.w, M.h);
  LONGINT col = 3;
  Attributes::GetInt(F, "Color", col);
  if (IN(Gadgets::transparent, F->state)) {
    Display3::Rect(R, col, Display::solid, x, y, F->W, F->H, 2, Display::replace);
  } else {
    Display3::FilledRect3D(R, Display3::topC, Display3::bottomC, col, x, y, F->W, F->H, 2, Display::replace);
  }
  // Comes after the face: drawing in replace mode later would wipe out the inversion.
  if (IN(Gadgets::selected, F->state))
    Display3::ReplConst(R, Display3::invertC, x, y, F->W, F->H, Display::invert);
}

}  // namespace

// Serves both plain and glass frames; the transparent bit in state tells which generator name to
// report. Screen display messages for F or for no particular frame are drawn here, and those for
// another device or another frame go to the default handler.
void FrameHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Gadgets::Frame>(obj);
  if (F == nullptr) return;
  if (AnswerGen(M, IN(Gadgets::transparent, F->state) ? "TestGadgets.NewGlass" : "TestGadgets.NewFrame"))
    return;
  if (ModelChanged(F, M)) return;
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::screen && (D->F == nullptr || D->F == F)) {
      Draw(F, *D, static_cast<INTEGER>(F->X + D->x), static_cast<INTEGER>(F->Y + D->y));
      return;
    }
  }
  Gadgets::framehandle(F, M);
}

// ---------------------------------------------------------------------------
// The container

namespace {

using Messages::Send;

constexpr INTEGER kBorder = 2;
Gadgets::View current;  // takes integrated objects
LONGINT selTime = -1;   // when the view's selection was last made
Texts::Writer W;

// The screen position of the view's top left corner during M.
INTEGER Left(Gadgets::View V, const Display::FrameMsg& M) { return static_cast<INTEGER>(V->X + M.x); }
// V->Y is the bottom row, so the top row is H - 1 higher. Children hang below it with negative Y:
// with the top at 249, a child at Y = -40 has its bottom row at 209.
INTEGER Top(Gadgets::View V, const Display::FrameMsg& M) {
  return static_cast<INTEGER>(V->Y + M.y + V->H - 1);
}

// Sends M to child C as a message coming through V.
void ToChild(Gadgets::View V, Display::Frame C, Display::FrameMsg& M) {
  INTEGER x = M.x, y = M.y;
  // Both must be computed before M.x and M.y change, since Left and Top read them.
  INTEGER left = Left(V, M), top = Top(V, M);
  M.x = left;
  M.y = top;
  Gadgets::Send(V, static_cast<INTEGER>(V->X + x), static_cast<INTEGER>(V->Y + y), C, M);
  // Restored because the same message goes on to the next sibling. With V->X = 10 and M.x = 5 the
  // first child gets 15; without this the second would get 25.
  M.x = x;
  M.y = y;
}

void ToChildren(Gadgets::View V, Display::FrameMsg& M) {
  for (Display::Frame c = V->dsc; c != nullptr; c = c->next) ToChild(V, c, M);
}

// Looks at direct children only, not at frames nested deeper. A null o gives false.
bool IsChild(Gadgets::View V, Objects::Object o) {
  for (Display::Frame c = V->dsc; c != nullptr; c = c->next)
    if (c == o) return true;
  return false;
}

// Every child's mask is built again when it is next asked for.
void DropMasks(Gadgets::View V) {
  for (Display::Frame c = V->dsc; c != nullptr; c = c->next) {
    Display3::OverlapMsg O{};
    O.F = c;
    O.M = nullptr;
    O.res = -1;
    Send(c, O);
  }
}

// The masks go first, so that drawing caused by Update asks for new ones that fit the changed list
// of children.
void Redraw(Gadgets::View V) {
  DropMasks(V);
  Gadgets::Update(V);
}

// C should be a child of V: its next link is cleared even when it is not found here, which would
// cut the list of another container. Drawing is left to the caller.
void Remove(Gadgets::View V, Display::Frame C) {
  if (V->dsc == C) {
    V->dsc = C->next;
  } else {
    for (Display::Frame c = V->dsc; c != nullptr; c = c->next) {
      if (c->next == C) {
        c->next = C->next;
        break;
      }
    }
  }
  C->next = nullptr;
  if (auto* G = AS<Gadgets::Frame>(C)) G->state = EXCL(G->state, Gadgets::selected);
}

// The end of the list is the front, so an appended child lies over its siblings. C must already be
// out of any other list, as its next link is overwritten.
void Append(Gadgets::View V, Display::Frame C) {
  C->next = nullptr;
  if (V->dsc == nullptr) {
    V->dsc = C;
    return;
  }
  Display::Frame c = V->dsc;
  while (c->next != nullptr) c = c->next;
  c->next = C;
}

// Takes the frames of the list obj, the first at u, v (its lower left corner
// relative to the view's top left corner), the others keeping their offsets.
void Insert(Gadgets::View V, Objects::Object obj, INTEGER u, INTEGER v) {
  auto* first = AS<Display::Frame>(obj);
  if (first == nullptr) return;
  // Taken before the loop moves the first frame. If it stands at 5, -20 and goes to 50, -60, the
  // offsets are 45 and -40, and a second one at 25, -20 lands at 70, -60.
  INTEGER dx = static_cast<INTEGER>(u - first->X), dy = static_cast<INTEGER>(v - first->Y);
  for (Objects::Object o = obj; o != nullptr;) {
    // Read now because slink is cleared below when the frame is taken.
    Objects::Object next = o->slink;
    auto* C = AS<Display::Frame>(o);
    if (C != nullptr && C != V) {
      // A view must not end up inside itself. The refused frame stays where it is and the loop
      // goes on with the rest of the list.
      if (Gadgets::Recursive(V, C)) {
        Texts::WriteString(W, "Not allowed, will cause recursive structures");
        Texts::WriteLn(W);
        Report::ToLog(W);
      } else {
        if (!IsChild(V, C)) {
          // A frame has one next link and so can be in one container's list at a time; its present
          // holder must let go before Append. The result starts negative because ViewHandler
          // ignores frame messages whose res is 0 or more.
          Display::ControlMsg R{};
          R.id = Display::remove;
          R.F = C;
          R.res = -32768;
          Display::Broadcast(R);
        } else {
          // A frame moved within the view is taken out and appended again, which also brings it to
          // the front.
          Remove(V, C);
        }
        C->X = static_cast<INTEGER>(C->X + dx);
        C->Y = static_cast<INTEGER>(C->Y + dy);
        C->slink = nullptr;
        if (auto* G = AS<Gadgets::Frame>(C)) G->state = EXCL(G->state, Gadgets::selected);
        Append(V, C);
      }
    }
    o = next;
  }
  Redraw(V);
}

// The place of the next integrated frame: a row along the top.
void Integrate(Gadgets::View V, Objects::Object obj) {
  // Starts 10 from the left edge and moves past the rightmost child, leaving a gap of 10. Frames
  // 40 wide in an empty view go to x = 10, then 10 + 40 + 10 = 60.
  INTEGER x = 10;
  for (Display::Frame c = V->dsc; c != nullptr; c = c->next)
    if (c->X + c->W + 10 > x) x = static_cast<INTEGER>(c->X + c->W + 10);
  auto* C = AS<Display::Frame>(obj);
  if (C != nullptr) Insert(V, obj, x, static_cast<INTEGER>(-10 - C->H));
}

// The mask of child C: its rectangle without the opaque children in front of
// it, relative to its top left corner.
void AnswerMask(Gadgets::View V, Display::Frame C) {
  Display3::Mask R = new Display3::MaskDesc();
  Display3::Open(R);
  // The child's top left pixel is 0, 0, so its rectangle starts at row 1 - H: a child 30 high
  // covers rows -29 to 0.
  Display3::Add(R, 0, static_cast<INTEGER>(1 - C->H), C->W, C->H);
  // Becomes true once C is passed in the list; siblings before it lie behind and cannot cover it.
  bool front = false;
  for (Display::Frame s = V->dsc; s != nullptr; s = s->next) {
    if (s == C) {
      front = true;
      continue;
    }
    auto* G = AS<Gadgets::Frame>(s);
    // A frame that is not a gadget has no transparent bit to test and counts as opaque.
    if (!front || (G != nullptr && IN(Gadgets::transparent, G->state))) continue;
    // Turns the sibling's place into C's coordinates. With C at 10, -40 and s at 30, -50, both 40
    // by 30, the piece taken out starts at 20, -50 - (-40 + 29) = -39 and covers rows -39 to -10,
    // so C keeps its top ten rows there.
    Display3::Subtract(R, static_cast<INTEGER>(s->X - C->X),
                      static_cast<INTEGER>(s->Y - (C->Y + C->H - 1)), s->W, s->H);
  }
  Display3::OverlapMsg O{};
  O.F = C;
  O.M = R;
  O.res = -1;
  Send(C, O);
}

// The frontmost child under the screen point, or none.
Display::Frame ChildAt(Gadgets::View V, const Display::FrameMsg& M, INTEGER X, INTEGER Y) {
  // The loop does not stop at the first match: later children are further in front, so the last
  // match wins.
  Display::Frame hit = nullptr;
  INTEGER left = Left(V, M), top = Top(V, M);
  for (Display::Frame c = V->dsc; c != nullptr; c = c->next) {
    INTEGER x = static_cast<INTEGER>(left + c->X), y = static_cast<INTEGER>(top + c->Y);
    if (x <= X && X < x + c->W && y <= Y && Y < y + c->H) hit = c;
  }
  return hit;
}

void DrawView(Gadgets::View V, Display::DisplayMsg& M) {
  INTEGER x = static_cast<INTEGER>(V->X + M.x), y = static_cast<INTEGER>(V->Y + M.y);
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(V, x, y, M.dlink, R);
  // The two border colours are swapped against Draw, which makes the view look sunken where the
  // frames look raised.
  Display3::FilledRect3D(R, Display3::bottomC, Display3::topC, Display3::groupC, x, y, V->W, V->H, kBorder,
                         Display::replace);
  // Works on a copy, so the caller's message keeps its target and area. The children are drawn in
  // full and in list order, back to front, because the face just painted has covered them.
  Display::DisplayMsg D = M;
  D.F = nullptr;
  D.id = Display::full;
  ToChildren(V, D);
}

void Select(Gadgets::View V, Display::Frame C, bool on) {
  Display::SelectMsg S{};
  S.id = on ? Display::select : Display::deselect;
  S.F = C;
  S.res = -1;
  Send(C, S);
  // Deselecting leaves the time alone; it is the age of the last selection made, which a get
  // compares with other answers.
  if (on) selTime = Tavlin::SelectionTime();
  Redraw(V);
}

// M.X and M.Y are the mouse, M.x and M.y the origin of the coordinates. Outside the view nothing
// is answered; inside, a child may take the message first and res is 0 or more on return.
void Track(Gadgets::View V, Tavlin::InputMsg& M) {
  INTEGER x = static_cast<INTEGER>(V->X + M.x), y = static_cast<INTEGER>(V->Y + M.y);
  if (!(x <= M.X && M.X < x + V->W && y <= M.Y && M.Y < y + V->H)) return;
  Display::Frame C = ChildAt(V, M, M.X, M.Y);
  if (C != nullptr && M.keys == SETOF(Input::right)) {
    // The right key selects; the selection is kept until the mouse lets go.
    auto* G = AS<Gadgets::Frame>(C);
    // Decided before waiting for the mouse, so the click toggles the state the child had when the
    // key went down.
    bool on = G == nullptr || !IN(Gadgets::selected, G->state);
    // Copies are tracked, which leaves the message's own keys and position as they came.
    SET keys = M.keys;
    INTEGER X = M.X, Y = M.Y;
    while (keys != 0) Input::Mouse(keys, X, Y);
    Select(V, C, on);
    M.res = 0;
    return;
  }
  if (C != nullptr) {
    ToChild(V, C, M);
    if (M.res >= 0) return;
  }
  if (M.keys != 0) Gadgets::framehandle(V, M);
  M.res = 0;
}

void CopyView(Gadgets::View V, Objects::CopyMsg& M) {
  // The same stamp means this copy operation has been here already, so the copy made then is
  // handed out again instead of a second one.
  if (M.stamp == V->stamp) {
    M.obj = V->dlink;
    return;
  }
  auto* N = new Gadgets::ViewDesc();
  // Stamp and link are set before the children are copied, so that a path leading back to V finds
  // N.
  V->stamp = M.stamp;
  V->dlink = N;
  Gadgets::CopyFrame(M, V, N);
  N->border = V->border;
  for (Display::Frame c = V->dsc; c != nullptr; c = c->next) {
    // Cleared so that a child that gives no copy is not mistaken for the one before it, whose copy
    // would then be appended twice.
    M.obj = nullptr;
    Send(c, M);
    if (auto* copy = AS<Display::Frame>(M.obj)) Append(N, copy);
  }
  M.obj = N;
}

// Deals with messages that concern the view or a direct child; one aimed at another frame is
// mostly passed down, so that nested containers can find their own children.
void HandleFrameMsg(Gadgets::View V, Display::FrameMsg& M) {
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device != Display::screen) return;
    if (D->F == nullptr || D->F == V) DrawView(V, *D);
    else ToChildren(V, M);
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (I->id == Tavlin::track) Track(V, *I);
    else ToChildren(V, M);
  } else if (auto* L = AS<Display::LocateMsg*>(&M)) {
    // The child under the point goes first; the view itself answers only while loc is still empty,
    // so the innermost frame wins.
    Display::Frame C = L->loc == nullptr ? ChildAt(V, M, L->X, L->Y) : nullptr;
    if (C != nullptr) ToChild(V, C, M);
    if (L->loc == nullptr) Gadgets::framehandle(V, M);
  } else if (auto* S = AS<Display::SelectMsg*>(&M)) {
    if (S->id == Display::get && S->F == nullptr) {
      Objects::Object list = nullptr, last = nullptr;
      for (Display::Frame c = V->dsc; c != nullptr; c = c->next) {
        auto* G = AS<Gadgets::Frame>(c);
        if (G == nullptr || !IN(Gadgets::selected, G->state)) continue;
        // Old links are cut, since slink may still hold the rest of an earlier list; the selected
        // children are then chained in list order.
        c->slink = nullptr;
        if (last == nullptr) list = c;
        else last->slink = c;
        last = c;
      }
      // Answers only when newer than what the message already carries, so the latest selection
      // wins whatever order the views are asked in.
      if (list != nullptr && selTime > S->time) {
        S->obj = list;
        S->time = selTime;
        S->sel = V;
      }
    } else if (IsChild(V, S->F)) {
      ToChild(V, S->F, M);
    } else {
      Gadgets::framehandle(V, M);
    }
  } else if (auto* C = AS<Display::ConsumeMsg*>(&M)) {
    if (C->id == Display::drop && C->F == V) {
      Insert(V, C->obj, C->u, C->v);
      C->res = 0;
    } else if (C->id == Display::integrate && C->F == nullptr && V == current) {
      Integrate(V, C->obj);
      C->res = 0;
    } else {
      ToChildren(V, M);
    }
  } else if (auto* Mo = AS<Display::ModifyMsg*>(&M)) {
    if (IsChild(V, Mo->F)) {
      // The child gets a copy in mode state and the drawing is left to Redraw, since a move also
      // uncovers siblings and background. The result is therefore set on the original message.
      Display::ModifyMsg N = *Mo;
      N.mode = Display::state;
      ToChild(V, Mo->F, N);
      Redraw(V);
      Mo->res = 0;
    } else if (Mo->F == V) {
      DropMasks(V);
      Gadgets::framehandle(V, M);
    } else {
      ToChildren(V, M);
    }
  } else if (auto* Ct = AS<Display::ControlMsg*>(&M)) {
    if (Ct->id == Display::remove && IsChild(V, Ct->F)) {
      Remove(V, Ct->F);
      Redraw(V);
      Ct->res = 0;
    } else {
      ToChildren(V, M);
    }
  } else if (auto* U = AS<Display3::UpdateMaskMsg*>(&M)) {
    // The view answers for its direct children. A request for its own mask is left to its
    // container, and others go down to nested views.
    if (IsChild(V, U->F)) AnswerMask(V, U->F);
    else if (U->F != V) ToChildren(V, M);
  } else if (auto* O = AS<Display3::OverlapMsg*>(&M)) {
    // The children's masks are dropped along with the view's own, before the default handler takes
    // the new one.
    if (O->F == V) DropMasks(V);
    Gadgets::framehandle(V, M);
  } else {
    ToChildren(V, M);
    Gadgets::framehandle(V, M);
  }
}

}  // namespace

void ViewHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* V = AS<Gadgets::View>(obj);
  if (V == nullptr) return;
  if (AnswerGen(M, "TestGadgets.NewView")) return;
  if (auto* fm = AS<Display::FrameMsg*>(&M)) {
    // A result of 0 or more means that the message has been dealt with, and the view leaves it
    // alone.
    if (fm->res < 0) HandleFrameMsg(V, *fm);
  } else if (auto* cm = AS<Objects::CopyMsg*>(&M)) {
    CopyView(V, *cm);
  } else if (auto* fd = AS<Objects::FindMsg*>(&M)) {
    // Children are searched by name first and the first match ends the search; the default handler
    // is asked only if none fits.
    for (Display::Frame c = V->dsc; c != nullptr && fd->obj == nullptr; c = c->next) {
      char name[64];
      Gadgets::GetObjName(c, name);
      if (STREQ(name, fd->name)) fd->obj = c;
    }
    if (fd->obj == nullptr) Gadgets::framehandle(V, M);
  } else if (auto* bm = AS<Objects::BindMsg*>(&M)) {
    Gadgets::framehandle(V, M);
    for (Display::Frame c = V->dsc; c != nullptr; c = c->next) Send(c, *bm);
  } else {
    Gadgets::framehandle(V, M);
  }
}

void NewModel() {
  auto* m = new Gadgets::ObjDesc();
  m->handle = &ModelHandler;
  // Generators hand over their result in NewObj, and so do the ones below.
  Objects::NewObj = m;
}

Gadgets::Frame MakeFrame(SET state) {
  auto* F = new Gadgets::FrameDesc();
  F->handle = &FrameHandler;
  F->W = 40;
  F->H = 30;
  F->state = state;
  return F;
}

void NewFrame() { Objects::NewObj = MakeFrame(0); }
void NewGlass() { Objects::NewObj = MakeFrame(SETOF(Gadgets::transparent)); }

void NewView() {
  auto* V = new Gadgets::ViewDesc();
  V->handle = &ViewHandler;
  V->W = 200;
  V->H = 150;
  V->border = kBorder;
  Objects::NewObj = V;
}

void Open() {
  NewView();
  auto* V = AS<Gadgets::View>(Objects::NewObj);
  // The view opened last replaces the earlier one as the target of integrate messages.
  current = V;
  INTEGER X = 0, Y = 0;
  Tavlin::AllocateUserViewer(0, X, Y);
  MenuViewers::New(TextFrames::NewMenu("TestGadgets", "System.Close"), V, TextFrames::menuH, X, Y);
  // The view now belongs to its viewer; left in NewObj it could be taken for a freshly generated
  // object.
  Objects::NewObj = nullptr;
}

void Body() {
  static bool done;
  // Runs its steps once, however often it is called, so the writer W is not opened again.
  if (done) return;
  done = true;
  Gadgets::Body();
  TextFrames::Body();
  Texts::OpenWriter(W);
}

}  // namespace TestGadgets

extern "C" PROC TestGadgets$cmd$(const char* name) {
  static const CmdEntry table[] = {{"NewModel", &TestGadgets::NewModel},
                                   {"NewFrame", &TestGadgets::NewFrame},
                                   {"NewGlass", &TestGadgets::NewGlass},
                                   {"NewView", &TestGadgets::NewView},
                                   {"Open", &TestGadgets::Open}};
  return CommandLookup(name, &TestGadgets::Body, table);
}

extern "C" BOOLEAN TestGadgets$gen$(const char* name) {
  // Open is missing here because it leaves NewObj empty. These names must match entries of the
  // command table above.
  static const char* const generators[] = {"NewModel", "NewFrame", "NewGlass", "NewView"};
  return GeneratorLookup(name, generators);
}
