// Infix expressions on 64-bit reals, built token by token into a tree and
// evaluated on demand, with a registry of named operators (weight and
// procedure); the command Calculate evaluates the expression after it and
// writes the value or the error into the log.
#pragma once

#include "kernel/Lang.hpp"
#include "texts/Texts.hpp"

namespace Calculator {

// Token kinds (ExpressionDesc::lastToken).
constexpr INTEGER none = 0, prefix = 1, postfix = 2, infix = 3, operand = 4;

// Error codes (ExpressionDesc::error).
constexpr INTEGER noError = 0, unmatchedBrackets = 1, unknownOperator = 2,
                  misplacedOperator = 3, misplacedOperand = 4, improperOperand = 5,
                  internalError = 6;

// Weights that mark the kinds of registry entries; infix weights are 0 or more.
constexpr INTEGER prefixWeight = 32767, postfixWeight = -32768;

struct NodeDesc : gc {
  virtual ~NodeDesc() = default;
  NodeDesc* first = nullptr;   // a function's or the left operand
  NodeDesc* second = nullptr;  // the right operand of an infix operator
  NodeDesc* parent = nullptr;
};
using Node = NodeDesc*;

struct ValueDesc : NodeDesc {
  LONGREAL value = 0;
};
using Value = ValueDesc*;

struct ReferenceDesc : gc {
  virtual ~ReferenceDesc() = default;
  char name[32] = {};
  INTEGER weight = 0;
  ReferenceDesc* next = nullptr;
};
using Reference = ReferenceDesc*;

using PrefixProc = LONGREAL (*)(LONGREAL x);
using InfixProc = LONGREAL (*)(LONGREAL right, LONGREAL left);

// Prefix functions and postfix operators.
struct PrefixOperatorDesc : ReferenceDesc {
  PrefixProc op = nullptr;
};
struct InfixOperatorDesc : ReferenceDesc {
  InfixProc op = nullptr;
};

struct OperatorDesc : NodeDesc {
  Reference op = nullptr;
};
using Operator = OperatorDesc*;

// The root of an expression and every opened bracket: stands for its first operand.
struct ResultDesc : NodeDesc {};
using Result = ResultDesc*;

struct ExpressionDesc : gc {
  Node root = nullptr;
  Node curr = nullptr;  // where the next token attaches
  INTEGER error = noError;
  INTEGER nofOpenBrackets = 0;
  INTEGER lastToken = none;
};
using Expression = ExpressionDesc*;

extern Reference ref;  // the registry, newest entry first
extern LONGINT F;      // fraction digits of Calculate's output
extern LONGINT D;      // exponent of Calculate's output
extern Expression test;

// Building and evaluating.
void InitNode(Node node);
Result NewResult();
INTEGER Weight(Node node);
void InitExpression(Expression& exp);
void AppendValue(Expression& exp, Node v);
void AppendOperand(Expression& exp, LONGREAL x);
void AppendBracket(Expression& exp, CHAR ch);
void CloseAllBrackets(Expression& exp);
void AppendOperator(Expression& exp, const char* name);
// Reads tokens from S up to "~" or the end of the text.
void Scan(Expression& exp, Texts::Scanner& S);
LONGREAL Calc(Node node, INTEGER& err);
LONGREAL EvaluateCurrent(Expression& exp);
LONGREAL EvaluateRoot(Expression& exp);

// The registry.
void AddInfixOperator(const char* name, INTEGER weight, InfixProc op);
void AddPrefixOperator(const char* name, PrefixProc op);
void AddPostfixOperator(const char* name, PrefixProc op);

// Arithmetic, the infix ones in the operand order of the registry.
LONGREAL Add(LONGREAL x, LONGREAL y);
LONGREAL Subtract(LONGREAL x, LONGREAL y);
LONGREAL Multiply(LONGREAL x, LONGREAL y);
LONGREAL Divide(LONGREAL x, LONGREAL y);
LONGREAL Power(LONGREAL x, LONGREAL y);  // x to the power y
LONGREAL Fac(LONGREAL x);

// Commands.
void Calculate();
void Fraction();
void Exponent();

void Body();
PROC Commands(const char* name);

}  // namespace Calculator
