// Console number writers, clock packing, the module registry and Modules.
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestSupport.hpp"
#include "texts/Texts.hpp"
#include "kernel/Kernel.hpp"
#include "kernel/ModuleList.hpp"
#include "kernel/Modules.hpp"
#include "kernel/QyxPal.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"

namespace {

// What a piece of code writes on the console.
template <typename F>
std::string Console(F f) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

class KernelTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Console([] { Kernel::Body(); });
  }
};

TEST_F(KernelTest, WriteIntFieldsAndLimits) {
  struct Case {
    LONGINT x, n;
    const char* out;
  } cases[] = {
      {-5, 4, "  -5"},           {12345, 2, "12345"},  {0, 0, "0"},
      {INT32_MIN, 20, "-2147483648"}, {INT32_MIN, 0, "-2147483648"},
      {7, 3, "  7"},             {INT32_MAX, 0, "2147483647"}, {-1, 0, "-1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Console([&] { Kernel::WriteInt(c.x, c.n); }), c.out) << c.x << " " << c.n;
  }
}

TEST_F(KernelTest, WriteHexWidthsAndTwosComplement) {
  struct Case {
    LONGINT x, n;
    const char* out;
  } cases[] = {
      {-1, 0, "FFFFFFFF"}, {255, -4, "  FF"}, {16, 10, "  00000010"},
      {0x1234ABCD, 8, "1234ABCD"}, {0x1FF, -2, "FF"}, {INT32_MIN, 0, "80000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Console([&] { Kernel::WriteHex(c.x, c.n); }), c.out) << c.x << " " << c.n;
  }
}

TEST_F(KernelTest, WriteLnAndString) {
  EXPECT_EQ(Console([] {
              Kernel::WriteString("ab");
              Kernel::WriteLn();
            }),
            "ab\r\n");
}

TEST_F(KernelTest, GetClockPacksTimeAndDate) {
  QyxPal::clock = [](uint8_t* h, uint8_t* m, uint8_t* s) {
    *h = 13;
    *m = 5;
    *s = 9;
  };
  QyxPal::date = [](int16_t* y, uint8_t* m, uint8_t* d) {
    *y = 2026;
    *m = 12;
    *d = 19;
  };
  LONGINT time = 0, date = 0;
  Kernel::GetClock(time, date);
  EXPECT_EQ(time, 53577);
  EXPECT_EQ(date, 64915);
}

TEST_F(KernelTest, BodyPrintsBannerOnce) {
  // The banner went out in SetUp; a second body call is a no-op.
  EXPECT_EQ(Console([] { Kernel::Body(); }), "");
  EXPECT_STREQ(Kernel::version, "QYX PAL / based on Brenmar 2.3.6");
}

TEST_F(KernelTest, CommandTables) {
  EXPECT_EQ(Kernel::Commands(nullptr), &Kernel::Body);
  EXPECT_EQ(Kernel::Commands("WriteLn"), &Kernel::WriteLn);
  EXPECT_EQ(Kernel::Commands("GC"), &Kernel::GC);
  EXPECT_EQ(Kernel::Commands(""), nullptr);
  EXPECT_EQ(Kernel::Commands("writeln"), nullptr);
  EXPECT_NE(QyxPal::Commands("dispose"), nullptr);
  EXPECT_EQ(Modules::Commands("Clear"), &Modules::Clear);
}

std::string termLog;
void TermA() { termLog += "A"; }
void TermB() { termLog += "B"; }

TEST_F(KernelTest, TermHandlersRunOnceInReverseOrder) {
  termLog.clear();
  Kernel::InstallTermHandler(&TermA);
  Modules::InstallTermHandler(&TermB);
  Kernel::InstallTermHandler(&TermA);  // installed once only
  Kernel::RunTermHandlers();
  EXPECT_EQ(termLog, "BA");
  Kernel::RunTermHandlers();
  EXPECT_EQ(termLog, "BA");
}

// The registration order of all modules of the system.
const char* const kOrder[] = {
    "HTMLForms", "HTTPDocs", "NetTools", "HTMLTables", "HTMLImages", "HPCalc", "HTMLDocs",
    "Solitaire", "HyperDocTools", "TextPopups", "Spider", "FontEditor", "HTTPDocs0",
    "PictavoTools", "Freecell", "HyperDocs", "PictavoDocs", "Sokoban", "Shanghai", "Navigators",
    "Cards", "Directories", "Scramble", "CalculatorGadgets", "PanelDocs", "EditTools", "Finder",
    "Outlines", "Vantor", "Rectangles", "EditKeys", "ListGadgets", "Icons", "ListModels",
    "Pictavo", "Tetris", "Splines", "Curves", "Script", "Asteroids", "MIME", "PPM", "NamePlates",
    "TextDocs", "Desktops", "ScrollViews", "TextGadgets", "BasicGadgets", "TextGadgets0",
    "Documents", "ColorTools", "Clocks", "Scrollbars", "NoteBooks", "Lists", "GadgetsOut",
    "ScriptFrames", "Draw", "GraphicFrames", "ColorWells", "ListRiders", "Panels",
    "BasicFigures", "XPM", "Styles", "Views", "Sisiphus", "RefGadgets", "GadgetsIn",
    "ProgressMeters", "Pictavo0", "PasswordFields", "TextFields", "Edit", "ColorModels", "ET", "Gadgets",
    "Effects", "JPEG", "GIF", "BMP", "PSPrinter", "ICO", "TextStreams", "PCX", "Printer3",
    "Attributes", "XBM", "IFF", "NetSystem", "Graphics", "Printer", "System", "TextFrames",
    "TGA", "Conversions", "Display3", "Strings", "Calculator", "Pictures", "In", "HTML", "Out",
    "Menu", "MenuViewers", "Dates", "Tavlin", "Texts", "Fonts", "Bitmaps", "Viewers", "Display",
    "DisplayLinear", "Links", "Objects", "CLUTs", "Streams", "BTrees", "V24", "Modules",
    "NetBase", "Displays", "FileDir", "Centronics", "Reals", "Kernel", "Files", "Input",
    "RandomNumbers", "Math", "MathL", "BIT", "QyxPal"};

// The list the start-up registers from, in its order.
std::vector<std::string> StartupList() {
#define TAVLIN_NAME(M) #M,
  return {TAVLIN_MODULES(TAVLIN_NAME)};
#undef TAVLIN_NAME
}

// Units built into the program that are no modules: the start-up and the
// registry below every module.
const char* const kNotModules[] = {"Runtime", "Startup"};

TEST(Registry, FollowsTheFixedOrder) {
  if (TestSupport::RunInNewProcess()) return;  // other tests register modules of their own
  ASSERT_EQ(sizeof kOrder / sizeof kOrder[0], 133u);
  EXPECT_EQ(StartupList(), std::vector<std::string>(std::begin(kOrder), std::end(kOrder)));
  Startup::RegisterModules();
  int n = Runtime::RegistryCount();
  ASSERT_GE(n, 11);
  // The registered modules appear in the fixed order, each once.
  size_t k = 0;
  for (int i = 0; i < n; ++i) {
    while (k < 133 && std::strcmp(kOrder[k], Runtime::RegistryName(i)) != 0) ++k;
    ASSERT_LT(k, 133u) << Runtime::RegistryName(i) << " out of order";
    ++k;
  }
  for (const char* m : {"Kernel", "Modules", "Input", "Math", "MathL", "Reals", "BIT",
                        "RandomNumbers", "Centronics", "V24", "QyxPal"}) {
    bool found = false;
    for (int i = 0; i < n; ++i) found = found || std::strcmp(Runtime::RegistryName(i), m) == 0;
    EXPECT_TRUE(found) << m;
  }
  EXPECT_STREQ(Runtime::RegistryName(n - 1), "QyxPal");
}

// Modules are found by name however many are registered: the first of two
// entries of one name is the one found, also for entries past the room of
// the registry's index.
PROC FirstTable(const char* name) { return name == nullptr ? nullptr : &Kernel::Body; }
PROC SecondTable(const char* name) { return name == nullptr ? nullptr : &Kernel::GC; }
BOOLEAN AllGenerators(const char*) { return true; }

TEST(Registry, FindsTheFirstEntryOfANameAmongMany) {
  if (TestSupport::RunInNewProcess()) return;  // the entries stay registered
  static std::vector<std::string> names;
  for (int i = 0; i < 1500; ++i) names.push_back("Reg" + std::to_string(i));
  for (const std::string& n : names) Runtime::Register(n.c_str(), &FirstTable, &AllGenerators);
  for (const std::string& n : names) Runtime::Register(n.c_str(), &SecondTable);
  for (int i : {0, 1, 499, 500, 1023, 1024, 1499}) {
    const char* n = names[size_t(i)].c_str();
    EXPECT_EQ(Runtime::LoadModule(n), &FirstTable) << n;
    EXPECT_EQ(Runtime::LoadCommand(n, "Any"), &Kernel::Body) << n;
    EXPECT_TRUE(Runtime::IsGenerator(n, "Any")) << n;
  }
  EXPECT_EQ(Runtime::LoadModule("Reg1500"), nullptr);
  EXPECT_FALSE(Runtime::IsGenerator("Reg1500", "Any"));
}

// Every module built into the program is registered, and nothing else is: a
// module whose table is not linked in (left in a library that nothing pulls
// it from, say) would otherwise drop out of the system without a word.
TEST(Registry, HoldsEveryBuiltModule) {
  if (TestSupport::RunInNewProcess()) return;  // other tests register modules of their own
  Startup::RegisterModules();
  std::set<std::string> registered;
  for (int i = 0; i < Runtime::RegistryCount(); ++i) registered.insert(Runtime::RegistryName(i));
  const std::vector<std::string> list = StartupList();
  std::set<std::string> built;
  std::istringstream units(TAVLIN_BUILT_UNITS);
  for (std::string unit; units >> unit;) {
    if (std::find(std::begin(kNotModules), std::end(kNotModules), unit) != std::end(kNotModules)) {
      continue;
    }
    built.insert(unit);
    EXPECT_NE(std::find(list.begin(), list.end(), unit), list.end())
        << unit << " is built but stands in no place of the module list";
    EXPECT_EQ(registered.count(unit), 1u) << unit << " is built but not registered";
  }
  EXPECT_GE(built.size(), 30u);
  for (const std::string& m : registered) EXPECT_EQ(built.count(m), 1u) << m << " is registered but not built";
}

class ModulesTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    Startup::RegisterModules();
    before = Kernel::modules;
  }
  // The modules a test asked for by name leave the list with it.
  void TearDown() override {
    Kernel::modules = before;
    KernelTest::TearDown();
  }
  Modules::Module before = nullptr;
};

