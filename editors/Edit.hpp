// The classic commands for texts in menu viewers: open a text or a module's
// source, store a viewer's text with a backup, change fonts and colours of the
// selection, search the selected pattern, go to a position, add and remove a
// line prefix, take back a deletion and print texts with page headers.
#pragma once

#include "kernel/Lang.hpp"
#include "texts/Texts.hpp"

namespace Edit {

constexpr int kPatternMax = 32;  // characters of a search pattern

// The search pattern, its length M (1 to 32) and its shift table; time is the
// stamp of the selection the pattern was taken from, -1 for none.
extern CHAR pat[kPatternMax];
extern INTEGER M;
extern INTEGER d[256];
extern LONGINT time;

// The page layout of Print in printer units, set when a printer is opened.
extern INTEGER textX, pagenoX, headerY, topY, botY;

extern Texts::Writer W;

// A pattern and its shift table, for a search of a text.
struct Pattern {
  CHAR p[kPatternMax];
  INTEGER m;
  INTEGER d[256];
};

// Builds the shift table of p[0 .. m-1].
void MakeTable(Pattern& P);

// Searches P in T from pos; true when found, with pos just after the match.
// Without a match pos is where the search stopped, at least T's length.
bool Find(const Pattern& P, Texts::Text T, LONGINT& pos);

void Open();
void Show();
void Store();
void CopyFont();
void ChangeFont();
void ChangeColor();
void Search();
void Locate();
void AddPrefix();
void RemovePrefix();
void Recall();
void InitPattern();
void Print();

void Body();
PROC Commands(const char* name);

}  // namespace Edit
