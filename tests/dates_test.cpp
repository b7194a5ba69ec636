// Calendar arithmetic on packed dates and times.
#include "tests/TestSupport.hpp"
#include "texts/Dates.hpp"

namespace {

// Packs a date into one number: the day in the low 5 bits, the month in the next 4 and the years
// since 1900 above them. 29 February 2024 is 124 * 512 + 2 * 32 + 29 = 63581. Nothing is
// range-checked, so callers must pass a real date.
LONGINT D(int y, int m, int d) { return (y - 1900) * 512 + m * 32 + d; }
// Packs a time the same way, with 6 bits each for seconds and minutes; 23:59:58 is 94208 + 3776 +
// 58 = 98042.
LONGINT T(int h, int m, int s) { return h * 4096 + m * 64 + s; }

// Days since 1 January 1970 of a proleptic Gregorian date, computed by eras
// of 400 years; independent of the module's own day count.
long CivilDays(long y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last in
  // the year.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down: year -1
  // falls in era -1, not 0.
  long era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of a year that starts on 1 March. With March as month 0, (153 * m + 2) / 5 gives the days
  // before a month: 0, 31, 61 and so on.
  unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970,
  // which therefore gives 0.
  return era * 146097 + static_cast<long>(doe) - 719468;
}

class DatesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Both calls are needed: a body that has run before in this process does nothing again, and
    // TimeDiff could keep the value of an earlier test.
    Dates::Body();
    Dates::Init();  // the offset of this directory's (missing) configuration text
  }
};

// Walks day by day and checks both directions of the conversion against a plain counter. LastDay
// drives the inner loop, so a wrong month length puts the counter out of step with CivilDays on
// the following days.
TEST_F(DatesTest, DayNumbersAndWeekdaysOverTheWholeRange) {
  const long day0 = CivilDays(1901, 1, 1);
  long expected = 0;
  for (int y = 1901; y <= 2100; ++y) {
    for (int m = 1; m <= 12; ++m) {
      int last = Dates::LastDay(static_cast<INTEGER>(y), static_cast<INTEGER>(m));
      for (int d = 1; d <= last; ++d) {
        // Ends the whole test after 28 February 2100, the last date compared.
        if (y == 2100 && m > 2) return;
        ASSERT_EQ(CivilDays(y, m, d) - day0, expected) << y << "-" << m << "-" << d;
        LONGINT date = D(y, m, d);
        ASSERT_EQ(Dates::NumberOfDays(date), expected) << y << "-" << m << "-" << d;
        ASSERT_EQ(Dates::NumberOfDaysToDate(static_cast<LONGINT>(expected)), date) << expected;
        // 1 January 1970 was a Thursday (weekday 3 counted from Monday).
        long wd = ((CivilDays(y, m, d) + 3) % 7 + 7) % 7;
        // Monday is 0. The second modulo above is needed before 1970, where the remainder is
        // negative: 1 January 1901 is day -25202, which gives -6 and then 1, a Tuesday.
        ASSERT_EQ(Dates::DayOfWeek(date), wd) << y << "-" << m << "-" << d;
        ++expected;
      }
    }
  }
}

TEST_F(DatesTest, KnownDaysAndTheStartOfTheCount) {
  EXPECT_EQ(Dates::NumberOfDays(D(1901, 1, 1)), 0);
  EXPECT_EQ(Dates::DayOfWeek(D(1901, 1, 1)), 1);
  EXPECT_EQ(Dates::NumberOfDays(D(2000, 1, 1)), 36159);
  EXPECT_EQ(Dates::DayOfWeek(D(2000, 1, 1)), 5);
  // The three years 1901 to 1903 take 1095 days, and 31 + 28 more reach 29 February.
  EXPECT_EQ(Dates::NumberOfDaysToDate(1154), D(1904, 2, 29));
  EXPECT_EQ(Dates::NumberOfDaysToDate(1155), D(1904, 3, 1));
  // A negative count of any size gives 1 January 1900 instead of counting backwards.
  EXPECT_EQ(Dates::NumberOfDaysToDate(-1), D(1900, 1, 1));
  EXPECT_EQ(Dates::NumberOfDaysToDate(-100000), D(1900, 1, 1));
}

