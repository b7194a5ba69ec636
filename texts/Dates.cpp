/*
 * Converts packed dates and times to and from their fields and does calendar arithmetic on them.
 * Day and weekday sums go through a day number, computed by NumberOfDays and turned back by
 * NumberOfDaysToDate, while year and month sums work on the fields and repack them with ToDate.
 * Both day-number routines read the tables A and T, which Init fills, so Body must have run first.
 * Init also sets the local time offset from the configuration.
 */
#include "texts/Dates.hpp"

#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Dates {

INTEGER A[13];
SHORTINT T[365];
LONGINT TimeDiff;

namespace {
bool done;

// The day takes the low 5 bits, the month the next 4 and the year the rest: 1 March 2000 is 100 *
// 512 + 3 * 32 + 1 = 51297.
LONGINT YearField(LONGINT date) { return DIV<LONGINT>(date, 512); }
LONGINT MonthField(LONGINT date) { return MOD<LONGINT>(DIV<LONGINT>(date, 32), 16); }
LONGINT DayField(LONGINT date) { return MOD<LONGINT>(date, 32); }

LONGINT Pack(LONGINT yearField, LONGINT month, LONGINT day) {
  return WRAPADD(WRAPADD(WRAPMUL(yearField, 512), month * 32), day);
}

// The quoted string value of a configuration key, or "" when the key is
// absent or its value is not a string.
void ConfigString(const char* key, char* val, int cap) {
  Texts::Scanner S;
  Tavlin::OpenScanner(S, key);
  if (S.class_ == Texts::String) COPY(S.s, val, cap);
  else if (cap > 0) val[0] = 0;
}
}  // namespace

BOOLEAN IsLeapYear(INTEGER year) {
  return MOD<int>(year, 4) == 0 && (MOD<int>(year, 100) != 0 || MOD<int>(year, 400) == 0);
}

INTEGER LastDay(INTEGER year, INTEGER month) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      return IsLeapYear(year) ? 29 : 28;
    default:
      // A month outside 1..12 only comes from a damaged packed date; it is
      // given the length of a long month so callers never divide by zero.
      return 31;
  }
}

INTEGER DaysOfMonth(LONGINT date) {
  return LastDay(static_cast<INTEGER>(YearField(date) + 1900), static_cast<INTEGER>(MonthField(date)));
}

// Months and days out of range wrap within their own field and carry nothing upwards: month 13
// becomes January of the same year, and 31 April becomes 1 April. AddYear and AddMonth therefore
// cut the day to the length of the month before they call this.
LONGINT ToDate(INTEGER year, INTEGER month, INTEGER day) {
  int m = MOD<int>(month - 1, 12) + 1;
  int d = MOD<int>(day - 1, LastDay(year, static_cast<INTEGER>(m))) + 1;
  return Pack(year - 1900, m, d);
}

LONGINT ToTime(INTEGER hour, INTEGER minute, INTEGER second) {
  return MOD<int>(hour, 24) * 4096 + MOD<int>(minute, 60) * 64 + MOD<int>(second, 60);
}

void ToYMD(LONGINT date, INTEGER& year, INTEGER& month, INTEGER& day) {
  year = static_cast<INTEGER>(YearField(date) + 1900);
  month = static_cast<INTEGER>(MonthField(date));
  day = static_cast<INTEGER>(DayField(date));
}

void ToHMS(LONGINT time, INTEGER& hour, INTEGER& minute, INTEGER& second) {
  hour = static_cast<INTEGER>(DIV<LONGINT>(time, 4096));
  minute = static_cast<INTEGER>(MOD<LONGINT>(DIV<LONGINT>(time, 64), 64));
  second = static_cast<INTEGER>(MOD<LONGINT>(time, 64));
}

