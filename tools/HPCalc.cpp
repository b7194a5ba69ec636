/*
 * A stack calculator in reverse Polish notation, with its model, its instructions and the panel
 * that drives it. A line of input passes through a Source to Run, which splits it at spaces and
 * either pushes a number or performs an instruction on the model's stack. An entry takes two words
 * of that stack, the pattern of a real or an integer followed by 0, so the mode decides how the
 * words are read. The panel's views reach the model through its attributes, while commands find it
 * by climbing from Gadgets::context. Init fills the registry of function classes from which New
 * and ShowFunctions make their buttons, so Body must run before a panel is built.
 */
#include "tools/HPCalc.hpp"

#include <cmath>
#include <initializer_list>

#include "desktops/Desktops.hpp"
#include "desktops/PanelDocs.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/BIT.hpp"
#include "kernel/Input.hpp"
#include "kernel/Display.hpp"
#include "kernel/MathL.hpp"
#include "kernel/Objects.hpp"
#include "kernel/Reals.hpp"
#include "texts/Attributes.hpp"
#include "texts/Links.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/ProgressMeters.hpp"
#include "stdgadgets/TextFields.hpp"
#include "tools/Conversions.hpp"

namespace HPCalc {

FunctionClass Func;
Texts::Writer W;
char StatusMsg[3][32];

namespace {
bool done_;

// Since the pointer stops here, it stays a valid index into the stack even after an overflow.
constexpr LONGINT kTop = stackWords - 1;  // the last word; a push there overflows
constexpr int kMaxToken = 63;
constexpr CHAR kCR = 0x0D;
constexpr LONGREAL kE = 2.718281828459045;
constexpr LONGREAL kPi = 3.141592653589793;
constexpr LONGINT kMaxL = 2147483647;
constexpr LONGINT kMinL = -2147483647 - 1;
constexpr SET kBoth = SETOF(real) | SETOF(integer);
constexpr SET kReal = SETOF(real);
constexpr SET kInt = SETOF(integer);

// Words of an entry as they stand, whatever the mode: what PopR takes.
void PopWords(CalcModel m, LONGINT& hi, LONGINT& lo) {
  if (m->sp >= 2) {
    lo = m->stack[m->sp - 1];
    hi = m->stack[m->sp - 2];
    m->sp -= 2;
  } else if (m->sp == 1) {
    // Half an entry is left: the word is handed out as the low one, the stack ends up empty and
    // the error is set.
    hi = 0;
    lo = m->stack[0];
    m->sp = 0;
    m->error = error;
  } else {
    hi = lo = 0;
    m->error = error;
  }
}

void PushWords(CalcModel m, LONGINT hi, LONGINT lo) {
  Push(m, hi);
  Push(m, lo);
}

// ENTIER of x; a value outside the 32-bit range gives the most negative one.
LONGINT Entier(LONGREAL x) {
  const LONGREAL f = std::floor(x);
  // The comparison is negated so that NaN, which fails both tests, is caught here too instead of
  // reaching the cast.
  if (!(f >= -2147483648.0 && f <= 2147483647.0)) return kMinL;
  return static_cast<LONGINT>(f);
}

bool IsInteger(LONGREAL y) {
  // The bound lies below 2^53, where a LONGREAL still holds each integer exactly, so the parity
  // test in PowerOf can be relied on.
  return std::isfinite(y) && std::fabs(y) < 9.0e15 && std::floor(y) == y;
}

// y to the power x: exp(x * ln y); a negative y with an integer x gives the
// true power, odd exponents negative.
LONGREAL PowerOf(LONGREAL y, LONGREAL x) {
  // The logarithm is taken of -y and the sign put back afterwards: for y = -2 and x = 3, exp(3 *
  // ln 2) is about 8, and the remainder of 3 by 2 is not 0, so the result is about -8.
  if (y < 0 && IsInteger(x)) {
    const LONGREAL p = MathL::exp(x * MathL::ln(-y));
    return std::fmod(x, 2.0) != 0 ? -p : p;
  }
  return MathL::exp(x * MathL::ln(y));
}

LONGREAL Arcsin(LONGREAL x) { return MathL::arctan(x / MathL::sqrt(1 - x * x)); }

// U and L carry integer arithmetic through unsigned words, where overflow wraps modulo 2^32; in
// signed words it would be undefined.
uint32_t U(LONGINT x) { return static_cast<uint32_t>(x); }
LONGINT L(uint32_t x) { return static_cast<LONGINT>(x); }

// A lone "-" is the subtraction and not a number. An H may stand only at the end, and the digits A
// to F are accepted whatever the base, so a new instruction must not be spelled with those letters
// alone.
bool IsNumber(const char* t) {
  int i = t[0] == '-' ? 1 : 0;
  if (t[0] == '-' && t[1] == 0) return false;
  for (; t[i] != 0; ++i) {
    const CHAR c = t[i];
    if (c == 'H') return t[i + 1] == 0;
    if (!Strings::IsHexDigit(c) && c != '.') return false;
  }
  return true;
}

// The ending of the token outranks the mode and base: a final H means hexadecimal and a final "."
// a decimal integer. With base 16 in integer mode "10" gives 16 and "10." gives 10, while "1FH"
// gives 31 in either mode. The H is cut off in the caller's array.
void PushNumber(CalcModel m, char* t) {
  const int n = LEN0(t);
  const CHAR last = n > 0 ? t[n - 1] : 0;
  LONGINT i = 0;
  LONGREAL x = 0;
  bool isReal = false;
  if (last == 'H') {
    t[n - 1] = 0;
    Conversions::StrToInt(t, i, 16);
  } else if (last == '.') {
    Conversions::StrToInt(t, i, 10);
  } else if (m->mode == real) {
    Strings::StrToReal(t, x);
    isReal = true;
  } else {
    Conversions::StrToInt(t, i, m->base);
  }
  // In real mode an integer token is converted first, because an entry must be in the format of
  // the current mode.
  if (m->mode == real) PushR(m, isReal ? x : static_cast<LONGREAL>(i));
  else PushI(m, i);
}

// The characters of an input line, as capitals; 0X at its end. A line read
// from a text ends at the end of the text or of the line, so that a command
// clicked in a text never takes the lines below it for instructions.
struct Source {
  virtual ~Source() = default;
  virtual CHAR Next() = 0;
};

struct StringSource : Source {
  const char* s;
  explicit StringSource(const char* str) : s(str) {}
  CHAR Next() override { return *s == 0 ? CHAR(0) : Strings::UpperCh(*s++); }
};

struct TextSource : Source {
  Texts::Reader R;
  LONGINT left;
  TextSource(Texts::Text T, LONGINT beg, LONGINT end) : left(end - beg) { Texts::OpenReader(R, T, beg); }
  CHAR Next() override {
    if (left <= 0) return 0;
    --left;
    CHAR ch = 0;
    Texts::Read(R, ch);
    // Setting left to 0 makes the end permanent: later calls return 0 without reading on into the
    // next line.
    if (R.eot || ch == kCR) left = 0;
    // When left has merely run out by counting, the character just read still belongs to the line
    // and is returned.
    return left == 0 && (R.eot || ch == kCR) ? CHAR(0) : Strings::UpperCh(ch);
  }
};

// Stack instructions are tried before the functions of the mode. When DROP, DUPL or SWAP lacks the
// words it asks for, the name falls through to the function tables, which do not know it, so the
// status becomes undefined and the stack is untouched.
void Instruction(CalcModel m, const char* t) {
  if (STREQ(t, "RESET")) {
    ResetModel(m);
  } else if (STREQ(t, "CLEAR")) {
    ResetStack(m);
  } else if (STREQ(t, "DROP") && m->sp >= 1) {
    LONGINT hi, lo;
    PopWords(m, hi, lo);
  } else if (STREQ(t, "DUPL") && m->sp >= 1) {
    LONGINT hi, lo;
    PopWords(m, hi, lo);
    PushWords(m, hi, lo);
    PushWords(m, hi, lo);
  } else if (STREQ(t, "SWAP") && m->sp >= 4) {
    LONGINT h1, l1, h2, l2;
    PopWords(m, h1, l1);
    PopWords(m, h2, l2);
    // The former top goes back first and so lands below: with 1 under 2 on the stack, 2 is pushed
    // and then 1, which leaves 1 on top.
    PushWords(m, h1, l1);
    PushWords(m, h2, l2);
  } else if (STREQ(t, "ROTATE")) {
    RotateStack(m);
  } else if (m->mode == real) {
    DoRealFunction(m, t);
  } else {
    DoIntegerFunction(m, t);
  }
}

// Performs the tokens from left to right and goes on after a failed one; the error stays in the
// model for the status field. For "3 4 +" the first two tokens are pushed and the third replaces
// them by 7.
void Run(CalcModel m, Source& src) {
  CHAR ch = src.Next();
  for (;;) {
    while (ch == ' ') ch = src.Next();
    if (ch == 0) return;
    char tok[kMaxToken + 1];
    int n = 0;
    if (ch == '-') {
      tok[n++] = '-';
      ch = src.Next();
    }
    while (ch != ' ' && ch != 0) {
      // Characters beyond the limit are read but dropped, so the tail of a long token is not taken
      // for a token of its own.
      if (n < kMaxToken) tok[n++] = ch;
      ch = src.Next();
    }
    tok[n] = 0;
    if (IsNumber(tok)) PushNumber(m, tok);
    else Instruction(m, tok);
  }
}

// Empties the input field of the calculator panel and shows the model anew.
void Announce(Objects::Object panel, CalcModel m) {
  Objects::Object input = Gadgets::FindObj(panel, "Input");
  if (input != nullptr) {
    Objects::AttrMsg A{};
    A.id = Objects::set;
    COPY("Value", A.name);
    A.class_ = Objects::String;
    A.s[0] = 0;
    A.res = -1;
    Objects::Stamp(A);
    input->handle(input, A);
    Gadgets::Update(input);
  }
  Gadgets::Update(m);
}

void SetAnswer(Objects::AttrMsg& M, const char* s) {
  COPY(s, M.s);
  M.class_ = Objects::String;
  M.res = 0;
}

void SetAnswer(Objects::AttrMsg& M, LONGINT i) {
  M.i = i;
  M.class_ = Objects::Int;
  M.res = 0;
}

// An integer value of a set request: an integer, or a string that holds one.
bool IntValue(const Objects::AttrMsg& M, LONGINT& v) {
  if (M.class_ == Objects::Int) {
    v = M.i;
    return true;
  }
  if (M.class_ == Objects::String && M.s[0] != 0) {
    LONGINT n = 0;
    Conversions::StrToInt(M.s, n, 10);
    char back[40];
    Conversions::IntToStr(n, back, 10);
    v = n;
    return STREQ(back, M.s);
  }
  return false;
}

bool IsStackName(const char* name) { return name[0] == 'S' && name[1] != 0 && name[2] == 0; }
}  // namespace

// ---------------------------------------------------------------------------
// The stack

void Push(CalcModel m, LONGINT w) {
  m->stack[m->sp] = w;
  if (m->sp == kTop) m->error = error;
  else ++m->sp;
}

// On an empty stack w keeps its old value, so a caller should give it one beforehand.
void Pop(CalcModel m, LONGINT& w) {
  if (m->sp < 1) {
    m->error = error;
    return;
  }
  --m->sp;
  w = m->stack[m->sp];
}

// The second word is padding that makes an integer as wide as a real; instructions such as SWAP
// and ROTATE can then move entries without asking for the mode.
void PushI(CalcModel m, LONGINT x) {
  Push(m, x);
  Push(m, 0);
}

// Reads the lower word and ignores the padding. When there is no whole entry, x keeps its value, a
// single leftover word is discarded and the error is set.
void PopI(CalcModel m, LONGINT& x) {
  if (m->sp >= 2) {
    m->sp -= 2;
    x = m->stack[m->sp];
  } else {
    if (m->sp == 1) m->sp = 0;
    m->error = error;
  }
}

void PushR(CalcModel m, LONGREAL x) {
  LONGINT h = 0, l = 0;
  Reals::IntL(x, h, l);
  Push(m, h);
  Push(m, l);
}

void PopR(CalcModel m, LONGREAL& x) {
  LONGINT hi = 0, lo = 0;
  PopWords(m, hi, lo);
  x = Reals::RealL(hi, lo);
}

// Takes the bottom entry to the top and moves the others down by two words: entries 1 2 3, with 3
// on top, become 2 3 1. With one entry or none there is nothing to do.
void RotateStack(CalcModel m) {
  if (m->sp <= 2) return;
  const LONGINT w0 = m->stack[0], w1 = m->stack[1];
  for (LONGINT i = 2; i < m->sp; ++i) m->stack[i - 2] = m->stack[i];
  m->stack[m->sp - 2] = w0;
  m->stack[m->sp - 1] = w1;
}

void ResetStack(CalcModel m) {
  m->sp = 0;
  m->error = done;
}

// The function panel goes as well, since its buttons were chosen for the mode that is being left.
void ResetModel(CalcModel m) {
  ResetStack(m);
  m->mode = real;
  m->base = 10;
  RemoveSub(m);
}

// Rewrites the entries in place but leaves m->mode to the caller, who must set it right after, or
// the words would be read in the wrong format. Going to integers rounds down: 2.7 becomes 2 and
// -2.5 becomes -3. A real beyond 32 bits becomes the most negative integer.
void ChangeMode(CalcModel m, SHORTINT oldMode, SHORTINT newMode) {
  if (oldMode == newMode || m->sp == 0) return;
  for (LONGINT i = 0; i < m->sp; i += 2) {
    LONGINT& a = m->stack[i];
    LONGINT& b = m->stack[i + 1];  // above the pointer for an odd count
    if (newMode == real) {
      Reals::IntL(static_cast<LONGREAL>(a), a, b);
    } else {
      a = Entier(Reals::RealL(a, b));
      b = 0;
    }
  }
}

// Entry n counts from the top. With sp = 6 and n = 1 the words at 2 and 3 are used, the middle one
// of three entries.
BOOLEAN GetModelValue(CalcModel m, LONGINT n, char* s, int cap) {
  // The entry exists when both its words lie below the pointer.
  if (n >= 0 && 2 * static_cast<HUGEINT>(n) + 2 <= m->sp) {
    const LONGINT lower = m->stack[m->sp - 2 * n - 2];
    const LONGINT upper = m->stack[m->sp - 2 * n - 1];
    if (m->mode == real) Conversions::RealToStr(Reals::RealL(lower, upper), s, cap, m->base);
    else Conversions::IntToStr(lower, s, cap, m->base);
    return true;
  }
  if (cap > 0) s[0] = 0;
  // The first four entries count as answered even when absent, with an empty text, so the panel's
  // stack fields go blank rather than keep an old number.
  return n >= 0 && n <= 3;
}

namespace {
// Gadgets.context for as long as it lives, restored on every way out.
class ContextSwap {
 public:
  explicit ContextSwap(Objects::Object ctx) : saved_(Gadgets::context) { Gadgets::context = ctx; }
  ~ContextSwap() { Gadgets::context = saved_; }
  ContextSwap(const ContextSwap&) = delete;
  ContextSwap& operator=(const ContextSwap&) = delete;

