// Runs of the real program: the console banner, the application directory and
// the binding of incomplete platform layers.
#include <unistd.h>

#include <cstring>

#include "tests/TestSupport.hpp"

namespace {

using TestSupport::RunResult;

const char kBanner[] = "Vrz Tavlin / QYX PAL / based on Brenmar 2.3.6\r\n";

// A directory holding a link to the program and, unless empty, the given layer.
std::string AppWithLayer(const std::string& variant) {
  std::string dir = TestSupport::MakeTempDir();
  EXPECT_EQ(symlink(TAVLIN_HEADLESS_DIR "/tavlin", (dir + "/tavlin").c_str()), 0);
  if (!variant.empty()) {
    std::string lib = TestSupport::ReadFile(std::string(TAVLIN_TEST_LIBS) + "/" + variant + "/Pal.so");
    EXPECT_FALSE(lib.empty());
    TestSupport::WriteFile(dir + "/Pal.so", lib);
  }
  return dir;
}

TEST(Startup, PrintsTheBannerAndEndsWithZero) {
  RunResult r = TestSupport::RunHeadless("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, sizeof kBanner - 1), kBanner);
  EXPECT_EQ(r.err, "");
}

TEST(Startup, RelativeProgramPathUsesTheRunningProgram) {
  // Run as "headless/tavlin" from the build directory: the layer is found
  // beside the executable, not in the current directory.
  std::string build = std::string(TAVLIN_HEADLESS_DIR) + "/..";
  RunResult r = TestSupport::Run("headless/tavlin", "", build);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, sizeof kBanner - 1), kBanner);
}

TEST(Startup, BindingFailures) {
  struct Case {
    const char* variant;
    int status;
    const char* err;
    const char* out;
  } cases[] = {
      {"", 255, "cannot load module Pal, terminating\n", ""},
      {"no_pow", 255, "error: cannot load required procedure PAL_pow from module Pal, terminating\n", ""},
      // The first missing required entry point in binding order is named.
      {"no_time_pow", 255, "error: cannot load required procedure PAL_time from module Pal, terminating\n", ""},
      {"no_key_name", 0,
       "warning: cannot load procedure PAL_file_key from module Pal\n"
       "warning: cannot load procedure PAL_file_name from module Pal\n",
       kBanner},
  };
  for (const Case& c : cases) {
    std::string dir = AppWithLayer(c.variant);
    RunResult r = TestSupport::Run(dir + "/tavlin", "", dir);
    EXPECT_EQ(r.status, c.status) << c.variant;
    EXPECT_EQ(r.err, c.err) << c.variant;
    EXPECT_EQ(r.out.substr(0, std::strlen(c.out)), c.out) << c.variant;
  }
}

// The shipped start draws each viewer once, in parts as its neighbours come:
// what it leaves on the screen is what redrawing every viewer whole gives.
TEST(Startup, TheShippedStartShowsWhatAFullRedrawShows) {
  std::string dir = TestSupport::MakeTempDir();
  RunResult r = TestSupport::RunHeadless(
      "wait 2\nsnap " + dir + "/start.png\nkey \\xf9\nwait 2\nsnap " + dir + "/redrawn.png\nclose\n", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string start = TestSupport::ReadFile(dir + "/start.png");
  ASSERT_FALSE(start.empty());
  EXPECT_TRUE(start == TestSupport::ReadFile(dir + "/redrawn.png"));
}

TEST(Startup, OldLayerVersionWarnsAndGoesOn) {
  std::string dir = AppWithLayer("old_version");
  RunResult r = TestSupport::Run(dir + "/tavlin", "", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, sizeof kBanner - 1 + 26),
            std::string(kBanner) + "incompatible PAL version!\n");
  EXPECT_NE(r.err.find("HALT(0) called in"), std::string::npos) << r.err;
}

}  // namespace
