/*
 * Draws a small map of a desktop and scrolls the desktop when the map is clicked. FrameHandler
 * receives the messages: display requests go to RestoreFrame or PrintFrame, a left or middle click
 * goes to Focus, and what is not handled here goes to the default gadget handler. Drawing and
 * clicking both find the desktop anew from the dlink path of the message, so a navigator stores no
 * pointer to it. What they share is the offset vx, vy of the desktop's view: Focus sets it and the
 * drawing reads it to place the filled block.
 */
#include "desktops/Navigators.hpp"

#include "desktops/Desktops.hpp"
#include "gadgets/Documents.hpp"
#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"

namespace Navigators {

namespace {

bool done;
constexpr int kMaxBetween = 3;  // panel, panel document and view lie between

INTEGER I(LONGINT v) { return static_cast<INTEGER>(v); }

// Half of the map: a quarter's width and height.
INTEGER HalfW(Frame F) { return Cx(F, Display::Width); }
INTEGER HalfH(Frame F) { return Cy(F, Display::Height); }

// The desktop the navigator sits on: the first document viewer up the path
// links from dlink, within kMaxBetween containers, and without menu bar.
Desktops::DocViewer DesktopOf(Objects::Object dlink) {
  Objects::Object o = dlink;
  int between = 0;
  while (o != nullptr && AS<Desktops::DocViewer>(o) == nullptr) {
    // From a navigator lying directly in the panel, the walk passes panel, document and view, so
    // between reaches 3 and the next object has to be the viewer. The limit also ends the walk on
    // a circular chain of links.
    if (++between > kMaxBetween || o->dlink == o) return nullptr;
    o = o->dlink;
  }
  auto* V = AS<Desktops::DocViewer>(o);
  // A viewer with a menu bar counts as an ordinary document. The result is then nullptr, and the
  // map is drawn without outlines and block.
  if (V == nullptr || Desktops::HasMenu(V)) return nullptr;
  return V;
}

Views::View ViewOfDesktop(Desktops::DocViewer V) {
  return V == nullptr ? nullptr : AS<Views::View>(Desktops::Main(V));
}

// The desktop's panel: the main frame of the document its view shows.
Display::Frame PanelOf(Views::View view) {
  auto* D = view == nullptr ? nullptr : AS<Documents::Document>(view->obj);
  return D == nullptr ? nullptr : D->dsc;
}

// Where a child of the panel lies on the map, relative to the map's top.
INTEGER MapBottom(Frame F, INTEGER top, Display::Frame c) {
  if (Display::Height <= 0) return top;
  // Y is negative below the panel's top, so -Y is the depth of the child. With a map height of 37
  // and a display height of 768, a child at Y = -768 lies 768 * 37 / 1536 = 18 rows below top.
  return I(top - DIV<LONGINT>(-LONGINT(c->Y) * F->H, 2 * LONGINT(Display::Height)));
}

}  // namespace

// Without a display (none opened yet) the map has no scale: lengths are 0.
INTEGER Cx(Frame F, LONGINT a) {
  // The virtual screen is two displays wide, hence the factor 2. With a map width of 50 and a
  // display width of 1024, a length of 300 gives 15000 / 2048 = 7.
  return Display::Width <= 0 ? 0 : I(DIV<LONGINT>(a * F->W, 2 * LONGINT(Display::Width)));
}

INTEGER Cy(Frame F, LONGINT a) {
  // DIV rounds down, so the two minus signs round the height up: 768 * 37 / 1536 = 18.5 becomes
  // 19. A gadget of any positive height thus keeps at least one row on the map.
  return Display::Height <= 0 ? 0 : I(-DIV<LONGINT>(-a * F->H, 2 * LONGINT(Display::Height)));
}

void InitNavigator(Frame F) {
  F->handle = &FrameHandler;
  F->W = 50;
  // Gives the map the proportions of the display: 1024 by 768 makes 768 * 50 / 1024 = 37. The
  // fixed 37 stands in while there is no display to divide by.
  F->H = Display::Width <= 0 ? 37 : I(DIV<LONGINT>(LONGINT(Display::Height) * 50, Display::Width));
}

void RestoreFrame(Frame F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h,
                  Objects::Object dlink) {
  INTEGER hw = HalfW(F), hh = HalfH(F);
  Display3::FilledRect3D(M, Display3::FG, Display3::FG, Display3::BG, x, y, w, h, 2, Display::replace);
  Display3::FillPattern(M, Display3::FG, Display::grey1, x, y, I(x + hw), y, 1, h, Display::paint);
  Display3::FillPattern(M, Display3::FG, Display::grey1, x, y, x, I(y + hh), w, 1, Display::paint);
  Views::View view = ViewOfDesktop(DesktopOf(dlink));
  if (Display::Frame panel = PanelOf(view)) {
    INTEGER top = I(y + h - 1);
    for (Display::Frame c = panel->dsc; c != nullptr; c = c->next) {
      Display3::Rect(M, Display3::FG, Display::solid, I(x + Cx(F, c->X)), MapBottom(F, top, c), Cx(F, c->W),
                     Cy(F, c->H), 1, Display::replace);
    }
  }
  if (view != nullptr) {
    // Offset 0 in both directions is the upper left quarter, and y grows upwards, so the upper row
    // starts at y + hh. The block is painted after the outlines and covers those in its quarter.
    INTEGER X = view->vx == 0 ? x : I(x + hw), Y = view->vy == 0 ? I(y + hh) : y;
    Display3::ReplConst(M, Display3::FG, X, Y, hw, hh, Display::replace);
  }
  if (IN(Gadgets::selected, F->state)) {
    Display3::FillPattern(M, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
  }
}

void PrintFrame(Frame F, Display::DisplayMsg& M) {
  using Gadgets::P;
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  // M.x and M.y are already the printer position of the frame, so F->X and F->Y are not added. Map
  // lengths are worked out in screen units first and converted with P last, which keeps the same
  // rounding as on the screen.
  INTEGER x = M.x, y = M.y, w = P(F->W), h = P(F->H), hw = HalfW(F), hh = HalfH(F);
  Printer3::FilledRect3D(R, Display3::FG, Display3::FG, Display3::BG, x, y, w, h, P(2), Display::replace);
  Printer3::FillPattern(R, Display3::FG, Display::grey1, x, y, I(x + P(hw)), y, P(1), h, Display::paint);
  Printer3::FillPattern(R, Display3::FG, Display::grey1, x, y, x, I(y + P(hh)), w, P(1), Display::paint);
  Views::View view = ViewOfDesktop(DesktopOf(M.dlink));
  if (Display::Frame panel = PanelOf(view)) {
    // Unlike in RestoreFrame, top leaves out y: MapBottom counts in screen units while y is in
    // printer units, so y is added after the conversion.
    INTEGER top = I(F->H - 1);
    for (Display::Frame c = panel->dsc; c != nullptr; c = c->next) {
      Printer3::Rect(R, Display3::FG, Display::solid, I(x + P(Cx(F, c->X))), I(y + P(MapBottom(F, top, c))),
                     P(Cx(F, c->W)), P(Cy(F, c->H)), P(1), Display::replace);
    }
  }
  if (view != nullptr) {
    INTEGER X = view->vx == 0 ? x : I(x + P(hw)), Y = view->vy == 0 ? I(y + P(hh)) : y;
    Printer3::ReplConst(R, Display3::FG, X, Y, P(hw), P(hh), Display::replace);
  }
}

void Focus(Frame F, INTEGER x, INTEGER y, INTEGER, INTEGER, Tavlin::InputMsg& M) {
  SET sum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  SET keys = M.keys;
  // Follows the mouse until all keys are up. X and Y end at the point of release, which decides
  // the quarter, and sum gathers each key pressed on the way.
  while (keys != 0) {
    Effects::TrackMouse(keys, X, Y, Effects::PointHand);
    sum |= keys;
  }
  M.res = 0;
  // Pressing all three keys cancels the click. M.res is already 0, so the message still counts as
  // handled.
  if (sum == (SETOF(Input::left) | SETOF(Input::middle) | SETOF(Input::right))) return;
  // The desktop is found along the path the click came by, before the
  // defocus broadcast travels the display.
  Views::View view = ViewOfDesktop(DesktopOf(M.dlink));
  Tavlin::Defocus();
  // With a display of 1024 by 768, a release in the lower right quarter gives vx = -1024 and vy =
  // 768; the upper left gives 0 and 0.
  INTEGER vx = X < x + HalfW(F) ? 0 : I(-Display::Width);
  INTEGER vy = Y < y + HalfH(F) ? Display::Height : 0;
  if (view == nullptr) return;
  if (vx != view->vx || vy != view->vy) {
    Display::ModifyMsg D{};
    D.F = F;
    D.id = Display::move;
    D.mode = Display::display;
    // The navigator moves in the panel against the scroll and so keeps its place on the screen.
    // Going from vx = 0 to -1024 makes dX = 1024. This needs the old offsets, so view->vx and
    // view->vy are set only afterwards.
    D.dX = I(view->vx - vx);
    D.dY = I(view->vy - vy);
    D.X = I(F->X + D.dX);
    D.Y = I(F->Y + D.dY);
    D.W = F->W;
    D.H = F->H;
    D.res = -32768;
    Display::Broadcast(D);
      view->vx = vx;
    view->vy = vy;
    Gadgets::Update(view);
    }
  M.res = 0;
}

void CopyFrame(Objects::CopyMsg& M, Frame F, Frame copy) { Gadgets::CopyFrame(M, F, copy); }

void FrameAttr(Frame F, Objects::AttrMsg& M) {
  // The name must match the entry in Commands and in IsGenerator, because a stored navigator is
  // created again through it.
  if (M.id == Objects::get && STREQ(M.name, "Gen")) Messages::Answer(M, "Navigators.NewNavigator");
  else Gadgets::framehandle(F, M);
}

void FrameHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* fm = AS<Display::FrameMsg*>(&M)) {
    if (fm->F != nullptr && fm->F != F) return;
    INTEGER x = I(fm->x + F->X), y = I(fm->y + F->Y), w = F->W, h = F->H;
    if (auto* D = AS<Display::DisplayMsg*>(fm)) {
      if (D->device == Display::screen) {
        // A request for another kind of display aimed at this frame is dropped; one sent to no
        // frame in particular redraws the map.
        if (D->F != nullptr && D->id != Display::full && D->id != Display::area) return;
        Display3::Mask R = nullptr;
        Gadgets::MakeMask(F, x, y, D->dlink, R);
        if (D->F == F && D->id == Display::area) {
          // u and v count from the upper left corner with v negative downwards, so v = 0 is the
          // top row, y + h - 1.
          Display3::AdjustMask(R, I(x + D->u), I(y + h - 1 + D->v), D->w, D->h);
        }
        RestoreFrame(F, R, x, y, w, h, D->dlink);
      } else if (D->device == Display::printer) {
        PrintFrame(F, *D);
      }
    } else if (auto* in = AS<Tavlin::InputMsg*>(fm);
               in != nullptr && in->id == Tavlin::track && Gadgets::InActiveArea(F, *in) &&
               (in->keys == SETOF(Input::left) || in->keys == SETOF(Input::middle))) {
      Focus(F, x, y, w, h, *in);
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    FrameAttr(F, *A);
  } else if (auto* file = AS<Objects::FileMsg*>(&M)) {
    if (file->id == Objects::load || file->id == Objects::store) Gadgets::framehandle(F, M);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FrameDesc>(F, *C, [&](FrameDesc* copy) { CopyFrame(*C, F, copy); });
  } else {
    Gadgets::framehandle(F, M);
  }
}

void NewNavigator() {
  Frame F = new FrameDesc();
  InitNavigator(F);
  Objects::NewObj = F;
}

void Body() {
  if (done) return;
  // Set before the other bodies run, so that a call coming back here through them returns at once.
  done = true;
  Objects::Body();
  Display::Body();
  Display3::Body();
  Printer::Body();
  Printer3::Body();
  Effects::Body();
  Gadgets::Body();
  Views::Body();
  Documents::Body();
  Desktops::Body();
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewNavigator", &NewNavigator}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewNavigator"};
  return GeneratorLookup(name, generators);
}

}  // namespace Navigators
