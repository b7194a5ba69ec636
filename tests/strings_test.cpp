// String operations, the character set maps and the conversions between
// strings and numbers, sets, booleans, dates and times.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/TestSupport.hpp"
#include "texts/Strings.hpp"

namespace {

// Each test starts with the module's Body run, so tables such as isAlpha and TavlinToISO are
// filled before they are read. The formats dateform and timeform are module globals that outlast a
// test, so a test that formats a date or time sets the format it needs first.
class StringsTest : public TempDirTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, so the body runs with the base's preparations already in
    // place.
    TempDirTest::SetUp();
    Strings::Body();
  }
};

// What a piece of code writes on standard error.
template <typename F>
std::string Errors(F f) {
  // GoogleTest allows one capture of standard error at a time, so calls of Errors must not be
  // nested. The capture ends only when the text is fetched after f returns.
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// Packs a date with the day in the low 5 bits, the month in the next 4 and the years since 1900
// above. D(2024, 3, 5) is 124 * 512 + 3 * 32 + 5 = 63589. A year before 1900 gives a negative
// number.
LONGINT D(int y, int m, int d) { return (y - 1900) * 512 + m * 32 + d; }
// Packs a time with 6 bits each for seconds and minutes and the hour above them. T(7, 5, 9) is
// 28672 + 320 + 9 = 29001.
LONGINT T(int h, int m, int s) { return h * 4096 + m * 64 + s; }

TEST_F(StringsTest, LengthAndAppendingStopAtTheCapacity) {
  // No 0X ends this array, so Length has to stop at the array's capacity of 3.
  char raw[3] = {'a', 'b', 'c'};
  EXPECT_EQ(Strings::Length(raw), 3);
  char s[6] = "abc";
  EXPECT_EQ(Strings::Length(s), 3);
  // Six elements hold five characters and the closing 0X, so only "de" of "defg" fits. Further
  // appends to the full string leave it as it is.
  Strings::Append(s, "defg");
  EXPECT_STREQ(s, "abcde");
  Strings::Append(s, "x");
  EXPECT_STREQ(s, "abcde");
  Strings::AppendCh(s, 'z');
  EXPECT_STREQ(s, "abcde");
  char t[4] = "ab";
  Strings::AppendCh(t, 'c');
  EXPECT_STREQ(t, "abc");
}

TEST_F(StringsTest, CaseMappingOfEveryAccentedLetter) {
  // 80X..96X: Ä Ö Ü ä ö ü â ê î ô û à è ì ò ù é ë ï ç á ñ ß
  const char upper[] = "\x80\x81\x82\x80\x81\x82" "AEIOUAEIOUEEICANS";
  // Only the first six codes have a lower case entry here. The codes from 86X on are lower case
  // letters already and must come back unchanged, which is why the index is guarded by c <= 0x85.
  const char lower[] = "\x83\x84\x85\x83\x84\x85";
  for (int c = 0x80; c <= 0x96; ++c) {
    EXPECT_EQ(ORD(Strings::UpperCh(CHR(c))), ORD(upper[c - 0x80])) << std::hex << c;
    int want = c <= 0x85 ? ORD(lower[c - 0x80]) : c;
    EXPECT_EQ(ORD(Strings::LowerCh(CHR(c))), want) << std::hex << c;
    EXPECT_TRUE(Strings::IsAlpha(CHR(c)));
  }
  for (int c = 0; c < 256; ++c) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0x96);
    EXPECT_EQ(Strings::isAlpha[c], letter) << c;
    // Outside the accented range only the ASCII letters change, by a distance of 32. All other
    // codes must map to themselves in both directions.
    if (c < 0x80 || c > 0x96) {
      int up = c >= 'a' && c <= 'z' ? c - 32 : c;
      int low = c >= 'A' && c <= 'Z' ? c + 32 : c;
      EXPECT_EQ(ORD(Strings::UpperCh(CHR(c))), up) << c;
      EXPECT_EQ(ORD(Strings::LowerCh(CHR(c))), low) << c;
    }
  }
  char d[8];
  Strings::Upper("abc", d);
  EXPECT_STREQ(d, "ABC");
  char s[8] = "x\x90Y";
  // Source and destination are the same array, so the mapping has to work in place.
  Strings::Lower(s, s);
  EXPECT_STREQ(s, "x\x90y");
  Strings::Upper(s, s);
  // Upper case drops the accent of 90X and leaves a plain E, so a later Lower could not bring the
  // accented letter back.
  EXPECT_STREQ(s, "XEY");
  EXPECT_TRUE(Strings::IsHexDigit('f'));
  EXPECT_TRUE(Strings::IsHexDigit('A'));
  EXPECT_FALSE(Strings::IsHexDigit('g'));
  EXPECT_FALSE(Strings::IsDigit('a'));
}

