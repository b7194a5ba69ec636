// The stack calculator's model and instructions: entries, modes and bases,
// the instructions of both modes with their statuses, and the function
// registry.
#include <cmath>
#include <string>
#include <vector>

#include "tests/TestSupport.hpp"
#include "tests/TextOf.hpp"
#include "kernel/Reals.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Links.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Input.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/TextFields.hpp"
#include "tools/HPCalc.hpp"

namespace {

using HPCalc::CalcModel;

// Drives the calculator the way a user's commands would: a line goes in as a text command, and the
// result comes back through attribute messages or straight from the model's stack. The helpers
// share m and the global Gadgets::context, and NewCalculator replaces both, so a test can begin
// again halfway with an empty stack and a clean status.
class HPCalcTest : public TempDirTest {
 protected:
  // The modules are registered before they are loaded by name, and NewCalculator comes last
  // because it makes its model with HPCalc.
  void SetUp() override {
    TempDirTest::SetUp();
    Startup::RegisterModules();
    ASSERT_NE(Runtime::LoadModule("Tavlin"), nullptr);
    ASSERT_NE(Runtime::LoadModule("HPCalc"), nullptr);
    NewCalculator();
  }

  // A calculator container named "HPCalc" holding the model "CM" and an
  // input object "Input", the context of the commands.
  void NewCalculator() {
    panel = new Gadgets::FrameDesc();
    panel->handle = Gadgets::framehandle;
    Gadgets::NameObj(panel, "HPCalc");
    HPCalc::NewModel();
    // A constructor hands over its object in the global Objects::NewObj, so it is fetched before
    // another constructor can replace it.
    m = AS<CalcModel>(Objects::NewObj);
    Gadgets::NameObj(m, "CM");
    Links::SetLink(panel, "CM", m);
    input = new Gadgets::ObjDesc();
    input->handle = Gadgets::objecthandle;
    Gadgets::NameObj(input, "Input");
    Links::SetLink(panel, "Input", input);
    // Commands find the model through the context and its links, so this must point at the new
    // panel before Do is called.
    Gadgets::context = panel;
  }

  // Builds a text of two lines and calls the command at position 0. The second line is a trap: a
  // command that read past its own line would run CLEAR and push 5, so "3 4 +" would leave 5
  // instead of 7.
  void Do(const std::string& line) {
    TextFrames::Frame F = TextFrames::NewText(TextOf("HPCalc.Do " + line + "\nCLEAR 5\n"), 0);
    TextFrames::Call(F, 0, false);
  }

  // Asks through the model's own handler. The result is preset to -1, so a name nobody answers is
  // seen as a negative res, while a known but empty entry gives res 0 and an empty text.
  Objects::AttrMsg Get(const char* name) {
    Objects::AttrMsg M{};
    M.id = Objects::get;
    COPY(name, M.name);
    M.res = -1;
    m->handle(m, M);
    return M;
  }

  // Calls the calculator's attribute handler directly and returns its res, which is 0 for an
  // accepted value. A refused value shows in a later Get, since the old setting stays.
  INTEGER SetInt(const char* name, LONGINT v) {
    Objects::AttrMsg M{};
    M.id = Objects::set;
    COPY(name, M.name);
    M.class_ = Objects::Int;
    M.i = v;
    M.res = -1;
    HPCalc::HandleAttributes(m, M);
    return M.res;
  }

  // The entries, bottom first, as the mode reads them.
  std::vector<double> Entries() const {
    std::vector<double> v;
    // An entry takes two words of the stack, so a single leftover word is not counted: sp = 63
    // gives 31 entries and sp = 1 gives none. In integer mode the first word is the value; in real
    // mode the two words are the high and low halves of one number.
    for (LONGINT i = 0; i + 2 <= m->sp; i += 2) {
      if (m->mode == HPCalc::integer) v.push_back(m->stack[i]);
      else v.push_back(Reals::RealL(m->stack[i], m->stack[i + 1]));
    }
    return v;
  }

  std::string Status() { return Get("Status").s; }

