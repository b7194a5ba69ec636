/*
 * Implements the colour well gadget. Handle sorts incoming messages; HandleFrameMsg turns the
 * well's place into screen coordinates and leads to drawing, mouse tracking, dropping or model
 * updates. The colour lives in F->col and is mirrored in the model, if there is one: SetModel
 * writes it out and UpdateModel reads it back. A colour picked in the popup goes back through the
 * well's own handler, so it takes the same path as one set from outside. Body has to run first,
 * since it sets up the imported modules and builds the drag marker.
 */
#include "stdgadgets/ColorWells.hpp"

#include <initializer_list>

#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Attributes.hpp"

namespace ColorWells {

// Empty until InitMarker fills it. TrackMiddle holds a pointer to it while a colour is carried.
Tavlin::Marker DragColor;
Display::Pattern FGPattern, BGPattern;

namespace {

using Messages::Send;

// Set once Body has started, so a second call returns at once.
bool done = false;

constexpr SET kMiddle = SETOF(Input::middle);
constexpr SET kLeft = SETOF(Input::left);
constexpr SET kRight = SETOF(Input::right);
constexpr SET kAll = kMiddle | kLeft | kRight;
constexpr int kCols = 16;
constexpr INTEGER kMarkerW = 16, kMarkerH = 17;

INTEGER I16(LONGINT x) { return static_cast<INTEGER>(x); }

// The marker's rows from the top (row 16) down to row 0; "#" a set bit.
const char* const kFG[kMarkerH] = {
    "................", "..........##....", ".........#..#...", ".........#..#...",
    "........###.#...", "......##.#.#.#..", "....###..#..#...", "...###..#.#..#..",
    "...##....#....#.", "...###........#.", "...##.#......#..", "...##..#....#...",
    "...##...#..#....", "...##....##.....", "...##...........", ".##..##.........",
    "................"};
const char* const kBG[kMarkerH] = {
    "..........##....", ".........####...", "........######..", "........######..",
    ".......#######..", ".....##########.", "...###########..", "..#############.",
    "..####..###..###", "..#####......###", "..######....###.", "..############..",
    "..####.######...", "..####..####....", "..####..........", "########........",
    ".######........."};

// Turns the drawn rows upside down, because the art is written from the top and the image starts
// at the bottom. Column c becomes bit c: the last row of kBG, with "#" in columns 1 to 6, gives
// image[0] the bits 1 to 6.
Display::Pattern MakePattern(const char* const rows[kMarkerH]) {
  SET image[kMarkerH];
  for (int r = 0; r < kMarkerH; ++r) {
    SET s = 0;
    const char* row = rows[kMarkerH - 1 - r];  // image row 0 is the bottom
    for (int c = 0; c < kMarkerW; ++c)
      if (row[c] == '#') s = INCL(s, c);
    image[r] = s;
  }
  return Display::NewPattern(kMarkerW, kMarkerH, image);
}

// A string attribute the well keeps in its list, empty when unset.
void StringAttr(ColorWell F, const char* name, char* s, int cap) {
  Objects::AttrMsg M{};
  M.id = Objects::get;
  COPY(name, M.name);
  // Preset to "not answered", so a missing attribute can be told from one that was delivered.
  M.res = -1;
  Send(F, M);
  if (M.res >= 0 && M.class_ == Objects::String) COPY(M.s, s, cap);
  else s[0] = 0;
}

// Does nothing without a model. The model has to hold the new colour before the update goes round,
// because HandleFrameMsg answers an update for the model by reading the colour back with
// UpdateModel; the other way round the old colour would return.
void Announce(ColorWell F) {
  if (F->obj != nullptr) {
    SetModel(F);
    Gadgets::Update(F->obj);
  }
}

void Redraw(ColorWell F, INTEGER x, INTEGER y, Objects::Object dlink) {
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, dlink, R);
  Restore(F, x, y, R);
}

// The sunken look is the raised one with the light and dark edge colours exchanged.
void Border(ColorWell F, Display3::Mask R, INTEGER x, INTEGER y, bool sunken) {
  if (sunken) Display3::Rect3D(R, Display3::bottomC, Display3::topC, x, y, F->W, F->H, 1, Display::replace);
  else Display3::Rect3D(R, Display3::topC, Display3::bottomC, x, y, F->W, F->H, 1, Display::replace);
}

// The part of the screen a popup may cover: the display, cut to every view
// along the message's path.
void UsableArea(Objects::Object dlink, INTEGER& L, INTEGER& B, INTEGER& W, INTEGER& H) {
  LONGINT l = Display::ColLeft, b = Display::Bottom, r = l + Display::Width, t = b + Display::Height;
  int guard = 0;
  // Each view on the path can only shrink the area: with l = 0 and r = 800, a view at absX 100 of
  // width 300 leaves 100 to 400. The guard ends the walk if the dlink chain runs in a circle.
  for (Objects::Object o = dlink; o != nullptr && guard < Objects::MaxNesting; o = o->dlink, ++guard) {
    auto* V = AS<Gadgets::View>(o);
    if (V == nullptr) continue;
    if (V->absX > l) l = V->absX;
    if (r > V->absX + V->W) r = V->absX + V->W;
    if (V->absY > b) b = V->absY;
    if (t > V->absY + V->H) t = V->absY + V->H;
  }
  L = I16(l);
  B = I16(b);
  W = I16(r - l);
  H = I16(t - b);
}

// Places the popup along one axis: p0 is where the 96 pixels of cells start, bp where the whole
// block starts, 3 pixels earlier for the border. In an area from 0 to 799, p0 = 1 moves to 3 with
// bp = 0; p0 = 400 stays with bp = 397; p0 = 750 would end at 848, so it moves to 701 with bp =
// 698, and the block ends at 799.
void PlaceOne(LONGINT& p0, LONGINT lo, LONGINT len, LONGINT& bp) {
  if (p0 - 2 <= lo) {
    p0 = lo + 3;
    bp = lo;
  } else if (p0 + 98 < lo + len) {
    bp = p0 - 3;
  } else {
    p0 = lo + len - 99;
    bp = lo + len - 102;
  }
}

}  // namespace

