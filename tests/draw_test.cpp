// The Draw commands in-process: graph viewers opened and stored with their
// backups, the looks of the selection, the frame's background and grid, and
// macros made, put at the mark, opened and kept in libraries.
#include <sys/stat.h>

#include <string>

#include "tests/GraphicsFixture.hpp"

using TestSupport::ReadFile;

namespace {

class DrawTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    Begin();
  }

  // The viewer of the graph frame that shows the top of the user track.
  static Viewers::Viewer TopViewer() { return Viewers::This(10, 760); }

  // Runs the command of a viewer's menu as a click on it would.
  static void FromMenu(Viewers::Viewer V, const std::string& command) {
    auto* menu = AS<TextFrames::FrameDesc>(V->dsc);
    std::string text = TextFrom(menu->text, 0);
    size_t at = text.find(command);
    ASSERT_NE(at, std::string::npos) << text;
    TextFrames::Call(menu, static_cast<LONGINT>(at), false);
  }

  static std::string MenuText(Viewers::Viewer V) { return TextFrom(AS<TextFrames::FrameDesc>(V->dsc)->text, 0); }

  // Selects the first characters of a text shown in a viewer below.
  void Select(const std::string& s) {
    TextFrames::Frame T = TextFrames::NewText(TextOf(s), 0);
    MenuViewers::New(TextFrames::NewMenu("Sel", ""), T, TextFrames::menuH, 700, 400);
    TextFrames::SetSelection(T, 0, static_cast<LONGINT>(s.size()));
  }
};

TEST_F(DrawTest, OpenShowsAGraphUnderItsNameWithTheGridOn) {
  auto* G = new Graphics::GraphDesc();
  Line(G, 4, -8, 20, 1);
  ASSERT_TRUE(Graphics::WriteFile(G, "Pic.Graph"));
  Run("Draw.Open Pic.Graph");
  Viewers::Viewer V = TopViewer();
  GraphicFrames::Frame F = Draw::MainFrame(V);
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(MenuText(V), "Pic.Graph | System.Close  System.Copy  System.Grow  Draw.Delete  Draw.Store");
  EXPECT_EQ(Count(F->graph), 1);
  EXPECT_TRUE(F->ticked);
  EXPECT_EQ(F->col, 14);
  EXPECT_EQ(F->x, F->X - 1);
  EXPECT_EQ(F->y, F->Y1);
  EXPECT_EQ(Pixel(F->x + 10, F->y - 8), Palette(15));
}

TEST_F(DrawTest, OpenTakesTheSelectionTheMenuTextAndNewNames) {
  PutFile("Draw.Menu.Text", "Draw.Store Draw.Print");
  Select("Other.Graph rest");
  Run("Draw.Open ^");
  EXPECT_EQ(MenuText(TopViewer()), "Other.Graph | Draw.Store Draw.Print");
  EXPECT_EQ(Count(Draw::MainFrame(TopViewer())->graph), 0);  // a new drawing
  CloseViewers();
  Run("Draw.Open 42");
  EXPECT_EQ(Draw::MainFrame(TopViewer()), nullptr);
  // A name on the next line belongs to the next command.
  Run("Draw.Open\nOther.Graph");
  EXPECT_EQ(Draw::MainFrame(TopViewer()), nullptr);
}