 private:
  Objects::Object saved_;
};
}  // namespace

// Removes the function panel if one is shown. The command takes its panel from Gadgets::context,
// so P is put there for the duration of the call, and its dlink is set to the calculator so that
// the chain of contexts leads on from it.
void RemoveSub(CalcModel m) {
  Objects::Object P = m->funcPanel;
  if (P == nullptr) return;
  Objects::Object calc = nullptr;
  Links::GetLink(P, "Context", calc);
  P->dlink = calc;
  {
    ContextSwap swap(P);
    PanelDocs::RemovePanel();
  }
  m->funcPanel = nullptr;
}

// Climbs the dlink chain from the current context to the gadget named "HPCalc" and looks up "CM"
// in it. This works from a button in the calculator as well as from one in its function panel. The
// frame is handed back for Announce, and it is null when the climb ends without a match.
CalcModel GetModel(Objects::Object& frame) {
  frame = Gadgets::context;
  // The count ends the walk should the chain run in a circle.
  for (int guard = 0; frame != nullptr && guard < 10000; ++guard) {
    Objects::AttrMsg A{};
    A.id = Objects::get;
    COPY("Name", A.name);
    A.res = -1;
    frame->handle(frame, A);
    if (A.res >= 0 && A.class_ == Objects::String && STREQ(A.s, "HPCalc")) break;
    frame = frame->dlink;
  }
  if (frame == nullptr) return nullptr;
  return AS<CalcModel>(Gadgets::FindObj(frame, "CM"));
}

// ---------------------------------------------------------------------------
// Attributes

void HandleAttributes(CalcModel m, Objects::AttrMsg& M) {
  if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) SetAnswer(M, "HPCalc.NewModel");
    else if (STREQ(M.name, "Mode")) SetAnswer(M, m->mode);
    else if (STREQ(M.name, "Base")) SetAnswer(M, m->base);
    else if (STREQ(M.name, "Status")) SetAnswer(M, StatusMsg[m->error]);
    else if (STREQ(M.name, "TOS")) SetAnswer(M, m->sp);
    else if (IsStackName(M.name)) {
      char s[64];
      // For a deeper entry that does not exist, "S7" for example, no answer is given and the
      // default handler gets the request.
      if (GetModelValue(m, ORD(M.name[1]) - ORD('0'), s, sizeof s)) SetAnswer(M, s);
    }
  } else if (M.id == Objects::set) {
    LONGINT v = 0;
    if (STREQ(M.name, "Mode") && IntValue(M, v) && (v == real || v == integer)) {
      // The stack is converted while the old mode is still in the model; after the assignment the
      // two modes would be equal and ChangeMode would do nothing.
      ChangeMode(m, m->mode, static_cast<SHORTINT>(v));
      m->mode = static_cast<SHORTINT>(v);
      // Base 2 is allowed in integer mode only, so a change to reals falls back to decimal; base
      // 16 is kept.
      if (m->mode == real && m->base == 2) m->base = 10;
      RemoveSub(m);
      M.res = 0;
    } else if (STREQ(M.name, "Base") && IntValue(M, v) &&
               (v == 10 || v == 16 || (v == 2 && m->mode == integer))) {
      m->base = static_cast<SHORTINT>(v);
      M.res = 0;
    }
  } else if (M.id == Objects::enum_ && M.Enum != nullptr) {
    for (const char* name : {"S0", "S1", "S2", "S3", "Mode", "Base", "Status", "TOS"}) M.Enum(name);
  }
  if (M.res < 0 || M.id == Objects::enum_) Gadgets::objecthandle(m, M);
}

