// The pocket calculator's engine: key sequences pressed through its
// attributes, its display text, copies and its stored form.
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>

#include "tests/StoredBytes.hpp"
#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"
#include "tools/CalculatorGadgets.hpp"

namespace {

using CalculatorGadgets::Engine;

class EngineTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Startup::RegisterModules();
    ASSERT_NE(Runtime::LoadModule("Tavlin"), nullptr);
    ASSERT_NE(Runtime::LoadModule("CalculatorGadgets"), nullptr);
    E = NewEngine();
  }

  static Engine NewEngine() {
    CalculatorGadgets::NewEngine();
    return AS<Engine>(Objects::NewObj);
  }

  // Sets a Boolean attribute as a button does; res tells whether it was answered.
  static INTEGER SetKey(Engine e, const std::string& key, bool down) {
    Objects::AttrMsg M{};
    M.id = Objects::set;
    COPY(("Calculator." + key).c_str(), M.name);
    M.class_ = Objects::Bool;
    M.b = down;
    M.res = -1;
    e->handle(e, M);
    return M.res;
  }

  // Presses and releases each blank-separated key.
  void Keys(const std::string& keys) {
    std::istringstream in(keys);
    for (std::string k; in >> k;) {
      SetKey(E, k, true);
      SetKey(E, k, false);
    }
  }

  Objects::AttrMsg Get(const char* name) {
    Objects::AttrMsg M{};
    M.id = Objects::get;
    COPY(name, M.name);
    M.res = -1;
    E->handle(E, M);
    return M;
  }

  void SetInt(const char* name, LONGINT v) {
    Objects::AttrMsg M{};
    M.id = Objects::set;
    COPY(name, M.name);
    M.class_ = Objects::Int;
    M.i = v;
    M.res = -1;
    E->handle(E, M);
  }

  LONGREAL Value() const { return E->op[0].value; }
  Engine E = nullptr;
};

TEST_F(EngineTest, KeySequences) {
  struct Case { const char* keys; LONGREAL value; };
  const Case cases[] = {
      {"2 + 3 * 4 =", 14}, {"8 - 3 - 2 =", 3}, {"1 * ( 2 + 3 ) * 4 =", 20},
      {"2 * ( 3 + 4 ) =", 14}, {"1 POINT 5 + 1 =", 2.5}, {"1 6 sqrt", 4},
      {"3 0 sin", 0.5}, {"1 arctan", 45}, {"5 NEG UNDO", 5}, {"7 STORE CLEAR RESTORE", 7},
      {"1 2 and 1 0 =", 8}, {"1 2 or 1 0 =", 14}, {"1 2 xor 1 0 =", 6}, {"1 2 xnor 1 0 =", 4294967289.0},
      {"0 nor 0 =", 4294967295.0}, {"0 not", 4294967295.0}, {"2 ^ 1 0 =", 1024},
      {"( 2 + 3 ) * 4 =", 0}, {"2 + ( 3 * 4 ) =", 14}, {"9 + ( 1 + 2 ) * 3 =", 18},
      {"3 fac", 6}, {"4 gamma", 6}, {"5 percent", 0.05}, {"4 1dx", 0.25}, {"3 sqr", 9},
      {"8 ld", 3}, {"1 0 0 log", 2}, {"2 10px", 100}, {"1 ex ln", 1}, {"pi", 3.141592653589793},
      {"e", 2.718281828459045}, {"4 5 cos sqr + 4 5 sin sqr", 0.5}, {"0 arccos", 90},
      {"1 arcsin", 90}, {"4 5 tan", 1}, {"4 5 cot", 1}, {"6 + 2 ! =", 8},
      {"2 + 3 = * 2 =", 10}, {"1 POINT 2 3 4 5 6", 1.23456}, {"POINT 5", 0.5},
      {"5 STORE 2 STOINC RESTORE", 7}, {"7 CLEARALL", 0},
      {"3 * 4 ) =", 0},
  };
  for (const Case& c : cases) {
    E = NewEngine();
    Keys(c.keys);
    EXPECT_NEAR(Value(), c.value, 1e-9 * (1 + std::fabs(c.value))) << c.keys;
  }
}

