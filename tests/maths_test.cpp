// Reals, BIT, RandomNumbers and the maths modules.
#include <cmath>
#include <limits>

#include "tests/TestSupport.hpp"
#include "kernel/BIT.hpp"
#include "kernel/Math.hpp"
#include "kernel/MathL.hpp"
#include "kernel/QyxPal.hpp"
#include "kernel/RandomNumbers.hpp"
#include "kernel/Reals.hpp"

namespace {

// Each test starts with freshly run module bodies. The random seed is shared global state, so it
// is saved once the bodies have run and put back after the test.
class MathsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Whatever the bodies print to stdout is captured and dropped; the capture has to be ended by
    // the matching call below.
    testing::internal::CaptureStdout();
    Reals::Body();
    RandomNumbers::Body();
    MathL::Body();
    testing::internal::GetCapturedStdout();
    seed = RandomNumbers::Z;
  }
  // The next test draws from the seed the body set.
  void TearDown() override {
    RandomNumbers::Z = seed;
    TempDirTest::TearDown();
  }
  LONGINT seed = 0;
};

TEST_F(MathsTest, RealsRepresentation) {
  const float inf = std::numeric_limits<float>::infinity();
  // Expo gives the raw, biased exponent: 1.0 is 2^0, so the bias itself comes back, 127 here and
  // 1023 for the long form.
  EXPECT_EQ(Reals::Expo(1.0f), 127);
  EXPECT_EQ(Reals::ExpoL(1.0), 1023);
  EXPECT_EQ(Reals::Expo(inf), 255);
  // Infinity shares exponent 255 with the NaNs but has a zero fraction, hence code 0.
  EXPECT_EQ(Reals::NaNCode(inf), 0);
  EXPECT_EQ(Reals::Expo(0.0f), 0);
  EXPECT_EQ(Reals::Expo(1e-40f), 0);  // denormal
  // -1 sets all 32 bits: exponent 255 with a nonzero fraction, which is a NaN.
  EXPECT_TRUE(std::isnan(Reals::Real(-1)));
  EXPECT_NE(Reals::NaNCode(Reals::Real(-1)), 0);
  EXPECT_EQ(Reals::Int(1.0f), 0x3F800000);
  EXPECT_EQ(Reals::Int(-2.0f), static_cast<LONGINT>(0xC0000000u));
  EXPECT_EQ(Reals::Real(0x3F800000), 1.0f);

  LONGINT h = 0, l = 0;
  Reals::IntL(1.0, h, l);
  EXPECT_EQ(h, 0x3FF00000);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(Reals::RealL(h, l), 1.0);
  // -0.1 has no exact binary form, so unlike 1.0 it fills the low word too, and the round trip
  // checks both halves.
  Reals::IntL(-0.1, h, l);
  EXPECT_EQ(Reals::RealL(h, l), -0.1);
  // The code is the fraction alone: the low 20 bits of the high word, 0x80001, and the whole low
  // word.
  Reals::NaNCodeL(Reals::RealL(0x7FF80001, 5), h, l);
  EXPECT_EQ(h, 0x80001);
  EXPECT_EQ(l, 5);
  EXPECT_EQ(Reals::Ten(-2), std::pow(10.0, -2.0));
  EXPECT_EQ(Reals::Ten(0), 1.0);
  EXPECT_EQ(Reals::Ten(308), 1e308);
  EXPECT_EQ(Reals::FCR(), 0u);
  EXPECT_EQ(Reals::NaNL(), 0.0);
}

TEST_F(MathsTest, ElementaryFunctions) {
  EXPECT_EQ(MathL::sqrt(2.0), std::sqrt(2.0));
  // The short form must equal the double result rounded once to float.
  EXPECT_EQ(Math::sqrt(2.0f), static_cast<float>(std::sqrt(2.0)));
  EXPECT_EQ(MathL::arctan(1.0) * 4, std::atan(1.0) * 4);
  EXPECT_EQ(Math::exp(0.0f), 1.0f);
  EXPECT_EQ(MathL::ln(1.0), 0.0);
  EXPECT_EQ(Math::sin(0.0f), 0.0f);
  EXPECT_EQ(MathL::cos(0.0), 1.0);
}

TEST_F(MathsTest, UniformSequence) {
  EXPECT_EQ(RandomNumbers::Z, 1);
  RandomNumbers::InitSeed(1);
  EXPECT_EQ(RandomNumbers::Uniform(), static_cast<float>(16807.0 / 2147483647.0));
  EXPECT_EQ(RandomNumbers::Z, 16807);
  // The minimal standard generator reaches 1043618065 after 10000 steps from 1.
  RandomNumbers::InitSeed(1);
  for (int i = 0; i < 10000; ++i) RandomNumbers::Uniform();
  EXPECT_EQ(RandomNumbers::Z, 1043618065);
}

