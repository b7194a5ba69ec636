// The inspector's panels: the views offered for plain objects, frames and
// libraries, what each view shows of small objects, checked by captions and
// positions, long lists in scrolling views, the history with its back button
// and copies of a panel.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/VantorFixture.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Messages.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/RefGadgets.hpp"
#include "stdgadgets/ScrollViews.hpp"

namespace {

using Vantor::Panel;

// An object of its own kind: it answers a fixed set of attributes, some of
// them in classes the inspector must show as it can.
void OddHandler(Objects::Object obj, Objects::ObjMsg& M) {
  // Any message other than an attribute message falls through unanswered, so links, copies and the
  // like find nothing in this object.
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::enum_) {
      // The list is awkward on purpose for the display code: "Gen" comes twice, and "Z" is named
      // here although the get branch below has no answer for it.
      for (const char* n : {"Name", "Gen", "R", "C", "N", "U", "Z", "Gen"}) A->Enum(n);
      return;
    }
    if (A->id != Objects::get) return;
    const std::string n = A->name;
    if (n == "Gen") Messages::Answer(*A, "Test.NewOdd");
    else if (n == "Name") Messages::Answer(*A, "odd");
    else if (n == "R") {
      // 1.5 is exact in binary, so the field can be compared with the text "1.5" without rounding
      // trouble.
      A->class_ = Objects::Real;
      A->x = 1.5f;
      A->res = 0;
    } else if (n == "C") {
      A->class_ = Objects::Char;
      A->c = 'q';
      A->res = 0;
    } else if (n == "N") {
      // The request succeeds (res = 0) but the class says there is no value. That is a different
      // path from "Z", which leaves res as the sender set it; both must end as "has no value".
      A->class_ = Objects::Inval;
      A->res = 0;
    } else if (n == "U") {
      // A class number the inspector has no case for; the test expects the caption "has unknown
      // type" instead of a field.
      A->class_ = 9;
      A->res = 0;
    }
    return;
  }
  (void)obj;
}

// The tests check a panel through its direct children: frames are found by caption, by command or
// by position on a row. Since children of a scrolling view are not among them, its contents have
// to be searched separately.
class ViewsTest : public VantorTest {
 protected:
  // P comes last so that it can be left out. A test keeps the panel returned by its first call and
  // passes it again to change the view in place, ignoring the later results.
  static Panel Inspect(Objects::Object obj, Objects::Library lib, INTEGER mode, Panel P = nullptr) {
    return Vantor::InspectThis(P, obj, lib, mode);
  }

  // Keeps the order of the children and skips buttons with an empty caption, so comparing the
  // whole list also proves that no further captioned button is offered.
  static std::vector<std::string> ButtonCaptions(Display::Frame P) {
    std::vector<std::string> v;
    for (Display::Frame c : Children(P))
      if (auto* B = AS<BasicGadgets::Button>(c); B != nullptr && B->caption[0] != 0) v.push_back(B->caption);
    return v;
  }

  // Compares the whole "Cmd" text, parameters included, and returns the first match or nullptr.
  // The buffer has 64 characters, so a longer command needs a larger one.
  static BasicGadgets::Button ButtonRunning(Display::Frame P, const std::string& cmd) {
    for (Display::Frame c : Children(P)) {
      auto* B = AS<BasicGadgets::Button>(c);
      if (B == nullptr) continue;
      char s[64];
      Attributes::GetString(B, "Cmd", s);
      if (cmd == s) return B;
    }
    return nullptr;
  }

  // Returns nullptr for an unknown name; the tests use the result at once, so a missing item
  // crashes the test rather than failing an expectation.
  static Vantor::Item ItemNamed(Panel P, const std::string& name) {
    for (Vantor::Item I = P->items; I != nullptr; I = I->next)
      if (name == I->name) return I;
    return nullptr;
  }

  // The frame right of the caption s on its row (its gadget).
  static Display::Frame GadgetOf(Display::Frame P, const std::string& s) {
    // The gadget must start 3 to the right of the caption's right edge, with its centre within 1
    // of the caption's. Centres are compared doubled to avoid halves: a caption with Y = 0, H = 15
    // gives 15, a gadget with Y = -2, H = 20 gives 16, and a difference of 1 is accepted.
    Display::Frame cap = Captioned(P, s);
    if (cap == nullptr) return nullptr;
    for (Display::Frame c : Children(P))
      if (c != cap && c->X == cap->X + cap->W + 3 && std::abs((2 * c->Y + c->H) - (2 * cap->Y + cap->H)) <= 2) return c;
    return nullptr;
  }

