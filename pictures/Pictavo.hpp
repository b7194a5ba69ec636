// Pictavo: the paint frame, a gadget that shows one picture at a zoom factor
// with an optional grid, and edits it with the mouse: the right key selects
// (blocks, regions of one colour, freehand shapes), the middle key runs the
// installed tool (by default moving or copying the selection or dragging the
// picture), the left key sets the caret at which typed and copied text is
// written into the picture. It keeps the one-level undo and the clipboard
// that every paint frame and painting tool share, and stores itself with a
// reference to its picture.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Pictures.hpp"
#include "kernel/Fonts.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Pictavo {

// Stored frame tags: the current form references its picture, the older one
// holds it inline.
constexpr INTEGER frameTag = 16971, oldFrameTag = 16970;
// Selection kinds.
constexpr INTEGER noSel = 0, blockSel = 1, wholeSel = 2, objectSel = 3, freehandSel = 4;
// The size of a new frame's picture, of a picture made for NewP, and of the
// picture put in for a stored reference that is not a picture.
constexpr INTEGER newW = 20, newH = 20, newPW = 320, newPH = 200, blankSize = 32;
constexpr INTEGER frameColor = 14;  // the area not covered by the picture

struct ElemDesc;
using Elem = ElemDesc*;
// A run (w its length) or a point of a selection.
struct ElemDesc : gc {
  Elem next = nullptr;
  INTEGER x = 0, y = 0, w = 0;
};

// The state of a locked frame: the scaled copy shown and the sizes it was
// made for.
struct Lockrec {
  Pictures::Picture scaled = nullptr;  // NIL while the frame has its size at lock time
  INTEGER W = 0, H = 0;                // frame size when locked
  INTEGER ox = 0, oy = 0;              // picture offset when locked
  INTEGER cw = 0, ch = 0;              // frame size of scaled; 0 forces a new copy
};

struct TextRec {
  INTEGER total = 0;       // width written since the caret was placed
  INTEGER lx = 0, ly = 0;  // the position after the last written character
};

struct FrameDesc;
using Frame = FrameDesc*;

struct FrameDesc : Gadgets::FrameDesc {
  Pictures::Picture pict = nullptr;  // the link "Model"
  INTEGER ox = 1, oy = 1;            // picture offset in zoomed pixels from the left and top edge
  BOOLEAN locked = false;
  Lockrec lockrec;
  BOOLEAN border = true;
  INTEGER selkind = noSel;
  INTEGER sx = 0, sy = 0, sw = 0, sh = 0;  // the selection rectangle
  Elem runs = nullptr;                     // relative to sx, sy
  Elem outline = nullptr;                  // a head element, then the points
  INTEGER selcol = 0;
  INTEGER objcol = 0;
  LONGINT picttime = 0;
  Pictures::Picture selpict = nullptr;
  BOOLEAN caret = false;
  INTEGER cx = 0, cy = 0;
  TextRec textrec;
  INTEGER zoom = 1;
  BOOLEAN grid = false;
  LONGINT seltime = 0;
  INTEGER col = frameColor;
  // A stored picture reference whose object is no picture (a dummy of a
  // missing generator): kept and stored back in its place.
  Objects::Object kept = nullptr;
};

// Messages.
struct DrawSelectionMsg : Display::FrameMsg {};
struct DrawCaretMsg : Display::FrameMsg {};
struct DrawGridMsg : Display::FrameMsg {
  INTEGER x = 0, y = 0, w = 0, h = 0;  // picture area
};
struct ZoomMsg : Display::DisplayMsg {
  INTEGER zoom = 1;
};
// Finds the frame with the caret: it sets F, x, y (its screen origin) and res 0.
struct FocusMsg : Display::FrameMsg {
  INTEGER fx = 0, fy = 0;
};
struct SelectMsg : Display::SelectMsg {
  Pictures::Picture pict = nullptr;
  INTEGER px = 0, py = 0, pw = 0, ph = 0;
};

