// The commands of the styled-text editor: open a styled text in a viewer,
// store it with a backup, search and replace, change the looks of the
// selection, take back a deletion, insert and set paragraph styles, switch
// the ruler form, print with headers and page numbers, and mark where the
// printed pages of a shown text would end.
#pragma once

#include "editors/ScriptFrames.hpp"
#include "kernel/Fonts.hpp"
#include "texts/Texts.hpp"

namespace Script {

constexpr int kPatternMax = 32;

extern Texts::Writer W;
extern CHAR sPat[kPatternMax];
extern INTEGER sPatLen;
extern INTEGER sTab[256];
extern LONGINT lTime;
extern Texts::Buffer rBuf;
extern char ext[32];

// The page layout in printer dots, set for each printed text.
extern INTEGER leftX, pagW, topY, botY, headY, pagY;
extern BOOLEAN open;
extern char printer[32], options[32];
extern INTEGER lastPno, pages;
extern Objects::Object head, tail;

// Print options.
constexpr int pageNumbers = 0, numbersOnTop = 1, alternate = 2, header = 3, notFirst = 4;

Fonts::Font Font(const char* name);
BOOLEAN FindPat(ScriptFrames::Frame F, Texts::Text T, LONGINT pos);
void PrintUnit(Texts::Text T, const char* name, Fonts::Font fnt, SET opts, INTEGER pno, INTEGER pfirst,
               INTEGER plast, INTEGER copies);
void Options(Texts::Scanner& S, Fonts::Font& fnt, SET& opts, INTEGER& pno, INTEGER& pfirst,
             INTEGER& plast, INTEGER& copies);
void MarkBrk(LONGINT pos);
void Scale(INTEGER& v);

void Open();
void Store();
void Search();
void Replace();
void ReplaceAll();
void ChangeFont();
void ChangeColor();
void ChangeOffset();
void Recall();
void NewStyle();
void SetStyle();
void GetStyle();
void Style();
void Print();
void PageBreaks();

void Body();
PROC Commands(const char* name);

}  // namespace Script
