/*
 * Manages viewers made of a menu frame above a main frame inside a one-pixel border. Handle
 * receives a viewer's messages, deals itself with those about its place and size and passes others
 * to the frames. New sizes reach the frames through ModifyFrame, often by way of Fit, which splits
 * the height between them. Mouse tracking goes through Track, which may start Drag and from there
 * Grow, Shrink or a move. The frames form a chain at dsc, menu first, and Restore places them
 * before they are resized.
 */
#include "texts/MenuViewers.hpp"

#include <algorithm>

#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Objects.hpp"
#include "texts/Tavlin.hpp"

namespace MenuViewers {

INTEGER LightFrame;
INTEGER DarkFrame;

namespace {

bool done;

using Display::Frame;

INTEGER I(int v) { return static_cast<INTEGER>(v); }

Frame MenuOf(Viewer V) { return V->dsc; }
Frame MainOf(Viewer V) { return V->dsc != nullptr ? V->dsc->next : nullptr; }

using Messages::Send;

void Arrow(INTEGER X, INTEGER Y) { Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, X, Y); }

void Line(INTEGER col, int x, int y, int w, int h) {
  if (w > 0 && h > 0) Display::ReplConst(col, I(x), I(y), I(w), I(h), Display::replace);
}

void DrawBorder(Viewer V) {
  Line(LightFrame, V->X, V->Y, 1, V->H);
  Line(LightFrame, V->X, V->Y + V->H - 1, V->W, 1);
  Line(DarkFrame, V->X + 1, V->Y, V->W - 2, 1);
  Line(DarkFrame, V->X + V->W - 1, V->Y, 1, V->H - 1);
}

// Resizes frame F to bottom Y and height H (id reduce or extend, dY the shift).
void ModifyFrame(Frame F, INTEGER id, int dY, int Y, int H) {
  if (F == nullptr) return;
  H = std::max(H, 0);
  Display::ModifyMsg M{};
  M.F = F;
  M.res = -32768;
  M.id = id;
  M.mode = Display::display;
  M.dX = 0;
  M.dY = I(dY);
  M.dW = 0;
  // dH is taken against the old height, and F's fields are set only after Send, so the handler can
  // still compare the old geometry with the new one in the message.
  M.dH = I(H - F->H);
  M.X = F->X;
  M.Y = I(Y);
  M.W = F->W;
  M.H = I(H);
  Objects::Stamp(M);
  Send(F, M);
  F->Y = I(Y);
  F->H = I(H);
}

// Gives both frames the geometry of a viewer with bottom Y and height H.
void Fit(Viewer V, INTEGER id, int dY, int Y, int H) {
  Frame Menu = MenuOf(V), Main = MainOf(V);
  // With Y = 0, H = 100 and menuH = 20 the main frame gets rows 1 to 79 and the menu rows 80 to
  // 98; rows 0 and 99 are border.
  if (H > V->menuH + 1) {
    // The frame that gives up rows goes first: the menu moves up before the main frame grows, and
    // the main frame shrinks before the menu comes down.
    if (id == Display::extend) {
      ModifyFrame(Menu, Display::extend, dY, Y + H - V->menuH, V->menuH - 1);
      ModifyFrame(Main, Display::extend, dY, Y + 1, H - V->menuH - 1);
    } else {
      ModifyFrame(Main, Display::reduce, dY, Y + 1, H - V->menuH - 1);
      ModifyFrame(Menu, Display::reduce, dY, Y + H - V->menuH, V->menuH - 1);
    }
  } else {
    if (id == Display::reduce) ModifyFrame(Main, Display::reduce, dY, Y + H - V->menuH, 0);
    ModifyFrame(Menu, id, dY, Y + 1, H - 2);
  }
}

void Restore(Viewer V) {
  Frame Menu = MenuOf(V), Main = MainOf(V);
  Tavlin::RemoveMarks(V->X, V->Y, V->W, V->H);
  DrawBorder(V);
  // Both frames start with height 0 near the top, so that Fit below opens them to their full size.
  // X and W must be right here, because ModifyFrame passes them on unchanged.
  if (Menu != nullptr) {
    Menu->X = I(V->X + 1);
    Menu->Y = I(V->Y + V->H - 1);
    Menu->W = I(V->W - 2);
    Menu->H = 0;
  }
  if (Main != nullptr) {
    Main->X = I(V->X + 1);
    Main->Y = I(V->Y + V->H - V->menuH);
    Main->W = I(V->W - 2);
    Main->H = 0;
  }
  Display::ControlMsg C{};
  C.F = nullptr;
  C.id = Display::restore;
  C.res = -1;
  Objects::Stamp(C);
  Send(Menu, C);
  Send(Main, C);
  Fit(V, Display::extend, 0, V->Y, V->H);
}

void Suspend(Viewer V) {
  ModifyFrame(MainOf(V), Display::reduce, 0, V->Y + V->H - V->menuH, 0);
  ModifyFrame(MenuOf(V), Display::reduce, 0, V->Y + V->H - 1, 0);
}

// A ModifyMsg addressed to the viewer: its bottom moves to M.Y, its height to M.H.
void ModifyViewer(Viewer V, Display::ModifyMsg& M) {
  if (M.id == Display::extend) {
    int strip = V->Y - M.Y;
    Tavlin::RemoveMarks(V->X, M.Y, V->W, I(strip));
    Line(LightFrame, V->X, M.Y, 1, strip);
    Line(DarkFrame, V->X + V->W - 1, M.Y, 1, strip);
    Line(DarkFrame, V->X + 1, M.Y, V->W - 2, 1);
    Fit(V, Display::extend, 0, M.Y, M.H);
  } else {
    // The strip given away lies between the old and the new bottom.
    Tavlin::RemoveMarks(V->X, V->Y, V->W, I(M.Y - V->Y));
    Fit(V, Display::reduce, 0, M.Y, M.H);
    // This row belongs to the main frame until Fit has shrunk it, so the border is drawn last.
    Line(DarkFrame, V->X + 1, M.Y, V->W - 2, 1);
  }
}

void InvertMenuArea(Viewer V) {
  Frame Menu = MenuOf(V);
  if (Menu == nullptr || Menu->W <= 0 || Menu->H <= 0) return;
  Tavlin::RemoveMarks(Menu->X, Menu->Y, Menu->W, Menu->H);
  Display::ReplConst(15, Menu->X, Menu->Y, Menu->W, Menu->H, Display::invert);
}

void Grow(Viewer V, int dY) {
  Viewers::Viewer N = Viewers::Next(V);
  // Limits dY to what N can give: its whole height in state 1, otherwise all but one row, except
  // that a menu viewer keeps menuH + 1 rows. With H = 100 and menuH = 20 it gives at most 79.
  if (N->state == 1) {
    dY = std::min<int>(dY, N->H);
  } else if (auto* NM = AS<Viewer>(N)) {
    dY = NM->H <= NM->menuH ? 0 : std::min<int>(dY, NM->H - NM->menuH - 1);
  } else {
    dY = std::min<int>(dY, N->H - 1);
  }
  if (dY <= 0) return;
  int oldTop = V->Y + V->H;
  Viewers::Change(V, I(oldTop + dY));
  // The shift is measured on the viewer after Change, not taken from dY, so the frames fit the
  // height it really got.
  int gained = V->Y + V->H - oldTop;
  if (gained <= 0) return;
  Tavlin::RemoveMarks(V->X, V->Y, V->W, V->H);
  Line(LightFrame, V->X, oldTop - 1, 1, gained + 1);
  Line(LightFrame, V->X, V->Y + V->H - 1, V->W, 1);
  // Starts at the old top row, whose right corner was light, and stops below the new one, which
  // belongs to the light line.
  Line(DarkFrame, V->X + V->W - 1, oldTop - 1, 1, gained);
  if (V->H > V->menuH + 1) {
    Fit(V, Display::extend, gained, V->Y, V->H);
  } else {
    // Too low for a main frame: the menu fills the viewer, and the empty main
    // frame moves up with the top edge.
    ModifyFrame(MenuOf(V), Display::extend, gained, V->Y + 1, V->H - 2);
    ModifyFrame(MainOf(V), Display::extend, gained, V->Y + V->H - V->menuH, 0);
  }
}

void Shrink(Viewer V, int dY) {
  if (V->H <= V->menuH + 1) return;
  // Leaves at least menuH + 2 rows, and so one row for the main frame.
  dY = std::min<int>(dY, V->H - V->menuH - 2);
  if (dY <= 0) return;
  Tavlin::RemoveMarks(V->X, V->Y, V->W, V->H);
  int H = V->H - dY;
  // The frames withdraw before Change gives the rows away; Grow works the other way round.
  ModifyFrame(MainOf(V), Display::reduce, dY, V->Y + 1, H - V->menuH - 1);
  ModifyFrame(MenuOf(V), Display::reduce, dY, V->Y + H - V->menuH, V->menuH - 1);
  Line(LightFrame, V->X + 1, V->Y + H - 1, V->W - 2, 1);
  Viewers::Change(V, I(V->Y + H));
}

// Moves the whole viewer (middle key), or its top edge (left key alone).
void Drag(Viewer V, Tavlin::InputMsg& M) {
  INTEGER Y0 = M.Y, X = M.X, Y = M.Y;
  SET keys = M.keys, sum = M.keys;
  Arrow(X, Y);
  InvertMenuArea(V);
  do {
    Input::Mouse(keys, X, Y);
    // sum collects every key seen until all are released, so pressing the right key at any moment
    // cancels the drag.
    sum |= keys;
    Arrow(X, Y);
  } while (keys != 0);
  InvertMenuArea(V);
  if (IN(Input::right, sum)) return;
  if (IN(Input::middle, sum)) {
    auto* W = AS<Viewer>(Viewers::This(X, Y));
    if (W != nullptr && Y > W->Y + W->H - W->menuH) Y = I(W->Y + W->H);
    Viewers::Close(V);
    Viewers::Open(V, X, Y);
    if (V->state > 1) Restore(V);
  } else if (Y > Y0) {
    Grow(V, Y - Y0);
  } else if (Y < Y0) {
    Shrink(V, Y0 - Y);
  }
}

void Copy(Viewer V, Objects::CopyMsg& M) {
  Viewer C = new ViewerDesc(*V);
  C->state = 0;
  Objects::CopyMsg CM{};
  CM.id = Objects::shallow;
  Objects::Stamp(CM);
  Frame Menu = MenuOf(V), Main = MainOf(V);
  CM.obj = nullptr;
  Send(Menu, CM);
  C->dsc = static_cast<Frame>(CM.obj);
  // Cleared again, so that a main frame that gives no copy leaves null here and not the menu's
  // copy.
  CM.obj = nullptr;
  Send(Main, CM);
  if (C->dsc != nullptr) C->dsc->next = static_cast<Frame>(CM.obj);
  M.obj = C;
}

void Track(Viewer V, Tavlin::InputMsg& M) {
  // With V->Y + V->H = 100 and menuH = 20, rows below 80 go to the main frame and rows 80 to 84 to
  // the menu whatever the key; in rows 85 to 98 the left key drags the viewer and other keys go to
  // the menu.
  if (M.Y <= V->Y) {
    Arrow(M.X, M.Y);
  } else if (M.Y < V->Y + V->H - V->menuH) {
    Send(MainOf(V), M);
  } else if (M.Y < V->Y + V->H - 3 * (V->menuH / 4)) {
    Send(MenuOf(V), M);
  } else if (M.Y >= V->Y + V->H - 1) {
    Arrow(M.X, M.Y);
  } else if (IN(Input::left, M.keys)) {
    Drag(V, M);
  } else {
    Send(MenuOf(V), M);
  }
}

}  // namespace