  Gadgets::Frame panel = nullptr;
  // The model the helpers act on. The panel tests point it at the model inside the calculator
  // panel, and then Get, SetInt and Entries work there unchanged.
  CalcModel m = nullptr;
  Gadgets::Object input = nullptr;
};

TEST_F(HPCalcTest, ANewModel) {
  EXPECT_EQ(Get("Mode").i, 0);
  EXPECT_EQ(Get("Base").i, 10);
  EXPECT_EQ(Status(), "done");
  EXPECT_EQ(Get("TOS").i, 0);
  for (const char* s : {"S0", "S1", "S2", "S3"}) {
    Objects::AttrMsg M = Get(s);
    EXPECT_EQ(M.res, 0) << s;
    EXPECT_STREQ(M.s, "") << s;
  }
  EXPECT_STREQ(Get("Gen").s, "HPCalc.NewModel");
  EXPECT_LT(Get("S4").res, 0);  // left to the standard handler
}

TEST_F(HPCalcTest, EntriesModesAndBases) {
  ASSERT_EQ(SetInt("Mode", HPCalc::integer), 0);
  // S0 is the top of the stack, so the last number pushed is read first. TOS counts words and not
  // entries: three numbers make 6.
  for (LONGINT x : {1, 2, 3}) HPCalc::PushI(m, x);
  EXPECT_STREQ(Get("S0").s, "3");
  EXPECT_STREQ(Get("S1").s, "2");
  EXPECT_STREQ(Get("S2").s, "1");
  EXPECT_STREQ(Get("S3").s, "");
  EXPECT_EQ(Get("TOS").i, 6);
  HPCalc::ResetStack(m);
  // In base 16 an integer is shown as its 32-bit two's complement pattern, without a sign: -1
  // becomes eight F digits.
  HPCalc::PushI(m, -1);
  ASSERT_EQ(SetInt("Base", 16), 0);
  EXPECT_STREQ(Get("S0").s, "FFFFFFFF");
  HPCalc::PushI(m, 5);
  ASSERT_EQ(SetInt("Base", 2), 0);
  EXPECT_STREQ(Get("S0").s, "101");
  // Mode changes convert every entry.
  HPCalc::ResetStack(m);
  HPCalc::PushI(m, 7);
  SetInt("Mode", HPCalc::real);
  EXPECT_EQ(Get("Base").i, 10);  // base 2 exists only in integer mode
  EXPECT_EQ(Entries(), std::vector<double>{7});
  EXPECT_STREQ(Get("S0").s, "7");
  HPCalc::ResetStack(m);
  // Going to integers rounds down and does not cut towards zero, so -2.5 becomes -3. 1e20 does not
  // fit in 32 bits and becomes the smallest integer.
  HPCalc::PushR(m, -2.5);
  HPCalc::PushR(m, 1e20);
  SetInt("Mode", HPCalc::integer);
  EXPECT_EQ(Entries(), (std::vector<double>{-3, -2147483648.0}));
  // Refused values go to the standard handler and change nothing.
  SetInt("Mode", HPCalc::real);
  SetInt("Base", 2);
  EXPECT_EQ(Get("Base").i, 10);
  SetInt("Mode", 5);
  EXPECT_EQ(Get("Mode").i, HPCalc::real);
  SetInt("Base", 16);
  HPCalc::ResetStack(m);
  // In real mode base 16 shows the bits of the 64-bit number: 1.0 has the exponent field 3FF and a
  // fraction of zeros.
  HPCalc::PushR(m, 1.0);
  EXPECT_STREQ(Get("S0").s, "3FF0000000000000");
}

TEST_F(HPCalcTest, OverflowAndUnderflow) {
  SetInt("Mode", HPCalc::integer);
  // 31 entries fill 62 words. The next push stores its value in word 62, moves sp to 63 and
  // reports an error, because the second word of the entry no longer fits.
  for (LONGINT i = 1; i <= 31; ++i) HPCalc::PushI(m, i);
  EXPECT_EQ(m->sp, 62);
  EXPECT_EQ(Status(), "done");
  HPCalc::PushI(m, 32);
  EXPECT_EQ(Status(), "error");
  EXPECT_EQ(m->sp, 63);
  EXPECT_EQ(m->stack[62], 32);
  // Every entry text stays within the stack.
  for (const char* s : {"S0", "S1", "S2", "S3"}) EXPECT_EQ(Get(s).res, 0);
  // One word is less than an entry, so S0 must answer with an empty text instead of reading below
  // the stack.
  m->sp = 1;
  EXPECT_STREQ(Get("S0").s, "");
  HPCalc::ResetStack(m);
  // The 77 marks the variable: a Pop from an empty stack sets the error and must leave the
  // caller's value alone.
  LONGINT w = 77;
  HPCalc::Pop(m, w);
  EXPECT_EQ(w, 77);
  EXPECT_EQ(m->error, HPCalc::error);
  // Entries move through the two words unchanged, a NaN pattern included.
  HPCalc::ResetStack(m);
  SetInt("Mode", HPCalc::real);
  // These words form a signalling NaN. Moving it as a floating-point number could set its quiet
  // bit and change the high word, so the instructions have to copy words.
  m->stack[0] = 0x7FF00000;
  m->stack[1] = 1;
  m->sp = 2;
  Do("DUPL SWAP DROP");
  EXPECT_EQ(m->sp, 2);
  EXPECT_EQ(m->stack[0], 0x7FF00000);
  EXPECT_EQ(m->stack[1], 1);
}

// One row of the table: a line run in a given mode, with the stack and status it must leave.
// Doubles serve both modes because they hold every 32-bit integer exactly.
struct Line {
  SHORTINT mode;
  const char* line;
  std::vector<double> entries;  // bottom first
  const char* status;
};

// Runs each row on its own calculator and compares the whole stack, so an instruction that leaves
// an operand behind or takes one too many fails as well as one that computes a wrong value.
TEST_F(HPCalcTest, InstructionsOfBothModes) {
  const SHORTINT I = HPCalc::integer, R = HPCalc::real;
  // Integer division rounds down, and MOD takes the sign of the divisor: -7 / 2 is -4 and 7 MOD -2
  // is -1. Results wrap at 32 bits, so 65536 * 65536 is 0. Shift counts work modulo 32, so 33
  // shifts by 1, and a negative count shifts right and fills with zeros. An error uses up the
  // operands and stays in the status while later numbers are still pushed: "3 + 4" loses the 3,
  // keeps the 4 and ends in "error".
  const Line lines[] = {
      {I, "3 4 +", {7}, "done"}, {I, "12 5 -", {7}, "done"}, {I, "-7 2 /", {-4}, "done"},
      {I, "-7 2 MOD", {1}, "done"}, {I, "7 -2 MOD", {-1}, "done"}, {I, "5 0 /", {}, "error"},
      {I, "5 0 MOD", {}, "error"}, {I, "-5 ABS", {5}, "done"}, {I, "FFH 0FH AND", {15}, "done"},
      {I, "1 31 LSHN", {-2147483648.0}, "done"}, {I, "1 2 SWAP", {2, 1}, "done"},
      {I, "1 2 3 ROTATE", {2, 3, 1}, "done"}, {I, "DROP", {}, "undef instruction"},
      {I, "+", {}, "error"}, {I, "SIN", {}, "undef instruction"}, {I, "3 + 4", {4}, "error"},
      {I, "H .", {0, 0}, "done"}, {I, "HH", {}, "undef instruction"}, {I, "ffh", {255}, "done"},
      {I, "MAXL 1 +", {-2147483648.0}, "done"}, {I, "MINL 1 -", {2147483647}, "done"},
      {I, "MINL -1 /", {-2147483648.0}, "done"}, {I, "MINL NEG", {-2147483648.0}, "done"},
      {I, "65536 65536 *", {0}, "done"}, {I, "5 NOT", {-6}, "done"},
      {I, "-1 LSH1", {-2}, "done"}, {I, "-8 -1 LSHN", {2147483644}, "done"},
      {I, "1 33 LSHN", {2}, "done"}, {I, "80000000H ROT1", {1}, "done"},
      {I, "1 -1 ROTN", {-2147483648.0}, "done"}, {I, "6 3 XOR 1 OR", {5}, "done"},
      {I, "1 DUPL", {1, 1}, "done"}, {I, "1 2 DROP", {1}, "done"}, {I, "12.9", {12}, "done"},
      {I, "1 SWAP", {1}, "undef instruction"}, {I, "RESET 1.5", {1.5}, "done"},
      {I, "1 2 CLEAR 3", {3}, "done"}, {I, "ABS 4", {4}, "error"},
      {R, "2 3 HOCHY", {8}, "done"}, {R, "1 0 /", {}, "error"}, {R, "0 INV", {}, "error"},
      {R, "CONST_PI 2 / SIN", {1}, "done"}, {R, "-2 3 HOCHY", {-8}, "done"},
      {R, "1.5 2.25 +", {3.75}, "done"}, {R, "10 4 -", {6}, "done"}, {R, "3 2 *", {6}, "done"},
      {R, "-3 ABS", {3}, "done"}, {R, "MAXL", {2147483647}, "done"}, {R, "MINL", {-2147483648.0}, "done"},
      {R, "0 COS 0 SIN", {1, 0}, "done"}, {R, "1 ARCTAN 4 *", {3.141592653589793}, "done"},
      {R, "1 ARCSIN", {1.5707963267948966}, "done"}, {R, "0 ARCCOS", {1.5707963267948966}, "done"},
      {R, "0 SINH 0 COSH 0 TANH", {0, 1, 0}, "done"}, {R, "CONST_E LN", {1}, "done"},
      {R, "1 EXP", {2.718281828459045}, "done"}, {R, "1000 LOG", {3}, "done"},
      {R, "9 SQRT 3 HOCH2", {3, 9}, "done"}, {R, "4 INV NEG", {-0.25}, "done"},
      {R, "FFH 10.", {255, 10}, "done"}, {R, "MOD", {}, "undef instruction"},
      {R, "1 SIN +", {}, "error"}, {R, "0 TAN", {0}, "done"},
  };
  for (const Line& l : lines) {
    // A fresh model for each row, since an error status or a mode changed by RESET would otherwise
    // carry over into the next one.
    NewCalculator();
    SetInt("Mode", l.mode);
    Do(l.line);
    // Entries goes by the mode the model has after the line. That matters for "RESET 1.5", which
    // starts in integer mode and ends with the real 1.5.
    const std::vector<double> got = Entries();
    ASSERT_EQ(got.size(), l.entries.size()) << l.line;
    // The sizes were asserted equal above, so the index is valid in both vectors. The tolerance
    // covers the rounding of results such as the sine of half of pi.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], l.entries[i], 1e-12) << l.line;
    EXPECT_EQ(Status(), l.status) << l.line;
  }
}

TEST_F(HPCalcTest, TheInputFieldIsEmptiedAndNumbersFollowTheBase) {
  Objects::AttrMsg A{};
  A.id = Objects::set;
  COPY("Value", A.name);
  A.class_ = Objects::String;
  COPY("3 4 +", A.s);
  A.res = -1;
  // Fills the linked input object by hand. Do gets its line from the command text, yet it must
  // still empty this object afterwards.
  input->handle(input, A);
  Do("3 4 +");
  Objects::AttrMsg G{};
  G.id = Objects::get;
  COPY("Value", G.name);
  G.res = -1;
  input->handle(input, G);
  EXPECT_STREQ(G.s, "");
  EXPECT_STREQ(Get("S0").s, "7");
  NewCalculator();
  SetInt("Mode", HPCalc::integer);
  SetInt("Base", 2);
  // The bad digit adds nothing: "12" gives 1, and "101" is read in base 2 as 5.
  Do("12 101");  // 2 is no digit of base 2
  EXPECT_EQ(Entries(), (std::vector<double>{1, 5}));
  // A new base changes how later tokens are read and not the entries already there: 1 and 5 stay,
  // then ff adds 255 and -a adds -10.
  SetInt("Base", 16);
  Do("ff -a");
  EXPECT_EQ(Entries(), (std::vector<double>{1, 5, 255, -10}));
  // A token longer than 63 characters is cut.
  NewCalculator();
  // The characters cut off must not come back as a second number, so the stack holds exactly one
  // entry of two words.
  Do(std::string(70, '1'));
  EXPECT_EQ(m->sp, 2);
  // No model in the context: nothing happens.
  Gadgets::context = nullptr;
  // There is nothing to compare here; the test is that the command returns without a model.
  Do("1 2 +");
}

TEST_F(HPCalcTest, ACopyIsAModelWithTheSameStack) {
  SetInt("Mode", HPCalc::integer);
  Do("1 2 3");
  // The copy is checked through its fields and then through its own handler, which shows that it
  // also answers attributes as a calculator model.
  Objects::Object c = Gadgets::Clone(m, true);
  CalcModel copy = AS<CalcModel>(c);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->sp, 6);
  EXPECT_EQ(copy->mode, HPCalc::integer);
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY("S0", M.name);
  M.res = -1;
  copy->handle(copy, M);
  EXPECT_STREQ(M.s, "3");
}

