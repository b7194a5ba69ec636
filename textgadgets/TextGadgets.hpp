// Text gadgets: the concrete text frame that formats its lines with fonts,
// paragraph styles and embedded gadgets through one shared method block; the
// paragraph style gadget that sets the indent, width, alignment and tabs of
// the lines after it; and the command control, a small gadget in a text that
// carries a command.
#pragma once

#include "textgadgets/TextGadgets0.hpp"

namespace TextGadgets {

// Elements of StyleDesc::mode.
constexpr int flushLeft = 1, centred = 2, flushRight = 3, block = 4, pageBreak = 5,
              wysiwyg = 6, adjust = 7;
constexpr int maxTabs = 32;
// Element of FrameDesc::control: controls and plain styles are hidden.
constexpr int hideControls = 1;

// A text gadget.
struct FrameDesc : TextGadgets0::FrameDesc {
  SET control = 0;
};
using Frame = FrameDesc*;

// A paragraph style, embedded in a text as one character.
struct StyleDesc : Gadgets::FrameDesc {
  Texts::Text text = nullptr;  // the text it sits in, set by the layout
  SET mode = 0;
  INTEGER left = 0, width = 0;
  SHORTINT noTabs = 0;
  INTEGER tabs[maxTabs] = {};
};
using Style = StyleDesc*;

// A command control; its command is its "Cmd" attribute.
struct ControlDesc : Gadgets::FrameDesc {};
using Control = ControlDesc*;

using Hook = void (*)(Frame F, Tavlin::InputMsg& M);

extern TextGadgets0::MethodBlock methods;
extern Hook popupHook, macroHook;
extern Fonts::Font lastfont, lastlib;
extern Fonts::CharDesc dummy;
extern SET BoxPat[12];
extern Fonts::Font stylefnt;

// Line formatting.
void Format(TextGadgets0::Frame F, LONGINT pos, TextGadgets0::Line L);
void PrintFormat(TextGadgets0::Frame F, LONGINT pos, TextGadgets0::Line L, BOOLEAN& pagebreak);
BOOLEAN InSync(TextGadgets0::Frame F, TextGadgets0::Line L1, TextGadgets0::Line L2);
Style FindStyle(Texts::Text T, LONGINT pos);
void CurStyle(TextGadgets0::Frame F, TextGadgets0::Line L, SET& mode, INTEGER& left,
              INTEGER& width);
void DisplayParam(TextGadgets0::Frame F, TextGadgets0::Line L, INTEGER& left, INTEGER& dx,
                  INTEGER& width, INTEGER& spc, INTEGER& rest);
void PrintParam(TextGadgets0::Frame F, TextGadgets0::Line L, INTEGER& left, INTEGER& dx,
                INTEGER& width, INTEGER& spc, INTEGER& rest);
void Lookup(Fonts::Font fnt, CHAR ch, INTEGER& minY, INTEGER& maxY, INTEGER& dx, INTEGER& y,
            INTEGER& h);
INTEGER Voff(Display::Frame f);
void TabSize(Objects::Object style, INTEGER x, INTEGER& dx, INTEGER& pdx);
void PrinterTabSize(Objects::Object style, INTEGER px, INTEGER& dx, INTEGER& pdx);
BOOLEAN Visible(TextGadgets0::Frame F, Objects::Object f);
BOOLEAN PrintVisible(TextGadgets0::Frame F, Objects::Object f);
INTEGER Dev(LONGINT x);
INTEGER Max(INTEGER a, INTEGER b);
INTEGER Below(INTEGER a, INTEGER b);
INTEGER Above(INTEGER a, INTEGER b);
void ClearCache();

// Drawing and locating.
void Background(TextGadgets0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER X,
                INTEGER Y, INTEGER W, INTEGER H);
void DisplayLine(TextGadgets0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT org,
                 TextGadgets0::Line L, Objects::Object dlink);
BOOLEAN ShiftLine(TextGadgets0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT org,
                  TextGadgets0::Line L, LONGINT oldOrg, TextGadgets0::Line O, LONGINT same,
                  Objects::Object dlink);
void LocatePos(TextGadgets0::Frame F, LONGINT pos, TextGadgets0::Loc& loc);
void LocateChar(TextGadgets0::Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y,
                TextGadgets0::Loc& loc);
void LocateString(TextGadgets0::Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y,
                  TextGadgets0::Loc& loc);
void PrintLine(TextGadgets0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT org,
               TextGadgets0::Line L, Objects::Object dlink);
void Call(TextGadgets0::Frame F, LONGINT pos, SET keys, Objects::Object dlink);
void RestoreFrame(TextGadgets0::Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER X,
                  INTEGER Y, Display::Frame f, Objects::Object dlink);
void ClipAgainst(INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H, INTEGER cx, INTEGER cy,
                 INTEGER cw, INTEGER ch);
void FindLine(TextGadgets0::Frame F, INTEGER y, INTEGER Y, LONGINT& org, TextGadgets0::Line& line);
void ConvertMsg(const Texts::UpdateMsg& M, INTEGER& id, LONGINT& beg, LONGINT& end);

// The text gadget.
void Init(Frame F, Texts::Text T, BOOLEAN note);
void New();
void NewNote();
void FrameHandler(Objects::Object F, Objects::ObjMsg& M);
void FrameAttr(Frame F, Objects::AttrMsg& M);
void ForceString(Display::Frame F, Objects::AttrMsg& M);
void CopyFrame(Objects::CopyMsg& M, Frame F, Frame F1);
void HandleStyleAdjust(Frame F, Style S);

// Paragraph styles.
Style newStyle();
void NewStyleProc();
void NewStyle();
void StyleHandler(Objects::Object S, Objects::ObjMsg& M);
void StyleAttr(Style S, Objects::AttrMsg& M);
void RestoreStyle(Style S, Display3::Mask Q, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void TrackStyle(Style S, INTEGER x, INTEGER y, Display3::Mask Q, Tavlin::InputMsg& M);
// Follows the mouse from where it is, or from the press of start when given.
BOOLEAN Highlight(Display3::Mask Q, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                  const Tavlin::InputMsg* start = nullptr);
void CopyStyle(Objects::CopyMsg& M, Style S, Style S1);
void StyleChange(Style S);

// Command controls.
void NewControl();
void ControlHandler(Objects::Object C, Objects::ObjMsg& M);
void ControlAttr(Control C, Objects::AttrMsg& M);
void RestoreControl(Control C, Display3::Mask Q, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void CopyControl(Objects::CopyMsg& M, Control C, Control C1);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace TextGadgets
