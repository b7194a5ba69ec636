// Number conversions and the expression calculator: conversions as tables,
// Calculate over expressions compared with bc, its exact texts and errors,
// and the operator registry.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "tools/Calculator.hpp"
#include "tools/Conversions.hpp"

namespace {

// Fixture for the calculator and conversion tests. Each test starts with the same number format
// and gets the operator registry back as it was. The registry is reached through one head pointer,
// so restoring that pointer drops the entries put in front of it, while a change made inside an
// older entry is not undone.
class CalcTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Startup::RegisterModules();
    ASSERT_NE(Runtime::LoadModule("Tavlin"), nullptr);
    ASSERT_NE(Runtime::LoadModule("Calculator"), nullptr);
    ASSERT_NE(Runtime::LoadModule("Conversions"), nullptr);
    // F is the number of places after the point and D the number of exponent digits, 0 meaning no
    // exponent. Both are globals that the Fraction and Exponent commands change, so they are set
    // afresh for each test.
    Calculator::F = 8;
    Calculator::D = 0;
    // Taken only after the modules are loaded, so operators registered during loading stay in the
    // registry when TearDown puts this head back.
    operators = Calculator::ref;
  }
  // The operators a test registered leave the registry with it.
  void TearDown() override {
    Calculator::ref = operators;
    TempDirTest::TearDown();
  }
  Calculator::Reference operators = nullptr;

  // Runs a command line as if clicked and gives what it wrote into the log.
  static std::string Run(const std::string& line) {
    // The log keeps growing through a test, so the length before the call marks where this
    // command's own output begins.
    const LONGINT start = Tavlin::Log->len;
    TextFrames::Frame F = TextFrames::NewText(TextOf(line + "\n"), 0);
    TextFrames::Call(F, 0, false);
    return TextFrom(Tavlin::Log, start);
  }

  // The closing "~" ends the expression; without it the command would read on to the end of the
  // text.
  static std::string Calculate(const std::string& expr) {
    return Run("Calculator.Calculate " + expr + " ~");
  }
};

// ---------------------------------------------------------------------------
// Conversions

std::string IntText(LONGINT x, LONGINT base) {
  // The longest text needed is 32 binary digits and the terminator, so 40 characters are enough
  // for every base.
  char s[40];
  Conversions::IntToStr(x, s, base);
  return s;
}

TEST_F(CalcTest, IntToStrInEveryBase) {
  struct Case { LONGINT x, base; const char* text; };
  const Case cases[] = {
      {0, 10, "0"}, {-5, 10, "-5"}, {255, 16, "000000FF"}, {-1, 16, "FFFFFFFF"},
      {5, 2, "101"}, {0, 2, "0"}, {-1, 2, "11111111111111111111111111111111"},
      {-8, 8, "-10"}, {35, 12, "2B"}, {-2147483647 - 1, 10, "-2147483648"},
      {-2147483647 - 1, 16, "80000000"}, {-2147483647 - 1, 8, "???"},
      {-2147483647 - 1, 2, "10000000000000000000000000000000"},
      {2147483647, 10, "2147483647"}, {2147483647, 3, "12112122212110202101"},
      {-2147483647, 3, "-12112122212110202101"}, {2147483647, 36 / 3, "4BB2308A7"},
      {100, 7, "202"}, {-100, 15, "-6A"}, {9, 1, "???"}, {9, 17, "???"}, {9, -10, "???"},
  };
  for (const Case& c : cases) EXPECT_EQ(IntText(c.x, c.base), c.text) << c.x << " base " << c.base;
  // Every base reads back what it writes.
  for (LONGINT base = 3; base <= 15; ++base) {
    for (LONGINT x : {0, 1, -1, 77, -4096, 2147483647, -2147483647}) {
      // A start value that is not in the list, so a conversion that leaves y alone cannot pass.
      LONGINT y = 12345;
      Conversions::StrToInt(IntText(x, base).c_str(), y, base);
      EXPECT_EQ(y, x) << "base " << base;
    }
  }
}

