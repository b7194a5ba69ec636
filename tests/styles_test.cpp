// Paragraph styles: their stored data byte for byte, parameters by name with
// what they log and broadcast, tab advances, the metric-font cache and the
// tab-stop helpers of the ruler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/StoredBytes.hpp"
#include "tests/TextOf.hpp"
#include "tests/ViewerFixture.hpp"
#include "editors/Styles.hpp"
#include "kernel/Display.hpp"

namespace {

// A compact number as the files write it.
std::string Num(LONGINT x) {
  return StoredBytes([&](Files::Rider& R) { Files::WriteNum(R, x); });
}

std::string Long(LONGINT x) {
  std::string s;
  for (int k = 0; k < 4; ++k) s += static_cast<char>((static_cast<uint32_t>(x) >> (8 * k)) & 0xFF);
  return s;
}

// The style broadcasts of a test, as "mode/shift".
std::vector<std::string> sent;
void Capture(Display::FrameMsg& M) {
  if (auto* u = AS<Styles::UpdateMsg*>(&M)) sent.push_back(std::to_string(u->mode) + "/" + std::to_string(u->shift));
}

class StylesTest : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    Styles::Body();
    keep = Display::Broadcast;
    Display::Broadcast = &Capture;
    sent.clear();
    logStart = Tavlin::Log->len;
  }
  void TearDown() override {
    Display::Broadcast = keep;
    ViewerSystem::TearDown();
  }
  // Sends a parameter request scanned from the words; what the log got.
  std::string Param(Styles::Style S, INTEGER id, const std::string& words) {
    Styles::ParamMsg M;
    M.id = id;
    Texts::OpenScanner(M.scanner, TextOf(words), 0);
    Texts::Scan(M.scanner);
    const LONGINT before = Tavlin::Log->len;
    S->handle(S, M);
    return TextFrom(Tavlin::Log, before);
  }
  Display::BroadcastProc keep = nullptr;
  LONGINT logStart = 0;
};

TEST_F(StylesTest, StoredDataOfVersionOneByteForByte) {
  Styles::Style S = Styles::NewStyle();
  S->options = SETOF(Styles::flushLeft) | SETOF(Styles::grid) | SETOF(9);  // bit 9 is not stored
  S->left = 36000;
  S->line = 0;
  S->lineDescent = 5000;  // without a line spacing it is not stored
  S->gap = 7200;
  S->tabCount = 2;
  S->tabs[0] = 100000;
  S->tabs[1] = 200000;
  const std::string bytes = std::string("\xCF\x01") + Num(5) + Num(5760000) + Num(36000) + Num(0) + Num(7200) +
                            "\x02" + Num(100000) + Num(200000);
  EXPECT_EQ(StoredForm(S), bytes);
  Styles::Style L = Styles::NewStyle();
  L->lineDescent = 1;
  LoadStored(L, bytes);
  EXPECT_EQ(L->options, SETOF(Styles::flushLeft) | SETOF(Styles::grid));
  EXPECT_EQ(L->lineDescent, 1);  // kept: the data hold none
  EXPECT_TRUE(Styles::Similar(L, S) == false);  // bit 9 was lost
  S->options = L->options;
  EXPECT_TRUE(Styles::Similar(L, S));
  // With a line spacing its lower part follows it.
  S->line = 72000;
  S->lineDescent = 18000;
  LoadStored(L, StoredForm(S));
  EXPECT_EQ(L->line, 72000);
  EXPECT_EQ(L->lineDescent, 18000);
}

