/*
 * Works a calculator by key names: an engine gadget holds the state, and button gadgets carry the
 * names. Setting an attribute such as "Calculator.sin" to true leads to Press, which offers the
 * key in turn to the digits, constants, functions, special keys and operators. op[0] is the
 * operand on display, and the entries behind it are the undo history. The pending calculation is
 * the tree E->expr, which takes in the displayed operand when an operator, ")" or "=" arrives.
 * newOperand = 1 makes the next digit begin a new number.
 */
#include "tools/CalculatorGadgets.hpp"

#include <cmath>

#include "kernel/Files.hpp"
#include "kernel/MathL.hpp"
#include "kernel/Objects.hpp"
#include "texts/Out.hpp"
#include "texts/Strings.hpp"
#include "tools/Conversions.hpp"

namespace CalculatorGadgets {

namespace {
bool done;

constexpr LONGREAL kE = 2.718281828459045;
constexpr LONGREAL kPi = 3.141592653589793;
constexpr LONGREAL kTwoPi = 2 * kPi;
constexpr LONGREAL kTwo32 = 4294967296.0;
constexpr HUGEINT kMaxScale = 2147483647;  // the fraction scale is a 32-bit number
constexpr LONGINT kPointScale = 10;        // the scale after the point, in every base
constexpr LONGINT kNoPlaces = -1;           // a fraction typed beyond the places of the scale
constexpr INTEGER kMaxStoredScale = 32767;  // the stored form keeps 16 bits of it
constexpr const char* kPrefix = "Calculator";
constexpr int kScaleAndBase = 2 + 2;  // bytes of a stored scale and base
constexpr const char* kUnshown = "???";  // a value no 32-bit number holds

void ResetOperand(Operand& op) { op = Operand{}; }

void NewExpression(Engine E) {
  // The ExpressionDesc is set up again in place, so it has to exist already; its pending tokens
  // and its error are dropped.
  Calculator::InitExpression(E->expr);
  Calculator::test = E->expr;
}

// The undo history takes the operand as it was before the key.
void PushHistory(Engine E, const Operand& before) {
  // The loop runs from the end so that an entry is moved before it is overwritten; the oldest
  // drops out. op[0] is left to the caller.
  for (int i = nofOperands - 1; i > 1; --i) E->op[i] = E->op[i - 1];
  E->op[1] = before;
}

// After ")" the current node is the closed bracket: it is the next operand.
bool ClosedBracket(Engine E) {
  Calculator::Node n = E->expr->curr;
  // An empty ResultDesc is a bracket just opened or the root of a new expression, and still waits
  // for its operand.
  return IS<Calculator::ResultDesc>(n) && n->first != nullptr;
}

void AppendDisplayed(Engine E) {
  // A closed bracket already stands for the displayed value, and appending that value as well
  // would give the bracket a second operand.
  if (!ClosedBracket(E)) Calculator::AppendOperand(E->expr, E->op[0].value);
}

// The low 32 bits of x rounded down, as an unsigned number.
uint32_t Low32(LONGREAL x) {
  if (!std::isfinite(x)) return 0;
  // fmod keeps the sign of its argument, so a negative remainder is moved up by 2^32: -1 becomes
  // 4294967295, the pattern with the 32 bits set.
  LONGREAL m = std::fmod(std::floor(x), kTwo32);
  if (m < 0) m += kTwo32;
  return static_cast<uint32_t>(m);
}

// x rounded down as the 32-bit number a display in base shows. Bases 2 and 16
// show bit patterns, so the unsigned numbers up to 2^32 - 1 (the results of
// the logic operators) show the pattern they share with a negative number;
// the other bases show signed numbers. False when no 32-bit number holds x.
bool Shown32(LONGREAL x, INTEGER base, LONGINT& v) {
  const LONGREAL f = std::floor(x);
  const LONGREAL top = base == 2 || base == 16 ? kTwo32 - 1 : 2147483647.0;
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(f >= -2147483648.0 && f <= top)) return false;
  // In base 16, 4294967295 becomes -1, whose bits are the same FFFFFFFF; values up to 2147483647
  // stay as they are.
  v = static_cast<LONGINT>(f > 2147483647.0 ? f - kTwo32 : f);
  return true;
}

LONGREAL FromRad(LONGREAL x, INTEGER unit) {
  // The inverse of Rad: pi / 2 gives 90 degrees or 100 grads. An unknown unit gives 0.
  switch (unit) {
    case degrees: return x * 360 / kTwoPi;
    case radians: return x;
    case grads: return x * 400 / kTwoPi;
    default: return 0;
  }
}

// Uses arcsin x = arctan(x / sqrt(1 - x^2)): for 0.5 that is arctan(0.577...) = pi / 6.
// ApplyFunction derives arccos from it as pi / 2 less this value.
LONGREAL Arcsin(LONGREAL x) { return MathL::arctan(x / MathL::sqrt(1 - x * x)); }

// The registry passes the right operand first, which makes no difference to these symmetric
// operations. They work on the low 32 bits and give results from 0 to 2^32 - 1: nor of 0 and 0 is
// 4294967295.
LONGREAL And(LONGREAL x, LONGREAL y) { return Low32(y) & Low32(x); }
LONGREAL Or(LONGREAL x, LONGREAL y) { return Low32(y) | Low32(x); }
LONGREAL Nor(LONGREAL x, LONGREAL y) { return static_cast<uint32_t>(~(Low32(y) | Low32(x))); }
LONGREAL Xor(LONGREAL x, LONGREAL y) { return Low32(y) ^ Low32(x); }
LONGREAL Xnor(LONGREAL x, LONGREAL y) { return static_cast<uint32_t>(~(Low32(y) ^ Low32(x))); }

int DigitValue(const char* key) {
  // A digit key has exactly one character. Letters count in either case, "a" as 10 and "F" as 15;
  // whether the digit fits the base is for AddDigit to decide.
  if (key[0] == 0 || key[1] != 0) return -1;
  const CHAR ch = Strings::UpperCh(key[0]);
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

BOOLEAN AddConstant(Engine E, const char* key) {
  if (STREQ(key, "e")) E->op[0].value = kE;
  else if (STREQ(key, "pi")) E->op[0].value = kPi;
  else return false;
  return true;
}

// The error of a result that the display of a base other than 10 cannot show.
INTEGER Unshown(LONGREAL v, INTEGER base) {
  LONGINT shown = 0;
  // For example, 4294967296 is refused in base 16 and 2147483648 in base 8.
  return base == 10 || Shown32(v, base, shown) ? Calculator::noError : Calculator::improperOperand;
}

void ReportError(INTEGER code) {
  Out::String("Calculator Error #");
  Out::Int(code, 0);
  Out::Ln();
}

// ---------------------------------------------------------------------------
// Attributes

bool IsKeyName(const char* name) { return Strings::Prefix(kPrefix, name); }

void EngineAttr(Engine E, Objects::AttrMsg& M) {
  Operand& cur = E->op[0];
  if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      COPY("CalculatorGadgets.NewEngine", M.s);
      M.class_ = Objects::String;
      M.res = 0;
    } else if (STREQ(M.name, "Value")) {
      OperandToDisplay(cur, M.s, sizeof M.s);
      M.class_ = Objects::String;
      M.res = 0;
    } else if (STREQ(M.name, "Angle") || STREQ(M.name, "Base")) {
      M.i = STREQ(M.name, "Angle") ? cur.angle : cur.base;
      M.class_ = Objects::Int;
      M.res = 0;
    } else if (STREQ(M.name, "Memory")) {
      M.b = E->memory != 0;
      M.class_ = Objects::Bool;
      M.res = 0;
    } else if (IsKeyName(M.name)) {
      char key[32];
      GetSuffix(M.name, key, sizeof key);
      // A key reads as true while it is the one held in pressed.
      M.b = STREQ(key, E->pressed);
      M.class_ = Objects::Bool;
      M.res = 0;
    }
  } else if (M.id == Objects::set) {
    if ((STREQ(M.name, "Angle") || STREQ(M.name, "Base")) && M.class_ == Objects::Int) {
      // Angle and base change how the operand is read and shown; its value stays the same.
      const INTEGER v = static_cast<INTEGER>(M.i);
      if (STREQ(M.name, "Angle")) cur.angle = v;
      else cur.base = v;
      M.res = 0;
    } else if (IsKeyName(M.name) && M.class_ == Objects::Bool) {
      M.res = 0;
      // False releases the key and calculates nothing.
      if (!M.b) {
        E->pressed[0] = 0;
        return;
      }
      GetSuffix(M.name, E->pressed, sizeof E->pressed);
      // For a refused key res goes back to -1, which also passes the message to
      // Gadgets::objecthandle below.
      if (!Press(E, E->pressed)) M.res = -1;
    }
  }
  if (M.res < 0) Gadgets::objecthandle(E, M);
}

