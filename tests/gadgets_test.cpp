// The gadget framework in the test's own process: stored frame and model data
// and references byte for byte, attributes, copies and binding, the cycle
// probe, creation by generator and alias, and command strings with macros.
#include <string>

#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/GadgetsIn.hpp"
#include "gadgets/GadgetsOut.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Input.hpp"
#include "kernel/Runtime.hpp"

namespace {

std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string LE4(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
std::string Str(const char* s) { return std::string(s) + '\0'; }
std::string B(int v) { return std::string(1, static_cast<char>(v)); }

// A command that records the parameters it is called with.
std::string seenParams;
Objects::Object seenObj;
Display::Frame seenFrame;
int runs;
void RecCmd() {
  ++runs;
  seenParams.clear();
  Tavlin::ParList P = Tavlin::Par;
  seenObj = P->obj;
  seenFrame = P->frame;
  Texts::Reader R;
  Texts::OpenReader(R, P->text, P->pos);
  CHAR ch;
  for (LONGINT i = P->pos; i < P->text->len; ++i) {
    Texts::Read(R, ch);
    seenParams += ch;
  }
}
void RecBody() {}
PROC RecCommands(const char* name) {
  static const CmdEntry table[] = {{"Cmd", &RecCmd}};
  return CommandLookup(name, &RecBody, table);
}

// A container that passes frame messages to its children, as containers do.
void BoxHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Gadgets::Frame>(obj);
  if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && A->id == Objects::get &&
                                                      STREQ(A->name, "Gen")) {
    COPY("Box.New", A->s);
    A->class_ = Objects::String;
    A->res = 0;
    return;
  }
  if (IS<Display::FrameMsg>(M)) {
    for (Display::Frame c = F->dsc; c != nullptr; c = c->next) c->handle(c, M);
    return;
  }
  if (auto* Fd = AS<Objects::FindMsg*>(&M)) {
    for (Display::Frame c = F->dsc; c != nullptr && Fd->obj == nullptr; c = c->next) {
      char name[64];
      Gadgets::GetObjName(c, name);
      if (STREQ(name, Fd->name)) Fd->obj = c;
    }
    if (Fd->obj != nullptr) return;
  }
  Gadgets::framehandle(obj, M);
}

}  // namespace

class GadgetsTest : public TextFramesTest {
 protected:
  void Up(const std::string& gadgets = "Aliases = { Frame = TestGadgets.NewFrame Model = "
                                        "TestGadgets.NewModel Watch = System.Watch } ") {
    Start("", "System = { InitCommands = { } }\nGadgets = { " + gadgets + "}\n");
    Gadgets::Body();
    // The body reads the aliases once a run: each test reads its own.
    Gadgets::aliases = nullptr;
    Gadgets::LoadAliases();
    Runtime::Register("Rec", &RecCommands);
    mark = Tavlin::Log->len;
  }
  // What the log got since Up or the last call.
  std::string NewLog() {
    std::string all = Chars(Tavlin::Log);
    std::string s = all.substr(static_cast<size_t>(mark));
    mark = Tavlin::Log->len;
    return s;
  }
  Gadgets::Frame NewFrame() { return AS<Gadgets::Frame>(Gadgets::CreateObject("Frame")); }
  Gadgets::Object NewModel() { return AS<Gadgets::Object>(Gadgets::CreateObject("Model")); }
  Gadgets::Frame NewBox() {
    auto* F = new Gadgets::FrameDesc();
    F->handle = &BoxHandler;
    return F;
  }
  static void SetStr(Objects::Object o, const char* name, const char* v) { Attributes::SetString(o, name, v); }
  static void SetInt(Objects::Object o, const char* name, LONGINT v) { Attributes::SetInt(o, name, v); }
  static std::string StrOf(Objects::Object o, const char* name) {
    char s[64];
    Attributes::GetString(o, name, s);
    return s;
  }
  static Objects::AttrMsg Get(Objects::Object o, const char* name) {
    Objects::AttrMsg M{};
    M.id = Objects::get;
    COPY(name, M.name);
    M.res = -1;
    o->handle(o, M);
    return M;
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  static void Load(Objects::Object o, const std::string& bytes) { LoadStored(o, bytes); }
  LONGINT mark = 0;
};

// ---------------------------------------------------------------------------
// Stored data

TEST_F(GadgetsTest, StoredFrameData) {
  Up();
  Objects::Library L = Objects::NewLibrary();
  Gadgets::Frame F = NewFrame();
  F->X = 5;
  F->Y = -7;
  F->state = SETOF(Gadgets::fixedSize) | SETOF(Gadgets::transparent);
  SetInt(F, "Color", 3);
  L->PutObj(L, 0, F);
  const std::string tail = LE4(0x14);
  const std::string attrs = B('C') + Str("Color") + B(3) + LE4(3) + B(0);
  // No links, no model: marker 1, -1 for the model.
  EXPECT_EQ(Store(F), LE2(5) + LE2(-7) + LE2(40) + LE2(30) + LE2(-1) + tail + LE2(1) + LE2(-1) + attrs);

  // A model in the same library: its reference and the key of the empty name;
  // a link: marker 8367 and the list.
  Gadgets::Object m = NewModel();
  L->PutObj(L, 1, m);
  F->obj = m;
  Links::SetLink(F, "Peer", m);
  INTEGER empty = Gadgets::Atom(L, "");
  ASSERT_EQ(empty, -1);
  const std::string withModel = LE2(5) + LE2(-7) + LE2(40) + LE2(30) + LE2(-1) + tail + LE2(8367) +
                                B('3') + Str("Peer") + LE2(1) + LE2(-1) + B(0) + LE2(1) + LE2(-1) + attrs;
  EXPECT_EQ(Store(F), withModel);

  // Read back into a fresh frame of the same library.
  Gadgets::Frame G = NewFrame();
  L->PutObj(L, 2, G);
  Load(G, withModel);
  EXPECT_EQ(G->X, 5);
  EXPECT_EQ(G->Y, -7);
  EXPECT_EQ(G->state, 0x14u);
  EXPECT_EQ(G->obj, m);
  ASSERT_NE(G->link, nullptr);
  EXPECT_STREQ(G->link->name, "Peer");
  EXPECT_EQ(G->link->obj, m);
  EXPECT_EQ(Get(G, "Color").i, 3);
  EXPECT_EQ(NewLog(), "");

  // A frame stored while it was selected opens unselected: the selection
  // belongs to the session that made it, and a new container has none, so
  // the frame would show as selected where no command finds it.
  Gadgets::Frame S = NewFrame();
  L->PutObj(L, 3, S);
  Load(S, LE2(5) + LE2(-7) + LE2(40) + LE2(30) + LE2(-1) + LE4(0x15) + LE2(1) + LE2(-1) + attrs);
  EXPECT_EQ(S->state, 0x14u);
}

TEST_F(GadgetsTest, ModelsInOtherLibrariesAndLostReferences) {
  Up();
  Objects::Library L = Objects::NewLibrary();
  COPY("Here.Lib", L->name);
  Gadgets::Frame F = NewFrame();
  L->PutObj(L, 0, F);
  const std::string head = LE2(0) + LE2(0) + LE2(40) + LE2(30) + LE2(-1) + LE4(0) + LE2(1);
  const std::string attrs = B('C') + B(0);

  // Another named library: the reference and the key of its name.
  Objects::Library pub = Objects::ThisLibrary("Pub.Lib");
  Gadgets::Object m = NewModel();
  pub->PutObj(pub, 7, m);
  F->obj = m;
  EXPECT_EQ(Store(F), head + LE2(7) + LE2(-1) + attrs);
  char name[32];
  Objects::GetName(L->dict, -1, name);
  EXPECT_STREQ(name, "Pub.Lib");

  // A private library of another document: lost, with a warning.
  Objects::Library priv = Objects::NewLibrary();
  Gadgets::Object p = NewModel();
  priv->PutObj(priv, 0, p);
  F->obj = p;
  EXPECT_EQ(Store(F), head + LE2(-1) + attrs);
  EXPECT_EQ(NewLog(), "Warning: Object belonging to private library referenced in Here.Lib\n");

  // Without library: lost quietly unless verbose.
  F->obj = NewModel();
  EXPECT_EQ(Store(F), head + LE2(-1) + attrs);
  EXPECT_EQ(NewLog(), "");
  Gadgets::verbose = true;
  EXPECT_EQ(Store(F), head + LE2(-1) + attrs);
  EXPECT_EQ(NewLog(), "Warning: Object without library referenced in Here.Lib\n");
}

TEST_F(GadgetsTest, BadReferencesAndMarkersStillLoadWhatFollows) {
  Up();
  Objects::Library L = Objects::NewLibrary();
  INTEGER missingLib = Gadgets::Atom(L, "Gone.Nokind");
  struct Case {
    const char* what;
    std::string marker, model;
    const char* log;
  } cases[] = {
      {"odd marker", LE2(7), LE2(-1), ""},
      {"unknown key", LE2(1), LE2(3) + LE2(-200), "Warning:  not found\n"},
      {"missing library", LE2(1), LE2(3) + LE2(missingLib), "Warning: Gone.Nokind not found\n"},
      {"missing object", LE2(1), LE2(40) + LE2(Gadgets::Atom(L, "")),
       "Warning: Object imported from  does not exist (NIL pointer)\n"},
  };
  for (const Case& c : cases) {
    Gadgets::Frame G = NewFrame();
    L->PutObj(L, 0, G);
    Load(G, LE2(1) + LE2(2) + LE2(3) + LE2(4) + LE2(-1) + LE4(1) + c.marker + c.model + B('C') +
                Str("Value") + B(2) + Str("ok") + B(0));
    EXPECT_EQ(G->W, 3) << c.what;
    EXPECT_EQ(G->link, nullptr) << c.what;
    EXPECT_EQ(G->obj, nullptr) << c.what;
    EXPECT_EQ(StrOf(G, "Value"), "ok") << c.what;
    EXPECT_EQ(NewLog(), c.log) << c.what;
  }
}

TEST_F(GadgetsTest, StoredModelData) {
  Up();
  Objects::Library L = Objects::NewLibrary();
  Gadgets::Object m = NewModel();
  L->PutObj(L, 0, m);
  SetStr(m, "Value", "x");
  const std::string attrs = B('C') + Str("Value") + B(2) + Str("x") + B(0);
  EXPECT_EQ(Store(m), attrs);
  Gadgets::Object n = NewModel();
  L->PutObj(L, 1, n);
  Links::SetLink(m, "Next", n);
  const std::string linked = B(0x80) + attrs + B('3') + Str("Next") + LE2(1) + LE2(-1) + B(0);
  EXPECT_EQ(Store(m), linked);

  Gadgets::Object r = NewModel();
  L->PutObj(L, 2, r);
  Load(r, linked);
  EXPECT_EQ(StrOf(r, "Value"), "x");
  ASSERT_NE(r->link, nullptr);
  EXPECT_EQ(r->link->obj, n);
  // The older attribute format: strings only.
  Gadgets::Object o = NewModel();
  Load(o, B('B') + Str("Value") + Str("old") + B(0));
  EXPECT_EQ(StrOf(o, "Value"), "old");
  // An unknown first byte is a version that cannot be read.
  Gadgets::Object u = NewModel();
  testing::internal::CaptureStderr();
  Load(u, B('A') + attrs);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("HALT(99)"), std::string::npos) << err;
  EXPECT_EQ(u->attr, nullptr);
}

