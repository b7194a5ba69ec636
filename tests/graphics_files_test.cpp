// Graph and macro-library files byte for byte against hand-written fixtures:
// definitions before their first use, class numbers, classes that cannot be
// loaded, data refused or out of the tables, and libraries reversed by each
// load and store.
#include <string>

#include "tests/GraphicsFixture.hpp"
#include "tests/OpenedNames.hpp"

using TestSupport::ReadFile;

namespace {

const std::string kFont = "Tavlin10.Scn.Fnt";

class GraphicsFilesTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    Begin();
  }

  // Reads the graph file name.
  static Graphics::Graph Load(const std::string& name) {
    auto* G = new Graphics::GraphDesc();
    Graphics::Open(G, name.c_str());
    return G;
  }

  // The bytes of G written as a graph file.
  static std::string Written(Graphics::Graph G) {
    EXPECT_TRUE(Graphics::WriteFile(G, "out.Graph"));
    return ReadFile("out.Graph");
  }

  // Reads the bytes as a graph file and writes the graph back.
  std::string RoundTrip(const std::string& bytes, Graphics::Graph* G = nullptr) {
    PutFile("in.Graph", bytes);
    Graphics::Graph g = Load("in.Graph");
    if (G != nullptr) *G = g;
    return Written(g);
  }
};

TEST_F(GraphicsFilesTest, ALineIsItsTenBytesBetweenTagAndEnd) {
  auto* G = new Graphics::GraphDesc();
  Line(G, 3, -4, 40, 1);
  const std::string bytes = Bytes({0xF9, 1}) + Box(3, -4, 40, 1, 15) + Bytes({0xFF});
  EXPECT_EQ(Written(G), bytes);
  Graphics::Graph back = Load("out.Graph");
  EXPECT_EQ(Graphics::res, Graphics::opened);
  ASSERT_EQ(Count(back), 1);
  EXPECT_EQ(back->first->methods, Graphics::LineMethod);
  EXPECT_FALSE(back->first->selected);
  EXPECT_EQ(back->sel, nullptr);
}

TEST_F(GraphicsFilesTest, AFontIsDefinedOnceBeforeItsFirstCaption) {
  auto* G = new Graphics::GraphDesc();
  Caption(G, 10, 20, "cd");
  Caption(G, 1, 2, "ab");  // first in the list, so written first
  const int H = Fonts::Default->height;
  const std::string bytes = Bytes({0xF9, 0, 0, 0}) + kFont + Z + Bytes({2}) + Box(1, 2, Nth(G, 0)->w, H, 15) +
                            Z + "ab" + Z + Bytes({2}) + Box(10, 20, Nth(G, 1)->w, H, 15) + Z + "cd" + Z +
                            Bytes({0xFF});
  EXPECT_EQ(Written(G), bytes);
  Graphics::Graph back = Load("out.Graph");
  ASSERT_EQ(Count(back), 2);
  auto* c = AS<Graphics::CaptionDesc>(back->first);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Text(c), "ab");
  EXPECT_EQ(Graphics::CaptionFont(c), Fonts::Default);
  EXPECT_EQ(Text(AS<Graphics::CaptionDesc>(back->first->next)), "cd");
}

TEST_F(GraphicsFilesTest, ExtensionClassesAreNumberedFromFourAsTheyAppear) {
  auto* G = new Graphics::GraphDesc();
  auto* s = Put<Splines::SplineDesc>(G, Splines::method, 0, 0, 9, 5);
  s->n = 2, s->open = true, s->u[1] = 8, s->v[1] = 4;
  auto* c2 = Put<Curves::CurveDesc>(G, Curves::method, 5, 5, 10, 10);
  c2->kind = Curves::circle, c2->lw = 1;
  auto* r = Put<Rectangles::RectDesc>(G, Rectangles::method, 1, 1, 8, 8);
  r->lw = -2, r->shade = 3;
  auto* c = Put<Curves::CurveDesc>(G, Curves::method, 0, 0, 40, 20);
  c->kind = Curves::falling, c->lw = 2;
  const std::string bytes = Bytes({0xF9, 0, 2, 4}) + "Curves" + Z + "New" + Z + Bytes({4}) + Box(0, 0, 40, 20, 15) +
                            Int(4) + Int(1) + Int(2) + Bytes({0, 2, 5}) + "Rectangles" + Z + "New" + Z +
                            Bytes({5}) + Box(1, 1, 8, 8, 15) + Int(2) + Bytes({0xFE, 3}) + Bytes({4}) +
                            Box(5, 5, 10, 10, 15) + Int(4) + Int(2) + Int(1) + Bytes({0, 2, 6}) + "Splines" + Z +
                            "New" + Z + Bytes({6}) + Box(0, 0, 9, 5, 15) + Int(9) + Bytes({1}) + Int(0) + Int(8) +
                            Int(0) + Int(4) + Bytes({0xFF});
  EXPECT_EQ(Written(G), bytes);
  // Read back, every field comes again and so do the bytes.
  Graphics::Graph back = nullptr;
  EXPECT_EQ(RoundTrip(bytes, &back), bytes);
  auto* rb = AS<Rectangles::RectDesc>(Nth(back, 1));
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->lw, -2);
  EXPECT_EQ(rb->shade, 3);
  auto* sb = AS<Splines::SplineDesc>(Nth(back, 3));
  ASSERT_NE(sb, nullptr);
  EXPECT_EQ(sb->n, 2);
  EXPECT_TRUE(sb->open);
  EXPECT_EQ(sb->u[1], 8);
}

