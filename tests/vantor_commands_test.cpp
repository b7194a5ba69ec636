// The inspector's commands: values of the forms written back (Apply, Add and
// Remove with their conversions and refusals, on one object and on a
// selection), the library commands with their log lines, storing libraries
// and inspector documents with their backups, cleaning up and the library
// editor's object commands.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/StoredBytes.hpp"
#include "tests/VantorFixture.hpp"
#include "desktops/Desktops.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Messages.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/ListRiders.hpp"
#include "stdgadgets/RefGadgets.hpp"
#include "stdgadgets/ScrollViews.hpp"

namespace {

using TestSupport::ReadFile;
using Vantor::Panel;

// An object that takes its "Temp" only as a REAL and refuses to set "Fixed".
struct ProbeDesc : Gadgets::ObjDesc {
  // Changes only through a set of class Real; a set of another class leaves both this field and
  // the message's res as they were, which the sender can read as a refusal.
  REAL temp = 1;
};

// Answers the enumeration, "Gen", "Temp" and "Fixed" itself and hands the rest to the default
// handler. A request it declines returns without touching res, so the value the sender put there
// before sending decides how the refusal looks.
void ProbeHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* P = static_cast<ProbeDesc*>(obj);
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::enum_) {
      A->Enum("Temp");
      A->Enum("Fixed");
      // The same enumeration goes on to the default handler, so the probe's two names come ahead
      // of whatever that handler lists.
      Gadgets::objecthandle(obj, M);
      return;
    }
    if (STREQ(A->name, "Gen") && A->id == Objects::get) {
      Messages::Answer(*A, "Test.NewProbe");
      return;
    }
    if (STREQ(A->name, "Temp")) {
      if (A->id == Objects::get) {
        A->class_ = Objects::Real;
        A->x = P->temp;
        A->res = 0;
      } else if (A->id == Objects::set && A->class_ == Objects::Real) {
        P->temp = A->x;
        A->res = 0;
      }
      // Returns even when nothing was answered. If a refused set went on to the default handler,
      // that handler could answer for "Temp" and the refusal would be lost.
      return;
    }
    if (STREQ(A->name, "Fixed")) {
      // A get yields the integer 7, so the inspector shows an Integer field for it; a set leaves
      // by the return below with res unchanged.
      if (A->id == Objects::get) Messages::Answer(*A, 7);
      return;
    }
  }
  Gadgets::objecthandle(obj, M);
}

// An object that takes every attribute and keeps the last message that set one.
Objects::AttrMsg lastSet;
// Copies the whole message, so a test can look at the class and the value the command chose. With
// res 0 the first set is accepted whatever its class, but nothing is stored in the object: a later
// get will not find the attribute.
void RecorderHandler(Objects::Object obj, Objects::ObjMsg& M) {
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::set) {
    lastSet = *A;
    A->res = 0;
    return;
  }
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get && STREQ(A->name, "Gen")) {
    Messages::Answer(*A, "Test.NewRecorder");
    return;
  }
  Gadgets::objecthandle(obj, M);
}

ProbeDesc* NewProbe() {
  auto* P = new ProbeDesc();
  P->handle = &ProbeHandler;
  return P;
}

// The generator leaves its result in the global Objects::NewObj, which has to be picked up before
// another generator runs. The other gadgets in these tests are fetched the same way.
Objects::Object NewInteger(LONGINT v) {
  BasicGadgets::NewInteger();
  auto* m = static_cast<BasicGadgets::Integer>(Objects::NewObj);
  m->val = v;
  return m;
}

Objects::AttrMsg Get(Objects::Object obj, const char* name) {
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY(name, M.name);
  // Starts below zero so that an attribute nobody answers for stays recognisable: the tests read
  // res < 0 as "not there" and 0 as "there".
  M.res = -1;
  obj->handle(obj, M);
  return M;
}

// The display seen by the selection commands: a selection of our own, and
// the update broadcasts recorded.
Objects::Object fakeSelection;
LONGINT fakeSelectionTime = 1;
Texts::Text fakeText;  // a text selected as a whole, or none
// Read only while fakeText is set, so clearing fakeText is enough to switch the text selection off
// and this value need not be reset.
LONGINT fakeTextTime = 0;
std::vector<Objects::Object> updates;
// Takes the place of Display::Broadcast and acts on four kinds of message, dropping the rest, so
// no real frame is reached. A selection query is left unanswered when the matching global is null;
// the sender then sees its own res again, as with an empty display.
void FakeBroadcast(Display::FrameMsg& M) {
  if (auto* S = AS<Display::SelectMsg*>(&M); S != nullptr && S->id == Display::get) {
    if (fakeSelection != nullptr) {
      S->obj = fakeSelection;
      S->time = fakeSelectionTime;
      S->res = 0;
    }
  } else if (auto* T = AS<Tavlin::SelectMsg*>(&M); T != nullptr && T->id == Tavlin::get) {
    if (fakeText != nullptr) {
      T->text = fakeText;
      T->beg = 0;
      T->end = fakeText->len;
      T->time = fakeTextTime;
      T->res = 0;
    }
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    // One entry for each message, holding just its obj field. Further objects chained behind it
    // through slink do not show up in the list.
    updates.push_back(U->obj);
  } else if (auto* C = AS<Display::ConsumeMsg*>(&M); C != nullptr && C->id == Display::integrate) {
    updates.push_back(C->obj);  // what was put at the caret
  }
}

