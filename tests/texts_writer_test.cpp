// Writers: pieces by looks, and the formatted output of integers, reals,
// dates, sets and objects, limits included.
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "tests/TextsFixture.hpp"

// Output goes into a writer's buffer and is compared with a literal string, blanks included, since
// the padding is part of the format. Out gives each formatting case a new writer; the later tests
// inspect the buffer's pieces and libraries directly.
class Writer : public TextsTest {
 protected:
  // What the writer procedure w produces, as characters.
  std::string Out(const std::function<void(Texts::Writer&)>& w) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    w(W);
    return Chars(W.buf);
  }
};

struct FormatCase {
  std::function<void(Texts::Writer&)> write;
  std::string want;
};

TEST_F(Writer, Integers) {
  // The width is a minimum that counts the sign: -5 in 4 gets two blanks, and 123 in 1 is written
  // whole. INT32_MIN, whose negation does not fit in 32 bits, comes out with one blank at width 3
  // and at 20 alike. Hexadecimal output is one blank and eight digits, with the high word first
  // for a long real.
  const FormatCase cases[] = {
      {[](Texts::Writer& W) { Texts::WriteInt(W, -5, 4); }, "  -5"},
      {[](Texts::Writer& W) { Texts::WriteInt(W, 123, 1); }, "123"},
      {[](Texts::Writer& W) { Texts::WriteInt(W, 0, 0); }, "0"},
      {[](Texts::Writer& W) { Texts::WriteInt(W, 42, 5); }, "   42"},
      {[](Texts::Writer& W) { Texts::WriteInt(W, INT32_MIN, 3); }, " -2147483648"},
      {[](Texts::Writer& W) { Texts::WriteInt(W, INT32_MIN, 20); }, " -2147483648"},
      {[](Texts::Writer& W) { Texts::WriteInt(W, INT32_MAX, 12); }, "  2147483647"},
      {[](Texts::Writer& W) { Texts::WriteInt(W, -2147483647, 0); }, "-2147483647"},
      {[](Texts::Writer& W) { Texts::WriteHex(W, 255); }, " 000000FF"},
      {[](Texts::Writer& W) { Texts::WriteHex(W, -1); }, " FFFFFFFF"},
      {[](Texts::Writer& W) { Texts::WriteHex(W, INT32_MIN); }, " 80000000"},
      {[](Texts::Writer& W) { Texts::WriteRealHex(W, 1.0f); }, " 3F800000"},
      {[](Texts::Writer& W) { Texts::WriteLongRealHex(W, 1.0); }, " 3FF00000 00000000"},
      {[](Texts::Writer& W) { Texts::WriteLongRealHex(W, -2.0); }, " C0000000 00000000"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(Out(c.write), c.want);
}

TEST_F(Writer, RealsInScientificNotation) {
  const float inf = std::numeric_limits<float>::infinity();
  const double dinf = std::numeric_limits<double>::infinity();
  // The width decides the digits. For 1.5 in 10, two blanks and the four characters of E+00 leave
  // four for 1.50; in 0 the shortest form of 8 is used and 1.5 rounds to 2. Rounding can carry
  // into the exponent: 9.99999 becomes 1.00E+01. Once the digits run out, blanks fill the width,
  // 26 before the 14 characters of -FLT_MAX in 40. Values below the normal range, such as 1e-40,
  // are written as zero.
  const FormatCase cases[] = {
      {[](Texts::Writer& W) { Texts::WriteReal(W, 1.5f, 10); }, "  1.50E+00"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, 0.0f, 8); }, "  0.E+00"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, -2.5f, 12); }, " -2.5000E+00"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, 1.5f, 0); }, "  2.E+00"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, 123456.0f, 14); }, "  1.234560E+05"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, 0.001f, 12); }, "  1.0000E-03"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, 9.99999f, 10); }, "  1.00E+01"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, FLT_MAX, 15); }, "  3.4028235E+38"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, -FLT_MAX, 40); }, std::string(26, ' ') + "-3.4028235E+38"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, FLT_MIN, 15); }, "  1.1754944E-38"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, 1e-40f, 10); }, "  0.00E+00"},
      {[=](Texts::Writer& W) { Texts::WriteReal(W, inf, 10); }, "       INF"},
      {[=](Texts::Writer& W) { Texts::WriteReal(W, -inf, 4); }, "    -INF"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, std::nanf(""), 8); }, "     NaN"},
      {[](Texts::Writer& W) { Texts::WriteLongReal(W, 1.0, 12); }, "  1.000D+000"},
      {[](Texts::Writer& W) { Texts::WriteLongReal(W, 0.0, 9); }, "  0.D+000"},
      {[](Texts::Writer& W) { Texts::WriteLongReal(W, -1234.5678, 16); }, " -1.2345678D+003"},
      {[](Texts::Writer& W) { Texts::WriteLongReal(W, DBL_MAX, 24); }, "  1.797693134862316D+308"},
      {[](Texts::Writer& W) { Texts::WriteLongReal(W, DBL_MIN, 24); }, "  2.225073858507201D-308"},
      {[](Texts::Writer& W) { Texts::WriteLongReal(W, 1e-310, 12); }, "  0.000D+000"},
      {[=](Texts::Writer& W) { Texts::WriteLongReal(W, -dinf, 12); }, "        -INF"},
      {[](Texts::Writer& W) { Texts::WriteLongReal(W, std::nan(""), 9); }, "      NaN"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(Out(c.write), c.want);
}