// ---------------------------------------------------------------------------
// Stored form: counts bound the values read, and nothing is read beyond the
// engine's own data.

struct Bounded {
  Files::Rider& R;
  LONGINT end;
  bool Has(LONGINT n) const { return Files::Pos(R) + n <= end; }
};

// A count of values stored, read as at most max; 0 when unreadable.
LONGINT ReadCount(Bounded& B, LONGINT max) {
  if (!B.Has(4)) return 0;
  LONGINT n = 0;
  Files::ReadLInt(B.R, n);
  if (n < 0) n = 0;
  return n > max ? max : n;
}

bool ReadReal(Bounded& B, LONGREAL& x) {
  if (!B.Has(8)) return false;
  Files::ReadLReal(B.R, x);
  return true;
}

void LoadEngine(Engine E, Objects::FileMsg& M) {
  // Without a length in the message, the limit is the largest 32-bit number.
  Bounded B{M.R, M.len > 0 ? Files::Pos(M.R) + M.len : 0x7FFFFFFF};
  const LONGINT ops = ReadCount(B, nofOperands);
  for (LONGINT i = 0; i < ops; ++i) {
    Operand& op = E->op[i];
    // When the data end early, the fields not yet read keep what they had, and the base handler is
    // not called.
    if (!ReadReal(B, op.value) || !B.Has(kScaleAndBase)) return;
    INTEGER scale = 0, base = 10;
    Files::ReadInt(M.R, scale);
    Files::ReadInt(M.R, base);
    // A negative scale would act as kNoPlaces in AddDigit, so it is read as 0.
    op.scale = scale > 0 ? scale : 0;
    op.base = base;
  }
  const LONGINT mems = ReadCount(B, nofMemories);
  // There is a single memory variable, so of several stored values the last one read stays.
  for (LONGINT i = 0; i < mems; ++i) {
    if (!ReadReal(B, E->memory)) return;
  }
  const LONGINT digits = ReadCount(B, nofDigits);
  for (LONGINT i = 0; i < digits; ++i) {
    if (!ReadReal(B, E->digits[i])) return;
  }
  Gadgets::objecthandle(E, M);
}