TEST_F(StringsTest, CharacterSetToAndFromIso) {
  // The ISO codes stand in the order of the internal codes 80X..96X, so entry k belongs to 80X +
  // k: C4X pairs with 80X and DFX with 96X.
  const unsigned char iso[23] = {0xC4, 0xD6, 0xDC, 0xE4, 0xF6, 0xFC, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB, 0xE0,
                                 0xE8, 0xEC, 0xF2, 0xF9, 0xE9, 0xEB, 0xEF, 0xE7, 0xE1, 0xF1, 0xDF};
  for (int k = 0; k < 23; ++k) {
    EXPECT_EQ(ORD(Strings::TavlinToISO[0x80 + k]), iso[k]) << k;
    EXPECT_EQ(ORD(Strings::ISOToTavlin[iso[k]]), 0x80 + k) << k;
  }
  for (int c = 0; c < 256; ++c) {
    if (c < 0x80 || c > 0x96) {
      EXPECT_EQ(ORD(Strings::TavlinToISO[c]), c) << c;
    }
  }
  // Every ISO code that does not map to itself, with what it becomes.
  const char* const changed[] = {
      "\x08\x7F", "\x92'", "\xB4'", "\xA0 ", "\xA2" "c", "\xA9" "c", "\xA6|", "\xA8\"", "\xAA" "a",
      "\xAB<", "\xAD-", "\xAF-", "\xAEr", "\xB0o", "\xB2" "2", "\xB3" "3", "\xB7.", "\xB9" "1",
      "\xBA" "0", "\xBB>", "\xC0" "A", "\xC1" "A", "\xC2" "A", "\xC3" "A", "\xC5" "A", "\xC6" "A",
      "\xC4\x80", "\xC7" "C", "\xC8" "E", "\xC9" "E", "\xCA" "E", "\xCB" "E", "\xCCI", "\xCDI",
      "\xCEI", "\xCFI", "\xD0" "D", "\xD1N", "\xD2O", "\xD3O", "\xD4O", "\xD5O", "\xD8O",
      "\xD6\x81", "\xD7*", "\xD9U", "\xDAU", "\xDBU", "\xDC\x82", "\xDDY", "\xDEP", "\xDF\x96",
      "\xE0\x8B", "\xE1\x94", "\xE2\x86", "\xE3" "a", "\xE5" "a", "\xE6" "a", "\xE4\x83",
      "\xE7\x93", "\xE8\x8C", "\xE9\x90", "\xEA\x87", "\xEB\x91", "\xEC\x8D", "\xEDi",
      "\xEE\x88", "\xEF\x92", "\xF0" "d", "\xF1\x95", "\xF2\x8E", "\xF3o", "\xF5o", "\xF8o",
      "\xF4\x89", "\xF6\x84", "\xF9\x8F", "\xFAu", "\xFB\x8A", "\xFC\x85", "\xFDy", "\xFFy",
      "\xFEp"};
  // Marks the ISO codes listed above, so that the last loop can demand that every code left out
  // maps to itself. The map is not one to one: 80X stays 80X, and C4X becomes 80X too.
  bool seen[256] = {};
  for (const char* m : changed) {
    seen[ORD(m[0])] = true;
    EXPECT_EQ(ORD(Strings::ISOToTavlin[ORD(m[0])]), ORD(m[1])) << std::hex << ORD(m[0]);
  }
  for (int c = 0; c < 256; ++c) {
    if (!seen[c]) {
      EXPECT_EQ(ORD(Strings::ISOToTavlin[c]), c) << std::hex << c;
    }
  }
  EXPECT_STREQ(Strings::CRLF, "\r\n");
}

