// Reference models and wells: attributes, stored form and library round
// trip, copies that share the held object, the model kept in step, drops
// (refused when locked or when the object contains the well), and the mouse
// on a well in a test container, worked by scripts of the headless layer.
#include <string>

#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Input.hpp"
#include "kernel/Runtime.hpp"
#include "stdgadgets/RefGadgets.hpp"

namespace {

// Gadgets are built by the module's own constructors, sent messages straight to their handlers,
// and judged by their fields, links, stored bytes or log lines. The first fixture starts the
// system and registers a command module that counts its runs. The second puts a view into a
// viewer, so that mouse scripts reach the wells placed in it, and the third calls one tracker
// directly with the rest of the mouse input scripted. Constructors leave their result in the
// shared Objects::NewObj, so the helpers take it before another object is made.
std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

// Commands are plain functions that cannot see the fixture, so what they record lives here; SetUp
// resets it for each test.
int runs;
Objects::Object seenSender;
// The sender is copied while the command runs, so that a test can compare it after the script has
// ended.
void RecCmd() {
  ++runs;
  seenSender = Gadgets::senderObj;
}
void RecBody() {}
// Registered under "Rec", this makes "Rec.Cmd" in an attribute reach RecCmd.
PROC RecCommands(const char* name) {
  static const CmdEntry table[] = {{"Cmd", &RecCmd}};
  return CommandLookup(name, &RecBody, table);
}

}  // namespace

