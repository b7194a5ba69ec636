// Frames that show graphs in menu viewers: the background and the grid of
// dots, the drawing of lines, captions and macro instances, the mark and the
// secondary marks, update messages and queries, and editing with the mouse
// and the keyboard, captions typed at the mark included.
#pragma once

#include <cstdint>

#include "editors/Graphics.hpp"
#include "kernel/Display.hpp"
#include "texts/Tavlin.hpp"

namespace GraphicFrames {

// Modes of DrawMsg.
constexpr INTEGER asSelected = 0, selectedLook = 1, plainLook = 2, erase = 3;

// Ids of UpdateMsg.
constexpr INTEGER restore = 0, drawObj = 1, markObj = 2, eraseObj = 3, drawNorm = 4, drawSel = 5,
                  eraseSel = 6;

constexpr INTEGER grid = 4;       // mouse positions snap to this grid through the origin
constexpr INTEGER tickStep = 16;  // the grid of dots

// A mark: a screen position.
struct LocDesc : gc {
  INTEGER x = 0, y = 0;
  LocDesc* next = nullptr;
};
using Location = LocDesc*;

struct FrameDesc;
using Frame = FrameDesc*;

// A frame showing a graph; Xg, Yg place the graph origin relative to the
// left and top edges; X1, Y1, x, y are derived by Restore.
struct FrameDesc : Display::FrameDesc {
  Graphics::Graph graph = nullptr;
  INTEGER Xg = 0, Yg = 0;
  INTEGER X1 = 0, Y1 = 0;
  INTEGER x = 0, y = 0;  // the screen position of the graph origin
  INTEGER col = 0;       // background
  BOOLEAN marked = false, ticked = false, focused = false;
  LocDesc mark;          // its next heads the secondary marks
};

struct DrawMsg : Graphics::Msg {
  Frame f = nullptr;
  INTEGER x = 0, y = 0;  // screen position of the origin the objects are relative to
  INTEGER col = 0;       // 0: each object's own colour
  INTEGER mode = 0;      // asSelected, selectedLook, plainLook, erase
};

struct CtrlMsg : Graphics::Msg {
  Frame f = nullptr;
  INTEGER res = 0;  // set non-zero by an object that takes the middle click
};

struct UpdateMsg : Display::FrameMsg {
  INTEGER id = 0;
  Graphics::Graph graph = nullptr;
  Graphics::Object obj = nullptr;
};

struct SelQuery : Display::FrameMsg {
  Frame f = nullptr;
  LONGINT time = 0;
};

struct FocusQuery : Display::FrameMsg {
  Frame f = nullptr;
};

struct PosQuery : Display::FrameMsg {
  Frame f = nullptr;
  INTEGER x = 0, y = 0;
};

// A typed caption character to show at the caption's end.
struct DispMsg : Display::FrameMsg {
  INTEGER cx = 0, cy = 0, dx = 0;
  Display::Pattern pat = nullptr;
  Graphics::Graph graph = nullptr;
};

// The clip rectangle of a frame (or of any rectangle) while something is
// drawn in it; the clip before is put back on every way out.
struct FrameClip {
  LONGINT x = 0, y = 0, w = 0, h = 0;
  FrameClip(LONGINT cx, LONGINT cy, LONGINT cw, LONGINT ch) {
    Display::GetClip(x, y, w, h);
    Display::SetClip(cx, cy, cw, ch);
  }
  explicit FrameClip(const FrameDesc* f) : FrameClip(f->X, f->Y, f->W, f->H) {}
  ~FrameClip() { Display::SetClip(x, y, w, h); }
  FrameClip(const FrameClip&) = delete;
  FrameClip& operator=(const FrameClip&) = delete;
};

// Dots of one colour drawn together: the dots that fall into a tile of up to
// 255 by 255 pixels from its bottom-left corner are gathered into a pattern
// and drawn with one paint at Flush (the pixels they set are those Display.Dot
// would set); the others are drawn at once.
class Plotter {
 public:
  Plotter(LONGINT col, LONGINT x, LONGINT y, LONGINT w, LONGINT h);
  ~Plotter() { Flush(); }
  Plotter(const Plotter&) = delete;
  Plotter& operator=(const Plotter&) = delete;
  // Inline, as curves give their dots one at a time through Put.
  void Dot(LONGINT x, LONGINT y) {
    // Offsets as unsigned numbers: a dot left of or below the tile is far
    // beyond its width, and no difference can overflow.
    const uint32_t i = static_cast<uint32_t>(x) - static_cast<uint32_t>(x0_);
    const uint32_t j = static_cast<uint32_t>(y) - static_cast<uint32_t>(y0_);
    if (i >= static_cast<uint32_t>(w_) || j >= static_cast<uint32_t>(h_)) {
      Outside(x, y);
      return;
    }
    if (!any_) Clear();
    pat_[2 + j * row_ + (i >> 3)] |= static_cast<BYTE>(1u << (i & 7));
  }
  void Flush();
  // For procedures that take a dot procedure and its data.
  static void Put(void* plotter, LONGINT x, LONGINT y) { static_cast<Plotter*>(plotter)->Dot(x, y); }

 private:
  static constexpr int kMax = 255, kRow = (kMax + 7) / 8;
  void Outside(LONGINT x, LONGINT y);
  void Clear();
  LONGINT col_, x0_, y0_, w_, h_;
  uint32_t row_;  // bytes of a row of the pattern
  bool any_ = false;
  BYTE pat_[2 + kRow * kMax];
};

extern Texts::Writer W;              // appends typed caption characters to Graphics.T
extern Graphics::CaptionDesc* newcap; // the caption being typed, or none

void Open(Frame F, Graphics::Graph G, INTEGER Xg, INTEGER Yg, INTEGER col, BOOLEAN ticked);
void Restore(Frame F);
void DrawLine(Graphics::Object obj, Graphics::Msg& msg);
void DrawCaption(Graphics::Object obj, Graphics::Msg& msg);
void DrawMacro(Graphics::Object obj, Graphics::Msg& msg);
void DrawObj(Frame F, Graphics::Object obj);
void EraseObj(Frame F, Graphics::Object obj);
void Draw(Frame F);
void DrawNorm(Frame F);
void Erase(Frame F);
void Change(Frame F, Graphics::Msg& msg);
void Deselect(Frame F);
void FlipMark(INTEGER x, INTEGER y);
void Unmark(Frame F);
void Defocus(Frame F);
Frame Focus();
Frame Selected();
Frame This(INTEGER x, INTEGER y);
void Macro(const char* libName, const char* macName);
void Handle(Objects::Object F, Objects::ObjMsg& msg);

// Editing.
void Edit(Frame F, INTEGER x, INTEGER y, SET keys);
Graphics::CaptionDesc* CaptionCopy(Frame F, INTEGER x, INTEGER y, Texts::Text text, LONGINT beg,
                                   LONGINT end);
void SendCaption(Graphics::CaptionDesc* cap);
void NewCaption(Frame F, INTEGER col, Fonts::Font font);
void InsertChar(Frame F, CHAR ch);
void DeleteChar(Frame F);

// (x, y) moved left and down onto F's grid.
void Snap(Frame F, INTEGER& x, INTEGER& y);
// Follows the mouse, snapped to F's grid and shown by the arrow, until every
// key is released; gives the keys seen and the last position.
void Track(Frame F, SET& keysum, INTEGER& x, INTEGER& y);

void Body();
PROC Commands(const char* name);

}  // namespace GraphicFrames