void StoreEngine(Engine E, Objects::FileMsg& M) {
  // LoadEngine depends on this order: a count before each group, and 8 + 2 + 2 bytes for an
  // operand. The angle is not stored.
  Files::WriteLInt(M.R, nofOperands);
  for (const Operand& op : E->op) {
    Files::WriteLReal(M.R, op.value);
    // kNoPlaces, being negative, is stored as 32767, and so is a scale beyond 16 bits, such as the
    // 100000 reached after four decimal places.
    const LONGINT scale = op.scale > kMaxStoredScale || op.scale < 0 ? kMaxStoredScale : op.scale;
    Files::WriteInt(M.R, static_cast<INTEGER>(scale));
    Files::WriteInt(M.R, op.base);
  }
  Files::WriteLInt(M.R, nofMemories);
  Files::WriteLReal(M.R, E->memory);
  Files::WriteLInt(M.R, nofDigits);
  for (LONGREAL d : E->digits) Files::WriteLReal(M.R, d);
  Gadgets::objecthandle(E, M);
}

void CopyEngine(Engine E, Objects::CopyMsg& M) {
  // An equal stamp means this engine was already copied in the same operation, and dlink holds
  // that copy.
  if (M.stamp == E->stamp) {
    M.obj = E->dlink;
    return;
  }
  Engine C = new EngineDesc();
  // Stamp and link are set before CopyObject, so that a further reference to E met during the
  // copying yields C and not a second copy.
  E->stamp = M.stamp;
  E->dlink = C;
  Gadgets::CopyObject(M, E, C);
  C->expr = E->expr;
  for (int i = 0; i < nofOperands; ++i) C->op[i] = E->op[i];
  C->memory = E->memory;
  // The copy keeps operands and memory but starts without digits for BACK to return to.
  for (LONGREAL& d : C->digits) d = 0;
  C->newOperand = 0;
  COPY(E->pressed, C->pressed);
  M.obj = C;
}
// ---------------------------------------------------------------------------
// Buttons