  // Counts from the newest item, the head of the list, through to the oldest.
  static int HistoryLength(Panel P) {
    int n = 0;
    for (Vantor::HistoryItem h = P->history; h != nullptr; h = h->next) ++n;
    return n;
  }

  static Panels::Panel PanelWith(int children) {
    // The New commands leave their result in Objects::NewObj, so it must be fetched before the
    // next one runs and overwrites it.
    Panels::NewPanel();
    auto* P = static_cast<Panels::Panel>(Objects::NewObj);
    for (int i = 0; i < children; ++i) {
      BasicGadgets::NewButton();
      auto* B = static_cast<BasicGadgets::Button>(Objects::NewObj);
      // Children are put 5 apart and may overlap; these tests depend on their number and order,
      // not on how they look.
      P->methods->InsertChild(P, B, static_cast<INTEGER>(i * 5), -10);
    }
    return P;
  }
};

TEST_F(ViewsTest, APlainObjectGetsAttributeLinkAndDefinitionViews) {
  BasicGadgets::NewInteger();
  Objects::Object m = Objects::NewObj;
  Attributes::SetInt(m, "Value", 42);
  Gadgets::NameObj(m, "count");
  Panel P = Inspect(m, nullptr, Vantor::attrView);
  // An integer model is not a frame, so neither "Coords" nor "Comp" is offered.
  EXPECT_EQ(ButtonCaptions(P), (std::vector<std::string>{"Attr", "Link", "Apply", "Del", "Add"}));
  // The definition button is missing from the caption list above because its caption is empty; it
  // can be found by its command.
  const std::string def = std::string("Delvin.ShowObj ") + Tavlin::OptionChar + "TMD BasicGadgets.NewInteger";
  EXPECT_NE(ButtonRunning(P, def), nullptr);
  std::vector<std::string> caps = Captions(P);
  // Guards the iterator arithmetic below, which would run past the end of a shorter list.
  ASSERT_GE(caps.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(caps.begin(), caps.begin() + 6),
            (std::vector<std::string>{"VANTOR", "Current Object", "Attributes", "Generator",
                                      "BasicGadgets.NewInteger", "Name"}));
  // "Name" is listed by the object too, but shown once, as the second row.
  int names = 0;
  for (const std::string& c : caps) names += c == "Name";
  EXPECT_EQ(names, 1);
  auto* name = AS<TextFields::TextField>(GadgetOf(P, "Name"));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name->val, "count");
  auto* value = AS<TextFields::TextField>(GadgetOf(P, "Value"));
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value->val, "42");
  EXPECT_EQ(value->W, 100);
  // After writing, items hold the gadgets' models; captions and titles none.
  EXPECT_EQ(ItemNamed(P, "Value")->obj, value->obj);
  EXPECT_EQ(ItemNamed(P, "Generator")->obj, nullptr);
  EXPECT_EQ(ItemNamed(P, "Title")->obj, nullptr);
  // This item holds a string model of its own, in contrast to the title and the generator row,
  // which have none.
  EXPECT_TRUE(IS<BasicGadgets::StringDesc>(ItemNamed(P, "AValue")->obj));
  // The "Current Object" well holds the object itself, without a model.
  auto* well = AS<RefGadgets::Frame>(GadgetOf(P, "Current Object") );
  // GadgetOf finds the well only if it stands directly beside its caption. When it is set
  // elsewhere on the row, the last reference frame among the children is taken instead.
  if (well == nullptr) {
    for (Display::Frame c : Children(P))
      if (auto* w = AS<RefGadgets::Frame>(c)) well = w;
  }
  ASSERT_NE(well, nullptr);
  EXPECT_EQ(well->held, m);
  EXPECT_EQ(well->obj, nullptr);
  // The child positions include the panel's border, so the border is added to the expected right
  // edge.
  EXPECT_EQ(well->X + well->W, 369 + Vantor::panelBorder);
  // Title buttons end at 370, inside a panel at the recommended width or more.
  BasicGadgets::Button apply = ButtonRunning(P, "Vantor.Apply");
  ASSERT_NE(apply, nullptr);
  EXPECT_EQ(apply->X + apply->W, 370 + Vantor::panelBorder);
}