TEST_F(Writer, RealsInFixedNotation) {
  const float inf = std::numeric_limits<float>::infinity();
  // After the value come the width, the digits after the point and the exponent to show: 1234.5
  // with 2 and 3 is 1.23E+03. A float gives 8 significant digits and then zeros, so 123456789 ends
  // in 790.0; one third as a long real gives 16. An exponent that takes the scaling out of the
  // type's range, such as 39, gives INF even for 1.0.
  const FormatCase cases[] = {
      {[](Texts::Writer& W) { Texts::WriteRealFix(W, 1.5f, 0, 2, 0); }, "  1.50"},
      {[](Texts::Writer& W) { Texts::WriteRealFix(W, 0.3f, 0, 0, 0); }, "  0."},
      {[](Texts::Writer& W) { Texts::WriteRealFix(W, 0.7f, 0, 0, 0); }, "  1."},
      {[](Texts::Writer& W) { Texts::WriteRealFix(W, 0.001234f, 10, 4, 0); }, "    0.0012"},
      {[](Texts::Writer& W) { Texts::WriteRealFix(W, 1234.5f, 12, 2, 3); }, "    1.23E+03"},
      {[](Texts::Writer& W) { Texts::WriteRealFix(W, -12.345f, 9, 2, 0); }, "   -12.35"},
      {[](Texts::Writer& W) { Texts::WriteRealFix(W, 0.0f, 6, 2, 0); }, "  0.00"},
      {[](Texts::Writer& W) { Texts::WriteRealFix(W, 123456789.0f, 4, 1, 0); }, "  123456790.0"},
      {[](Texts::Writer& W) { Texts::WriteRealFix(W, 1.0f, 8, 2, 39); }, "     INF"},
      {[=](Texts::Writer& W) { Texts::WriteRealFix(W, -inf, 8, 2, 0); }, "    -INF"},
      {[](Texts::Writer& W) { Texts::WriteLongRealFix(W, 2.5, 8, 3, 0); }, "   2.500"},
      {[](Texts::Writer& W) { Texts::WriteLongRealFix(W, 1.0 / 3.0, 0, 20, 0); },
       "  0.33333333333333330000"},
      {[](Texts::Writer& W) { Texts::WriteLongRealFix(W, 1.0, 10, 2, -309); }, "       INF"},
      {[](Texts::Writer& W) { Texts::WriteLongRealFix(W, -0.05, 0, 1, 0); }, " -0.1"},
      // Values the double holds exactly show their own digits.
      {[](Texts::Writer& W) { Texts::WriteLongRealFix(W, 123456789.0 * 1000, 0, 8, 0); },
       "  123456789000.00000000"},
      {[](Texts::Writer& W) { Texts::WriteLongRealFix(W, 0.1 * 3, 0, 17, 0); }, "  0.30000000000000000"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(Out(c.write), c.want);
}

// At these widths INF and NaN are as wide as the shortest number: 8 characters for a real, 9 for a
// long real. An exponent of 5 scales 1.5 to 0.000015, which shows as 0.0E+05.
TEST_F(Writer, WidthsAtTheEndsOfTheRange) {
  // The most negative width asks for no blanks at all; the widest rounding
  // position asks for no rounding.
  const FormatCase cases[] = {
      {[](Texts::Writer& W) { Texts::WriteInt(W, 5, INT32_MIN); }, "5"},
      {[](Texts::Writer& W) { Texts::WriteInt(W, -5, INT32_MIN + 1); }, "-5"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, 1.5f, INT32_MIN); }, "  2.E+00"},
      {[](Texts::Writer& W) { Texts::WriteReal(W, std::nanf(""), INT32_MIN); }, "     NaN"},
      {[](Texts::Writer& W) { Texts::WriteRealFix(W, 1.5f, INT32_MIN, 2, 0); }, "  1.50"},
      {[](Texts::Writer& W) { Texts::WriteRealFix(W, 1.5f, INT32_MIN + 3, 1, 5); }, "  0.0E+05"},
      {[](Texts::Writer& W) { Texts::WriteLongRealFix(W, 2.5, INT32_MIN, 1, 0); }, "  2.5"},
      {[](Texts::Writer& W) { Texts::WriteLongRealFix(W, 1.0, INT32_MIN, 2, 400); }, "      INF"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(Out(c.write), c.want);
}

TEST_F(Writer, DatesAndSets) {
  // Hour, minute and second are packed in steps of 64, so this time is 57673. The date below
  // counts years from 1900 and leaves 4 bits for the month and 5 for the day: year 97, month 3,
  // day 24 give 49784.
  const LONGINT t = (14 * 64 + 5) * 64 + 9;
  const LONGINT d = ((1997 - 1900) * 16 + 3) * 32 + 24;
  const LONGINT d2 = ((2026 - 1900) * 16 + 12) * 32 + 1;
  // Neighbouring elements are drawn together, even just two: 1 and 2 give 1 .. 2, while 5 and 31
  // stand alone. The full set checks that a run still open at 31 is closed.
  const FormatCase cases[] = {
      {[=](Texts::Writer& W) { Texts::WriteDate(W, t, d); }, " 24.03.1997 14:05:09"},
      {[=](Texts::Writer& W) { Texts::WriteDate(W, 0, d2); }, " 01.12.2026 00:00:00"},
      {[](Texts::Writer& W) { Texts::WriteSet(W, 0); }, "{}"},
      {[](Texts::Writer& W) { Texts::WriteSet(W, SETOF(3)); }, "{3}"},
      {[](Texts::Writer& W) { Texts::WriteSet(W, SETOF(1) | SETOF(2)); }, "{1 .. 2}"},
      {[](Texts::Writer& W) {
         Texts::WriteSet(W, SETOF(0) | SETOF(1) | SETOF(2) | SETOF(5) | SETOF(31));
       },
       "{0 .. 2, 5, 31}"},
      {[](Texts::Writer& W) { Texts::WriteSet(W, 0xFFFFFFFFu); }, "{0 .. 31}"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(Out(c.write), c.want);
}

TEST_F(Writer, LooksMakePieces) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  EXPECT_EQ(W.lib, Fonts::Default);
  EXPECT_EQ(W.col, 15);
  Texts::WriteString(W, "ab");
  Texts::SetColor(W, 3);
  Texts::Write(W, 'c');
  // The line end is an ordinary character with the current looks, so it joins the c in colour 3
  // and makes no third piece.
  Texts::WriteLn(W);
  int n = 0;
  for (Texts::Piece p = W.buf->header->next; p != nullptr; p = p->next) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(W.buf->len, 4);
  EXPECT_EQ(Chars(W.buf), "abc\r");
}

TEST_F(Writer, ObjectsGoToTheSharedLibrary) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Texts::New();
  Objects::Object a = Objects::NewObj;
  Texts::New();
  Objects::Object b = Objects::NewObj;
  // WriteObj puts the object into Texts::obs and numbers it by ref in the order of writing. The
  // writer's lib stays the default font, so characters written later are not affected.
  Texts::WriteObj(W, a);
  Texts::WriteObj(W, b);
  ASSERT_NE(Texts::obs, nullptr);
  EXPECT_EQ(a->lib, Texts::obs);
  EXPECT_EQ(a->ref, 0);
  EXPECT_EQ(b->ref, 1);
  Texts::Piece p = W.buf->header->next;
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->next, nullptr);
  EXPECT_EQ(p->obj, a);
  EXPECT_EQ(p->next->obj, b);
  EXPECT_EQ(p->next->next, nullptr);
  EXPECT_EQ(W.lib, Fonts::Default);
  Texts::Text T = NewText();
  // Opening a text drops the shared library by setting obs to nullptr. Objects already written
  // keep theirs, while the next one begins a new library at ref 0.
  Texts::Open(T, "NoSuchFile.Text");
  EXPECT_EQ(Texts::obs, nullptr);
  Texts::New();
  Objects::Object c = Objects::NewObj;
  Texts::WriteObj(W, c);
  EXPECT_EQ(c->ref, 0);
  EXPECT_NE(c->lib, a->lib);
}

TEST_F(Writer, SharedLibraryIsReplacedAfter256Objects) {
  Texts::Writer W;
  Texts::OpenWriter(W);
  Objects::Library first = nullptr;
  for (int i = 0; i < 257; ++i) {
    Texts::New();
    Texts::WriteObj(W, Objects::NewObj);
    if (i == 0) first = Texts::obs;
  }
  EXPECT_NE(Texts::obs, first);
  EXPECT_EQ(W.buf->len, 257);
  // Refs 0 to 255 fill the first library, so object 257 takes ref 0 in a new one; the buffer holds
  // pieces from both.
  EXPECT_EQ(W.buf->last->obj->ref, 0);
}