TEST_F(GadgetsTest, LibraryOfGadgetsRoundTrip) {
  // Stored in a library file and loaded again through the generators listed
  // by the test gadgets' module; the loaded name comes from the dictionary.
  Up();
  Objects::Library L = Objects::ThisLibrary("Round.Lib");
  Gadgets::Frame F = NewFrame();
  Gadgets::Object m = NewModel();
  F->obj = m;
  SetStr(m, "Value", "v");
  Gadgets::BindObj(F, L);
  Objects::BindMsg B{};
  B.lib = L;
  F->handle(F, B);
  EXPECT_EQ(m->lib, L);
  Objects::PutName(L->dict, F->ref, "Face");
  L->Store(L);
  Objects::FreeLibrary("Round.Lib");
  Objects::Library L2 = Objects::ThisLibrary("Round.Lib");
  ASSERT_NE(L2, nullptr);
  Objects::Object o = nullptr;
  L2->GetObj(L2, F->ref, o);
  auto* G = AS<Gadgets::Frame>(o);
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->handle, F->handle);
  EXPECT_EQ(StrOf(G, "Name"), "Face");
  ASSERT_NE(G->obj, nullptr);
  EXPECT_EQ(StrOf(G->obj, "Value"), "v");
  EXPECT_EQ(Gadgets::FindPublicObj("Round.Face"), G);
  EXPECT_EQ(Gadgets::FindPublicObj("Round.Nobody"), nullptr);
  EXPECT_EQ(Gadgets::FindPublicObj("NoDot"), nullptr);
}

// ---------------------------------------------------------------------------
// Attributes

TEST_F(GadgetsTest, AttributesOfFramesAndModels) {
  Up();
  Gadgets::Frame F = NewFrame();
  Gadgets::Object m = NewModel();
  // Name outside a named library: a frame does not answer, a model answers "".
  EXPECT_EQ(Get(F, "Name").res, -1);
  Objects::AttrMsg A = Get(m, "Name");
  EXPECT_EQ(A.res, 0);
  EXPECT_STREQ(A.s, "");
  // Setting an empty name without an entry answers and changes nothing.
  for (Objects::Object o : {static_cast<Objects::Object>(F), static_cast<Objects::Object>(m)}) {
    Objects::AttrMsg S{};
    S.id = Objects::set;
    COPY("Name", S.name);
    S.class_ = Objects::String;
    S.res = -1;
    o->handle(o, S);
    EXPECT_EQ(S.res, 0);
  }
  EXPECT_EQ(F->attr, nullptr);
  // An integer over a string entry of the same name takes its place.
  SetStr(F, "A", "a");
  SetStr(F, "B", "b");
  SetStr(F, "C", "c");
  SetInt(F, "B", 7);
  ASSERT_NE(F->attr->next, nullptr);
  EXPECT_STREQ(F->attr->next->name, "B");
  EXPECT_TRUE(IS<Attributes::IntDesc>(F->attr->next));
  EXPECT_EQ(Get(F, "B").class_, Objects::Int);
  // A real is kept as a long real.
  Attributes::SetReal(F, "R", 1.5f);
  A = Get(F, "R");
  EXPECT_EQ(A.class_, Objects::LongReal);
  EXPECT_EQ(A.y, 1.5);
  // Transparent comes from the state until an entry of that name is set.
  EXPECT_FALSE(Get(F, "Transparent").b);
  F->state = SETOF(Gadgets::transparent);
  EXPECT_TRUE(Get(F, "Transparent").b);
  Attributes::SetBool(F, "Transparent", false);
  EXPECT_FALSE(Get(F, "Transparent").b);
  // Enumeration: Name first, then the list in order.
  static std::string names;
  names.clear();
  Objects::AttrMsg E{};
  E.id = Objects::enum_;
  E.Enum = [](const char* n) { names += std::string(n) + " "; };
  E.res = -1;
  F->handle(F, E);
  EXPECT_EQ(names, "Name A B C R Transparent ");
}