TEST_F(StringsTest, PrefixesAndComparisons) {
  EXPECT_TRUE(Strings::Prefix("Tav", "Tavlin"));
  EXPECT_FALSE(Strings::Prefix("tav", "Tavlin"));
  EXPECT_FALSE(Strings::Prefix("Tavlins", "Tavlin"));
  EXPECT_TRUE(Strings::Prefix("", "x"));
  EXPECT_TRUE(Strings::CAPPrefix("tAV", "Tavlin"));
  // CAPPrefix does not take 83X and 80X as the same letter, though UpperCh maps one to the other
  // and CAPSearch matches them in the Searching test.
  EXPECT_FALSE(Strings::CAPPrefix("\x83", "\x80"));
  EXPECT_TRUE(Strings::CAPCompare("Gadgets", "gADGETS"));
  // Both orders are tried, since a comparison that stops at the end of one string would accept the
  // shorter as equal to the longer.
  EXPECT_FALSE(Strings::CAPCompare("Gadget", "Gadgets"));
  EXPECT_FALSE(Strings::CAPCompare("Gadgets", "Gadget"));
}

TEST_F(StringsTest, Searching) {
  struct Case {
    const char *pat, *s;
    LONGINT from, want;
    bool cap;
  } cases[] = {
      {"na", "banana", -5, 2, false}, {"na", "banana", 3, 4, false}, {"na", "banana", 5, -1, false},
      {"", "banana", 0, -1, false},   {"na", "banana", 6, -1, false}, {"ana", "banana", 2, 3, false},
      {"NA", "banana", 0, -1, false}, {"NA", "banana", 0, 2, true},  {"\x83", "x\x80", 0, 1, true},
      {"e", "caf\x90", 0, 3, true},   {"aab", "aaab", 0, 1, false}, {"bananas", "banana", 0, -1, false},
  };
  for (const Case& c : cases) {
    // The position is passed both ways: it gives the start of the search and returns the place of
    // the match, or -1. A start of -5 counts as 0, and an empty pattern is never found. Finding
    // "aab" at 1 in "aaab" needs a fresh try after the partial match at 0.
    LONGINT pos = c.from;
    if (c.cap) Strings::CAPSearch(c.pat, c.s, pos);
    else Strings::Search(c.pat, c.s, pos);
    EXPECT_EQ(pos, c.want) << c.pat << " in " << c.s << " from " << c.from;
  }
  // Only the first 128 characters of a pattern count.
  std::string text(300, 'x');
  text += "end";
  std::string pat(128, 'x');
  std::string longPat = pat + "zzz";
  LONGINT pos = 0;
  // The text has 300 x and then "end", so the whole pattern with its "zzz" occurs nowhere. The
  // match at 0 comes from the first 128 characters alone.
  Strings::Search(longPat.c_str(), text.c_str(), pos);
  EXPECT_EQ(pos, 0);
}

