// The styled-text frame: shows and edits a text whose paragraph styles stand
// in it as objects and appear as rulers. Every line is measured twice, in
// screen pixels and in document units of the printer's metric fonts, and is
// broken as soon as either would reach the paragraph's width, so that screen
// and paper break lines at the same places. The frame keeps the shown lines in
// a ring, draws only what a change touches, tracks caret and selection, and
// passes messages to the frames embedded in its text.
#pragma once

#include "editors/Styles.hpp"
#include "kernel/Display.hpp"
#include "kernel/Fonts.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace ScriptFrames {

struct BoxDesc;
using Box = BoxDesc*;
struct BoxDesc : gc {
  Box next = nullptr;
  Display::Frame frame = nullptr;
  LONGINT pos = 0;  // from the line's start
  INTEGER x = 0;    // from the frame's left edge
  INTEGER dy = 0;   // depth of the embedded frame's bottom below the base line
};

struct LineDesc;
using Line = LineDesc*;
struct LineDesc : gc {
  LONGINT len = 0;
  LONGINT wid = 0;  // document units, the blank after the last word not counted
  INTEGER w = 0, h = 0, asr = 0, dsr = 0;
  INTEGER x = 0, hw = 0;  // set when the line is drawn
  INTEGER blanks = 0;     // blanks that stretch in block adjustment
  Styles::Style style = nullptr;
  BOOLEAN eol = false, eot = false, hasTab = false;
  Line next = nullptr;
  Box boxes = nullptr;  // sentinel of the embedded frames drawn, or none
};

struct Location {
  LONGINT org = 0, pos = 0;
  INTEGER dx = 0, x = 0, y = 0;
  Line lin = nullptr;
};

struct FrameDesc : Display::FrameDesc {
  Texts::Text text = nullptr;
  LONGINT org = 0;
  INTEGER col = 0;
  INTEGER left = 0, right = 0, top = 0, bot = 0;
  INTEGER tick = 0;
  LONGINT reserved = 0;
  LONGINT time = 0;
  BOOLEAN hasCar = false, hasSel = false, thinRulers = false;
  Location carloc, selbeg, selend;
  Line trailer = nullptr;
};
using Frame = FrameDesc*;

// The formatter: a reader with the pending word (read, not yet placed).
struct Formatter : Texts::Reader {
  LONGINT wordLen = 0, wordUnits = 0;
  INTEGER wordW = 0, wordAsr = 0, wordDsr = 0;
  INTEGER blanks = 0;
  BOOLEAN thin = false;
  Objects::Library lastFont = nullptr;
  Fonts::Font metric = nullptr;
  LONGINT unit = 0;
  LONGINT pos = 0;  // position of the next character to read
};

constexpr INTEGER flipCaret = 0, flipSelection = 1, flipBar = -1;
struct MarkMsg : Display::FrameMsg {
  INTEGER id = 0;  // flipCaret, flipSelection, flipBar
};

struct DisplayMsg : Display::DisplayMsg {
  LONGINT pos = 0;  // shown from here
};

constexpr INTEGER MaxFrameW = 576;  // embedded frames are never wider

extern Formatter R;
extern CHAR ch;
extern INTEGER dx;
extern LONGINT dX;
extern INTEGER a, d;
extern Styles::Style style;
extern Texts::Reader R1;
extern Fonts::Font fnt, mfnt;
extern LONGINT unit;
extern Texts::Writer W, KW, XW;
extern Line pL;
extern void (*show)(Frame F, LONGINT pos);
extern INTEGER BackCol, FullColor, BarCol;
extern INTEGER left, right, top, bot;
extern INTEGER barW, markW, eolW;
extern INTEGER Asr, Dsr;

// Frames and formatting.
Frame NewText(Texts::Text text, LONGINT org);
void Open(Frame F, Objects::Handler handle, Texts::Text text, LONGINT org, INTEGER col,
          INTEGER left, INTEGER right, INTEGER top, INTEGER bot);