TEST_F(HPCalcTest, TheRegistry) {
  std::vector<std::string> classes;
  // Func is only the head of the list, so the classes start at its nextClass. They stand in the
  // order they were registered.
  for (HPCalc::FunctionClass c = HPCalc::Func->nextClass; c != nullptr; c = c->nextClass) {
    classes.push_back(c->instr);
  }
  EXPECT_EQ(classes, (std::vector<std::string>{"Math", "Logic", "Trig", "Log"}));
  HPCalc::FunctionClass math = HPCalc::FindClass("Math");
  std::string captions;
  // A class is in turn the head of its functions, so the walk starts at next. The doubled bar
  // after "/" is an entry with an empty caption.
  for (HPCalc::Functions f = math->next; f != nullptr; f = f->next) captions += std::string(f->caption) + "|";
  EXPECT_EQ(captions, "+|-|*|/||MOD|NEG|ABS|1/x|MAXL|MINL|");
  // Modes is a set with one bit for each mode, here both of them, although a single function of
  // the class may be listed for fewer.
  EXPECT_EQ(math->modes, SETOF(HPCalc::real) | SETOF(HPCalc::integer));
  EXPECT_EQ(HPCalc::FindClass("Logic")->modes, SETOF(HPCalc::integer));
  EXPECT_EQ(HPCalc::FindClass("Trig")->modes, SETOF(HPCalc::real));
  // Naming a class that does not exist creates it at the end of the list, which makes "Extra" the
  // fifth after the head.
  HPCalc::NewFunction("Extra", "X", "x", SETOF(HPCalc::integer));
  EXPECT_STREQ(HPCalc::Func->nextClass->nextClass->nextClass->nextClass->nextClass->instr, "Extra");
  // FindClass does not return null for an unknown name: it gives a class without functions and
  // with an empty set of modes.
  HPCalc::FunctionClass fresh = HPCalc::FindClass("Nothing");
  EXPECT_EQ(fresh->next, nullptr);
  EXPECT_EQ(fresh->modes, 0u);
  // Every instruction of the registry is known to the modes it is listed for.
  HPCalc::Init();
  for (HPCalc::FunctionClass c = HPCalc::Func->nextClass; c != nullptr; c = c->nextClass) {
    for (HPCalc::Functions f = c->next; f != nullptr; f = f->next) {
      // Entries without an instruction have nothing to run.
      if (f->instr[0] == 0) continue;
      for (SHORTINT mode : {HPCalc::real, HPCalc::integer}) {
        if (!IN(mode, f->modes)) continue;
        NewCalculator();
        SetInt("Mode", mode);
        // The 3 and 2 supply operands for instructions that need one or two. Any status other than
        // "undef instruction" passes, because the question is only whether the mode knows the
        // name.
        Do("3 2 " + std::string(f->instr));
        EXPECT_NE(Status(), "undef instruction") << f->instr << " in mode " << int(mode);
      }
    }
  }
  EXPECT_EQ(HPCalc::FindClass("Extra")->next, nullptr);  // Init starts anew
}