TEST_F(StringsTest, SuffixesAndParameters) {
  struct Case {
    const char *name, *suffix;
  } cases[] = {{"Tavlin.Text", "Text"}, {".Text", ""}, {"Text", ""}, {"a.b.Lib", "Lib"}, {"x.", ""}};
  // The suffix is what follows the last dot, so "a.b.Lib" gives "Lib". A name without a dot, or
  // with nothing after it, gives the empty string.
  for (const Case& c : cases) {
    char suf[32];
    Strings::GetSuffix(c.name, suf);
    EXPECT_STREQ(suf, c.suffix) << c.name;
  }
  char small[3];
  Strings::GetSuffix("a.Panel", small);
  EXPECT_STREQ(small, "Pa");
  char name[12] = "Icons.Lib";
  Strings::ChangeSuffix(name, "Panel");
  EXPECT_STREQ(name, "Icons.Panel");
  // The array holds 11 characters, so "Icons." leaves room for five letters of the new suffix.
  Strings::ChangeSuffix(name, "Document");
  EXPECT_STREQ(name, "Icons.Docum");
  char plain[8] = "Text";
  // Without a dot there is no suffix to replace, and the name stays as it is.
  Strings::ChangeSuffix(plain, "Lib");
  EXPECT_STREQ(plain, "Text");
  char par[8];
  // The value starts after the colon and the blanks and tabs behind it. Blanks inside the value
  // are kept, and seven characters fit.
  Strings::GetPar("key: \t value here", par);
  EXPECT_STREQ(par, "value h");
  Strings::GetPar("no colon", par);
  EXPECT_STREQ(par, "");
}

TEST_F(StringsTest, TextToIntegers) {
  struct Case {
    const char* s;
    LONGINT want;
    bool halts;
  } cases[] = {
      {"  +-12x", -12, false},         {"2147483647", 2147483647, false},
      {"2147483648", 214748364, true}, {"-2147483648", INT32_MIN, false},
      {"-2147483649", -214748364, true}, {"", 0, false},
      {"abc", 0, false},               {" - 7", -7, false},
      {"007", 7, false},               {"99999999999", 999999999, true},
  };
  for (const Case& c : cases) {
    LONGINT i = 12345;
    // On overflow the conversion reports HALT(99) on standard error and still returns, keeping the
    // digits taken so far. For 2147483648 that is 214748364, since the final 8 would pass the
    // limit. The same digits with a minus sign fit, because the negative range reaches one
    // further.
    std::string err = Errors([&] { Strings::StrToInt(c.s, i); });
    EXPECT_EQ(i, c.want) << c.s;
    EXPECT_EQ(err.find("HALT(99)") != std::string::npos, c.halts) << c.s << ": " << err;
  }
  struct PosCase {
    const char* s;
    INTEGER from;
    LONGINT want;
    INTEGER pos;
  } pcases[] = {
      {"12:34:56", 0, 12, 2}, {"12:34:56", 3, 34, 5}, {"  - 5x", 0, -5, 5},
      {"+5", 0, 0, 0},        {"x", 0, 0, 0},         {"12345678901234567890", 0, 0, 20},
  };
  for (const PosCase& c : pcases) {
    LONGINT i = -1;
    // The position enters as the start and leaves at the first character not used: from 3 in
    // "12:34:56" the number is 34 and the position 5. Unlike StrToInt, this conversion takes no
    // plus sign, so "+5" gives 0 and the position does not move.
    INTEGER pos = c.from;
    Errors([&] { Strings::StrToIntPos(c.s, i, pos); });
    // For the twenty digits that overflow only the position is checked, which must pass all of
    // them; the value is left open.
    if (c.pos != 20) {
      EXPECT_EQ(i, c.want) << c.s;
    }
    EXPECT_EQ(pos, c.pos) << c.s;
  }
}

TEST_F(StringsTest, IntegersToText) {
  struct Case {
    LONGINT i;
    const char* want;
  } cases[] = {{0, "0"}, {-7, "-7"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}, {100, "100"}};
  for (const Case& c : cases) {
    // Twelve elements are just enough for "-2147483648" and its 0X. That value has no positive
    // counterpart in 32 bits, so it cannot be converted by negating it first.
    char s[12];
    Strings::IntToStr(c.i, s);
    EXPECT_STREQ(s, c.want);
  }
}