void InitFormatter(Frame F, LONGINT pos);
void Read();
void FormatLine(Line& L);
Styles::Style StyleAt(Frame F, LONGINT pos);
void GetWidth(Objects::Library lib, CHAR ch, Objects::Object& obj, INTEGER& dx, LONGINT& dX);
void Width(Frame F, Line L, LONGINT beg, LONGINT end, INTEGER& dx, LONGINT& dX);
void Offsets(Line L, INTEGER& add, INTEGER& extra);
INTEGER FrameDsr(Display::Frame frame);
BOOLEAN Transparent(Display::Frame frame);
void Height(Fonts::Font font, INTEGER& a, INTEGER& d);
Display::Frame Mask(Frame F, INTEGER x, INTEGER y);

// Display.
void Show(Frame F, LONGINT pos);
void ShowText(Frame F, INTEGER x, INTEGER y, LONGINT pos);
void Validate(Frame F, LONGINT& pos);
void ParaBeg(Texts::Text text, LONGINT pos, LONGINT& start);
void Update(Frame F, Texts::UpdateMsg& msg);
void UpdateSection(Frame F, INTEGER x, INTEGER y, LONGINT beg, LONGINT end, LONGINT delta);
void UpdateStyle(Frame F, Styles::UpdateMsg& msg);
void Restore(Frame F, INTEGER x, INTEGER y, Display::DisplayMsg& msg);
void Resize(Frame F, INTEGER x, INTEGER y, INTEGER newY);
void Modify(Frame F, Display::ModifyMsg& msg);
void Erase(Frame F, INTEGER x, INTEGER y, INTEGER relY, INTEGER h);
LONGINT Lim(Frame F);

// Locating, caret and selection.
void LocateLine(Frame F, INTEGER y, Location& loc);
void LocateObj(Frame F, INTEGER x, INTEGER y, Location& loc, Objects::Object& obj);
void LocatePos(Frame F, LONGINT pos, Location& loc);
void LocateString(Frame F, INTEGER x, INTEGER y, Location& loc);
LONGINT Pos(Frame F, INTEGER x, INTEGER y);
void SetCaret(Frame F, LONGINT pos);
void RemoveCaret(Frame F);
void SetSelection(Frame F, LONGINT beg, LONGINT end);
void RemoveSelection(Frame F);
void RemoveMarks(Frame F);
void Neutralize(Frame F);
void SetAttributes(Frame F, LONGINT pos);
void GetSelection(Frame F, Tavlin::SelectMsg& msg);
void Mark(Frame F, INTEGER id);
void Marks(Frame F, INTEGER id);
void Edit(Frame F, INTEGER x, INTEGER y, INTEGER mouseX, INTEGER mouseY, SET keys);
void Call(Frame F, LONGINT pos, BOOLEAN new_);
void CallCmd(const char* name, Frame F, LONGINT pos, BOOLEAN new_);

// Handler, keys and editing.
void Handle(Objects::Object obj, Objects::ObjMsg& M);
void Write(Frame F, CHAR ch);
void Integrate(Frame F, LONGINT pos, Objects::Object list, BOOLEAN setCaret);
void Recall(Frame F);
void SaveAndCopy(Frame F, Texts::Text text, LONGINT beg, LONGINT end, Texts::Writer& W);
void CopyOver(Frame F, Texts::Text text, LONGINT beg, LONGINT end);
void Copy(Frame F, Frame& F1);
void Warning(const char* s);

// Line by line for printing: widths in printer dots.
void FirstLine(Texts::Text text, INTEGER& w, INTEGER& asr, INTEGER& dsr, INTEGER& blanks,
               LONGINT& len, BOOLEAN& eol, BOOLEAN& eot);
void NextLine(INTEGER& w, INTEGER& asr, INTEGER& dsr, INTEGER& blanks, LONGINT& len, BOOLEAN& eol,
              BOOLEAN& eot);
void LineExtend(Line L, INTEGER& w, INTEGER& asr, INTEGER& dsr, BOOLEAN& eol);

void New();
void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace ScriptFrames