// An existing file that is no graph, or a graph cut short, opens no viewer
// (a Store from it would put a graph in the file's place) and leaves one line
// that names it and the cause; a name of no file opens a new, empty graph.
TEST_F(DrawTest, OpenRefusesAFileThatIsNoWholeGraph) {
  auto* G = new Graphics::GraphDesc();
  Line(G, 4, -8, 20, 1);
  Caption(G, 1, 2, "ab");
  ASSERT_TRUE(Graphics::WriteFile(G, "Whole.Graph"));
  const std::string whole = ReadFile("Whole.Graph");
  struct Case {
    const char* name;
    std::string bytes;
    const char* log;
  } cases[] = {
      {"Notes.Text", "alpha\r", "Notes.Text is no graph file\n"},
      {"Photo.pgm", "P5 1 1 255\n\x07", "Photo.pgm is no graph file\n"},
      {"Empty.Graph", "", "Empty.Graph is no graph file\n"},
      {"Lib.Graph", Bytes({0xFD, 0xFF}) + Int(1) + Int(1) + "M" + Z, "Lib.Graph is no graph file\n"},
      {"Tag.Graph", Bytes({0xF9}), "Tag.Graph: graph file cut short\n"},
      {"Half.Graph", whole.substr(0, whole.size() / 2), "Half.Graph: graph file cut short\n"},
      {"End.Graph", whole.substr(0, whole.size() - 1), "End.Graph: graph file cut short\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseViewers();
    PutFile(c.name, c.bytes);
    logStart = Tavlin::Log->len;
    Run(std::string("Draw.Open ") + c.name);
    EXPECT_EQ(Draw::MainFrame(TopViewer()), nullptr);
    EXPECT_EQ(NewLog(), c.log);
    EXPECT_EQ(ReadFile(c.name), c.bytes);
  }
  logStart = Tavlin::Log->len;
  Run("Draw.Open New.Graph");
  ASSERT_NE(Draw::MainFrame(TopViewer()), nullptr);
  EXPECT_EQ(Count(Draw::MainFrame(TopViewer())->graph), 0);
  CloseViewers();
  Run("Draw.Open Whole.Graph");
  ASSERT_NE(Draw::MainFrame(TopViewer()), nullptr);
  EXPECT_EQ(Count(Draw::MainFrame(TopViewer())->graph), 2);
  EXPECT_EQ(NewLog(), "");
}

// A graph that is there but cannot be opened (no descriptor is left) opens no
// empty viewer either; the one line that says so comes from the file system.
TEST_F(DrawTest, OpenOpensNoEmptyGraphForAFileThatCannotBeOpened) {
  TestSupport::WriteFile("A.Graph", Bytes({0xF9, 0xFF}));
  TestSupport::WriteFile("B.Graph", Bytes({0xF9, 0xFF}));
  int code = TestSupport::InChild([this] {
    Run("Draw.Open B.Graph");  // once with descriptors to spare
    CloseViewers();
    logStart = Tavlin::Log->len;
    TestSupport::LimitOpenFiles(3);
    Run("Draw.Open A.Graph");
    TestSupport::LimitOpenFiles(256);
    if (Draw::MainFrame(TopViewer()) != nullptr) return 1;
    if (NewLog() != "A.Graph cannot be opened\n") return 2;
    return 0;
  });
  EXPECT_EQ(code, 0);
  Run("Draw.Open A.Graph");
  EXPECT_NE(Draw::MainFrame(TopViewer()), nullptr);
}

TEST_F(DrawTest, StoreKeepsTheOldFileAsItsBackup) {
  const std::string old = Bytes({0xF9, 0xFF});  // an empty graph
  PutFile("Pic.Graph", old);
  Run("Draw.Open Pic.Graph");
  GraphicFrames::Frame F = Draw::MainFrame(TopViewer());
  ASSERT_NE(F, nullptr);
  Line(F->graph, 0, -10, 12, 1);
  FromMenu(TopViewer(), "Draw.Store");
  EXPECT_EQ(NewLog(), "Pic.Graph storing\n");
  EXPECT_EQ(ReadFile("Pic.Graph.Bak"), old);
  EXPECT_EQ(ReadFile("Pic.Graph"), Bytes({0xF9, 1}) + Box(0, -10, 12, 1, 15) + Bytes({0xFF}));
}

TEST_F(DrawTest, LongNamesAndFailedWritesAreSaid) {
  const std::string longName = "ABCDEFGHIJKLMNOPQRSTUV.Graph";  // 28 characters
  ASSERT_EQ(longName.size(), 28u);
  PutFile(longName.c_str(), "old");
  auto* G = new Graphics::GraphDesc();
  OpenFrame(G, 0, 768, longName.c_str());
  Run("Draw.Store " + longName);
  EXPECT_EQ(NewLog(), longName + " storing without backup\n");
  EXPECT_EQ(ReadFile(longName), Bytes({0xF9, 0xFF}));
  struct stat st{};
  EXPECT_NE(stat((longName + ".Bak").c_str(), &st), 0);
  Run("Draw.Store\nNext.Graph");
  EXPECT_EQ(NewLog(), longName + " storing without backup\n");
  EXPECT_NE(stat("Next.Graph", &st), 0);
  // A name the host cannot take: the old file stays where it was.
  ASSERT_EQ(mkdir("Dir.Graph", 0755), 0);
  logStart = Tavlin::Log->len;
  Run("Draw.Store Dir.Graph");
  EXPECT_EQ(NewLog(), "Dir.Graph storing failed\n");
}

TEST_F(DrawTest, StoreWithoutAGraphViewerDoesNothing) {
  Run("Draw.Store Pic.Graph");
  Run("Draw.Delete");
  EXPECT_EQ(NewLog(), "");
}

TEST_F(DrawTest, WidthAndColourSettings) {
  struct Case {
    const char* command;
    int width;
  };
  for (Case c : {Case{"Draw.SetWidth 7", 1}, Case{"Draw.SetWidth 0", 1}, Case{"Draw.SetWidth 6", 6},
                 Case{"Draw.SetWidth x", 6}}) {
    Run(c.command);
    EXPECT_EQ(Graphics::width, c.width) << c.command;
  }
  auto* G = new Graphics::GraphDesc();
  OpenFrame(G);
  Graphics::Object line = Line(G, 0, -100, 40, 1);
  Run("Draw.ChangeColor 3");
  EXPECT_EQ(line->col, 15);  // nothing selected
  Graphics::SelectObj(G, line);
  for (auto [command, col] : {std::pair{"Draw.ChangeColor 17", 1}, {"Draw.ChangeColor -1", 15}, {"Draw.ChangeColor x", 15}}) {
    Run(command);
    EXPECT_EQ(line->col, col) << command;
  }
}

TEST_F(DrawTest, FontsOfSelectedCaptions) {
  auto* G = new Graphics::GraphDesc();
  OpenFrame(G);
  Graphics::CaptionDesc* c = Caption(G, 10, -100, "Gate");
  Graphics::SelectObj(G, c);
  Run("Draw.ChangeFont Nofont.Scn.Fnt");
  EXPECT_EQ(Graphics::CaptionFont(c), Fonts::Default);
  Run("Draw.ChangeFont Courier12.Scn.Fnt");
  EXPECT_EQ(Graphics::CaptionFont(c), Fonts::This("Courier12.Scn.Fnt"));
}

TEST_F(DrawTest, BackgroundAndGridOfTheMarkedViewer) {
  auto* G = new Graphics::GraphDesc();
  GraphicFrames::Frame F = OpenFrame(G);
  Run("Draw.ChangeBackgroundColor 19");
  EXPECT_EQ(F->col, 3);
  EXPECT_EQ(Pixel(F->X + 1, F->Y + 1), Palette(3));
  Run("Draw.ToggleTicks");
  EXPECT_TRUE(F->ticked);
  Run("Draw.ToggleTicks");
  EXPECT_FALSE(F->ticked);
}

TEST_F(DrawTest, DeleteFromTheMenuDeletesTheSelection) {
  PutFile("Draw.Menu.Text", "Draw.Delete");
  Run("Draw.Open Pic.Graph");
  GraphicFrames::Frame F = Draw::MainFrame(TopViewer());
  Line(F->graph, 0, -10, 12, 1);
  Graphics::SelectObj(F->graph, Line(F->graph, 0, -20, 12, 1));
  FromMenu(TopViewer(), "Draw.Delete");
  ASSERT_EQ(Count(F->graph), 1);
  EXPECT_EQ(F->graph->first->y, -10);
}

class MacroCommandsTest : public DrawTest {
 protected:
  // A frame with a selected line, marked with a secondary mark: ready for
  // Draw.MakeMacro.
  GraphicFrames::Frame Ready() {
    auto* G = new Graphics::GraphDesc();
    GraphicFrames::Frame F = OpenFrame(G);
    Graphics::SelectObj(G, Line(G, 20, -100, 30, 1));
    Mark(F, {{F->x + 20, F->y - 100}, {F->x + 60, F->y - 80}});
    return F;
  }
};

TEST_F(MacroCommandsTest, MakeMacroInsertsThenReplaces) {
  GraphicFrames::Frame F = Ready();
  Run("Draw.MakeMacro Logic \"NineChars\"");
  EXPECT_EQ(Graphics::FirstLib, nullptr);
  Run("Draw.MakeMacro Logic Gate");
  Run("Draw.MakeMacro Logic \"Gate\"");
  EXPECT_EQ(NewLog(), "Logic not found\nGate inserted in Logic\nGate replaced in Logic\n");
  Graphics::Library L = Graphics::ThisLib("Logic", false);
  ASSERT_NE(L, nullptr);
  Graphics::MacHead m = Graphics::ThisMac(L, "Gate");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->w, 40);
  EXPECT_EQ(m->h, 20);
  EXPECT_EQ(m->first->x, 0);
  EXPECT_EQ(m->first->y, 0);
  // Without a secondary mark there is no box.
  F->mark.next = nullptr;
  logStart = Tavlin::Log->len;
  Run("Draw.MakeMacro Logic Other");
  EXPECT_EQ(NewLog(), "");
}