// BACK takes back the last digit typed, a fraction digit too, and the scale
// of the fraction with it, so that the next digit takes its place; a
// function right after a closing bracket works on the bracket's value.
TEST_F(EngineTest, BackAndAFunctionAfterABracket) {
  struct Case { const char* keys; LONGREAL value; };
  const Case cases[] = {
      {"1 2 BACK", 1},
      {"1 2 3 BACK BACK 4", 14},
      {"1 POINT 2 3 BACK 4", 1.24},  // not 1.204: no gap is left where 3 was
      {"1 POINT 2 BACK BACK 5", 5},
      {"1 POINT BACK 7", 7},
      {"2 = ( 9 ) sqrt =", 3},  // the root of the bracket's 9, not lost
      {"2 * ( 1 2 + 4 ) sqrt + 1 =", 9},
  };
  for (const Case& c : cases) {
    E = NewEngine();
    Keys(c.keys);
    EXPECT_NEAR(Value(), c.value, 1e-9 * (1 + std::fabs(c.value))) << c.keys;
  }
}

TEST_F(EngineTest, TheDisplayFollowsTheKeys) {
  Keys("2 + 3 *");
  EXPECT_EQ(Value(), 5);  // the value so far within the open bracket
  Keys("4 =");
  EXPECT_STREQ(Get("Value").s, "                      14");
  EXPECT_EQ(LEN0(Get("Value").s), CalculatorGadgets::displayWidth);
  // Memory, undo and the pressed key.
  E = NewEngine();
  EXPECT_FALSE(Get("Memory").b);
  Keys("7 STORE CLEAR RESTORE");
  EXPECT_TRUE(Get("Memory").b);
  SetKey(E, "7", true);
  EXPECT_TRUE(Get("Calculator.7").b);
  EXPECT_FALSE(Get("Calculator.8").b);
  SetKey(E, "7", false);
  EXPECT_FALSE(Get("Calculator.7").b);
  EXPECT_FALSE(Get("Calculator.8").b);
  EXPECT_STREQ(Get("Gen").s, "CalculatorGadgets.NewEngine");
}

TEST_F(EngineTest, DigitsInEveryBase) {
  const char* digits = "0123456789ABCDEF";
  for (LONGINT base = 2; base <= 16; ++base) {
    E = NewEngine();
    SetInt("Base", base);
    const std::string top(1, digits[base - 1]);
    Keys("1 " + top + " " + std::string(1, static_cast<char>(std::tolower(top[0]))));
    const double want = (1.0 * base + (base - 1)) * base + (base - 1);
    EXPECT_EQ(Value(), want) << "base " << base;
    if (base < 16) {
      Keys(std::string(1, digits[base]));  // no digit of this base
      EXPECT_EQ(E->op[1].value, want) << "base " << base;
      EXPECT_EQ(E->newOperand, 1) << "base " << base;
    }
  }
}

TEST_F(EngineTest, Bases) {
  SetInt("Base", 16);
  EXPECT_EQ(Get("Base").i, 16);
  Keys("F F");
  EXPECT_EQ(Value(), 255);
  EXPECT_STREQ(Get("Value").s, "                000000FF");
  Keys("e");  // a digit in base 16
  EXPECT_EQ(Value(), 0xFFE);
  E = NewEngine();
  SetInt("Base", 2);
  Keys("1 0 1 2");  // 2 is no digit of base 2 and no operator
  EXPECT_STREQ(Get("Value").s, "                     101");
  E = NewEngine();
  SetInt("Base", 8);
  Keys("7 7 NEG");
  EXPECT_STREQ(Get("Value").s, "                     -77");
  SetInt("Base", 20);
  EXPECT_STREQ(Get("Value").s, "                     ???");
  E = NewEngine();
  Keys("e");  // Euler's number below base 15
  EXPECT_EQ(Value(), 2.718281828459045);
  // A long number keeps the last 24 characters of its text.
  E = NewEngine();
  SetInt("Base", 2);
  Keys("1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 1");
  EXPECT_STREQ(Get("Value").s, "101010101010101010101011");
}