namespace {
// A copy is a model of its own kind with the same stack, mode and base; it
// shows no function panel.
void CopyModel(CalcModel m, Objects::CopyMsg& M) {
  // The same copy message can arrive more than once when several views share the model. The stamp
  // tells that a copy exists already, and dlink holds it, so the copied views again share one
  // model.
  if (M.stamp == m->stamp) {
    M.obj = m->dlink;
    return;
  }
  CalcModel c = new CalcModelDesc();
  m->stamp = M.stamp;
  m->dlink = c;
  Gadgets::CopyObject(M, m, c);
  for (int i = 0; i < stackWords; ++i) c->stack[i] = m->stack[i];
  c->sp = m->sp;
  c->mode = m->mode;
  c->base = m->base;
  c->error = m->error;
  M.obj = c;
}
}  // namespace

void ModelHandler(Objects::Object obj, Objects::ObjMsg& M) {
  CalcModel m = AS<CalcModel>(obj);
  if (m == nullptr) return;
  if (auto* a = AS<Objects::AttrMsg*>(&M)) HandleAttributes(m, *a);
  else if (auto* c = AS<Objects::CopyMsg*>(&M)) CopyModel(m, *c);
  else Gadgets::objecthandle(m, M);
}

// ---------------------------------------------------------------------------
// Instructions

