// The text field, a one-line editable gadget that shows and edits a string
// of at most 63 characters, bound to a model attribute or keeping the value
// itself, and the caption, a transparent label that owns a small text of any
// fonts and sizes itself to it.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Fonts.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace TextFields {

constexpr int MaxLines = 32;  // lines a caption measures, draws and prints

struct TextFieldDesc : Gadgets::FrameDesc {
  INTEGER selbeg = 0, selend = 0;  // the selection [selbeg, selend); selbeg -1 for none
  LONGINT time = 0;                // when the selection was made
  INTEGER carpos = 0;              // the caret stands before this character; -1 for none
  INTEGER carx = 0, cary = 0;      // the caret's offset from the bottom left corner
  char val[64] = {};
  BOOLEAN consistent = false;      // the value is committed
  INTEGER col = 0;                 // the background colour
  INTEGER start = 0;               // the first visible character
  CHAR mask = 0;                   // shown, printed and selected in place of each character; 0 for none
};
using TextField = TextFieldDesc*;

// Redraws the text field obj from character beg on (-1: all of it).
struct TextFieldUpdateMsg : Gadgets::UpdateMsg {
  LONGINT beg = 0;
};

// Finds the text field that takes the caret after F.
struct PassFocusMsg : Display::FrameMsg {
  INTEGER X0 = 0, Y0 = 0;         // the leaving field's bottom left corner
  INTEGER bestX = 0, bestY = 0;   // the best candidate's so far
  Objects::Object from = nullptr;
  Objects::Object chosen = nullptr;
};

struct CaptionDesc : Gadgets::FrameDesc {
  BOOLEAN focused = false;     // takes typed characters and drops
  BOOLEAN underlined = false;
  Texts::Text text = nullptr;  // also the link "Model"
  LONGINT time = 0;            // when selected as a gadget; -1 when not
};
using Caption = CaptionDesc*;

extern Texts::Writer W;
extern INTEGER invTF;
extern INTEGER linebuf[MaxLines];
extern Fonts::Font lastfont, lastlib;

// Text field.
void NewTextField();
void InitTextField(TextField F);
void TextFieldHandler(Objects::Object obj, Objects::ObjMsg& M);
void TextFieldAttr(TextField F, Objects::AttrMsg& M);
void ForceString(Display::Frame F, Objects::AttrMsg& M);
void Field(TextField F, char* name, int cap);
void GetValue(Objects::Object obj, const char* name, char* s, int cap);
INTEGER SetValue(Objects::Object obj, const char* name, const char* s, Objects::Object dlink);
void MakeConsistent(TextField F, Objects::Object dlink);
void UpdateMsg(TextField F, Gadgets::UpdateMsg& M);
void CopyTextField(Objects::CopyMsg& M, TextField F, TextField F1);
void RestoreTextField(Display3::Mask R, TextField F, INTEGER x, INTEGER y, INTEGER w, INTEGER h, LONGINT first);
void PrintTextField(TextField F, Display::DisplayMsg& M);

// Editing.
void ConsumeChar(TextField F, CHAR ch, Objects::Object dlink);
void TrackCaret(Display3::Mask R, TextField F, INTEGER x, INTEGER y);
void TrackSelection(Display3::Mask R, TextField F, INTEGER x, INTEGER y);
void GetSelection(TextField F, Texts::Text& T, LONGINT& beg, LONGINT& end, LONGINT& time);
void ConsumeText(TextField F, Tavlin::ConsumeMsg& M);
void Recall(TextField F, Objects::Object dlink);
void Pass(TextField F, Objects::Object dlink);
void passFocusMsg(TextField F, PassFocusMsg& M);
INTEGER LocateChar(TextField F, INTEGER x, INTEGER mx);
void LocatePos(TextField F, INTEGER pos, INTEGER& cx, INTEGER& cy);
void UpdateTextField(TextField F, LONGINT beg);
void InsertChar(int cap, char* s, INTEGER pos, CHAR ch);
void DeleteChar(int cap, char* s, INTEGER pos);
void Delete(char* s, INTEGER beg, INTEGER end);
INTEGER Length(const char* s);
// The character F shows at position i of its value: the value's own, or the
// mask of a field that hides what it holds.
inline CHAR Shown(TextField F, INTEGER i) { return F->mask != 0 ? F->mask : static_cast<CHAR>(F->val[i]); }

// Caption.
void NewCaption();
void MakeCaption();
void InitCaption(Caption F, Texts::Text T);
void CaptionHandler(Objects::Object obj, Objects::ObjMsg& M);
void CaptionAttributes(Caption F, Objects::AttrMsg& M);
void CalcSize(Caption F, INTEGER& w, INTEGER& h, INTEGER& lines, BOOLEAN screen);
void Update(Caption F);
void RestoreCaption(Caption F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void PrintCaption(Caption F, Display::DisplayMsg& M);
void CopyCaption(Objects::CopyMsg& M, Caption from, Caption to);
void ConsumeCh(Caption F, CHAR ch, Objects::Library fnt, SHORTINT col, SHORTINT voff);
void LoadCaption(Caption F, Objects::FileMsg& M);
void GetFont(Texts::Text T, char* name, int cap);
void Lookup(Fonts::Font fnt, CHAR ch, INTEGER& minY, INTEGER& maxY, INTEGER& dx);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace TextFields