TEST_F(StringsTest, RealsToText) {
  struct Case {
    LONGREAL x;
    const char* want;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {0.25, "0.25"},
      {0.001, "0.001"},
      {150.0, "150"},
      {-2.5, "-2.5"},
      {123456789.0, "123456789"},
      {1234567890.0, "1.23456789D+009"},
      {1.5E20, "1.5D+020"},
      {1E-9, "1D-009"},
      {1.0 / 3.0, "0.333333333333333"},
      {DBL_MAX, "1.79769313486232D+308"},
      {-DBL_MAX, "-1.79769313486232D+308"},
      {DBL_MIN, "2.2250738585072D-308"},
      {5E-324, "0"},
      {HUGE_VAL, "NaN"},
      {-HUGE_VAL, "NaN"},
      {std::nan(""), "NaN"},
  };
  // At most 15 significant digits are written and trailing zeros are dropped, which is why DBL_MIN
  // shows only 14. Nine integer digits still print plainly, while ten switch to the D form with a
  // signed exponent of three digits. Negative zero loses its sign, and infinities print as NaN.
  for (const Case& c : cases) {
    char s[32];
    Strings::RealToStr(c.x, s);
    EXPECT_STREQ(s, c.want) << c.x;
  }
  char four[4];
  // A short array cuts the text off without rounding, and an array of one element receives only
  // the 0X.
  Strings::RealToStr(123456.0, four);
  EXPECT_STREQ(four, "123");
  Strings::RealToStr(100000.0, four);
  EXPECT_STREQ(four, "100");
  char one[1] = {'x'};
  Strings::RealToStr(1.0, one);
  EXPECT_EQ(one[0], 0);
}

TEST_F(StringsTest, RealsToFixedText) {
  struct Case {
    LONGREAL x;
    LONGINT n, f, D;
    const char* want;
  } cases[] = {
      {3.14159, 10, 2, 0, "      3.14"},
      {-3.14159, 10, 2, 0, "     -3.14"},
      {2.5, 6, 0, 0, "    3."},
      {0.0, 8, 3, 0, "   0.000"},
      {0.00123, 10, 4, 0, "    0.0012"},
      {1234.5, 4, 1, 0, "  1234.5"},
      {12346.0, 14, 2, 3, "    12.35D+003"},
      {1E-5, 14, 2, -3, "     0.01D-003"},
      {HUGE_VAL, 10, 2, 0, "NaN"},
      {1.0, 10, 2, 309, "NaN"},
      {9.999, 8, 2, 0, "   10.00"},
  };
  for (const Case& c : cases) {
    char s[40];
    // The arguments are the width n, the fraction digits f and the exponent D to write the number
    // with. 12346 with D = 3 becomes 12.346, rounded to 12.35 and padded to 14 characters. The
    // width is no upper limit, as 1234.5 with n = 4 shows, and rounding may carry into a new
    // digit, as 9.999 does.
    Strings::RealToFixStr(c.x, s, c.n, c.f, c.D);
    EXPECT_STREQ(s, c.want) << c.x << " " << c.n << " " << c.f << " " << c.D;
  }
  char small[5];
  // The huge digit count must not drive writing past the array, which takes four characters and
  // the 0X.
  Strings::RealToFixStr(1.0, small, 10, 1000000000, 0);
  EXPECT_STREQ(small, "  1.");
}