// Objects of a class that cannot be made are kept and written back as they
// came, between the objects around them; the reason is logged once.
TEST_F(GraphicsFilesTest, ObjectsOfClassesThatCannotBeMadeAreKeptByteForByte) {
  struct Case {
    const char* module;
    const char* alloc;
    const char* log;
  };
  const Case cases[] = {
      {"Nowhere", "New", "Nowhere not available\n"},
      {"Curves", "Missing", "Missing unknown\n"},
      // A command that makes no object is never called for a file.
      {"Draw", "Open", "Open unknown\n"},
      {"Bad/Name", "New", "Bad/Name not available\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.module + std::string(".") + k.alloc);
    logStart = Tavlin::Log->len;
    const std::string alien = Bytes({4}) + Box(7, 7, 3, 3, 2) + Int(3) + "xyz";
    const std::string bytes = Bytes({0xF9, 1}) + Box(1, 1, 9, 1, 15) + Bytes({0, 2, 4}) + k.module + Z + k.alloc +
                              Z + alien + Bytes({1}) + Box(2, 2, 1, 9, 15) + alien + Bytes({0xFF});
    Graphics::Graph G = nullptr;
    EXPECT_EQ(RoundTrip(bytes, &G), bytes);
    EXPECT_EQ(Count(G), 4);
    EXPECT_EQ(NewLog(), k.log);
    EXPECT_EQ(Nth(G, 1)->x, 7);
  }
  EXPECT_EQ(Viewers::This(10, 10)->state, 1);  // Draw.Open did not run
}

// Class names are kept cut to their fields: two unknown classes whose names
// differ only beyond that are one class, so a stored graph stores again the same.
TEST_F(GraphicsFilesTest, LongClassNamesAlikeInWhatIsKeptAreOneClass) {
  auto def = [](int n, const std::string& module) { return Bytes({0, 2, n}) + module + Z + "New" + Z; };
  auto obj = [](int n) { return Bytes({n}) + Box(7, 7, 3, 3, 2) + Int(1) + "q"; };
  const std::string bytes = Bytes({0xF9, 1}) + Box(1, 1, 9, 1, 15) + def(4, "AnExtensionModuleOne") + obj(4) +
                            def(5, "AnExtensionModuleTwo") + obj(5) + Bytes({0xFF});
  const std::string once = RoundTrip(bytes);
  const std::string kept = std::string("AnExtensionModule").substr(0, Graphics::kNameLen - 1);
  EXPECT_EQ(once, Bytes({0xF9, 1}) + Box(1, 1, 9, 1, 15) + def(4, kept) + obj(4) + obj(4) + Bytes({0xFF}));
  EXPECT_EQ(RoundTrip(once), once);
}

TEST_F(GraphicsFilesTest, AnInstanceWithoutItsLibraryKeepsItsNames) {
  const std::string bytes = Bytes({0xF9, 0, 1, 0}) + "NoLib" + Z + Bytes({3}) + Box(4, 4, 20, 10, 15) + Z + "Gate" +
                            Z + Bytes({0xFF});
  Graphics::Graph G = nullptr;
  EXPECT_EQ(RoundTrip(bytes, &G), bytes);
  EXPECT_EQ(NewLog(), "NoLib not found\n");
  auto* m = AS<Graphics::MacroDesc>(G->first);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mac, nullptr);
}