TEST_F(ViewsTest, AttributeValuesOfEveryClass) {
  // Built without a generator command and given just a handler, so what the inspector shows comes
  // from the answers of OddHandler.
  auto* odd = new Gadgets::ObjDesc();
  odd->handle = &OddHandler;
  Panel P = Inspect(odd, nullptr, Vantor::attrView);
  auto* r = AS<TextFields::TextField>(GadgetOf(P, "R"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->W, 100);
  EXPECT_STREQ(r->val, "1.5");
  EXPECT_TRUE(IS<BasicGadgets::RealDesc>(r->obj));
  auto* c = AS<TextFields::TextField>(GadgetOf(P, "C"));
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->val, "q");
  // "N" answers with an empty class and "Z" does not answer at all; the user sees the same text
  // for both.
  EXPECT_EQ(CaptionText(GadgetOf(P, "N")), "has no value");
  EXPECT_EQ(CaptionText(GadgetOf(P, "Z")), "has no value");
  EXPECT_EQ(CaptionText(GadgetOf(P, "U")), "has unknown type");
  EXPECT_EQ(CaptionText(GadgetOf(P, "Generator")), "Test.NewOdd");
  // The object has no links: the link view starts with "New Link".
  Inspect(odd, nullptr, Vantor::linkView, P);
  // The captions are read anew because the call above rebuilt the same panel for another view.
  std::vector<std::string> caps = Captions(P);
  EXPECT_EQ(std::find(caps.begin(), caps.end(), "Links"), caps.end());
  EXPECT_NE(std::find(caps.begin(), caps.end(), "New Link"), caps.end());
  EXPECT_NE(Captioned(P, "Link Value"), nullptr);
}

TEST_F(ViewsTest, LinksAndCoordinatesOfAFrame) {
  // No children, so the button list below has "Coords", which a frame gets, but not "Comp".
  Panels::Panel Q = PanelWith(0);
  Q->X = 3;
  Q->Y = -40;
  BasicGadgets::NewInteger();
  Objects::Object m = Objects::NewObj;
  Links::SetLink(Q, "Partner", m);
  Panel P = Inspect(Q, nullptr, Vantor::linkView);
  EXPECT_EQ(ButtonCaptions(P), (std::vector<std::string>{"Attr", "Link", "Coords", "Apply", "Del", "Add"}));
  auto* well = AS<RefGadgets::Frame>(GadgetOf(P, "Partner"));
  ASSERT_NE(well, nullptr);
  EXPECT_EQ(well->held, m);
  // A link can be changed by dropping another object into its well, so the well is unlocked; the
  // wells of the components view are locked.
  EXPECT_FALSE(well->locked);
  Inspect(Q, nullptr, Vantor::coordView, P);
  Display::Frame x = GadgetOf(P, "X"), y = GadgetOf(P, "Y"), w = GadgetOf(P, "W"), h = GadgetOf(P, "H");
  // The casts below are unchecked, so the four gadgets must exist first.
  ASSERT_TRUE(x && y && w && h);
  EXPECT_STREQ(static_cast<TextFields::TextField>(x)->val, "3");
  EXPECT_STREQ(static_cast<TextFields::TextField>(y)->val, "-40");
  // X and Y share the first row, W and H the second.
  EXPECT_EQ(x->Y, y->Y);
  EXPECT_EQ(w->Y, h->Y);
  // Y grows upwards, so the second row lies 20 lower.
  EXPECT_EQ(w->Y, x->Y - 20);
  // A frame without children has no components view: asking for it shows
  // the attributes, and "ViewMode" says so.
  Inspect(Q, nullptr, Vantor::dscView, P);
  EXPECT_NE(Captioned(P, "Attributes"), nullptr);
  EXPECT_EQ(Vantor::GetViewMode(P), Vantor::attrView);
}