TEST_F(GadgetsTest, GenReachingTheStandardHandlerHalts) {
  Up();
  auto* F = new Gadgets::FrameDesc();
  F->handle = Gadgets::framehandle;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Get(F, "Gen").res, -1);
  Objects::AttrMsg S{};
  S.id = Objects::set;
  COPY("Gen", S.name);
  S.class_ = Objects::String;
  S.res = -1;
  F->handle(F, S);
  EXPECT_EQ(S.res, -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("HALT(99)"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Copies, binding and cycles

TEST_F(GadgetsTest, CopiesUnderOneStampShareTheirModels) {
  Up();
  Gadgets::Frame a = NewFrame(), b = NewFrame();
  Gadgets::Object m = NewModel();
  a->obj = b->obj = m;
  SetStr(a, "Name", "a");
  for (INTEGER id : {Objects::deep, Objects::shallow}) {
    Objects::CopyMsg C{};
    Objects::Stamp(C);
    C.id = id;
    C.obj = nullptr;
    a->handle(a, C);
    auto* ca = AS<Gadgets::Frame>(C.obj);
    C.obj = nullptr;
    b->handle(b, C);
    auto* cb = AS<Gadgets::Frame>(C.obj);
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cb, nullptr);
    EXPECT_NE(ca, a);
    EXPECT_EQ(ca->handle, a->handle);
    EXPECT_EQ(StrOf(ca, "Name"), "a");
    EXPECT_EQ(ca->obj, cb->obj);
    if (id == Objects::deep) EXPECT_NE(ca->obj, m);
    else EXPECT_EQ(ca->obj, m);
  }
}

// A frame whose model is a frame whose model is a frame, a hundred thousand
// deep: copying and binding go down to the nesting limit and no further.
TEST_F(GadgetsTest, CopyingAndBindingDeepModelChainsStopAtTheNestingLimit) {
  Up();
  auto* head = new Gadgets::FrameDesc();
  head->handle = &Gadgets::FrameHandler;
  Gadgets::Frame F = head;
  for (int i = 0; i < 100000; ++i) {
    auto* G = new Gadgets::FrameDesc();
    G->handle = &Gadgets::FrameHandler;
    F->obj = G;
    F = G;
  }
  auto depth = [](Gadgets::Frame G) {
    int d = 0;
    for (; G != nullptr && G->obj != nullptr; G = AS<Gadgets::Frame>(G->obj)) ++d;
    return d;
  };
  auto* copy = AS<Gadgets::Frame>(Gadgets::Clone(head, true));
  ASSERT_NE(copy, nullptr);
  EXPECT_GE(depth(copy), 100);
  EXPECT_LE(depth(copy), Objects::MaxNesting);
  Objects::Library L = Objects::NewLibrary();
  Objects::BindMsg B{};
  B.lib = L;
  head->handle(head, B);
  EXPECT_GE(L->maxref, 100);
  EXPECT_LE(L->maxref, Objects::MaxNesting + 1);
  EXPECT_NE(NewLog().find("Objects nested too deeply"), std::string::npos);
}

TEST_F(GadgetsTest, CopyingAndBindingModelsThatLinkEachOtherEnd) {
  Up();
  Gadgets::Object p = NewModel(), q = NewModel();
  Links::SetLink(p, "Q", q);
  Links::SetLink(q, "P", p);
  auto* c = AS<Gadgets::Object>(Gadgets::Clone(p, true));
  ASSERT_NE(c, nullptr);
  auto* cq = AS<Gadgets::Object>(c->link->obj);
  ASSERT_NE(cq, nullptr);
  EXPECT_NE(cq, q);
  EXPECT_EQ(cq->link->obj, c);
  Objects::Library L = Objects::NewLibrary();
  Objects::BindMsg B{};
  B.lib = L;
  p->handle(p, B);
  EXPECT_EQ(p->lib, L);
  EXPECT_EQ(q->lib, L);
}

// Damaged data may make a gadget's container, the gadget itself or a gadget
// whose model it is its model: a message it passes on to its model reaches
// each of them once, and a model elsewhere still gets it.
TEST_F(GadgetsTest, AGadgetPassesAMessageToItsModelOnceWhateverTheModelIs) {
  Up();
  static int seen;
  struct CounterDesc : Objects::ObjDesc {};
  auto* counter = new CounterDesc();
  counter->handle = [](Objects::Object, Objects::ObjMsg& M) {
    if (IS<Display::ControlMsg>(M)) ++seen;
  };
  struct Case {
    const char* what;
    int counted;
  };
  const Case cases[] = {{"the container", 0}, {"itself", 0}, {"a gadget whose model it is", 0},
                        {"a model elsewhere", 1}};
  for (const Case& c : cases) {
    Gadgets::Frame box = NewBox(), F = NewFrame(), G = NewFrame();
    box->dsc = F;
    const std::string what = c.what;
    F->obj = what == "the container" ? static_cast<Objects::Object>(box)
             : what == "itself"      ? static_cast<Objects::Object>(F)
             : what == "a model elsewhere" ? static_cast<Objects::Object>(counter)
                                           : static_cast<Objects::Object>(G);
    G->obj = F;
    seen = 0;
    Display::ControlMsg C{};
    C.id = Display::restore;
    C.res = -1;
    box->handle(box, C);
    EXPECT_EQ(seen, c.counted) << c.what;
    EXPECT_EQ(F->dlink, nullptr) << c.what;  // the path is as it was
  }
}

TEST_F(GadgetsTest, RecursiveFindsTheParentAnywhereInside) {
  Up();
  Gadgets::Frame outer = NewBox(), inner = NewBox(), leaf = NewFrame(), sibling = NewFrame();
  outer->dsc = inner;
  inner->next = sibling;
  inner->dsc = leaf;
  EXPECT_TRUE(Gadgets::Recursive(leaf, outer));
  EXPECT_TRUE(Gadgets::Recursive(inner, outer));
  EXPECT_FALSE(Gadgets::Recursive(sibling, inner));
  EXPECT_FALSE(Gadgets::Recursive(outer, leaf));
  EXPECT_EQ(leaf->handle, sibling->handle);  // the probe is gone again
}

// ---------------------------------------------------------------------------
// Creation and aliases

TEST_F(GadgetsTest, CreationByGeneratorAndAlias) {
  Up();
  EXPECT_TRUE(IS<Gadgets::FrameDesc>(Gadgets::CreateObject("Frame")));
  EXPECT_TRUE(IS<Gadgets::FrameDesc>(Gadgets::CreateObject("TestGadgets.NewGlass")));
  EXPECT_EQ(NewLog(), "");
  struct Case {
    const char* name;
    const char* log;
  } cases[] = {
      // A command that is no generator is never run, typed or by alias.
      {"System.Watch", "Call error: Error loading command System.Watch\n"},
      {"Watch", "Call error: Error loading command System.Watch\n"},
      {"Nowhere.New", "Call error: Error loading module Nowhere\n"},
      {"frame", "Call error: Error loading module frame\n"},  // aliases are case-sensitive
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Gadgets::CreateObject(c.name), nullptr) << c.name;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(NewLog(), c.log) << c.name;
  }
  // A view with a model linked to it.
  Display::Frame V = Gadgets::CreateViewModel("Frame", "Model");
  auto* G = AS<Gadgets::Frame>(V);
  ASSERT_NE(G, nullptr);
  EXPECT_TRUE(IS<Gadgets::ObjDesc>(G->obj));
  EXPECT_EQ(Gadgets::CreateViewModel("Model", ""), nullptr);
  EXPECT_EQ(NewLog(), "Model is not a Display.Frame generator procedure\n");
}

TEST_F(GadgetsTest, AliasSections) {
  struct Case {
    const char* section;
    const char* aliases;  // name=value, in list order
    const char* log;
  } cases[] = {
      {"Aliases = { A = X.New B = \"Y.Make\" N = 3 R = 1.5 A = Z.New } Verbose = Yes", "A=Z.New B=Y.Make ",
       ""},
      {"Aliases = { A = X.New B = } ", "", "Error in Gadgets.Aliases\n"},
      {"Aliases = { A X.New } ", "", "Error in Gadgets.Aliases\n"},
      {"Aliases = { A = X.New ", "", "Error in Gadgets.Aliases\n"},
      {"Verbose = no ", "", "Tavlin.Text - Gadgets.Aliases not found\n"},
  };
  Up();
  int n = 0;
  for (const Case& c : cases) {
    // The configuration is read once; each case puts its own text in place.
    std::string name = "Conf" + std::to_string(n++) + ".Text";
    TestSupport::WriteFile(name, std::string("Gadgets = { ") + c.section + "\n");
    Texts::Open(Tavlin::conftext, name.c_str());
    Gadgets::aliases = nullptr;
    NewLog();
    Gadgets::LoadAliases();
    std::string list;
    for (Gadgets::Alias a = Gadgets::aliases; a != nullptr; a = a->next)
      list += std::string(a->name) + "=" + a->value + " ";
    EXPECT_EQ(list, c.aliases) << c.section;
    std::string log = NewLog();
    EXPECT_EQ(log, c.log) << c.section;
    EXPECT_EQ(Gadgets::verbose, std::string(c.section).find("Yes") != std::string::npos) << c.section;
  }
}

TEST_F(GadgetsTest, AddAliasKeepsTheFirstPlace) {
  Up("");
  Gadgets::aliases = nullptr;
  Gadgets::AddAlias("One", "A.B");
  Gadgets::AddAlias("Two", "C.D");
  Gadgets::AddAlias("One", "E.F");
  char v[64];
  Gadgets::GetAlias("One", v, 64);
  EXPECT_STREQ(v, "E.F");
  EXPECT_STREQ(Gadgets::aliases->name, "One");
  Gadgets::GetAlias("one", v, 64);
  EXPECT_STREQ(v, "");
}