void DoRealFunction(CalcModel m, const char* t) {
  // Operands are popped from the top, so x is the last one entered and y the one before it. A
  // failed function leaves its operands popped and pushes nothing; an unknown name leaves the
  // stack as it was.
  LONGREAL x = 0, y = 0;
  auto pop = [&](LONGREAL& v) {
    // The error is cleared for the moment to see whether this very pop fails. If it does not, the
    // earlier state is put back, so a mistake at the start of a line still shows after later
    // functions succeed.
    const SHORTINT before = m->error;
    m->error = done;
    PopR(m, v);
    const bool ok = m->error == done;
    if (m->error == done) m->error = before;
    return ok;
  };
  auto unary = [&](LONGREAL (*f)(LONGREAL)) {
    if (pop(x)) PushR(m, f(x));
  };
  auto binary = [&](LONGREAL (*f)(LONGREAL, LONGREAL)) {
    // The operands change places to restore the order of entry: "8 2 -" pops x = 2 and y = 8 and
    // computes 8 - 2.
    if (pop(x) && pop(y)) PushR(m, f(y, x));
  };
  if (STREQ(t, "ABS")) unary([](LONGREAL v) { return std::fabs(v); });
  else if (STREQ(t, "MAXL")) PushR(m, kMaxL);
  else if (STREQ(t, "MINL")) PushR(m, kMinL);
  else if (STREQ(t, "SIN")) unary(&MathL::sin);
  else if (STREQ(t, "COS")) unary(&MathL::cos);
  else if (STREQ(t, "TAN")) unary([](LONGREAL v) { return MathL::sin(v) / MathL::cos(v); });
  else if (STREQ(t, "ARCTAN")) unary(&MathL::arctan);
  else if (STREQ(t, "ARCSIN")) unary(&Arcsin);
  else if (STREQ(t, "ARCCOS")) unary([](LONGREAL v) { return kPi / 2 - Arcsin(v); });
  else if (STREQ(t, "SINH")) unary([](LONGREAL v) { return (MathL::exp(v) - MathL::exp(-v)) * 0.5; });
  else if (STREQ(t, "COSH")) unary([](LONGREAL v) { return (MathL::exp(v) + MathL::exp(-v)) * 0.5; });
  else if (STREQ(t, "TANH")) {
    unary([](LONGREAL v) { return (MathL::exp(v) - MathL::exp(-v)) / (MathL::exp(v) + MathL::exp(-v)); });
  } else if (STREQ(t, "CONST_E")) PushR(m, kE);
  else if (STREQ(t, "CONST_PI")) PushR(m, kPi);
  else if (STREQ(t, "EXP")) unary(&MathL::exp);
  else if (STREQ(t, "LN")) unary(&MathL::ln);
  else if (STREQ(t, "LOG")) unary([](LONGREAL v) { return MathL::ln(v) / MathL::ln(10); });
  else if (STREQ(t, "HOCH2")) unary([](LONGREAL v) { return v * v; });
  else if (STREQ(t, "HOCHY")) binary(&PowerOf);
  else if (STREQ(t, "SQRT")) unary(&MathL::sqrt);
  else if (STREQ(t, "+")) binary([](LONGREAL a, LONGREAL b) { return a + b; });
  else if (STREQ(t, "-")) binary([](LONGREAL a, LONGREAL b) { return a - b; });
  else if (STREQ(t, "*")) binary([](LONGREAL a, LONGREAL b) { return a * b; });
  else if (STREQ(t, "/")) {
    if (pop(x) && pop(y)) {
      // Division by zero is reported as an error rather than pushed as an infinity; both operands
      // are gone by then.
      if (x == 0) m->error = error;
      else PushR(m, y / x);
    }
  } else if (STREQ(t, "NEG")) unary([](LONGREAL v) { return -v; });
  else if (STREQ(t, "INV")) {
    if (pop(x)) {
      if (x == 0) m->error = error;
      else PushR(m, 1 / x);
    }
  } else {
    m->error = undefined;
  }
}

