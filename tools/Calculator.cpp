/*
 * Turns infix text into a tree of nodes and computes its value. Scan feeds the tokens one by one
 * to the append procedures, which work from exp->curr: operands are attached below it, while infix
 * and postfix operators are put in above an operand already placed. The climb that finds the place
 * of an infix operator compares weights and stops at a bracket node. Operators are found in the
 * registry list ref, which Body has to fill before a name is looked up. Errors are noted in
 * exp->error, and Calc evaluates nothing while one is set.
 */
#include "tools/Calculator.hpp"

#include <charconv>
#include <cstdlib>
#include <vector>

#include "kernel/MathL.hpp"
#include "texts/Params.hpp"
#include "texts/Report.hpp"
#include "texts/Strings.hpp"
#include "texts/Tavlin.hpp"

namespace Calculator {

Reference ref;
LONGINT F;
LONGINT D;
Expression test;

namespace {
bool done;

constexpr LONGREAL kTwoPi = 6.283185307179586;
constexpr int kMaxExactFac = 170;  // the largest factorial below the range limit of reals

// The node takes the place of old among parent's operands.
void Replace(Node parent, Node old, Node node) {
  // A node without a parent has no link to redirect; InsertAbove calls this without testing for
  // it.
  if (parent == nullptr) return;
  if (parent->first == old) parent->first = node;
  else if (parent->second == old) parent->second = node;
}

// node becomes the first free operand of parent.
void Attach(Node parent, Node node) {
  // An infix operator placed by InsertAbove already holds its left operand in first, so the next
  // operand lands in second. A prefix operator or a bracket is still empty and takes it as first.
  if (parent->first == nullptr) parent->first = node;
  else parent->second = node;
  node->parent = parent;
}

// node is put between curr and curr's parent, curr as its first operand.
void InsertAbove(Node curr, Node node) {
  // The old parent is needed twice, for the new node and for Replace, so curr->parent is
  // overwritten last. In 2 + 3 with curr at 3, "*" becomes the second operand of "+" and 3 the
  // first operand of "*".
  node->parent = curr->parent;
  Replace(curr->parent, curr, node);
  node->first = curr;
  curr->parent = node;
}

Reference Find(const char* name) {
  // Both procedures that add entries search here first, which keeps a name from being entered
  // twice.
  Reference r = ref;
  while (r != nullptr && !STREQ(r->name, name)) r = r->next;
  return r;
}

bool IsInteger(LONGREAL y) {
  // y == y rejects NaN, and the range test has to come before the cast, which is undefined for a
  // value that does not fit. The limit also lies below 2^53, up to which a long real holds
  // integers exactly.
  return y == y && y > -9.0e15 && y < 9.0e15 && static_cast<LONGREAL>(static_cast<HUGEINT>(y)) == y;
}

// Stirling's series for the gamma function of x + 1.
LONGREAL Stirling(LONGREAL x) {
  // The correction factor of the series, for x above 0. It grows more accurate with x; already at
  // x = 1 the result is about 0.9995 where 1! is 1.
  const LONGREAL s = 1 + 1 / (12 * x) + 1 / (288 * x * x) - 139 / (51840 * x * x * x) -
                     571 / (2488320 * x * x * x * x);
  return MathL::sqrt(kTwoPi * x) * MathL::exp(x * MathL::ln(x) - x) * s;
}

// The scanner reads a number without exponent letter "D" as a 32-bit real;
// it stands for the long real nearest to its shortest decimal form, so that
// 3.7 is 3.7 and not 3.7000000476837158.
LONGREAL Widen(REAL x) {
  char text[32];
  // to_chars writes no terminator, so the last byte of the buffer is held back for it.
  const auto r = std::to_chars(text, text + sizeof text - 1, x);
  *r.ptr = 0;
  return std::strtod(text, nullptr);
}

CHAR CharAt(Texts::Text T, LONGINT pos) {
  // The walk in TokenBefore goes backwards, against the direction of a reader, so a new reader is
  // opened for each position.
  Texts::Reader R;
  Texts::OpenReader(R, T, pos);
  CHAR ch = 0;
  Texts::Read(R, ch);
  return ch;
}

// The token that S has just read: the characters other than blanks that end
// where the scanner stopped.
void TokenBefore(Texts::Scanner& S, char* s, int cap) {
  s[0] = 0;
  if (S.text == nullptr) return;
  // Unless the text has ended, the scanner has already read the character after the token, so the
  // token ends one position before the reader.
  const LONGINT end = S.eot ? S.text->len : Texts::Pos(S) - 1;
  // The walk back takes at most cap - 1 characters, which leaves room for the closing 0; of a
  // longer token the tail is kept.
  LONGINT beg = end;
  while (beg > 0 && end - beg < cap - 1 && ORD(CharAt(S.text, beg - 1)) > ' ') --beg;
  Texts::Reader R;
  Texts::OpenReader(R, S.text, beg);
  int n = 0;
  for (LONGINT i = beg; i < end; ++i) Texts::Read(R, reinterpret_cast<CHAR&>(s[n++]));
  s[n] = 0;
}

// A number the scanner refuses for its range: digits with an optional sign,
// fraction and exponent, read as a long real.
bool LongNumber(const char* s, LONGREAL& x) {
  int i = s[0] == '-' || s[0] == '+' ? 1 : 0;
  // The index has to arrive at the end of the string, so a leftover character rejects it:
  // "12.5E-3" passes, "1E" and "1x" do not. On rejection x keeps its value.
  if (!Strings::IsDigit(s[i])) return false;
  while (Strings::IsDigit(s[i])) ++i;
  if (s[i] == '.') {
    ++i;
    while (Strings::IsDigit(s[i])) ++i;
  }
  if (s[i] == 'E' || s[i] == 'D') {
    ++i;
    if (s[i] == '-' || s[i] == '+') ++i;
    if (!Strings::IsDigit(s[i])) return false;
    while (Strings::IsDigit(s[i])) ++i;
  }
  if (s[i] != 0) return false;
  char t[64];
  // The letter is changed in a copy, since Scan passes the scanner's own buffer as s.
  COPY(s[0] == '+' ? s + 1 : s, t);
  for (char& c : t) {
    if (c == 'E') c = 'D';  // read with the range of long reals
  }
  Strings::StrToReal(t, x);
  return true;
}

void ErrorText(INTEGER error, const char* tok, Texts::Writer& W) {
  auto quoted = [&](const char* rest) {
    Texts::Write(W, '"');
    Texts::WriteString(W, tok);
    Texts::Write(W, '"');
    Texts::WriteString(W, rest);
  };
  // The token is written for an unknown or misplaced operator and for an improper operand; the
  // other texts do without it. internalError has no case of its own and takes the default.
  switch (error) {
    case unmatchedBrackets: Texts::WriteString(W, "unmatched brackets"); break;
    case unknownOperator: quoted(" is an unknown operator"); break;
    case misplacedOperator: quoted(" is misplaced"); break;
    case misplacedOperand: Texts::WriteString(W, "misplaced operand"); break;
    case improperOperand: quoted(" is not a proper operand"); break;
    default: Texts::WriteString(W, "internal error"); break;
  }
}

// The expression ends at "~" or the end of the text.
bool AtEnd(const Texts::Scanner& S) {
  // The scanner may meet the end of the text while it reads the last token. Testing eot alone
  // would lose that token, so the end counts once nothing valid was scanned.
  return (S.eot && S.class_ == Texts::Inval) || Params::IsChar(S, Params::stop);
}

// Reads an integer parameter into v; nothing changes when there is none.
void IntParameter(LONGINT& v) {
  Texts::Scanner S;
  LONGINT end = 0;
  if (Params::Open(S, end) && S.class_ == Texts::Int) v = S.i;
}

// The registry hands the right operand first: the base is the second.
LONGREAL PowerP(LONGREAL right, LONGREAL left) { return Power(left, right); }
// These wrappers have the signature of PrefixProc; Body enters their addresses into the registry.
LONGREAL ArctanP(LONGREAL x) { return MathL::arctan(x); }
LONGREAL SinP(LONGREAL x) { return MathL::sin(x); }
LONGREAL CosP(LONGREAL x) { return MathL::cos(x); }
LONGREAL ExpP(LONGREAL x) { return MathL::exp(x); }
LONGREAL LnP(LONGREAL x) { return MathL::ln(x); }
LONGREAL SqrtP(LONGREAL x) { return MathL::sqrt(x); }
LONGREAL FacP(LONGREAL x) { return Fac(x); }
}  // namespace

// ---------------------------------------------------------------------------
// Nodes

void InitNode(Node node) {
  node->first = nullptr;
  node->second = nullptr;
  node->parent = nullptr;
}

Result NewResult() {
  Result r = new ResultDesc();
  InitNode(r);
  return r;
}

// The value compared when climbing the tree. No parent (-1) and a bracket (-2) both lie below the
// smallest infix weight, 0, so a climb that continues while the parent weighs at least 0 ends at
// the root or at the nearest bracket.
INTEGER Weight(Node node) {
  if (node == nullptr) return -1;
  if (IS<ResultDesc>(node)) return -2;
  if (auto* o = AS<Operator>(node)) return o->op != nullptr ? o->op->weight : 0;
  return 0;
}

// ---------------------------------------------------------------------------
// Building

void InitExpression(Expression& exp) {
  ASSERT(exp != nullptr);
  // The root is an empty bracket, so the first operand attaches to it just as one does after "(".
  // An earlier tree is dropped. lastToken is left as it is; Scan resets it on its own.
  exp->root = NewResult();
  exp->curr = exp->root;
  exp->error = noError;
  exp->nofOpenBrackets = 0;
}

void AppendValue(Expression& exp, Node v) {
  ASSERT(v != nullptr);
  // A value takes no operands, so a second one directly after it is refused and curr stays where
  // it was.
  if (IS<ValueDesc>(exp->curr)) {
    exp->error = misplacedOperand;
    return;
  }
  if (exp->curr != nullptr) Attach(exp->curr, v);
  exp->curr = v;
  exp->lastToken = operand;
}

void AppendOperand(Expression& exp, LONGREAL x) {
  exp->lastToken = operand;
  Value v = new ValueDesc();
  InitNode(v);
  v->value = x;
  AppendValue(exp, v);
}

void AppendBracket(Expression& exp, CHAR ch) {
  if (ch == '(') {
    ++exp->nofOpenBrackets;
    Result r = NewResult();
    if (exp->curr != nullptr) Attach(exp->curr, r);
    exp->curr = r;
  } else if (ch == ')') {
    --exp->nofOpenBrackets;
    // The climb ends at the top node inside the innermost bracket. In 2 * (3 + 4) it goes from 4
    // to "+", whose parent is the bracket, and the bracket becomes current. The next operator then
    // takes the bracket as a whole for its operand.
    Node n = exp->curr;
    while (n != nullptr && Weight(n->parent) >= 0) n = n->parent;
    if (n != nullptr && n->parent != nullptr) exp->curr = n->parent;
    else if (n != nullptr) exp->curr = n;
  }
  // With none, an infix operator after ")" passes the test of prev in Scan.
  exp->lastToken = none;
}

// The count falls by one per call, so the loop ends at 0. A count already negative from surplus
// ")" stays, and EvaluateRoot rejects it.
void CloseAllBrackets(Expression& exp) {
  while (exp->nofOpenBrackets > 0) AppendBracket(exp, ')');
}

void AppendOperator(Expression& exp, const char* name) {
  Reference r = Find(name);
  if (r == nullptr) {
    exp->error = unknownOperator;
    return;
  }
  Operator node = new OperatorDesc();
  InitNode(node);
  node->op = r;
  Node curr = exp->curr;
  if (r->weight == postfixWeight) {
    exp->lastToken = postfix;
    if (curr == nullptr || curr->parent == nullptr) exp->error = misplacedOperator;
    else InsertAbove(curr, node);
  } else if (r->weight == prefixWeight) {
    exp->lastToken = prefix;
    if (curr == nullptr || IS<ValueDesc>(curr)) exp->error = misplacedOperator;
    else Attach(curr, node);
  } else {
    // The climb passes operators of equal or greater weight. After 2 * 3, "+" (0) passes "*" (2)
    // and takes the product as its left operand; after 2 + 3, "*" stays at the 3. Since equal
    // weights are passed too, 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64.
    exp->lastToken = infix;
    if (curr != nullptr) {
      while (Weight(curr->parent) >= r->weight) curr = curr->parent;
      InsertAbove(curr, node);
    }
  }
  // After misplacedOperator this node may hang outside the tree, so nothing more may be appended
  // until InitExpression has run again.
  exp->curr = node;
}

// S must hold the first token on entry. If that is already the end, the return comes before
// InitExpression, and a new exp keeps its null root.
void Scan(Expression& exp, Texts::Scanner& S) {
  exp->lastToken = none;
  if (AtEnd(S)) return;
  InitExpression(exp);
  INTEGER prev = none;
  for (;;) {
    if (exp->error != noError) return;
    if (AtEnd(S)) {
      // A negative count means more ")" than "(", so the test is for unequal and not for greater.
      if (exp->nofOpenBrackets != 0) exp->error = unmatchedBrackets;
      return;
    }
    if (Params::IsChar(S, '(') || Params::IsChar(S, ')')) {
      AppendBracket(exp, S.c);
    } else if (S.class_ == Texts::Char || S.class_ == Texts::Name) {
      if (S.class_ == Texts::Char) {
        // The registry is searched by string, so a one-character token is made into one.
        S.s[0] = S.c;
        S.s[1] = 0;
      }
      AppendOperator(exp, S.s);
      // AppendOperator does not look at the token before: 2 * + 3 is caught here, where an infix
      // operator follows another.
      if (exp->error == noError && exp->lastToken == infix && prev != none && prev != operand) {
        exp->error = misplacedOperator;
      }
    } else {
      LONGREAL x = 0;
      if (S.class_ == Texts::Int) {
        x = S.i;
      } else if (S.class_ == Texts::Real) {
        x = Widen(S.x);
      } else if (S.class_ == Texts::LongReal) {
        x = S.y;
      } else if (S.class_ != Texts::String) {
        // The scanner leaves no text for what it refuses: it is read again.
        TokenBefore(S, S.s, sizeof S.s);
        if (!LongNumber(S.s, x)) exp->error = improperOperand;
      } else {
        exp->error = improperOperand;
      }
      // This also replaces an improperOperand set just above.
      if (prev == operand) {
        exp->error = misplacedOperand;
      } else {
        Value v = new ValueDesc();
        InitNode(v);
        v->value = x;
        AppendValue(exp, v);
      }
    }
    prev = exp->lastToken;
    Texts::Scan(S);
  }
}

// ---------------------------------------------------------------------------
// Evaluating

// Post-order walk with an explicit stack, so that no depth of nesting in an
// expression can exhaust the program's stack.
LONGREAL Calc(Node node, INTEGER& err) {
  // err is input as well as output: with an error already set, the tree is not touched.
  if (err != noError) return 0;
  struct Step {
    Node node;
    int stage;  // operands evaluated so far
  };
  // The traceable allocator lets the garbage collector see the node pointers held in the vector.
  std::vector<Step, traceable_allocator<Step>> steps;
  std::vector<LONGREAL> vals;
  steps.push_back({node, 0});
  while (!steps.empty()) {
    // s points into the vector, and push_back may move its elements. The stage is therefore
    // advanced before a push, and s is not used after it.
    Step& s = steps.back();
    Node n = s.node;
    if (n == nullptr) {
      err = internalError;
      return 0;
    }
    if (IS<ResultDesc>(n)) {
      // A bracket needs no step of its own; its step is reused for what it contains.
      s.node = n->first;
      if (n->first == nullptr) {
        err = internalError;
        return 0;
      }
    } else if (auto* v = AS<Value>(n)) {
      vals.push_back(v->value);
      steps.pop_back();
    } else if (auto* o = AS<Operator>(n)) {
      if (auto* p = AS<PrefixOperatorDesc*>(o->op)) {
        if (s.stage == 0) {
          s.stage = 1;
          steps.push_back({n->first, 0});
        } else {
          vals.back() = p->op(vals.back());
          steps.pop_back();
        }
      } else if (auto* q = AS<InfixOperatorDesc*>(o->op)) {
        if (s.stage < 2) {
          const Node next = s.stage == 0 ? n->second : n->first;  // the right operand first
          ++s.stage;
          steps.push_back({next, 0});
        } else {
          // The right operand was computed first, so the left one lies on top. For 8 / 2, vals
          // holds 2 and 8; 8 is popped, and op(2, 8) = 4 replaces the 2.
          const LONGREAL left = vals.back();
          vals.pop_back();
          vals.back() = q->op(vals.back(), left);
          steps.pop_back();
        }
      } else {
        err = internalError;
        return 0;
      }
    } else {
      err = internalError;
      return 0;
    }
  }
  return vals.empty() ? 0 : vals.back();
}

LONGREAL EvaluateCurrent(Expression& exp) {
  // Gives the value of the innermost bracket around curr, or of the whole expression when there is
  // none. An old error is cleared because Calc would return 0 for it. The last operator must have
  // its operands, as a missing one ends in internalError.
  exp->error = noError;
  Node n = exp->curr;
  while (n != nullptr && !IS<ResultDesc>(n)) n = n->parent;
  if (n == nullptr) {
    exp->error = internalError;
    return 0;
  }
  return Calc(n, exp->error);
}

LONGREAL EvaluateRoot(Expression& exp) {
  if (exp->error != noError) return 0;
  if (exp->nofOpenBrackets != 0) {
    exp->error = unmatchedBrackets;
    return 0;
  }
  return Calc(exp->root, exp->error);
}

// ---------------------------------------------------------------------------
// The registry

void AddInfixOperator(const char* name, INTEGER weight, InfixProc op) {
  // Negative weights would make the climbs in AppendBracket and AppendOperator stop at the
  // operator as if it were a bracket. A caller must also keep off 32767, by which AppendOperator
  // recognises prefix entries.
  if (weight < 0) {
    Texts::Writer W;
    Texts::OpenWriter(W);
    Texts::WriteString(W, "invalid operator weight");
    Texts::WriteLn(W);
    Report::ToLog(W);
    return;
  }
  Reference r = Find(name);
  if (r != nullptr) {
    // A known infix name is changed in place, so nodes that refer to the entry use the new
    // procedure too. A name taken by a prefix or postfix entry is left alone.
    if (auto* i = AS<InfixOperatorDesc*>(r)) {
      i->op = op;
      i->weight = weight;
    }
    return;
  }
  auto* i = new InfixOperatorDesc();
  COPY(name, i->name);
  i->weight = weight;
  i->op = op;
  i->next = ref;
  ref = i;
}

namespace {
void AddPrefixEntry(const char* name, INTEGER weight, PrefixProc op) {
  Reference r = Find(name);
  // A known name gets the new procedure but keeps its weight, and so stays prefix or postfix as
  // first entered.
  if (r != nullptr) {
    if (auto* p = AS<PrefixOperatorDesc*>(r)) p->op = op;
    return;
  }
  auto* p = new PrefixOperatorDesc();
  COPY(name, p->name);
  p->weight = weight;
  p->op = op;
  p->next = ref;
  ref = p;
}
}  // namespace

void AddPrefixOperator(const char* name, PrefixProc op) { AddPrefixEntry(name, prefixWeight, op); }
void AddPostfixOperator(const char* name, PrefixProc op) { AddPrefixEntry(name, postfixWeight, op); }

// ---------------------------------------------------------------------------
// Arithmetic

LONGREAL Add(LONGREAL x, LONGREAL y) { return y + x; }
// x is the right operand: 5 - 3 arrives as Subtract(3, 5) and gives 2.
LONGREAL Subtract(LONGREAL x, LONGREAL y) { return y - x; }
LONGREAL Multiply(LONGREAL x, LONGREAL y) { return y * x; }
LONGREAL Divide(LONGREAL x, LONGREAL y) { return y / x; }

// A negative base with an integer exponent gives the true power, odd
// exponents negative; any other non-positive base gives 0.
LONGREAL Power(LONGREAL x, LONGREAL y) {
  if (x < 0 && IsInteger(y)) {
    const LONGREAL m = MathL::exp(y * MathL::ln(-x));
    // The remainder of a negative odd number is -1, hence the test against 0. (-2)^3 gives m = 8
    // and the result -8; (-2)^-3 gives -0.125.
    return static_cast<HUGEINT>(y) % 2 != 0 ? -m : m;
  }
  if (x <= 0 || x != x) return 0;
  return MathL::exp(y * MathL::ln(x));
}

// The integers 0 to 170 have their exact factorial; other arguments the series.
LONGREAL Fac(LONGREAL x) {
  // These arguments must not reach the series, which divides by x and takes its logarithm.
  if (x <= 0 || x != x) return 1;
  if (IsInteger(x) && x <= kMaxExactFac) {
    LONGREAL f = 1;
    for (int i = 2; i <= static_cast<int>(x); ++i) f *= i;
    return f;
  }
  return Stirling(x);
}

// ---------------------------------------------------------------------------
// Commands

void Calculate() {
  Expression exp = new ExpressionDesc();
  test = exp;
  Texts::Scanner S;
  LONGINT end = 0;
  if (Params::Open(S, end)) Scan(exp, S);
  if (exp->error == noError) {
    if (exp->nofOpenBrackets != 0) exp->error = unmatchedBrackets;
  }
  LONGREAL x = 0;
  // If no token was read, the root is still null, and Calc reports that as internalError.
  if (exp->error == noError) x = Calc(exp->root, exp->error);
  Texts::Writer W;
  Texts::OpenWriter(W);
  if (exp->error == noError) Texts::WriteLongRealFix(W, x, 0, F, D);
  else ErrorText(exp->error, S.s, W);
  Texts::WriteLn(W);
  Report::ToLog(W);
}

void Fraction() { IntParameter(F); }
void Exponent() { IntParameter(D); }

void Body() {
  if (done) return;
  // Set before the other modules are started, so that a call coming back here returns at once.
  done = true;
  Texts::Body();
  Tavlin::Body();
  MathL::Body();
  // Entries made before this point are lost, so code that adds operators has to call Body first.
  ref = nullptr;
  F = 8;
  D = 0;
  test = new ExpressionDesc();
  // "-" must not weigh less than "+": 5 - 3 + 2 would then become 5 - (3 + 2) = 0. With these
  // weights it is (5 - 3) + 2 = 4, while 2 + 5 - 3 is built as 2 + (5 - 3). "/" and "*" are
  // related in the same way.
  AddInfixOperator("+", 0, &Add);
  AddInfixOperator("-", 1, &Subtract);
  AddInfixOperator("*", 2, &Multiply);
  AddInfixOperator("/", 3, &Divide);
  AddInfixOperator("^", 4, &PowerP);
  AddPrefixOperator("arctan", &ArctanP);
  AddPrefixOperator("sin", &SinP);
  AddPrefixOperator("cos", &CosP);
  AddPrefixOperator("exp", &ExpP);
  AddPrefixOperator("ln", &LnP);
  AddPrefixOperator("sqrt", &SqrtP);
  AddPostfixOperator("!", &FacP);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"Calculate", &Calculate}, {"Fraction", &Fraction}, {"Exponent", &Exponent}};
  return CommandLookup(name, &Body, table);
}

}  // namespace Calculator