void GridPlace(INTEGER X, INTEGER Y, INTEGER col, INTEGER L, INTEGER B, INTEGER W, INTEGER H,
               INTEGER& X0, INTEGER& Y0, INTEGER& bx, INTEGER& by) {
  // Puts the cell of col under the mouse, so that releasing the key without moving keeps the
  // colour. Row 0 is at the top. For X = Y = 200 and col = 35 (column 3, row 2) this gives x0 =
  // 179 and y0 = 119; cell 35 then covers 197 to 202 both ways. PlaceOne may shift the grid
  // afterwards to keep it in the area.
  LONGINT x0 = X - cell * MODL(col, kCols) - 3, y0 = Y - 3 - cell * (15 - DIVL(col, kCols));
  LONGINT bx1 = 0, by1 = 0;
  PlaceOne(x0, L, W, bx1);
  PlaceOne(y0, B, H, by1);
  X0 = I16(x0);
  Y0 = I16(y0);
  bx = I16(bx1);
  by = I16(by1);
}

// ---------------------------------------------------------------------------

void InitColorWell(ColorWell F, INTEGER col) {
  F->W = wellSize;
  F->H = wellSize;
  F->handle = &Handle;
  F->col = col;
}

// The new well is handed over in Objects::NewObj. It starts white and without a model.
void NewColorWell() {
  ColorWell F = new ColorWellDesc();
  InitColorWell(F, Display3::white);
  Objects::NewObj = F;
}

void Copy(Objects::CopyMsg& M, ColorWell from, ColorWell to) {
  Gadgets::CopyFrame(M, from, to);
  to->col = from->col;
}

// An attribute that is unset and one that is set to the empty string give the same default, since
// StringAttr returns an empty string for both.
void Field(ColorWell F, char* name, int cap) {
  StringAttr(F, "Field", name, cap);
  if (name[0] == 0) COPY("Value", name, cap);
}