TEST_F(ModulesTest, ThisModFindsOrMakesOneEntry) {
  Modules::Module a = Modules::ThisMod("Reals");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Modules::res, 0);
  EXPECT_STREQ(a->name, "Reals");
  EXPECT_EQ(Modules::ThisMod("Reals"), a);
  EXPECT_EQ(Kernel::modules, a);
  EXPECT_STREQ(Modules::imported, "Reals");
  Modules::Module b = Modules::ThisMod("BIT");
  EXPECT_EQ(Kernel::modules, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(Modules::FindMod("Reals"), a);
  EXPECT_EQ(Modules::FindMod("Math"), nullptr);
}

TEST_F(ModulesTest, MissingModulesAndCommandsAreReported) {
  std::string out = Console([] { EXPECT_EQ(Modules::ThisMod("NoSuchModule"), nullptr); });
  EXPECT_EQ(Modules::res, 2);
  EXPECT_EQ(out, "Error loading module NoSuchModule\r\n");
  EXPECT_STREQ(Modules::resMsg, "Error loading module NoSuchModule");

  Modules::Module k = Modules::ThisMod("Kernel");
  out = Console([&] { EXPECT_EQ(Modules::ThisCommand(k, "Nothing"), nullptr); });
  EXPECT_EQ(Modules::res, 5);
  EXPECT_EQ(out, "Error loading command Kernel.Nothing\r\n");
  EXPECT_EQ(Modules::ThisCommand(k, "WriteLn"), &Kernel::WriteLn);
  EXPECT_EQ(Modules::res, 0);

  // No module entry: nothing changes.
  Modules::res = 77;
  EXPECT_EQ(Modules::ThisCommand(nullptr, "WriteLn"), nullptr);
  EXPECT_EQ(Modules::res, 77);
}