TEST_F(MathsTest, UniformStaysBelowOneAndSeedZeroIsReplaced) {
  RandomNumbers::InitSeed(0);
  EXPECT_EQ(RandomNumbers::Z, 1);
  // The modulus itself is congruent to 0, a state that multiplication could never leave, so it is
  // replaced by 1 as well.
  RandomNumbers::InitSeed(2147483647);
  EXPECT_EQ(RandomNumbers::Z, 1);
  // The next state, 2147483600, lies next to the modulus and would round to 1.0.
  RandomNumbers::Z = 411174057;
  float r = RandomNumbers::Uniform();
  EXPECT_EQ(RandomNumbers::Z, 2147483600);
  // 2147483600 / 2147483647 is about 1 - 2.2E-8, nearer to 1.0 than to the float below it, 1 -
  // 6.0E-8.
  EXPECT_LT(r, 1.0f);
  RandomNumbers::InitSeed(12345);
  for (int i = 0; i < 100000; ++i) {
    float v = RandomNumbers::Uniform();
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
  }
}

TEST_F(MathsTest, ExpIsMinusLogOverMu) {
  RandomNumbers::InitSeed(1);
  float u = static_cast<float>(16807.0 / 2147483647.0);
  // Rounding to float after the logarithm and again after the division matters, as the comparison
  // is exact.
  float expect = -static_cast<float>(static_cast<float>(std::log(u)) / 2.0f);
  RandomNumbers::InitSeed(1);
  EXPECT_EQ(RandomNumbers::Exp(2.0f), expect);
}

TEST(Bit, Operations) {
  EXPECT_TRUE(BIT::LLESS(2, 3));
  EXPECT_FALSE(BIT::LLESSEQ(3, 2));
  // Operands compare as unsigned: -1 is 0xFFFFFFFF here, and 65535 in the INTEGER case below.
  EXPECT_FALSE(BIT::LLESS(-1, 0));
  EXPECT_TRUE(BIT::ILESS(1, -1));
  EXPECT_TRUE(BIT::SLESSEQ(-1, -1));
  EXPECT_TRUE(BIT::BIT(0x100, 8));
  EXPECT_FALSE(BIT::CBIT(CHR(0x80), 6));
  EXPECT_EQ(BIT::LDIV(-2, 2), 2147483647);
  EXPECT_EQ(BIT::SDIV(-1, 2), 127);       // 255 DIV 2
  EXPECT_EQ(BIT::IDIV(-2, -2), static_cast<INTEGER>(-32767));  // 65534 DIV -2
  // A zero divisor yields 0 instead of a trap.
  EXPECT_EQ(BIT::LDIV(7, 0), 0);
  EXPECT_EQ(BIT::ISWAP(0x1234), 0x3412);
  EXPECT_EQ(BIT::LSWAP(0x12345678), 0x78563412);
  EXPECT_EQ(BIT::CROT(CHR(0x80), 1), CHR(0));
  EXPECT_EQ(BIT::LROT(static_cast<LONGINT>(0x80000000u), 1), 1);
  // A negative count rotates right, so bit 0 comes round to bit 31.
  EXPECT_EQ(BIT::LROT(1, -1), static_cast<LONGINT>(0x80000000u));
  EXPECT_EQ(BIT::CLSH(CHR(0x81), 1), CHR(0x02));
  EXPECT_EQ(BIT::CLSH(CHR(0x80), -7), CHR(1));
  EXPECT_EQ(BIT::SLSH(-1, -4), -1);  // sign-extended, then cut to 8 bits
  EXPECT_EQ(BIT::ILSH(-32768, -15), 1 - 2);  // 0xFFFF8000 >> 15 = 0x1FFFF -> -1
  EXPECT_EQ(BIT::LLSH(-1, -28), 15);
  EXPECT_EQ(BIT::LXOR(0xF0, 0xFF), 0x0F);
  EXPECT_EQ(BIT::IAND(0x0F0F, 0x00FF), 0x000F);
  EXPECT_EQ(BIT::COR(CHR(1), CHR(2)), CHR(3));

  CHAR c = 0;
  BIT::CSETBIT(c, 7);
  EXPECT_EQ(c, CHR(0x80));
  // -7 passes the range check, which looks at abs(n), but clears nothing.
  BIT::CCLRBIT(c, -7);
  EXPECT_EQ(c, CHR(0x80));
  BIT::CCLRBIT(c, 7);
  EXPECT_EQ(c, 0);
  INTEGER i = 0;
  BIT::ISETBIT(i, 15);
  EXPECT_EQ(i, static_cast<INTEGER>(-32768));
  LONGINT l = -1;
  // The bit number is taken modulo 32: 33 clears bit 1, and -1 without 2 is -3.
  BIT::LCLRBIT(l, 33);
  EXPECT_EQ(l, -3);
}

TEST(BitDeathTest, BitNumberOutOfRangeEndsTheProgram) {
  // The pattern is a regular expression matched against stderr, so the parentheses of the
  // condition are escaped.
  EXPECT_DEATH(BIT::BIT(1, 32), "\\(\\(n >= 0\\) && \\(n <= 31\\)\\)");
  EXPECT_DEATH({ CHAR c = 0; BIT::CCLRBIT(c, 8); }, "\\(abs\\(n\\) < 8\\)");
}

}  // namespace