struct FakeDisplay {
  // Initialised before the constructor body runs, so it holds the broadcast that was in force
  // before the fake one was installed.
  Display::BroadcastProc saved = Display::Broadcast;
  explicit FakeDisplay(Objects::Object sel) {
    fakeSelection = sel;
    updates.clear();
    Display::Broadcast = &FakeBroadcast;
  }
  // Puts the real broadcast back and clears both selections at the end of the scope. Two of these
  // must not be nested: the inner one would take the selection away from the outer. The recorded
  // updates stay until the next constructor empties them.
  ~FakeDisplay() {
    Display::Broadcast = saved;
    fakeSelection = nullptr;
    fakeSelectionTime = 1;
    fakeText = nullptr;
  }
};

class CommandsTest : public VantorTest {
 protected:
  // With no panel given InspectThis makes one, which is returned; with a panel given that one is
  // filled again, so a caller may ignore the result and go on with its own pointer. The library is
  // the one the object is bound to, or none without an object.
  static Panel Inspect(Objects::Object obj, INTEGER mode, Panel P = nullptr) {
    return Vantor::InspectThis(P, obj, obj != nullptr ? obj->lib : nullptr, mode);
  }

  // Finds the model behind a field by the item's name, first match first, or null. Tests write
  // into the model directly, which stands for a user editing the field before a command runs.
  static Objects::Object Model(Panel P, const std::string& name) {
    for (Vantor::Item I = P->items; I != nullptr; I = I->next)
      if (name == I->name) return I->obj;
    return nullptr;
  }

  static void SetText(Panel P, const std::string& name, const std::string& s) {
    auto* m = AS<BasicGadgets::String>(Model(P, name));
    // A fatal failure leaves only this helper, not the test that called it; the return keeps the
    // copy below from going through a null pointer.
    ASSERT_NE(m, nullptr) << name;
    COPY(s.c_str(), m->val);
  }
};