void Handle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* V = AS<Viewer>(obj);
  if (V == nullptr) return;
  Frame Menu = MenuOf(V), Main = MainOf(V);
  if (auto* in = AS<Tavlin::InputMsg*>(&M)) {
    if (in->id == Tavlin::track) {
      Track(V, *in);
    } else {
      Send(Menu, M);
      Send(Main, M);
    }
  } else if (auto* ctl = AS<Tavlin::ControlMsg*>(&M)) {
    if (ctl->id == Tavlin::mark) {
      // The star is the viewer's business; its frames never see a mark.
      if (V->X <= ctl->X && ctl->X < V->X + V->W && V->Y <= ctl->Y && ctl->Y < V->Y + V->H) {
        Arrow(ctl->X, ctl->Y);
        Tavlin::DrawCursor(Tavlin::Pointer, Tavlin::Star, ctl->X, ctl->Y);
      }
    } else {
      Send(Menu, M);
      Send(Main, M);
    }
  } else if (auto* loc = AS<Display::LocateMsg*>(&M)) {
    if (loc->F == nullptr) {
      Send(Menu, M);
      Send(Main, M);
    }
  } else if (auto* mod = AS<Display::ModifyMsg*>(&M)) {
    if (mod->F == V) {
      ModifyViewer(V, *mod);
    } else {
      // A message naming one of the two frames is not passed to that frame: the viewer sets their
      // sizes itself, through ModifyFrame.
      if (mod->F != Menu) Send(Menu, M);
      if (mod->F != Main) Send(Main, M);
    }
  } else if (auto* copy = AS<Objects::CopyMsg*>(&M)) {
    Copy(V, *copy);
  } else if (auto* dc = AS<Display::ControlMsg*>(&M)) {
    if (dc->id == Display::restore) {
      Restore(V);
    } else if (dc->id == Display::suspend) {
      Suspend(V);
    } else {
      Send(Menu, M);
      Send(Main, M);
    }
  } else if (IS<Objects::AttrMsg>(M)) {
    // The menu frame alone answers for the viewer's attributes; GetName asks it directly.
    Send(Menu, M);
  } else {
    Send(Menu, M);
    Send(Main, M);
  }
}