// The capacity counts the terminator and must hold the full width of the base whatever the value:
// 12 for octal, 33 for binary. So 1 in base 2 fails with 32 characters although its text is one
// digit. On failure the message itself is cut to fit, seven characters of it for a capacity of 8.
// Octal patterns have eleven digits, the first standing for only two bits, which is why -1 begins
// with 3.
TEST_F(CalcTest, BitPatterns) {
  struct Case { LONGINT x, base; int cap; const char* text; };
  const Case cases[] = {
      {8, 8, 40, "00000000010"}, {-1, 8, 40, "37777777777"},
      {-2147483647 - 1, 8, 40, "20000000000"}, {0x12345678, 16, 40, "12345678"},
      {-1, 16, 8, "str to "}, {-1, 16, 9, "FFFFFFFF"}, {1, 8, 11, "str to sho"},
      {1, 8, 12, "00000000001"}, {1, 2, 32, "str to short"}, {1, 2, 33, "1"},
      {0x40000000, 2, 40, "1000000000000000000000000000000"}, {0, 8, 40, "00000000000"},
  };
  for (const Case& c : cases) {
    char s[40];
    Conversions::BitPatternToStr(c.x, s, c.cap, c.base);
    EXPECT_STREQ(s, c.text) << c.x << " base " << c.base << " cap " << c.cap;
  }
}

// Base 16 shows the 64 bits of the IEEE double. -2.5 is -1.25 * 2^1: the sign bit and the biased
// exponent 1024 give C00, the fraction 0.25 gives the next digit 4. Negative zero therefore
// differs from zero in its first digit.
TEST_F(CalcTest, RealPatternsAndText) {
  struct Case { LONGREAL x; LONGINT base; const char* text; };
  const Case cases[] = {
      {1.0, 16, "3FF0000000000000"}, {-2.5, 16, "C004000000000000"},
      {0.1, 16, "3FB999999999999A"}, {0.0, 16, "0000000000000000"},
      {-0.0, 16, "8000000000000000"}, {1.0, 8, "???"}, {1.0, 3, "???"},
  };
  for (const Case& c : cases) {
    char s[40];
    Conversions::RealToStr(c.x, s, c.base);
    EXPECT_STREQ(s, c.text) << c.x << " base " << c.base;
  }
  char s[40], t[40];
  // Base 10 is no bit pattern; it must give the same text as the general conversion in Strings.
  Conversions::RealToStr(0.25, s, 10);
  Strings::RealToStr(0.25, t);
  EXPECT_STREQ(s, t);
}

// Reading stops at the first character that is no digit of the base, so "19" in base 8 gives 1,
// and "+5" gives 0 because only a minus sign is accepted. Values wrap at 32 bits: 4294967297 is
// 2^32 + 1 and gives 1. ":" follows "9" in ASCII and must not pass for a digit.
TEST_F(CalcTest, StrToIntReadsTheLeadingDigits) {
  struct Case { const char* text; LONGINT base, x; };
  const Case cases[] = {
      {"-12", 10, -12}, {"1F", 16, 31}, {"1f", 16, 31}, {"FFFFFFFF", 16, -1},
      {"80000000", 16, -2147483647 - 1}, {"-2147483648", 10, -2147483647 - 1},
      {"4294967297", 10, 1}, {"19", 8, 1}, {"A", 10, 0}, {":", 16, 0}, {"101", 2, 5},
      {"7", 1, 0}, {"7", 17, 0}, {"-", 10, 0}, {"12x", 10, 12}, {"", 10, 0}, {"x", 10, 0},
      {"+5", 10, 0}, {"zz", 16, 0}, {"Bb", 12, 11 * 12 + 11},
  };
  for (const Case& c : cases) {
    // Starts at 99 to show that x is set to 0 even when there is no digit or the base is out of
    // range.
    LONGINT x = 99;
    Conversions::StrToInt(c.text, x, c.base);
    EXPECT_EQ(x, c.x) << '"' << c.text << "\" base " << c.base;
  }
}

// ---------------------------------------------------------------------------
// Calculate

// The value of a bc -l program, or NaN when bc cannot be run.
double Bc(const std::string& program) {
  // The program stands between single quotes in the shell command, so it must not contain one
  // itself. Error messages are discarded; a missing bc then shows up as empty output, which
  // becomes NaN below.
  const std::string cmd = "echo 'scale=30; " + program + "' | bc -l 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return NAN;
  char buf[256] = {};
  // One byte is held back so that the zero-filled buffer stays terminated for strtod.
  const size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  if (n == 0) return NAN;
  return std::strtod(buf, nullptr);
}