// Bases 2 and 16 show the 32-bit pattern of every value from -2^31 to 2^32 - 1,
// the unsigned results of the logic operators included; other bases show the
// signed values; what no 32-bit number holds shows "???".
TEST_F(EngineTest, ValuesShownInOtherBases) {
  struct Case {
    LONGINT typedIn;  // the base the keys are typed in
    const char* keys;
    LONGINT shownIn;
    const char* shown;  // without the blanks in front
  } cases[] = {
      {16, "F F F F F F F F", 16, "FFFFFFFF"},
      {16, "8 0 0 0 0 0 0 0", 16, "80000000"},
      {16, "7 F F F F F F F", 16, "7FFFFFFF"},
      {16, "1 NEG", 16, "FFFFFFFF"},
      {16, "8 0 0 0 0 0 0 0 NEG", 16, "80000000"},
      {16, "F F POINT 8", 16, "000000FF"},
      {16, "1 0 0 0 0 0 0 0 0", 16, "10000000"},  // the ninth digit is refused
      {16, "8 0 0 0 0 0 0 1 NEG", 16, "???"},
      {16, "F F F F F F F F", 10, "4.294967295D+009"},
      {10, "4 0 0 0 0 0 0 0 0 0 or 1 =", 16, "EE6B2801"},
      {10, "0 nor 0 =", 16, "FFFFFFFF"},
      {10, "0 not", 16, "FFFFFFFF"},
      {10, "2 1 4 7 4 8 3 6 4 8 or 1 =", 2, "000000000000000000000001"},
      {10, "2 1 4 7 4 8 3 6 4 7", 8, "17777777777"},
      {10, "2 1 4 7 4 8 3 6 4 8", 8, "???"},
      {10, "1 NEG", 8, "-1"},
      {10, "0 1dx", 16, "???"},
      {10, "0 1dx NEG", 2, "???"},
  };
  for (const Case& c : cases) {
    E = NewEngine();
    SetInt("Base", c.typedIn);
    Keys(c.keys);
    SetInt("Base", c.shownIn);
    std::string shown = Get("Value").s;
    EXPECT_EQ(shown.size(), size_t(CalculatorGadgets::displayWidth)) << c.keys;
    EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')), c.shown) << c.keys << " in base " << c.shownIn;
  }
}

TEST_F(EngineTest, AnglesBracketsAndRefusals) {
  SetInt("Angle", CalculatorGadgets::radians);
  Keys("pi sin");
  EXPECT_NEAR(Value(), 0, 1e-12);
  E = NewEngine();
  SetInt("Angle", CalculatorGadgets::grads);
  Keys("1 0 0 sin");
  EXPECT_NEAR(Value(), 1, 1e-12);
  E = NewEngine();
  SetInt("Angle", CalculatorGadgets::radians);
  Keys("2 + 1");  // the first digit after an operator resets the unit
  EXPECT_EQ(Get("Angle").i, CalculatorGadgets::degrees);
  SetInt("Angle", CalculatorGadgets::radians);
  Keys("arctan");
  EXPECT_NEAR(Value(), std::atan(1.0), 1e-12);
  // "(" is no special key until a new number is due.
  // Nested brackets cannot be typed for the same reason.
  E = NewEngine();
  Keys("(");
  EXPECT_EQ(E->expr->error, Calculator::unknownOperator);
  EXPECT_EQ(E->expr->nofOpenBrackets, 0);
  for (const char* keys : {"2 + (", "2 = (", "2 + ( ("}) {
    E = NewEngine();
    Keys(keys);
    EXPECT_EQ(E->expr->nofOpenBrackets, 1) << keys;
  }
  // An unknown key pushes, appends and is refused; the request goes to the
  // standard handler.
  E = NewEngine();
  Keys("4");
  Keys("frobnicate");
  EXPECT_EQ(E->expr->error, Calculator::unknownOperator);
  EXPECT_EQ(E->op[1].value, 4);
  EXPECT_EQ(E->newOperand, 1);
  Keys("exp");  // a prefix function after an operand
  EXPECT_EQ(E->expr->error, Calculator::misplacedOperator);
  // Evaluation errors go to the log.
  E = NewEngine();
  const LONGINT start = Tavlin::Log->len;
  Keys("2 ) =");
  EXPECT_EQ(Value(), 0);
  EXPECT_EQ(TextFrom(Tavlin::Log, start), "Calculator Error #1\n");
}