// ---------------------------------------------------------------------------
// Command strings

TEST_F(GadgetsTest, CommandStringsAndTheirExpansions) {
  Up();
  Gadgets::Frame parent = NewBox(), ctx = NewBox(), ex = NewFrame(), other = NewFrame();
  ctx->dlink = parent;
  parent->dsc = other;
  SetStr(other, "Name", "Other");
  SetStr(other, "Val", "up");
  SetStr(ex, "Val", "v1");
  SetStr(ex, "Cmd", "Rec.Cmd");
  SetStr(ex, "Gr\x83\x96", "acc");
  Gadgets::Frame s1 = NewFrame(), s2 = NewFrame();
  SetStr(s1, "Val", "a");
  SetInt(s2, "Val", 2);
  s1->slink = s2;
  struct Case {
    const char* cmd;
    bool senders;
    const char* params;
  } cases[] = {
      {"%Rec.Cmd #Val x", false, ""},
      {"$Rec.Cmd #Val x", false, " #Val x"},
      {"Rec.Cmd", false, ""},
      {"Rec.Cmd   ", false, ""},
      {"Rec.Cmd #Val ~ more", false, "v1"},
      {"Rec.Cmd \"#Val\" #Val", false, "\"#Val\" v1"},
      {"Rec.Cmd '#Val '", false, "\"v1\""},
      {"Rec.Cmd !Val", false, "Val"},
      {"Rec.Cmd !Val", true, "a 2  "},
      {"Rec.Cmd &Other.Val", false, ""},
      {"Rec.Cmd &&Other.Val", false, "up"},
      {"Rec.Cmd #Gr\x83\x96 z", false, "accz"},
      {"#Cmd", false, ""},
      {"#Cmd  x y", false, "x y"},
  };
  for (const Case& c : cases) {
    runs = 0;
    seenParams = "<none>";
    Gadgets::Execute(c.cmd, ex, ctx, c.senders ? s1 : nullptr, nullptr);
    EXPECT_EQ(runs, 1) << c.cmd;
    EXPECT_EQ(seenParams, c.params) << c.cmd;
    EXPECT_EQ(seenObj, ex) << c.cmd;
  }
  EXPECT_EQ(NewLog(), "\nObject not found: Other\n");
}

TEST_F(GadgetsTest, ExecuteRestoresWhatItChangedAndReportsCallErrors) {
  Up();
  Gadgets::Frame ctx = NewBox(), ex = NewFrame();
  Objects::Object before = NewModel();
  ex->dlink = before;
  Display::SetClip(10, 20, 30, 40);
  testing::internal::CaptureStdout();
  Gadgets::Execute("Rec.Nothing x", ex, ctx, nullptr, nullptr);
  Gadgets::Execute("Rec.Cmd &NoDot", ex, ctx, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(NewLog(), "Call error: Error loading command Rec.Nothing\n\nSyntax error: NoDot\n");
  EXPECT_EQ(ex->dlink, before);
  EXPECT_EQ(Gadgets::context, nullptr);
  EXPECT_EQ(Gadgets::executorObj, nullptr);
  EXPECT_EQ(Gadgets::par, nullptr);
  LONGINT x, y, w, h;
  Display::GetClip(x, y, w, h);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 40);
  // The frame of the parameters: the top of the path.
  Gadgets::Frame top = NewBox();
  ctx->dlink = top;
  Gadgets::Execute("Rec.Cmd", ex, ctx, nullptr, nullptr);
  EXPECT_EQ(seenFrame, top);
}

TEST_F(GadgetsTest, UpArrowExpandsTheTextSelection) {
  Up();
  Texts::Text T = TextOf("one \"t w\" three");
  TextFrames::Frame F = Open(T);
  Gadgets::Frame ex = NewFrame();
  struct Case {
    LONGINT beg, end;
    const char* cmd;
    const char* params;
  } cases[] = {
      {0, 2, "Rec.Cmd ^", "one "},          // completed to the end of the word
      {0, 4, "Rec.Cmd ^", "one  "},         // ends with the blank
      {4, 6, "Rec.Cmd ^", "\"t w\" "},      // a quoted string is completed
      {10, 15, "Rec.Cmd ^Caption", "three "},  // no object selection: the name is dropped
      {0, 3, "Rec.Cmd ^ ^", "one one \"t w\" three"},  // the second goes to the plain handler
  };
  for (const Case& c : cases) {
    TextFrames::SetSelection(F, c.beg, c.end);
    Gadgets::Execute(c.cmd, ex, nullptr, nullptr, nullptr);
    EXPECT_EQ(seenParams, c.params) << c.cmd << " " << c.beg;
  }
}

TEST_F(GadgetsTest, SetLooksUpNamesInTheContext) {
  Up();
  Gadgets::Frame parent = NewBox(), ctx = NewBox(), a = NewFrame(), b = NewFrame(), ex = NewFrame();
  ctx->dlink = parent;
  ctx->dsc = a;
  parent->dsc = b;
  SetStr(a, "Name", "A");
  SetStr(b, "Name", "A");
  struct Case {
    const char* cmd;
    Gadgets::Frame target;
    const char* attr;
    const char* value;
  } cases[] = {
      {"Gadgets.Set A.Val x", nullptr, "Val", "x"},
      {"Gadgets.Set .A.Val y", nullptr, "Val", "y"},
      {"Gadgets.Set A.Count 5", nullptr, "Count", "5"},
      {"Gadgets.Set A.On Yes", nullptr, "On", "Yes"},
  };
  cases[0].target = a;
  cases[1].target = b;
  cases[2].target = a;
  cases[3].target = a;
  for (const Case& c : cases) {
    Gadgets::Execute(c.cmd, ex, ctx, nullptr, nullptr);
    Texts::Writer W;
    Texts::OpenWriter(W);
    Attributes::WriteAttr(c.target, c.attr, W);
    Texts::Text T = TextOf("");
    Texts::Append(T, W.buf);
    EXPECT_EQ(Chars(T), c.value) << c.cmd;
  }
  EXPECT_EQ(Get(a, "On").class_, Objects::Bool);
  Gadgets::Execute("Gadgets.Set Nobody.Val 1", ex, ctx, nullptr, nullptr);
  Gadgets::Execute("Gadgets.Set NoDot 1", ex, ctx, nullptr, nullptr);
  EXPECT_EQ(NewLog(), "");
}

// ---------------------------------------------------------------------------
// Simple parameters

TEST_F(GadgetsTest, GadgetsInReadsValuesOfNamedGadgets) {
  Up();
  GadgetsIn::Body();
  Gadgets::Frame ctx = NewBox(), f1 = NewFrame(), f2 = NewFrame();
  ctx->dsc = f1;
  f1->next = f2;
  SetStr(f1, "Name", "F1");
  SetStr(f2, "Name", "F2");
  SetStr(f1, "Value", "word");
  SetInt(f2, "Count", 42);
  SetStr(f2, "Value", "two words");
  Attributes::SetBool(f2, "On", true);
  Gadgets::context = ctx;

  char s[64];
  LONGINT i = 0;
  GadgetsIn::Open("F1,F2.Count");
  GadgetsIn::Name(s);
  GadgetsIn::Int(i);
  EXPECT_STREQ(s, "word");
  EXPECT_EQ(i, 42);
  EXPECT_TRUE(GadgetsIn::Done());

  // A value with a blank is one string, but no name; after a failure every
  // read gives its default.
  GadgetsIn::Open("F2");
  GadgetsIn::String(s);
  EXPECT_STREQ(s, "two words");
  GadgetsIn::Open("F2,F1");
  GadgetsIn::Name(s);
  EXPECT_FALSE(GadgetsIn::Done());
  GadgetsIn::Name(s);
  EXPECT_STREQ(s, "");
  EXPECT_FALSE(GadgetsIn::Done());

  // Missing objects and attributes read as empty strings.
  GadgetsIn::Open("Nobody,F1.Nothing,F2.On");
  GadgetsIn::String(s);
  EXPECT_STREQ(s, "");
  GadgetsIn::String(s);
  EXPECT_STREQ(s, "");
  BOOLEAN b = false;
  GadgetsIn::Boolean(b);
  EXPECT_TRUE(b);
  EXPECT_TRUE(GadgetsIn::Done());

  struct Case {
    const char* word;
    bool value, done;
  } cases[] = {{"yes", true, true},   {"True", true, true}, {"No", false, true},
               {"false", false, true}, {"maybe", false, false}, {"5", false, false}};
  for (const Case& c : cases) {
    SetStr(f1, "Value", c.word);
    GadgetsIn::Open("F1");
    b = !c.value;
    GadgetsIn::Boolean(b);
    EXPECT_EQ(b, c.value) << c.word;
    EXPECT_EQ(GadgetsIn::Done(), c.done) << c.word;
  }

  // The parameters of the command.
  Tavlin::ParList P = new Tavlin::ParRec();
  P->text = TextOf("X.Y 3 1.5 'c' ~");
  P->pos = 3;
  Tavlin::Par = P;
  GadgetsIn::Open("");
  REAL x = 0;
  LONGREAL y = 0;
  GadgetsIn::Int(i);
  GadgetsIn::LongReal(y);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(y, 1.5);
  GadgetsIn::Real(x);
  EXPECT_FALSE(GadgetsIn::Done());
}