TEST_F(StylesTest, VersionZeroAndTabCountsAtTheirBounds) {
  struct Case {
    const char* what;
    std::string bytes;
    SHORTINT tabs;
    LONGINT lastTab;
  };
  auto v0 = [](int n, int count) {
    std::string s = std::string("\x03\x00\x00\x00", 4) + Long(4000000) + Long(72000) + Long(36000) + Long(3600);
    s += static_cast<char>(count);
    for (int i = 0; i < n; ++i) s += Long(10000 * (i + 1));
    return s;
  };
  auto v1 = [](int n, int count) {
    std::string s = std::string("\xCF\x01") + Num(1) + Num(5760000) + Num(0) + Num(0) + Num(0);
    s += static_cast<char>(count);
    for (int i = 0; i < n; ++i) s += Num(10000 * (i + 1));
    return s;
  };
  const Case cases[] = {
      {"v0 two stops", v0(2, 2), 2, 20000},
      {"v0 32 stops", v0(32, 32), 32, 320000},
      {"v1 32 stops", v1(32, 32), 32, 320000},
      {"v1 a count of 40 reads 32", v1(40, 40), 32, 320000},
      {"v1 a negative count is none", v1(0, -3), 0, 0},
      {"v1 cut short: missing stops read 0", v1(1, 3), 3, 0},
  };
  for (const Case& c : cases) {
    Styles::Style S = Styles::NewStyle();
    S->tabs[31] = 99;  // a slot beyond the count is cleared
    LoadStored(S, c.bytes);
    EXPECT_EQ(S->tabCount, c.tabs) << c.what;
    if (c.tabs > 0) {
      EXPECT_EQ(S->tabs[c.tabs - 1], c.lastTab) << c.what;
    }
    if (c.tabs < 32) {
      EXPECT_EQ(S->tabs[31], 0) << c.what;
    }
  }
  Styles::Style S = Styles::NewStyle();
  LoadStored(S, v0(0, 0));
  EXPECT_EQ(S->options, SETOF(0) | SETOF(1));  // block
  EXPECT_EQ(S->width, 4000000);
  EXPECT_EQ(S->left, 72000);
  EXPECT_EQ(S->line, 36000);
  EXPECT_EQ(S->gap, 3600);
}

TEST_F(StylesTest, AnotherVersionHaltsAndReadsNothingMore) {
  Styles::Style S = Styles::NewStyle();
  S->gap = 42;
  testing::internal::CaptureStderr();
  const LONGINT read = LoadStored(S, std::string("\xCF\x02") + Num(3) + Num(100));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("HALT(33)"), std::string::npos);
  EXPECT_EQ(read, 2);
  EXPECT_EQ(S->gap, 42);
  EXPECT_EQ(S->options, SETOF(Styles::flushLeft));
}

TEST_F(StylesTest, ParametersByName) {
  struct Case {
    const char* set;       // the words of a set request ("" for none)
    const char* said;      // what the set wrote: a refusal says why
    const char* get;       // the parameter asked for then
    const char* logged;    // what the get wrote
    const char* broadcast; // what the set sent
  };
  const Case cases[] = {
      {"width 1000", "", "width", "width    1000\n", "2/0"},
      {"width 1601", "width 1601 refused: 0 to 1600 tenths of a millimetre (page 1600)\n", "width",
       "width    1600\n", "2/0"},
      {"width wide", "width wide refused: 0 to 1600 tenths of a millimetre (page 1600)\n", "width",
       "width    1600\n", "2/0"},
      // A new style fills the page: its margin has no room.
      {"left 200", "left 200 refused: 0 to 0 tenths of a millimetre (page 1600 less width 1600)\n", "left",
       "left       0\n", "1/0"},
      {"right 1500", "", "right", "right    1500\n", "2/0"},
      {"right -1", "right -1 refused: 0 to 1600 tenths of a millimetre (left 0, page 1600 less left 0)\n", "right",
       "right    1600\n", "2/0"},
      {"gap 20", "", "gap", "gap      20\n", "4/0"},
      {"line 50", "", "line", "line      50\n", "4/0"},
      {"line default", "", "line", "line      34\n", "4/0"},
      {"grid on", "", "grid", "grid on\n", "4/0"},
      {"grid 1", "grid 1 refused: on or off\n", "grid", "grid off\n", "4/0"},
      {"break before", "", "break", "break before\n", "-1/0"},
      {"break", "break (nothing) refused: before or normal\n", "break", "break normal\n", "-1/0"},
      {"adjust block", "", "adjust", "adjust block\n", "0/0"},
      {"adjust middle", "adjust middle refused: left, right, center or block\n", "adjust", "adjust left\n", "0/0"},
      {"tabs 10 20 x", "", "tabs", "tabs      10      20 ~\n", "3/0"},
      {"tabs 10 2000 ~", "tabs 2000 refused: 0 to 1600 tenths of a millimetre (width 1600)\n", "tabs",
       "tabs      10       0 ~\n", "3/0"},
      {"", "", "colour", "colour ???\n", ""},
      {"colour 3", "colour refused: no such parameter\n", "name", "name\n", "0/0"},  // still broadcast
  };
  for (const Case& c : cases) {
    Styles::Style S = Styles::NewStyle();
    sent.clear();
    if (c.set[0] != 0) {
      EXPECT_EQ(Param(S, Styles::setParam, c.set), c.said) << c.set;
    }
    EXPECT_EQ(Param(S, Styles::getParam, c.get), c.logged) << c.set;
    EXPECT_EQ(sent.empty() ? std::string() : sent[0], c.broadcast) << c.set;
  }
}