void ButtonAttr(Button F, Objects::AttrMsg& M) {
  if (M.id == Objects::get && STREQ(M.name, "Gen")) {
    COPY("CalculatorGadgets.NewButton", M.s);
    M.class_ = Objects::String;
    M.res = 0;
  } else if (M.id == Objects::get && STREQ(M.name, "Field")) {
    M.s[0] = 0;
    // Puts the prefix back that setting Field strips: the key sin is reported as "Calculator.sin".
    // An empty key gives an empty Field.
    if (F->key[0] != 0) {
      COPY(kPrefix, M.s);
      APPEND(".", M.s);
      APPEND(F->key, M.s);
    }
    M.class_ = Objects::String;
    M.res = 0;
  } else if (M.id == Objects::set && STREQ(M.name, "Field") && M.class_ == Objects::String) {
    // Both forms are accepted: "Calculator.sin" gives the key sin, and a plain "sin" is taken as
    // it is. The base button receives the message as well.
    if (Strings::CAPPrefix(kPrefix, M.s)) GetSuffix(M.s, F->key, sizeof F->key);
    else COPY(M.s, F->key);
    BasicGadgets::ButtonHandler(F, M);
  } else {
    BasicGadgets::ButtonHandler(F, M);
  }
}

// The key, 0X-terminated, read within the button's own data.
void LoadKey(Button F, Objects::FileMsg& M) {
  const LONGINT end = M.len > 0 ? Files::Pos(M.R) + M.len : 0x7FFFFFFF;
  int n = 0;
  CHAR ch = 0;
  // Characters beyond the capacity of key are read and dropped, so that the rider still ends up
  // behind the terminator, where the data of the base button begin.
  do {
    if (Files::Pos(M.R) >= end) break;
    Files::Read(M.R, ch);
    if (ch != 0 && n < static_cast<int>(sizeof F->key) - 1) F->key[n++] = ch;
  } while (ch != 0);
  F->key[n] = 0;
}
}  // namespace

// ---------------------------------------------------------------------------

void InitButton(Button F) {
  BasicGadgets::InitButton(F);
  F->led = false;
  F->ledcol = 0;
  F->key[0] = 0;
}

void CopyButton(Objects::CopyMsg& M, Button from, Button to) {
  BasicGadgets::CopyButton(M, from, to);
  COPY(from->key, to->key);
}