Viewer New(Display::Frame Menu, Display::Frame Main, INTEGER menuH, INTEGER X, INTEGER Y) {
  Viewer V = new ViewerDesc();
  V->handle = &Handle;
  V->dsc = Menu;
  // Main hangs on Menu->next, so without a menu frame it is not attached.
  if (Menu != nullptr) Menu->next = Main;
  V->menuH = menuH;
  Viewers::Open(V, X, Y);
  if (V->state > 1) Restore(V);
  return V;
}

void GetName(Viewers::Viewer V, char* name, int cap) {
  if (cap <= 0) return;
  name[0] = 0;
  if (V == nullptr || V->dsc == nullptr) return;
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY("Name", M.name);
  // A request left unanswered then gives an empty name.
  M.s[0] = 0;
  M.res = -32768;
  Send(V->dsc, M);
  COPY(M.s, name, cap);
}

void Init() {
  if (Display::Depth(0) == 1) {
    LightFrame = 15;
    DarkFrame = 15;
  } else {
    LightFrame = 0;
    DarkFrame = 14;
  }
}

void Body() {
  if (done) return;
  done = true;
  Input::Body();
  Objects::Body();
  Display::Body();
  Viewers::Body();
  Tavlin::Body();
  Init();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"Init", &Init}};
  return CommandLookup(name, &Body, table);
}

}  // namespace MenuViewers
