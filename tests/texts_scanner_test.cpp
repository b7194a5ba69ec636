// The scanner: a table of inputs and the tokens they give, line counting,
// strings and names cut to capacity, objects between words, the finder.
#include <cfloat>
#include <cmath>

#include "tests/TextsFixture.hpp"

using Texts::Text;

// Scan stores a token's class and fills the field that goes with it, while nextCh, line and eot
// tell where the scanner stands. The end of the text shows as class Inval with eot set. Since
// malformed numbers are Inval too, the class alone does not prove that the end was reached.
class Scanner : public TextsTest {};

// Fields that a row's class does not use hold 0 or nullptr and are not compared.
struct ScanCase {
  const char* input;
  int cls;
  LONGINT i;      // integer value, or the length of a name or string
  double value;   // real value
  const char* s;  // name, string, or the character of a character token
};

TEST_F(Scanner, FirstTokenOfEachInput) {
  // Hexadecimal needs a leading digit: 0FFH is 255, FFH a name. It keeps the low 32 bits, so
  // 123456789ABH becomes 456789AB, while a decimal number out of range is Inval. An exponent needs
  // a point before it: 1.E5 is a number, 1E3 is not. E gives a Real and D a LongReal. Too large an
  // exponent makes 1.0E39 Inval but turns 1.0D309 into 1.79769E308; values below the normal range,
  // such as 1.0E-45, become 0.
  const ScanCase cases[] = {
      {"Edit.Open", Texts::Name, 9, 0, "Edit.Open"},
      {"x", Texts::Name, 1, 0, "x"},
      {"a@b_c/d:e", Texts::Name, 9, 0, "a@b_c/d:e"},
      {".", Texts::Char, 0, 0, "."},
      {"/", Texts::Char, 0, 0, "/"},
      {".. rest", Texts::Name, 2, 0, ".."},
      {"- 5", Texts::Char, 0, 0, "-"},
      {"+x", Texts::Char, 0, 0, "+"},
      {"^", Texts::Char, 0, 0, "^"},
      {"*", Texts::Char, 0, 0, "*"},
      {"~", Texts::Char, 0, 0, "~"},
      {"\"a b\"", Texts::String, 3, 0, "a b"},
      {"\"\"", Texts::String, 0, 0, ""},
      {"0FFH", Texts::Int, 255, 0, nullptr},
      {"FFH", Texts::Name, 3, 0, "FFH"},
      {"12AB", Texts::Inval, 0, 0, nullptr},
      {"80000000H", Texts::Int, INT32_MIN, 0, nullptr},
      {"0FFFFFFFFH", Texts::Int, -1, 0, nullptr},
      {"-10H", Texts::Int, -16, 0, nullptr},
      {"123456789ABH", Texts::Int, static_cast<LONGINT>(0x456789ABu), 0, nullptr},
      {"0", Texts::Int, 0, 0, nullptr},
      {"2147483647", Texts::Int, 2147483647, 0, nullptr},
      {"2147483648", Texts::Inval, 0, 0, nullptr},
      {"-2147483647", Texts::Int, -2147483647, 0, nullptr},
      {"-2147483648", Texts::Int, INT32_MIN, 0, nullptr},
      {"-2147483649", Texts::Inval, 0, 0, nullptr},
      {"99999999999999999999", Texts::Inval, 0, 0, nullptr},
      {"1.5", Texts::Real, 0, 1.5, nullptr},
      {"-0.25", Texts::Real, 0, -0.25, nullptr},
      {"1.5D3", Texts::LongReal, 0, 1500.0, nullptr},
      {"1.E5", Texts::Real, 0, 100000.0, nullptr},
      {"2.5E-3", Texts::Real, 0, static_cast<double>(2.5e-3f), nullptr},
      {"1E3", Texts::Inval, 0, 0, nullptr},
      {"1.0E39", Texts::Inval, 0, 0, nullptr},
      {"3.4E38", Texts::Real, 0, static_cast<double>(3.4e38f), nullptr},
      {"1.0D309", Texts::LongReal, 0, 1.79769E308, nullptr},
      {"-1.0D309", Texts::LongReal, 0, -1.79769E308, nullptr},
      {"1.7976931348623157D308", Texts::LongReal, 0, DBL_MAX, nullptr},
      {"2.2250738585072014D-308", Texts::LongReal, 0, DBL_MIN, nullptr},
      {"1.0D-320", Texts::LongReal, 0, 0.0, nullptr},
      {"1.0E-45", Texts::Real, 0, 0.0, nullptr},
      {"1.17549435E-38", Texts::Real, 0, static_cast<double>(FLT_MIN), nullptr},
      {"0.1234567890123456789D0", Texts::LongReal, 0, 0.1234567890123456789, nullptr},
      // Leading zeros are not significant digits: they do not crowd out the
      // digits that are.
      {"0.00000000000000000000000000000000000123E0", Texts::Real, 0,
       static_cast<double>(1.23e-36f), nullptr},
      {"000000000000000000000000000000000000000000001.5", Texts::Real, 0, 1.5, nullptr},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000001D0",
       Texts::LongReal, 0, 1e-75, nullptr},
      {"1A.5", Texts::Inval, 0, 0, nullptr},
      {"", Texts::Inval, 0, 0, nullptr},
      {"   \t\n", Texts::Inval, 0, 0, nullptr},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.input);
    Text T = TextOf(c.input);
    Texts::Scanner S;
    // A new text and scanner for each row keep one row from affecting the next. What follows the
    // first token, as in the row with rest, is not checked.
    Texts::OpenScanner(S, T, 0);
    Texts::Scan(S);
    ASSERT_EQ(S.class_, c.cls);
    switch (c.cls) {
      case Texts::Name:
      case Texts::String:
        EXPECT_EQ(S.len, c.i);
        EXPECT_STREQ(S.s, c.s);
        break;
      case Texts::Int:
        EXPECT_EQ(S.i, c.i);
        break;
      case Texts::Real:
        // The table holds doubles. A float widened to double comes back unchanged through this
        // cast, so the comparison can be exact.
        EXPECT_EQ(S.x, static_cast<REAL>(c.value));
        break;
      case Texts::LongReal:
        EXPECT_EQ(S.y, c.value);
        break;
      case Texts::Char:
        EXPECT_EQ(S.c, c.s[0]);
        break;
      default:
        break;
    }
  }
}

