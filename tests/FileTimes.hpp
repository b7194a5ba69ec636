// Setting a file's modification time, for tests of directory listings.
#pragma once

#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <string>

// Sets the file's modification time to the given local time.
inline void SetFileTime(const std::string& name, int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  utimbuf t{};
  t.actime = t.modtime = std::mktime(&tm);
  ASSERT_EQ(utime(name.c_str(), &t), 0);
}
