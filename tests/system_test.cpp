// The System commands in-process: the whole system is brought up on the
// headless layer in a fresh directory, commands run as if middle-clicked, and
// their reports are read back from the log and from the texts they show.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/FileTimes.hpp"
#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "kernel/Displays.hpp"
#include "kernel/Fonts.hpp"
#include "kernel/Input.hpp"
#include "kernel/Kernel.hpp"
#include "kernel/Modules.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/System.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Texts.hpp"
#include "texts/Viewers.hpp"

using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

// What the commands showed through the text opener.
struct Shown {
  std::string title;
  Texts::Text text;
};
std::vector<Shown, traceable_allocator<Shown>>* shown;

void Capture(const char* title, Texts::Text T, INTEGER, INTEGER) { shown->push_back({title, T}); }

std::string Contents(Texts::Text T) { return T == nullptr ? std::string() : TextFrom(T, 0); }

class SystemTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    shown = new std::vector<Shown, traceable_allocator<Shown>>();
    before = Kernel::modules;
  }
  // The modules a test asked for by name leave the list with it, but for
  // those that the commands it ran hold.
  void TearDown() override {
    for (Modules::Module m = Kernel::modules, next = nullptr; m != nullptr && m != before; m = next) {
      next = m->next;
      if (m->refcnt == 0) Modules::Delete(m);
    }
    TempDirTest::TearDown();
  }
  Modules::Module before = nullptr;

  // Brings the system up; a configuration text, when given, is written first.
  void Start(const std::string& config = "") {
    WriteFile("Tavlin.Text", config.empty() ? TestSupport::TextViewerConfig() : config);
    Startup::RegisterModules();
    ASSERT_NE(Runtime::LoadModule("Tavlin"), nullptr);
    ASSERT_NE(Tavlin::Log, nullptr);
    logStart = Tavlin::Log->len;
  }

  // From now on texts the commands show are captured, not put on the screen.
  void CaptureShown() { Tavlin::OpenText = &Capture; }

  // Runs a command line from a text frame that is not on the screen.
  void Run(const std::string& line) {
    TextFrames::Frame F = TextFrames::NewText(TextOf(line + "\n"), 0);
    TextFrames::Call(F, 0, false);
  }

  // Runs the command at the start of text, as it stands.
  void RunText(const std::string& text) {
    TextFrames::Frame F = TextFrames::NewText(TextOf(text), 0);
    TextFrames::Call(F, 0, false);
  }

  // What the log received since the start.
  std::string NewLog() { return Contents(Tavlin::Log).substr(static_cast<size_t>(logStart)); }

  // A text viewer on the screen at the top of the user track.
  TextFrames::Frame OpenViewer(const std::string& content, const char* name = "T",
                               const char* menu = "System.Close") {
    TextFrames::Frame F = TextFrames::NewText(TextOf(content), 0);
    MenuViewers::New(TextFrames::NewMenu(name, menu), F, TextFrames::menuH, 0, Display::Height);
    return F;
  }

  // A text viewer of the user track with its top at Y.
  Viewers::Viewer OpenAt(INTEGER Y, const char* name = "T", const char* content = "text\n",
                         const char* menu = "System.Close System.Copy System.Grow") {
    TextFrames::Frame F = TextFrames::NewText(TextOf(content), 0);
    return MenuViewers::New(TextFrames::NewMenu(name, menu), F, TextFrames::menuH, 0, Y);
  }

  // A click on cmd in the menu of V.
  void ClickInMenu(Viewers::Viewer V, const char* cmd) {
    auto* menu = AS<TextFrames::Frame>(V->dsc);
    ASSERT_NE(menu, nullptr);
    size_t at = Contents(menu->text).find(cmd);
    ASSERT_NE(at, std::string::npos) << cmd;
    TextFrames::Call(menu, static_cast<LONGINT>(at), false);
  }

  // A click on cmd written into the main text of V.
  void ClickInText(Viewers::Viewer V, const char* cmd) {
    auto* F = AS<TextFrames::Frame>(V->dsc->next);
    ASSERT_NE(F, nullptr);
    LONGINT at = F->text->len;
    Texts::Insert(F->text, at, Buffer(cmd));
    TextFrames::Call(F, at, false);
  }

  static Texts::Buffer Buffer(const char* s) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::WriteString(W, s);
    Texts::WriteLn(W);
    return W.buf;
  }

  static void Mark(INTEGER X, INTEGER Y) { Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, X, Y); }

  static std::string NameOf(Viewers::Viewer V) {
    char name[64] = {};
    if (V != nullptr) MenuViewers::GetName(V, name, 64);
    return name;
  }

  LONGINT logStart = 0;
};

// Where a viewer stands: X, Y, W, H and its state.
struct Place {
  int X, Y, W, H, state;
  bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Place& p) {
  return os << "{" << p.X << " " << p.Y << " " << p.W << " " << p.H << " state " << p.state << "}";
}
Place PlaceOf(Viewers::Viewer V) { return {V->X, V->Y, V->W, V->H, V->state}; }

// ---- Start-up and the log

TEST_F(SystemTest, LogBeginsWithTheBannerAndStartShowsLogAndTool) {
  if (TestSupport::RunInNewProcess()) return;  // the start-up runs once a process
  Start();
  std::string log = Contents(Tavlin::Log);
  EXPECT_EQ(log, std::string("Vrz Tavlin Korvel / ") + Kernel::version + "\n");
  EXPECT_TRUE(System::init);
  // Without start-up commands the log and the tool text are on the screen.
  Viewers::Viewer V = Viewers::This(Display::Width - 10, Display::Height - 5);
  ASSERT_NE(V, nullptr);
  char name[64] = {};
  MenuViewers::GetName(V, name, 64);
  EXPECT_TRUE(STREQ(name, "System.Log") || STREQ(name, "System.Tool")) << name;
}

