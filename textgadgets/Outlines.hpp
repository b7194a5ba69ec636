// Folding outlines: small gadgets that sit in a text like characters, in
// pairs around a stretch. A middle click on either folds the stretch (the
// end outline with it) into the start outline, which then shows as closed and
// carries the hidden text, stored and copied with it; a click on a closed
// outline puts the text back. The commands fold a selection, expand,
// collapse or remove all folds of a text, and search and replace as if every
// fold were open, opening exactly the folds around a find.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "texts/Texts.hpp"

namespace Outlines {

// Modes of an outline.
constexpr INTEGER modeNew = -1, modeOpen = 0, modeEnd = 1, modeClosed = 2, modeSearch = 3;
constexpr INTEGER outlineW = 12, outlineH = 10;
constexpr int patLen = 128;

struct OutlineDesc : Gadgets::FrameDesc {
  INTEGER mode = 0;
  LONGINT len = 0;              // of the hidden text when last cut out or put back
  Texts::Buffer buf = nullptr;  // the hidden text while closed
};
using Outline = OutlineDesc*;

// The search state of the module, apart from the text documents'.
struct FindInfo {
  CHAR sPat[patLen];
  INTEGER sDv[patLen + 1];
  INTEGER sPatLen;
  LONGINT lTime;
  Texts::Buffer rBuf;
};

extern Objects::Handler handle;
extern Texts::Text insertT;
extern Texts::Buffer saveB;
extern FindInfo inf;
extern Display::BroadcastProc oldBroadcast;

// The gadget.
Outline MakeOutline(INTEGER mode);
void NewOutline();
void New();
void OutlineHandler(Objects::Object F, Objects::ObjMsg& M);
void Attr(Outline F, Objects::AttrMsg& M);
void CopyOutline(Objects::CopyMsg& M, Outline from, Outline to);
void RestoreOutline(Outline F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void DTriangle(Display3::Mask M, INTEGER x, INTEGER y, INTEGER size, BOOLEAN right);
void PrintOutline(Outline F, Display::DisplayMsg& M);
void PTriangle(Display3::Mask M, INTEGER x, INTEGER y, INTEGER size, BOOLEAN right);
INTEGER P(INTEGER x);
void Fold(Outline F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, Tavlin::InputMsg& M,
          Display3::Mask mask);
void CloseForward(Outline F, Texts::Text T, LONGINT pos);
void CloseBackward(Outline E, Texts::Text T, LONGINT pos);
void Open(Outline F, Texts::Text T, LONGINT pos);
void FindBefore(Texts::Text T, Objects::Object obj, Objects::Object& prev, LONGINT& prevPos);
void Ins(Texts::Text T, LONGINT pos, Objects::Object obj);
Texts::Text GetText(Objects::Object F);

// Whole texts.
Display::Frame GetFrame();
void ExpandAll(Texts::Text T, LONGINT pos, BOOLEAN temporary);
void CollapseFromTo(Texts::Text T, LONGINT beg, LONGINT end, SET modes);
void CollapseAll(Texts::Text T, SET modes);
void InsertText(Texts::Text T, LONGINT beg, LONGINT end);
void RemoveAll(Texts::Text T);

// Searching.
void NoBroadcast(Display::FrameMsg& M);
void CalcDispVec(LONGINT time);
BOOLEAN SPatFound(Texts::Text T, LONGINT& pos);
void MarkPatPos(Display::Frame F, Texts::Text T, LONGINT pos);
BOOLEAN replace();

// Commands.
void Remove();
void Insert();
void Search();
void Replace();
void ReplaceAll();
void Expand();
void Collapse();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Outlines