void ButtonHandler(Objects::Object obj, Objects::ObjMsg& M) {
  Button F = AS<Button>(obj);
  if (F == nullptr) return;
  if (auto* a = AS<Objects::AttrMsg*>(&M)) {
    ButtonAttr(F, *a);
  } else if (auto* c = AS<Objects::CopyMsg*>(&M)) {
    // The stamp works as in CopyEngine: one copy operation yields one copy of the button, however
    // often it is reached.
    if (c->stamp == F->stamp) {
      c->obj = F->dlink;
      return;
    }
    Button C = new ButtonDesc();
    F->stamp = c->stamp;
    F->dlink = C;
    CopyButton(*c, F, C);
    c->obj = C;
  } else if (auto* f = AS<Objects::FileMsg*>(&M)) {
    if (f->id == Objects::store) {
      // The key goes ahead of the data of the base button, and the load branch reads in the same
      // order.
      Files::WriteString(f->R, F->key);
      BasicGadgets::ButtonHandler(F, M);
    } else if (f->id == Objects::load) {
      const LONGINT start = Files::Pos(f->R);
      LoadKey(F, *f);
      if (f->len > 0) f->len -= Files::Pos(f->R) - start;  // what is left is the base button's
      BasicGadgets::ButtonHandler(F, M);
    }
  } else {
    BasicGadgets::ButtonHandler(F, M);
  }
}

void NewButton() {
  Button F = new ButtonDesc();
  InitButton(F);
  F->handle = &ButtonHandler;
  Objects::NewObj = F;
}

void InitEngine(Engine E) {
  // NewExpression fills an existing object, so this one has to be created first.
  E->expr = new Calculator::ExpressionDesc();
  NewExpression(E);
  for (Operand& op : E->op) ResetOperand(op);
  E->memory = 0;
  for (LONGREAL& d : E->digits) d = 0;
  E->newOperand = 0;
  E->pressed[0] = 0;
}

void GetSuffix(const char* name, char* key, int cap) {
  // The key is what follows the last dot: "Calculator.10px" gives "10px". A name without a dot
  // gives an empty key.
  int dot = -1;
  for (int i = 1; name[i] != 0; ++i) {
    if (name[i] == '.') dot = i;
  }
  char k[32];
  // Going through k allows key to overlap name.
  COPY(dot < 0 ? "" : name + dot + 1, k);
  COPY(k, key, cap);
}

void OperandToDisplay(const Operand& op, char* s, int cap) {
  char t[64];
  // Base 10 shows the real number itself. The other bases show it rounded down, so 2.75 appears as
  // 2 in base 8.
  if (op.base == 10) Conversions::RealToStr(op.value, t, 10);
  else if (LONGINT v = 0; Shown32(op.value, op.base, v)) Conversions::IntToStr(v, t, op.base);
  else COPY(kUnshown, t);
  const int n = LEN0(t);
  char d[displayWidth + 1];
  if (n >= displayWidth) {
    // Of a text too long for the display, the last displayWidth characters are kept.
    COPY(t + n - displayWidth, d);
  } else {
    // Shorter text is set to the right, with blanks filling the front.
    int j = 0;
    while (j < displayWidth - n) d[j++] = ' ';
    COPY(t, d + j, displayWidth + 1 - j);
  }
  COPY(d, s, cap);
}

LONGREAL Rad(LONGREAL x, INTEGER unit) {
  // 180 degrees become 180 * 2 pi / 360 = pi. An unknown unit gives 0.
  switch (unit) {
    case degrees: return x * kTwoPi / 360;
    case radians: return x;
    case grads: return x * kTwoPi / 400;
    default: return 0;
  }
}