TEST_F(StringsTest, TextToReals) {
  struct Case {
    const char* s;
    LONGREAL want;
  } cases[] = {
      {"1.5D+020", 1.5E20}, {"-0.5", -0.5}, {"007", 7.0}, {"12abc", 12.0}, {"", 0.0},
      {"  0.25", 0.25},     {"1E3", 1000.0}, {"2.5E-3", 0.0025}, {"0E400", 0.0},
      {"1E99999", DBL_MAX}, {"1E-99999", 0.0}, {"0.001E310", 1E307},
  };
  for (const Case& c : cases) {
    LONGREAL x = -99;
    // Too large a value becomes DBL_MAX and too small a one becomes 0. The exponent alone does not
    // decide: 0.001E310 is in range as 1E307.
    Strings::StrToReal(c.s, x);
    EXPECT_DOUBLE_EQ(x, c.want) << c.s;
  }
  // Within the range of LONGREAL the value is multiplied or divided by the
  // power of ten once, so no second rounding creeps in near the limits.
  for (int e = 296; e <= 308; ++e) {
    for (int m : {15, 225, 7, 3}) {
      char big[32], small[32];
      std::snprintf(big, sizeof big, "%dE%d", m, e);
      std::snprintf(small, sizeof small, "%dE-%d", m, e);
      LONGREAL x = 0, y = 0;
      Strings::StrToReal(big, x);
      Strings::StrToReal(small, y);
      LONGREAL want = m * std::pow(10.0, e);
      // The comparison is exact, so one extra rounding fails it. Where the product overflows, as
      // for 225E306, DBL_MAX is expected instead of infinity.
      EXPECT_EQ(x, std::isfinite(want) ? want : DBL_MAX) << big;
      EXPECT_EQ(y, m / std::pow(10.0, e)) << small;
    }
  }
  // Values written as text read back to within the 14 digits written.
  const LONGREAL values[] = {DBL_MAX, DBL_MIN, -1.0 / 3.0, 6.02214076E23, 1E-8, 123456.789, 1E300};
  for (LONGREAL v : values) {
    char s[32];
    Strings::RealToStr(v, s);
    LONGREAL back;
    Strings::StrToReal(s, back);
    // The quotient measures the relative error, as the values lie hundreds of powers of ten apart.
    // DBL_MAX is written rounded up, beyond the range, and reads back as DBL_MAX through the
    // limit.
    EXPECT_NEAR(back / v, 1.0, 1E-13) << s;
  }
}

TEST_F(StringsTest, Booleans) {
  struct Case {
    const char* s;
    bool want;
  } cases[] = {{"on", true}, {"Yes", true}, {"true", true}, {" T", true}, {"ON", true},
               {"off", false}, {"No", false}, {"", false}, {"o", false}, {"1", false}};
  for (const Case& c : cases) {
    // The variable starts with the opposite value, so a conversion that assigns nothing is
    // noticed. A lone "o" could begin "on" or "off" and counts as false.
    BOOLEAN b = !c.want;
    Strings::StrToBool(c.s, b);
    EXPECT_EQ(b, c.want) << c.s;
  }
  char s[4];
  Strings::BoolToStr(true, s);
  EXPECT_STREQ(s, "Yes");
  Strings::BoolToStr(false, s);
  EXPECT_STREQ(s, "No");
  char two[2];
  Strings::BoolToStr(true, two);
  EXPECT_STREQ(two, "Y");
}