// A tool: frame, the input message and the frame's screen origin.
using TrackProc = void (*)(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
// Tool kinds of trackSelMM.
constexpr SHORTINT moveTool = 0, rotateTool = 1, scaleTool = 2;
struct SelTool {
  SHORTINT kind = moveTool;
  TrackProc track = nullptr;
};

// The one undo record.
struct RegionDesc : gc {
  Elem link = nullptr;
  INTEGER x = 0, y = 0;
  Pictures::Picture saved = nullptr;
  Pictures::Picture target = nullptr;
};
using Region = RegionDesc*;

// The clipboard.
using DrawProc = void (*)(Pictures::Picture P, INTEGER x, INTEGER y);
constexpr INTEGER clipEmpty = 0, clipBlock = 1, clipObject = 3, clipFreehand = 4;
struct Clipboard {
  INTEGER kind = clipEmpty;
  INTEGER col = 0;
  Pictures::Picture pict = nullptr;
  Elem runs = nullptr;
  INTEGER w = 0, h = 0;
  DrawProc draw = nullptr;
};

// The directions of outline tracing.
struct Dir {
  SHORTINT dx = 0, dy = 0, next = 0;
};

extern TrackProc trackMM;
extern SelTool trackSelMM;
extern Tavlin::Marker cursor;
extern INTEGER seltype;
extern INTEGER selcolor;
extern Clipboard clipboard;
extern Region undo;
extern Dir seldir[4];

// The handler, attributes, links, storing and making frames.
void Handle(Objects::Object obj, Objects::ObjMsg& M);
void FrameAttributes(Frame F, Objects::AttrMsg& M);
void FrameLinks(Frame F, Objects::LinkMsg& M);
void StoreFrame(Frame F, Objects::FileMsg& M);
void LoadFrame(Frame F, Objects::FileMsg& M);
void Copy(Objects::CopyMsg& M, Frame from, Frame to);
void SizeFrame(Frame F, INTEGER d);
void New();
void NewP(Frame F, Pictures::Picture P);

// Simple operations.
void GetZoom(Frame F, INTEGER& z);
void SetZoom(Frame F, INTEGER z);
void GetGrid(Frame F, BOOLEAN& b);
void SetGrid(Frame F, BOOLEAN b);
void GetLocked(Frame F, BOOLEAN& b);
void SetLocked(Frame F, BOOLEAN b);
void GetBorder(Frame F, BOOLEAN& b);
void SetBorder(Frame F, BOOLEAN b);
INTEGER Min(INTEGER a, INTEGER b);
INTEGER Max(INTEGER a, INTEGER b);
void CopyPalette(Pictures::Picture P, Pictures::Picture Q);
void Defocus(Frame F);
void Neutralize(Frame F, INTEGER x, INTEGER y, INTEGER w, INTEGER h);

// Display: mapping, redraws, marks, zoom, printing and drawing helpers.
void PicttoScreen(Frame F, INTEGER x, INTEGER y, INTEGER px, INTEGER py, INTEGER& X, INTEGER& Y);
void ScreentoPict(Frame F, INTEGER x, INTEGER y, INTEGER X, INTEGER Y, INTEGER& px, INTEGER& py);
BOOLEAN InsidePict(Frame F, INTEGER X, INTEGER Y, INTEGER x, INTEGER y);
Pictures::Picture Shown(Frame F);
void Restore(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER px,
             INTEGER py, INTEGER pw, INTEGER ph);
void RestorePict(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER px,
                 INTEGER py, INTEGER pw, INTEGER ph);
void DisplayBlock(Frame F, Display3::Mask mask, Pictures::Picture P, INTEGER x, INTEGER y, INTEGER w,
                  INTEGER h, INTEGER px, INTEGER py, INTEGER pw, INTEGER ph);
void DrawGrid(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER px,
              INTEGER py, INTEGER pw, INTEGER ph);
void Zoom(Frame F, Display3::Mask mask, INTEGER x, INTEGER y, INTEGER w, INTEGER h, INTEGER z);
void DrawSelection(Frame F, Display3::Mask mask, INTEGER x, INTEGER y);
void DrawOutline(Frame F, Display3::Mask mask, INTEGER X, INTEGER Y);
void DrawCaret(Display3::Mask mask, INTEGER X, INTEGER Y);
void SetCaret(Frame F, INTEGER px, INTEGER py);
void Print(Frame F, Display::DisplayMsg& M);
void DisplayLine(Frame F, INTEGER x, INTEGER y, Display3::Mask mask, INTEGER col, INTEGER X0, INTEGER Y0,
                 INTEGER X1, INTEGER Y1, INTEGER size);
void DisplayText(INTEGER X, INTEGER Y, INTEGER W, INTEGER H, const char* s);
void MakePictMask(Frame F, INTEGER x, INTEGER y, Display3::Mask mask);
// The mask of F at its screen origin x, y as the display tree gives it, or a
// mask of the frame alone when F is not on the display.
Display3::Mask FrameMask(Frame F, INTEGER x, INTEGER y);

// Mouse editing.
void Edit(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void TrackSelection(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void SizeRect(Frame F, INTEGER x, INTEGER y, Display3::Mask mask, SET& keys, INTEGER& X, INTEGER& Y,
              INTEGER& rx, INTEGER& ry, INTEGER& rw, INTEGER& rh, BOOLEAN percent);
void TrackCaret(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void TrackEffects(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleMove(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void HandleStamp(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void MovePicture(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void MoveBlock(Frame F, INTEGER x, INTEGER y, Display3::Mask mask, Tavlin::InputMsg& M,
               Pictures::Picture P, INTEGER& X, INTEGER& Y, INTEGER w, INTEGER h, BOOLEAN stamp);
void MoveStructure(Frame F, INTEGER x, INTEGER y, Display3::Mask mask, Tavlin::InputMsg& M, Elem runs,
                   INTEGER kind, INTEGER col, Pictures::Picture src, INTEGER& nx, INTEGER& ny, INTEGER w,
                   INTEGER h, BOOLEAN stamp);
void HandleStructure(Frame F, INTEGER x, INTEGER y, Tavlin::InputMsg& M, Frame S, Elem runs, BOOLEAN same,
                     INTEGER sx, INTEGER sy, INTEGER sw, INTEGER sh);
// Follows the mouse until no key is held or the window closes; the keys
// accumulate into keys.
void TrackMouse(SET& keys, INTEGER& X, INTEGER& Y, const Tavlin::Marker& marker);

// Selections.
void RemoveSelection(Frame F);
void SetSelection(Frame F, INTEGER kind);
void TrackObjectSelection(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void TrackFreehandSelection(Frame F, Tavlin::InputMsg& M, INTEGER x, INTEGER y);
void SelectArea(Frame F, Pictures::Picture P, INTEGER px, INTEGER py);
void ScanBorder(Pictures::Picture P, INTEGER row, Elem& list);
void Line(INTEGER x0, INTEGER y0, INTEGER x1, INTEGER y1, Elem& list);
void ProcessList(Frame F, Elem& list);
void Select(Frame F, Display::SelectMsg& M);
void GetSelection(Frame& S, Pictures::Picture& P, LONGINT& time, INTEGER& x, INTEGER& y, INTEGER& w,
                  INTEGER& h);
void GetSelectedPict(Pictures::Picture& P, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h);
void GetSelectioninFrame(Frame F, Pictures::Picture& P, INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h);

// Text writing.
void WriteChar(Frame F, Objects::Library font, INTEGER col, CHAR ch, INTEGER& x, INTEGER& y);
void Write(Frame F, Tavlin::InputMsg& M);
void CopyText(Frame F, Texts::Text T, LONGINT beg, LONGINT end);
void CopyOver(Frame F, Pictures::Picture P, INTEGER x, INTEGER y);

// Undo and the clipboard.
void SavePicture(Pictures::Picture P, INTEGER x, INTEGER y, INTEGER w, INTEGER h);
void ClipboardDraw(Pictures::Picture P, INTEGER x, INTEGER y);
void CutCopy(BOOLEAN cut);

// Commands.
void Undo();
void Move();
void ClipboardStamp();
void ClipboardCopy();
void ClipboardCut();
void ClipboardPaste();
void BlockSelect();
void ObjectSelect();
void FreehandSelect();
void MakePattern();
void Insert();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Pictavo