void DoIntegerFunction(CalcModel m, const char* t) {
  // The name is classified before the stack is touched, so an unknown one costs no operands. A new
  // instruction needs its name in one of these lists as well as a branch in the computation below;
  // with the list alone it would push 0.
  enum Kind { none, unary, binary, constant };
  Kind kind = none;
  for (const char* b : {"+", "-", "*", "/", "MOD", "AND", "OR", "XOR", "LSHN", "ROTN"}) {
    if (STREQ(t, b)) kind = binary;
  }
  for (const char* u : {"ABS", "NOT", "NEG", "LSH1", "ROT1"}) {
    if (STREQ(t, u)) kind = unary;
  }
  if (STREQ(t, "MAXL") || STREQ(t, "MINL")) kind = constant;
  if (kind == none) {
    m->error = undefined;
    return;
  }
  // As in the real functions, an error from earlier in the line is set aside and put back at the
  // end unless this instruction raises one of its own.
  const SHORTINT before = m->error;
  m->error = done;
  LONGINT x = 0, y = 0, r = 0;
  if (kind == binary) {
    // With fewer than two entries the whole stack is emptied, so a single operand is lost as well.
    if (m->sp < 4) {
      m->sp = 0;
      m->error = error;
      return;
    }
    PopI(m, x);
    PopI(m, y);
  } else if (kind == unary) {
    PopI(m, x);
  }
  if (m->error != done) return;
  // The division runs in wider integers because the quotient of the most negative integer and -1
  // is 2147483648, one more than 32 bits can hold.
  const HUGEINT hx = x, hy = y;
  if (STREQ(t, "+")) r = L(U(y) + U(x));
  else if (STREQ(t, "-")) r = L(U(y) - U(x));
  else if (STREQ(t, "*")) r = L(U(y) * U(x));
  else if (STREQ(t, "/") || STREQ(t, "MOD")) {
    if (x == 0) {
      m->error = error;
      return;
    }
    const HUGEINT q = STREQ(t, "/") ? DIV(hy, hx) : MOD(hy, hx);
    r = L(static_cast<uint32_t>(q));  // MINL / -1 wraps
  } else if (STREQ(t, "AND")) r = L(U(y) & U(x));
  else if (STREQ(t, "OR")) r = L(U(y) | U(x));
  else if (STREQ(t, "XOR")) r = L(U(y) ^ U(x));
  else if (STREQ(t, "LSHN")) r = BIT::LLSH(y, static_cast<SHORTINT>(x & 0xFF));  // n on top, then x
  else if (STREQ(t, "ROTN")) r = BIT::LROT(y, static_cast<SHORTINT>(x & 0xFF));
  else if (STREQ(t, "ABS")) r = x < 0 ? L(0u - U(x)) : x;
  else if (STREQ(t, "NOT")) r = L(~U(x));
  else if (STREQ(t, "NEG")) r = L(0u - U(x));
  else if (STREQ(t, "LSH1")) r = BIT::LLSH(x, 1);
  else if (STREQ(t, "ROT1")) r = BIT::LROT(x, 1);
  else if (STREQ(t, "MAXL")) r = kMaxL;
  else if (STREQ(t, "MINL")) r = kMinL;
  PushI(m, r);
  // The push itself may have set the error by overflowing; that one must not be covered by the
  // older state.
  if (m->error == done) m->error = before;
}

// Unlike Do, this neither clears an earlier error nor updates the views; that is left to the
// caller.
void Execute(CalcModel m, const char* line) {
  StringSource src(line);
  Run(m, src);
}

// ---------------------------------------------------------------------------
// The registry

FunctionClass FindClass(const char* name) {
  FunctionClass c = Func;
  while (c->nextClass != nullptr && !STREQ(c->nextClass->instr, name)) c = c->nextClass;
  if (c->nextClass == nullptr) {
    FunctionClass n = new FunctionClassDesc();
    COPY(name, n->instr);
    c->nextClass = n;
  }
  return c->nextClass;
}

void NewFunction(const char* cls, const char* instr, const char* caption, SET modes) {
  FunctionClass c = FindClass(cls);
  Functions f = new FunctionsDesc();
  COPY(instr, f->instr);
  COPY(caption, f->caption);
  f->modes = modes;
  // The pointer walks over the links themselves, so an empty list and a filled one are extended in
  // the same way. Appending keeps the order of registration, which becomes the order of the
  // buttons.
  Functions* at = &c->next;
  while (*at != nullptr) at = &(*at)->next;
  *at = f;
  c->modes |= modes;
}


// ---------------------------------------------------------------------------
// The calculator panel