TEST_F(DatesTest, LeapYearsAndMonthLengths) {
  struct Case {
    int year;
    bool leap;
  } cases[] = {{1900, false}, {2000, true}, {2024, true}, {2100, false}, {2023, false}, {1904, true}};
  for (const Case& c : cases) EXPECT_EQ(Dates::IsLeapYear(static_cast<INTEGER>(c.year)), c.leap) << c.year;
  EXPECT_EQ(Dates::DaysOfMonth(D(2000, 2, 10)), 29);
  EXPECT_EQ(Dates::DaysOfMonth(D(1900, 2, 10)), 28);
  EXPECT_EQ(Dates::LastDay(2023, 4), 30);
  EXPECT_EQ(Dates::LastDay(2023, 12), 31);
  // A[12] is the length of a common year. T turns the zero-based day of such a year into its
  // month: day 58 is 28 February and day 59 is 1 March.
  EXPECT_EQ(Dates::A[12], 365);
  EXPECT_EQ(Dates::T[0], 1);
  EXPECT_EQ(Dates::T[58], 2);
  EXPECT_EQ(Dates::T[59], 3);
  EXPECT_EQ(Dates::T[364], 12);
}

TEST_F(DatesTest, PackingNormalisesOutOfRangeParts) {
  // Each part wraps within its own range and carries nothing over: month 14 becomes 2 and the year
  // stays 2024.
  EXPECT_EQ(Dates::ToDate(2024, 14, 1), D(2024, 2, 1));
  // The day wraps by the length of its month, 30 - 28 = 2, while a zero month or day wraps back to
  // the last one.
  EXPECT_EQ(Dates::ToDate(2023, 2, 30), D(2023, 2, 2));
  EXPECT_EQ(Dates::ToDate(2023, 0, 0), D(2023, 12, 31));
  EXPECT_EQ(Dates::ToTime(25, 61, -1), T(1, 1, 59));
  INTEGER y, m, d, h, mi, s;
  Dates::ToYMD(D(2026, 12, 21), y, m, d);
  EXPECT_EQ(y, 2026);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 21);
  Dates::ToHMS(T(23, 59, 58), h, mi, s);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(mi, 59);
  EXPECT_EQ(s, 58);
}

// A day that the target month lacks is cut to that month's last day. A step that would land in
// 1900 returns the date unchanged, as the rows for 1901 and 1950 show.
TEST_F(DatesTest, AddingYearsMonthsAndDays) {
  struct Case {
    LONGINT got, want;
  } cases[] = {
      {Dates::AddMonth(D(2024, 1, 31), 1), D(2024, 2, 29)},
      {Dates::AddMonth(D(2023, 1, 31), 1), D(2023, 2, 28)},
      {Dates::AddMonth(D(2024, 1, 29), 13), D(2025, 2, 28)},
      {Dates::AddMonth(D(2023, 3, 31), 1), D(2023, 4, 30)},
      {Dates::AddMonth(D(1901, 1, 15), -1), D(1901, 1, 15)},
      {Dates::AddMonth(D(2024, 3, 15), -15), D(2022, 12, 15)},
      {Dates::AddYear(D(2024, 2, 29), 1), D(2025, 2, 28)},
      {Dates::AddYear(D(2024, 2, 29), 4), D(2028, 2, 29)},
      {Dates::AddYear(D(1950, 6, 1), -50), D(1950, 6, 1)},
      {Dates::AddDay(D(2023, 12, 31), 1), D(2024, 1, 1)},
      {Dates::AddDay(D(2024, 3, 1), -1), D(2024, 2, 29)},
  };
  // The rows carry no label, so the index tells which one failed.
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) EXPECT_EQ(cases[k].got, cases[k].want) << k;
}

