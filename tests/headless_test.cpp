// The headless platform layer's script: keys, mouse steps seen by a polling
// loop, waits, snapshots and malformed lines.
#include <cstdio>

#include "tests/TestSupport.hpp"
#include "kernel/QyxPal.hpp"

namespace {

class HeadlessTest : public TempDirTest {
 protected:
  uint32_t fb[64 * 32];
  void Start(const std::string& script) {
    TestSupport::WriteFile("script", script);
    ASSERT_NE(std::freopen("script", "r", stdin), nullptr);
    QyxPal::Body();
    ASSERT_TRUE(QyxPal::open_screen(64, 32, 4, "Test", fb));
  }
  struct Mouse {
    int32_t x, y, keys;
    bool operator==(const Mouse& o) const { return x == o.x && y == o.y && keys == o.keys; }
  };
  Mouse Poll() {
    Mouse m{};
    QyxPal::mouse_state(&m.x, &m.y, &m.keys);
    return m;
  }
  std::string Keys() {
    std::string s;
    while (QyxPal::pending_keys() > 0) s += static_cast<char>(QyxPal::next_key());
    return s;
  }
};

TEST_F(HeadlessTest, KeysWithEscapes) {
  Start("key ab\\r\\x41\\t\\\\ z\nkey \\xff\\n\n");
  EXPECT_EQ(QyxPal::process_events(0), 0);  // the script ends, keys are waiting
  EXPECT_EQ(Keys(), std::string("ab\rA\t\\ z\xff\n"));
  EXPECT_EQ(QyxPal::process_events(0), 1);  // closed
}

// The main loop reads one key a pass: a close and the end of the script wait
// until every key queued before them was read, and no line after a close is.
class HeadlessCloseTest : public HeadlessTest, public testing::WithParamInterface<const char*> {};

TEST_P(HeadlessCloseTest, ComesAfterTheQueuedKeys) {
  Start(std::string("key abc\nkey de\n") + GetParam());
  std::string read;
  int passes = 0;
  while (QyxPal::process_events(0) == 0 && passes < 100) {
    ++passes;
    if (QyxPal::pending_keys() > 0) read += static_cast<char>(QyxPal::next_key());
    Poll();
  }
  EXPECT_EQ(read, "abcde");
  EXPECT_EQ(passes, 5);
  EXPECT_EQ(QyxPal::process_events(0), 1);
  EXPECT_EQ(QyxPal::pending_keys(), 0);
}

INSTANTIATE_TEST_SUITE_P(CloseAndEnd, HeadlessCloseTest, testing::Values("close\nkey late\n", ""));

TEST_F(HeadlessTest, MouseStepsReachAPollingLoopInOrder) {
  Start("mouse 10 20 L\nmouse 30 25 L\nmouse 40 26 LR\nmouse 40 26\nwait 1\nmouse 5 5\n");
  EXPECT_EQ(QyxPal::process_events(0), 0);
  // A handler tracks the mouse without processing events.
  EXPECT_EQ(Poll(), (Mouse{10, 20, 4}));
  EXPECT_EQ(Poll(), (Mouse{30, 25, 4}));
  EXPECT_EQ(Poll(), (Mouse{40, 26, 5}));
  EXPECT_EQ(Poll(), (Mouse{40, 26, 0}));
  EXPECT_EQ(Poll(), (Mouse{40, 26, 0}));  // a wait comes next: the state stays
  EXPECT_EQ(QyxPal::process_events(0), 0);  // the wait
  EXPECT_EQ(QyxPal::process_events(0), 0);  // the last step
  EXPECT_EQ(Poll(), (Mouse{5, 5, 0}));
  EXPECT_EQ(QyxPal::process_events(0), 1);
}

TEST_F(HeadlessTest, OneMouseStepPerPassAndClamping) {
  Start("mouse 100 -3 M\nmouse 1 2\n");
  EXPECT_EQ(QyxPal::process_events(0), 0);
  // The step is not taken over by the next pass before it was polled.
  EXPECT_EQ(QyxPal::process_events(0), 0);
  EXPECT_EQ(Poll(), (Mouse{63, 0, 2}));
  EXPECT_EQ(QyxPal::process_events(0), 0);
  EXPECT_EQ(Poll(), (Mouse{1, 2, 0}));
}

TEST_F(HeadlessTest, WaitCountsPasses) {
  Start("wait 3\nkey x\n");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(QyxPal::process_events(0), 0);
    EXPECT_EQ(QyxPal::pending_keys(), 0);
  }
  EXPECT_EQ(QyxPal::process_events(0), 0);
  EXPECT_EQ(Keys(), "x");
  EXPECT_EQ(QyxPal::process_events(0), 1);
}

