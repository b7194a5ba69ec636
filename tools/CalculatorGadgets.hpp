// The pocket calculator's model: an engine that holds the number typed and
// shown, an expression of the expression calculator that collects operands
// and operators, an undo history, a memory, the angle unit and the number
// base. Calculator buttons press keys by setting the engine's Boolean
// attribute "Calculator.<key>"; a text field on "Value" shows the display.
#pragma once

#include "gadgets/Gadgets.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "tools/Calculator.hpp"

namespace CalculatorGadgets {

// Angle units.
constexpr INTEGER degrees = 0, radians = 1, grads = 2;

constexpr int nofOperands = 4;  // the display and its three previous states
constexpr int nofMemories = 1;
constexpr int nofDigits = 16;   // digit history
constexpr int displayWidth = 24;

struct Operand {
  LONGREAL value = 0;
  LONGINT scale = 0;  // 0 in the integer part; else the divisor of the next fraction digit,
                     // -1 when a fraction is typed beyond the places it can weigh
  INTEGER base = 10;
  INTEGER angle = degrees;
};

struct EngineDesc : Gadgets::ObjDesc {
  Calculator::Expression expr = nullptr;
  INTEGER newOperand = 0;      // 1: the next digit starts a new number
  Operand op[nofOperands];     // current first, then the undo history, newest first
  LONGREAL memory = 0;
  LONGREAL digits[nofDigits];  // the value before each of the last digits, newest first
  char pressed[32] = {};       // the key held down, or empty
};
using Engine = EngineDesc*;

// A push button that presses a key of the engine it has as its model.
struct ButtonDesc : BasicGadgets::ButtonDesc {
  char key[32] = {};
};
using Button = ButtonDesc*;

void InitEngine(Engine E);
void EngineHandler(Objects::Object obj, Objects::ObjMsg& M);

// The key of an attribute name: the text after its last ".", at most 31
// characters; empty when there is no "." after the first character.
void GetSuffix(const char* name, char* key, int cap);
// The display text of an operand, right-aligned in displayWidth characters.
void OperandToDisplay(const Operand& op, char* s, int cap);
LONGREAL Rad(LONGREAL x, INTEGER unit);

// Key handling; each gives true when it took the key.
BOOLEAN AddDigit(Engine E, const char* key);
BOOLEAN AddSpecial(Engine E, const char* key);
BOOLEAN AddOperator(Engine E, const char* key);
BOOLEAN ApplyFunction(Engine E, const char* key);
// Presses the key: offers it to digits, constants, functions, special keys
// and operators in turn; false when none took it.
BOOLEAN Press(Engine E, const char* key);

void InitButton(Button F);
void ButtonHandler(Objects::Object obj, Objects::ObjMsg& M);
void CopyButton(Objects::CopyMsg& M, Button from, Button to);

// Generators.
void NewEngine();
void NewButton();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace CalculatorGadgets
