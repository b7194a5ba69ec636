// The list view: a gadget frame that shows any model speaking the list rider
// interface as lines, one per item, the items of unfolded sub-lists indented
// below their owner behind a fold mark. The view keeps only keys, levels,
// fold states and measures of its lines and reads the values through a rider
// whenever it draws. It selects, folds, points at and edits items with the
// mouse and keys, reports its scroll state into four linked models, prints,
// stores itself, and inserts ready-made lists with scroll bars.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Fonts.hpp"
#include "stdgadgets/ListRiders.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace ListGadgets {

// Elements of FrameDesc::options, the attributes of the same names.
constexpr int inclPath = 0, multiSel = 1, extendSel = 2, expOnPoint = 3, locked = 4;

// One line of the circular line list; the head line has key ListRiders.noKey.
// Line numbers count on past the 16 bits of their stored form.
struct LineDesc : gc {
  LineDesc* next = nullptr;
  LineDesc* prev = nullptr;
  LONGINT key = 0;
  INTEGER indent = 0;  // x of the text in the line area: level * tabSize + 9
  INTEGER w = 0, h = 0, dsr = 0;
  LONGINT lineNo = 0;  // 0 for the first line; -1 in the head line
  INTEGER level = 0;   // 0 for top-level items
  BOOLEAN selected = false;
  BOOLEAN folded = true;  // the item's sub-list is not shown
  BOOLEAN hasSub = false;
};
using Line = LineDesc*;

// A place in the line list: the line above it and that line's bottom edge,
// measured from the frame's top edge (0 or negative while visible).
struct Loc {
  Line line = nullptr;
  LONGINT y = 0;
};

struct FrameDesc;
using Frame = FrameDesc*;

// The procedures through which a frame gets its rider and measures and draws
// its lines; other modules copy the standard block and replace slots.
struct MethodBlockDesc : gc {
  ListRiders::Rider (*GetRider)(Frame F, BOOLEAN new_) = nullptr;
  void (*FormatLine)(Frame F, ListRiders::Rider R, Line L) = nullptr;
  void (*DisplayLine)(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                      ListRiders::Rider R, Line L) = nullptr;
  void (*PrintFormatLine)(Frame F, ListRiders::Rider R, Line L) = nullptr;
  void (*PrintLine)(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                    ListRiders::Rider R, Line L) = nullptr;
};
using MethodBlock = MethodBlockDesc*;

struct FrameDesc : Gadgets::FrameDesc {
  ListRiders::Rider rider = nullptr;  // kept by the GetRider method
  SET options = 0;                    // inclPath, multiSel, extendSel, expOnPoint, locked
  LONGINT selTime = 0;
  INTEGER leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
  INTEGER hOffset = 0;   // horizontal scroll offset in pixels
  INTEGER maxLevel = 0;  // the deepest level among the lines
  INTEGER tabSize = 0;
  INTEGER textCol = 0, pointCol = 0, backCol = 0;
  Line lines = nullptr;  // the head line
  Line top = nullptr;    // first visible line; the head line when empty
  Line point = nullptr;  // the line pointed at while "Cmd" runs
  Objects::Object vPos = nullptr, vRange = nullptr, hPos = nullptr, hRange = nullptr;
  MethodBlock methods = nullptr;
  Fonts::Font font = nullptr;
  BOOLEAN caretOn = false;
  Loc caret;
  BOOLEAN hasSel = false;
};

// Inverts the caret bar of the target frame at y below its top edge; always
// broadcast, so that the frame learns its place and mask on the way.
struct CaretMsg : Display::FrameMsg {
  INTEGER y = 0;
};

extern Texts::Writer W;
extern Texts::Text pointText;
extern LONGINT mayscroll;
extern LONGINT WaitTime;
extern MethodBlock methods;

// Lines and values.
ListRiders::Rider GetStandardRider(Frame F, BOOLEAN new_);
void ValueToStr(ListRiders::Data d, char (&s)[64]);
void FormatLine(Frame F, ListRiders::Rider R, Line L);
void PrintFormatLine(Frame F, ListRiders::Rider R, Line L);
void DisplayLine(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                 ListRiders::Rider R, Line L);
void PrintLine(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
               ListRiders::Rider R, Line L);
void DrawFold(Display3::Mask M, INTEGER x, INTEGER y, INTEGER size, INTEGER col, BOOLEAN folded);
void PrintFold(Display3::Mask M, INTEGER x, INTEGER y, INTEGER size, INTEGER col, BOOLEAN folded);
INTEGER P(LONGINT n);
void ClipAgainst(INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h, INTEGER X, INTEGER Y, INTEGER W,
                 INTEGER H);

// The line list.
void FormatLevel(Frame F, ListRiders::Rider R, INTEGER level, Line A);
void UpdateLevel(Frame F, ListRiders::Rider R, Line& cur, INTEGER level);
void UpdateModel(Frame F);
void ReformatFrame(Frame F);

// Drawing and scrolling.
void RestoreFrame(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void PrintFrame(Frame F, Display::DisplayMsg& M);
void ScrollSilent(Frame F, LONGINT n, BOOLEAN limit, LONGINT& dy);
void ScrollUpdate(Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT dy, Objects::Object dlink);
void Scroll(Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT n, Objects::Object dlink,
            LONGINT& dy);
void SetVPos(Frame F, BOOLEAN redraw);
void SetVRange(Frame F);
void SetHPos(Frame F);
void SetHRange(Frame F);

// Selection, caret and editing.
BOOLEAN TimeOk();
void LocateLine(Frame F, INTEGER y, INTEGER mouseY, Loc& loc, LONGINT& scroll);
LONGINT LocatePos(Frame F, Line L);
void SetCaret(Frame F, Line L, LONGINT y);
void RemoveCaret(Frame F);
void FlipCaretMsg(Frame F, INTEGER y);
void FlipCaret(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER dy);
void RemoveSelection(Frame F);
void InvertSelection(Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT dy, Line from, Line to);
Line NextSelLine(Frame F, Line L);
Line FindParent(Frame F, Line L, INTEGER level);
void ToggleLine(Frame F, Line L);
void GetSelection(Frame F, Texts::Text& T);
void WritePath(Frame F, Line L, INTEGER level);
void InsertItems(Frame F, Texts::Text T, LONGINT beg, LONGINT end, Line L);
void InsertLink(Frame F, Line L);
void DeleteLine(Frame F, ListRiders::Rider R, ListRiders::Rider S, Line L);
void DeleteSelection(Frame F);
void AscSelection(Frame F);
void DescSelection(Frame F);
void UpdateFrame(Frame F, Gadgets::UpdateMsg& M);
void CopyFrame(Objects::CopyMsg& M, Frame F, Frame copy);
void MakeSimpleList(const char* listGen, const char* modelGen, Gadgets::Frame& panel, Frame& list,
                    Gadgets::Frame& bar);
void Integrate(Gadgets::Frame panel, Frame list);

void InitFrame(Frame F);
void FrameHandler(Objects::Object F, Objects::ObjMsg& M);

// Commands.
void NewFrame();
void InsertVScrollList();
void InsertHVScrollList();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace ListGadgets