namespace {
constexpr INTEGER kPanelW = 330, kPanelH = 170;
constexpr INTEGER kButtonW = 40, kButtonH = 20;
constexpr INTEGER kFieldW = 120;
// Class buttons start at 140 and wrap once x exceeds 230, which gives columns at 140, 180 and 220.
constexpr INTEGER kClassX = 140, kClassY = -90, kClassLastX = 230;

// Stamps the message and sends it as a set request with the answer marked open. A null object is
// passed over, so the panel code can set attributes of a view that could not be created without
// testing it first.
void SetAttr(Objects::Object obj, Objects::AttrMsg& M, const char* name) {
  M.id = Objects::set;
  COPY(name, M.name);
  M.res = -1;
  Objects::Stamp(M);
  if (obj != nullptr) obj->handle(obj, M);
}

void SetString(Objects::Object obj, const char* name, const char* value) {
  Objects::AttrMsg M{};
  M.class_ = Objects::String;
  COPY(value, M.s);
  SetAttr(obj, M, name);
}

void SetInt(Objects::Object obj, const char* name, LONGINT value) {
  Objects::AttrMsg M{};
  M.class_ = Objects::Int;
  M.i = value;
  SetAttr(obj, M, name);
}

void SetBool(Objects::Object obj, const char* name, BOOLEAN value) {
  Objects::AttrMsg M{};
  M.class_ = Objects::Bool;
  M.b = value;
  SetAttr(obj, M, name);
}

void Insert(Panels::Panel P, Display::Frame f, INTEGER x, INTEGER y) {
  if (f != nullptr) P->methods->InsertChild(P, f, x, y);
}

// A mode or base button: on when the model's field holds its value.
Display::Frame ChoiceButton(CalcModel m, const char* caption, const char* field, LONGINT value) {
  Display::Frame B = NewView("BasicGadgets.NewButton", m, field);
  SetString(B, "Caption", caption);
  char v[16];
  Conversions::IntToStr(value, v, 10);
  SetString(B, "YesVal", v);
  SetInt(B, "SetVal", value);
  return B;
}

// Typed characters and the left key do not reach the text field: it can be
// neither typed into nor given the caret.
void LTFHandle(Objects::Object obj, Objects::ObjMsg& M) {
  // The field names its own generator, since the answer of the ordinary text field would lead to
  // one that can be edited.
  if (auto* a = AS<Objects::AttrMsg*>(&M)) {
    if (a->id == Objects::get && STREQ(a->name, "Gen")) {
      SetAnswer(*a, "HPCalc.NewLockedTF");
      return;
    }
  } else if (auto* in = AS<Tavlin::InputMsg*>(&M)) {
    // Tracking with the other mouse keys still reaches the text field handler; the rest of the
    // input gets only the default treatment of a frame.
    if (in->id != Tavlin::track || IN(Input::left, in->keys)) {
      Gadgets::framehandle(obj, M);
      return;
    }
  }
  TextFields::TextFieldHandler(obj, M);
}
}  // namespace

Display::Frame NewButton(const char* caption, const char* cmd) {
  BasicGadgets::NewButton();
  auto* B = AS<BasicGadgets::Button>(Objects::NewObj);
  B->W = kButtonW;
  B->H = kButtonH;
  SetString(B, "Caption", caption);
  SetString(B, "Cmd", cmd);
  return B;
}

// Buttons take the way through NewButton to get their size, and text fields get a fixed width
// here. With a model, the frame is tied to it and to the attribute named by field. The result is
// null when the generator gives no frame.
Display::Frame NewView(const char* gen, Objects::Object model, const char* field) {
  Objects::Object o = STREQ(gen, "BasicGadgets.NewButton") ? NewButton("", "") : Gadgets::CreateObject(gen);
  auto* F = AS<Gadgets::Frame>(o);
  if (F == nullptr) return nullptr;
  if (STREQ(gen, "HPCalc.NewLockedTF") || STREQ(gen, "TextFields.NewTextField")) F->W = kFieldW;
  if (model != nullptr) {
    F->obj = model;
    SetString(F, "Field", field);
  }
  return F;
}

namespace {
// The start lies one button width left of the first column, because x is advanced before a button
// is placed: -30 + 40 = 10. Columns then run from 10 to 210, six in a row, and the Close button at
// 270 stays clear of them.
constexpr INTEGER kFirstX = -30, kFirstY = -30, kWrapX = 250, kRowX = 10;
constexpr INTEGER kCloseX = 270, kCloseY = -30;

// The function panel of a class for a mode, or none when no function fits.
Panels::Panel FunctionPanel(FunctionClass cls, SHORTINT mode) {
  Panels::NewPanel();
  auto* P = AS<Panels::Panel>(Objects::NewObj);
  if (P == nullptr) return nullptr;
  P->W = kPanelW;
  INTEGER x = kFirstX, y = kFirstY;
  bool placed = false;
  for (Functions f = cls->next; f != nullptr; f = f->next) {
    // An entry without an instruction is no button but a line break, and it applies in either
    // mode.
    if (f->instr[0] == 0) {
      x = kFirstX;
      y = static_cast<INTEGER>(y - kButtonH);
    } else if (IN(mode, f->modes)) {
      x = static_cast<INTEGER>(x + kButtonW);
      if (x >= kWrapX) {
        x = kRowX;
        y = static_cast<INTEGER>(y - kButtonH);
      }
      char cmd[64];
      COPY("HPCalc.Do ", cmd);
      APPEND(f->instr, cmd);
      Insert(P, NewButton(f->caption, cmd), x, y);
      placed = true;
    }
  }
  // This happens when no function of the class suits the mode, such as Trig with integers or Logic
  // with reals.
  if (!placed) return nullptr;
  // The height follows the last row: with one row y is -30 and the panel 40 high, with two rows y
  // is -50 and it is 60 high.
  P->H = static_cast<INTEGER>(10 - y);
  Insert(P, NewButton("Close", "HPCalc.RemoveFunctions"), kCloseX, kCloseY);
  SetBool(P, "Locked", true);
  return P;
}

// Puts P below the calculator panel C, which grows downwards by P's height.
void AppendBelow(Display::Frame C, Panels::Panel P) {
  // The lock is lifted while P is dropped into C, and the earlier setting is then put back instead
  // of a fixed true.
  BOOLEAN locked = false;
  Attributes::GetBool(C, "Locked", locked);
  Attributes::SetBool(C, "Locked", false);
  Display::ConsumeMsg D{};
  D.F = C;
  D.id = Display::drop;
  D.u = 0;
  D.v = static_cast<INTEGER>(-(C->H + P->H));
  D.obj = P;
  D.res = -1;
  Display::Broadcast(D);
  Attributes::SetBool(C, "Locked", locked);
  Display::ControlMsg R{};
  Objects::Stamp(R);
  R.id = Display::restore;
  R.res = -1;
  P->handle(P, R);
  Display::ModifyMsg M{};
  M.F = C;
  M.id = Display::move;
  M.mode = Display::display;
  M.X = C->X;
  // The lower edge moves down by as much as the height grows, so the upper edge stays in place.
  // For C at 170 high and P at 60, Y drops by 60 and H becomes 230.
  M.Y = static_cast<INTEGER>(C->Y - P->H);
  M.W = C->W;
  M.H = static_cast<INTEGER>(C->H + P->H);
  M.dY = static_cast<INTEGER>(-P->H);
  M.dH = P->H;
  M.res = -1;
  Display::Broadcast(M);
}
}  // namespace