TEST_F(GraphicsFilesTest, FontsAndLibrariesAreLookedForByTheirPlainNames) {
  // The font is the system's own one, named by a way out of the directory;
  // the library is named by an absolute path. Both are looked for here only;
  // the graph is written back with the font it uses and the names of the
  // instance that found no library.
  const std::string bytes = Bytes({0xF9, 0, 0, 0}) + "../../" + kFont + Z + Bytes({2}) + Box(1, 2, 20, 12, 15) + Z +
                            "ab" + Z + Bytes({0, 1, 0}) + "/some/dir/Gates" + Z + Bytes({3}) +
                            Box(4, 4, 20, 10, 15) + Z + "Gate" + Z + Bytes({0xFF});
  Graphics::Graph G = nullptr;
  std::string back;
  {
    OpenedNames opened;
    back = RoundTrip(bytes, &G);
    EXPECT_EQ(OpenedNames::Outside(), std::vector<std::string>{});
    EXPECT_TRUE(OpenedNames::Asked("Gates.Lib") || OpenedNames::Asked("Gates"));
  }
  EXPECT_EQ(back, bytes.substr(0, 4) + bytes.substr(10));
  EXPECT_EQ(NewLog(), "Gates not found\n");
  auto* c = AS<Graphics::CaptionDesc>(G->first);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Graphics::CaptionFont(c), Fonts::Default);
}

// Numbers outside the tables name nothing: a caption takes the default
// font, an instance has no definition, an undefined class is passed over.
TEST_F(GraphicsFilesTest, NumbersOutsideTheTablesReferToNothing) {
  const std::string bytes = Bytes({0xF9, 0, 0, 12}) + "Courier10.Scn.Fnt" + Z + Bytes({2}) + Box(0, 0, 5, 5, 1) +
                            Bytes({12}) + "hi" + Z + Bytes({2}) + Box(0, 0, 5, 5, 1) + Bytes({0xFF}) + "ho" + Z +
                            Bytes({3}) + Box(9, 9, 9, 9, 1) + Bytes({7}) + "M" + Z + Bytes({9}) + Box(1, 1, 1, 1, 1) +
                            Int(2) + "zz" + Bytes({1}) + Box(3, 3, 30, 1, 1) + Bytes({0xFF});
  PutFile("in.Graph", bytes);
  Graphics::Graph G = Load("in.Graph");
  ASSERT_EQ(Count(G), 4);  // the object of the undefined class 9 is passed over
  EXPECT_EQ(Graphics::CaptionFont(AS<Graphics::CaptionDesc>(Nth(G, 0))), Fonts::Default);
  EXPECT_EQ(Text(AS<Graphics::CaptionDesc>(Nth(G, 1))), "ho");
  EXPECT_EQ(AS<Graphics::MacroDesc>(Nth(G, 2))->mac, nullptr);
  EXPECT_EQ(Nth(G, 3)->w, 30);
  // The instance that names nothing is left out when stored.
  std::string out = Written(G);
  EXPECT_EQ(out.find(Box(9, 9, 9, 9, 1)), std::string::npos);
  EXPECT_NE(out.find(Box(3, 3, 30, 1, 1)), std::string::npos);
}

TEST_F(GraphicsFilesTest, SplinesOutsideTheFormatAreKeptAsStored) {
  auto spline = [](int count, int open, const std::string& points) {
    return Bytes({0xF9, 0, 2, 4}) + "Splines" + Z + "New" + Z + Bytes({4}) + Box(0, 0, 9, 9, 15) + Int(count) +
           Bytes({open}) + points + Bytes({0xFF});
  };
  std::string many;
  for (int i = 0; i < 42; ++i) many += Int(i);
  const std::string cases[] = {
      spline(5, 1, Int(0) + Int(0)),                        // one point
      spline(85, 1, many),                                  // 21 points
      spline(13, 1, Int(0) + Int(4) + Int(4) + Int(0) + Int(0) + Int(0)),  // (4, 0) twice in a row
      spline(9, 0, Int(0) + Int(0) + Int(0) + Int(0)),      // a closed curve of one point
  };
  for (const std::string& bytes : cases) {
    Graphics::Graph G = nullptr;
    EXPECT_EQ(RoundTrip(bytes, &G), bytes);
    ASSERT_EQ(Count(G), 1);
    EXPECT_NE(AS<Graphics::DummyDesc>(G->first), nullptr);
  }
}

