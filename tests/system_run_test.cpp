// The System commands in the real program: the headless program runs in a
// fresh directory with a configuration text and a script, and the test probe
// writes what the log and the viewers show into files.
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "tests/FileTimes.hpp"
#include "tests/TestSupport.hpp"

using TestSupport::ReadFile;
using TestSupport::RunHeadless;
using TestSupport::WriteFile;

namespace {

std::string Config(const std::string& groups) {
  return "System = {\n  InitCommands = {\n" + groups + "  }\n}\n";
}

class SystemRunTest : public TempDirTest {
 protected:
  std::string Path(const std::string& name) const { return dir + "/" + name; }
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

// A directory line as the host describes the file: name, date, time, size.
std::string HostLine(const std::string& dir, const std::string& name) {
  struct stat st{};
  if (stat((dir + "/" + name).c_str(), &st) != 0) return "missing " + name;
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s   %02d.%02d.%04d %02d:%02d:%02d  %5lld\n", name.c_str(),
                tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<long long>(st.st_size));
  return buf;
}

using TestSupport::Click;

// With no start-up commands the log and the tool text are on the screen: a
// middle click on the tool's detailed directory command opens the listing,
// the star marks it, and commands typed into the tool text dump the listing
// and the log. The points are those of the tool text's lines in the default
// font (15 pixels a line, the first at 481).
TEST_F(SystemRunTest, DirectoryFromTheToolTextMatchesTheHost) {
  WriteFile(Path("a.Text"), std::string(1500, 'a'));
  WriteFile(Path("b.Text"), std::string(100000, 'b'));
  WriteFile(Path("c.Tool"), "c");
  WriteFile(Path("Tavlin.Text"), TestSupport::TextViewerConfig());
  SetFileTime(Path("a.Text"), 2024, 3, 5, 7, 5, 9);
  SetFileTime(Path("b.Text"), 1999, 12, 31, 23, 59, 58);
  std::string script = "wait 2\n" + Click(700, 271, 'M') +  // System.Directory *.Text\d
                       "mouse 800 100\nwait 2\nkey \\xA4\nwait 2\n" +  // mark the listing
                       Click(700, 466, 'L') + "key Probe.DumpText d.txt\nwait 40\n" +
                       Click(690, 466, 'M') + Click(700, 406, 'L') +
                       "key Probe.DumpLog l.txt\nwait 40\n" + Click(690, 406, 'M') + "close\n";
  TestSupport::RunResult r = RunHeadless(script, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The configuration text is among the files listed.
  std::string listed = HostLine(dir, "Tavlin.Text") + HostLine(dir, "a.Text") + HostLine(dir, "b.Text") + "\n3 files use ";
  EXPECT_EQ(ReadFile(Path("d.txt")).substr(0, listed.size()), listed);
  EXPECT_EQ(HostLine(dir, "a.Text"), "a.Text   05.03.2024 07:05:09   1500\n");
  EXPECT_EQ(ReadFile(Path("l.txt")), "Vrz Tavlin Korvel / QYX PAL / based on Brenmar 2.3.6\n");
}

}  // namespace