TEST_F(Scanner, TokensInSequenceAndWhatFollows) {
  Text T = TextOf("- 5 -7 .x \"open \"12 3.5E2.");
  Texts::Scanner S;
  Texts::OpenScanner(S, T, 0);
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::Char);
  EXPECT_EQ(S.c, '-');
  EXPECT_EQ(S.nextCh, ' ');  // the character after the sign is not consumed
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::Int);
  EXPECT_EQ(S.i, 5);
  Texts::Scan(S);
  // A minus directly before a digit belongs to the number, unlike the one at the start of the
  // text.
  EXPECT_EQ(S.i, -7);
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::Name);
  EXPECT_STREQ(S.s, ".x");
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::String);
  EXPECT_STREQ(S.s, "open ");
  EXPECT_EQ(S.nextCh, '1');
  Texts::Scan(S);
  EXPECT_EQ(S.i, 12);
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::Real);
  EXPECT_EQ(S.x, 350.0f);
  Texts::Scan(S);
  // The number took one point, so the second ends it and becomes a token of its own. With no name
  // character after it, it is a Char, where .x above is a Name.
  EXPECT_EQ(S.class_, Texts::Char);
  EXPECT_EQ(S.c, '.');
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::Inval);
  EXPECT_TRUE(S.eot);
}