// ---------------------------------------------------------------------------
// The calculator panel

std::string StrAttr(Objects::Object o, const char* name) {
  // Returns the text of a string attribute, and an empty string when the object does not answer or
  // the attribute has another type.
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY(name, M.name);
  M.res = -1;
  o->handle(o, M);
  return M.class_ == Objects::String ? M.s : "";
}

Display::Frame Child(Panels::Panel P, const std::string& name, const char* attr = "Caption") {
  // Takes the first child whose attribute has the given text, and returns null if there is none.
  // Captions identify buttons; fields are found by "Field" or "Cmd".
  for (Display::Frame f = P->dsc; f != nullptr; f = f->next) {
    if (StrAttr(f, attr) == name) return f;
  }
  return nullptr;
}

// Puts the tests on the real calculator panel. The base class first makes its bare container, then
// m and the context move to the new panel's model, while the members panel and input still belong
// to the old container.
class HPCalcPanelTest : public HPCalcTest {
 protected:
  void SetUp() override {
    HPCalcTest::SetUp();
    // The registry is global and outlives a test, so classes added by another test in the same run
    // are dropped before the panel is built.
    HPCalc::Init();  // the registry as the module made it
    HPCalc::New();
    P = AS<Panels::Panel>(Objects::NewObj);
    ASSERT_NE(P, nullptr);
    Objects::Object dummy = nullptr;
    // GetModel searches from the context, so the context is set before the call.
    Gadgets::context = P;
    m = HPCalc::GetModel(dummy);
    ASSERT_NE(m, nullptr);
  }
  Panels::Panel P = nullptr;
};