TEST_F(StylesTest, ParameterValuesAndRefusals) {
  Styles::Style S = Styles::NewStyle();
  Param(S, Styles::setParam, "line 50");
  EXPECT_EQ(S->line, 180000);
  EXPECT_EQ(S->lineDescent, 45000);
  Param(S, Styles::setParam, "line default");
  EXPECT_EQ(S->line, 122400);
  EXPECT_EQ(S->lineDescent, 30600);
  // A right end left of the margin would make a negative width: refused.
  Param(S, Styles::setParam, "width 1000");
  Param(S, Styles::setParam, "left 200");
  Param(S, Styles::setParam, "right 100");
  EXPECT_EQ(S->left, 720000);
  EXPECT_EQ(S->width, 3600000);
  Param(S, Styles::setParam, "right 300");
  EXPECT_EQ(S->width, 360000);
  // A margin moved by 9 pixels reports the shift.
  sent.clear();
  Param(S, Styles::setParam, "left 225");
  EXPECT_EQ(S->left, 810000);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "1/-9");
  // Block then right leaves only flushRight.
  Param(S, Styles::setParam, "adjust block");
  Param(S, Styles::setParam, "adjust right");
  EXPECT_EQ(S->options & 3u, SETOF(Styles::flushRight));
  // 33 numbers give 31 stops.
  std::string many = "tabs";
  for (int i = 1; i <= 33; ++i) many += " " + std::to_string(i);
  Param(S, Styles::setParam, many);
  EXPECT_EQ(S->tabCount, 31);
  EXPECT_EQ(S->tabs[30], 31 * 3600);
  // A parameter token that is no name is ignored without output.
  sent.clear();
  EXPECT_EQ(Param(S, Styles::getParam, "12"), "");
  EXPECT_EQ(Param(S, Styles::setParam, "12"), "");
  EXPECT_TRUE(sent.empty());
}

TEST_F(StylesTest, NamesLiveInTheStylesLibrary) {
  Styles::Style S = Styles::NewStyle();
  Param(S, Styles::setParam, "name Heading");  // in no library: no name kept
  Objects::Library L = Objects::NewLibrary();
  Styles::ToLib(L, S);
  ASSERT_EQ(S->lib, L);
  sent.clear();
  Param(S, Styles::setParam, "name Heading");
  char name[32];
  Objects::GetName(L->dict, S->ref, name);
  EXPECT_STREQ(name, "Heading");
  EXPECT_EQ(sent[0], "-1/0");
}

TEST_F(StylesTest, TabAdvance) {
  Styles::Style S = Styles::NewStyle();
  S->tabCount = 2;
  S->tabs[0] = 100000;
  S->tabs[1] = 200000;
  INTEGER dx = 0;
  LONGINT w = 0;
  Styles::Tab(S, Fonts::Default, 0, 0, dx, w);  // the first stop lies within 3 mm
  EXPECT_EQ(dx, 20);
  EXPECT_EQ(w, 200000);
  Styles::Tab(S, Fonts::Default, 3, 25000, dx, w);
  EXPECT_EQ(dx, 17);
  EXPECT_EQ(w, 175000);
  // Beyond the stops: the font's TAB.
  Styles::Tab(S, Fonts::Default, 30, 300000, dx, w);
  EXPECT_EQ(dx, Styles::Advance(Fonts::Default, '\t'));
  LONGINT unit = 0;
  Fonts::Font metric = nullptr;
  Styles::MetricFnt(Fonts::Default, unit, metric);
  EXPECT_EQ(w, Styles::Advance(metric, '\t') * unit);
}