// A number that the display of its base cannot show is refused as the other
// errors are: a digit that would make it is not taken, a result of = or ) is
// an evaluation error.
TEST_F(EngineTest, NumbersBeyondWhatTheBaseShowsAreRefused) {
  struct Case {
    LONGINT base;
    const char* keys;
    const char* log;
    LONGREAL value;
  } cases[] = {
      {16, "F F F F F F F F F", "", 4294967295.0},
      {2, "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "", 2147483648.0},
      {8, "2 0 0 0 0 0 0 0 0 0 0", "", 2147483648.0 / 8},
      {16, "F F F F F F F F + 1 =", "Calculator Error #5\n", 0},
      {16, "1 + ( F F F F F F F F + 1 )", "Calculator Error #5\n", 1},
      {16, "F F F F F F F F or 1 =", "", 4294967295.0},
      {10, "9 9 9 9 9 9 9 9 9 9 9 + 1 =", "", 99999999999.0 + 1},
  };
  for (const Case& c : cases) {
    E = NewEngine();
    SetInt("Base", c.base);
    const LONGINT start = Tavlin::Log->len;
    Keys(c.keys);
    EXPECT_EQ(TextFrom(Tavlin::Log, start), c.log) << c.keys;
    EXPECT_EQ(Value(), c.value) << c.keys;
  }
}

TEST_F(EngineTest, LongFractionsKeepEveryDigit) {
  Keys("1 POINT 2 3 4 5 6 7 8 9");
  EXPECT_NEAR(Value(), 1.23456789, 1e-15);
  Keys("1 2 3");  // past the places the scale can weigh
  EXPECT_NEAR(Value(), 1.234567891, 1e-15);
}

TEST_F(EngineTest, UndoHistory) {
  Keys("1 NEG NEG NEG NEG");
  EXPECT_EQ(Value(), 1);
  Keys("UNDO");
  EXPECT_EQ(Value(), -1);
  Keys("UNDO UNDO");
  EXPECT_EQ(Value(), -1);
  Keys("UNDO");  // the history holds three states
  EXPECT_EQ(Value(), 0);
  EXPECT_EQ(E->op[0].base, 10);
}

TEST_F(EngineTest, CopiesShareTheExpression) {
  Keys("1 2 + 3");
  SetKey(E, "7", true);
  Objects::CopyMsg M{};
  Objects::Stamp(M);
  M.id = Objects::deep;
  E->handle(E, M);
  Engine C = AS<Engine>(M.obj);
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->expr, E->expr);
  EXPECT_EQ(C->op[0].value, 37);
  EXPECT_EQ(C->op[1].value, 12);
  EXPECT_STREQ(C->pressed, "7");
  EXPECT_EQ(C->digits[0], 0);
  EXPECT_EQ(C->newOperand, 0);
  EXPECT_EQ(C->handle, E->handle);
  Objects::Object again = nullptr;
  E->handle(E, M);  // the same copy operation gives the same copy
  again = M.obj;
  EXPECT_EQ(again, C);
}