BOOLEAN AddDigit(Engine E, const char* key) {
  Operand& cur = E->op[0];
  const int v = DigitValue(key);
  // A digit has to be below the base: 9 is refused in base 8, and A to F in base 10.
  if (v < 0 || v >= cur.base) return false;
  // A digit that takes the number past what the display of its base shows is
  // refused, as a digit outside the base is.
  if (E->newOperand != 1 && cur.scale == 0 && Unshown(cur.value * cur.base + v, cur.base) != Calculator::noError)
    return false;
  // The value before the digit is saved for BACK. This also happens for a fraction digit that is
  // dropped below, so BACK undoes one key at a time.
  for (int i = nofDigits - 1; i > 0; --i) E->digits[i] = E->digits[i - 1];
  E->digits[0] = cur.value;
  // The first digit of a new number replaces the displayed value. The base is kept, while scale
  // and angle start over.
  if (E->newOperand == 1) {
    cur.scale = 0;
    cur.angle = degrees;
    E->newOperand = 0;
    cur.value = v;
  } else if (cur.scale == 0) {
    // Before the point the digits shift up: 12 followed by 3 in base 10 is 12 * 10 + 3 = 123.
    cur.value = cur.value * cur.base + v;
  } else if (cur.scale > 0) {
    // scale is the divisor for the next fraction digit. After "1" and the point it is 10, so 5
    // gives 1 + 5 / 10 = 1.5; then it is 100, and 2 gives 1.52.
    cur.value = cur.value + static_cast<LONGREAL>(v) / cur.scale;
    const HUGEINT next = static_cast<HUGEINT>(cur.scale) * cur.base;
    // The product is formed in the wider type because it can exceed 32 bits. In base 10 the ninth
    // fraction digit uses 1000000000, and the next scale would be too large, so nine places count.
    cur.scale = next <= kMaxScale ? static_cast<LONGINT>(next) : kNoPlaces;
  }
  // Past the places a 32-bit scale can weigh, further fraction digits are taken and dropped.
  return true;
}

BOOLEAN ApplyFunction(Engine E, const char* k) {
  Operand& cur = E->op[0];
  // Taken before the value changes, for the history.
  const Operand before = cur;
  const LONGREAL x = cur.value;
  // Angle functions convert through Rad on the way in and FromRad on the way out. The others use
  // identities: gamma of 5 is Fac(4) = 24, and ld of 8 is ln 8 / ln 2 = 3.
  LONGREAL r;
  if (STREQ(k, "sin")) r = MathL::sin(Rad(x, cur.angle));
  else if (STREQ(k, "cos")) r = MathL::cos(Rad(x, cur.angle));
  else if (STREQ(k, "tan")) r = MathL::sin(Rad(x, cur.angle)) / MathL::cos(Rad(x, cur.angle));
  else if (STREQ(k, "cot")) r = MathL::cos(Rad(x, cur.angle)) / MathL::sin(Rad(x, cur.angle));
  else if (STREQ(k, "arcsin")) r = FromRad(Arcsin(x), cur.angle);
  else if (STREQ(k, "arccos")) r = FromRad(kPi / 2 - Arcsin(x), cur.angle);
  else if (STREQ(k, "arctan")) r = FromRad(MathL::arctan(x), cur.angle);
  else if (STREQ(k, "ex")) r = Calculator::Power(kE, x);
  else if (STREQ(k, "10px")) r = Calculator::Power(10, x);
  else if (STREQ(k, "ln")) r = MathL::ln(x);
  else if (STREQ(k, "ld")) r = MathL::ln(x) / MathL::ln(2);
  else if (STREQ(k, "log")) r = MathL::ln(x) / MathL::ln(10);
  else if (STREQ(k, "sqr")) r = x * x;
  else if (STREQ(k, "sqrt")) r = MathL::sqrt(x);
  else if (STREQ(k, "1dx")) r = 1 / x;
  else if (STREQ(k, "percent")) r = x / 100;
  else if (STREQ(k, "fac")) r = Calculator::Fac(x);
  else if (STREQ(k, "gamma")) r = Calculator::Fac(x - 1);
  else if (STREQ(k, "not")) r = static_cast<uint32_t>(~Low32(x));
  else return false;
  cur.value = r;
  // Right after ")" the closed bracket is the operand: it takes the result.
  if (ClosedBracket(E)) {
    // AppendDisplayed adds nothing after ")", so the result has to go into the tree here. After (4
    // + 5) and sqrt, the content of the bracket is replaced by the value 3, while curr remains the
    // bracket.
    Calculator::Value v = new Calculator::ValueDesc();
    Calculator::InitNode(v);
    v->value = r;
    v->parent = E->expr->curr;
    E->expr->curr->first = v;
  }
  PushHistory(E, before);
  return true;
}