TEST_F(StylesTest, TheMetricCacheAsksOncePerNameAndKeepsRecentFontsFirst) {
  Fonts::Font a = Fonts::This("Tavlin12.Scn.Fnt"), b = Fonts::This("Tavlin14.Scn.Fnt");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto entries = [](const char* name) {
    int n = 0;
    for (Styles::FontList e = Styles::font->next; e != Styles::font; e = e->next) n += STREQ(e->name, name);
    return n;
  };
  LONGINT unit = 0;
  Fonts::Font m = nullptr, m2 = nullptr;
  Styles::MetricFnt(a, unit, m);
  Styles::MetricFnt(b, unit, m2);
  Styles::MetricFnt(a, unit, m2);
  EXPECT_EQ(m, m2);
  EXPECT_EQ(entries(a->name), 1);
  EXPECT_STREQ(Styles::font->next->name, a->name);
}

TEST_F(StylesTest, TabStopPositionsAndOrder) {
  Styles::Style S = Styles::NewStyle();
  S->tabCount = 2;
  S->tabs[0] = 300000;  // 30 pixels
  S->tabs[1] = 600000;  // 60
  struct Case {
    INTEGER i, x, want;
  };
  const Case places[] = {
      {2, 22, 38}, {2, 29, 38}, {2, 37, 38}, {2, 38, 38}, {2, 52, 68},  // pushed across both zones
      {2, 5, 8},   {0, 40, 40}, {0, 55, 68}, {1, 3, 8},
  };
  for (const Case& c : places) EXPECT_EQ(Styles::LocTab(S, c.i, c.x), c.want) << c.i << " " << c.x;
  // A stop moved past another takes its place in the order; one moved onto
  // an equal stop goes; stops beyond the width go.
  S->tabCount = 3;
  S->tabs[0] = 100000;
  S->tabs[1] = 200000;
  S->tabs[2] = 300000;
  S->tabs[0] = 250000;
  Styles::CheckTab(S, 0);
  EXPECT_EQ(S->tabs[0], 200000);
  EXPECT_EQ(S->tabs[1], 250000);
  S->tabs[2] = 250000;
  Styles::CheckTab(S, 2);
  EXPECT_EQ(S->tabCount, 2);
  S->width = 220000;
  Styles::CheckTab(S, 0);
  EXPECT_EQ(S->tabCount, 1);
}

TEST_F(StylesTest, ACopyIsSimilarAndKeepsItsLowerPart) {
  Styles::Style S = Styles::NewStyle();
  S->line = 36000;
  S->lineDescent = 9000;
  S->tabCount = 1;
  S->tabs[0] = 50000;
  Objects::CopyMsg M{};
  M.id = Objects::deep;
  S->handle(S, M);
  auto* C = AS<Styles::Style>(M.obj);
  ASSERT_NE(C, nullptr);
  EXPECT_NE(C, S);
  EXPECT_TRUE(Styles::Similar(S, C));
  EXPECT_EQ(C->lineDescent, 9000);
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Gen", A.name);
  S->handle(S, A);
  EXPECT_STREQ(A.s, "Styles.New");
}

// Both generators, run as commands, hand out a new style with the defaults.
TEST_F(StylesTest, NewAndGimmeMakeADefaultStyle) {
  for (const char* cmd : {"Styles.New", "Styles.Gimme"}) {
    Objects::NewObj = nullptr;
    INTEGER res = -1;
    Tavlin::Call(cmd, new Tavlin::ParRec(), false, res);
    EXPECT_EQ(res, 0) << cmd;
    auto* S = AS<Styles::Style>(Objects::NewObj);
    ASSERT_NE(S, nullptr) << cmd;
    EXPECT_NE(S, Styles::defStyle) << cmd;
    EXPECT_EQ(S->options, SETOF(Styles::flushLeft)) << cmd;
    EXPECT_EQ(S->width, Styles::pageW) << cmd;
    EXPECT_EQ(S->left, 0) << cmd;
    EXPECT_EQ(S->tabCount, 0) << cmd;
  }
}

}  // namespace