// The bc column spells out the grouping expected of Calculate. Powers group from the left here, so
// 2 ^ 3 ^ 2 is 8 ^ 2 = 64, whereas bc alone would group from the right and give 512. Fractional
// exponents go through e() and l() because bc's own power takes whole exponents. A prefix function
// takes just the next operand: sqrt 16 + 9 is 13, not 5.
TEST_F(CalcTest, ValuesAgreeWithBc) {
  struct Case { const char* expr; const char* bc; };
  const Case cases[] = {
      {"2 + 3 * 4", "2+3*4"}, {"( 2 + 3 ) * 4", "(2+3)*4"}, {"8 - 3 - 2", "8-3-2"},
      {"8 / 4 / 2", "8/4/2"}, {"8 - 3 + 2", "8-3+2"}, {"8 + 3 - 2", "8+3-2"},
      {"1 / 3", "1/3"}, {"2 / 3 * 3", "2/3*3"}, {"10 - 2 * 3 / 4", "10-2*3/4"},
      {"2 ^ 3", "2^3"}, {"2 ^ 3 ^ 2", "(2^3)^2"}, {"2 ^ 0.5", "e(0.5*l(2))"},
      {"10 ^ -2", "e(-2*l(10))"}, {"( -2 ) ^ 3", "(-2)^3"}, {"( -8 ) ^ 2", "(-8)^2"},
      {"( -2 ) ^ -3", "1/((-2)^3)"}, {"sin 0", "s(0)"}, {"sin 1 + cos 1", "s(1)+c(1)"},
      {"arctan 1 * 4", "a(1)*4"}, {"exp 1", "e(1)"}, {"ln 10", "l(10)"},
      {"sqrt 16 + 9", "sqrt(16)+9"}, {"sqrt ( 16 + 9 )", "sqrt(16+9)"},
      {"sqrt 2 * sqrt 2", "sqrt(2)*sqrt(2)"}, {"3 !", "6"}, {"5 !", "120"}, {"0 !", "1"},
      {"( 3 ! ) + 1", "7"}, {"( 12 ! ) / ( 11 ! )", "12"}, {"3.7 * 3", "3.7*3"}, {"0.1 + 0.2", "0.3"}, {"-5 + 2", "-5+2"},
      {"( ( 1 + 2 ) * ( 3 + 4 ) ) / 7", "((1+2)*(3+4))/7"}, {"1.5 * 1.5", "1.5*1.5"},
      {"123456789 * 1000", "123456789*1000"}, {"0.000001 * 3", "0.000001*3"},
  };
  for (const Case& c : cases) {
    const std::string out = Calculate(c.expr);
    const double want = Bc(c.bc);
    ASSERT_FALSE(std::isnan(want)) << "bc could not compute " << c.bc;
    // bc's value is rounded to the eight places that F = 8 makes Calculate print, so both sides
    // are compared at the same precision.
    char text[64];
    std::snprintf(text, sizeof text, "%.8f", want);
    double wantRounded = std::strtod(text, nullptr);
    // Eight places, or the sixteen digits a long real holds for large values.
    const double tolerance = std::max(0.6e-8, std::fabs(wantRounded) * 1e-15);
    EXPECT_NEAR(std::strtod(out.c_str(), nullptr), wantRounded, tolerance) << c.expr << " gave " << out;
  }
}

// The expected value comes from the same truncated series and not from the gamma function, since
// for small arguments the two differ by far more than the tolerance.
TEST_F(CalcTest, FractionalFactorialsFollowTheSeries) {
  // Stirling's series, not rounded; bc evaluates the same series.
  const char* series =
      "x=%s; sqrt(2*3.141592653589793*x)*e(x*l(x)-x)*(1+1/(12*x)+1/(288*x^2)-139/(51840*x^3)"
      "-571/(2488320*x^4))";
  for (const char* x : {"0.5", "2.5", "3.7"}) {
    char program[256];
    std::snprintf(program, sizeof program, series, x);
    const std::string out = Calculate(std::string(x) + " !");
    EXPECT_NEAR(std::strtod(out.c_str(), nullptr), Bc(program), 0.6e-8) << x;
  }
  // 170! is about 7E306, close to the top of the double range, so the ratio is compared and not
  // the difference.
  EXPECT_NEAR(Calculator::Fac(170) / std::tgamma(171.0), 1.0, 1e-13);
  // 20! has enough factors of two to fit a double exactly, which allows an exact comparison.
  EXPECT_EQ(Calculator::Fac(20), 2432902008176640000.0);
  EXPECT_EQ(Calculator::Fac(-3), 1.0);
}