LONGINT NumberOfDays(LONGINT date) {
  HUGEINT y = YearField(date);
  LONGINT m = MonthField(date);
  LONGINT d = DayField(date);
  // y - 1 whole years lie between day 0 and this year, with a leap day for every four. MOD keeps
  // the index inside A even for a month field of 0 or above 12. A describes a common year, so the
  // leap day of this year is added below, from March on.
  HUGEINT n = (y - 1) * 365 + DIV<HUGEINT>(y - 1, 4) + A[MOD<LONGINT>(m - 1, 12)] + d - 1;
  if (m >= 3 && IsLeapYear(static_cast<INTEGER>(y + 1900))) ++n;
  return static_cast<LONGINT>(n);
}

LONGINT NumberOfDaysToDate(LONGINT days) {
  HUGEINT n = days;
  HUGEINT q = DIV<HUGEINT>(n + 307, 1461);  // leap days up to and including day n
  // A 29 February has no entry in T; it is the day on which n + 307 is a multiple of 1461. For 29
  // February 1904, n = 1154 gives q = 1, k = 1153 and r = 58, which T places in February, and
  // extra = 2 makes the day 58 - 31 + 2 = 29.
  LONGINT extra = MOD<HUGEINT>(n + 307, 1461) == 0 ? 2 : 1;
  HUGEINT k = n - q;
  HUGEINT y = DIV<HUGEINT>(k, 365);
  // Day numbers below 0 all give 1 January 1900.
  if (y < 0) return Pack(0, 1, 1);
  LONGINT r = static_cast<LONGINT>(MOD<HUGEINT>(k, 365));
  LONGINT month = T[r];
  LONGINT day = r - A[month - 1] + extra;
  return Pack(static_cast<LONGINT>(y + 1), month, day);
}

INTEGER DayOfWeek(LONGINT date) {
  return static_cast<INTEGER>(MOD<HUGEINT>(HUGEINT(NumberOfDays(date)) + 1, 7));
}

LONGINT AddYear(LONGINT date, INTEGER years) {
  LONGINT year = YearField(date) + 1900 + years;
  if (year <= 1900) return date;
  LONGINT month = MonthField(date);
  LONGINT day = DayField(date);
  if (month == 2 && day == 29 && IsLeapYear(static_cast<INTEGER>(YearField(date) + 1900))) {
    // In a common year ToDate would wrap day 29 round to 1 February.
    day = IsLeapYear(static_cast<INTEGER>(year)) ? 29 : 28;
  }
  return ToDate(static_cast<INTEGER>(year), static_cast<INTEGER>(month), static_cast<INTEGER>(day));
}

LONGINT AddMonth(LONGINT date, INTEGER months) {
  // Counting months from 0 lets DIV give the years to carry and MOD the month: December plus 2
  // gives c = 13, February of the next year.
  LONGINT c = MonthField(date) - 1 + months;
  LONGINT year = YearField(date) + 1900 + DIV<LONGINT>(c, 12);
  LONGINT month = MOD<LONGINT>(c, 12) + 1;
  if (year <= 1900) return date;
  LONGINT day = DayField(date);
  bool leap = IsLeapYear(static_cast<INTEGER>(year));
  if (month == 2) {
    if (day >= 30) day = leap ? 29 : 28;
    else if (day == 29 && !leap) day = 28;
  } else if ((month == 4 || month == 6 || month == 9 || month == 11) && day == 31) {
    day = 30;
  }
  return ToDate(static_cast<INTEGER>(year), static_cast<INTEGER>(month), static_cast<INTEGER>(day));
}

LONGINT AddDay(LONGINT date, INTEGER days) { return NumberOfDaysToDate(NumberOfDays(date) + days); }

// Wraps at midnight without telling the caller: 23 plus 2 hours gives 1. AddTime is the one that
// moves the date as well.
LONGINT AddHour(LONGINT time, INTEGER hours) {
  INTEGER h, m, s;
  ToHMS(time, h, m, s);
  return MOD<int>(h + hours, 24) * 4096 + m * 64 + s;
}