TEST_F(SystemTest, OnANarrowDisplayTheVersionStandsOnALineOfItsOwn) {
  if (TestSupport::RunInNewProcess()) return;  // the start-up runs once a process
  // The frame buffer keeps its rows; the display only reports fewer columns.
  Display::Body();
  Displays::main->width = 640;
  Start();
  EXPECT_EQ(Contents(Tavlin::Log), std::string("Vrz Tavlin Korvel\n") + Kernel::version + "\n");
}

TEST_F(SystemTest, InitRunsOnce) {
  Start();
  CaptureShown();
  System::Init();
  EXPECT_TRUE(shown->empty());
}

struct InitCase {
  const char* groups;
  bool firstRuns, secondRuns;
};

// Each group deletes a file; which files are gone tells which groups ran.
TEST_F(SystemTest, StartUpCommandGroups) {
  if (TestSupport::RunInNewProcess()) return;  // the start-up runs once a process
  const InitCase cases[] = {
      {"{ { System.DeleteFiles a ~ } { System.DeleteFiles b ~ } }", true, true},
      {"{ { System.DeleteFiles a ~ } { } }", true, false},
      {"{ { } { System.DeleteFiles b ~ } }", false, false},
      {"{ System.DeleteFiles a ~ }", false, false},
      {"{ { 12 System.DeleteFiles a ~ } { System.DeleteFiles b ~ } }", false, true},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.groups);
    pid_t pid = fork();
    if (pid == 0) {
      // Module state is fresh only per process.
      WriteFile("a", "1");
      WriteFile("b", "2");
      Start(std::string("System = { InitCommands = ") + c.groups + " }\n");
      bool aGone = ReadFile("a").empty(), bGone = ReadFile("b").empty();
      _exit((aGone == c.firstRuns && bGone == c.secondRuns) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST_F(SystemTest, StartUpCommandsReportMissingModulesAndCommandsAndGoOn) {
  if (TestSupport::RunInNewProcess()) return;  // the start-up runs once a process
  WriteFile("src", "data");
  Start(
      "System = { InitCommands = {\n"
      "  { Nowhere.Open x }\n"
      "  { System.NoSuchCommand }\n"
      "  { System.CopyFiles src => dst ~ }\n"
      "} }\n");
  std::string log = Contents(Tavlin::Log);
  EXPECT_NE(log.find("Call error: Error loading module Nowhere\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Call error: Error loading command System.NoSuchCommand\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("src => dst copying\n"), std::string::npos) << log;
  EXPECT_EQ(ReadFile("dst"), "data");
}

// ---- Files

TEST_F(SystemTest, CopyFilesAcrossBlockBoundaries) {
  Start();
  const int sizes[] = {0, 1, 7999, 8000, 8001, 16000, 20000};
  for (int n : sizes) {
    SCOPED_TRACE(n);
    std::string data;
    for (int i = 0; i < n; ++i) data += static_cast<char>((i * 7 + i / 8000) & 0xFF);
    std::string a = "a" + std::to_string(n), b = "b" + std::to_string(n);
    WriteFile(a, data);
    WriteFile(b, "old contents");
    logStart = Tavlin::Log->len;
    Run("System.CopyFiles " + a + " => " + b + " ~");
    std::string copy = ReadFile(b);
    EXPECT_EQ(copy.size(), data.size());
    EXPECT_TRUE(copy == data);
    EXPECT_TRUE(ReadFile(a) == data);
    EXPECT_EQ(NewLog(), "System.CopyFiles\n" + a + " => " + b + " copying\n");
  }
}

TEST_F(SystemTest, CopyFilesReportsFailuresAndDropsIncompleteItems) {
  Start();
  WriteFile("a.Text", "A");
  WriteFile("c.Text", "C");
  Run("System.CopyFiles missing.Text => x.Text  a.Text b.Text  c.Text => d.Text ~");
  EXPECT_EQ(NewLog(),
            "System.CopyFiles\nmissing.Text => x.Text copying failed\nc.Text => d.Text copying\n");
  EXPECT_EQ(ReadFile("b.Text"), "");
  EXPECT_EQ(ReadFile("d.Text"), "C");
}

TEST_F(SystemTest, RenameFiles) {
  Start();
  WriteFile("old.Text", "contents");
  Run("System.RenameFiles old.Text => new.Text missing.Text => other.Text ~");
  EXPECT_EQ(NewLog(),
            "System.RenameFiles\nold.Text => new.Text renaming\n"
            "missing.Text => other.Text renaming failed\n");
  EXPECT_EQ(ReadFile("new.Text"), "contents");
  struct stat st{};
  EXPECT_NE(stat("old.Text", &st), 0);
}

TEST_F(SystemTest, DeleteFiles) {
  Start();
  WriteFile("x.Bak", "x");
  WriteFile("y.Bak", "y");
  Run("System.DeleteFiles x.Bak y.Bak z.Bak ~ w.Bak");
  EXPECT_EQ(NewLog(), "System.DeleteFiles\nx.Bak deleting\ny.Bak deleting\nz.Bak deleting failed\n");
  struct stat st{};
  EXPECT_NE(stat("x.Bak", &st), 0);
  EXPECT_NE(stat("y.Bak", &st), 0);
}

// A name longer than a scanned name can be is cut by the scanner; the cut
// name may be another file, which must not be deleted, overwritten or moved.
TEST_F(SystemTest, FileCommandsRefuseNamesTooLongToScan) {
  Start();
  const std::string longName = std::string(63, 'x') + "Tail", cut(63, 'x');
  WriteFile(longName, "long");
  WriteFile(cut, "cut");
  WriteFile("s", "source");
  Run("System.DeleteFiles " + longName + " ~");
  Run("System.CopyFiles s => " + longName + " ~");
  Run("System.RenameFiles " + longName + " => t ~");
  Run("System.CopyFiles " + longName + " => t ~");
  EXPECT_EQ(ReadFile(cut), "cut");
  EXPECT_EQ(ReadFile(longName), "long");
  EXPECT_EQ(ReadFile("t"), "");
  EXPECT_EQ(NewLog(), "System.DeleteFiles\n" + longName + " deleting failed\n" +
                          "System.CopyFiles\ns => " + longName + " copying failed\n" +
                          "System.RenameFiles\n" + longName + " => t renaming failed\n" +
                          "System.CopyFiles\n" + longName + " => t copying failed\n");
}

TEST_F(SystemTest, FileCommandsWithTheSelectionTakeItsFirstItem) {
  Start();
  WriteFile("x.Bak", "x");
  WriteFile("y.Bak", "y");
  TextFrames::Frame F = OpenViewer("y.Bak x.Bak\n");
  TextFrames::SetSelection(F, 0, 11);
  Run("System.DeleteFiles ^ x.Bak");
  EXPECT_EQ(NewLog(), "System.DeleteFiles\ny.Bak deleting\n");
  EXPECT_EQ(ReadFile("x.Bak"), "x");
}

TEST_F(SystemTest, DirectoryListsNamesOrDatesAndSizes) {
  Start();
  std::remove("Tavlin.Text");  // read at the start and kept: only the files below are listed
  WriteFile("a.Text", std::string(1500, 'a'));
  WriteFile("b.Text", std::string(100000, 'b'));
  WriteFile("c.Tool", "c");
  SetFileTime("a.Text", 2024, 3, 5, 7, 5, 9);
  SetFileTime("b.Text", 1999, 12, 31, 23, 59, 58);
  CaptureShown();
  Run("System.Directory *.Text");
  ASSERT_EQ(shown->size(), 1u);
  EXPECT_EQ((*shown)[0].title, "Directory");
  EXPECT_EQ(Contents((*shown)[0].text), "a.Text\nb.Text\n\n2 files\n");
  EXPECT_EQ(System::count, 2);

  Run("System.Directory *.Text\\d");
  ASSERT_EQ(shown->size(), 2u);
  // The sizes and dates the host gives.
  struct stat sa{}, sb{};
  ASSERT_EQ(stat("a.Text", &sa), 0);
  ASSERT_EQ(stat("b.Text", &sb), 0);
  EXPECT_EQ(sa.st_size, 1500);
  EXPECT_EQ(Contents((*shown)[1].text),
            "a.Text   05.03.2024 07:05:09   1500\n"
            "b.Text   31.12.1999 23:59:58  100000\n"
            "\n2 files use 99K bytes\n");
  EXPECT_EQ(System::total, 101500);

  // One entry: no summary line.
  Run("System.Directory c.*");
  EXPECT_EQ(Contents((*shown)[2].text), "c.Tool\n");
  // Nothing matches.
  Run("System.Directory *.Nothing");
  EXPECT_EQ(Contents((*shown)[3].text), "");
}

// Files of 1 GB each, made sparse, so that they take no room on the disk.
TEST_F(SystemTest, DirectoryTotalBeyondTwoGigabytes) {
  Start();
  for (const char* name : {"a.Big", "b.Big", "c.Big"}) {
    WriteFile(name, "");
    ASSERT_EQ(truncate(name, 1LL << 30), 0);
  }
  CaptureShown();
  Run("System.Directory *.Big\\d");
  ASSERT_EQ(shown->size(), 1u);
  std::string list = Contents((*shown)[0].text);
  EXPECT_NE(list.find("\n3 files use 3145728K bytes\n"), std::string::npos) << list;
}

TEST_F(SystemTest, DirectoryAtTheEndOfItsLineTakesTheSelection) {
  Start();
  WriteFile("a.Text", "a");
  WriteFile("b.Tool", "b");
  CaptureShown();
  // No selection: the empty pattern lists every file.
  Run("System.Directory\n*.Text");
  ASSERT_EQ(shown->size(), 1u);
  std::string all = Contents((*shown)[0].text);
  EXPECT_NE(all.find("a.Text\n"), std::string::npos) << all;
  EXPECT_NE(all.find("b.Tool\n"), std::string::npos) << all;
  TextFrames::Frame F = OpenViewer("  *.Tool rest\n");
  TextFrames::SetSelection(F, 0, 8);
  shown->clear();
  Run("System.Directory\n*.Text");
  ASSERT_EQ(shown->size(), 1u);
  EXPECT_EQ(Contents((*shown)[0].text), "b.Tool\n");
  Run("System.Directory ^");
  EXPECT_EQ(Contents((*shown)[1].text), "b.Tool\n");
  RunText("System.Directory");  // at the end of the text
  EXPECT_EQ(Contents((*shown)[2].text), "b.Tool\n");
}

TEST_F(SystemTest, DirectoryPatternTooLongListsNothing) {
  Start();
  WriteFile("a.Text", "a");
  CaptureShown();
  Run("System.Directory " + std::string(40, '*'));
  ASSERT_EQ(shown->size(), 1u);
  EXPECT_EQ(Contents((*shown)[0].text), "");
}

// ---- Modules, libraries, tasks, state, memory

TEST_F(SystemTest, ShowModulesListsTheLoadedModules) {
  Start();
  CaptureShown();
  Run("System.ShowModules");
  ASSERT_EQ(shown->size(), 1u);
  EXPECT_EQ((*shown)[0].title, "Modules|System.Close System.Free Edit.Store");
  EXPECT_EQ(Contents((*shown)[0].text), "System\t0\t1\n");
  Modules::ThisMod("Kernel");
  Run("System.ShowModules");
  EXPECT_EQ(Contents((*shown)[1].text), "Kernel\t0\t0\nSystem\t0\t1\nTOTAL\t0\t2\t\n");
}

TEST_F(SystemTest, FreeReportsEachModule) {
  Start();
  Modules::ThisMod("Kernel");
  Run("System.Free Kernel System Edit.Tool ~");
  EXPECT_EQ(NewLog(),
            "System.Free\nKernel unloaded\nSystem reference count not zero\nEdit.Tool not found\n");
  EXPECT_EQ(Modules::FindMod("Kernel"), nullptr);
}

TEST_F(SystemTest, FreeWithTheSelectionCutsNamesAtTheirPoint) {
  Start();
  Modules::ThisMod("Kernel");
  TextFrames::Frame F = OpenViewer("Kernel.Tool\t0\t0\nEdit.Tool\n");
  TextFrames::SetSelection(F, 0, 20);
  Run("System.Free ^");
  EXPECT_EQ(NewLog(), "System.Free\nKernel unloaded\nEdit not found\n");
}

TEST_F(SystemTest, FreeInTheModulesViewerRemovesTheLinesOfUnloadedModules) {
  Start();
  Modules::ThisMod("Kernel");
  Modules::ThisMod("Files");
  TextFrames::Frame F = OpenViewer("Files\t0\t0\nSystem\t0\t1\nKernel\t0\t0\nTOTAL\t0\t3\t\n",
                                   "Modules", "System.Close System.Free Edit.Store");
  TextFrames::SetSelection(F, 0, 32);
  // The menu frame is the viewer's first child.
  Viewers::Viewer V = Viewers::This(F->X, F->Y);
  ASSERT_NE(V, nullptr);
  auto* menu = AS<TextFrames::Frame>(V->dsc);
  ASSERT_NE(menu, nullptr);
  std::string m = Contents(menu->text);
  size_t at = m.find("System.Free");
  ASSERT_NE(at, std::string::npos);
  TextFrames::Call(menu, static_cast<LONGINT>(at), false);
  EXPECT_EQ(NewLog(), "System.Free\nFiles unloaded\nSystem reference count not zero\nKernel unloaded\n");
  EXPECT_EQ(Contents(F->text), "System\t0\t1\nTOTAL\t0\t3\t\n");
}

TEST_F(SystemTest, ShowLibrariesAndFreeLibraries) {
  Start();
  ASSERT_NE(Fonts::This("Tavlin12.Scn.Fnt"), nullptr);
  CaptureShown();
  Run("System.ShowLibraries");
  ASSERT_EQ(shown->size(), 1u);
  EXPECT_EQ((*shown)[0].title, "Libraries");
  std::string list = Contents((*shown)[0].text);
  EXPECT_NE(list.find("Tavlin12.Scn.Fnt\n"), std::string::npos) << list;
  EXPECT_NE(list.find(" public libraries\n"), std::string::npos) << list;
  Run("System.FreeLibraries Tavlin12.Scn.Fnt Other.Lib ~ Third.Lib");
  EXPECT_EQ(NewLog(), "System.FreeLibraries \nTavlin12.Scn.Fnt\nOther.Lib\n");
  Run("System.ShowLibraries");
  EXPECT_EQ(Contents((*shown)[1].text).find("Tavlin12.Scn.Fnt\n"), std::string::npos);
}

// Only the names that begin inside the selection count, also where the text
// ends right after the next name.
TEST_F(SystemTest, FreeWithTheSelectionStopsAtItsEnd) {
  Start();
  Modules::ThisMod("Kernel");
  Modules::ThisMod("Files");
  Viewers::Viewer V = OpenAt(768, "T", "Kernel Files");
  TextFrames::SetSelection(AS<TextFrames::Frame>(V->dsc->next), 0, 7);
  Run("System.Free ^");
  Run("System.FreeLibraries ^");
  EXPECT_EQ(NewLog(), "System.Free\nKernel unloaded\nSystem.FreeLibraries \nKernel\n");
  EXPECT_NE(Modules::FindMod("Files"), nullptr);
}

TEST_F(SystemTest, ShowCommandsShowTasksStateAndWatch) {
  Start();
  CaptureShown();
  Run("System.ShowCommands System.Open");
  ASSERT_EQ(shown->size(), 1u);
  EXPECT_EQ((*shown)[0].title, "Commands");
  Run("System.ShowCommands Nowhere");
  EXPECT_EQ(NewLog(), "Error loading module Nowhere\n");
  Run("System.ShowTasks");
  ASSERT_EQ(shown->size(), 2u);
  EXPECT_EQ((*shown)[1].title, "Tasks");
  EXPECT_NE(Contents((*shown)[1].text).find("  PC = 0  safe  "), std::string::npos);
  Run("System.State Texts");
  ASSERT_EQ(shown->size(), 3u);
  EXPECT_EQ((*shown)[2].title, "State");
  EXPECT_EQ(Contents((*shown)[2].text), "State not supported\n");
  Run("System.State 12");
  EXPECT_EQ(shown->size(), 3u);
  logStart = Tavlin::Log->len;
  Run("System.Watch");
  EXPECT_EQ(NewLog(),
            "System.Watch\n\t0K of 0K memory free\n\t0K contiguous memory free\n"
            "\t0K of 0K disk space free\n");
}

void Idle(Tavlin::Task) {}

TEST_F(SystemTest, ShowTasksSaysWhichTasksAreReadyAndHowLongTheOthersWait) {
  Start();
  CaptureShown();
  Tavlin::Task ready = new Tavlin::TaskDesc(), later = new Tavlin::TaskDesc();
  ready->time = 0;
  ready->safe = true;
  ready->handle = &Idle;
  later->time = Input::Time() + 1000000;
  later->safe = false;
  later->handle = &Idle;
  Tavlin::Install(ready);
  Tavlin::Install(later);
  Run("System.ShowTasks");
  ASSERT_EQ(shown->size(), 1u);
  std::string list = Contents((*shown)[0].text);
  EXPECT_NE(list.find("  PC = 0  safe  0 ready\n"), std::string::npos) << list;
  std::string waiting = "  PC = 0  unsafe  " + std::to_string(later->time) + " waiting ";
  size_t at = list.find(waiting);
  ASSERT_NE(at, std::string::npos) << list;
  long ms = std::stol(list.substr(at + waiting.size()));
  EXPECT_GT(ms, 990000);
  EXPECT_LE(ms, 1000000);
  EXPECT_EQ(list.substr(list.find('\n', at) - 2, 3), "ms\n");
}

TEST_F(SystemTest, KernelLogTaskIsInstalledOnce) {
  Start();
  CaptureShown();
  Run("System.OpenKernelLog");
  Run("System.OpenKernelLog");
  ASSERT_EQ(shown->size(), 2u);
  EXPECT_EQ((*shown)[0].title, "Kernel.Log");
  EXPECT_EQ((*shown)[0].text, System::log);
  ASSERT_NE(System::task, nullptr);
  int n = 0;
  Tavlin::Task t = Tavlin::NextTask;
  do {
    if (t == System::task) ++n;
    t = t->next;
  } while (t != Tavlin::NextTask);
  EXPECT_EQ(n, 1);
}

// ---- Viewers

// Three viewers in the user track: A on top, B of height 400 at Y 200, C below.
TEST_F(SystemTest, CopyOpensTheCopyOverTheUpperHalfOfTheCommandViewer) {
  Start();
  Viewers::Viewer A = OpenAt(768, "A"), B = OpenAt(600, "B"), C = OpenAt(200, "C");
  ASSERT_EQ(PlaceOf(B), (Place{0, 200, 640, 400, 2}));
  Mark(10, 700);  // the star on A changes nothing: the command viewer is copied
  ClickInMenu(B, "System.Copy");
  Viewers::Viewer N = Viewers::This(10, 300);
  ASSERT_NE(N, B);
  EXPECT_EQ(NameOf(N), "B");
  EXPECT_EQ(PlaceOf(N), (Place{0, 200, 640, 200, 2}));  // its top at Y 400
  EXPECT_EQ(PlaceOf(B), (Place{0, 400, 640, 200, 2}));
  EXPECT_EQ(PlaceOf(A), (Place{0, 600, 640, 168, 2}));
  // The copy shows the same text.
  EXPECT_EQ(AS<TextFrames::Frame>(N->dsc->next)->text,
            AS<TextFrames::Frame>(B->dsc->next)->text);
  // Clicked in the text of C, C is copied.
  ClickInText(C, "System.Copy");
  Viewers::Viewer M = Viewers::This(10, 50);
  EXPECT_EQ(NameOf(M), "C");
  EXPECT_EQ(PlaceOf(M), (Place{0, 0, 640, 100, 2}));
  EXPECT_EQ(PlaceOf(C), (Place{0, 100, 640, 100, 2}));
}

TEST_F(SystemTest, GrowCoversTheTrackThenTheScreenAndClosingBringsTheViewersBack) {
  Start();
  Viewers::Viewer A = OpenAt(768, "A"), B = OpenAt(400, "B");
  Viewers::Viewer log = Viewers::This(1000, 760);
  ASSERT_NE(log, nullptr);
  Place logPlace = PlaceOf(log);
  // Lower than the track: a copy over the whole track.
  ClickInMenu(B, "System.Grow");
  Viewers::Viewer G = Viewers::This(10, 10);
  ASSERT_NE(G, B);
  EXPECT_EQ(NameOf(G), "B");
  EXPECT_EQ(PlaceOf(G), (Place{0, 0, 640, 768, 2}));
  EXPECT_LT(A->state, 0);
  EXPECT_LT(B->state, 0);
  EXPECT_EQ(Viewers::This(1000, 760), log);
  // Full height but narrower than the screen: a copy over the whole screen.
  ClickInMenu(G, "System.Grow");
  Viewers::Viewer S = Viewers::This(1000, 10);
  EXPECT_EQ(NameOf(S), "B");
  EXPECT_EQ(Viewers::This(10, 10), S);
  EXPECT_EQ(PlaceOf(S), (Place{0, 0, 1024, 768, 2}));
  // Already the whole screen: nothing more.
  ClickInMenu(S, "System.Grow");
  EXPECT_EQ(Viewers::This(10, 10), S);
  EXPECT_EQ(Viewers::This(1000, 760), S);
  // Closing each copy closes its track.
  ClickInMenu(S, "System.Close");
  EXPECT_EQ(Viewers::This(1000, 760), log);
  EXPECT_EQ(PlaceOf(log), logPlace);
  EXPECT_EQ(Viewers::This(10, 10), G);
  ClickInMenu(G, "System.Close");
  EXPECT_EQ(Viewers::This(10, 10), B);
  EXPECT_EQ(PlaceOf(B), (Place{0, 0, 640, 400, 2}));
  EXPECT_EQ(PlaceOf(A), (Place{0, 400, 640, 368, 2}));
}

TEST_F(SystemTest, GrowOutsideTheMenuGrowsTheMarkedViewer) {
  Start();
  Viewers::Viewer A = OpenAt(768, "A"), B = OpenAt(400, "B");
  Mark(10, 100);
  ClickInText(A, "System.Grow");
  Viewers::Viewer G = Viewers::This(10, 700);
  EXPECT_EQ(NameOf(G), "B");
  EXPECT_EQ(PlaceOf(G), (Place{0, 0, 640, 768, 2}));
  EXPECT_LT(B->state, 0);
}

TEST_F(SystemTest, CloseClosesTheMenuViewerElseTheMarkedOne) {
  Start();
  Viewers::Viewer A = OpenAt(768, "A"), B = OpenAt(500, "B"), C = OpenAt(250, "C");
  Mark(10, 700);  // on A
  ClickInMenu(C, "System.Close");
  EXPECT_EQ(C->state, 0);
  EXPECT_EQ(PlaceOf(B), (Place{0, 0, 640, 500, 2}));
  EXPECT_EQ(A->state, 2);
  // Written in the text of B, the command closes the marked A.
  ClickInText(B, "System.Close");
  EXPECT_EQ(A->state, 0);
  EXPECT_EQ(PlaceOf(B), (Place{0, 0, 640, 500, 2}));  // the filler takes A's place
  // With the star over the filler nothing closes.
  Mark(10, 700);
  ClickInText(B, "System.Close");
  EXPECT_EQ(B->state, 2);
}

TEST_F(SystemTest, RecallReopensTheLastClosedViewerWhereItWas) {
  Start();
  Viewers::Viewer A = OpenAt(768, "A"), B = OpenAt(400, "B");
  ClickInMenu(B, "System.Close");
  ASSERT_EQ(B->state, 0);
  EXPECT_EQ(PlaceOf(A), (Place{0, 0, 640, 768, 2}));
  Run("System.Recall");
  EXPECT_EQ(PlaceOf(B), (Place{0, 0, 640, 400, 2}));
  EXPECT_EQ(PlaceOf(A), (Place{0, 400, 640, 368, 2}));
  EXPECT_EQ(Viewers::This(10, 10), B);
  // It is open now: a second recall does nothing.
  Run("System.Recall");
  EXPECT_EQ(PlaceOf(B), (Place{0, 0, 640, 400, 2}));
  EXPECT_EQ(PlaceOf(A), (Place{0, 400, 640, 368, 2}));
}

TEST_F(SystemTest, CloseTrackClosesTheTrackUnderTheStar) {
  if (TestSupport::RunInNewProcess()) return;  // the tracks stay changed for the rest of the run
  Start();
  Viewers::Viewer A = OpenAt(768, "A"), B = OpenAt(400, "B");
  ClickInMenu(B, "System.Grow");
  Viewers::Viewer G = Viewers::This(10, 10);
  ASSERT_NE(G, B);
  Mark(10, 10);
  Run("System.CloseTrack");
  EXPECT_EQ(G->state, 0);
  EXPECT_EQ(Viewers::This(10, 10), B);
  EXPECT_EQ(PlaceOf(B), (Place{0, 0, 640, 400, 2}));
  EXPECT_EQ(PlaceOf(A), (Place{0, 400, 640, 368, 2}));
}

TEST_F(SystemTest, QuitLeavesOneEmptyTrackFilledWithColourFifteen) {
  if (TestSupport::RunInNewProcess()) return;  // the tracks stay changed for the rest of the run
  Start();
  OpenAt(768, "A");
  Run("System.Quit");
  Viewers::Viewer V = Viewers::This(10, 10);
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->state, 1);  // a filler
  EXPECT_EQ(Viewers::This(1000, 760), V);
  EXPECT_EQ(PlaceOf(V), (Place{0, 0, 1024, 768, 1}));
  Displays::Display d = Displays::main;
  uint32_t c15 = static_cast<uint32_t>(Display::palette[15]) & 0xFFFFFF;
  for (int y : {0, 383, 767}) {
    for (int x : {0, 639, 640, 1023}) {
      const BYTE* p = d->fb + (static_cast<size_t>(d->height - 1 - y) * d->width + x) * 4;
      EXPECT_EQ(static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)), c15) << x << " " << y;
    }
  }
}

// "^" with no selection does nothing; the file commands, Free and
// FreeLibraries still write their heading into the log.
TEST_F(SystemTest, CaretWithoutASelectionDoesNothing) {
  Start();
  WriteFile("a", "1");
  CaptureShown();
  const struct {
    const char* cmd;
    const char* log;
  } cases[] = {
      {"System.SetFont ^", ""},
      {"System.SetColor ^", ""},
      {"System.SetOffset ^", ""},
      {"System.Open ^", ""},
      {"System.Directory ^", ""},
      {"System.CopyFiles ^ a => b ~", "System.CopyFiles\n"},
      {"System.RenameFiles ^ a => b ~", "System.RenameFiles\n"},
      {"System.DeleteFiles ^ a ~", "System.DeleteFiles\n"},
      {"System.Free ^ Kernel ~", "System.Free\n"},
      {"System.FreeLibraries ^ Tavlin10.Scn.Fnt ~", "System.FreeLibraries \n"},
      {"System.ShowCommands ^ System", ""},
      {"System.State ^ System", ""},
  };
  Objects::Library font = Tavlin::CurFnt;
  SHORTINT col = Tavlin::CurCol, off = Tavlin::CurOff;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    logStart = Tavlin::Log->len;
    Run(c.cmd);
    EXPECT_EQ(NewLog(), c.log);
  }
  EXPECT_TRUE(shown->empty());
  EXPECT_EQ(ReadFile("a"), "1");
  EXPECT_EQ(ReadFile("b"), "");
  EXPECT_EQ(Tavlin::CurFnt, font);
  EXPECT_EQ(Tavlin::CurCol, col);
  EXPECT_EQ(Tavlin::CurOff, off);
}

// ---- Texts, typing looks and the clock

TEST_F(SystemTest, OpenShowsAFileOrAnEmptyText) {
  WriteFile("a.Text", "hello");
  Start();
  CaptureShown();
  Run("System.Open a.Text");
  Run("System.Open missing.Text");
  Run("System.Open 12");
  // A name longer than a file name may be opens nothing, not the file its
  // first characters name.
  WriteFile(std::string(63, 'x'), "cut");
  Run("System.Open " + std::string(63, 'x') + "Tail");
  ASSERT_EQ(shown->size(), 2u);
  EXPECT_EQ((*shown)[0].title, "a.Text");
  EXPECT_EQ(Contents((*shown)[0].text), "hello");
  EXPECT_EQ((*shown)[1].title, "missing.Text");
  EXPECT_EQ((*shown)[1].text->len, 0);
}

// A file that is there but cannot be opened (no descriptor is left) is not
// shown as an empty text under its name, which storing would put over it;
// the log says why nothing opened.
TEST_F(SystemTest, OpenShowsNoEmptyTextForAFileThatCannotBeOpened) {
  WriteFile("a.Text", "hello");
  WriteFile("b.Text", "other");
  Start();
  CaptureShown();
  int code = TestSupport::InChild([this] {
    // The same path once with descriptors to spare, then with none left.
    Run("System.Open b.Text");
    shown->clear();
    Kernel::Report("ready");
    TestSupport::LimitOpenFiles(3);
    Run("System.Open a.Text");
    TestSupport::LimitOpenFiles(256);
    if (!shown->empty()) return 1;
    if (Contents(Tavlin::Log).find("a.Text cannot be opened\n") == std::string::npos) return 2;
    return 0;
  });
  EXPECT_EQ(code, 0);
  Run("System.Open a.Text");
  ASSERT_EQ(shown->size(), 1u);
  EXPECT_EQ(Contents((*shown)[0].text), "hello");
}

// "^", or nothing more on the command's line, opens the selected name; a
// name on the next line is not the parameter.
TEST_F(SystemTest, OpenTakesTheSelectionWithACaretOrAtTheEndOfItsLine) {
  WriteFile("a.Text", "hello");
  WriteFile("b.Text", "other");
  Start();
  CaptureShown();
  Run("System.Open ^");
  RunText("System.Open\nb.Text\n");
  EXPECT_TRUE(shown->empty());  // no selection yet
  TextFrames::Frame F = OpenViewer("x a.Text\n");
  TextFrames::SetSelection(F, 2, 8);
  Run("System.Open ^");
  RunText("System.Open\nb.Text\n");
  RunText("System.Open");  // the end of the text ends the line too
  ASSERT_EQ(shown->size(), 3u);
  for (const Shown& v : *shown) {
    EXPECT_EQ(v.title, "a.Text");
    EXPECT_EQ(Contents(v.text), "hello");
  }
}

TEST_F(SystemTest, ClearEmptiesTheTextOfTheCommandViewer) {
  Start();
  TextFrames::Frame F = OpenViewer("some text\n", "T", "System.Clear");
  Viewers::Viewer V = Viewers::This(F->X, F->Y);
  auto* menu = AS<TextFrames::Frame>(V->dsc);
  ASSERT_NE(menu, nullptr);
  size_t at = Contents(menu->text).find("System.Clear");
  TextFrames::Call(menu, static_cast<LONGINT>(at), false);
  EXPECT_EQ(F->text->len, 0);
}

TEST_F(SystemTest, ClearWithTheStarEmptiesTheMarkedText) {
  Start();
  Viewers::Viewer A = OpenAt(768, "A", "first\n"), B = OpenAt(400, "B", "second\n");
  auto* a = AS<TextFrames::Frame>(A->dsc->next);
  auto* b = AS<TextFrames::Frame>(B->dsc->next);
  Mark(10, 700);  // on A's text
  ClickInText(B, "System.Clear *");
  EXPECT_EQ(a->text->len, 0);
  EXPECT_EQ(Contents(b->text), "second\nSystem.Clear *\n");
  // Without the star the command viewer's own text goes.
  ClickInText(B, "System.Clear");
  EXPECT_EQ(b->text->len, 0);
}

TEST_F(SystemTest, TypingLooks) {
  Start();
  Run("System.SetColor 5");
  EXPECT_EQ(Tavlin::CurCol, 5);
  Run("System.SetColor x");
  EXPECT_EQ(Tavlin::CurCol, 5);
  Run("System.SetOffset -3");
  EXPECT_EQ(Tavlin::CurOff, -3);

  // The looks of the first selected character.
  Texts::Text T = TextOf("ab\n");
  Texts::ChangeLooks(T, 0, 1, SETOF(1) | SETOF(2), nullptr, 3, 2);
  TextFrames::Frame F = TextFrames::NewText(T, 0);
  MenuViewers::New(TextFrames::NewMenu("T", ""), F, TextFrames::menuH, 0, Display::Height);
  TextFrames::SetSelection(F, 0, 2);
  Run("System.SetColor ^");
  Run("System.SetOffset ^");
  EXPECT_EQ(Tavlin::CurCol, 3);
  EXPECT_EQ(Tavlin::CurOff, 2);

  Run("System.SetFont Tavlin10b.Scn.Fnt");
  ASSERT_NE(Tavlin::CurFnt, nullptr);
  EXPECT_STREQ(Tavlin::CurFnt->name, "Tavlin10b.Scn.Fnt");
  Run("System.SetFont 12");
  EXPECT_STREQ(Tavlin::CurFnt->name, "Tavlin10b.Scn.Fnt");
  Run("System.SetFont ^");  // "ab" is no font
  EXPECT_STREQ(Tavlin::CurFnt->name, "Tavlin10b.Scn.Fnt");
}

TEST_F(SystemTest, TimeWritesTheClockAndCannotSetIt) {
  Start();
  Run("System.Time 5 3 2024 7 5 9");
  EXPECT_EQ(NewLog(), "");
  Run("System.Time");
  std::string log = NewLog();
  // "System.Time dd.mm.yyyy hh:mm:ss"
  ASSERT_EQ(log.size(), std::string("System.Time 05.03.2024 07:05:09\n").size()) << log;
  EXPECT_EQ(log.substr(0, 12), "System.Time ");
  EXPECT_EQ(log[14], '.');
  EXPECT_EQ(log[17], '.');
  EXPECT_EQ(log[25], ':');
}

// ---- Traps and reference blocks

TEST_F(SystemTest, TrapReports) {
  Start();
  System::trap = 0;  // the traces counted since the body, none in this test
  struct Case {
    LONGINT code, adr;
    const char* text;
  } cases[] = {
      {-14, 0, "TRAP -14  NIL reference ( 00000000H )"},
      {-14, 0x10000, "TRAP -14  Page fault ( 00010000H )"},
      {-33, 0, "TRAP -33  Floating-point Overflow"},
      {-32, 0, "TRAP -32  Floating-point Division by zero"},
      {-39, 0, "TRAP -39  Floating-point CPU exception"},
      {0, 0, "TRAP 0  Division by zero"},
      {7, 0, "TRAP 7  Index out of range"},
      {-99, 0, "TRAP -99  CPU exception"},
      {42, 0, "TRAP 42  HALT statement"},
      {32767, 0, "TRAP 32767  Trace 0"},
      {32767, 0, "TRAP 32767  Trace 1"},
  };
  for (const Case& c : cases) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    System::WriteTrap(W, c.code, c.adr);
    Texts::Text T = new Texts::TextDesc();
    Texts::Open(T, "");
    Texts::Append(T, W.buf);
    EXPECT_EQ(Contents(T), c.text);
  }
}