class RefGadgetsTest : public TextFramesTest {
 protected:
  void SetUp() override {
    TextFramesTest::SetUp();
    Start("", "System = { InitCommands = { } }\n");
    RefGadgets::Body();
    Runtime::Register("Rec", &RecCommands);
    runs = 0;
    seenSender = nullptr;
    // Taken last, so that lines logged during the start do not show up in the first NewLog.
    mark = Tavlin::Log->len;
  }
  // Returns what was logged since the previous call and moves the mark, so a second call with
  // nothing written between gives an empty string.
  std::string NewLog() {
    std::string s = Chars(Tavlin::Log).substr(static_cast<size_t>(mark));
    mark = Tavlin::Log->len;
    return s;
  }
  static RefGadgets::Frame NewWell() {
    RefGadgets::NewFrame();
    return AS<RefGadgets::Frame>(Objects::NewObj);
  }
  static RefGadgets::Reference NewRef() {
    RefGadgets::NewReference();
    return AS<RefGadgets::Reference>(Objects::NewObj);
  }
  static Gadgets::Frame NewPlain() { return AS<Gadgets::Frame>(Gadgets::CreateObject("TestGadgets.NewFrame")); }
  // The result starts at -1, so a caller can tell an attribute nobody answered from one answered
  // with zero or false. The value is in s, b or i, depending on its type.
  static Objects::AttrMsg Get(Objects::Object o, const char* name) {
    Objects::AttrMsg M{};
    M.id = Objects::get;
    COPY(name, M.name);
    M.res = -1;
    o->handle(o, M);
    return M;
  }
  // Gives back the handler's result: 0 when the link was taken, still negative when it was refused
  // or unknown.
  static INTEGER SetLink(Objects::Object o, const char* name, Objects::Object v) {
    Objects::LinkMsg M{};
    M.id = Objects::set;
    COPY(name, M.name);
    M.obj = v;
    M.res = -1;
    o->handle(o, M);
    return M.res;
  }
  // An unanswered request yields null, because the message starts zeroed.
  static Objects::Object GetLink(Objects::Object o, const char* name) {
    Objects::LinkMsg M{};
    M.id = Objects::get;
    COPY(name, M.name);
    M.res = -1;
    o->handle(o, M);
    return M.obj;
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  // Sends the drop directly to the target's handler, without the mouse or the display. The target
  // must be a display frame, since the message names it as its destination.
  static INTEGER Drop(Objects::Object target, Objects::Object obj) {
    Display::ConsumeMsg C{};
    Objects::Stamp(C);
    C.id = Display::drop;
    C.F = AS<Display::Frame>(target);
    C.obj = obj;
    C.res = -1;
    target->handle(target, C);
    return C.res;
  }
  LONGINT mark = 0;
};

TEST_F(RefGadgetsTest, ANewWellIsEmptyDraggableAndUnlocked) {
  RefGadgets::Frame F = NewWell();
  EXPECT_EQ(F->W, 20);
  EXPECT_EQ(F->H, 20);
  EXPECT_EQ(F->held, nullptr);
  EXPECT_STREQ(Get(F, "Gen").s, "RefGadgets.NewFrame");
  EXPECT_TRUE(Get(F, "Drag").b);
  EXPECT_FALSE(Get(F, "Locked").b);
  EXPECT_EQ(Get(F, "LineupHY").i, 5);
  // The result is checked as well as the text: it starts at -1, so 0 shows that the well really
  // answered.
  Objects::AttrMsg cmd = Get(F, "ConsumeCmd");
  EXPECT_EQ(cmd.res, 0);
  EXPECT_STREQ(cmd.s, "");
  // "Locked" takes only a boolean; another value is left unanswered.
  Objects::AttrMsg S{};
  S.id = Objects::set;
  COPY("Locked", S.name);
  S.class_ = Objects::Int;
  S.i = 1;
  S.res = -1;
  F->handle(F, S);
  EXPECT_LT(S.res, 0);
  EXPECT_FALSE(F->locked);
  EXPECT_STREQ(Get(NewRef(), "Gen").s, "RefGadgets.NewReference");
}

TEST_F(RefGadgetsTest, StoredWellsAndTheirObjectsThroughALibrary) {
  // An empty well begins with the bytes 00 01 FF FF: not locked, drag on, and -1 as two bytes. The
  // expected string needs its explicit length 2, as the leading zero would otherwise end it.
  RefGadgets::Frame E = NewWell();
  // Locked, drag and the reference of no object, then the frame data.
  EXPECT_EQ(Store(E).substr(0, 4), std::string("\0\1", 2) + LE2(-1));

  Objects::Library L = Objects::ThisLibrary("Wells.Lib");
  RefGadgets::Frame F = NewWell();
  F->locked = true;
  RefGadgets::Reference R = NewRef();
  Gadgets::Frame held = NewPlain();
  ASSERT_EQ(SetLink(F, "Value", held), 0);
  // Well and model get the same object, so that the end of the test can check that it comes back
  // as one object and not as two.
  ASSERT_EQ(SetLink(R, "Value", held), 0);
  F->obj = R;
  Gadgets::BindObj(F, L);
  // Binding the well must also bring its model and its held object into L, because the stored well
  // names them by reference.
  Objects::BindMsg B{};
  B.lib = L;
  F->handle(F, B);
  EXPECT_EQ(R->lib, L);
  EXPECT_EQ(held->lib, L);
  Objects::PutName(L->dict, F->ref, "Well");
  L->Store(L);
  // Without this the next ThisLibrary could hand back the library still in memory, and nothing
  // would be read from the stored form.
  Objects::FreeLibrary("Wells.Lib");
  Objects::Library L2 = Objects::ThisLibrary("Wells.Lib");
  Objects::Object o = nullptr;
  // The old F still supplies the number under which the well was bound; the name put in the
  // dictionary is not used here.
  L2->GetObj(L2, F->ref, o);
  auto* G = AS<RefGadgets::Frame>(o);
  ASSERT_NE(G, nullptr);
  EXPECT_TRUE(G->locked);
  EXPECT_TRUE(G->drag);
  ASSERT_NE(G->held, nullptr);
  EXPECT_STREQ(Get(G->held, "Gen").s, "TestGadgets.NewFrame");
  auto* R2 = AS<RefGadgets::Reference>(G->obj);
  ASSERT_NE(R2, nullptr);
  EXPECT_EQ(R2->held, G->held);
}

TEST_F(RefGadgetsTest, ABindOfAWellThatHoldsItsOwnContainerEnds) {
  Objects::Library L = Objects::NewLibrary();
  RefGadgets::Frame F = NewWell();
  RefGadgets::Frame G = NewWell();
  // The two calls ask for a ring, F holding G and G holding F. A bind that followed held objects
  // without noticing those already bound would go round for ever, so returning at all is part of
  // the check.
  SetLink(F, "Value", G);
  SetLink(G, "Value", F);
  Objects::BindMsg B{};
  B.lib = L;
  F->handle(F, B);
  EXPECT_EQ(F->lib, L);
  EXPECT_EQ(G->lib, L);
}

TEST_F(RefGadgetsTest, CopiesShareTheHeldObject) {
  for (INTEGER id : {Objects::shallow, Objects::deep}) {
    RefGadgets::Frame F = NewWell();
    Gadgets::Frame held = NewPlain();
    SetLink(F, "Value", held);
    // Drag is on in a new well, so turning it off shows that the copy takes the value over instead
    // of starting afresh.
    F->drag = false;
    Objects::CopyMsg C{};
    Objects::Stamp(C);
    C.id = id;
    F->handle(F, C);
    auto* G = AS<RefGadgets::Frame>(C.obj);
    ASSERT_NE(G, nullptr);
    EXPECT_NE(G, F);
    // The same pointer is expected for the deep copy too: a held object is referred to, not
    // cloned.
    EXPECT_EQ(G->held, held);
    EXPECT_FALSE(G->drag);
    RefGadgets::Reference R = NewRef();
    SetLink(R, "Value", held);
    Objects::CopyMsg D{};
    Objects::Stamp(D);
    D.id = id;
    R->handle(R, D);
    auto* R2 = AS<RefGadgets::Reference>(D.obj);
    ASSERT_NE(R2, nullptr);
    EXPECT_EQ(GetLink(R2, "Value"), held);
  }
}

TEST_F(RefGadgetsTest, DropsAreTakenUnlessLockedOrRecursive) {
  RefGadgets::Frame F = NewWell();
  Gadgets::Frame a = NewPlain();
  EXPECT_EQ(Drop(F, a), 0);
  EXPECT_EQ(F->held, a);
  F->locked = true;
  Gadgets::Frame b = NewPlain();
  Drop(F, b);
  EXPECT_EQ(F->held, a);
  F->locked = false;
  // A container that holds the well is refused.
  auto* V = AS<Gadgets::View>(Gadgets::CreateObject("TestGadgets.NewView"));
  ASSERT_NE(V, nullptr);
  // The well becomes a child of V by hand; dropping V into it would then close a circle.
  V->dsc = F;
  NewLog();
  Drop(F, V);
  EXPECT_EQ(F->held, a);
  EXPECT_EQ(NewLog(), "Not allowed, will cause recursive structures\n");
  RefGadgets::ToLog();  // the line went to the log as it was written: nothing is pending
  EXPECT_EQ(NewLog(), "");
  // Setting the link has to refuse the circle just as the drop does.
  EXPECT_LT(SetLink(F, "Value", V), 0);
  EXPECT_EQ(F->held, a);
}

// ---------------------------------------------------------------------------
// In a viewer

class WellMouseTest : public RefGadgetsTest {
 protected:
  void SetUp() override {
    RefGadgetsTest::SetUp();
    V = AS<Gadgets::View>(Gadgets::CreateObject("TestGadgets.NewView"));
    ASSERT_NE(V, nullptr);
    INTEGER X = 0, Y = 0;
    Tavlin::AllocateUserViewer(0, X, Y);
    MenuViewers::New(TextFrames::NewMenu("Test.Wells", ""), V, TextFrames::menuH, X, Y);
  }
  // Places F with its upper edge top pixels below the upper edge of V. Child Y values are
  // negative: top 20 and height 20 give -40. The frame is appended at the end of the list and not
  // drawn here.
  void Put(Display::Frame F, int x, int top) {
    F->X = static_cast<INTEGER>(x);
    F->Y = static_cast<INTEGER>(-top - F->H);
    F->next = nullptr;
    if (V->dsc == nullptr) {
      V->dsc = F;
    } else {
      Display::Frame c = V->dsc;
      while (c->next != nullptr) c = c->next;
      c->next = F;
    }
  }
  // "X Y" of the point (px, py) of F's frame, moved by (dx, dy).
  std::string At(Display::Frame F, int px, int py) {
    // F->Y counts from the top line of V. For a well put at top 20, py 10 lies 30 lines below that
    // line, and py -60 lies 100 below it, outside the well.
    int x = V->X + F->X + px, y = V->Y + V->H - 1 + F->Y + py;
    return std::to_string(x) + " " + std::to_string(y);
  }
  int Children() {
    int n = 0;
    for (Display::Frame c = V->dsc; c != nullptr; c = c->next) ++n;
    return n;
  }
  Gadgets::View V = nullptr;
};

TEST_F(WellMouseTest, AMiddleClickRunsTheCommandOnlyOnAFilledWellReleasedInside) {
  RefGadgets::Frame empty = NewWell(), full = NewWell(), out = NewWell();
  for (auto* w : {empty, full, out}) Attributes::SetString(w, "Cmd", "Rec.Cmd");
  SetLink(full, "Value", NewPlain());
  SetLink(out, "Value", NewPlain());
  Put(empty, 20, 20);
  Put(full, 60, 20);
  Put(out, 100, 20);
  // The third click starts at 10 and is released at 40, beyond the well's width of 20. Together
  // with the empty well that leaves one run out of three clicks.
  Run("mouse " + At(empty, 10, 10) + " M\nmouse " + At(empty, 10, 10) + "\n" +
      "mouse " + At(full, 10, 10) + " M\nmouse " + At(full, 10, 10) + "\n" +
      "mouse " + At(out, 10, 10) + " M\nmouse " + At(out, 40, 10) + " M\nmouse " + At(out, 40, 10) + "\n");
  EXPECT_EQ(runs, 1);
}

TEST_F(WellMouseTest, TheObjectIsDraggedOutWithTheMiddleAndLeftKeysAndStaysInTheWell) {
  RefGadgets::Frame F = NewWell(), fixed = NewWell();
  Gadgets::Frame held = NewPlain();
  SetLink(F, "Value", held);
  SetLink(fixed, "Value", NewPlain());
  fixed->drag = false;
  Put(F, 20, 20);
  Put(fixed, 60, 20);
  // Middle goes down, left joins it, and both are released 70 pixels lower over the view. The
  // second well gets the same gesture but has dragging turned off.
  Run("mouse " + At(F, 10, 10) + " M\nmouse " + At(F, 10, 10) + " LM\nmouse " + At(F, 10, -60) +
      " LM\nmouse " + At(F, 10, -60) + "\n" +
      "mouse " + At(fixed, 10, 10) + " M\nmouse " + At(fixed, 10, 10) + " LM\nmouse " + At(fixed, 10, -60) +
      " LM\nmouse " + At(fixed, 10, -60) + "\n");
  EXPECT_EQ(F->held, held);
  // Two wells and the one object dragged out; the fixed well added nothing.
  EXPECT_EQ(Children(), 3);
  bool found = false;
  for (Display::Frame c = V->dsc; c != nullptr; c = c->next) found = found || c == held;
  EXPECT_TRUE(found);
}

TEST_F(WellMouseTest, MiddleAndLeftTakeTheSelection) {
  RefGadgets::Frame G = NewWell();
  Gadgets::Frame sel = NewPlain();
  Put(G, 60, 20);
  Put(sel, 100, 20);
  // Runs when the well takes an object, with that object as sender, hence one run and sel as the
  // sender seen.
  Attributes::SetString(G, "ConsumeCmd", "Rec.Cmd");
  // The container selects the plain frame with the right key; the well takes it.
  Run("mouse " + At(sel, 10, 10) + " R\nmouse " + At(sel, 10, 10) + "\n" +
      "mouse " + At(G, 10, 10) + " L\nmouse " + At(G, 10, 10) + " LM\nmouse " + At(G, 10, 10) + "\n");
  EXPECT_EQ(G->held, sel);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(seenSender, sel);
}

// The test container keeps the right key for selecting: the well's tracker
// is called directly, once a test.
class WellRightKeyTest : public WellMouseTest,
                         public testing::WithParamInterface<bool> {};

TEST_P(WellRightKeyTest, RightAndLeftDeleteUnlessLocked) {
  bool locked = GetParam();
  RefGadgets::Frame F = NewWell();
  // This well is not in a viewer, so its position is given directly in screen coordinates; the
  // mouse at (110, 110) is 10 pixels inside it.
  F->X = 100;
  F->Y = 100;
  F->locked = locked;
  Gadgets::Frame held = NewPlain();
  SetLink(F, "Value", held);
  // Prepared before the call: the message carries the first press of the right key, and the script
  // supplies the left key joining it and the release.
  Script("mouse 110 110 LR\nmouse 110 110\n");
  Tavlin::InputMsg M{};
  M.id = Tavlin::track;
  M.keys = SETOF(Input::right);
  M.X = 110;
  M.Y = 110;
  M.res = -1;
  RefGadgets::TrackRight(F, M);
  // A locked well also reports the click as handled; it just keeps its object.
  EXPECT_EQ(M.res, 0);
  EXPECT_EQ(F->held, locked ? held : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Wells, WellRightKeyTest, testing::Bool());

TEST_F(WellMouseTest, AWellFollowsItsReferenceModel) {
  RefGadgets::Frame F = NewWell();
  RefGadgets::Reference R = NewRef();
  F->obj = R;
  Put(F, 20, 20);
  Gadgets::Frame held = NewPlain();
  SetLink(R, "Value", held);
  // The link was set in the model alone. Update announces the change to the displayed frames,
  // which is why F was put into the view first.
  Gadgets::Update(R);
  EXPECT_EQ(F->held, held);
  // A drop into the well goes into the model too.
  Gadgets::Frame other = NewPlain();
  Drop(F, other);
  EXPECT_EQ(R->held, other);
}

TEST_F(WellMouseTest, CreateFillsTheExecutingWell) {
  RefGadgets::Frame F = NewWell();
  Put(F, 20, 20);
  // F is passed as the executing object, and that is where Create puts the new gadget.
  Gadgets::Execute("RefGadgets.Create TestGadgets.NewFrame", F, nullptr, nullptr, nullptr);
  ASSERT_NE(F->held, nullptr);
  EXPECT_STREQ(Get(F->held, "Gen").s, "TestGadgets.NewFrame");
  Objects::Object before = F->held;
  // "12" names no generator, so the well must keep the very object it had.
  Gadgets::Execute("RefGadgets.Create 12", F, nullptr, nullptr, nullptr);
  EXPECT_EQ(F->held, before);
}