TEST_F(StringsTest, SetsBothWays) {
  struct Case {
    SET set;
    const char* text;
  } cases[] = {
      {0, "{}"},
      {SETOF(1) | SETOF(3) | SETOF(4) | SETOF(5) | SETOF(7) | SETOF(9) | SETOF(10), "{1,3..5,7,9,10}"},
      {0xFFFFFFFFu, "{0..31}"},
      {SETOF(31), "{31}"},
      {0xDB6DB6DBu, "{0,1,3,4,6,7,9,10,12,13,15,16,18,19,21,22,24,25,27,28,30,31}"},
  };
  for (const Case& c : cases) {
    // The last set gives the longest text here: 37 digits, 21 commas and two braces make 60
    // characters, plus the 0X. Runs of three or more are written with "..", while two neighbours
    // are listed singly.
    char s[61];
    Strings::SetToStr(c.set, s);
    EXPECT_STREQ(s, c.text);
    SET back = 1;
    Strings::StrToSet(c.text, back);
    EXPECT_EQ(back, c.set) << c.text;
  }
  struct Parse {
    const char* text;
    SET want;
  } parses[] = {
      {"{3..5}", SETOF(3) | SETOF(4) | SETOF(5)}, {"{3 .. 5, 40}", SETOF(3) | SETOF(4) | SETOF(5)},
      {"{30..99}", SETOF(30) | SETOF(31)},          {"{1} 2", SETOF(1)},
      {"x", 0},                                     {"{5..3}", SETOF(3) | SETOF(5)},
      {"{99999999999999}", 0},
  };
  for (const Parse& p : parses) {
    // Starting from a set that is not empty shows that StrToSet clears it. Elements above 31 are
    // left out, so "{30..99}" ends at 31, and reading stops at the closing brace. The reversed
    // range "{5..3}" yields just its two ends.
    SET set = 1;
    Strings::StrToSet(p.text, set);
    EXPECT_EQ(set, p.want) << p.text;
  }
}

TEST_F(StringsTest, DatesInEveryFormat) {
  struct Case {
    const char* form;
    LONGINT date;
    const char* want;
  } cases[] = {
      {"", D(2024, 3, 5), "05.03.24"},
      {"D.M.YYYY", D(2024, 3, 5), "5.3.2024"},
      {"DDD DD.MM.YYYY", D(2024, 3, 5), "Tue 05.03.2024"},
      {"DDDD, D MMMM YYYY", D(2026, 12, 21), "Monday, 21 December 2026"},
      {"dd mmm yy", D(2026, 1, 9), "09 Jan 26"},
      {"YYYY-MM-DD", D(1999, 12, 31), "1999-12-31"},
      {"DDDDD", D(2024, 3, 5), "Tuesday5"},
      {"YY/Y", D(2001, 7, 4), "01/01"},
      {"Y", D(2001, 7, 4), "01"},
      {"(MM) at", D(2000, 11, 1), "(11) at"},
  };
  for (const Case& c : cases) {
    // DateToStr takes its format from this global, and an empty one acts as DD.MM.YY. Letters are
    // taken in groups of at most four for the day, so "DDDDD" is the weekday name followed by the
    // day number. A single Y still writes two digits.
    COPY(c.form, Strings::dateform);
    char s[64];
    Strings::DateToStr(c.date, s);
    EXPECT_STREQ(s, c.want) << c.form;
  }
  // A damaged month still names a month.
  COPY("MMM", Strings::dateform);
  char s[8];
  Strings::DateToStr(D(2024, 0, 1), s);
  EXPECT_STREQ(s, "Dec");
}

TEST_F(StringsTest, TimesInEveryFormat) {
  struct Case {
    const char* form;
    LONGINT time;
    const char* want;
  } cases[] = {
      {"", T(7, 5, 9), "07:05:09"},
      {"HH:MM AM", T(7, 5, 0), "07:05 AM"},
      {"H:MM am", T(13, 5, 0), "1:05 pm"},
      {"H:MM am", T(0, 30, 0), "12:30 am"},
      {"H:MM am", T(12, 0, 0), "12:00 pm"},
      {"H:MM am", T(11, 59, 0), "11:59 am"},
      {"AM H:MM", T(23, 1, 0), "PM 11:01"},
      {"H.M.S", T(9, 8, 7), "9.8.7"},
      {"H:MM", T(21, 4, 0), "21:04"},
      {"MM:SS", T(21, 4, 3), "04:03"},
      {"HH hours", T(3, 0, 0), "03 hours"},
      {"H-H", T(4, 0, 0), "4-4"},
      {"hh", T(4, 0, 0), "hh"},
  };
  for (const Case& c : cases) {
    // An AM or am anywhere in the format selects the 12-hour clock, even after the hour or before
    // it, and its case is kept in the output. Hours 0 and 12 both show as 12. Lower case "hh" is
    // plain text here, unlike "dd" in a date format.
    COPY(c.form, Strings::timeform);
    char s[64];
    Strings::TimeToStr(c.time, s);
    EXPECT_STREQ(s, c.want) << c.form;
  }
}