void Open() {
  New();
  auto* P = AS<Display::Frame>(Objects::NewObj);
  if (P == nullptr) return;
  auto* D = new Documents::DocumentDesc();
  PanelDocs::InitDoc(D, P->W, P->H);
  Documents::Init(D, P);
  COPY("HPCalc.Panel", D->name);
  Desktops::ShowDoc(D);
}

void ShowFunctions() {
  Texts::Scanner S;
  LONGINT end = 0;
  if (!Params::Open(S, end) || (S.class_ != Texts::Name && S.class_ != Texts::String)) return;
  // The class name comes from the caption of the button pressed, so captions and class names must
  // stay the same.
  FunctionClass cls = FindClass(S.s);
  Objects::Object calc = Gadgets::context;
  CalcModel m = AS<CalcModel>(Gadgets::FindObj(calc, "CM"));
  if (m == nullptr) return;
  // The old function panel goes first; the model has room for one, and a second would leave the
  // first without a reference.
  RemoveSub(m);
  Panels::Panel P = FunctionPanel(cls, m->mode);
  if (P == nullptr) return;
  // RemoveSub later reads this link to find its way back to the calculator.
  Links::SetLink(P, "Context", calc);
  m->funcPanel = P;
  if (auto* C = AS<Display::Frame>(calc)) AppendBelow(C, P);
}

void RemoveFunctions() {
  Objects::Object frame = nullptr;
  CalcModel m = GetModel(frame);
  if (m == nullptr || m->funcPanel == nullptr) return;
  // No context has to be swapped in here, unlike in RemoveSub: the command comes from the Close
  // button, so the function panel is already the context.
  m->funcPanel = nullptr;
  PanelDocs::RemovePanel();
}

void NewLockedTF() {
  auto* F = new TextFields::TextFieldDesc();
  TextFields::InitTextField(F);
  F->handle = &LTFHandle;
  Objects::NewObj = F;
}

void New() {
  Panels::NewPanel();
  auto* P = AS<Panels::Panel>(Objects::NewObj);
  if (P == nullptr) return;
  P->W = kPanelW;
  P->H = kPanelH;
  // GetModel searches for exactly this name and for "CM" below, so neither can be changed here
  // alone.
  Gadgets::NameObj(P, "HPCalc");
  NewModel();
  CalcModel m = AS<CalcModel>(Objects::NewObj);
  Gadgets::NameObj(m, "CM");
  Links::SetLink(P, "CM", m);  // the commands find the model by its name in the panel

  Display::Frame caption = NewView("TextFields.NewCaption", nullptr, "");
  SetString(caption, "Value", "Calculator 2.04");
  Insert(P, caption, 10, -25);
  const char* stack[] = {"S3", "S2", "S1", "S0"};
  // The top of the stack is the lowest of the four fields, at y = -110, just above the input line.
  for (int i = 0; i < 4; ++i) Insert(P, NewView("HPCalc.NewLockedTF", m, stack[i]), 10, -50 - 20 * i);
  Display::Frame input = NewView("TextFields.NewTextField", nullptr, "");
  SetString(input, "Cmd", "HPCalc.Do #Value");
  Gadgets::NameObj(input, "Input");
  Insert(P, input, 10, -150);
  Insert(P, NewView("HPCalc.NewLockedTF", m, "Status"), 140, -150);
  Display::Frame meter = NewView("ProgressMeters.NewFrame", m, "TOS");
  if (meter != nullptr) {
    meter->W = 5;
    meter->H = 80;
    // The meter shows "TOS", which counts words and not entries, so its maximum is the size of the
    // stack in words.
    SetInt(meter, "Max", stackWords);
    SetInt(meter, "Step", 1);
    SetBool(meter, "Marks", false);
    SetBool(meter, "Labels", false);
  }
  Insert(P, meter, 130, -110);
  const char* instr[] = {"RESET", "CLEAR", "DROP", "DUPL", "SWAP", "ROTATE"};
  for (int i = 0; i < 6; ++i) {
    // The caption itself is the instruction that gets executed, so these captions cannot be
    // reworded freely.
    Insert(P, NewButton(instr[i], "HPCalc.Do #Caption"), 140 + kButtonW * (i % 3), -50 - kButtonH * (i / 3));
  }
  INTEGER x = kClassX, y = kClassY;
  for (FunctionClass c = Func->nextClass; c != nullptr; c = c->nextClass) {
    Insert(P, NewButton(c->instr, "HPCalc.ShowFunctions #Caption"), x, y);
    x = static_cast<INTEGER>(x + kButtonW);
    if (x > kClassLastX) {
      x = kClassX;
      y = static_cast<INTEGER>(y - kButtonH);
    }
  }
  Insert(P, ChoiceButton(m, "Real", "Mode", real), 270, -50);
  Insert(P, ChoiceButton(m, "Integer", "Mode", integer), 270, -70);
  Insert(P, ChoiceButton(m, "Bin", "Base", 2), 270, -110);
  Insert(P, ChoiceButton(m, "Dec", "Base", 10), 270, -130);
  Insert(P, ChoiceButton(m, "Hex", "Base", 16), 270, -150);
  SetBool(P, "Locked", true);
  // Creating the model and the views has overwritten Objects::NewObj, so the panel has to be put
  // there again at the end for the caller.
  Objects::NewObj = P;
}

