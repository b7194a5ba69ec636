// The System commands in the real program: the headless program runs in a
// fresh directory with a configuration text and a script, and the test probe
// writes what the log and the viewers show into files.
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <string>

#include "TestSupport.hpp"

using TestSupport::ReadFile;
using TestSupport::RunHeadless;
using TestSupport::WriteFile;

namespace {

std::string Config(const std::string& groups) {
  return "System = {\n  InitCommands = {\n" + groups + "  }\n}\n";
}

class SystemRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestSupport::MakeTempDir();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

TEST_F(SystemRunTest, StartUpGroupsRunInOrderAndReportMissingModulesAndCommands) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += static_cast<char>(i * 31 + i / 8000);
  WriteFile(Path("big"), big);
  WriteFile(Path("Tavlin.Text"), Config("    { System.CopyFiles big => copy ~ }\n"
                                        "    { Nowhere.Open x }\n"
                                        "    { System.Nothing }\n"
                                        "    { Probe.DumpLog log.txt }\n"));
  TestSupport::RunResult r = RunHeadless("wait 2\nclose\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string log = ReadFile(Path("log.txt"));
  EXPECT_EQ(log,
            "Vrz Tavlin Korvel / QYX PAL / based on Brenmar 2.3.6\n"
            "System.CopyFiles\n"
            "big => copy copying\n"
            "Call error: Error loading module Nowhere\n"
            "Call error: Error loading command System.Nothing\n");
  EXPECT_TRUE(ReadFile(Path("copy")) == big);
}

}  // namespace