TEST_F(CommandsTest, ApplyWritesOnlyChangedValues) {
  Objects::Object m = NewInteger(5);
  Attributes::SetString(m, "Label", "old");
  Attributes::SetBool(m, "On", false);
  Panel P = Inspect(m, Vantor::attrView);
  // The first child serves as a mark of the panel's contents: the same pointer after a command
  // means the frames were kept, another one means they were built anew.
  Display::Frame first = P->dsc;
  // Untouched: nothing written, no update, the panel not rebuilt.
  {
    FakeDisplay d(nullptr);
    Run(&Vantor::Apply, "", P);
    EXPECT_TRUE(updates.empty());
  }
  EXPECT_EQ(P->dsc, first);
  static_cast<BasicGadgets::Integer>(Model(P, "Value"))->val = 9;
  static_cast<BasicGadgets::Boolean>(Model(P, "On"))->val = true;
  SetText(P, "Label", "new");
  {
    FakeDisplay d(nullptr);
    Run(&Vantor::Apply, "", P);
    // Three attributes changed, yet a single update goes out, for the object and not for each
    // attribute.
    EXPECT_EQ(updates, (std::vector<Objects::Object>{m}));
  }
  EXPECT_NE(P->dsc, first);
  EXPECT_EQ(Get(m, "Value").i, 9);
  EXPECT_TRUE(Get(m, "On").b);
  EXPECT_STREQ(Get(m, "Label").s, "new");
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(CommandsTest, ApplyFallsBackToRealAndReportsRefusals) {
  ProbeDesc* p = NewProbe();
  Panel P = Inspect(p, Vantor::attrView);
  // The probe takes "Temp" only as Real, so the new value arrives only if Apply sends that class
  // at some point. 2.5 has an exact binary form, which makes the comparison with 2.5f exact.
  static_cast<BasicGadgets::Real>(Model(P, "Temp"))->val = 2.5;
  static_cast<BasicGadgets::Integer>(Model(P, "Fixed"))->val = 8;
  Run(&Vantor::Apply, "", P);
  EXPECT_EQ(p->temp, 2.5f);
  EXPECT_EQ(TakeLog(), "Attribute Fixed could not be set\n");
  // Without a current object.
  Panel E = Inspect(nullptr, Vantor::noView);
  Run(&Vantor::Apply, "", E);
  EXPECT_EQ(TakeLog(), "[No current object]\n");
  // A panel can show a library and still have no current object; Apply must then report the same
  // as on an empty inspector.
  Objects::Library lib = Objects::NewLibrary();
  Panel L = nullptr;
  Vantor::InspectThis(L, nullptr, lib, Vantor::libView);
  Run(&Vantor::Apply, "", L);
  EXPECT_EQ(TakeLog(), "[No current object]\n");
}

TEST_F(CommandsTest, LinksThatWouldMakeACycleAreRefused) {
  Panels::NewPanel();
  auto* outer = static_cast<Panels::Panel>(Objects::NewObj);
  BasicGadgets::NewButton();
  auto* inner = static_cast<Gadgets::Frame>(Objects::NewObj);
  // The insertion makes inner reachable from outer. A link from inner back to outer would close
  // the ring outer, inner, outer, which is what the refusals below prevent.
  outer->methods->InsertChild(outer, inner, 0, -10);
  Objects::Object m = NewInteger(1);
  Links::SetLink(inner, "Buddy", m);
  Panel P = Inspect(inner, Vantor::linkView);
  static_cast<RefGadgets::Reference>(Model(P, "Buddy"))->held = outer;
  Run(&Vantor::Apply, "", P);
  EXPECT_EQ(TakeLog(), "Link Buddy could not be set (recursion)\n");
  // A refused link must leave the old target in place, not clear it.
  Objects::Object now = nullptr;
  Links::GetLink(inner, "Buddy", now);
  EXPECT_EQ(now, m);
  // Added links are refused the same way; a harmless one is added.
  SetText(P, "LName", "Up");
  static_cast<RefGadgets::Reference>(Model(P, "LValue"))->held = outer;
  Run(&Vantor::Add, "", P);
  EXPECT_EQ(TakeLog(), "Link Up could not be set (recursion)\n");
  SetText(P, "LName", "Other");
  static_cast<RefGadgets::Reference>(Model(P, "LValue"))->held = NewInteger(3);
  Run(&Vantor::Add, "", P);
  EXPECT_EQ(TakeLog(), "");
  Links::GetLink(inner, "Other", now);
  EXPECT_NE(now, nullptr);
}

TEST_F(CommandsTest, AddConvertsTheValueText) {
  struct Case {
    const char* text;
    INTEGER cls;
    std::string value;
  };
  // Each text is paired with the class it must become. A D exponent gives LongReal where a plain
  // fraction gives Real, Yes and No become Bool, and a lone sign is a Char. Of "two words" only
  // the first word is taken; quotes keep both together.
  const Case cases[] = {{"42", Objects::Int, "42"},          {"1.5", Objects::Real, "1.5"},
                        {"2.25D0", Objects::LongReal, "2.25"}, {"Yes", Objects::Bool, "TRUE"},
                        {"No", Objects::Bool, "FALSE"},      {"+", Objects::Char, "+"},
                        {"two words", Objects::String, "two"}, {"\"in quotes\"", Objects::String, "in quotes"}};
  auto* rec = new Gadgets::ObjDesc();
  rec->handle = &RecorderHandler;
  for (const Case& c : cases) {
    Panel P = Inspect(rec, Vantor::attrView);
    SetText(P, "AName", "New");
    SetText(P, "AValue", c.text);
    // Emptied before each case, so a command that sets nothing fails on the name instead of
    // passing on the message of the case before.
    lastSet = Objects::AttrMsg{};
    Run(&Vantor::Add, "", P);
    const Objects::AttrMsg& A = lastSet;
    EXPECT_STREQ(A.name, "New") << c.text;
    EXPECT_EQ(A.class_, c.cls) << c.text;
    // std::to_string writes six decimals, so 1.5 comes out as 1.500000 and is cut to three
    // characters, and 2.25 as 2.250000 and is cut to four.
    std::string v = A.class_ == Objects::Int        ? std::to_string(A.i)
                    : A.class_ == Objects::Real     ? std::to_string(A.x).substr(0, 3)
                    : A.class_ == Objects::LongReal ? std::to_string(A.y).substr(0, 4)
                    : A.class_ == Objects::Bool     ? (A.b ? "TRUE" : "FALSE")
                    : A.class_ == Objects::Char     ? std::string(1, A.c)
                                                    : std::string(A.s);
    EXPECT_EQ(v, c.value) << c.text;
  }
  // The panel is built again and shows an attribute added to a model.
  Objects::Object m = NewInteger(0);
  Panel P = Inspect(m, Vantor::attrView);
  SetText(P, "AName", "Added");
  SetText(P, "AValue", "12");
  Run(&Vantor::Add, "", P);
  EXPECT_EQ(Get(m, "Added").i, 12);
  EXPECT_NE(Model(P, "Added"), nullptr);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(CommandsTest, RemoveDeletesFromTheObjectsOwnLists) {
  Objects::Object m = NewInteger(0);
  Attributes::SetInt(m, "Extra", 1);
  Links::SetLink(m, "Friend", NewInteger(2));
  Panel P = Inspect(m, Vantor::attrView);
  Run(&Vantor::Remove, "", P);  // no name: nothing
  EXPECT_EQ(Get(m, "Extra").res, 0);
  SetText(P, "AName", "Extra");
  Run(&Vantor::Remove, "", P);
  EXPECT_LT(Get(m, "Extra").res, 0);
  // The same panel now shows links, so Remove takes its name from "LName" and works on the links
  // instead of the attributes.
  Inspect(m, Vantor::linkView, P);
  SetText(P, "LName", "Friend");
  Run(&Vantor::Remove, "", P);
  Objects::Object now = nullptr;
  Links::GetLink(m, "Friend", now);
  EXPECT_EQ(now, nullptr);
}

TEST_F(CommandsTest, SelectionCommandsWorkOnEverySelectedObject) {
  Objects::Object a = NewInteger(1), b = NewInteger(2), c = NewInteger(5);
  // A selection is a list chained through slink, and the fake display hands out its head; a leads
  // to b and b to c.
  a->slink = b;
  b->slink = c;
  Panel P = Inspect(a, Vantor::attrView);
  static_cast<BasicGadgets::Integer>(Model(P, "Value"))->val = 5;
  {
    FakeDisplay d(a);
    Run(&Vantor::ApplyTo, "", P);
    // Each object is compared with its own value: c already held 5.
    EXPECT_EQ(updates, (std::vector<Objects::Object>{a}));
  }
  EXPECT_EQ(Get(a, "Value").i, 5);
  EXPECT_EQ(Get(b, "Value").i, 5);
  EXPECT_EQ(Get(c, "Value").i, 5);
  // The command must leave the chain whole: AddTo below is given only a and has to reach b and c
  // through it.
  EXPECT_EQ(a->slink, b);
  SetText(P, "AName", "Tag");
  SetText(P, "AValue", "x");
  {
    FakeDisplay d(a);
    Run(&Vantor::AddTo, "", P);
  }
  for (Objects::Object o : {a, b, c}) EXPECT_STREQ(Get(o, "Tag").s, "x");
  {
    FakeDisplay d(a);
    // No name is entered again, because the panel's "AName" field still reads "Tag" from the step
    // before.
    Run(&Vantor::RemoveFrom, "", P);
  }
  for (Objects::Object o : {a, b, c}) EXPECT_LT(Get(o, "Tag").res, 0);
  {
    FakeDisplay d(nullptr);
    Run(&Vantor::ApplyTo, "", P);
  }
  EXPECT_EQ(TakeLog(), "[No selection]\n");
}

// A library in the test directory: named models A and B that both refer to
// one unnamed model, and two more unnamed ones. (Tests that load a library
// file again use names of their own: files are shared by name in a process.)
Objects::Library Shelf(const char* name = "Shelf.Lib") {
  // ThisLibrary may hand back a library already loaded under this name, so one left by an earlier
  // test is released first.
  Objects::FreeLibrary(name);
  Objects::Library L = Objects::ThisLibrary(name);
  Objects::Object shared = NewInteger(0);
  Objects::Object A = NewInteger(1), B = NewInteger(2);
  Links::SetLink(A, "Part", shared);
  Links::SetLink(B, "Part", shared);
  for (Objects::Object o : {A, shared, B, NewInteger(3), NewInteger(4)}) Gadgets::BindObj(o, L);
  // The dictionary entry refers to the object by its ref, which comes from the binding above, so
  // names can only be given after BindObj.
  Objects::PutName(L->dict, A->ref, "A");
  Objects::PutName(L->dict, B->ref, "B");
  return L;
}

// Counts the references below maxref that yield an object. The pointer starts as null on each
// round, so an object found earlier is not counted for an empty reference.
int Count(Objects::Library L) {
  int n = 0;
  for (INTEGER k = 0; k < L->maxref; ++k) {
    Objects::Object o = nullptr;
    L->GetObj(L, k, o);
    if (o != nullptr) ++n;
  }
  return n;
}

TEST_F(CommandsTest, StoringALibraryTwiceGivesTheSameFileAndKeepsTheOldOne) {
  Shelf();
  Run(&Vantor::StoreLib, "Shelf.Lib");
  const std::string first = ReadFile("Shelf.Lib");
  ASSERT_FALSE(first.empty());
  Run(&Vantor::StoreLib, "Shelf.Lib");
  EXPECT_EQ(ReadFile("Shelf.Lib"), first);
  EXPECT_EQ(ReadFile("Shelf.Lib.Bak"), first);
  EXPECT_EQ(TakeLog(), "Store \"Shelf.Lib\"\nStore \"Shelf.Lib\"\n");
  // Loaded again from the file it is the same library, and stored twice it
  // gives the same file twice again.
  Objects::FreeLibrary("Shelf.Lib");
  Objects::Library L = Objects::ThisLibrary("Shelf.Lib");
  EXPECT_EQ(Count(L), 5);
  Run(&Vantor::StoreLib, "Shelf.Lib");
  const std::string again = ReadFile("Shelf.Lib");
  // After a reload only the size must agree with the first file; the exact bytes are compared
  // between the two stores that follow.
  EXPECT_EQ(again.size(), first.size());
  Run(&Vantor::StoreLib, "Shelf.Lib");
  EXPECT_EQ(ReadFile("Shelf.Lib"), again);
  EXPECT_EQ(ReadFile("Shelf.Lib.Bak"), again);
}

TEST_F(CommandsTest, StoresTheHostRefusesSayFailedAndLoseNothing) {
  Objects::Library L = Shelf("Dir.Lib");
  // A directory of that name cannot be replaced by a file.
  ASSERT_EQ(mkdir("Dir.Lib", 0755), 0);
  // Cleaning up finds the two unnamed models nobody refers to, but its result cannot be stored.
  // The loaded library must then stay the same one with all five objects, not the reduced three.
  Run(&Vantor::StoreLib, "Dir.Lib");
  Run(&Vantor::CleanupLib, "Dir.Lib");
  EXPECT_EQ(TakeLog(), "Store \"Dir.Lib\" failed\nCleanup \"Dir.Lib\" - 2 objects collected (store failed)\n");
  EXPECT_EQ(Objects::ThisLibrary("Dir.Lib"), L);  // still loaded, all of it
  EXPECT_EQ(Count(L), 5);
  struct stat st;
  ASSERT_EQ(stat("Dir.Lib", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(mkdir("Dir.Panel", 0755), 0);
  Vantor::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  COPY("Dir.Panel", D->name);
  Vantor::StoreDoc(D);
  EXPECT_EQ(TakeLog(), "Store \"Dir.Panel\" failed\n");
}

TEST_F(CommandsTest, CleanupCopiesSharedObjectsOnce) {
  Shelf("Clean.Lib");
  Run(&Vantor::CleanupLib, "Clean.Lib");
  EXPECT_EQ(TakeLog(), "Cleanup \"Clean.Lib\" - 2 objects collected\n");
  Objects::Library L = Objects::ThisLibrary("Clean.Lib");
  // Of five objects A, B and their common part remain. Had the part been copied once for each link
  // the count would be 4, and the two links below would lead to different objects.
  EXPECT_EQ(Count(L), 3);
  Objects::Object a = Gadgets::FindPublicObj("Clean.A"), b = Gadgets::FindPublicObj("Clean.B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  Objects::Object pa = nullptr, pb = nullptr;
  Links::GetLink(a, "Part", pa);
  Links::GetLink(b, "Part", pb);
  EXPECT_NE(pa, nullptr);
  EXPECT_EQ(pa, pb);
  // A font is no library to clean up.
  Run(&Vantor::CleanupLib, "Tavlin10.Scn.Fnt");
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(CommandsTest, ObjectCommandsOfTheLibraryEditor) {
  Shelf();
  // The editor's fields, as the panel around the commands holds them.
  Panels::NewPanel();
  auto* ctx = static_cast<Panels::Panel>(Objects::NewObj);
  Display::Frame well = Vantor::MakeLink(nullptr, false);
  Gadgets::NameObj(well, "value");
  ctx->methods->InsertChild(ctx, well, 0, -30);
  Display::Frame theobj = Vantor::MakeString("A");
  Gadgets::NameObj(theobj, "theobj");
  ctx->methods->InsertChild(ctx, theobj, 30, -30);

  Run(&Vantor::AddObj, "Shelf.C", ctx);
  EXPECT_EQ(TakeLog(), " no object to install\n");
  Objects::Object c = NewInteger(7);
  // The first AddObj found the well empty. Once it holds an object, the first call adds the name,
  // the second finds it taken and replaces, and "Shelf" alone has no part after a dot to use as a
  // name.
  static_cast<RefGadgets::Frame>(well)->held = c;
  Run(&Vantor::AddObj, "Shelf.C", ctx);
  Run(&Vantor::AddObj, "Shelf.C", ctx);
  Run(&Vantor::AddObj, "Shelf", ctx);
  EXPECT_EQ(TakeLog(), " add object 'Shelf.C'\n replace object 'Shelf.C'\n no name for object\n");
  EXPECT_EQ(Gadgets::FindPublicObj("Shelf.C"), c);
  // Renaming changes the dictionary entry and not the binding, so the reference number must come
  // through unchanged.
  const INTEGER ref = c->ref;
  Run(&Vantor::RenameObj, "Shelf.C D", ctx);
  Run(&Vantor::RenameObj, "Shelf.D A", ctx);
  Run(&Vantor::RenameObj, "Shelf.Q Z", ctx);
  EXPECT_EQ(TakeLog(),
            " rename object 'Shelf.C' to 'D'\n"
            " could not rename object 'Shelf.D' - name 'A' already exists\n"
            " could not find object 'Shelf.Q'\n");
  EXPECT_EQ(Gadgets::FindPublicObj("Shelf.D"), c);
  EXPECT_EQ(c->ref, ref);
  Run(&Vantor::FreeObj, "Shelf.D", ctx);
  Run(&Vantor::FreeObj, "Shelf.D", ctx);
  EXPECT_EQ(TakeLog(), " free object 'Shelf.D'\n could not find object 'Shelf.D'\n");
  EXPECT_STREQ(static_cast<TextFields::TextField>(theobj)->val, "");
  // A model with nothing selected cannot be linked.
  {
    // "Shelf.A" is a model and not a frame, so it can only be linked to something selected; with
    // no selection the command has to report it.
    FakeDisplay d(nullptr);
    Run(&Vantor::GetObj, "Shelf.A", ctx);
  }
  EXPECT_EQ(TakeLog(), " could not link model 'Shelf.A' - check selection\n");
  // SetCurrent puts a name into "theobj".
  Run(&Vantor::SetCurrent, "Shelf.B", ctx);
  EXPECT_STREQ(static_cast<TextFields::TextField>(theobj)->val, "B");
}

TEST_F(CommandsTest, RetrieveTakesTheObjectOrACopyByTheCopyStyle) {
  Objects::Library L = Shelf("Frames.Lib");
  BasicGadgets::NewButton();
  Objects::Object button = Objects::NewObj;
  Gadgets::BindObj(button, L);
  Objects::PutName(L->dict, button->ref, "Btn");
  Panels::NewPanel();
  auto* ctx = static_cast<Panels::Panel>(Objects::NewObj);
  Vantor::Layout W;
  Vantor::OpenLayout(W);
  Vantor::WriteCopyStyles(W);
  // The step to the next frame reads slink after the insertion, so this walk relies on InsertChild
  // leaving slink alone.
  for (Objects::Object o = W.list; o != nullptr; o = o->slink)
    ctx->methods->InsertChild(ctx, static_cast<Display::Frame>(o), 0, -30);
  auto* style = static_cast<BasicGadgets::Integer>(Gadgets::FindObj(ctx, "copystyle"));
  // Style -1 puts the library's own object at the caret, while 0 and 1 put a new button there. The
  // fake broadcast records what is integrated, hence exactly one entry for each round.
  for (LONGINT s : {-1, 0, 1}) {
    style->val = s;
    FakeDisplay d(nullptr);
    Run(&Vantor::GetObj, "Frames.Btn", ctx);
    ASSERT_EQ(updates.size(), 1u) << s;
    if (s < 0) {
      EXPECT_EQ(updates[0], button);
    } else {
      EXPECT_TRUE(updates[0] != button && IS<BasicGadgets::ButtonDesc>(updates[0])) << s;
    }
  }
  Run(&Vantor::GetObj, "Frames.None", ctx);
  EXPECT_EQ(TakeLog(), " could not find object 'Frames.None'\n");
}

TEST_F(CommandsTest, TheNewerOfTheGadgetAndTheTextSelectionIsInspected) {
  struct Case {
    LONGINT gadgetTime, textTime;  // -1: no such selection
    bool gadgetWins;
  };
  const Case cases[] = {{5, 3, true}, {3, 5, false}, {4, -1, true}, {-1, 2, false}};
  Objects::Object selected = NewInteger(1);
  Objects::Object moon = Gadgets::FindPublicObj("Icons.Moon");
  ASSERT_NE(moon, nullptr);
  for (const Case& c : cases) {
    FakeDisplay d(c.gadgetTime >= 0 ? selected : nullptr);
    fakeSelectionTime = c.gadgetTime;
    fakeText = c.textTime >= 0 ? TextOf("Icons.Moon and more") : nullptr;
    fakeTextTime = c.textTime;
    auto* par = new Tavlin::ParRec();
    // With nothing after the command GetObjLib has to turn to the selections. The later time wins:
    // 5 against 3 gives the gadget, 3 against 5 the object named at the start of the text.
    par->text = TextOf("");
    Tavlin::Par = par;
    Objects::Object obj = nullptr;
    Objects::Library lib = nullptr;
    Vantor::GetObjLib(obj, lib);
    EXPECT_EQ(obj, c.gadgetWins ? selected : moon) << c.gadgetTime << " " << c.textTime;
  }
  // "^" after the command stands for the text selection.
  FakeDisplay d(nullptr);
  fakeText = TextOf("Icons.Text");
  fakeTextTime = 7;
  auto* par = new Tavlin::ParRec();
  par->text = TextOf("^");
  Tavlin::Par = par;
  Objects::Object obj = nullptr;
  Objects::Library lib = nullptr;
  Vantor::GetObjLib(obj, lib);
  EXPECT_EQ(obj, Gadgets::FindPublicObj("Icons.Text"));
}

TEST_F(CommandsTest, ListingLibraries) {
  Shelf();
  // Into a list model of the context, one item per library but no fonts.
  Panels::NewPanel();
  auto* ctx = static_cast<Panels::Panel>(Objects::NewObj);
  Objects::Object list = Gadgets::CreateObject("ListModels.NewList");
  ASSERT_NE(list, nullptr);
  Gadgets::NameObj(list, "libs");
  Links::SetLink(ctx, "libs", list);
  // The second round shows that the list is emptied before it is filled; without that "Shelf.Lib"
  // would be counted twice.
  for (int round = 0; round < 2; ++round) {
    Run(&Vantor::ShowLibs, "libs", ctx);
    ListRiders::ConnectMsg C{};
    list->handle(list, C);
    ASSERT_NE(C.rider, nullptr);
    std::vector<std::string> items;
    for (ListRiders::Rider R = C.rider; !R->atEnd; R->ops->Set(R, R->ops->Pos(R) + 1))
      items.push_back(static_cast<ListRiders::StringDesc*>(R->item)->s);
    EXPECT_NE(std::find(items.begin(), items.end(), "Shelf.Lib"), items.end());
    for (const std::string& s : items) EXPECT_EQ(s.find(".Fnt"), std::string::npos) << s;
    EXPECT_EQ(std::count(items.begin(), items.end(), "Shelf.Lib"), 1);  // emptied first
  }
  Run(&Vantor::ShowObjs, "Shelf.Nope");
  EXPECT_EQ(TakeLog(), " could not find library 'Shelf.Nope'\n");
}

TEST_F(CommandsTest, UnloadFromTheEditorLeavesAnEmptyInspector) {
  Objects::Library L = Shelf();
  Panel P = nullptr;
  Vantor::InspectThis(P, nullptr, L, Vantor::libView);
  Vantor::InspectThis(P, nullptr, L, Vantor::editorView);
  // The command gets no name, so the library must come from the panel itself. Its two views would
  // leave two history entries, but only a single empty one may remain.
  Run(&Vantor::UnloadLib, "", P);
  EXPECT_EQ(TakeLog(), "Unload \"Shelf.Lib\"\n");
  ASSERT_NE(P->history, nullptr);
  EXPECT_EQ(P->history->next, nullptr);
  EXPECT_EQ(P->history->mode, Vantor::noView);
  EXPECT_EQ(Captions(P), (std::vector<std::string>{"VANTOR"}));
  EXPECT_NE(Objects::ThisLibrary("Shelf.Lib"), L);
}

TEST_F(CommandsTest, InspectorDocumentsStoreTheirHeaderOnly) {
  Vantor::NewDoc();
  auto* D = static_cast<Documents::Document>(Objects::NewObj);
  Vantor::StoreDoc(D);
  EXPECT_EQ(TakeLog(), "Store [Untitled document] failed\n");
  COPY("Objects.Panel", D->name);
  D->X = 1;
  D->Y = -2;
  D->W = 300;
  // Two different bytes make the order visible: the low byte 34 is written before 12.
  D->H = 0x1234;
  Vantor::StoreDoc(D);
  Vantor::StoreDoc(D);
  EXPECT_EQ(TakeLog(), "Store \"Objects.Panel\"\nStore \"Objects.Panel\"\n");
  const std::string bytes = ReadFile("Objects.Panel");
  // Two leading bytes, the 13 characters of the generator's name with a closing zero, then X, Y, W
  // and H in two bytes each, low byte first: 2 + 14 + 8 = 24. Thus -2 becomes FE FF and 300
  // becomes 2C 01. The length is given explicitly because the string contains zeros.
  EXPECT_EQ(bytes, std::string("\xF7\x07Vantor.NewDoc\0\x01\x00\xFE\xFF\x2C\x01\x34\x12", 24));
  EXPECT_EQ(ReadFile("Objects.Panel.Bak"), bytes);
  // The handler's answers and its empty menus.
  EXPECT_STREQ(Get(D, "Gen").s, "Vantor.NewDoc");
  EXPECT_STREQ(Get(D, "Icon").s, "Vantor.Icon");
  Objects::AttrMsg A = Get(D, "Adaptive");
  EXPECT_EQ(A.class_, Objects::Bool);
  EXPECT_FALSE(A.b);
  for (const char* menu : {"SystemMenu", "UserMenu", "DeskMenu"}) {
    Objects::LinkMsg Lm{};
    Lm.id = Objects::get;
    COPY(menu, Lm.name);
    Lm.res = -1;
    D->handle(D, Lm);
    EXPECT_EQ(Lm.res, 0);
    auto* bar = AS<Display::Frame>(Lm.obj);
    ASSERT_NE(bar, nullptr);
    // No commands of its own beside what every menu bar holds.
    Display::Frame plain = Desktops::NewMenu("");
    int n = 0, m = 0;
    for (Display::Frame c = bar->dsc; c != nullptr; c = c->next) ++n;
    for (Display::Frame c = plain->dsc; c != nullptr; c = c->next) ++m;
    EXPECT_EQ(n, m) << menu;
  }
}

TEST_F(CommandsTest, InspectorDocumentsLoadByTheirName) {
  struct Case {
    const char* name;
    INTEGER mode;
  };
  Shelf();
  // The part before the dot names the library, so "Shelf.Lib" and "Shelf.Panel" both open the
  // editor on it. An empty stem, a name without a dot and the default name give an empty
  // inspector, and in all cases the document is called "Objects.Panel" afterwards.
  for (const Case& c : {Case{"Shelf.Lib", Vantor::editorView}, Case{"Shelf.Panel", Vantor::editorView},
                        Case{".Lib", Vantor::noView}, Case{"", Vantor::noView},
                        Case{"Objects.Panel", Vantor::noView}, Case{"NoDot", Vantor::noView}}) {
    Vantor::NewDoc();
    auto* D = static_cast<Documents::Document>(Objects::NewObj);
    COPY(c.name, D->name);
    Vantor::LoadDoc(D);
    EXPECT_STREQ(D->name, "Objects.Panel") << c.name;
    auto* P = AS<Panel>(D->dsc);
    ASSERT_NE(P, nullptr) << c.name;
    EXPECT_EQ(P->history->mode, c.mode) << c.name;
    EXPECT_EQ(D->W, P->W);
  }
}

}  // namespace

namespace {

// A list model whose rider never deletes: emptying it must stop.
int written = 0;
ListRiders::MethodDesc stuckOps;
// Hands out a new rider standing on an item for each connect message, so the model looks filled
// however often it is asked. Other messages stay unanswered.
void StuckModel(Objects::Object, Objects::ObjMsg& M) {
  if (auto* C = AS<ListRiders::ConnectMsg*>(&M)) {
    auto* R = new ListRiders::RiderDesc();
    R->ops = &stuckOps;
    R->item = new ListRiders::StringDesc();
    C->rider = R;
  }
}

TEST_F(CommandsTest, EmptyingAListStopsWhenADeleteDoesNotShortenIt) {
  // The key is 1 before and after a delete that does nothing, so the code emptying the list can
  // see that it makes no progress. A loop waiting for the end of the list would not finish here.
  stuckOps.Key = [](ListRiders::Rider) { return LONGINT(1); };
  stuckOps.DeleteLink = [](ListRiders::Rider, ListRiders::Rider) {};
  stuckOps.Write = [](ListRiders::Rider, ListRiders::Data) { ++written; };
  auto* model = new Gadgets::ObjDesc();
  model->handle = &StuckModel;
  written = 0;
  Vantor::SetTextToList(model, TextOf("One.Lib Two.Lib 3 Four.Lib\n"));
  // "One.Lib" and "Two.Lib" are written; the number 3 ends the reading, so "Four.Lib" behind it is
  // not reached.
  EXPECT_EQ(written, 2);  // the names up to the first item that is none
}

TEST_F(CommandsTest, TheCopyStyleIsOneUnlessTheSwitchesSayOtherwise) {
  Panels::NewPanel();
  auto* ctx = static_cast<Panels::Panel>(Objects::NewObj);
  // GetCopyStyle is called directly here and not through a command, so the context it searches for
  // "copystyle" has to be set by hand. The panel is still empty, which gives the default of 1.
  Gadgets::context = ctx;
  EXPECT_EQ(Vantor::GetCopyStyle(), 1);
  Vantor::Layout L;
  Vantor::OpenLayout(L);
  Vantor::WriteCopyStyles(L);
  for (Objects::Object o = L.list; o != nullptr; o = o->slink)
    ctx->methods->InsertChild(ctx, static_cast<Display::Frame>(o), 0, -30);
  auto* m = AS<BasicGadgets::Integer>(Gadgets::FindObj(ctx, "copystyle"));
  ASSERT_NE(m, nullptr);
  for (LONGINT v : {-1, 0, 1, 2, -2}) {
    m->val = v;
    // The values -1, 0 and 1 are returned as they are; 2 and -2 lie outside the range and fall
    // back to 1.
    EXPECT_EQ(Vantor::GetCopyStyle(), v >= -1 && v <= 1 ? v : 1) << v;
  }
  // The context is global, so it is cleared to keep later tests from finding this panel's
  // switches.
  Gadgets::context = nullptr;
}

}  // namespace