void SetModel(ColorWell F) {
  if (F->obj == nullptr) return;
  Objects::AttrMsg M{};
  M.id = Objects::set;
  Field(F, M.name, sizeof M.name);
  M.class_ = Objects::Int;
  M.i = F->col;
  M.res = -1;
  Send(F->obj, M);
}

// The colour stays as it was unless the model answers with an integer.
void UpdateModel(ColorWell F) {
  if (F->obj == nullptr) return;
  Objects::AttrMsg M{};
  M.id = Objects::get;
  Field(F, M.name, sizeof M.name);
  M.res = -1;
  Send(F->obj, M);
  if (M.res >= 0 && M.class_ == Objects::Int) F->col = I16(M.i);
}

void HandleAttr(ColorWell F, Objects::AttrMsg& M) {
  // "Value" is a second name for the colour, for reading and for setting.
  bool colour = STREQ(M.name, "Color") || STREQ(M.name, "Value");
  if (M.id == Objects::enum_) {
    for (const char* name : {"Color", "Cmd", "Field", "TargetAttr"}) M.Enum(name);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      M.class_ = Objects::String;
      COPY("ColorWells.NewColorWell", M.s);
      M.res = 0;
    } else if (colour) {
      M.class_ = Objects::Int;
      M.i = F->col;
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
      // These three live in the frame's attribute list, so framehandle is asked first. When it has
      // nothing, an empty string is answered instead of leaving the attribute unknown.
      if ((STREQ(M.name, "Cmd") || STREQ(M.name, "Field") || STREQ(M.name, "TargetAttr")) && M.res < 0) {
        M.class_ = Objects::String;
        M.s[0] = 0;
        M.res = 0;
      }
    }
  } else if (M.id == Objects::set && colour) {
    if (M.class_ != Objects::Int) return;  // a number only
    F->col = I16(M.i);
    M.res = 0;
    // Without a model this redraws nothing. TrackColor and TrackMiddle therefore call
    // Gadgets::Update themselves after setting a colour.
    Announce(F);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// Draws from the outside in: a raised edge, a ring in the group colour, then the colour field with
// a sunken edge. A well of 20 pixels keeps a field of 16. Marks are removed first so that they are
// not painted over, and the selection pattern comes last to lie on top.
void Restore(ColorWell F, INTEGER x, INTEGER y, Display3::Mask R) {
  Tavlin::RemoveMarks(x, y, F->W, F->H);
  Border(F, R, x, y, false);
  Display3::Rect3D(R, Display3::groupC, Display3::groupC, I16(x + 1), I16(y + 1), I16(F->W - 2),
                   I16(F->H - 2), 1, Display::replace);
  Display3::FilledRect3D(R, Display3::bottomC, Display3::topC, F->col, I16(x + 2), I16(y + 2),
                         I16(F->W - 4), I16(F->H - 4), 1, Display::replace);
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, x, y, F->W, F->H, Display::paint);
}

void DisplayWell(ColorWell F, INTEGER x, INTEGER y, Display::DisplayMsg& M) {
  if (M.device == Display::screen) {
    if (M.id == Display::full || M.F == nullptr) {
      Redraw(F, x, y, M.dlink);
    } else if (M.id == Display::area) {
      Display3::Mask R = nullptr;
      Gadgets::MakeMask(F, x, y, M.dlink, R);
      // M.v counts from the top row of the well, downwards negative. With y = 100 and H = 20, v =
      // -19 gives row 100, the bottom row.
      Display3::AdjustMask(R, I16(x + M.u), I16(y + F->H - 1 + M.v), M.w, M.h);
      Restore(F, x, y, R);
    }
  } else if (M.device == Display::printer) {
    // On the printer M.x and M.y are taken as the well's own corner, and sizes are scaled with
    // Gadgets::P. The group ring and the selection pattern are left out.
    Display3::Mask R = nullptr;
    Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
    INTEGER p1 = Gadgets::P(1), p2 = Gadgets::P(2), W = Gadgets::P(F->W), H = Gadgets::P(F->H);
    Printer3::Rect3D(R, Display3::topC, Display3::bottomC, M.x, M.y, W, H, p1, Display::replace);
    Printer3::FilledRect3D(R, Display3::bottomC, Display3::topC, F->col, I16(M.x + p1), I16(M.y + p1),
                           I16(W - p2), I16(H - p2), p1, Display::replace);
  }
}

