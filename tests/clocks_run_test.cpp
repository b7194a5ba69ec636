// Clocks in the real program on a layer whose clock the test sets: the time
// and date inserted at the caret, a digital clock on the screen that is
// redrawn at the minute's tick and not between ticks, and a due alarm that
// makes it blink.
#include <cstdlib>
#include <string>

#include "tests/TestSupport.hpp"

using TestSupport::Click;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace {

// The screen: the probe's panel covers the user track and shows the digital
// clock at kClockX, kClockY; the log is in the system track, its lines 15
// pixels apart from kLogLine1 down.
constexpr int kClockX = 100, kClockY = 100, kClockW = 40, kClockH = 14;
constexpr int kLogX = 680, kLogLine1 = 737, kLine = 15;
int LogLine(int n) { return kLogLine1 - (n - 1) * kLine; }

// The digits, right of the dot where a due alarm blinks.
constexpr int kDigitsX = kClockX + 8, kDotX = kClockX + 3, kDotY = kClockY + 7;
constexpr unsigned kRed = 0xFF0000;
constexpr int kBlinks = 6;

bool SameDigits(const TestSupport::Image& a, const TestSupport::Image& b) {
  for (int y = kClockY; y < kClockY + kClockH; ++y)
    for (int x = kDigitsX; x < kClockX + kClockW; ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

}  // namespace

TEST(ClocksRun, TheSetClockIsInsertedTheMinuteTickRedrawsTheClockAndADueAlarmBlinks) {
  std::string dir = TestSupport::AppWithSetClock();
  WriteFile(dir + "/Tavlin.Text",
            "System = {\n  InitCommands = {\n    { System.OpenLog }\n"
            "    { Probe.New c Clocks.NewDigiClock }\n    { Probe.Show c 100 100 }\n"
            "    { TestStd.Alarm 23 59 45 }\n  }\n}\n");
  // Log lines 3 to 6 hold the commands, the caret waits at line 7. Each
  // "wait 10" is about one second of the set clock.
  std::string commands = Click(kLogX, LogLine(3), 'M') + Click(kLogX, LogLine(4), 'M');
  std::string blinks;  // half a second apart for three seconds
  for (int i = 0; i < kBlinks; ++i) blinks += "wait 5\nsnap blink" + std::to_string(i) + ".png\n";
  std::string script = "wait 3\n" + Click(900, 300, 'L') +
                       "key Clocks.InsertTime\\rClocks.InsertDate\\rProbe.DumpLog first.txt\\r"
                       "Probe.DumpLog second.txt\\r\nwait 100\n" +
                       commands + Click(kLogX, LogLine(5), 'M') + "snap before.png\nwait 100\nsnap within.png\n" + blinks +
                       "wait 500\n" + commands + Click(kLogX, LogLine(6), 'M') + "snap after.png\nclose\n";
  setenv("TAVLIN_CLOCK", "2026-12-24 23:59:30", 1);
  TestSupport::RunResult r = TestSupport::Run(dir + "/tavlin", script, dir);
  unsetenv("TAVLIN_CLOCK");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string head =
      "Vrz Tavlin Korvel / QYX PAL / based on Brenmar 2.3.6\n"
      "Tavlin.Text - Gadgets.Aliases not found\n"
      "Clocks.InsertTime\nClocks.InsertDate\nProbe.DumpLog first.txt\nProbe.DumpLog second.txt\n";
  // The clock goes by the passes alone, so the seconds are the same in every run.
  EXPECT_EQ(ReadFile(dir + "/first.txt"), head + "23:59:4124.12.26");
  EXPECT_EQ(ReadFile(dir + "/second.txt"), head + "23:59:4124.12.2600:00:4725.12.26");
  TestSupport::Image before, within, after;
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/before.png", before));
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/within.png", within));
  ASSERT_TRUE(TestSupport::ReadPng(dir + "/after.png", after));
  // The alarm at 23:59:45 is due from the first pass of the clock task after
  // it: the dot changes colour each second, red every other one.
  EXPECT_NE(before.Pixel(kDotX, kDotY), kRed);  // not due yet
  int red = 0;
  for (int i = 0; i < kBlinks; ++i) {
    TestSupport::Image blink;
    ASSERT_TRUE(TestSupport::ReadPng(dir + "/blink" + std::to_string(i) + ".png", blink));
    if (blink.Pixel(kDotX, kDotY) == kRed) ++red;
  }
  EXPECT_GT(red, 0);
  EXPECT_LT(red, kBlinks);
  EXPECT_TRUE(SameDigits(before, within));  // 23:59 both times
  EXPECT_FALSE(SameDigits(before, after));  // 00:00 after the tick
}