TEST_F(GadgetsTest, GadgetsOutWritesIntoAttributesTextsAndTheLog) {
  Up();
  GadgetsOut::Body();
  // Nothing opened for output, as after the body: an earlier run of this test
  // in the process ended with the log opened.
  GadgetsOut::outobj = nullptr;
  GadgetsOut::text = nullptr;
  Gadgets::Frame ctx = NewBox(), f = NewFrame(), t = NewFrame();
  ctx->dsc = f;
  f->next = t;
  SetStr(f, "Name", "F");
  SetStr(t, "Name", "T");
  SetStr(f, "Value", "old");
  SetStr(f, "Caption", "cap");
  SetInt(f, "Count", 1);
  Texts::Text text = TextOf("x");
  t->obj = text;
  Gadgets::context = ctx;

  // Nothing opened: refused with a note, nothing changes.
  GadgetsOut::String("lost");
  GadgetsOut::Append();
  GadgetsOut::Clear();
  EXPECT_EQ(NewLog(), "GadgetsOut: nothing opened for output\nGadgetsOut: nothing opened for output\n");

  // Into the text the gadget shows.
  GadgetsOut::Open("T");
  GadgetsOut::String("ab");
  GadgetsOut::Ln();
  EXPECT_EQ(Chars(text), "xlostab\n");
  GadgetsOut::Clear();
  EXPECT_EQ(text->len, 0);

  // Into "Value": each Append replaces it, Ln adds no line end.
  GadgetsOut::Open("F");
  GadgetsOut::String("ab");
  GadgetsOut::Ln();
  EXPECT_EQ(StrOf(f, "Value"), "ab");
  for (int i = 0; i < 70; ++i) GadgetsOut::Char('z');
  GadgetsOut::Append();
  EXPECT_EQ(StrOf(f, "Value"), std::string(63, 'z'));
  GadgetsOut::Open("F.Caption");
  GadgetsOut::Int(12, 0);
  GadgetsOut::Append();
  EXPECT_EQ(StrOf(f, "Caption"), "12");
  GadgetsOut::Clear();
  EXPECT_EQ(StrOf(f, "Caption"), "");
  EXPECT_EQ(NewLog(), "");

  // A missing object or an attribute that is no string: refused.
  GadgetsOut::Open("Nobody");
  GadgetsOut::Open("F.Count");
  GadgetsOut::String("q");
  GadgetsOut::Append();
  EXPECT_EQ(NewLog(),
            "GadgetsOut.Open: Nobody not found\nGadgetsOut.Open: F.Count is not a string attribute\n"
            "GadgetsOut: nothing opened for output\n");

  // The log.
  GadgetsOut::Open("");
  GadgetsOut::String("to the log");
  GadgetsOut::Ln();
  EXPECT_EQ(NewLog(), "qto the log\n");
}

TEST_F(GadgetsTest, TheShippedConfigurationHasTheAliases) {
  Up();
  TestSupport::WriteFile("Shipped.Text", TestSupport::ReadFile(TAVLIN_APP_DIR "/Tavlin.Text"));
  Texts::Open(Tavlin::conftext, "Shipped.Text");
  Gadgets::aliases = nullptr;
  Gadgets::verbose = true;
  NewLog();
  Gadgets::LoadAliases();
  EXPECT_EQ(NewLog(), "");
  EXPECT_FALSE(Gadgets::verbose);
  struct Case {
    const char* alias;
    const char* gen;
  } cases[] = {{"Organizer", "Panels.NewPanel"},      {"Panel", "Panels.NewPanel"},
               {"View", "Views.NewView"},             {"Integer", "BasicGadgets.NewInteger"},
               {"Real", "BasicGadgets.NewReal"},      {"String", "BasicGadgets.NewString"},
               {"Boolean", "BasicGadgets.NewBoolean"}, {"Button", "BasicGadgets.NewButton"},
               {"CheckBox", "BasicGadgets.NewCheckBox"}, {"Slider", "BasicGadgets.NewSlider"},
               {"TextField", "TextFields.NewTextField"}, {"Caption", "TextFields.NewCaption"},
               {"ScrollView", "ScrollViews.NewView"},    {"NoteBook", "NoteBooks.New"},
               {"Icon", "Icons.NewIcon"},                {"IconView", "Icons.NewView"},
               {"Iconizer", "Icons.NewIconizer"},        {"Sisiphus", "Sisiphus.New"}};
  for (const Case& c : cases) {
    char v[64];
    Gadgets::GetAlias(c.alias, v, 64);
    EXPECT_STREQ(v, c.gen) << c.alias;
  }
}

// ---------------------------------------------------------------------------
// Masks along the path and drawing

namespace {

// A view that answers nothing of its own.
void PlainView(Objects::Object obj, Objects::ObjMsg& M) { Gadgets::framehandle(obj, M); }

Gadgets::View NewView(INTEGER absX, INTEGER absY, INTEGER W, INTEGER H, INTEGER border) {
  auto* V = new Gadgets::ViewDesc();
  V->handle = &PlainView;
  V->W = W;
  V->H = H;
  V->absX = absX;
  V->absY = absY;
  V->border = border;
  return V;
}

// A mask of one rectangle, relative to a top left corner at the origin.
Display3::Mask RectMask(INTEGER W, INTEGER H) {
  Display3::Mask M = new Display3::MaskDesc();
  Display3::Open(M);
  Display3::Add(M, 0, static_cast<INTEGER>(1 - H), W, H);
  return M;
}

struct Box {
  INTEGER x, y, w, h;
  bool operator==(const Box&) const = default;
};
Box ClipOf(Display3::Mask M) { return {M->cx, M->cy, M->cw, M->ch}; }

}  // namespace

TEST_F(GadgetsTest, MasksAlongAPathOfViews) {
  Up();
  Gadgets::Frame F = NewFrame();  // 40 by 30
  // Nothing answers the mask request: F's own whole rectangle, cached.
  Display3::Mask M = nullptr;
  Gadgets::MakeMask(F, 100, 200, nullptr, M);
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M, F->mask);
  EXPECT_EQ(ClipOf(M), (Box{100, 200, 40, 30}));
  INTEGER X, Y, W, H;
  EXPECT_TRUE(Display3::Rectangular(M, X, Y, W, H));
  EXPECT_EQ((Box{X, Y, W, H}), (Box{100, 200, 40, 30}));

  // Inside a view whose mask is one rectangle: F's own mask, narrowed to the
  // view's inner rectangle (its border excluded).
  Gadgets::View V = NewView(90, 190, 40, 30, 3);
  V->mask = RectMask(40, 30);
  F->dlink = nullptr;
  Gadgets::MakeMask(F, 100, 200, V, M);
  EXPECT_EQ(M, F->mask);
  EXPECT_EQ(ClipOf(M), (Box{100, 200, 27, 17}));

  // A view whose mask has a hole: a new mask, F's cached mask unchanged. The
  // hole is given relative to the view's top left corner, at origin (0, 0).
  Display3::Subtract(V->mask, 15, -10, 5, 5);  // on the screen (105, 209, 5, 5)
  Display3::Mask cached = F->mask;
  Display3::Mask holed = nullptr;
  Gadgets::MakeMask(F, 100, 200, V, holed);
  EXPECT_NE(holed, cached);
  EXPECT_EQ(F->mask, cached);
  EXPECT_TRUE(Display3::Rectangular(cached, X, Y, W, H));
  EXPECT_EQ(ClipOf(holed), (Box{100, 200, 27, 17}));
  EXPECT_FALSE(Display3::Visible(holed, 106, 210, 2, 2));
  EXPECT_TRUE(Display3::Visible(holed, 101, 201, 3, 3));
  EXPECT_TRUE(Display3::Visible(holed, 111, 210, 3, 3));
  EXPECT_EQ(V->mask->x, 0);  // the view's origin is put back

  // A plain frame on the path narrows the clip box to its rectangle.
  auto* plain = new Display::FrameDesc();
  plain->X = 0;
  plain->Y = 0;
  plain->W = 120;
  plain->H = 220;
  Gadgets::MakeMask(F, 100, 200, plain, M);
  EXPECT_EQ(ClipOf(M), (Box{100, 200, 20, 20}));
}