// Follows a middle-key press until the keys are up or the left key joins. keysum gathers every key
// seen: middle alone runs "Cmd", middle and left open the popup at once, middle and right carry
// the colour to the frame under the mouse, and all three together do nothing.
void TrackMiddle(ColorWell F, INTEGER x, INTEGER y, Tavlin::InputMsg& M) {
  Tavlin::FadeCursor(Tavlin::Mouse);
  Display3::Mask R = nullptr;
  Gadgets::MakeMask(F, x, y, M.dlink, R);
  Border(F, R, x, y, true);
  SET keysum = M.keys, keys = 0;
  const Tavlin::Marker* marker = &Effects::Arrow;
  INTEGER X, Y;
  Input::Mouse(keys, X, Y);
  Tavlin::DrawCursor(Tavlin::Mouse, *marker, X, Y);
  while (keys != 0 && keysum != (kMiddle | kLeft)) {
    // Runs only when a key joins that was not down before. The edge goes back to raised, since the
    // command will no longer run.
    if ((keys & ~keysum) != 0) {
      keysum |= keys;
      marker = keysum == kAll ? &Effects::Arrow : &DragColor;
      Tavlin::FadeCursor(Tavlin::Mouse);
      Border(F, R, x, y, false);
    }
    Tavlin::DrawCursor(Tavlin::Mouse, *marker, X, Y);
    Input::Mouse(keys, X, Y);
  }
  if (keysum == (kMiddle | kLeft)) {
    Border(F, R, x, y, false);
    TrackColor(F, x, y, M);
  } else if (keysum == kMiddle) {
    Tavlin::FadeCursor(Tavlin::Mouse);
    // The cursor is taken away before the command, which may redraw the screen beneath it. The
    // well looks pressed until the command returns.
    Gadgets::ExecuteAttr(F, "Cmd", M.dlink, nullptr, nullptr);
    Border(F, R, x, y, false);
  } else if (keysum == (kMiddle | kRight)) {
    Tavlin::FadeCursor(Tavlin::Mouse);
    Display::Frame target = nullptr;
    INTEGER u = 0, v = 0;
    Gadgets::ThisFrame(X, Y, target, u, v);
    if (target != nullptr) {
      Objects::AttrMsg A{};
      A.id = Objects::set;
      StringAttr(F, "TargetAttr", A.name, sizeof A.name);
      if (A.name[0] == 0) COPY("Color", A.name);
      A.class_ = Objects::Int;
      A.i = F->col;
      A.res = -1;
      Send(target, A);
      // A target that does not take the attribute leaves A.res negative and is not redrawn.
      if (A.res >= 0) Gadgets::Update(target);
    }
  }
  Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
}