// Every piece of a file cut short is read without harm: what stands
// complete before the cut is kept, and the result says the file was cut.
TEST_F(GraphicsFilesTest, AFileCutAnywhereKeepsWhatCameBefore) {
  auto* G = new Graphics::GraphDesc();
  auto* r = Put<Rectangles::RectDesc>(G, Rectangles::method, 1, 1, 8, 8);
  r->lw = 1;
  Caption(G, 1, 2, "abc");
  Line(G, 3, 4, 5, 1);
  const std::string bytes = Written(G);
  int last = 0;
  for (size_t n = 0; n < bytes.size(); ++n) {
    PutFile("cut.Graph", bytes.substr(0, n));
    Graphics::Graph g = Load("cut.Graph");
    EXPECT_EQ(Graphics::res, n == 0 ? Graphics::notAGraph : Graphics::cutShort) << n;
    EXPECT_GE(Count(g), last) << n;
    last = Count(g);
  }
  EXPECT_EQ(last, 3);
}

TEST_F(GraphicsFilesTest, AGraphNeedingMoreThanItsTablesIsNotStored) {
  auto* fonts = new Graphics::GraphDesc();
  const char* names[] = {"Courier10.Scn.Fnt", "Courier12.Scn.Fnt", "Courier14.Scn.Fnt", "Courier16.Scn.Fnt",
                         "Courier10b.Scn.Fnt", "Courier12b.Scn.Fnt", "Courier14b.Scn.Fnt", "Courier10i.Scn.Fnt",
                         "Courier12i.Scn.Fnt", "Courier14i.Scn.Fnt", "Tavlin10.Scn.Fnt"};
  for (const char* n : names) {
    ASSERT_NE(Fonts::This(n), nullptr) << n;
    Caption(fonts, 0, 0, "x", Fonts::This(n));
  }
  auto* libs = new Graphics::GraphDesc();
  for (int i = 0; i < 5; ++i) {
    Graphics::Library L = Graphics::NewLib(("L" + std::to_string(i)).c_str());
    auto* m = Put<Graphics::MacroDesc>(libs, Graphics::MacMethod, 0, 0, 9, 9);
    m->mac = new Graphics::MacHeadDesc();
    m->mac->lib = L;
  }
  // Seven kinds of objects stored by classes that could not be loaded.
  auto* classes = new Graphics::GraphDesc();
  for (int i = 0; i < 7; ++i) {
    PutFile("alien.Graph", Bytes({0xF9, 0, 2, 4}) + "Alien" + std::to_string(i) + Z + "New" + Z + Bytes({4}) +
                                 Box(0, 0, 1, 1, 1) + Int(0) + Bytes({0xFF}));
    Graphics::Graph a = Load("alien.Graph");
    a->first->next = classes->first;
    classes->first = a->first;
  }
  struct Case {
    Graphics::Graph G;
    const char* why;
  };
  for (const Case& k : {Case{fonts, "10 fonts"}, Case{libs, "4 libraries"}, Case{classes, "6 extension classes"}}) {
    PutFile("Full.Graph", "old");
    OpenFrame(k.G, 0, 768, "Full.Graph");
    logStart = Tavlin::Log->len;
    Run("Draw.Store Full.Graph");
    EXPECT_EQ(NewLog(), std::string("Full.Graph storing failed: more than ") + k.why + "\n");
    EXPECT_EQ(ReadFile("Full.Graph"), "old");
    CloseViewers();
  }
}

// ---- Libraries

class MacroLibraryTest : public GraphicsFilesTest {
 protected:
  // A library file of macros, each a line of width w and its name.
  static std::string Lib(std::initializer_list<std::pair<int, const char*>> macros) {
    std::string s = Bytes({0xFD});
    for (auto [w, name] : macros) s += Bytes({1}) + Box(0, 0, w, 1, 15) + Bytes({0xFF}) + Int(w) + Int(1) + name + Z;
    return s;
  }
  static std::string Names(Graphics::Library L) {
    std::string s;
    for (Graphics::MacHead m = L->first; m != nullptr; m = m->next) s += std::string(m->name) + " ";
    return s;
  }
};

