// Text frames: a text shown in a viewer line by line with an optional scroll
// bar; the same frame is the menu frame of menu viewers. Caret, selection,
// mouse tracking, typing and command execution by a middle click.
#pragma once

#include "kernel/Display.hpp"
#include "kernel/Fonts.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace TextFrames {

struct LineDesc;
using Line = LineDesc*;

// One displayed line: its length (CR included) and width (with eolW); eot
// marks the line that ends the text (it has no CR: after a final CR an empty
// line is the last one).
struct LineDesc : gc {
  virtual ~LineDesc() = default;
  LONGINT len;
  INTEGER wid;
  BOOLEAN eot;
  Line next;
};

// A located position: x relative to the frame's X, y its baseline relative to Y.
struct Location {
  LONGINT org, pos;
  INTEGER dx, x, y;
  Line lin;
};

struct FrameDesc : Display::FrameDesc {
  Texts::Text text;
  LONGINT org;
  INTEGER col, lsp;
  INTEGER left, right, top, bot;
  INTEGER markH;
  LONGINT time;
  INTEGER mark;
  BOOLEAN car, sel;
  Location carloc, selbeg, selend;
  Line trailer;
};
using Frame = FrameDesc*;

extern INTEGER lsp, asr, dsr, selH, markW, eolW, barW, menuH;
extern INTEGER left, right, top, bot;
extern INTEGER TextBG, MenuBG, BarColor, MarkColor, FullColor, mode;
extern Fonts::Char box;
extern Texts::Writer W, KW;

void Open(Frame F, Objects::Handler handle, Texts::Text T, LONGINT org, INTEGER col, INTEGER left,
          INTEGER right, INTEGER top, INTEGER bot, INTEGER lsp);
Frame NewText(Texts::Text T, LONGINT org);
Frame NewMenu(const char* name, const char* commands);
Texts::Text Menu(const char* name, const char* commands);
Texts::Text Text(const char* name);
void ShowText(const char* title, Texts::Text T, INTEGER W, INTEGER H);
void ReplaceSystemEditor();

void Restore(Frame F);
void Suspend(Frame F);
void Extend(Frame F, INTEGER newY);
void Reduce(Frame F, INTEGER newY);
void Modify(Frame F, INTEGER id, INTEGER dY, INTEGER Y, INTEGER H);
void Show(Frame F, LONGINT pos);
void Mark(Frame F, INTEGER mark);
void UpdateMark(Frame F);
void Update(Frame F, LONGINT beg, LONGINT end, LONGINT len);

void LocateLine(Frame F, INTEGER y, Location& loc);
void LocateChar(Frame F, INTEGER x, INTEGER y, Location& loc);
void LocateString(Frame F, INTEGER x, INTEGER y, Location& loc);
void LocatePos(Frame F, LONGINT pos, Location& loc);
LONGINT Pos(Frame F, INTEGER X, INTEGER Y);

INTEGER Width(Texts::Reader& R, LONGINT n);
// Draws the rest of a line from reader R (at its character n, the pen at x,
// baseline y) as far as it fits into the frame, fills in L and leaves R after
// the line's CR; the characters past the frame's edge are not read one by one.
void DisplayLine(Frame F, Line L, Texts::Reader& R, INTEGER x, INTEGER y, LONGINT n);
LONGINT Validate(Texts::Text T, LONGINT org);
void ReplConst(INTEGER col, Frame F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER mode);
INTEGER Min(INTEGER a, INTEGER b);
INTEGER Max(INTEGER a, INTEGER b);

void FlipCaret(Frame F);
void SetCaret(Frame F, LONGINT pos);
void RemoveCaret(Frame F);
void Defocus(Frame F);
void TrackCaret(Frame F, INTEGER X, INTEGER Y, SET& keys);
void GetCaret(Frame F, Tavlin::CaretMsg& msg);

void FlipSelection(Frame F, const Location& beg, const Location& end);
void SetSelection(Frame F, LONGINT beg, LONGINT end);
void RemoveSelection(Frame F);
void GetSelection(Frame F, Tavlin::SelectMsg& msg);
void TrackSelection(Frame F, INTEGER X, INTEGER Y, SET& keys);
void RemoveMarks(Frame F);
void Neutralize(Frame F);

void TrackLine(Frame F, INTEGER X, INTEGER Y, LONGINT& org, SET& keys);
void TrackWord(Frame F, INTEGER X, INTEGER Y, LONGINT& pos, SET& keys);

void Edit(Frame F, INTEGER X, INTEGER Y, SET keys);
void Write(Frame F, CHAR ch, Objects::Library lib, INTEGER col, INTEGER voff);
void CopyOver(Frame F, Texts::Text T, LONGINT beg, LONGINT end);
void Recall(Frame F);
void Call(Frame F, LONGINT pos, BOOLEAN new_);
void CallCmd(const char* name, Frame F, LONGINT pos, BOOLEAN new_);
void GetAttr(Frame F, char* s, int cap);
void Copy(Frame F, Frame& copy);
LONGINT LineLen(Texts::Reader& R);
void Handle(Objects::Object F, Objects::ObjMsg& msg);

void Body();
PROC Commands(const char* name);

}  // namespace TextFrames