TEST_F(HPCalcPanelTest, Geometry) {
  EXPECT_EQ(P->W, 330);
  EXPECT_EQ(P->H, 170);
  EXPECT_EQ(StrAttr(P, "Name"), "HPCalc");
  Objects::AttrMsg L{};
  L.id = Objects::get;
  COPY("Locked", L.name);
  L.res = -1;
  P->handle(P, L);
  EXPECT_TRUE(L.b);
  // Positions count from the panel's top left corner with y upwards, so they are negative, and y
  // is the lower edge: a button at -50 with height 20 reaches up to -30. A height of 0 in the
  // table means that the height is not compared.
  struct Place { const char* name; const char* attr; int x, y, w, h; };
  const Place places[] = {
      {"S3", "Field", 10, -50, 120, 0}, {"S2", "Field", 10, -70, 120, 0},
      {"S1", "Field", 10, -90, 120, 0}, {"S0", "Field", 10, -110, 120, 0},
      {"Status", "Field", 140, -150, 120, 0}, {"HPCalc.Do #Value", "Cmd", 10, -150, 120, 0},
      {"TOS", "Field", 130, -110, 5, 80},
      {"RESET", "Caption", 140, -50, 40, 20}, {"CLEAR", "Caption", 180, -50, 40, 20},
      {"DROP", "Caption", 220, -50, 40, 20}, {"DUPL", "Caption", 140, -70, 40, 20},
      {"SWAP", "Caption", 180, -70, 40, 20}, {"ROTATE", "Caption", 220, -70, 40, 20},
      {"Math", "Caption", 140, -90, 40, 20}, {"Logic", "Caption", 180, -90, 40, 20},
      {"Trig", "Caption", 220, -90, 40, 20}, {"Log", "Caption", 140, -110, 40, 20},
      {"Real", "Caption", 270, -50, 40, 20}, {"Integer", "Caption", 270, -70, 40, 20},
      {"Bin", "Caption", 270, -110, 40, 20}, {"Dec", "Caption", 270, -130, 40, 20},
      {"Hex", "Caption", 270, -150, 40, 20},
  };
  for (const Place& p : places) {
    Display::Frame f = Child(P, p.name, p.attr);
    ASSERT_NE(f, nullptr) << p.name;
    EXPECT_EQ(f->X, p.x) << p.name;
    EXPECT_EQ(f->Y, p.y) << p.name;
    EXPECT_EQ(f->W, p.w) << p.name;
    if (p.h != 0) {
      EXPECT_EQ(f->H, p.h) << p.name;
    }
  }
  EXPECT_EQ(StrAttr(Child(P, "S0", "Field"), "Gen"), "HPCalc.NewLockedTF");
  EXPECT_EQ(StrAttr(Child(P, "Math"), "Cmd"), "HPCalc.ShowFunctions #Caption");
  EXPECT_EQ(StrAttr(Child(P, "RESET"), "Cmd"), "HPCalc.Do #Caption");
  // SetVal is the number a pressed button writes to its field, here the base 16.
  EXPECT_EQ(AS<BasicGadgets::Button>(Child(P, "Hex"))->SetVal, 16);
  EXPECT_NE(Gadgets::FindObj(P, "Input"), nullptr);
  int n = 0;
  std::string gens;
  for (Display::Frame f = P->dsc; f != nullptr; f = f->next, ++n) gens += StrAttr(f, "Gen") + " ";
  // The table above has 22 children; the caption is the one more.
  EXPECT_EQ(n, 23) << gens;  // with the caption "Calculator 2.04"
}