// Shows the popup grid and follows the mouse until all keys are up. The colour under the mouse at
// release is taken, unless all three keys were pressed in the meantime or the mouse is outside the
// grid.
void TrackColor(ColorWell F, INTEGER, INTEGER, Tavlin::InputMsg& M) {
  INTEGER L, B, W, H, X0, Y0, bx, by;
  UsableArea(M.dlink, L, B, W, H);
  GridPlace(M.X, M.Y, F->col, L, B, W, H, X0, Y0, bx, by);
  Tavlin::RemoveMarks(bx, by, blockSide, blockSide);
  Views::Block block = nullptr;
  // Saves what lies under the popup and supplies the mask for drawing on it. RestoreBlock puts the
  // screen back later.
  Views::GetBlock(bx, by, blockSide, blockSide, M.dlink, block);
  Display3::Mask R = block != nullptr ? block->mask : nullptr;
  Display3::ReplConst(R, 15, bx, I16(Y0 + gridSide), blockSide, 3, Display::replace);
  Display3::ReplConst(R, 15, bx, Y0, 3, gridSide, Display::replace);
  Display3::ReplConst(R, 15, I16(X0 + gridSide), Y0, 3, gridSide, Display::replace);
  Display3::ReplConst(R, 15, bx, by, blockSide, 3, Display::replace);
  auto cellX = [&](int k) { return I16(X0 + cell * (k % kCols)); };
  // Row 0 is the top row, so k = 0 sits at Y0 + 90 and k = 255 at Y0.
  auto cellY = [&](int k) { return I16(Y0 + 90 - cell * (k / kCols)); };
  for (int k = 0; k < 256; ++k)
    Display3::ReplConst(R, k, cellX(k), cellY(k), cell, cell, Display::replace);
  // Outlines cell k. Colour 0 marks the cell; the cell's own colour wipes the outline out again.
  auto frameCol = [&](int k, LONGINT c) {
    Display3::Rect(R, c, Display::solid, cellX(k), cellY(k), cell, cell, 1, Display::replace);
  };
  // A colour outside 0 to 255 has no cell, so nothing is marked at first.
  int chosen = F->col >= 0 && F->col < 256 ? F->col : -1;
  if (chosen >= 0) frameCol(chosen, 0);
  SET keys = 0, keysum = M.keys;
  INTEGER X = M.X, Y = M.Y;
  Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
  // A place the mouse is not expected at, so that the first pass works out the cell.
  INTEGER oX = -32768, oY = -32768;
  do {
    Input::Mouse(keys, X, Y);
    keysum |= keys;
    // Jumps to the loop's condition, so releasing the keys ends the loop even when the mouse has
    // not moved.
    if (X == oX && Y == oY) continue;
    oX = X;
    oY = Y;
    int k = -1;
    // The Inside test keeps both quotients in 0 to 15. At Y = Y0 + 95 the row is 0, at Y = Y0 it
    // is 95 / 6 = 15.
    if (Effects::Inside(X, Y, X0, Y0, gridSide, gridSide))
      k = DIVL(Y0 + 95 - Y, cell) * kCols + DIVL(X - X0, cell);
    if (k != chosen) {
      Tavlin::FadeCursor(Tavlin::Mouse);
      if (chosen >= 0) frameCol(chosen, chosen);
      if (k >= 0) frameCol(k, 0);
      chosen = k;
    }
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
  } while (keys != 0);
  Tavlin::FadeCursor(Tavlin::Mouse);
  bool cancel = keysum == kAll;
  if (chosen >= 0 && !cancel) F->col = I16(chosen);
  // Has to come before the well is redrawn: the saved block may cover the well and would put its
  // old picture back.
  if (block != nullptr) Views::RestoreBlock(block);
  if (chosen >= 0 && !cancel) {
    Objects::AttrMsg A{};
    A.id = Objects::set;
    COPY("Color", A.name);
    A.class_ = Objects::Int;
    A.i = chosen;
    A.res = -1;
    // Going through the handler lets HandleAttr pass the colour on to the model. The Update after
    // it redraws the well when there is no model.
    F->handle(F, A);
    Gadgets::Update(F);
  }
  Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
}

// The marker's point is column 3, row 1 of the image, hence the offsets. The white shape is the
// wider one and goes first, so that it stays visible as an edge round the black lines.
void DrawMarker(INTEGER x, INTEGER y) {
  INTEGER L = I16(x - 3), B = I16(y - 1);
  Effects::OpenCursor(L, B, kMarkerW, kMarkerH);
  Display::CopyPattern(Display3::white, BGPattern, L, B, Display::paint);
  Display::CopyPattern(Display3::black, FGPattern, L, B, Display::paint);
}

void FadeMarker(INTEGER, INTEGER) { Effects::CloseCursor(); }

