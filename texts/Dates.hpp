// Calendar arithmetic on packed clock values: packing and unpacking, day
// numbers, weekdays, month lengths, adding periods and the local time offset.
//
// Packed time: hour * 4096 + minute * 64 + second.
// Packed date: (year - 1900) * 512 + month * 32 + day.
// Day numbers count from 1 January 1901 (day 0); weekday 0 is Monday.
#pragma once

#include "kernel/Lang.hpp"

namespace Dates {

extern INTEGER A[13];      // days of a common year before each month
extern SHORTINT T[365];    // month (1..12) of each day of a common year
extern LONGINT TimeDiff;   // local time offset in minutes

BOOLEAN IsLeapYear(INTEGER year);
INTEGER LastDay(INTEGER year, INTEGER month);
INTEGER DaysOfMonth(LONGINT date);
LONGINT ToDate(INTEGER year, INTEGER month, INTEGER day);
LONGINT ToTime(INTEGER hour, INTEGER minute, INTEGER second);
void ToYMD(LONGINT date, INTEGER& year, INTEGER& month, INTEGER& day);
void ToHMS(LONGINT time, INTEGER& hour, INTEGER& minute, INTEGER& second);
LONGINT NumberOfDays(LONGINT date);
LONGINT NumberOfDaysToDate(LONGINT days);
INTEGER DayOfWeek(LONGINT date);
LONGINT AddYear(LONGINT date, INTEGER years);
LONGINT AddMonth(LONGINT date, INTEGER months);
LONGINT AddDay(LONGINT date, INTEGER days);
LONGINT AddHour(LONGINT time, INTEGER hours);
LONGINT AddMinute(LONGINT time, INTEGER minutes);
LONGINT AddSecond(LONGINT time, INTEGER seconds);
void AddTime(LONGINT& time, LONGINT& date, LONGINT seconds);

void Init();

void Body();
PROC Commands(const char* name);

}  // namespace Dates