TEST_F(MacroLibraryTest, EachLoadAndStoreReversesTheMacros) {
  PutFile("Parts.Lib", Lib({{10, "A"}, {20, "B"}, {30, "C"}}));
  Graphics::Library L = Graphics::ThisLib("Parts", false);
  ASSERT_NE(L, nullptr);
  EXPECT_STREQ(L->name, "Parts");
  EXPECT_EQ(Names(L), "C B A ");
  EXPECT_EQ(NewLog(), "loading Parts\n");
  // The same key with the extension finds it loaded.
  EXPECT_EQ(Graphics::ThisLib("Parts.Lib", false), L);
  EXPECT_EQ(NewLog(), "loading Parts\n");
  ASSERT_TRUE(Graphics::StoreLib(L, "Back.Lib"));
  EXPECT_EQ(ReadFile("Back.Lib"), Lib({{30, "C"}, {20, "B"}, {10, "A"}}));
  // Loading again replaces the macros of the loaded library.
  PutFile("Parts.Lib", Lib({{40, "D"}}));
  EXPECT_EQ(Graphics::ThisLib("Parts", true), L);
  EXPECT_EQ(Names(L), "D ");
}

TEST_F(MacroLibraryTest, AnEmptyMacroEndsTheFile) {
  PutFile("Cut.Lib", Lib({{10, "A"}}) + Bytes({0xFF}) + Int(5) + Int(5) + "E" + Z + Lib({{20, "B"}}).substr(1));
  EXPECT_EQ(Names(Graphics::ThisLib("Cut", false)), "A ");
}

TEST_F(MacroLibraryTest, MissingAndForeignFilesAreReported) {
  EXPECT_EQ(Graphics::ThisLib("None", false), nullptr);
  PutFile("Text.Lib", "hello");
  EXPECT_EQ(Graphics::ThisLib("Text", false), nullptr);
  EXPECT_EQ(NewLog(), "None not found\nloading Text\nText bad library\n");
}

TEST_F(MacroLibraryTest, OneNumberingServesTheWholeFile) {
  Graphics::Library L = Graphics::NewLib("Two");
  for (const char* name : {"Q", "P"}) {
    auto* G = new Graphics::GraphDesc();
    Caption(G, 0, 0, name)->selected = true;
    BOOLEAN isNew = false;
    Graphics::InsertMac(Graphics::MakeMac(G, 0, 0, 8, 12, name), L, isNew);
    EXPECT_TRUE(isNew);
  }
  ASSERT_TRUE(Graphics::StoreLib(L, "Two.Lib"));
  const int H = Fonts::Default->height;
  const int w0 = L->first->first->w, w1 = L->first->next->first->w;
  EXPECT_EQ(ReadFile("Two.Lib"), Bytes({0xFD, 0, 0, 0}) + kFont + Z + Bytes({2}) + Box(0, 0, w0, H, 15) + Z + "P" +
                                     Z + Bytes({0xFF}) + Int(8) + Int(12) + "P" + Z + Bytes({2}) +
                                     Box(0, 0, w1, H, 15) + Z + "Q" + Z + Bytes({0xFF}) + Int(8) + Int(12) + "Q" + Z);
}

// An instance of a library macro in a graph defines the library once; read
// again, it finds its definition.
TEST_F(MacroLibraryTest, InstancesFindTheirDefinitionsThroughTheLibrary) {
  PutFile("Parts.Lib", Lib({{10, "A"}, {20, "B"}}));
  Graphics::Library L = Graphics::ThisLib("Parts", false);
  auto* G = new Graphics::GraphDesc();
  for (const char* n : {"A", "B"}) {
    auto* m = Put<Graphics::MacroDesc>(G, Graphics::MacMethod, 0, 0, 9, 9);
    m->mac = Graphics::ThisMac(L, n);
  }
  const std::string bytes = Bytes({0xF9, 0, 1, 0}) + "Parts" + Z + Bytes({3}) + Box(0, 0, 9, 9, 15) + Z + "B" + Z +
                            Bytes({3}) + Box(0, 0, 9, 9, 15) + Z + "A" + Z + Bytes({0xFF});
  EXPECT_EQ(Written(G), bytes);
  Graphics::RemoveLibraries();
  EXPECT_EQ(Graphics::FirstLib, nullptr);
  Graphics::Graph back = Load("out.Graph");
  auto* b = AS<Graphics::MacroDesc>(back->first);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->mac, nullptr);
  EXPECT_STREQ(b->mac->name, "B");
  EXPECT_EQ(b->mac->first->w, 20);
}

}  // namespace