TEST_F(SystemTest, ReferenceBlocks) {
  // Compact numbers: 7 bits a byte, lowest first, the sign in bit 6 of the last.
  const char nums[] = {0x05, 0x7F, static_cast<char>(0x80 | 0x2C), 0x01, static_cast<char>(0xFF)};
  LONGINT i = 0, x = 0;
  System::GetNum(nums, 5, i, x);
  EXPECT_EQ(x, 5);
  System::GetNum(nums, 5, i, x);
  EXPECT_EQ(x, -1);
  System::GetNum(nums, 5, i, x);
  EXPECT_EQ(x, 0x2C + 128);
  EXPECT_EQ(i, 4);
  System::GetNum(nums, 5, i, x);  // cut short: stops at the end
  EXPECT_EQ(i, 5);

  // Two procedures at offsets 0 and 100, the first with one variable.
  const char refs[] = {0, static_cast<char>(0xF8), 0, 'P', 0, 1, 4, 8, 'v', 0,
                       static_cast<char>(0xF8), static_cast<char>(0x80 | 100), 0, 'Q', 0};
  const LONGINT len = sizeof refs;
  EXPECT_EQ(System::FindProc(refs, len, 50), 3);
  EXPECT_EQ(System::FindProc(refs, len, 100), 13);
}

}  // namespace

namespace {

// A command clicked in the log writes its reports into the text it reads its
// parameters from: it must stop where the parameters ended when it began.
TEST_F(SystemTest, CommandsInTheLogDoNotReadTheirOwnReports) {
  Start();
  WriteFile("a.Text", "a");
  for (const char* cmd : {"System.CopyFiles a.Text => b.Text", "System.DeleteFiles nothing.Text",
                          "System.RenameFiles b.Text => c.Text", "System.Free Nothing"}) {
    LONGINT at = Tavlin::Log->len;
    Texts::Insert(Tavlin::Log, at, Buffer(cmd));
    TextFrames::Frame F = TextFrames::NewText(Tavlin::Log, 0);
    LONGINT before = Tavlin::Log->len;
    TextFrames::Call(F, at, false);
    EXPECT_LT(Tavlin::Log->len - before, 200) << cmd;
  }
  EXPECT_EQ(ReadFile("c.Text"), "a");
}

}  // namespace