TEST_F(ViewsTest, ComponentsUpToTenDirectlyMoreInAScrollingView) {
  // The two sizes on either side of the limit: 10 components still fit directly, 11 need the
  // scrolling view.
  for (int n : {10, 11}) {
    Panels::Panel Q = PanelWith(n);
    Panel P = Inspect(Q, nullptr, Vantor::dscView);
    EXPECT_NE(std::find(ButtonCaptions(P).begin(), ButtonCaptions(P).end(), "Comp"), ButtonCaptions(P).end());
    ScrollViews::View V = nullptr;
    int wells = 0;
    for (Display::Frame c : Children(P)) {
      if (auto* v = AS<ScrollViews::View>(c)) V = v;
      // Locked wells are the ones of the components; the well of the current object must not be
      // counted, or 10 children would give 11.
      if (auto* w = AS<RefGadgets::Frame>(c); w != nullptr && w->locked) ++wells;
    }
    Display::Frame gen = Captioned(P, "Generator");
    ASSERT_NE(gen, nullptr);
    if (n == 10) {
      EXPECT_EQ(V, nullptr);
      EXPECT_EQ(wells, 10);
      EXPECT_EQ(gen->X, Vantor::panelBorder);
    } else {
      ASSERT_NE(V, nullptr);
      EXPECT_EQ(wells, 0);
      EXPECT_EQ(V->H, 205);
      // With the view the columns move 17 to the right, and the heading has to move with them to
      // stay above its column.
      EXPECT_EQ(gen->X, Vantor::panelBorder + 17);
      // Each component takes three frames, a well and two captions for generator and description:
      // 11 components make 33.
      EXPECT_EQ(Children(static_cast<Display::Frame>(V->obj)).size(), 11u * 3);
    }
  }
}

TEST_F(ViewsTest, AWellInspectsTheObjectItHolds) {
  Panels::Panel Q = PanelWith(2);
  Panel P = Inspect(Q, nullptr, Vantor::dscView);
  // The loop keeps the last locked well, that is, one of a component and not the one showing the
  // current object.
  RefGadgets::Frame well = nullptr;
  for (Display::Frame c : Children(P))
    if (auto* w = AS<RefGadgets::Frame>(c); w != nullptr && w->locked) well = w;
  ASSERT_NE(well, nullptr);
  Objects::Object child = well->held;
  ASSERT_NE(child, nullptr);
  // InspectLink is called directly here, so the test sets up what a click would: the well as
  // executor, the parameter text naming the attribute to read, and the panel as context.
  auto* par = new Tavlin::ParRec();
  par->obj = well;
  par->text = TextOf("Value");
  Tavlin::Par = par;
  Gadgets::context = P;
  Vantor::InspectLink();
  EXPECT_EQ(P->history->obj, child);
  EXPECT_EQ(P->history->mode, Vantor::attrView);
  // The new item goes to the head of the history and the inspected panel stays behind it, so that
  // Back can return to it.
  EXPECT_EQ(P->history->next->obj, Q);
  EXPECT_EQ(CaptionText(GadgetOf(P, "Generator")), "BasicGadgets.NewButton");
}

TEST_F(ViewsTest, ComponentsAreDescribedByTheirFirstTellingAttribute) {
  Panels::Panel Q = PanelWith(0);
  BasicGadgets::NewButton();
  auto* named = static_cast<BasicGadgets::Button>(Objects::NewObj);
  // Without a caption the description "ok" can come from the name alone.
  named->caption[0] = 0;
  Gadgets::NameObj(named, "ok");
  Q->methods->InsertChild(Q, named, 0, -10);
  auto* bare = new Gadgets::FrameDesc();
  bare->handle = &OddHandler;  // answers "Name" only, with the text "odd"
  bare->W = bare->H = 10;
  Q->methods->InsertChild(Q, bare, 40, -10);
  auto* mute = new Gadgets::FrameDesc();
  // This frame answers no attribute, the case where both generator and description are missing.
  mute->handle = &Gadgets::EmptyHandler;
  mute->W = mute->H = 10;
  Q->methods->InsertChild(Q, mute, 60, -10);
  Panel P = Inspect(Q, nullptr, Vantor::dscView);
  std::vector<std::string> caps = Captions(P);
  auto at = std::find(caps.begin(), caps.end(), "Name/Caption/Cmd/Value");
  ASSERT_NE(at, caps.end());
  // After the heading come two captions per component in order of insertion: the generator, then
  // the description. The frame without answers shows "" and " ".
  EXPECT_EQ(std::vector<std::string>(at + 1, caps.end()),
            (std::vector<std::string>{"BasicGadgets.NewButton", "ok", "Test.NewOdd", "odd", "", " "}));
}