TEST_F(ModulesTest, NamesThatAreNotIdentifiersAreNotFound) {
  for (const char* name : {"", "../Pal", "Kern el", "/tmp/x", "1Kernel", "Ker.nel",
                           "AVeryLongNameAVeryLongNameAVeryLongNameAVeryLongNameAVeryLongName"
                           "AVeryLongNameAVeryLongNameAVeryLongNameAVeryLongNameAVeryLongName"
                           "AVeryLongNameAVeryLongName"}) {
    Console([&] { EXPECT_EQ(Modules::ThisMod(name), nullptr) << name; });
    EXPECT_EQ(Modules::res, 2) << name;
  }
}

TEST_F(ModulesTest, FreeAndLoadAgain) {
  std::string out = Console([] { Modules::Free("Reals", false); });
  EXPECT_EQ(Modules::res, 6);
  EXPECT_EQ(out, "Modules: Reals not found\r\n");

  Modules::Module a = Modules::ThisMod("Reals");
  Modules::Free("Reals", false);
  EXPECT_EQ(Modules::res, 0);
  EXPECT_EQ(Modules::FindMod("Reals"), nullptr);
  Modules::Module b = Modules::ThisMod("Reals");
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);

  b->refcnt = 1;
  out = Console([] { Modules::Free("Reals", true); });
  EXPECT_EQ(Modules::res, 8);
  EXPECT_EQ(out, "Modules: Reals reference count not zero\r\n");
  EXPECT_EQ(Modules::FindMod("Reals"), b);
}