TEST_F(CalcTest, ExactTextsFractionAndExponent) {
  // The text begins with a blank and then a place for the sign, so positive results show two
  // blanks and negative ones a blank and "-".
  EXPECT_EQ(Calculate("2 + 3 * 4"), "  14.00000000\n");
  EXPECT_EQ(Calculate("1 / 3"), "  0.33333333\n");
  EXPECT_EQ(Calculate("0 - 2.5"), " -2.50000000\n");
  Run("Calculator.Fraction 2");
  EXPECT_EQ(Calculator::F, 2);
  EXPECT_EQ(Calculate("1 / 3"), "  0.33\n");
  Run("Calculator.Fraction x");  // not an integer: nothing changes
  EXPECT_EQ(Calculator::F, 2);
  Run("Calculator.Exponent 3");
  EXPECT_EQ(Calculator::D, 3);
  EXPECT_EQ(Calculate("1234"), "  1.23D+003\n");
  // Without a number the command leaves the setting as it was.
  Run("Calculator.Exponent");
  EXPECT_EQ(Calculator::D, 3);
  Calculator::F = 8;
  Calculator::D = 0;
  // Division by zero is left to the arithmetic of reals.
  EXPECT_EQ(Calculate("1 / 0"), Calculate("2 / 0"));
}