TEST_F(ViewsTest, LibraryViewsOfNamedPrivateAndEmptyLibraries) {
  Objects::Library named = Objects::ThisLibrary("Shelf.Lib");
  ASSERT_NE(named, nullptr);
  // There is no object, so the attribute view asked for cannot be shown and the panel falls back
  // to the library view.
  Panel P = Inspect(nullptr, named, Vantor::attrView);
  // Only the library views are offered; the smallest one is shown.
  EXPECT_EQ(ButtonCaptions(P), (std::vector<std::string>{"Lib", "Editor"}));
  EXPECT_EQ(Vantor::GetViewMode(P), Vantor::libView);
  Inspect(nullptr, named, Vantor::libView, P);
  Display::Frame empty = Captioned(P, "(empty library)");
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(Captioned(P, "Current Library"), nullptr);
  EXPECT_NE(Captioned(P, "Shelf.Lib"), nullptr);

  // This library has no name, which makes it private: it is shown as "(Private)", its objects are
  // listed by number, and no editor is offered.
  Objects::Library priv = Objects::NewLibrary();
  BasicGadgets::NewInteger();
  Objects::Object a = Objects::NewObj;
  BasicGadgets::NewString();
  Objects::Object b = Objects::NewObj;
  // The order of binding fixes the numbers: a becomes 0 and b becomes 1, which the "# 0" and "# 1"
  // captions below rely on.
  Gadgets::BindObj(a, priv);
  Gadgets::BindObj(b, priv);
  P = Inspect(b, priv, Vantor::libView);
  EXPECT_EQ(ButtonCaptions(P), (std::vector<std::string>{"Attr", "Link", "Lib"}));
  EXPECT_NE(Captioned(P, "(Private)"), nullptr);
  EXPECT_EQ(Captioned(P, "Name"), nullptr);
  EXPECT_NE(Captioned(P, "Ref"), nullptr);
  // Gives the colour of the caption's first character. The caption must exist, since the result of
  // Captioned is used unchecked.
  auto colour = [&](const std::string& s) {
    auto* C = static_cast<TextFields::Caption>(Captioned(P, s));
    Texts::Reader R;
    Texts::OpenReader(R, C->text, 0);
    CHAR ch;
    Texts::Read(R, ch);
    return static_cast<int>(R.col);
  };
  EXPECT_EQ(colour("BasicGadgets.NewInteger"), 15);
  // Colour 3 marks the row of the object being inspected, here b; the other row keeps colour 15.
  EXPECT_EQ(colour("BasicGadgets.NewString"), 3);
  EXPECT_EQ(colour("# 1"), 3);
  EXPECT_EQ(colour("# 0"), 15);
}

TEST_F(ViewsTest, LibrariesOfMoreThanTenObjectsScroll) {
  for (int n : {10, 11}) {
    Objects::Library lib = Objects::NewLibrary();
    for (int i = 0; i < n; ++i) {
      BasicGadgets::NewInteger();
      Gadgets::BindObj(Objects::NewObj, lib);
    }
    Panel P = Inspect(nullptr, lib, Vantor::libView);
    ScrollViews::View V = nullptr;
    for (Display::Frame c : Children(P))
      if (auto* v = AS<ScrollViews::View>(c)) V = v;
    Display::Frame gen = Captioned(P, "Generator");
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(V != nullptr, n > 10);
    // The same limit and the same shift of 17 as in the components view.
    EXPECT_EQ(gen->X, Vantor::panelBorder + (n > 10 ? 17 : 0));
    if (V != nullptr) {
      EXPECT_EQ(V->H, 205);
    }
  }
}