TEST_F(HPCalcPanelTest, TypingIntoTheInputFieldRunsTheLine) {
  auto* input = AS<TextFields::TextField>(Gadgets::FindObj(P, "Input"));
  ASSERT_NE(input, nullptr);
  SetInt("Mode", HPCalc::integer);
  // Characters are fed singly as if typed, and the final return makes the field run its command
  // with the whole line.
  for (char c : std::string("3 4 +\r")) TextFields::ConsumeChar(input, c, P);
  EXPECT_STREQ(Get("S0").s, "7");
  EXPECT_STREQ(input->val, "");
  EXPECT_EQ(Status(), "done");
  // The stack fields cannot be typed into.
  auto* s0 = AS<TextFields::TextField>(Child(P, "S0", "Field"));
  ASSERT_NE(s0, nullptr);
  Tavlin::InputMsg M{};
  M.id = Tavlin::consume;
  M.ch = '9';
  M.res = -1;
  M.dlink = P;
  // A locked field leaves the message unanswered: res keeps its negative preset and the model's
  // top entry stays 7.
  s0->handle(s0, M);
  EXPECT_STREQ(Get("S0").s, "7");
  EXPECT_LT(M.res, 0);
  // The mode and base buttons set the model's fields.
  auto* hex = AS<BasicGadgets::Button>(Child(P, "Hex"));
  ASSERT_NE(hex, nullptr);
  // The pressed state is set by hand and then passed to the model, without simulating a click.
  hex->val = true;
  BasicGadgets::ButtonSetModel(hex);
  EXPECT_EQ(Get("Base").i, 16);
  auto* real = AS<BasicGadgets::Button>(Child(P, "Real"));
  real->val = true;
  // Base 16 is valid in both modes, so it survives this change, unlike base 2. The integer 7 is
  // converted to 1.75 * 4, with the exponent field 401 and the fraction digit C.
  BasicGadgets::ButtonSetModel(real);
  EXPECT_EQ(Get("Mode").i, HPCalc::real);
  EXPECT_STREQ(Get("S0").s, "401C000000000000");  // the real 7 in base 16
}