// Each faulty expression yields exactly one line and no value. A postfix result cannot be followed
// by an operator, hence the refusal of 3 ! + 1. Tokens need blanks between them: in 8-3 the sign
// belongs to the second number, which makes two operands in a row.
TEST_F(CalcTest, EveryErrorLine) {
  struct Case { const char* expr; const char* line; };
  const Case cases[] = {
      {"3 ! + 1", "\"+\" is misplaced\n"},
      {"2 + * 3", "\"*\" is misplaced\n"},
      {"2 sin 3", "\"sin\" is misplaced\n"},
      {"!", "\"!\" is misplaced\n"},
      {"2 3", "misplaced operand\n"},
      {"8-3", "misplaced operand\n"},
      {"2 % 3", "\"%\" is an unknown operator\n"},
      {"2 + foo", "\"foo\" is an unknown operator\n"},
      {"2 + ( 3", "unmatched brackets\n"},
      {"2 + 3 )", "unmatched brackets\n"},
      {"( ( 1 )", "unmatched brackets\n"},
      {"", "internal error\n"},
      {"- 5", "internal error\n"},
      {"2 + \"abc\"", "\"abc\" is not a proper operand\n"},
      {"2 + 0FF", "\"0FF\" is not a proper operand\n"},
      {"1.5E50 0FF", "misplaced operand\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Calculate(c.expr), c.line) << c.expr;
  // Numbers beyond the scanner's ranges are long reals.
  EXPECT_EQ(Calculate("9999999999 + 1"), "  10000000000.00000000\n");
  EXPECT_EQ(Calculate("1.5E50 / 1.0E49"), "  15.00000000\n");
  EXPECT_EQ(Calculate("-3000000000 * 2"), " -6000000000.00000000\n");
  // Without "~" the expression runs to the end of the text.
  EXPECT_EQ(Run("Calculator.Calculate 1 +\n 2"), "  3.00000000\n");
}

// Two separate limits are tried: 3000 nested brackets, each adding 1 to the inner value, and then
// a chain of 20000 additions without brackets.
TEST_F(CalcTest, DeepNestingIsEvaluated) {
  std::string open, close;
  for (int i = 0; i < 3000; ++i) {
    open += "( ";
    close += " + 1 )";
  }
  EXPECT_EQ(Calculate(open + "0" + close), "  3000.00000000\n");
  std::string chain = "0";
  for (int i = 0; i < 20000; ++i) chain += " + 1";
  EXPECT_EQ(Calculate(chain), "  20000.00000000\n");
}

// An infix procedure receives its right operand first. Returning it makes the grouping visible in
// the result.
LONGREAL Second(LONGREAL right, LONGREAL) { return right; }
LONGREAL Twice(LONGREAL x) { return 2 * x; }

TEST_F(CalcTest, RegistryWeightsReplacementAndRefusals) {
  // Kept to show that a refused registration leaves the head of the registry where it was.
  const Calculator::Reference head = Calculator::ref;
  const std::string before = Run("Calculator.Calculate 1 ~");
  {
    const LONGINT start = Tavlin::Log->len;
    Calculator::AddInfixOperator("neg1", -1, &Second);
    EXPECT_EQ(TextFrom(Tavlin::Log, start), "invalid operator weight\n");
    EXPECT_EQ(Calculator::ref, head);
  }
  // A prefix registration of an infix name changes nothing.
  Calculator::AddPrefixOperator("+", &Twice);
  EXPECT_EQ(Calculator::ref, head);
  EXPECT_EQ(Calculate("2 + 3"), "  5.00000000\n");
  // A new infix operator binds by its weight: "pick" weighs more than "*".
  Calculator::AddInfixOperator("pick", 10, &Second);
  // With weight 10, 3 pick 4 is taken first and gives 4, then 2 * 4 is 8. With weight 0 below, 2 *
  // 3 is taken first and pick returns its right operand, 4.
  EXPECT_EQ(Calculate("2 * 3 pick 4"), "  8.00000000\n");
  Calculator::AddInfixOperator("pick", 0, &Second);  // replaced: now as weak as "+"
  EXPECT_EQ(Calculate("2 * 3 pick 4"), "  4.00000000\n");
  EXPECT_EQ(Calculator::ref->weight, 0);
  // A postfix entry keeps its weight when its procedure is replaced.
  Calculator::AddPostfixOperator("twice", &Twice);
  EXPECT_EQ(Calculate("( 3 twice ) + 1"), "  7.00000000\n");
  Calculator::AddPrefixOperator("twice", &Twice);
  EXPECT_EQ(Calculator::ref->weight, Calculator::postfixWeight);
  Calculator::AddPrefixOperator("dbl", &Twice);
  // The prefix function binds before the addition: 2 * 3 + 1 is 7, while doubling the sum would
  // give 8.
  EXPECT_EQ(Calculate("dbl 3 + 1"), "  7.00000000\n");
  // Names hold 31 characters.
  Calculator::AddPrefixOperator("abcdefghijklmnopqrstuvwxyz0123456789", &Twice);
  EXPECT_STREQ(Calculator::ref->name, "abcdefghijklmnopqrstuvwxyz01234");
}

// Builds 2 * ( 3 + 4 ) step by step. EvaluateCurrent gives the value inside the open bracket, 7,
// while EvaluateRoot needs every bracket closed and then gives 2 * 7 = 14. A refused operand sets
// the error but adds nothing to the tree.
TEST_F(CalcTest, BuildingByHand) {
  Calculator::Expression exp = new Calculator::ExpressionDesc();
  Calculator::InitExpression(exp);
  Calculator::AppendOperand(exp, 2);
  Calculator::AppendOperator(exp, "*");
  Calculator::AppendBracket(exp, '(');
  Calculator::AppendOperand(exp, 3);
  Calculator::AppendOperator(exp, "+");
  Calculator::AppendOperand(exp, 4);
  EXPECT_EQ(Calculator::EvaluateCurrent(exp), 7);
  Calculator::AppendOperand(exp, 5);  // two operands in a row
  EXPECT_EQ(exp->error, Calculator::misplacedOperand);
  EXPECT_EQ(Calculator::EvaluateCurrent(exp), 7);  // the tree is unchanged
  EXPECT_EQ(Calculator::EvaluateRoot(exp), 0);    // one bracket open
  EXPECT_EQ(exp->error, Calculator::unmatchedBrackets);
  // The error is cleared by hand so that the steps below start without the earlier refusals.
  exp->error = 0;
  Calculator::CloseAllBrackets(exp);
  EXPECT_EQ(exp->nofOpenBrackets, 0);
  EXPECT_EQ(Calculator::EvaluateRoot(exp), 14);
  // Both special weights lie below 0, a weight that operators may have, and a negative weight is
  // refused at registration.
  EXPECT_EQ(Calculator::Weight(nullptr), -1);
  EXPECT_EQ(Calculator::Weight(exp->root), -2);
  EXPECT_EQ(Calculator::Power(0, 2), 0);
  // A negative base with a fractional exponent has no real power and gives 0; with a whole
  // exponent the sign is kept, as in the next check.
  EXPECT_EQ(Calculator::Power(-8, 0.5), 0);
  EXPECT_NEAR(Calculator::Power(-2, 3), -8, 1e-12);
}

}  // namespace
