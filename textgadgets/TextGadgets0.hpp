// The abstract text editing frame: a gadget that shows a text as a ring of
// formatted lines, follows every change of the text with the least
// reformatting and redrawing, keeps a caret and a selection, scrolls, holds the
// gadgets embedded in its text and stores itself. It measures and draws no
// character: every line is made and drawn by the procedures of its method
// block, which concrete frames fill.
//
// Coordinates inside a frame are relative to its top left corner, x to the
// right and y upwards, so every line lies at a negative y.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Display.hpp"
#include "kernel/Fonts.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace TextGadgets0 {

// Bits of FrameDesc::options.
constexpr int rightSelects = 1, leftSetsCaret = 2, middleCalls = 3, scrollBar = 4,
              mouseToGadgets = 5, middleMovesGadgets = 6, dropInserts = 7, followLooks = 8,
              autoIndent = 9, sizeFollows = 10, growOnly = 11, exactSize = 12,
              transparentOnDefocus = 13, copyText = 14, formatBefore = 15, readOnly = 16,
              followEnd = 17, flat = 18;

// Kinds of a text change (ConvertMsg).
constexpr INTEGER change = 0, insert = 1, delete_ = 2;

// The scroll bar takes this many pixels of a left margin wider than that.
constexpr INTEGER barW = 14;

struct BoxDesc;
using Box = BoxDesc*;
struct LineDesc;
using Line = LineDesc*;
struct FrameDesc;
using Frame = FrameDesc*;
struct MethodBlockDesc;
using MethodBlock = MethodBlockDesc*;

// One embedded gadget of a line.
struct BoxDesc : gc {
  Box next = nullptr;
  LONGINT offset = 0;               // of the gadget's character from the line start
  Display::Frame frame = nullptr;
  INTEGER x = 0;                    // left edge, set when drawn; negative when hidden
  INTEGER y = 0;                    // bottom edge above the base line
};

// One formatted line. Format fills all but next, y and from.
struct LineDesc : gc {
  Line next = nullptr;
  INTEGER y = 0;                    // base line
  INTEGER w = 0, h = 0, dsr = 0, asr = 0;
  INTEGER startX = 0, endX = 0;
  LONGINT len = 0;                  // at least 1; the end of the text counts one
  Box box = nullptr;
  BOOLEAN eot = false;
  LONGINT from = 0;                 // when positive, drawing may start there
  INTEGER blanks = 0;               // blanks widened when the line is justified
  Objects::Object style = nullptr;  // the paragraph style in force
  BOOLEAN styleLine = false;        // a style gadget alone
};

// A text position located in a frame.
struct Loc {
  LONGINT org = 0;   // start of its line
  LONGINT pos = 0;
  INTEGER x = 0, y = 0, dx = 0;
  Line line = nullptr;
};

// What the last layout update changed, for the redraw.
struct DrawDesc {
  LONGINT firstOrg = 0, newOrg = 0, movedOrg = 0, oldOrg = 0, fillOrg = 0, savedOrg = 0;
  Line first = nullptr, last = nullptr, lastMoved = nullptr, head = nullptr, lastLine = nullptr,
       saved = nullptr;
  INTEGER top = 0, newBottom = 0, movedBottom = 0, oldBottom = 0, lastBottom = 0,
          oldMovedBottom = 0;
  // The old lines after first that the new ones replaced, in their order,
  // from droppedOrg as positions were before the change; none when the
  // change was no insertion or deletion of shown text. The text from
  // sameFrom on (positions before) is as it was, moved by moveBy.
  Line dropped = nullptr;
  LONGINT droppedOrg = 0, sameFrom = 0, moveBy = 0;
  // Texts.changes when the ring last followed a change: a change told in
  // parts finds the ring formatted from the changed text after its first.
  LONGINT changes = 0;
};

// The formatting procedures of a frame. M is the mask to draw through (none
// when a whole text is printed), (x, y) the screen position of the frame's
// lower left corner.
struct MethodBlockDesc : gc {
  void (*Background)(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER X, INTEGER Y,
                     INTEGER W, INTEGER H) = nullptr;
  void (*Format)(Frame F, LONGINT org, Line L) = nullptr;
  BOOLEAN (*InSync)(Frame F, Line L1, Line L2) = nullptr;
  void (*DisplayLine)(Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT org, Line L,
                      Objects::Object dlink) = nullptr;
  void (*LocateChar)(Frame F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY, Loc& loc) = nullptr;
  void (*LocatePos)(Frame F, LONGINT pos, Loc& loc) = nullptr;
  void (*LocateString)(Frame F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY, Loc& loc) = nullptr;
  void (*PrintFormat)(Frame F, LONGINT org, Line L, BOOLEAN& pageBreak) = nullptr;
  void (*PrintLine)(Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT org, Line L,
                    Objects::Object dlink) = nullptr;
  void (*Call)(Frame F, LONGINT pos, SET keys, Objects::Object dlink) = nullptr;
  // Draws line L at org where the old line O showed the text from oldOrg
  // (positions of now) at the same height, the text from same on unchanged:
  // the pixels of what both lines show alike are moved along the line, the
  // rest is drawn. False, with nothing drawn, where that would not give
  // what DisplayLine draws; the frame is wholly visible through M. Optional.
  BOOLEAN (*ShiftLine)(Frame F, Display3::Mask M, INTEGER x, INTEGER y, LONGINT org, Line L,
                       LONGINT oldOrg, Line O, LONGINT same, Objects::Object dlink) = nullptr;
};

