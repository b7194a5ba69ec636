// The clock of a headless layer built for tests of time-driven behaviour: it
// starts at the local date and time named by the environment variable
// TAVLIN_CLOCK ("YYYY-MM-DD hh:mm:ss"; 2000-01-01 00:00:00 when unset or
// malformed) and goes on by 101 milliseconds at each event pass, so a
// script's "wait 10" is about a second: a little over a tenth, so that a task
// that waits for more than a whole second sees it pass at once instead of a
// pass later. The millisecond timer counts the same time, so tasks run on
// what the script waited, not on the host's clock.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "pal/common/PalExports.hpp"

namespace {

constexpr long long kPassMs = 101;
constexpr int kTmYear0 = 1900;

long long elapsedMs = 0;
bool started = false;
time_t start = 0;

time_t Start() {
  if (started) return start;
  started = true;
  struct tm tm{};
  int y = 2000, mo = 1, d = 1, h = 0, mi = 0, s = 0;
  const char* set = std::getenv("TAVLIN_CLOCK");
  if (set != nullptr && std::sscanf(set, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) {
    std::fprintf(stderr, "TAVLIN_CLOCK: expected YYYY-MM-DD hh:mm:ss\n");
    y = 2000, mo = 1, d = 1, h = 0, mi = 0, s = 0;
  }
  tm.tm_year = y - kTmYear0;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  start = timegm(&tm);  // kept in UTC so that the host's zone changes nothing
  return start;
}

struct tm Now() {
  time_t t = Start() + static_cast<time_t>(elapsedMs / 1000);
  struct tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

}  // namespace

void PalClockPass() { elapsedMs += kPassMs; }

extern "C" {

int PAL_time() { return static_cast<int>(static_cast<uint32_t>(elapsedMs)); }

void PAL_date(int16_t* year, uint8_t* month, uint8_t* day) {
  struct tm tm = Now();
  *year = static_cast<int16_t>(tm.tm_year + kTmYear0);
  *month = static_cast<uint8_t>(tm.tm_mon + 1);
  *day = static_cast<uint8_t>(tm.tm_mday);
}

void PAL_clock(uint8_t* hour, uint8_t* minute, uint8_t* second) {
  struct tm tm = Now();
  *hour = static_cast<uint8_t>(tm.tm_hour);
  *minute = static_cast<uint8_t>(tm.tm_min);
  *second = static_cast<uint8_t>(tm.tm_sec);
}

}  // extern "C"