TEST_F(Scanner, LongNamesAndStringsAreCut) {
  std::string name(70, 'n');
  std::string str(70, 's');
  Text T = TextOf(name + " \"" + str + "\"after");
  Texts::Scanner S;
  Texts::OpenScanner(S, T, 0);
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::Name);
  EXPECT_EQ(S.len, 63);
  EXPECT_EQ(std::string(S.s), name.substr(0, 63));
  Texts::Scan(S);
  // A name is cut by splitting: the other 70 - 63 = 7 characters form the next name. A string
  // instead loses the excess up to its closing quote, and scanning goes on with the word behind
  // it.
  EXPECT_EQ(S.class_, Texts::Name);
  EXPECT_EQ(S.len, 7);
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::String);
  EXPECT_EQ(S.len, 63);
  EXPECT_EQ(std::string(S.s), str.substr(0, 63));
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::Name);
  EXPECT_STREQ(S.s, "after");
}

TEST_F(Scanner, LineEndsAreCountedBetweenTokensOnly) {
  Text T = TextOf("a\r\r\rb \"x\ry\" c");
  Texts::Scanner S;
  Texts::OpenScanner(S, T, 0);
  Texts::Scan(S);
  EXPECT_EQ(S.line, 0);
  Texts::Scan(S);
  EXPECT_STREQ(S.s, "b");
  EXPECT_EQ(S.line, 3);
  Texts::Scan(S);  // an unterminated string ends at the line end, which it consumes
  EXPECT_EQ(S.class_, Texts::String);
  EXPECT_STREQ(S.s, "x");
  // The line end that closes the string is read as part of it and not counted, so line stays at 3.
  EXPECT_EQ(S.line, 3);
  Texts::Scan(S);
  EXPECT_STREQ(S.s, "y");
}

TEST_F(Scanner, UnterminatedStringAtTheEndEndsScanning) {
  // The string ends at the end of the text; the scanner then reports the end
  // and does not start over at the first token.
  Text T = TextOf("x \"abc");
  Texts::Scanner S;
  Texts::OpenScanner(S, T, 0);
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::Name);
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::String);
  EXPECT_STREQ(S.s, "abc");
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::Inval);
  EXPECT_TRUE(S.eot);
  int tokens = 0;
  Texts::OpenScanner(S, T, 0);
  // The limit of 10 ends the loop even if the scanner were to begin again at x; x and abc make the
  // 2.
  for (Texts::Scan(S); S.class_ != Texts::Inval && tokens < 10; Texts::Scan(S)) ++tokens;
  EXPECT_EQ(tokens, 2);
}

TEST_F(Scanner, EmbeddedObjectIsAToken) {
  Texts::New();
  Objects::Object inner = Objects::NewObj;
  Text T = TextAround("before ", inner, " after");
  Texts::Scanner S;
  Texts::OpenScanner(S, T, 0);
  Texts::Scan(S);
  EXPECT_STREQ(S.s, "before");
  Texts::Scan(S);
  EXPECT_EQ(S.class_, Texts::Object);
  EXPECT_EQ(S.obj, inner);
  Texts::Scan(S);
  EXPECT_STREQ(S.s, "after");

  Texts::Finder F;
  Objects::Object obj = nullptr;
  Texts::OpenFinder(F, T, -3);  // a position before the text is taken as 0
  // Opening already looks for the first object: the word before and its blank fill positions 0 to
  // 6, so the object stands at 7. FindObj hands out that object and moves on, and eot stays false
  // until the call that has none to give.
  EXPECT_EQ(F.pos, 7);
  Texts::FindObj(F, obj);
  EXPECT_EQ(obj, inner);
  EXPECT_FALSE(F.eot);
  Texts::FindObj(F, obj);
  EXPECT_TRUE(F.eot);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(Scanner, NameCharacterTable) {
  // All byte values are checked, so a code wrongly present in the table is noticed as well as a
  // missing one.
  for (int c = 0; c < 256; ++c) {
    bool want = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                (c >= 0x80 && c <= 0x96) || c == '@' || c == '.' || c == '/' || c == ':' ||
                c == '_';
    EXPECT_EQ(Texts::nameChars[c], want) << c;
  }
}