// The function panels, with the calculator panel inside a container that
// every broadcast reaches.
Panels::Panel root;

// Takes the place of Display::Broadcast and sends the message down from root with a fresh stamp,
// an empty dlink and the origin at 0. Root must be set while this is installed.
void ToRoot(Display::FrameMsg& M) {
  Objects::Stamp(M);
  M.dlink = nullptr;
  M.x = M.y = 0;
  root->handle(root, M);
}

// Nests the calculator in a larger panel so that the broadcasts for inserting, resizing and
// removing a function panel reach it. Root is a global because the broadcast hook is a plain
// function and cannot see the fixture.
class FunctionPanelTest : public HPCalcPanelTest {
 protected:
  void SetUp() override {
    HPCalcPanelTest::SetUp();
    Panels::NewPanel();
    root = AS<Panels::Panel>(Objects::NewObj);
    root->W = 600;
    root->H = 600;
    root->methods->InsertChild(root, P, 10, -200);
    oldBroadcast = Display::Broadcast;
    Display::Broadcast = &ToRoot;
  }
  void TearDown() override {
    // The old procedure goes back before root is cleared, since a broadcast through ToRoot would
    // otherwise use a null root.
    Display::Broadcast = oldBroadcast;
    root = nullptr;
    HPCalcPanelTest::TearDown();
  }

  void Show(const char* cls) {
    // Tests move the context to the function panel, so it is set back to the calculator for each
    // call.
    Gadgets::context = P;
    TextFrames::Frame F = TextFrames::NewText(TextOf(std::string("HPCalc.ShowFunctions ") + cls + "\n"), 0);
    TextFrames::Call(F, 0, false);
  }

