// The stack calculator: a model with a stack of 32-bit words holding
// two-word entries in integer or real mode, a number base, an error state and
// the function panel it shows; reverse Polish input lines executed through a
// registry of named functions grouped into classes.
#pragma once

#include "gadgets/Gadgets.hpp"

namespace HPCalc {

// Modes (CalcModelDesc::mode; elements of FunctionsDesc::modes).
constexpr SHORTINT real = 0, integer = 1;
// Error states (CalcModelDesc::error), indices of StatusMsg.
constexpr SHORTINT done = 0, error = 1, undefined = 2;

constexpr int stackWords = 64;

struct CalcModelDesc : Gadgets::ObjDesc {
  LONGINT stack[stackWords] = {};  // bottom at index 0
  LONGINT sp = 0;                  // words in use; the next word goes here
  SHORTINT mode = real;
  SHORTINT base = 10;              // 2 (integer mode only), 10 or 16
  SHORTINT error = done;
  Objects::Object funcPanel = nullptr;  // the function panel shown, or none
};
using CalcModel = CalcModelDesc*;

// One function of the registry; an empty instruction is a spacer.
struct FunctionsDesc : gc {
  virtual ~FunctionsDesc() = default;
  char instr[32] = {};
  char caption[32] = {};
  SET modes = 0;
  FunctionsDesc* next = nullptr;
};
using Functions = FunctionsDesc*;

// A class: its name in instr, the union of its functions' modes, its first
// function in next.
struct FunctionClassDesc : FunctionsDesc {
  FunctionClassDesc* nextClass = nullptr;
};
using FunctionClass = FunctionClassDesc*;

extern FunctionClass Func;  // head of the list of classes
extern Texts::Writer W;
extern char StatusMsg[3][32];

// Stack primitives.
void Push(CalcModel m, LONGINT w);
void Pop(CalcModel m, LONGINT& w);
void PushI(CalcModel m, LONGINT x);
void PopI(CalcModel m, LONGINT& x);
void PushR(CalcModel m, LONGREAL x);
void PopR(CalcModel m, LONGREAL& x);
void RotateStack(CalcModel m);
void ResetStack(CalcModel m);
void ResetModel(CalcModel m);
void ChangeMode(CalcModel m, SHORTINT oldMode, SHORTINT newMode);
// The text of the entry n places below the top; false when not answered.
BOOLEAN GetModelValue(CalcModel m, LONGINT n, char* s, int cap);
void RemoveSub(CalcModel m);
// The model of the calculator in which the command runs; frame receives
// the calculator panel (or none).
CalcModel GetModel(Objects::Object& frame);

void HandleAttributes(CalcModel m, Objects::AttrMsg& M);
void ModelHandler(Objects::Object obj, Objects::ObjMsg& M);

// The registry.
FunctionClass FindClass(const char* name);
void NewFunction(const char* cls, const char* instr, const char* caption, SET modes);

// Instructions; Execute runs a whole input line on m.
void DoIntegerFunction(CalcModel m, const char* instr);
void DoRealFunction(CalcModel m, const char* instr);
void Execute(CalcModel m, const char* line);

// The calculator panel: a button of 40 by 20 with a caption and a command,
// and a gadget made by its generator on a model's field.
Display::Frame NewButton(const char* caption, const char* cmd);
Display::Frame NewView(const char* gen, Objects::Object model, const char* field);

// Commands.
void NewModel();
void NewLockedTF();
void New();
void Open();
void ShowFunctions();
void RemoveFunctions();
void Do();
void Calc();
void Init();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace HPCalc
