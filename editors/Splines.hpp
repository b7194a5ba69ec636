// Smooth curves through up to 20 points for the graphics editor, open or
// closed, drawn dot by dot from cubic polynomials.
#pragma once

#include "editors/GraphicFrames.hpp"
#include "editors/Graphics.hpp"

namespace Splines {

constexpr int kMaxPoints = 20;

// Points relative to the object's x and y; a closed curve repeats its first
// point as the last.
struct SplineDesc : Graphics::ObjectDesc {
  INTEGER n = 0;
  BOOLEAN open = true;
  INTEGER u[kMaxPoints] = {};
  INTEGER v[kMaxPoints] = {};
};

// One coordinate of one segment: ((a s + b) s + c) s + d from parameter t on.
struct Poly {
  REAL a = 0, b = 0, c = 0, d = 0, t = 0;
};

extern Graphics::Method method;

void New();
void Copy(Graphics::Object from, Graphics::Object to);
void Draw(Graphics::Object obj, Graphics::Msg& msg);
void Handle(Graphics::Object obj, Graphics::Msg& msg);
BOOLEAN Selectable(Graphics::Object obj, INTEGER x, INTEGER y);
BOOLEAN Read(Graphics::Object obj, Files::Rider& R, Graphics::Context C);
void Write(Graphics::Object obj, SHORTINT cno, Files::Rider& R, Graphics::Context C);
void Print(Graphics::Object obj, INTEGER x, INTEGER y);

// Solves the tridiagonal system of n rows (diag, the entries after and
// before the diagonal, the right side; diag and rhs are changed) into D.
void SolveTriDiag(REAL* diag, const REAL* after, const REAL* before, REAL* rhs, int n, REAL* D);

// The dots of the curve of s with its points shifted to the screen position
// (sx, sy), each given to dot.
using DotProc = void (*)(void* data, LONGINT x, LONGINT y);
void CompSpline(const SplineDesc& s, LONGINT sx, LONGINT sy, DotProc dot, void* data);

void MakeOpen();
void MakeClosed();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Splines