BOOLEAN AddSpecial(Engine E, const char* k) {
  Operand& cur = E->op[0];
  const Operand before = cur;
  if (STREQ(k, "POINT")) {
    // A point at the start of a new number stands for "0."; otherwise the digits typed so far
    // remain the integer part.
    if (E->newOperand == 1) {
      cur.value = 0;
      cur.angle = degrees;
      E->newOperand = 0;
    }
    cur.scale = kPointScale;
  } else if (STREQ(k, "=")) {
    E->newOperand = 1;
    // The displayed number is the last operand and has to be in the tree before the brackets
    // close. Brackets still open are closed here, so 2 * (3 + 4 followed by "=" gives 14.
    AppendDisplayed(E);
    Calculator::CloseAllBrackets(E->expr);
    const LONGREAL v = Calculator::EvaluateRoot(E->expr);
    // The error has to be read before NewExpression, which clears it.
    const INTEGER err = E->expr->error != Calculator::noError ? E->expr->error : Unshown(v, cur.base);
    NewExpression(E);
    if (err != Calculator::noError) {
      ReportError(err);
      // After an error the display goes to 0, and nothing is added to the history.
      cur.scale = 0;
      cur.angle = degrees;
      cur.value = 0;
    } else {
      cur.value = v;
      PushHistory(E, before);
    }
  } else if (STREQ(k, "(")) {
    // A bracket is accepted where a new operand may begin, and the operand inside it starts from
    // 0.
    if (E->newOperand != 1) return false;
    cur.scale = 0;
    cur.angle = degrees;
    E->newOperand = 0;
    cur.value = 0;
    Calculator::AppendBracket(E->expr, '(');
  } else if (STREQ(k, ")")) {
    // The operand goes in first, then the bracket closes and becomes curr, so EvaluateCurrent
    // gives the value of just this bracket: after 2 * (3 + 4) the display shows 7.
    AppendDisplayed(E);
    Calculator::AppendBracket(E->expr, ')');
    const LONGREAL v = Calculator::EvaluateCurrent(E->expr);
    // A value the display cannot show is recorded in the expression, where EvaluateRoot finds it
    // unless EvaluateCurrent or NewExpression has cleared it first.
    if (E->expr->error == Calculator::noError) E->expr->error = Unshown(v, cur.base);
    if (E->expr->error != Calculator::noError) {
      ReportError(E->expr->error);
    } else {
      cur.value = v;
      PushHistory(E, before);
    }
  } else if (STREQ(k, "CLEAR")) {
    // Drops the pending expression and returns to base 10 and degrees. The memory stays, and UNDO
    // can bring the operand back, though not the expression.
    cur.scale = 0;
    cur.base = 10;
    cur.angle = degrees;
    cur.value = 0;
    NewExpression(E);
    PushHistory(E, before);
  } else if (STREQ(k, "CLEARALL")) {
    // Empties the history, the memory and the saved digits as well, and so cannot be undone.
    NewExpression(E);
    for (Operand& op : E->op) ResetOperand(op);
    E->memory = 0;
    for (LONGREAL& d : E->digits) d = 0;
  } else if (STREQ(k, "NEG")) {
    cur.value = -cur.value;
    PushHistory(E, before);
  } else if (STREQ(k, "UNDO")) {
    // The next digit starts a new number and does not extend the restored one. Operands move back
    // by one place; the expression tree is not changed.
    E->newOperand = 1;
    for (int i = 0; i < nofOperands - 1; ++i) E->op[i] = E->op[i + 1];
    ResetOperand(E->op[nofOperands - 1]);
  } else if (STREQ(k, "STORE")) {
    E->newOperand = 1;
    E->memory = cur.value;
  } else if (STREQ(k, "RESTORE")) {
    cur.value = E->memory;
    PushHistory(E, before);
  } else if (STREQ(k, "STOINC")) {
    E->memory = E->memory + cur.value;
  } else if (STREQ(k, "BACK")) {
    // For 1.52 the scale is 1000: BACK restores 1.5 and sets the scale to 100, so that the next
    // digit counts as hundredths again.
    cur.value = E->digits[0];
    for (int i = 0; i < nofDigits - 1; ++i) E->digits[i] = E->digits[i + 1];
    // The next fraction digit takes the place of the one taken back; before
    // the first fraction digit the point goes too.
    if (cur.scale > kPointScale && cur.base > 1) cur.scale = cur.scale / cur.base;
    else if (cur.scale == kPointScale) cur.scale = 0;
  } else {
    return false;
  }
  return true;
}