struct FrameDesc : Gadgets::ViewDesc {
  SET options = 0;
  Texts::Text text = nullptr;
  LONGINT org = 0;
  LONGINT time = 0;         // when the text selection was last set
  LONGINT gadgetTime = 0;   // when embedded gadgets were last selected
  INTEGER left = 0, right = 0, top = 0, bottom = 0;
  Line lines = nullptr;     // sentinel of the ring; none while unformatted
  INTEGER formatting = 0;   // lines being formatted now: the ring may be open
  MethodBlock methods = nullptr;
  BOOLEAN caretShown = false;
  // While the frame is drawn whole: its background is there already, so the
  // scroll bar and the lines need not draw theirs again.
  BOOLEAN backDrawn = false;
  Loc caret;
  INTEGER caretX = 0;
  BOOLEAN selShown = false;
  Loc selBeg, selEnd;
  INTEGER col = 0, invCol = 0;
  DrawDesc draw;
};

// Keeps all views of one frame in step.
struct CaretMsg : Gadgets::UpdateMsg {
  Loc loc;
};
struct SelectMsg : Display::FrameMsg {
  Loc beg, end;
};
struct ScrollMsg : Display::FrameMsg {
  LONGINT pos = 0;
};

// Module variables.
extern Texts::Writer W, Wmsg;
extern SET printOpts;
extern Gadgets::Frame dummyFrame;
extern Fonts::Font myfnt;
extern INTEGER mycol, myvoff;
extern BOOLEAN scrollhint;
// Whether Write takes the keys waiting behind the one it was sent; off while
// a keyboard macro hook must see every key.
extern BOOLEAN batchKeys;
extern INTEGER HeaderY, PagenoX, PrinterleftX, PrinterbotY, PrintertopY;

// Initialisation and helpers.
void InitFrame(Frame F, Texts::Text T);
BOOLEAN InSync(Frame F, Line L1, Line L2);
LONGINT Max(LONGINT a, LONGINT b);
INTEGER Below(INTEGER a, INTEGER b);
INTEGER Above(INTEGER a, INTEGER b);
INTEGER LinesOf(Frame F);
INTEGER P(INTEGER x);

// Layout, update and redraw.
void FormatFrame(Frame F);
void ConvertMsg(const Texts::UpdateMsg& M, INTEGER& op, LONGINT& beg, LONGINT& end);
void UpdateText(Frame F, INTEGER x, INTEGER y, INTEGER W, INTEGER H, Texts::UpdateMsg& M);
void Update(Frame F, Objects::Object dlink, INTEGER op, LONGINT beg, LONGINT end, INTEGER x,
            INTEGER y, INTEGER W, INTEGER H, LONGINT stamp, DrawDesc& D);
void DrawChanges(Frame F, Objects::Object dlink, INTEGER op, LONGINT beg, LONGINT end, INTEGER x,
                 INTEGER y, INTEGER W, INTEGER H, LONGINT stamp, DrawDesc& D);
void RestoreFrame(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
                  Objects::Object dlink);
void RestoreFrameArea(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
                      INTEGER u, INTEGER v, INTEGER w, INTEGER h, Objects::Object dlink);
void Dimensions(Frame F, INTEGER& w, INTEGER& h);
void OptimalSize(Frame F, INTEGER& w, INTEGER& h);
void AdjustSize(Frame F, INTEGER w, INTEGER h);
void ModifyFrame(Frame F, Display::ModifyMsg& M);
void ClipAgainst(INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H, INTEGER x, INTEGER y, INTEGER w,
                 INTEGER h);

// Handler and stored form.
void FrameHandler(Objects::Object F, Objects::ObjMsg& M);
void StoreFrame(Frame F, Objects::FileMsg& M);
void LoadFrame(Frame F, Objects::FileMsg& M);
void CopyFrame(Objects::CopyMsg& M, Frame F, Frame F1);
void FrameLink(Frame F, Objects::LinkMsg& M);
void FindObj(Frame F, Objects::FindMsg& M);
void OControl(Frame F, INTEGER x, INTEGER y, Tavlin::ControlMsg& M);
void NewMask(Frame F);

// Embedded gadgets.
void ToBoxes(Frame F, INTEGER x, INTEGER y, Display::FrameMsg& M);
void UpdateChild(Frame F, INTEGER x, INTEGER y, Gadgets::UpdateMsg& M);
void AdjustChild(Frame F, INTEGER x, INTEGER y, Display::ModifyMsg& M);
void InsertObj(Frame F, LONGINT pos, Objects::Object obj);