TEST_F(MacroCommandsTest, AMacroAtTheMarkOpensIntoItsElements) {
  GraphicFrames::Frame F = Ready();
  Run("Draw.MakeMacro Logic Gate");
  Mark(F, {{F->x + 200, F->y - 300}});
  Run("Draw.Macro Logic Gate");
  auto* inst = AS<Graphics::MacroDesc>(F->graph->first);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->x, 200);
  EXPECT_EQ(inst->y, -300);
  EXPECT_EQ(inst->w, 40);
  EXPECT_TRUE(inst->selected);
  EXPECT_FALSE(F->marked);
  const int before = Count(F->graph);
  F->mark.x = I(F->x + 100);
  F->mark.y = I(F->y - 400);
  Run("Draw.OpenMacro");
  ASSERT_EQ(Count(F->graph), before + 1);
  EXPECT_EQ(F->graph->first->x, 100);
  EXPECT_EQ(F->graph->first->y, -400);
  EXPECT_TRUE(F->graph->first->selected);
  EXPECT_FALSE(inst->selected);
}

TEST_F(MacroCommandsTest, LibrariesAreStoredUnderTheNameGiven) {
  Ready();
  Run("Draw.MakeMacro Logic Gate");
  Run("Draw.StoreLibrary Logic.Lib");
  ASSERT_EQ(ReadFile("Logic.Lib").substr(0, 2), Bytes({0xFD, 1}));
  Run("Graphics.RemoveLibraries");
  EXPECT_EQ(Graphics::FirstLib, nullptr);
  // Not loaded: it is read from its file first, and written under the name.
  logStart = Tavlin::Log->len;
  Run("Draw.StoreLibrary Logic.Copy");
  EXPECT_EQ(NewLog(), "loading Logic\nLogic.Copy storing\n");
  EXPECT_EQ(ReadFile("Logic.Copy"), ReadFile("Logic.Lib"));
  logStart = Tavlin::Log->len;
  Run("Draw.LoadLibrary Logic");
  Run("Draw.LoadLibrary Missing");
  EXPECT_EQ(NewLog(), "loading Logic\nLogic loaded\nMissing not found\nMissing loaded\n");
}

}  // namespace
