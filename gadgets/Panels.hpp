// Panels: the container gadget in which user interfaces are put together. A
// panel holds an ordered list of child frames (first at the back), draws a
// background (a raised box, a flat colour or a backdrop picture drawn once or
// tiled), gives every child a clip mask that leaves out the margin and the
// opaque siblings in front of it, redraws the least area after a change, and
// lets the user place, select, drag, copy, align, nudge, delete and recall its
// children and type captions at its caret.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Pictures.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Texts.hpp"

namespace Panels {

// Bits of PanelDesc::options.
constexpr int noselect = 0, noinsert = 1, locked = 3, flat = 4, texture = 5, pending = 30,
              adjusting = 31;

// The version the panel's data is stored in.
constexpr LONGINT version = 7;

struct PanelDesc;
using Panel = PanelDesc*;
struct MethodsDesc;
using Methods = MethodsDesc*;
struct ChildIndex;

struct PanelDesc : Gadgets::FrameDesc {
  BOOLEAN focused = false;
  INTEGER focusX = 0, focusY = 0;  // the caret, relative to the top left corner
  LONGINT time = 0;                // when children were last selected; 0 none
  Display3::Mask backMask = nullptr;
  INTEGER hullX1 = 0, hullY1 = 0, hullX2 = 0, hullY2 = 0;
  INTEGER borderW = 0;
  Methods methods = nullptr;
  SET options = 0;
  INTEGER grid = 0;
  INTEGER col = 0;
  Pictures::Picture pict = nullptr;
  Objects::Object keptPict = nullptr;  // a stored backdrop whose generator is missing
  // The children's rectangles side by side, so that redrawing an area of a
  // panel with many children does not visit every child. Derived, never
  // stored or copied; dropped whenever the children may have changed.
  ChildIndex* index = nullptr;
};

// The replaceable operations of a panel; x, y are the screen position of the
// panel's lower left corner, u, v and areas are in panel coordinates.
struct MethodsDesc : gc {
  void (*RestoreBackGround)(Panel F, INTEGER x, INTEGER y, Display3::Mask M);
  void (*RestoreCaret)(Panel F, INTEGER x, INTEGER y, Display3::Mask M);
  void (*RestoreArea)(Panel F, INTEGER x, INTEGER y, INTEGER u, INTEGER v, INTEGER w, INTEGER h,
                      Display3::Mask M, Objects::Object dlink);
  void (*UpdateCaret)(Panel F);
  void (*TrackCaret)(Panel F, Tavlin::InputMsg& M);
  void (*TrackSelection)(Panel F, Tavlin::InputMsg& M);
  void (*TrackSelectChild)(Panel F, Tavlin::InputMsg& M, Gadgets::Frame child);
  void (*DragSelection)(Panel F, Tavlin::InputMsg& M);
  void (*TrackMouse)(Panel F, Tavlin::InputMsg& M);
  void (*ConsumeChar)(Panel F, Tavlin::InputMsg& M);
  void (*TranslateToGadget)(Panel F, Objects::Object& obj);
  BOOLEAN (*AcceptChild)(Panel F, Objects::Object& obj);
  void (*InsertChild)(Panel F, Display::Frame f, INTEGER u, INTEGER v);
  void (*InsertFrames)(Panel F, INTEGER u, INTEGER v, Objects::Object list);
  void (*RemoveChild)(Panel F, Display::Frame f);
  void (*RemoveFrames)(Panel F, Display::Frame list);
};

extern Methods methods;
extern INTEGER defaultgrid;
extern Objects::Object recall;
extern INTEGER newfocusX, newfocusY;
extern Texts::Writer W;
// Scratch of the enumerations (not nested).
extern Panel tmpP;
extern Display3::Mask tmpM, tmpR;
extern Objects::Object tmpdlink;
extern INTEGER px, py, sx, sy, sw, sh;

INTEGER Min(INTEGER a, INTEGER b);
INTEGER Max(INTEGER a, INTEGER b);

// The record, its handler and its parts.
void InitPanel(Panel F);
void NewPanel();
void NewPictPanel();
void PanelHandler(Objects::Object F, Objects::ObjMsg& M);
void PanelAttr(Panel F, Objects::AttrMsg& M);
void StorePanel(Panel F, Objects::FileMsg& M);
void LoadPanel(Panel F, Objects::FileMsg& M);
void CopyPanel(Objects::CopyMsg& M, Panel from, Panel to);
void FindObj(Panel F, Objects::FindMsg& M);
void Locate(Panel F, Display::LocateMsg& M);
void ToChildren(Panel F, Objects::ObjMsg& M);
void ToChild(Panel F, Display::Frame f, INTEGER x, INTEGER y, Display::FrameMsg& M);
Display::Frame ThisChild(Panel F, INTEGER x, INTEGER y, INTEGER MX, INTEGER MY);
BOOLEAN IsChild(Panel F, Display::Frame f);
void Explain();

// Masks, drawing and geometry.
void ClipAgainst(INTEGER& x, INTEGER& y, INTEGER& w, INTEGER& h, INTEGER X, INTEGER Y, INTEGER W,
                 INTEGER H);
void UpdateMasks(Panel F, BOOLEAN partial, BOOLEAN full);
void InvalidateMasks(Panel F, Display::Frame f, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void RestoreBackGround(Panel F, INTEGER x, INTEGER y, Display3::Mask M);
void RestoreCaret(Panel F, INTEGER x, INTEGER y, Display3::Mask M);
void RestoreArea(Panel F, INTEGER x, INTEGER y, INTEGER u, INTEGER v, INTEGER w, INTEGER h,
                 Display3::Mask M, Objects::Object dlink);
void UpdateCaret(Panel F);
void RestoreAboveArea(Panel F, Display::Frame f, INTEGER x, INTEGER y, INTEGER u, INTEGER v,
                      INTEGER w, INTEGER h, Objects::Object dlink, Display3::Mask M);
void RestoreRegion(Panel F, INTEGER x, INTEGER y, Objects::Object dlink, Display3::Mask R);
void ResetHull(Panel F);
void GrowHull(Panel F, INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void GetHull(Panel F, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H);
void DrawHull(Panel F);
void HandleChildAdjust(Panel F, Display::ModifyMsg& M);
void Adjust(Panel F, INTEGER x, INTEGER y, Display::ModifyMsg& M);
void Priority(Panel F, Display::Frame f, INTEGER id, BOOLEAN passon);
void PromoteChild(Panel F, Display::Frame f);
void DemoteChild(Panel F, Display::Frame f);
void PrintPanel(Panel F, INTEGER x, INTEGER y, Objects::Object dlink);

// Editing.
void TrackMouse(Panel F, Tavlin::InputMsg& M);
void TrackCaret(Panel F, Tavlin::InputMsg& M);
void TrackSelection(Panel F, Tavlin::InputMsg& M);
void TrackSelectChild(Panel F, Tavlin::InputMsg& M, Gadgets::Frame child);
void DragSelection(Panel F, Tavlin::InputMsg& M);
void ConsumeChar(Panel F, Tavlin::InputMsg& M);
void TranslateToGadget(Panel F, Objects::Object& obj);
BOOLEAN AcceptChild(Panel F, Objects::Object& obj);
void InsertChild(Panel F, Display::Frame f, INTEGER u, INTEGER v);
void InsertFrames(Panel F, INTEGER u, INTEGER v, Objects::Object list);
void RemoveChild(Panel F, Display::Frame f);
void RemoveFrames(Panel F, Display::Frame list);
void GetPanelSelection(Panel F, Objects::Object& list);
void GetSelection(Objects::Object& obj, Display::Frame& sel, LONGINT& time);
void SetChildren(Panel F, INTEGER x, INTEGER y, INTEGER id);
void SelectArea(Panel F, INTEGER x, INTEGER y, INTEGER u, INTEGER v, INTEGER w, INTEGER h);
void BoundingBox(Objects::Object list, INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H,
                 INTEGER& count);
void CopyObjList(INTEGER id, Objects::Object list, Objects::Object& copy);
void KillChildren(Panel F, Objects::Object list);
BOOLEAN NewChildrenOK(Panel F, Objects::Object& list);
void TranslateChildren(Panel F, Objects::Object list, INTEGER count, INTEGER dX, INTEGER dY);
void CopyOver(Panel F, Texts::Text text, LONGINT beg, LONGINT end);
void NewHandler(Objects::Object F, Objects::ObjMsg& M);
void NewLocateMsg(Panel F, INTEGER x, INTEGER y, Display::LocateMsg& M);
void SelectHandler(INTEGER ox, INTEGER oy, INTEGER X, INTEGER Y, INTEGER W, INTEGER H, SET keys);

// Commands.
void ToFront();
void ToBack();
void ChangeBackdrop();
void Align();
void Recall();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Panels