std::string Le32(LONGINT v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}
std::string Le16(INTEGER v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string LeReal(LONGREAL x) {
  std::string s(8, 0);
  std::memcpy(s.data(), &x, 8);  // the host is little-endian like the stored form
  return s;
}

std::string Store(Engine e) {
  return StoredBytes([&](Files::Rider& R) {
    Objects::FileMsg M{};
    M.id = Objects::store;
    M.R = R;
    e->handle(e, M);
    R = M.R;
  });
}

Engine Load(const std::string& bytes, LONGINT len) {
  CalculatorGadgets::NewEngine();
  Engine e = AS<Engine>(Objects::NewObj);
  Objects::FileMsg M{};
  M.id = Objects::load;
  M.R = ReadingBytes(bytes);
  M.len = len;
  e->handle(e, M);
  return e;
}

TEST_F(EngineTest, StoredForm) {
  Keys("7 STORE 1 POINT 5 NEG 2");
  const std::string bytes = Store(E);
  std::string want = Le32(4);
  for (int i = 0; i < 4; ++i) {
    want += LeReal(E->op[i].value) + Le16(static_cast<INTEGER>(E->op[i].scale)) + Le16(E->op[i].base);
  }
  want += Le32(1) + LeReal(7) + Le32(16);
  for (LONGREAL d : E->digits) want += LeReal(d);
  ASSERT_GE(bytes.size(), want.size());
  EXPECT_EQ(bytes.substr(0, want.size()), want);
  Engine L = Load(bytes, static_cast<LONGINT>(bytes.size()));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(L->op[i].value, E->op[i].value);
    EXPECT_EQ(L->op[i].scale, E->op[i].scale);
  }
  EXPECT_EQ(L->memory, 7);
  EXPECT_EQ(L->digits[0], E->digits[0]);
  EXPECT_EQ(L->digits[1], E->digits[1]);
  EXPECT_EQ(L->expr->root->first, nullptr);  // the expression starts anew
}

TEST_F(EngineTest, StoredCountsAreBounded) {
  const std::string full = Store(E);
  const std::string tail = full.substr(4 + 4 * 12 + 4 + 8 + 4 + 16 * 8);  // the standard data
  ASSERT_LT(tail.size(), 8u);
  // Seven operands stored: four are read, the surplus is left unread.
  std::string ops;
  for (int i = 0; i < 7; ++i) ops += LeReal(i + 1) + Le16(0) + Le16(10);
  std::string bytes = Le32(7) + ops;
  Engine L = Load(bytes, static_cast<LONGINT>(bytes.size()));
  EXPECT_EQ(L->op[3].value, 4);
  // No count reads values: the next counts follow at once.
  bytes = Le32(0) + Le32(-5) + Le32(1) + LeReal(9) + tail;
  L = Load(bytes, static_cast<LONGINT>(bytes.size()));
  EXPECT_EQ(L->op[0].value, 0);
  EXPECT_EQ(L->memory, 0);
  EXPECT_EQ(L->digits[0], 9);
  // A huge count is held at the table and reading stops at the end of the data.
  bytes = Le32(0) + Le32(0) + Le32(0x7FFFFFFF) + LeReal(5) + LeReal(6) + tail;
  const std::string after = LeReal(1234);
  L = Load(bytes + after, static_cast<LONGINT>(bytes.size()));
  EXPECT_EQ(L->digits[0], 5);
  EXPECT_EQ(L->digits[1], 6);
  EXPECT_EQ(L->digits[2], 0);
  // A short record: values cut off are not read.
  bytes = Le32(4) + LeReal(3) + Le16(0);
  L = Load(bytes, static_cast<LONGINT>(bytes.size()));
  EXPECT_EQ(L->op[0].value, 3);
  EXPECT_EQ(L->op[0].base, 10);
}

}  // namespace

namespace {

using CalculatorGadgets::Button;

class ButtonTest : public EngineTest {
 protected:
  static Button NewButton(Engine model, const char* key) {
    CalculatorGadgets::NewButton();
    Button B = AS<Button>(Objects::NewObj);
    B->obj = model;
    Objects::AttrMsg M{};
    M.id = Objects::set;
    COPY("Field", M.name);
    M.class_ = Objects::String;
    COPY(key, M.s);
    M.res = -1;
    B->handle(B, M);
    return B;
  }

  static std::string Attr(Objects::Object o, const char* name) {
    Objects::AttrMsg M{};
    M.id = Objects::get;
    COPY(name, M.name);
    M.res = -1;
    o->handle(o, M);
    return M.s;
  }