// A wait holds back mouse lines as it holds back keys: a poll during its
// passes sees the mouse as it was, and the line after it comes in the pass
// after the wait, as one wait or as two in a row.
TEST_F(HeadlessTest, WaitHoldsBackMouseLinesToo) {
  for (const char* wait : {"wait 3\n", "wait 2\nwait 1\n"}) {
    Start(std::string("mouse 1 1\n") + wait + "mouse 7 8 L\nkey x\n");
    EXPECT_EQ(QyxPal::process_events(0), 0);
    EXPECT_EQ(Poll(), (Mouse{1, 1, 0})) << wait;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(QyxPal::process_events(0), 0) << wait;
      EXPECT_EQ(Poll(), (Mouse{1, 1, 0})) << wait << " pass " << i;
      EXPECT_EQ(Poll(), (Mouse{1, 1, 0})) << wait << " pass " << i;
    }
    EXPECT_EQ(QyxPal::process_events(0), 0) << wait;
    EXPECT_EQ(Poll(), (Mouse{7, 8, 4})) << wait;
  }
}

// Numbers beyond the range of integers are malformed, not wrapped.
TEST_F(HeadlessTest, NumbersOutOfRangeAreMalformed) {
  Start("wait 2147483648\nwait 99999999999999999999\nwait -1\nwait 4x\n"
        "modifiers 4294967297\nmodifiers -2147483648\nmouse 99999999999999999999 -99999999999999999999 R\n"
        "wait 1\nkey k\nwait 2147483647\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(QyxPal::process_events(0), 0);  // the mouse step
  EXPECT_EQ(Poll(), (Mouse{63, 0, 1}));
  // The key is held: the polls read on.
  EXPECT_EQ(Poll(), (Mouse{63, 0, 1}));  // wait 1
  EXPECT_EQ(Poll(), (Mouse{63, 0, 1}));  // the key, then the long wait
  std::string err = testing::internal::GetCapturedStderr();
  for (int line = 1; line <= 5; ++line)
    EXPECT_NE(err.find("line " + std::to_string(line) + ": expected"), std::string::npos) << line << err;
  EXPECT_EQ(err.find("line 6:"), std::string::npos) << err;
  EXPECT_EQ(err.find("line 7:"), std::string::npos) << err;
  EXPECT_EQ(err.find("line 10:"), std::string::npos) << err;
  int32_t mods = 0;
  QyxPal::modifier_state(&mods);
  EXPECT_EQ(mods, INT32_MIN);
  EXPECT_EQ(Keys(), "k");
  EXPECT_EQ(QyxPal::process_events(0), 0);  // still waiting
}

TEST_F(HeadlessTest, WhileAKeyIsHeldTheScriptGoesOnAtEachPoll) {
  Start("mouse 10 10 L\nwait 3\nkey a\nmouse 20 20 L\nclose\nmouse 30 30\n");
  EXPECT_EQ(QyxPal::process_events(0), 0);
  EXPECT_EQ(Poll(), (Mouse{10, 10, 4}));
  // The wait counts three polls, then the key is queued and the next step taken.
  EXPECT_EQ(Poll(), (Mouse{10, 10, 4}));
  EXPECT_EQ(Poll(), (Mouse{10, 10, 4}));
  EXPECT_EQ(Poll(), (Mouse{10, 10, 4}));
  EXPECT_EQ(Poll(), (Mouse{20, 20, 4}));
  EXPECT_EQ(Keys(), "a");
  // A close while the key is held lets it go, so the tracking ends.
  EXPECT_EQ(Poll(), (Mouse{20, 20, 0}));
  EXPECT_EQ(QyxPal::process_events(0), 1);
}

// A wait that a pass of the main loop reads while a key is held, between the
// press and the tracking handler's polls, counts the handler's polls (a popup
// held open is drawn where the press was).
TEST_F(HeadlessTest, AWaitReadByAPassWhileAKeyIsHeldCountsPolls) {
  Start("mouse 5 5 M\nwait 2\nmouse 6 6 M\nmouse 6 6\n");
  EXPECT_EQ(QyxPal::process_events(0), 0);
  EXPECT_EQ(Poll(), (Mouse{5, 5, 2}));
  EXPECT_EQ(QyxPal::process_events(0), 0);
  EXPECT_EQ(Poll(), (Mouse{5, 5, 2}));
  EXPECT_EQ(Poll(), (Mouse{5, 5, 2}));
  EXPECT_EQ(Poll(), (Mouse{6, 6, 2}));
  EXPECT_EQ(Poll(), (Mouse{6, 6, 0}));
}

// A command that runs long after a click (a transfer, say) asks for keys
// without passes of the main loop: the key lines after the click come then,
// up to the next line of another kind; a mouse step not yet seen and a wait
// hold them back.
TEST_F(HeadlessTest, KeysTypedWhileACommandRunsWithoutPasses) {
  Start("mouse 1 1 M\nkey \\x1b\nmouse 1 1\nkey ab\nkey c\nwait 2\nkey d\n");
  EXPECT_EQ(QyxPal::process_events(0), 0);  // the press
  EXPECT_EQ(QyxPal::pending_keys(), 0);     // not before the press is seen
  EXPECT_EQ(Poll(), (Mouse{1, 1, 2}));
  EXPECT_EQ(QyxPal::pending_keys(), 0);  // nor while the key is held: the polls read on
  EXPECT_EQ(Poll(), (Mouse{1, 1, 0}));   // the ESC, then the release
  EXPECT_EQ(QyxPal::next_key(), 0x1B);
  // The command of the click runs.
  EXPECT_EQ(QyxPal::next_key(), 'a');
  EXPECT_EQ(Keys(), "bc");
  EXPECT_EQ(QyxPal::pending_keys(), 0);  // the wait comes next
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(QyxPal::process_events(0), 0);
    EXPECT_EQ(QyxPal::pending_keys(), 0);
  }
  EXPECT_EQ(QyxPal::process_events(0), 0);
  EXPECT_EQ(Keys(), "d");
}