TEST_F(StringsTest, TextToDatesAndTimes) {
  LONGINT date = 0, time = 0;
  Strings::StrToDate("05.03.2024", date);
  EXPECT_EQ(date, D(2024, 3, 5));
  // Day, month and year are read in that order, with any text before and between them skipped.
  Strings::StrToDate("on 21/12/2026 at", date);
  EXPECT_EQ(date, D(2026, 12, 21));
  Strings::StrToDate("", date);
  // Numbers that are missing count as 0, so an empty text gives year 0, which packs to the
  // negative value -1900 * 512.
  EXPECT_EQ(date, D(0, 0, 0));
  Strings::StrToTime("07:05:09", time);
  EXPECT_EQ(time, T(7, 5, 9));
  Strings::StrToTime("at 23h59", time);
  EXPECT_EQ(time, T(23, 59, 0));
  Errors([&] { Strings::StrToTime("99999999999:99999999999:1", time); });  // never a crash
  // Formatting and reading back agree for the default formats.
  for (LONGINT d : {D(2024, 3, 5), D(1999, 12, 31)}) {
    COPY("DD.MM.YYYY", Strings::dateform);
    char s[32];
    Strings::DateToStr(d, s);
    Strings::StrToDate(s, date);
    EXPECT_EQ(date, d) << s;
  }
}

TEST_F(StringsTest, MonthAndDayNames) {
  char s[12];
  Strings::MonthToStr(1, s, true);
  EXPECT_STREQ(s, "Jan");
  Strings::MonthToStr(12, s, false);
  EXPECT_STREQ(s, "December");
  // Months count from 1 and wrap around in both directions, so 13 is January and 0 is December.
  // Days count from 0 for Monday and wrap likewise, making -1 Sunday.
  Strings::MonthToStr(13, s, false);
  EXPECT_STREQ(s, "January");
  Strings::MonthToStr(0, s, true);
  EXPECT_STREQ(s, "Dec");
  Strings::DayToStr(0, s, false);
  EXPECT_STREQ(s, "Monday");
  Strings::DayToStr(-1, s, true);
  EXPECT_STREQ(s, "Sun");
  char three[3];
  Strings::DayToStr(2, three, false);
  EXPECT_STREQ(three, "We");
  // Commands finds a procedure of the module by its name and returns its address.
  EXPECT_EQ(Strings::Commands("Init"), &Strings::Init);
}

}  // namespace

namespace {

// The test writes its configuration text, and the module's Init reads it: a
// body that already ran in this process would not read it again.
class StringsConfigTest : public TempDirTest {};

// The formats come from the System group of the configuration text.
TEST_F(StringsConfigTest, FormatsFromTheConfigurationText) {
  // The file has to exist before Body and Init run, since Init reads the formats from it. Its
  // lines end in 0DX, and the entry Other shows that further keys in the group do no harm.
  TestSupport::WriteFile("Tavlin.Text",
                         "System = {\r  DateFormat = \"DDD DD.MM.YYYY\"\r  TimeFormat = \"HH:MM AM\"\r"
                         "  Other = 5\r}\r");
  Strings::Body();
  Strings::Init();
  EXPECT_STREQ(Strings::dateform, "DDD DD.MM.YYYY");
  EXPECT_STREQ(Strings::timeform, "HH:MM AM");
  char s[32];
  // Formatting a date and a time shows that the formats read are the ones the conversions use.
  Strings::DateToStr(D(2024, 3, 5), s);
  EXPECT_STREQ(s, "Tue 05.03.2024");
  Strings::TimeToStr(T(7, 5, 0), s);
  EXPECT_STREQ(s, "07:05 AM");
}

}  // namespace