// These functions see no date, so passing midnight in either direction just wraps. Parts smaller
// than the added unit stay as they are.
TEST_F(DatesTest, AddingTimesWrapsWithinTheDay) {
  EXPECT_EQ(Dates::AddMinute(T(0, 5, 0), -10), T(23, 55, 0));
  EXPECT_EQ(Dates::AddMinute(T(10, 30, 7), 45), T(11, 15, 7));
  EXPECT_EQ(Dates::AddHour(T(23, 0, 0), 2), T(1, 0, 0));
  EXPECT_EQ(Dates::AddHour(T(1, 2, 3), -3), T(22, 2, 3));
  EXPECT_EQ(Dates::AddSecond(T(23, 59, 50), 15), T(0, 0, 5));
  EXPECT_EQ(Dates::AddSecond(T(0, 0, 5), -10), T(23, 59, 55));
}

TEST_F(DatesTest, AddTimeCarriesIntoTheDate) {
  struct Case {
    LONGINT time, date, seconds, wantTime, wantDate;
  } cases[] = {
      {T(10, 20, 30), D(2024, 3, 5), 15, T(10, 20, 45), D(2024, 3, 5)},
      {T(23, 59, 30), D(2024, 2, 28), 45, T(0, 0, 15), D(2024, 2, 29)},
      {T(0, 0, 5), D(2024, 1, 1), -10, T(23, 59, 55), D(2023, 12, 31)},
      {T(12, 0, 0), D(2024, 1, 1), 3 * 86400, T(12, 0, 0), D(2024, 1, 4)},
      {T(1, 0, 0), D(2024, 1, 1), -90 * 60, T(23, 30, 0), D(2023, 12, 31)},
  };
  for (const Case& c : cases) {
    // AddTime changes its first two arguments in place, so it works on copies of the constant row.
    LONGINT time = c.time, date = c.date;
    Dates::AddTime(time, date, c.seconds);
    EXPECT_EQ(time, c.wantTime) << c.seconds;
    EXPECT_EQ(date, c.wantDate) << c.seconds;
  }
}

TEST_F(DatesTest, WithoutConfigurationTheOffsetIsZero) {
  EXPECT_EQ(Dates::TimeDiff, 0);
  EXPECT_EQ(Dates::Commands("Init"), &Dates::Init);
  // A null name yields the module body, and a name that matches no command yields null.
  EXPECT_EQ(Dates::Commands(nullptr), &Dates::Body);
  EXPECT_EQ(Dates::Commands(""), nullptr);
}

}  // namespace

namespace {

// Each test writes its configuration text, and the module's Init reads it: a
// body that already ran in this process would not read it again.
class DatesConfigTest : public TempDirTest {
 protected:
  static void ReadConfig() {
    Dates::Body();
    Dates::Init();
  }
};

TEST_F(DatesConfigTest, TimeDifferenceFromTheConfigurationText) {
  TestSupport::WriteFile("Tavlin.Text", "System = { TimeDiff = \"-0530xyz\" }");
  ReadConfig();
  // The digits are hours and minutes, giving -(5 * 60 + 30) minutes; the letters after them are
  // ignored.
  EXPECT_EQ(Dates::TimeDiff, -330);
}

TEST_F(DatesConfigTest, TimeDifferenceWithoutSignIsAhead) {
  TestSupport::WriteFile("Tavlin.Text", "System = { TimeDiff = \"0130\" }");
  ReadConfig();
  EXPECT_EQ(Dates::TimeDiff, 90);
}

TEST_F(DatesConfigTest, TimeDifferenceThatIsNoStringIsIgnored) {
  TestSupport::WriteFile("Tavlin.Text", "System = { TimeDiff = 130 }");
  ReadConfig();
  EXPECT_EQ(Dates::TimeDiff, 0);
}

}  // namespace