TEST_F(ModulesTest, ErrMsgTexts) {
  struct Case {
    INTEGER res;
    const char* msg;
  } cases[] = {{1, "X not found"}, {2, "X not an obj-file"}, {4, "X corrupted obj file"},
               {5, "Y.X command not found"}, {7, "X not enough space"},
               {8, "X reference count not zero"}, {9, "X cyclic import"},
               {16, "X imports incompatible version of Y"}, {3, "X unknown error code"}};
  for (const Case& c : cases) {
    COPY("X", Modules::importing);
    COPY("Y", Modules::imported);
    std::string out = Console([&] { Modules::ErrMsg(c.res); });
    EXPECT_STREQ(Modules::resMsg, c.msg);
    EXPECT_EQ(out, std::string("Modules: ") + c.msg + "\r\n");
  }
  Modules::Clear();
  Console([] { Modules::ErrMsg(0); });
  EXPECT_STREQ(Modules::resMsg, "");
}

TEST_F(ModulesTest, MessageIsCutAt255) {
  Modules::Clear();
  for (int i = 0; i < 300; ++i) Modules::Ch('a');
  EXPECT_EQ(Modules::resMsgLen, 255);
  EXPECT_EQ(std::strlen(Modules::resMsg), 255u);
  Modules::Str("more");
  EXPECT_EQ(Modules::resMsgLen, 255);
}

TEST_F(ModulesTest, ModuleFromALibrary) {
  if (TestSupport::RunInNewProcess()) return;  // a library's body runs once a process
  COPY(TAVLIN_TEST_LIBS "/modules", Runtime::appDir);
  Modules::Module m = nullptr;
  std::string out = Console([&] { m = Modules::ThisMod("Greet"); });
  ASSERT_NE(m, nullptr) << out;
  EXPECT_EQ(Modules::res, 0);
  EXPECT_EQ(out, "Greet body\r\n");
  PROC hello = Modules::ThisCommand(m, "Hello");
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(Console(hello), "Hello from Greet\r\n");
  // Registered now: a second lookup runs the body no more.
  EXPECT_EQ(Console([] { Runtime::LoadModule("Greet"); }), "");

  // A library without a command table is not found.
  out = Console([&] { EXPECT_EQ(Modules::ThisMod("NoTable"), nullptr); });
  EXPECT_EQ(Modules::res, 2);
}

// Names taken from stored data reach only the commands a module lists as its
// generators; any other command is reported as missing, like a name that the
// module does not have.
TEST_F(ModulesTest, StoredDataReachesOnlyListedGenerators) {
  COPY(TAVLIN_TEST_LIBS "/modules", Runtime::appDir);
  Modules::Module texts = Modules::ThisMod("Texts");
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(Modules::ThisGenerator(texts, "New"), &Texts::New);
  EXPECT_EQ(Modules::res, 0);
  std::string out = Console([&] { EXPECT_EQ(Modules::ThisGenerator(texts, "InitScan"), nullptr); });
  EXPECT_EQ(Modules::res, 5);
  EXPECT_EQ(out, "Error loading command Texts.InitScan\r\n");

  // A module without a list has no generators at all.
  Modules::Module kernel = Modules::ThisMod("Kernel");
  Console([&] { EXPECT_EQ(Modules::ThisGenerator(kernel, "WriteLn"), nullptr); });
  EXPECT_EQ(Modules::res, 5);

  // A library exports its list beside its command table.
  Modules::Module greet = nullptr;
  Console([&] { greet = Modules::ThisMod("Greet"); });
  ASSERT_NE(greet, nullptr);
  EXPECT_NE(Modules::ThisGenerator(greet, "Hello"), nullptr);
  EXPECT_FALSE(Runtime::IsGenerator("Greet", "Bye"));
  EXPECT_FALSE(Runtime::IsGenerator("NoSuchModule", "New"));
}

}  // namespace