// ---------------------------------------------------------------------------
// Commands

void NewModel() {
  CalcModel m = new CalcModelDesc();
  m->handle = &ModelHandler;
  Objects::NewObj = m;
}

void Do() {
  Objects::Object panel = nullptr;
  CalcModel m = GetModel(panel);
  if (m == nullptr) return;
  // Each command starts with a clean status, so what the panel shows afterwards concerns this line
  // alone; the stack is carried over.
  m->error = done;
  Texts::Text T = nullptr;
  LONGINT pos = 0;
  if (Params::Text(T, pos)) {
    TextSource src(T, pos, T->len);
    Run(m, src);
  }
  Announce(panel, m);
}

void Calc() { Do(); }

void Init() {
  COPY("done", StatusMsg[done]);
  COPY("error", StatusMsg[error]);
  COPY("undef instruction", StatusMsg[undefined]);
  // A fresh head drops the classes registered so far, so functions added by NewFunction are lost
  // if this command runs again. It must exist before the table is entered, because FindClass
  // starts from it.
  Func = new FunctionClassDesc();
  struct Entry { const char* cls; const char* caption; const char* instr; SET modes; };
  static const Entry table[] = {
      {"Math", "+", "+", kBoth}, {"Math", "-", "-", kBoth}, {"Math", "*", "*", kBoth},
      {"Math", "/", "/", kBoth}, {"Math", "", "", kBoth}, {"Math", "MOD", "MOD", kInt},
      {"Math", "NEG", "NEG", kBoth}, {"Math", "ABS", "ABS", kInt}, {"Math", "1/x", "INV", kReal},
      {"Math", "MAXL", "MAXL", kBoth}, {"Math", "MINL", "MINL", kBoth},
      {"Logic", "AND", "AND", kInt}, {"Logic", "OR", "OR", kInt}, {"Logic", "XOR", "XOR", kInt},
      {"Logic", "NOT", "NOT", kInt}, {"Logic", "", "", kInt}, {"Logic", "LSH 1", "LSH1", kInt},
      {"Logic", "LSH n", "LSHN", kInt}, {"Logic", "ROT 1", "ROT1", kInt},
      {"Logic", "ROT n", "ROTN", kInt},
      {"Trig", "SIN", "SIN", kReal}, {"Trig", "COS", "COS", kReal}, {"Trig", "TAN", "TAN", kReal},
      {"Trig", "ARCSIN", "ARCSIN", kReal}, {"Trig", "ARCCOS", "ARCCOS", kReal},
      {"Trig", "ARCTAN", "ARCTAN", kReal}, {"Trig", "", "", kReal}, {"Trig", "SINH", "SINH", kReal},
      {"Trig", "COSH", "COSH", kReal}, {"Trig", "TANH", "TANH", kReal},
      {"Trig", "PI", "CONST_PI", kReal},
      {"Log", "e", "CONST_E", kReal}, {"Log", "e^x", "EXP", kReal}, {"Log", "LN", "LN", kReal},
      {"Log", "LOG", "LOG", kReal}, {"Log", "", "", kReal}, {"Log", "x^.5", "SQRT", kReal},
      {"Log", "x^2", "HOCH2", kReal}, {"Log", "x^y", "HOCHY", kReal},
  };
  // The table has the caption before the instruction, while NewFunction takes them the other way
  // round.
  for (const Entry& e : table) NewFunction(e.cls, e.instr, e.caption, e.modes);
}

void Body() {
  if (done_) return;
  // Set before the other modules are started, so that a call coming back here during their start
  // returns at once.
  done_ = true;
  Conversions::Body();
  BIT::Body();
  Reals::Body();
  MathL::Body();
  Texts::Body();
  Strings::Body();
  Tavlin::Body();
  Objects::Body();
  Display::Body();
  Attributes::Body();
  Links::Body();
  Gadgets::Body();
  Panels::Body();
  BasicGadgets::Body();
  ProgressMeters::Body();
  TextFields::Body();
  PanelDocs::Body();
  Documents::Body();
  Desktops::Body();
  for (auto& s : StatusMsg) s[0] = 0;
  Texts::OpenWriter(W);
  Init();
  Texts::WriteString(W, "HPCalc 2.04");
  Texts::WriteLn(W);
  // If the log does not take the text, the writer is opened anew so that the line does not linger
  // in its buffer.
  if (!Report::ToLog(W)) Texts::OpenWriter(W);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewModel", &NewModel}, {"Calc", &Calc},
                                   {"RemoveFunctions", &RemoveFunctions},
                                   {"ShowFunctions", &ShowFunctions},
                                   {"NewLockedTF", &NewLockedTF}, {"New", &New},
                                   {"Open", &Open},
                                   {"Do", &Do}, {"Init", &Init}};
  return CommandLookup(name, &Body, table);
}

// Names just those commands that leave a new object in Objects::NewObj; a new generator has to be
// entered here and in the command table.
BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewModel", "NewLockedTF", "New"};
  return GeneratorLookup(name, generators);
}

}  // namespace HPCalc