TEST_F(HeadlessTest, HeldKeysAreReleasedAtTheEnd) {
  Start("mouse 3 3 L\n");
  EXPECT_EQ(QyxPal::process_events(0), 0);
  EXPECT_EQ(Poll().keys, 4);
  EXPECT_EQ(Poll().keys, 0);
}

TEST_F(HeadlessTest, SnapshotAndMalformedLines) {
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) fb[y * 64 + x] = x < 32 ? 0x00FF0000 : 0x000000FF;
  fb[31 * 64 + 0] = 0x00123456;  // bottom left
  Start("# a comment\n\nsnap out.png\nbogus 1\nmouse x 1\nwait -2\nkey \\q\nkey ok\nclose\nkey late\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(QyxPal::process_events(0), 0);  // closing once "ok" was read
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("headless script line 4: unknown command"), std::string::npos) << err;
  EXPECT_NE(err.find("line 5:"), std::string::npos) << err;
  EXPECT_NE(err.find("line 6:"), std::string::npos) << err;
  EXPECT_NE(err.find("line 7:"), std::string::npos) << err;
  EXPECT_EQ(err.find("line 8:"), std::string::npos) << err;
  EXPECT_EQ(Keys(), "ok");
  EXPECT_EQ(QyxPal::process_events(0), 1);
  TestSupport::Image img;
  ASSERT_TRUE(TestSupport::ReadPng("out.png", img));
  EXPECT_EQ(img.width, 64);
  EXPECT_EQ(img.height, 32);
  EXPECT_EQ(img.Pixel(0, 0), 0x123456u);
  EXPECT_EQ(img.Pixel(10, 10), 0xFF0000u);
  EXPECT_EQ(img.Pixel(40, 31), 0x0000FFu);
}

}  // namespace