  // The function panel below the calculator, or none.
  Panels::Panel Shown() {
    for (Display::Frame f = P->dsc; f != nullptr; f = f->next) {
      if (auto* q = AS<Panels::Panel>(f)) return q;
    }
    return nullptr;
  }

  std::vector<std::string> Captions(Panels::Panel q) {
    std::vector<std::string> c;
    for (Display::Frame f = q->dsc; f != nullptr; f = f->next) {
      // Gives each child as caption@x,y in list order, so one comparison covers the choice, order
      // and place of the buttons.
      c.push_back(StrAttr(f, "Caption") + "@" + std::to_string(f->X) + "," + std::to_string(f->Y));
    }
    return c;
  }

  Display::BroadcastProc oldBroadcast = nullptr;
};

TEST_F(FunctionPanelTest, ClassesInBothModes) {
  Show("Math");
  Panels::Panel q = Shown();
  ASSERT_NE(q, nullptr);
  // Buttons stand 40 apart from x = 10 and rows 20 apart. MOD and ABS are in the registry's list
  // but are not offered in this mode.
  EXPECT_EQ(Captions(q), (std::vector<std::string>{"+@10,-30", "-@50,-30", "*@90,-30", "/@130,-30",
                                                   "NEG@10,-50", "1/x@50,-50", "MAXL@90,-50",
                                                   "MINL@130,-50", "Close@270,-30"}));
  EXPECT_EQ(q->W, 330);
  EXPECT_EQ(q->H, 60);
  EXPECT_EQ(P->H, 230);
  // The height grows from 170 to 230, so the lower edge moves from -200 to -260 and the top edge
  // stays at -30. The new panel fills the added strip, from -230 up to -170 in the calculator's
  // coordinates.
  EXPECT_EQ(P->Y, -200 - 60);  // grown downwards, the top edge kept
  EXPECT_EQ(q->Y, -230);
  EXPECT_EQ(StrAttr(q->dsc, "Cmd"), "HPCalc.Do +");
  Objects::Object ctx = nullptr;
  // The link leads from the function panel back to the calculator, whose model its buttons are
  // meant to work on.
  Links::GetLink(q, "Context", ctx);
  EXPECT_EQ(ctx, P);
  // Another class replaces the panel; Trig has nothing in integer mode.
  Show("Trig");
  q = Shown();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(Captions(q).front(), "SIN@10,-30");
  // A full row has six buttons, the sixth at 10 + 5 * 40 = 210. Index 9 is therefore the fourth of
  // the second row, at 130.
  EXPECT_EQ(Captions(q)[5], "ARCTAN@210,-30");
  EXPECT_EQ(Captions(q)[9], "PI@130,-50");
  EXPECT_EQ(P->H, 230);
  SetInt("Mode", HPCalc::integer);  // a mode change removes the panel
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(P->H, 170);
  // A class without functions for the current mode must neither open an empty panel nor change the
  // height.
  Show("Trig");
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(P->H, 170);
  Show("Math");
  Show("Logic");
  q = Shown();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(Captions(q)[0], "AND@10,-30");
  EXPECT_EQ(Captions(q)[4], "LSH 1@10,-50");
  int panels = 0;
  // Counts the panels because Shown stops at the first one and would not notice that Math had been
  // left beside Logic.
  for (Display::Frame f = P->dsc; f != nullptr; f = f->next) panels += IS<Panels::PanelDesc>(f) ? 1 : 0;
  EXPECT_EQ(panels, 1);
  EXPECT_EQ(P->H, 230);
  // "Close" removes it and the calculator is 170 high again.
  q->dlink = P;  // as the click's message path leaves it
  Gadgets::context = q;
  TextFrames::Frame F = TextFrames::NewText(TextOf("HPCalc.RemoveFunctions\n"), 0);
  TextFrames::Call(F, 0, false);
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(P->H, 170);
  EXPECT_EQ(P->Y, -200);
  // The model keeps a reference to the open function panel, which must be cleared along with it or
  // the next removal would work on a panel that is gone.
  EXPECT_EQ(m->funcPanel, nullptr);
  // RESET removes a panel too, and the context is as it was.
  Show("Math");
  ASSERT_NE(Shown(), nullptr);
  Gadgets::context = P;
  Do("RESET");
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(Gadgets::context, P);
}

}  // namespace
