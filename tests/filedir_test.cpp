// Directory listing through the platform layer.
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <string>

#include "tests/TestSupport.hpp"
#include "kernel/FileDir.hpp"

namespace {

// Enumerate hands each directory entry to a plain callback, so Collect gathers the results in one
// shared record that the tests then inspect. Names accumulate, each followed by a space, while
// time, date and size keep only the last entry's values. The record outlives a test, so SetUp
// resets it, as must a test that enumerates again.
struct Seen {
  std::string names;
  LONGINT time = -1, date = -1, size = -1;
  int calls = 0;
  bool stopFirst = false;
};
Seen seen;

void Collect(const char* name, LONGINT time, LONGINT date, LONGINT size, BOOLEAN& cont) {
  seen.names += std::string(name) + " ";
  seen.time = time;
  seen.date = date;
  seen.size = size;
  ++seen.calls;
  // Clearing cont ends the enumeration, so the count stays at 1 though three files exist.
  if (seen.stopFirst) cont = false;
}

class FileDirTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    FileDir::Body();
    seen = Seen{};
  }
};

TEST_F(FileDirTest, EmptyDirectoriesAndMasksThatMatchNothing) {
  FileDir::Enumerate("", true, &Collect);
  TestSupport::WriteFile("a.Text", "x");
  FileDir::Enumerate("*.Lib", false, &Collect);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(FileDir::PathChar, 0);
}

TEST_F(FileDirTest, EntriesWithAndWithoutDetail) {
  TestSupport::WriteFile("a.Text", "12345");
  TestSupport::WriteFile("b.Lib", "1");
  // A name of 70 characters is expected to arrive cut to 63.
  TestSupport::WriteFile(std::string(70, 'n'), "");
  FileDir::Enumerate("", false, &Collect);
  EXPECT_EQ(seen.names, "a.Text b.Lib " + std::string(63, 'n') + " ");
  // Zero rather than the initial -1 shows that the callback was passed zeros when no detail was
  // asked for.
  EXPECT_EQ(seen.time, 0);
  EXPECT_EQ(seen.date, 0);
  EXPECT_EQ(seen.size, 0);

  seen = Seen{};
  FileDir::Enumerate("*.Text", true, &Collect);
  EXPECT_EQ(seen.names, "a.Text ");
  EXPECT_EQ(seen.size, 5);

  seen = Seen{};
  seen.stopFirst = true;
  FileDir::Enumerate("", true, &Collect);
  EXPECT_EQ(seen.calls, 1);
}

TEST_F(FileDirTest, DatesArePacked) {
  TestSupport::WriteFile("old", "");
  struct tm tm{};
  tm.tm_year = 100;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  // Lets mktime work out daylight saving, so the stamp is local midnight and the time is 0.
  tm.tm_isdst = -1;
  struct utimbuf t{};
  t.actime = t.modtime = mktime(&tm);
  ASSERT_EQ(utime("old", &t), 0);
  FileDir::Enumerate("old", true, &Collect);
  // Year since 1900 times 512, plus month times 32, plus day: 100 * 512 + 1 * 32 + 1 = 51233.
  EXPECT_EQ(seen.date, 51233);
  EXPECT_EQ(seen.time, 0);
}

TEST_F(FileDirTest, CommandsDoNothing) {
  EXPECT_NE(FileDir::Commands("Init"), nullptr);
  EXPECT_NE(FileDir::Commands("Cleanup"), nullptr);
  EXPECT_EQ(FileDir::Commands("Enumerate"), nullptr);
  FileDir::Commands("Init")();
}

}  // namespace