  // A click: the button goes in, sets its model and pops out again.
  static void Click(BasicGadgets::Button B) {
    B->val = true;
    BasicGadgets::ButtonSetModel(B);
    B->val = false;
    BasicGadgets::ButtonSetModel(B);
  }
};

TEST_F(ButtonTest, KeysAndFields) {
  CalculatorGadgets::NewButton();
  Button B = AS<Button>(Objects::NewObj);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(Attr(B, "Gen"), "CalculatorGadgets.NewButton");
  EXPECT_EQ(Attr(B, "Field"), "");
  EXPECT_FALSE(B->led);
  EXPECT_EQ(B->ledcol, 0);
  struct Case { const char* set; const char* key; };
  const Case cases[] = {
      {"7", "7"}, {"Calculator.sqrt", "sqrt"}, {"CALCULATOR.x.+", "+"}, {"calculatorX", ""},
      {"Angle", "Angle"}, {"", ""},
  };
  for (const Case& c : cases) {
    B = NewButton(nullptr, c.set);
    EXPECT_STREQ(B->key, c.key) << c.set;
    EXPECT_EQ(Attr(B, "Field"), c.key[0] == 0 ? std::string() : std::string("Calculator.") + c.key) << c.set;
  }
}

TEST_F(ButtonTest, ButtonsPressTheEnginesKeys) {
  for (const char* k : {"2", "+", "3", "*", "4", "="}) Click(NewButton(E, k));
  EXPECT_EQ(Value(), 14);
  EXPECT_STREQ(E->pressed, "");  // released again
  // Radio buttons of the base button kind set "Angle" and "Base".
  BasicGadgets::NewButton();
  auto* radians = AS<BasicGadgets::Button>(Objects::NewObj);
  radians->obj = E;
  radians->SetVal = CalculatorGadgets::radians;
  Objects::AttrMsg M{};
  M.id = Objects::set;
  COPY("Field", M.name);
  M.class_ = Objects::String;
  COPY("Angle", M.s);
  M.res = -1;
  radians->handle(radians, M);
  radians->val = true;
  BasicGadgets::ButtonSetModel(radians);
  EXPECT_EQ(E->op[0].angle, CalculatorGadgets::radians);
  radians->val = false;
  BasicGadgets::ButtonUpdateModel(radians);
  EXPECT_TRUE(radians->val);
}

TEST_F(ButtonTest, StoredFormAndCopy) {
  Button B = NewButton(E, "sqrt");
  COPY("root", B->caption);
  const std::string bytes = StoredBytes([&](Files::Rider& R) {
    Objects::FileMsg M{};
    M.id = Objects::store;
    M.R = R;
    B->handle(B, M);
    R = M.R;
  });
  ASSERT_GE(bytes.size(), 5u);
  EXPECT_EQ(bytes.substr(0, 5), std::string("sqrt\0", 5));
  CalculatorGadgets::NewButton();
  Button L = AS<Button>(Objects::NewObj);
  Objects::FileMsg M{};
  M.id = Objects::load;
  M.R = ReadingBytes(bytes);
  M.len = static_cast<LONGINT>(bytes.size());
  L->handle(L, M);
  EXPECT_STREQ(L->key, "sqrt");
  EXPECT_STREQ(L->caption, "root");
  // A key stored longer than its field keeps 31 characters.
  const std::string longKey = std::string(40, 'k') + '\0';
  CalculatorGadgets::NewButton();
  L = AS<Button>(Objects::NewObj);
  M.R = ReadingBytes(longKey + bytes.substr(5));
  M.len = static_cast<LONGINT>(longKey.size() + bytes.size() - 5);
  L->handle(L, M);
  EXPECT_STREQ(L->key, std::string(31, 'k').c_str());
  EXPECT_STREQ(L->caption, "root");
  // A copy is a calculator button with the same key.
  Objects::Object c = Gadgets::Clone(B, false);
  Button C = AS<Button>(c);
  ASSERT_NE(C, nullptr);
  EXPECT_STREQ(C->key, "sqrt");
  EXPECT_STREQ(C->caption, "root");
  EXPECT_EQ(C->handle, B->handle);
  EXPECT_EQ(C->obj, E);
}

}  // namespace