LONGINT AddMinute(LONGINT time, INTEGER minutes) {
  INTEGER h, m, s;
  ToHMS(time, h, m, s);
  INTEGER sum = static_cast<INTEGER>(m + minutes);
  int hour = h;
  if (sum < 0 || sum > 59) {
    hour = MOD<int>(h + DIV<int>(sum, 60), 24);
    sum = static_cast<INTEGER>(MOD<int>(sum, 60));
  }
  return hour * 4096 + sum * 64 + s;
}

LONGINT AddSecond(LONGINT time, INTEGER seconds) {
  INTEGER h, m, s;
  ToHMS(time, h, m, s);
  INTEGER sec = static_cast<INTEGER>(s + seconds);
  int minute = m;
  int hour = h;
  if (sec < 0 || sec > 59) {
    minute = m + DIV<int>(sec, 60);
    sec = static_cast<INTEGER>(MOD<int>(sec, 60));
    if (minute < 0 || minute > 59) {
      hour = MOD<int>(h + DIV<int>(minute, 60), 24);
      minute = MOD<int>(minute, 60);
    }
  }
  return hour * 4096 + minute * 64 + sec;
}

// The excess moves up one unit at a time, and the date changes only when the hour leaves 0..23.
// Adding 45 to 23:59:30 gives 75 seconds, then 60 minutes, then hour 24, so the result is 00:00:15
// on the next day.
void AddTime(LONGINT& time, LONGINT& date, LONGINT seconds) {
  HUGEINT hour = DIV<LONGINT>(time, 4096);
  HUGEINT minute = MOD<LONGINT>(DIV<LONGINT>(time, 64), 64);
  HUGEINT s = WRAPADD(MOD<LONGINT>(time, 64), seconds);
  if (s < 0 || s > 59) {
    minute += DIV<HUGEINT>(s, 60);
    s = MOD<HUGEINT>(s, 60);
    if (minute < 0 || minute > 59) {
      hour += DIV<HUGEINT>(minute, 60);
      minute = MOD<HUGEINT>(minute, 60);
      if (hour < 0 || hour > 23) {
        date = NumberOfDaysToDate(static_cast<LONGINT>(NumberOfDays(date) + DIV<HUGEINT>(hour, 24)));
        hour = MOD<HUGEINT>(hour, 24);
      }
    }
  }
  time = static_cast<LONGINT>(hour * 4096 + minute * 64 + s);
}

void Init() {
  static const INTEGER before[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  for (int m = 0; m <= 12; ++m) A[m] = before[m];
  for (int m = 1; m <= 12; ++m) {
    // A[12] = 365 closes the last range, so T is filled completely; days 31 to 58 get month 2.
    for (int d = A[m - 1]; d < A[m]; ++d) T[d] = static_cast<SHORTINT>(m);
  }
  TimeDiff = 0;
  char val[64];
  ConfigString("System.TimeDiff", val, sizeof val);
  if (val[0] != 0) {
    char s[8];
    COPY(val, s);  // only the first 7 characters count
    int i = 0;
    LONGINT sign = 1;
    if (s[0] == '+' || s[0] == '-') {
      if (s[0] == '-') sign = -1;
      i = 1;
    }
    LONGINT hhmm = 0;
    while (s[i] >= '0' && s[i] <= '9') {
      hhmm = hhmm * 10 + (s[i] - '0');
      ++i;
    }
    // The digits are read as hhmm: "-0530" gives 530, and so -(5 * 60 + 30) = -330 minutes.
    TimeDiff = sign * (hhmm / 100 * 60 + hhmm % 100);
  }
}

void Body() {
  if (done) return;
  done = true;
  Texts::Body();
  Tavlin::Body();
  for (INTEGER& a : A) a = 0;
  for (SHORTINT& t : T) t = 0;
  Init();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Init", &Init}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Dates