BOOLEAN AddOperator(Engine E, const char* key) {
  // The engine is changed before the key is looked up in the registry, which is why this procedure
  // has to stay last in Press.
  PushHistory(E, E->op[0]);
  E->newOperand = 1;
  AppendDisplayed(E);
  // The subtotal is taken before the operator is added, because an operator without its right
  // operand cannot be evaluated. It is for display only: after 2 + 3 and "*" the display shows 5,
  // but the tree still holds 2 + 3 * ..., and a following 4 and "=" give 14.
  E->op[0].value = Calculator::EvaluateCurrent(E->expr);
  Calculator::AppendOperator(E->expr, key);
  return E->expr->error == Calculator::noError;
}

BOOLEAN Press(Engine E, const char* key) {
  // Digits come first, so in base 16 the key "e" is the digit 14; in base 10 AddDigit refuses it,
  // and AddConstant takes it as the number e.
  if (key[0] != 0 && key[1] == 0 && AddDigit(E, key)) return true;
  return AddConstant(E, key) || ApplyFunction(E, key) || AddSpecial(E, key) || AddOperator(E, key);
}

void EngineHandler(Objects::Object obj, Objects::ObjMsg& M) {
  Engine E = AS<Engine>(obj);
  if (E == nullptr) return;
  if (auto* a = AS<Objects::AttrMsg*>(&M)) {
    EngineAttr(E, *a);
  } else if (auto* c = AS<Objects::CopyMsg*>(&M)) {
    CopyEngine(E, *c);
  } else if (auto* f = AS<Objects::FileMsg*>(&M)) {
    // A FileMsg that neither stores nor loads is ignored; message types not tested here go to the
    // base handler.
    if (f->id == Objects::store) StoreEngine(E, *f);
    else if (f->id == Objects::load) LoadEngine(E, *f);
  } else {
    Gadgets::objecthandle(E, M);
  }
}

void NewEngine() {
  Engine E = new EngineDesc();
  InitEngine(E);
  E->handle = &EngineHandler;
  Objects::NewObj = E;
}

void Body() {
  if (done) return;
  done = true;
  BasicGadgets::Body();
  Calculator::Body();
  Conversions::Body();
  Files::Body();
  Gadgets::Body();
  MathL::Body();
  Objects::Body();
  Out::Body();
  Strings::Body();
  Out::String("Desktop Calculator ");
  Out::String("V 1.1");
  Out::Ln();
  // These have to follow Calculator::Body, which empties the registry. They share the weight 0
  // with "+", so a chain is worked from left to right: 12 or 3 and 5 is (12 or 3) and 5 = 15 and 5
  // = 5.
  Calculator::AddInfixOperator("and", 0, &And);
  Calculator::AddInfixOperator("or", 0, &Or);
  Calculator::AddInfixOperator("nor", 0, &Nor);
  Calculator::AddInfixOperator("xor", 0, &Xor);
  Calculator::AddInfixOperator("xnor", 0, &Xnor);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewEngine", &NewEngine}, {"NewButton", &NewButton}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  // Lists the commands that leave a new object in Objects::NewObj; a new one has to be added to
  // the table in Commands as well.
  static const char* const generators[] = {"NewEngine", "NewButton"};
  return GeneratorLookup(name, generators);
}

}  // namespace CalculatorGadgets