TEST_F(ViewsTest, StoredInspectorPanelsInAnInspectedLibrary) {
  // Loading the library's objects builds the stored inspector panel anew
  // while the view of the library is being built.
  Objects::Library lib = Objects::ThisLibrary("Nest.Lib");
  Vantor::NewPanel();
  Objects::Object inner = Objects::NewObj;
  // Binding comes before PutName, because it gives the object the reference number that the name
  // is entered for.
  Gadgets::BindObj(inner, lib);
  Objects::PutName(lib->dict, inner->ref, "Inner");
  Run(&Vantor::StoreLib, "Nest.Lib");
  // The library must leave memory after it is stored; otherwise the next ThisLibrary could hand
  // back the objects already there and nothing would be loaded.
  Objects::FreeLibrary("Nest.Lib");
  lib = Objects::ThisLibrary("Nest.Lib");
  Panel P = Inspect(nullptr, lib, Vantor::libView);
  std::vector<std::string> caps = Captions(P);
  ASSERT_GE(caps.size(), 3u);
  // The rows of the outer panel must come out whole although another inspector panel was built in
  // the midst of it.
  EXPECT_EQ(std::vector<std::string>(caps.begin(), caps.begin() + 3),
            (std::vector<std::string>{"VANTOR", "Current Library", "Nest.Lib"}));
  EXPECT_NE(Captioned(P, "Vantor.NewPanel"), nullptr);
  auto* loaded = AS<Panel>(Gadgets::FindPublicObj("Nest.Inner"));
  ASSERT_NE(loaded, nullptr);
  // A stored panel comes back empty, without an inspected object, and shows nothing but its title.
  EXPECT_EQ(loaded->history->mode, Vantor::noView);
  EXPECT_EQ(Captions(loaded), (std::vector<std::string>{"VANTOR"}));
}

TEST_F(ViewsTest, TheObjectSourceOfANameOrNothing) {
  struct Case {
    const char* params;
    const char* object;  // the public object expected, or none
    const char* lib;     // the library's name expected, or none
  };
  // A name ending in "Lib" gives the library alone, and another name gives object and library,
  // quoted or not. An unknown object still gives its library; an empty text or a number gives
  // neither.
  const Case cases[] = {{"Icons.Lib", nullptr, "Icons.Lib"},
                        {"Icons.Moon", "Icons.Moon", "Icons.Lib"},
                        {"\"Icons.Text\"", "Icons.Text", "Icons.Lib"},
                        {"Icons.Nothing", nullptr, "Icons.Lib"},
                        {"", nullptr, nullptr},
                        {"42", nullptr, nullptr}};
  for (const Case& c : cases) {
    auto* par = new Tavlin::ParRec();
    par->text = TextOf(c.params);
    Tavlin::Par = par;
    Objects::Object obj = nullptr;
    Objects::Library lib = nullptr;
    Vantor::GetObjLib(obj, lib);
    EXPECT_EQ(obj, c.object != nullptr ? Gadgets::FindPublicObj(c.object) : nullptr) << c.params;
    // Without this check the comparison above would also pass if both lookups returned nullptr.
    if (c.object != nullptr) {
      EXPECT_NE(obj, nullptr) << c.params;
    }
    EXPECT_EQ(lib != nullptr ? std::string(lib->name) : "", c.lib != nullptr ? c.lib : "") << c.params;
  }
}

TEST_F(ViewsTest, TheLibraryEditorsButtonsNameItsFields) {
  Objects::Library lib = Objects::ThisLibrary("Icons.Lib");
  ASSERT_NE(lib, nullptr);
  Panel P = Inspect(nullptr, lib, Vantor::editorView);
  // The "&" parameters refer to fields of the panel by name, so these commands work only with the
  // fields looked up in the next loop; renaming a field means changing both.
  for (const char* cmd : {"Vantor.UnloadLib", "Vantor.CleanupLib", "Vantor.StoreLib",
                          "Vantor.GetObj Icons.&theobj.Value",
                          "Vantor.RenameObj Icons.&theobj.Value  &rname.Value",
                          "Vantor.AddObj Icons.&nname.Value", "Vantor.FreeObj Icons.&theobj.Value"})
    EXPECT_NE(ButtonRunning(P, cmd), nullptr) << cmd;
  for (const char* field : {"objlist", "theobj", "rname", "nname", "value", "copystyle"})
    EXPECT_NE(Gadgets::FindObj(P, field), nullptr) << field;
  // The contents list: a button per named object that names it for the
  // fields, 115 by 20.
  auto* V = AS<ScrollViews::View>(Gadgets::FindObj(P, "objlist"));
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->H, 104);
  // The list is the model of the scrolling view, not a child of the editor panel, so its buttons
  // have to be searched here.
  auto* contents = static_cast<Display::Frame>(V->obj);
  BasicGadgets::Button moon = ButtonRunning(contents, "Vantor.SetCurrent Icons.Moon");
  ASSERT_NE(moon, nullptr);
  EXPECT_STREQ(moon->caption, "Moon");
  EXPECT_EQ(moon->W, 115);
  EXPECT_EQ(moon->H, 20);
  EXPECT_GE(contents->W, 334);
  // A library whose objects are all unnamed lists nothing.
  Objects::Library bare = Objects::ThisLibrary("Bare.Lib");
  // The object is bound but gets no name in the dictionary, so the list has no button for it and
  // keeps its smallest size, 334 by 102.
  BasicGadgets::NewInteger();
  Gadgets::BindObj(Objects::NewObj, bare);
  Panels::Panel empty = Vantor::MakeLibContentsPanel(bare);
  EXPECT_EQ(empty->W, 334);
  EXPECT_EQ(empty->H, 102);
  EXPECT_EQ(empty->dsc, nullptr);
}