TEST_F(GadgetsTest, TheStandardHandlerFillsItsRectangleThroughItsMask) {
  Up();
  auto* F = new Gadgets::FrameDesc();
  F->handle = Gadgets::framehandle;
  F->W = 40;
  F->H = 30;
  F->X = 300;
  F->Y = 300;
  uint32_t before = Pixel(325, 310);  // whatever an earlier test left there
  Gadgets::View V = NewView(290, 290, 30, 60, 0);
  V->mask = RectMask(30, 60);
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = F;
  D.dlink = V;
  D.res = -1;
  F->handle(F, D);
  EXPECT_EQ(Pixel(310, 310), Palette(1));
  EXPECT_EQ(Pixel(300, 300), Palette(1));
  EXPECT_EQ(Pixel(325, 310), before);  // outside the view
  // A modify message moves the frame, drops its mask and redraws it.
  Display::ModifyMsg Mo{};
  Mo.F = F;
  Mo.id = Display::move;
  Mo.mode = Display::state;
  Mo.X = 400;
  Mo.Y = 300;
  Mo.W = 40;
  Mo.H = 30;
  Mo.res = -1;
  F->handle(F, Mo);
  EXPECT_EQ(F->X, 400);
  EXPECT_EQ(F->mask, nullptr);
  // Frames far off the screen halt and still answer.
  F->X = 25000;
  Display::LocateMsg L{};
  L.X = 25010;
  L.Y = 310;
  L.res = -1;
  testing::internal::CaptureStderr();
  F->handle(F, L);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("HALT(99)"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Mouse editing in test views on the screen

class GadgetsMouseTest : public GadgetsTest {
 protected:
  // Opens a test view in a viewer of the user track; the second call splits
  // the track. The view is the viewer's main frame.
  Gadgets::View OpenView() {
    PROC open = Runtime::LoadCommand("TestGadgets", "Open");
    EXPECT_NE(open, nullptr);
    open();
    Gadgets::View found = nullptr;
    for (int y = 0; y < Display::Height && found == nullptr; y += 20) {
      auto* v = AS<MenuViewers::Viewer>(Viewers::This(10, static_cast<INTEGER>(y)));
      if (v == nullptr || v->dsc == nullptr) continue;
      auto* V = AS<Gadgets::View>(v->dsc->next);
      if (V != nullptr && V->dsc == nullptr && V != last) found = V;
    }
    last = found;
    return found;
  }
  // A frame dropped into V with its lower left corner at u, v from V's top left.
  Gadgets::Frame Put(Gadgets::View V, INTEGER u, INTEGER v, const char* cmd = nullptr) {
    Gadgets::Frame F = NewFrame();
    if (cmd != nullptr) SetStr(F, "Cmd", cmd);
    Gadgets::Consume(V, F, u, v);
    return F;
  }
  // Screen position of a child's lower left corner.
  static int SX(Gadgets::View V, Display::Frame F) { return V->X + F->X; }
  static int SY(Gadgets::View V, Display::Frame F) { return V->Y + V->H - 1 + F->Y; }
  static std::string P(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
  // A drag with held keys from (x0, y0) to (x1, y1); extra keys join at the
  // end. The press is held for a few polls, as a hand stays for the moment
  // the trackers take to start.
  static std::string Drag(int x0, int y0, int x1, int y1, const std::string& keys = "M",
                          const std::string& extra = "") {
    std::string press = "mouse " + P(x0, y0) + " " + keys + "\n";
    std::string s = "mouse " + P(x0, y0) + "\nwait 2\n" + press + press + press;
    s += "mouse " + P((x0 + x1) / 2, (y0 + y1) / 2) + " " + keys + "\n";
    s += "mouse " + P(x1, y1) + " " + keys + "\n";
    if (!extra.empty()) s += "mouse " + P(x1, y1) + " " + keys + extra + "\n";
    s += "mouse " + P(x1, y1) + "\nwait 2\n";
    return s;
  }
  static int ChildCount(Gadgets::View V) {
    int n = 0;
    for (Display::Frame c = V->dsc; c != nullptr; c = c->next) ++n;
    return n;
  }
  Gadgets::View last = nullptr;
};

std::string clicks;
void ClickCmd() {
  Texts::Scanner S;
  Texts::OpenScanner(S, Tavlin::Par->text, Tavlin::Par->pos);
  Texts::Scan(S);
  clicks += std::string(S.s) + " ";
}
PROC ClickCommands(const char* name) {
  static const CmdEntry table[] = {{"Cmd", &ClickCmd}};
  return CommandLookup(name, &RecBody, table);
}

TEST_F(GadgetsMouseTest, AClickRunsCmdOnlyWhenReleasedInsideWithNoSecondKey) {
  Up();
  Runtime::Register("Click", &ClickCommands);
  clicks.clear();
  Gadgets::View V = OpenView();
  ASSERT_NE(V, nullptr);
  Gadgets::Frame a = Put(V, 10, -40, "Click.Cmd A"), b = Put(V, 60, -40, "Click.Cmd B"),
                 c = Put(V, 110, -40, "Click.Cmd C");
  int ax = SX(V, a) + 20, ay = SY(V, a) + 15;
  int bx = SX(V, b) + 20, by = SY(V, b) + 15;
  int cx = SX(V, c) + 20, cy = SY(V, c) + 15;
  Run(Drag(ax, ay, ax + 3, ay) +       // released inside
      Drag(bx, by, bx, by - 60) +      // released outside
      Drag(cx, cy, cx, cy, "M", "L"));  // a second key
  EXPECT_EQ(clicks, "A ");
  // None of them moved.
  EXPECT_EQ(a->X, 10);
  EXPECT_EQ(b->X, 60);
  EXPECT_EQ(c->X, 110);
}

TEST_F(GadgetsMouseTest, MovingAndResizingInsideAView) {
  Up();
  Gadgets::View V = OpenView();
  ASSERT_NE(V, nullptr);
  Gadgets::Frame border = Put(V, 10, -40), inner = Put(V, 60, -40), corner = Put(V, 10, -100),
                 fixed = Put(V, 110, -100), cancel = Put(V, 60, -100);
  fixed->state = INCL(fixed->state, Gadgets::fixedSize);
  int bx = SX(V, border) + 20, by = SY(V, border) + 2;  // the bottom border strip
  int ix = SX(V, inner) + 20, iy = SY(V, inner) + 15;   // inside, no Cmd: moves too
  int kx = SX(V, corner) + 38, ky = SY(V, corner) + 2;  // the lower right corner
  int fx = SX(V, fixed) + 38, fy = SY(V, fixed) + 2;
  int nx = SX(V, cancel) + 20, ny = SY(V, cancel) + 2;
  Run(Drag(bx, by, bx + 5, by - 7) + Drag(ix, iy, ix + 4, iy + 3) + Drag(kx, ky, kx + 20, ky - 10) +
      Drag(fx, fy, fx + 6, fy + 6) + Drag(nx, ny, nx + 9, ny, "M", "LR"));
  EXPECT_EQ(border->X, 15);
  EXPECT_EQ(border->Y, -47);
  EXPECT_EQ(inner->X, 64);
  EXPECT_EQ(inner->Y, -37);
  // Resizing keeps the opposite corner where it was.
  EXPECT_EQ(corner->X, 10);
  EXPECT_EQ(corner->W, 58);  // the corner follows the mouse
  EXPECT_EQ(corner->H, 38);
  EXPECT_EQ(corner->Y + corner->H, -100 + 30);
  // A frame of fixed size moves from its corner instead.
  EXPECT_EQ(fixed->W, 40);
  EXPECT_EQ(fixed->X, 116);
  EXPECT_EQ(fixed->Y, -94);
  // All three keys cancel.
  EXPECT_EQ(cancel->X, 60);
  EXPECT_EQ(cancel->Y, -100);
}

TEST_F(GadgetsMouseTest, CopyingAndMovingIntoAnotherContainer) {
  Up();
  Gadgets::View V = OpenView();
  Gadgets::View T = OpenView();
  ASSERT_NE(V, nullptr);
  ASSERT_NE(T, nullptr);
  ASSERT_NE(V, T);
  Gadgets::Frame copied = Put(V, 10, -40), moved = Put(V, 60, -40);
  SetStr(copied, "Name", "Orig");
  int cx = SX(V, copied) + 20, cy = SY(V, copied) + 2;
  int mx = SX(V, moved) + 20, my = SY(V, moved) + 2;
  int tx = T->X + 100, ty = T->Y + T->H - 60;
  Run(Drag(cx, cy, tx, ty, "M", "R") + Drag(mx, my, tx + 50, ty, "M", "L"));
  EXPECT_EQ(ChildCount(V), 1);
  EXPECT_EQ(V->dsc, copied);
  ASSERT_EQ(ChildCount(T), 2);
  Display::Frame copy = T->dsc;
  EXPECT_NE(copy, copied);
  EXPECT_EQ(StrOf(copy, "Name"), "Orig");
  EXPECT_EQ(T->dsc->next, moved);
  // The copy's lower left corner is where the outline's ended.
  EXPECT_EQ(T->X + copy->X, SX(V, copied) + (tx - cx));
  EXPECT_EQ(SY(T, moved), SY(V, copied) + (ty - my));
}

TEST_F(GadgetsMouseTest, LockedParentsAndSelectedFramesStayPut) {
  Up();
  Gadgets::Frame F = NewFrame();
  F->X = 100;
  F->Y = 100;
  // A parent that is not a gadget and answers "Locked" locks F.
  struct Locker : Objects::ObjDesc {};
  auto* lock = new Locker();
  lock->handle = [](Objects::Object, Objects::ObjMsg& M) {
    if (auto* A = AS<Objects::AttrMsg*>(&M); A != nullptr && STREQ(A->name, "Locked")) {
      A->class_ = Objects::Bool;
      A->b = true;
      A->res = 0;
    }
  };
  Tavlin::InputMsg M{};
  M.id = Tavlin::track;
  M.keys = SETOF(Input::middle);
  M.X = 120;
  M.Y = 115;
  M.dlink = lock;
  M.res = -1;
  EXPECT_TRUE(Gadgets::IsLocked(F, lock));
  EXPECT_TRUE(Gadgets::InActiveArea(F, M));
  F->handle(F, M);
  EXPECT_EQ(M.res, -1);  // nothing happened
  // A gadget parent never locks; a selected frame is not tracked.
  EXPECT_FALSE(Gadgets::IsLocked(F, NewFrame()));
  F->state = INCL(F->state, Gadgets::selected);
  M.dlink = nullptr;
  EXPECT_FALSE(Gadgets::InActiveArea(F, M));
  F->handle(F, M);
  EXPECT_EQ(M.res, -1);
}

TEST_F(GadgetsMouseTest, HighlightOutlineAndResultsOnTheScreen) {
  Up();
  Runtime::Register("Click", &ClickCommands);
  clicks.clear();
  Gadgets::View V = OpenView();
  ASSERT_NE(V, nullptr);
  Gadgets::Frame a = Put(V, 10, -40, "Click.Cmd A"), b = Put(V, 60, -40), c = Put(V, 110, -40);
  SetInt(b, "Color", 2);
  Attributes::SetInt(c, "Color", 4);
  Gadgets::Update(V);
  int ax = SX(V, a) + 20, ay = SY(V, a) + 15;
  int bx = SX(V, b) + 20, by = SY(V, b) + 2;
  int cx = SX(V, c) + 38, cy = SY(V, c) + 2;
  uint32_t face = Pixel(ax - 10, ay - 5);  // away from the mouse cursor
  std::string press = "mouse " + P(ax, ay) + " M\n";
  std::string held = "mouse " + P(ax, ay) + "\nwait 2\n" + press + press + press + "snap held.png\n" +
                     press + "mouse " + P(ax, ay) + "\nwait 2\n";
  std::string drag = "mouse " + P(bx, by) + "\nwait 2\n";
  for (int i = 0; i < 3; ++i) drag += "mouse " + P(bx, by) + " M\n";
  drag += "mouse " + P(bx + 30, by - 40) + " M\nsnap dragging.png\nmouse " + P(bx + 60, by - 80) +
          " M\nmouse " + P(bx + 60, by - 80) + "\nwait 2\n";
  Run(held + drag + Drag(cx, cy, cx + 30, cy - 30) + "snap after.png\n");
  EXPECT_EQ(clicks, "A ");
  TestSupport::Image h, d, after;
  ASSERT_TRUE(TestSupport::ReadPng("held.png", h));
  ASSERT_TRUE(TestSupport::ReadPng("dragging.png", d));
  ASSERT_TRUE(TestSupport::ReadPng("after.png", after));
  // Held: the face is highlighted (inverted); afterwards it is back.
  EXPECT_NE(h.Pixel(ax - 10, ay - 5), face);
  EXPECT_EQ(after.Pixel(ax - 10, ay - 5), face);
  // While dragging, an outline of B's size follows the mouse.
  int ox = SX(V, b) - 60 + 30, oy = SY(V, b) + 80 - 40;  // B's old corner, moved by half the drag
  EXPECT_NE(d.Pixel(ox + 20, oy), d.Pixel(ox + 20, oy + 5));
  // B ended 60 to the right and 80 down; C is larger.
  EXPECT_EQ(b->X, 120);
  EXPECT_EQ(b->Y, -120);
  EXPECT_EQ(after.Pixel(SX(V, b) + 20, SY(V, b) + 15), Palette(2));
  EXPECT_EQ(c->W, 68);
  EXPECT_EQ(after.Pixel(SX(V, c) + c->W - 8, SY(V, c) + 8), Palette(4));
}

TEST_F(GadgetsTest, PrinterMasksInPrinterUnits) {
  Up();
  ASSERT_GT(Printer::Unit, 0);
  EXPECT_EQ(Gadgets::P(0), 0);
  EXPECT_EQ(Gadgets::P(100), static_cast<INTEGER>(100LL * Display::Unit / Printer::Unit));
  EXPECT_EQ(Gadgets::P(-1), static_cast<INTEGER>(DIV<long long>(-1LL * Display::Unit, Printer::Unit)));
  // The printable area of a page, as a driver gives it.
  Printer::FrameX = 100;
  Printer::FrameY = 150;
  Printer::FrameW = 2300;
  Printer::FrameH = 3200;
  Gadgets::Frame F = NewFrame();  // 40 by 30
  Display3::Mask M = nullptr;
  Gadgets::MakePrinterMask(F, 1000, 2000, nullptr, M);
  ASSERT_NE(M, nullptr);
  EXPECT_NE(M, F->mask);
  INTEGER X, Y, W, H;
  EXPECT_TRUE(Display3::Rectangular(M, X, Y, W, H));
  EXPECT_EQ((Box{X, Y, W, H}), (Box{1000, 2000, Gadgets::P(40), Gadgets::P(30)}));
  EXPECT_EQ(ClipOf(M), (Box{100, 150, 2300, 3200}));
  // A view with a cached mask on the path: its hole is left out, scaled.
  Gadgets::View V = NewView(990, 1990, 60, 50, 0);
  V->mask = RectMask(60, 50);
  Display3::Subtract(V->mask, 20, -20, 5, 5);  // (1010, 2019) on the page, before scaling
  Gadgets::MakePrinterMask(F, 1000, 2000, V, M);
  EXPECT_FALSE(Display3::Rectangular(M, X, Y, W, H));
  INTEGER hx = static_cast<INTEGER>(990 + Gadgets::P(20)), hy = static_cast<INTEGER>(1990 + Gadgets::P(29));
  EXPECT_FALSE(Display3::Visible(M, static_cast<INTEGER>(hx + 1), static_cast<INTEGER>(hy + 1), 2, 2));
  EXPECT_TRUE(Display3::Visible(M, 1001, 2001, 2, 2));
}

TEST_F(GadgetsMouseTest, CommandsOnTheObjectSelection) {
  Up();
  Gadgets::View V = OpenView();
  ASSERT_NE(V, nullptr);
  Gadgets::Frame a = Put(V, 10, -40), b = Put(V, 60, -40);
  Gadgets::Frame ex = NewFrame();
  Gadgets::Execute("Gadgets.ChangeAttr Color 5", ex, nullptr, nullptr, nullptr);
  EXPECT_EQ(NewLog(), "No selection\n");
  auto rightClick = [&](Gadgets::Frame F) {
    std::string p = P(SX(V, F) + 20, SY(V, F) + 15);
    return "mouse " + p + "\nwait 2\nmouse " + p + " R\nmouse " + p + "\nwait 2\n";
  };
  Run(rightClick(a) + rightClick(b));
  Objects::Object sel = nullptr;
  LONGINT time = -1;
  Gadgets::GetSelection(sel, time);
  ASSERT_EQ(sel, a);
  EXPECT_EQ(a->slink, b);
  EXPECT_GT(time, 0);

  Gadgets::Execute("Gadgets.ChangeAttr Color 5", ex, nullptr, nullptr, nullptr);
  Gadgets::Execute("Gadgets.ChangeAttr On Yes", ex, nullptr, nullptr, nullptr);
  EXPECT_EQ(Get(a, "Color").i, 5);
  EXPECT_EQ(Get(b, "Color").i, 5);
  EXPECT_EQ(Get(b, "On").class_, Objects::Bool);
  EXPECT_TRUE(Get(b, "On").b);
  // "^" with a name: the attribute of every selected gadget.
  Gadgets::Execute("Rec.Cmd ^Color", ex, nullptr, nullptr, nullptr);
  EXPECT_EQ(seenParams, "5 5 ");

  Gadgets::Execute("Gadgets.Link TestGadgets.NewModel", ex, nullptr, nullptr, nullptr);
  ASSERT_NE(a->obj, nullptr);
  EXPECT_EQ(a->obj, b->obj);

  // Copies under one stamp share one copied model; they go where the caret is.
  Gadgets::Execute("Gadgets.Copy", ex, nullptr, nullptr, nullptr);
  ASSERT_EQ(ChildCount(V), 4);
  auto* c1 = AS<Gadgets::Frame>(V->dsc->next->next);
  auto* c2 = AS<Gadgets::Frame>(V->dsc->next->next->next);
  ASSERT_NE(c1, nullptr);
  ASSERT_NE(c2, nullptr);
  EXPECT_NE(c1->obj, a->obj);
  EXPECT_EQ(c1->obj, c2->obj);

  // Change: new frames in their places on the same model.
  Objects::Object model = a->obj;
  Gadgets::Execute("Gadgets.Change TestGadgets.NewGlass", ex, nullptr, nullptr, nullptr);
  ASSERT_EQ(ChildCount(V), 4);
  int glass = 0;
  for (Display::Frame c = V->dsc; c != nullptr; c = c->next) {
    auto* G = AS<Gadgets::Frame>(c);
    if (!IN(Gadgets::transparent, G->state)) continue;
    ++glass;
    EXPECT_EQ(G->obj, model);
    EXPECT_TRUE(G->X == 10 || G->X == 60) << G->X;
    EXPECT_EQ(G->Y, -40);
  }
  EXPECT_EQ(glass, 2);

  // Insert with a model.
  Gadgets::Execute("Gadgets.Insert TestGadgets.NewFrame TestGadgets.NewModel", ex, nullptr, nullptr, nullptr);
  ASSERT_EQ(ChildCount(V), 5);
  Display::Frame last = V->dsc;
  while (last->next != nullptr) last = last->next;
  EXPECT_TRUE(IS<Gadgets::ObjDesc>(AS<Gadgets::Frame>(last)->obj));
  EXPECT_EQ(Objects::NewObj, nullptr);
  EXPECT_EQ(NewLog(), "");

  // The model generator is read from the command's own line: in a tool text
  // the name on the next line is the next command, not a model.
  for (const char* cmd : {"Gadgets.Insert TestGadgets.NewFrame\rTestGadgets.NewModel",
                          "Gadgets.Insert TestGadgets.NewFrame  \r  Gadgets.ChangeAttr Color 7"}) {
    int before = ChildCount(V);
    Gadgets::Execute(cmd, ex, nullptr, nullptr, nullptr);
    ASSERT_EQ(ChildCount(V), before + 1) << cmd;
    last = V->dsc;
    while (last->next != nullptr) last = last->next;
    EXPECT_EQ(AS<Gadgets::Frame>(last)->obj, nullptr) << cmd;
    EXPECT_EQ(NewLog(), "") << cmd;
  }
}

TEST_F(GadgetsTest, AModelThatCannotBeReadLeavesTheOthersOfItsLibrary) {
  Up();
  Objects::Library L = Objects::ThisLibrary("Two.Lib");
  Gadgets::Object m1 = NewModel(), m2 = NewModel();
  SetStr(m1, "Value", "one");
  SetStr(m2, "Value", "two");
  L->PutObj(L, 0, m1);
  L->PutObj(L, 1, m2);
  L->Store(L);
  Objects::FreeLibrary("Two.Lib");
  // The first model's data begins with a version that cannot be read.
  std::string bytes = TestSupport::ReadFile("Two.Lib");
  size_t at = bytes.find(std::string("CValue\0\x02one", 11));
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'A';
  TestSupport::WriteFile("Two.Lib", bytes);
  Objects::Library L2 = Objects::ThisLibrary("Two.Lib");
  ASSERT_NE(L2, nullptr);
  Objects::Object o1 = nullptr, o2 = nullptr;
  testing::internal::CaptureStderr();
  L2->GetObj(L2, 0, o1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("HALT(99)"), std::string::npos);
  L2->GetObj(L2, 1, o2);
  ASSERT_NE(o1, nullptr);
  EXPECT_EQ(AS<Gadgets::Object>(o1)->attr, nullptr);
  ASSERT_NE(o2, nullptr);
  EXPECT_EQ(StrOf(o2, "Value"), "two");
}

TEST_F(GadgetsTest, ModifySizeKeepsTheTopEdge) {
  Up();
  Gadgets::Frame F = NewFrame();  // 40 by 30
  F->X = 10;
  F->Y = 100;
  Gadgets::ModifySize(F, 40, 30);
  EXPECT_EQ(F->Y, 100);
  Gadgets::ModifySize(F, 50, 20);
  EXPECT_EQ(F->W, 50);
  EXPECT_EQ(F->H, 20);
  EXPECT_EQ(F->Y, 110);
  EXPECT_EQ(F->X, 10);
  Gadgets::ModifySize(nullptr, 1, 1);
}

TEST_F(GadgetsMouseTest, FramesRedrawWhenTheirModelOrTheirSelectionListChanges) {
  Up();
  Gadgets::View V = OpenView();
  ASSERT_NE(V, nullptr);
  Gadgets::Frame shown = Put(V, 10, -40), listed = Put(V, 60, -40), other = Put(V, 110, -40);
  Gadgets::Object m = NewModel();
  shown->obj = m;
  Gadgets::Update(V);
  int sx = SX(V, shown) + 20, sy = SY(V, shown) + 15;
  int lx = SX(V, listed) + 20, ly = SY(V, listed) + 15;
  int ox = SX(V, other) + 20, oy = SY(V, other) + 15;
  uint32_t face = Pixel(sx, sy);
  // The colours change without anything being drawn.
  for (Gadgets::Frame F : {shown, listed, other}) {
    auto* c = new Attributes::IntDesc();
    c->value = 2;
    Attributes::InsertAttr(F->attr, "Color", c);
  }
  EXPECT_EQ(Pixel(sx, sy), face);
  // A model changed: the frame showing it redraws, no other.
  Gadgets::Update(m);
  EXPECT_EQ(Pixel(sx, sy), Palette(2));
  EXPECT_EQ(Pixel(lx, ly), face);
  // An update naming a list of frames redraws the frames of the list.
  listed->slink = nullptr;
  Gadgets::UpdateMsg U{};
  U.obj = listed;
  Display::Broadcast(U);
  EXPECT_EQ(Pixel(lx, ly), Palette(2));
  EXPECT_EQ(Pixel(ox, oy), face);
  // A model that no frame shows redraws nothing.
  Gadgets::Update(NewModel());
  EXPECT_EQ(Pixel(ox, oy), face);
}