namespace {

// Takes the colour from the dropped object's "Color". If that is missing or not an integer, the
// well keeps its colour and C.res stays as it was, so the drop does not count as taken.
void Drop(ColorWell F, Display::ConsumeMsg& C) {
  if (C.obj == nullptr) return;
  Objects::AttrMsg A{};
  A.id = Objects::get;
  COPY("Color", A.name);
  A.res = -1;
  Send(C.obj, A);
  if (A.res < 0 || A.class_ != Objects::Int) return;
  F->col = I16(A.i);
  // With a model, the update sent for the model also redraws this well.
  if (F->obj != nullptr) Announce(F);
  else Gadgets::Update(F);
  C.res = 0;
}

// Messages meant for another frame go straight to the default handler. For the rest, x and y are
// the well's lower left corner on the screen.
void HandleFrameMsg(ColorWell F, Display::FrameMsg& M) {
  if (M.F != nullptr && M.F != F) {
    Gadgets::framehandle(F, M);
    return;
  }
  INTEGER x = I16(F->X + M.x), y = I16(F->Y + M.y);
  if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    // Tracking starts only with the left or the middle key alone, and not on a selected well.
    if (I->id == Tavlin::track && !IN(Gadgets::selected, F->state) && Gadgets::InActiveArea(F, *I) &&
        (I->keys == kLeft || I->keys == kMiddle)) {
      if (I->keys == kLeft) TrackColor(F, x, y, *I);
      else TrackMiddle(F, x, y, *I);
      I->res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    DisplayWell(F, x, y, *D);
  } else if (auto* U = AS<Gadgets::UpdateMsg*>(&M)) {
    Gadgets::ToModel(F, M);
    if (U->obj != nullptr && U->obj == F->obj) {
      // The same update can arrive several times when the well is visible in several places. The
      // model is read once for each stamp, but the well is redrawn at every arrival.
      if (U->stamp != F->stamp) {
        F->stamp = U->stamp;
        UpdateModel(F);
      }
      Redraw(F, x, y, U->dlink);
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (auto* C = AS<Display::ControlMsg*>(&M)) {
    Gadgets::ToModel(F, M);
    if (C->id == Display::restore && C->stamp != F->stamp) {
      F->stamp = C->stamp;
      UpdateModel(F);
    }
  } else if (auto* Co = AS<Display::ConsumeMsg*>(&M)) {
    if (Co->id == Display::drop) Drop(F, *Co);
  } else {
    Gadgets::framehandle(F, M);
  }
}

}  // namespace

void Handle(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<ColorWell>(obj);
  if (F == nullptr) return;
  if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    HandleFrameMsg(F, *FM);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    HandleAttr(F, *A);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<ColorWellDesc>(F, *C, [&](ColorWellDesc* copy) {
      Copy(*C, F, copy);
    });
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    // The frame's own data come first in the stream and the well's after them, for storing and
    // loading alike. Changing this order makes stored wells unreadable.
    Gadgets::framehandle(F, M);
    if (Fi->id == Objects::store) {
      Files::WriteNum(Fi->R, version);
      Files::WriteInt(Fi->R, F->col);
    } else if (Fi->id == Objects::load) {
      LONGINT ver = 0;
      Files::ReadNum(Fi->R, ver);
      if (ver > 0) Files::ReadInt(Fi->R, F->col);
    }
  } else {
    Gadgets::framehandle(F, M);
  }
}

// The marker takes the fade procedure first, then the one that draws. The patterns come from
// Display, so Display::Body must have run.
void InitMarker() {
  FGPattern = MakePattern(kFG);
  BGPattern = MakePattern(kBG);
  DragColor = {&FadeMarker, &DrawMarker};
}

void Body() {
  if (done) return;
  // Set before the imported modules are started, so that a call leading back here ends at once.
  done = true;
  Attributes::Body();
  Display::Body();
  Display3::Body();
  Effects::Body();
  Files::Body();
  Gadgets::Body();
  Input::Body();
  Objects::Body();
  Printer::Body();
  Printer3::Body();
  Tavlin::Body();
  Views::Body();
  DragColor = {nullptr, nullptr};
  FGPattern = nullptr;
  BGPattern = nullptr;
  InitMarker();
}

// The name has to match the one HandleAttr answers for "Gen", or a stored well could not be made
// again.
PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"InitMarker", &InitMarker}, {"NewColorWell", &NewColorWell}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"NewColorWell"};
  return GeneratorLookup(name, generators);
}

}  // namespace ColorWells