TEST_F(ViewsTest, HistoryAddsAnItemPerChangeAndBackReturns) {
  BasicGadgets::NewInteger();
  Objects::Object m = Objects::NewObj;
  Panel P = Inspect(m, nullptr, Vantor::attrView);
  // Same object, library and view as before: the panel is shown again without a new history item.
  Inspect(m, nullptr, Vantor::attrView, P);
  EXPECT_EQ(HistoryLength(P), 1);
  EXPECT_EQ(ButtonRunning(P, "Vantor.Back"), nullptr);
  Inspect(m, nullptr, Vantor::linkView, P);
  EXPECT_EQ(HistoryLength(P), 2);
  EXPECT_NE(ButtonRunning(P, "Vantor.Back"), nullptr);
  // Back drops the newest item and shows the one before it, here the attribute view.
  Run(&Vantor::Back, "", P);
  EXPECT_EQ(HistoryLength(P), 1);
  EXPECT_NE(Captioned(P, "Attributes"), nullptr);
  Run(&Vantor::Back, "", P);  // a single item: nothing happens
  EXPECT_EQ(HistoryLength(P), 1);
  // The view buttons choose the view through "ViewMode".
  auto* mode = AS<BasicGadgets::Integer>(Gadgets::FindObj(P, "ViewMode"));
  ASSERT_NE(mode, nullptr);
  // Setting the model stands in for pressing a view button; InspectCurrent then reads the view
  // from it and keeps the current object.
  mode->val = Vantor::linkView;
  Run(&Vantor::InspectCurrent, "", P);
  EXPECT_NE(Captioned(P, "New Link"), nullptr);
  // ButtonRunning returns the first button with this command, so one view button is checked,
  // whichever comes first.
  auto* link = AS<BasicGadgets::Button>(ButtonRunning(P, "Vantor.InspectCurrent"));
  ASSERT_NE(link, nullptr);
  EXPECT_FALSE(link->popout);
  EXPECT_EQ(link->obj, Gadgets::FindObj(P, "ViewMode"));
}

TEST_F(ViewsTest, AnEmptyPanelIsReusedAndCopiesAreEmpty) {
  // With neither object nor library the panel still gets one history item, of mode noView, so
  // history is not nullptr even in an empty panel.
  Panel P = Inspect(nullptr, nullptr, Vantor::noView);
  EXPECT_EQ(HistoryLength(P), 1);
  EXPECT_EQ(Captions(P), (std::vector<std::string>{"VANTOR"}));
  BasicGadgets::NewInteger();
  Objects::Object m = Objects::NewObj;
  Inspect(m, nullptr, Vantor::attrView, P);
  // The empty item is filled in rather than kept, so Back cannot lead from the first object to an
  // empty panel.
  EXPECT_EQ(HistoryLength(P), 1);
  EXPECT_EQ(P->history->obj, m);
  Objects::CopyMsg C{};
  // The message needs a fresh stamp before it is sent, as copying uses it to tell a new copy
  // operation from an earlier one.
  Objects::Stamp(C);
  C.id = Objects::deep;
  P->handle(P, C);
  auto* copy = AS<Panel>(C.obj);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(HistoryLength(copy), 1);
  // Even a deep copy does not take over the inspected object or the history; it starts like a new
  // panel.
  EXPECT_EQ(copy->history->mode, Vantor::noView);
  EXPECT_EQ(copy->history->obj, nullptr);
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  // Set to "not answered" beforehand, the usual state in which an attribute request is sent.
  A.res = -1;
  copy->handle(copy, A);
  EXPECT_STREQ(A.s, "Vantor.NewPanel");
}

}  // namespace