// Caret and selection.
void FlipCaret(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
               const Loc& loc);
void FlipCaretMsg(Frame F, const Loc& loc);
void FlipSelection(Frame F, Display3::Mask M, INTEGER x, INTEGER y, const Loc& beg,
                   const Loc& end);
void FlipSelectionMsg(Frame F, const Loc& beg, const Loc& end);
void SetCaret(Frame F, LONGINT pos);
void RemoveCaret(Frame F);
void SetSelection(Frame F, LONGINT beg, LONGINT end);
void RemoveSelection(Frame F);
void SetFont(Texts::Text T, LONGINT pos);

// Scrolling.
void ScrollTo(Frame F, LONGINT pos);
void ScrollUpdate(Frame F, LONGINT pos, LONGINT stamp, DrawDesc& D);
void DrawScrollChanges(Frame F, Objects::Object dlink, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
                       DrawDesc& D);
void ScrollUp(Frame F, LONGINT pos);
LONGINT LinesUp(Texts::Text T, LONGINT pos, LONGINT n);

// Reads a text backwards through a window of 128 characters; elements that
// are no characters of a font read as 01X.
struct BackRd {
  Texts::Text text = nullptr;
  CHAR buf[128] = {};
  LONGINT base = 0;    // the text position of buf[0]; negative near the start
  INTEGER lo = 0;      // the lowest valid index of buf
  INTEGER idx = 0;     // the index of the next character to return
  BOOLEAN eot = false; // the start of the text was passed
};
void OpenBackRd(BackRd& R, Texts::Text T, LONGINT pos);
void Read(BackRd& R, CHAR& ch);
LONGINT RdPos(const BackRd& R);  // the position of the character read last
void RestoreSlider(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H);
BOOLEAN InScrollBar(Frame F, INTEGER MX, INTEGER MY, INTEGER x, INTEGER y);
// Marks the line under the mouse while keys are held; org and L are the
// line's start and line at the release. Starts as TrackCaret does.
void TrackLine(Frame F, Display3::Mask M, SET& keys, INTEGER x, INTEGER y, LONGINT& org, Line& L,
               const Tavlin::InputMsg* start = nullptr);

// Caret and selection: moving it into view, tracking, requests.
void SetCaretWithScroll(Frame F, LONGINT pos);
void GetSelection(Frame F, Texts::Text& text, LONGINT& beg, LONGINT& end, LONGINT& time);
// Tracking starts where the mouse is, or at the press of start when given.
void TrackCaret(Frame F, Display3::Mask M, SET& keys, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
                Loc& loc, const Tavlin::InputMsg* start = nullptr);
void TrackWord(Frame F, Display3::Mask M, SET& keys, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
               LONGINT& pos, const Tavlin::InputMsg* start = nullptr);
void TrackSelection(Frame F, SET& keys, INTEGER x, INTEGER y, Loc& beg, Loc& end,
                    Objects::Object dlink, const Tavlin::InputMsg* start = nullptr);
void OSelect(Frame F, INTEGER x, INTEGER y, Tavlin::SelectMsg& M);
void locate(Frame F, LONGINT pos);
void Locate(Frame F, LONGINT pos);

// Embedded gadgets: finding them and the helpers on the gadgets of a text.
void FindLine(Frame F, INTEGER y, INTEGER MY, LONGINT& org, Line& L);
Box LocateBox(Frame F, INTEGER MX, INTEGER MY, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
              Line& L);
void GetSelectedFrames(Texts::Text T, Objects::Object& list);
void DeleteSelectedFrames(Texts::Text T);
void UnselectSelectedFrames(Texts::Text T);
void CopyList(Objects::Object list, INTEGER id, Objects::Object& copies);
void Consume(Frame F, INTEGER x, INTEGER y, Display::ConsumeMsg& M);

// Mouse editing, typing and the command call.
void Edit(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER W, INTEGER H,
          Tavlin::InputMsg& I);
void EditSlider(Frame F, Display3::Mask M, Tavlin::InputMsg& I, INTEGER x, INTEGER y, INTEGER W,
                INTEGER H);
void CopyOver(Frame F, Texts::Text T, LONGINT beg, LONGINT end);
void CopyStretch(Texts::Text T, LONGINT beg, LONGINT end, Texts::Writer& W);
void Recall(Frame F);
void Write(Frame F, INTEGER x, INTEGER y, CHAR ch, Objects::Library fnt, SHORTINT col,
           SHORTINT voff);
void Right(Frame F, SHORTINT n);
void Left(Frame F, SHORTINT n);
void Call(Frame F, LONGINT pos, SET keys, Objects::Object dlink);
BOOLEAN HasCmdAttr(Frame F, const char* name);

// Printing.
void InitPagePosition();
void PrintText(Frame F, const char* name);
void Print(Frame F, INTEGER x, INTEGER y, Display::DisplayMsg& M);
void PrintTextGadget(Frame F, Display::DisplayMsg& M);
void Title(const char* name);
void Pageno(INTEGER n);

void Body();
PROC Commands(const char* name);

}  // namespace TextGadgets0
