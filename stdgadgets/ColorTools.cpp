/*
 * Provides a colour picker gadget and a command that recolours the current selection. A middle
 * click on the picker goes from ColorPickerHandler through HandleFrameMsg to PickColor, which
 * shows a popup palette, follows the mouse until the keys are released, stores the chosen colour
 * in col and executes the picker's command. By default that command is ChangeColor with the new
 * colour as parameter, which applies it to the selected text or objects. The picker's face, its
 * printout and the popup all index the same colour map by the layout from GridSize.
 */
#include "stdgadgets/ColorTools.hpp"

#include <algorithm>
#include <initializer_list>

#include "gadgets/Effects.hpp"
#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "gadgets/Views.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Messages.hpp"
#include "texts/Report.hpp"

namespace ColorTools {

namespace {

using Messages::Send;

bool done = false;
Texts::Writer W;

constexpr SET kMiddle = SETOF(Input::middle);
// "#Col" refers to the picker's Col attribute, so the command receives the colour just picked.
const char* const kDefaultCmd = "ColorTools.ChangeColor #Col ~";

INTEGER I16(LONGINT x) { return static_cast<INTEGER>(x); }

// Entries from n on stand for their own index; a negative n is taken as 0.
void IdentityFrom(ColorPicker F, int n) {
  for (int i = std::max(n, 0); i < MapSize; ++i) F->colors[i] = I16(i);
}

}  // namespace

// Below 8 bits per pixel the palette is 4 by 4 with 16 colours, otherwise 16 by 16 with 256.
// highest is the index of the top row, one less than the number of rows.
void GridSize(INTEGER& columns, INTEGER& highest) {
  if (Display::Depth(0) < 8) {
    columns = 4;
    highest = 3;
  } else {
    columns = 16;
    highest = 15;
  }
}

// The identity map set here also serves pickers loaded from version 1 data, which brings no
// colours.
void InitColorPicker(ColorPicker F) {
  F->W = pickerSize;
  F->H = pickerSize;
  F->state = SETOF(Gadgets::fixedSize);
  F->handle = &ColorPickerHandler;
  COPY(kDefaultCmd, F->cmd);
  IdentityFrom(F, 0);
  F->col = 15;
}

void NewColorPicker() {
  ColorPicker F = new ColorPickerDesc();
  InitColorPicker(F);
  Objects::NewObj = F;
}

void CopyColorPicker(Objects::CopyMsg& M, ColorPicker from, ColorPicker to) {
  Gadgets::CopyFrame(M, from, to);
  to->col = from->col;
  COPY(from->cmd, to->cmd);
  for (int i = 0; i < MapSize; ++i) to->colors[i] = from->colors[i];
}

// Reads up to cap numbers separated by blanks or control characters and stops at the first thing
// that is not a number, keeping what came before; n tells how many were stored. The sign is
// dropped after clamping: "3 -7 300" gives 3, 7 and 255, and -200 gives 127.
void Parse(const char* s, INTEGER& n, INTEGER* values, int cap) {
  n = 0;
  int i = 0;
  while (s[i] != 0 && n < cap) {
    if (ORD(s[i]) <= ' ') {
      ++i;
      continue;
    }
    bool neg = s[i] == '-';
    if (neg) ++i;
    if (s[i] < '0' || s[i] > '9') return;
    LONGINT v = 0;
    while (s[i] >= '0' && s[i] <= '9') {
      // Further digits are skipped once v reaches 1000, so a long number cannot overflow; it is
      // clamped to 255 anyway.
      if (v < 1000) v = v * 10 + (s[i] - '0');
      ++i;
    }
    if (neg) v = -v;
    v = std::min<LONGINT>(std::max<LONGINT>(v, -127), 255);
    values[n++] = I16(v < 0 ? -v : v);
  }
}

// With cap 8, the values 100, 200, 300 give "100 200": the second number fills the buffer up to
// the terminator, its blank is left out, and the third does not fit. cap must be at least 1.
void Unparse(INTEGER n, const INTEGER* values, char* s, int cap) {
  int pos = 0;
  s[0] = 0;
  for (INTEGER k = 0; k < n; ++k) {
    char num[8];
    std::snprintf(num, sizeof num, "%d", static_cast<int>(values[k]));
    int len = LEN0(num);
    if (pos + len > cap - 1) break;  // whole numbers only
    for (int j = 0; j < len; ++j) s[pos++] = num[j];
    if (pos < cap - 1) s[pos++] = ' ';
    s[pos] = 0;
  }
}

void WriteVersion(Files::Rider& R) { Files::WriteNum(R, version); }

// Reduces the first rectangle to its overlap with the second. X = 0, W = 100 against x = 80, w =
// 50 leaves X = 80, W = 20; without overlap the size becomes 0, never negative. The sums are
// formed in LONGINT so that large coordinates do not wrap.
void ClipAgainst(INTEGER& X, INTEGER& Y, INTEGER& W, INTEGER& H, INTEGER x, INTEGER y, INTEGER w,
                 INTEGER h) {
  LONGINT l = std::max<LONGINT>(X, x), b = std::max<LONGINT>(Y, y);
  LONGINT r = std::min<LONGINT>(X + W, x + w), t = std::min<LONGINT>(Y + H, y + h);
  X = I16(l);
  Y = I16(b);
  W = I16(std::max<LONGINT>(r - l, 0));
  H = I16(std::max<LONGINT>(t - b, 0));
}

// Starts at the picker's left edge with the popup's top row at y + h, then moves it into the area.
// With S = 116 in an area from 0 to 640, x = 600 becomes 640 - 116 - 1 = 523. The right and top
// limits are applied last, so they win if the area is smaller than the popup.
void PlacePopup(INTEGER x, INTEGER y, INTEGER h, INTEGER S, INTEGER L, INTEGER B, INTEGER W,
                INTEGER H, INTEGER& px, INTEGER& py) {
  LONGINT X = std::max<LONGINT>(x, L), Y = std::max<LONGINT>(y + h - S + 1, B);
  if (X + S >= L + W) X = L + W - S - 1;
  if (Y + S >= B + H) Y = B + H - S - 1;
  px = I16(X);
  py = I16(Y);
}

// A value of the wrong class returns with res untouched. Setting an attribute does not redraw the
// picker or run its command.
void ColorPickerAttr(ColorPicker F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    for (const char* name : {"Colors", "Col", "Cmd"}) M.Enum(name);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      M.class_ = Objects::String;
      COPY("ColorTools.NewColorPicker", M.s);
      M.res = 0;
    } else if (STREQ(M.name, "Cmd")) {
      M.class_ = Objects::String;
      COPY(F->cmd, M.s);
      M.res = 0;
    } else if (STREQ(M.name, "Col")) {
      M.class_ = Objects::Int;
      M.i = F->col;
      M.res = 0;
    } else if (STREQ(M.name, "Colors")) {
      M.class_ = Objects::String;
      // The text carries the first 16 entries, not the whole map.
      Unparse(16, F->colors, M.s, sizeof M.s);
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (M.id == Objects::set) {
    if (STREQ(M.name, "Cmd")) {
      if (M.class_ != Objects::String) return;
      COPY(M.s, F->cmd);
      M.res = 0;
    } else if (STREQ(M.name, "Col")) {
      if (M.class_ != Objects::Int) return;
      F->col = I16(M.i);
      M.res = 0;
    } else if (STREQ(M.name, "Colors")) {
      if (M.class_ != Objects::String) return;
      INTEGER n = 0;
      Parse(M.s, n, F->colors, MapSize);
      // Entries without a number in the text return to their own index.
      IdentityFrom(F, n);
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  }
}

// Colour 0 sits at the top left and the index grows to the right, then downwards, although y grows
// upwards. With 16 columns, index 17 goes to column 1 of row 15 - 1 = 14. a is the side of a cell.
void Grid(ColorPicker F, Display3::Mask R, INTEGER a, INTEGER x, INTEGER y) {
  INTEGER columns, highest;
  GridSize(columns, highest);
  for (int i = 0; i < columns * (highest + 1); ++i)
    Display3::ReplConst(R, F->colors[i], I16(x + (i % columns) * a), I16(y + (highest - i / columns) * a),
                        a, a, Display::replace);
}

void RestoreColorPicker(Display3::Mask R, ColorPicker F, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  INTEGER columns, highest;
  GridSize(columns, highest);
  // Leaves 2 pixels on either side for the black frame; a width of 36 with 16 columns gives cells
  // of 2 pixels. A remainder of the division stays black.
  INTEGER a = I16(DIVL(w - 4, columns));
  Display3::ReplConst(R, Display3::black, x, y, w, h, Display::replace);
  Grid(F, R, a, I16(x + 2), I16(y + 2));
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(R, Display3::white, Display3::selectpat, 0, 0, x, y, w, h, Display::paint);
}

void PrintColorPicker(ColorPicker F, Display::DisplayMsg& M) {
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  INTEGER columns, highest;
  GridSize(columns, highest);
  Printer3::ReplConst(R, Display3::black, M.x, M.y, Gadgets::P(F->W), Gadgets::P(F->H), Display::replace);
  // The cell size is found in screen dots and offsets are scaled after multiplying, so rounding
  // does not add up across the columns.
  LONGINT a = DIVL(F->W - 4, columns);
  for (int i = 0; i < columns * (highest + 1); ++i)
    Printer3::ReplConst(R, F->colors[i], I16(M.x + Gadgets::P(2) + Gadgets::P((i % columns) * a)),
                        I16(M.y + Gadgets::P(2) + Gadgets::P((highest - i / columns) * a)),
                        Gadgets::P(a), Gadgets::P(a), Display::replace);
}

namespace {

// The part of the screen the popup may cover: the display, cut to every
// view along the running command's path.
void UsableArea(INTEGER& L, INTEGER& B, INTEGER& W, INTEGER& H) {
  L = 0;
  B = 0;
  W = Display::Width;
  H = Display::Height;
  // Ends the walk after MaxNesting steps even if the dlink chain runs in a circle.
  int guard = 0;
  for (Objects::Object o = Gadgets::context; o != nullptr && guard < Objects::MaxNesting;
       o = o->dlink, ++guard) {
    if (auto* V = AS<Gadgets::View>(o)) ClipAgainst(L, B, W, H, V->absX, V->absY, V->W, V->H);
  }
}

// State of the open popup: px and py are its lower left corner, G is the side of the grid and c
// that of a cell, with a frame of 2 pixels around the grid. Cells are counted from the bottom
// left, unlike colour indices.
struct Popup {
  ColorPicker F;
  Display3::Mask R;
  INTEGER px, py, G, c, columns, highest;
  INTEGER cx = -1, cy = -1;  // the outlined cell, or none

  // A point outside the grid, the frame included, gives -1 for both. With c = 7, a point 15 pixels
  // into the grid is in cell 2.
  void Cell(INTEGER X, INTEGER Y, INTEGER& x, INTEGER& y) const {
    if (Effects::Inside(X, Y, I16(px + 2), I16(py + 2), G, G)) {
      x = I16(DIVL(X - px - 2, c));
      y = I16(DIVL(Y - py - 2, c));
    } else {
      x = y = -1;
    }
  }
  // Turns the row round to match Grid: cell (1, 14) with highest = 15 is 1 * 16 + 1 = 17.
  int Index(INTEGER x, INTEGER y) const { return (highest - y) * columns + x; }
  // The outline lies within the cell, so drawing it again in the cell's own colour erases it.
  void Outline(INTEGER x, INTEGER y, LONGINT col) const {
    Display3::Rect(R, col, Display::solid, I16(px + 2 + x * c), I16(py + 2 + y * c), c, c, 1,
                   Display::replace);
  }
  // Moves the outline, with -1 meaning no cell. It returns early while the mouse stays in one
  // cell, which avoids flicker; the cursor is taken away before pixels under it change.
  void Highlight(INTEGER x, INTEGER y) {
    if (x == cx && y == cy) return;
    Tavlin::FadeCursor(Tavlin::Mouse);
    if (cx >= 0) Outline(cx, cy, F->colors[Index(cx, cy)]);
    if (x >= 0) Outline(x, y, F->colors[15]);
    cx = x;
    cy = y;
  }
};

}  // namespace

// Keeps control until the mouse keys are released; the picker changes only when a choice is valid.
void PickColor(ColorPicker F, INTEGER x, INTEGER y, INTEGER, INTEGER h, Tavlin::InputMsg& M) {
  // The large grid has 16 cells of 7 pixels, thus 112, and 116 with the frame. The small one has 4
  // cells of 20, thus 80 and 84.
  Popup P{F, nullptr, 0, 0, 112, 7, 16, 15};
  GridSize(P.columns, P.highest);
  INTEGER S = 116;
  if (P.columns == 4) {
    S = 84;
    P.G = 80;
    P.c = 20;
  }
  INTEGER L, B, W, H;
  UsableArea(L, B, W, H);
  PlacePopup(x, y, h, S, L, B, W, H, P.px, P.py);
  Tavlin::RemoveMarks(P.px, P.py, S, S);
  Views::Block block = nullptr;
  // Saves the screen under the popup for RestoreBlock at the end and supplies the mask for
  // drawing.
  Views::GetBlock(P.px, P.py, S, S, M.dlink, block);
  P.R = block != nullptr ? block->mask : nullptr;
  Display3::ReplConst(P.R, Display3::black, P.px, P.py, S, S, Display::replace);
  Grid(F, P.R, P.c, I16(P.px + 2), I16(P.py + 2));
  SET keys = 0, keysum = 0;
  INTEGER X, Y, cx, cy;
  // Gives X and Y a value even if the keys are already up, in which case the loop below does not
  // run.
  Input::Mouse(keys, X, Y);
  keysum = keys;
  P.Cell(X, Y, cx, cy);
  P.Highlight(cx, cy);
  while (keys != 0) {
    Input::Mouse(keys, X, Y);
    // Collects the keys seen during the whole click, not just the last state.
    keysum |= keys;
    P.Cell(X, Y, cx, cy);
    P.Highlight(cx, cy);
    Tavlin::DrawCursor(Tavlin::Mouse, Effects::Arrow, X, Y);
  }
  P.Highlight(-1, -1);
  // The loop has drawn the cursor over the popup, so it must go before the saved pixels return.
  Tavlin::RemoveMarks(P.px, P.py, S, S);
  if (block != nullptr) Views::RestoreBlock(block);
  P.Cell(X, Y, cx, cy);
  // Pressing another key during the click, or letting go outside the grid, cancels the choice.
  if (keysum == kMiddle && cx >= 0) {
    // Stored before the command runs, because the command may read it through #Col.
    F->col = F->colors[P.Index(cx, cy)];
    if (F->cmd[0] != 0) Gadgets::Execute(F->cmd, F, M.dlink, nullptr, nullptr);
  }
}

namespace {

void Load(ColorPicker F, Objects::FileMsg& M) {
  LONGINT ver = 0;
  Files::ReadNum(M.R, ver);
  // Version 1 holds the command alone, version 2 the command and the colours. For another version
  // the layout is unknown, so a message goes to the log and loading halts.
  if (ver != 1 && ver != 2) {
    Texts::WriteString(W, "Version ");
    Texts::WriteInt(W, version, 3);
    Texts::WriteString(W, " of ");
    Texts::WriteString(W, "ColorTools");
    Texts::WriteString(W, " cannot read version ");
    Texts::WriteInt(W, ver, 3);
    Texts::WriteLn(W);
    Report::ToLog(W);
    HALT(99);
    return;
  }
  Files::ReadString(M.R, F->cmd);
  if (ver == 2) {
    for (int i = 0; i < MapSize; ++i) {
      INTEGER c = 0;
      Files::ReadInt(M.R, c);
      // A negative entry is replaced by its own index.
      F->colors[i] = c < 0 ? I16(i) : c;
    }
  }
  Gadgets::framehandle(F, M);
}

// Must write in the order Load reads: version, command, colours, then the frame's data.
void Store(ColorPicker F, Objects::FileMsg& M) {
  WriteVersion(M.R);
  Files::WriteString(M.R, F->cmd);
  for (int i = 0; i < MapSize; ++i) Files::WriteInt(M.R, F->colors[i]);
  Gadgets::framehandle(F, M);
}

void HandleFrameMsg(ColorPicker F, Display::FrameMsg& M) {
  INTEGER x = I16(F->X + M.x), y = I16(F->Y + M.y), w = F->W, h = F->H;
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) {
      PrintColorPicker(F, *D);
    } else if (D->device == Display::screen) {
      if (D->F == nullptr || (D->F == F && D->id == Display::full)) {
        Display3::Mask R = nullptr;
        Gadgets::MakeMask(F, x, y, D->dlink, R);
        RestoreColorPicker(R, F, x, y, w, h);
      } else if (D->F == F && D->id == Display::area) {
        Display3::Mask R = nullptr;
        Gadgets::MakeMask(F, x, y, D->dlink, R);
        Display3::AdjustMask(R, I16(x + D->u), I16(y + h - 1 + D->v), D->w, D->h);
        RestoreColorPicker(R, F, x, y, w, h);
      }
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    // A selected picker does not react to the mouse, and res stays as it came.
    if (IN(Gadgets::selected, F->state)) return;
    if (I->id == Tavlin::track && I->keys == kMiddle && Gadgets::InActiveArea(F, *I)) {
      PickColor(F, x, y, w, h, *I);
      // Tells the sender that the click has been used.
      I->res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  } else {
    Gadgets::framehandle(F, M);
  }
}

}  // namespace

void ColorPickerHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<ColorPicker>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    ColorPickerAttr(F, *A);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    if (Fi->id == Objects::store) Store(F, *Fi);
    else if (Fi->id == Objects::load) Load(F, *Fi);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<ColorPickerDesc>(F, *C, [&](ColorPickerDesc* copy) {
      CopyColorPicker(*C, F, copy);
    });
  } else if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    // The coordinates are put back afterwards, so the sender finds them as it sent them even if
    // handling changed them.
    INTEGER mx = FM->x, my = FM->y;
    HandleFrameMsg(F, *FM);
    FM->x = mx;
    FM->y = my;
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---------------------------------------------------------------------------

void ChangeColor() {
  Tavlin::ParList P = Tavlin::Par;
  if (P == nullptr || P->text == nullptr) return;
  Texts::Scanner S;
  Texts::OpenScanner(S, P->text, P->pos);
  Texts::Scan(S);
  if (S.class_ != Texts::Int) return;  // a colour is a number
  LONGINT col = S.i;
  Display::SelectMsg G{};
  G.id = Display::get;
  G.F = nullptr;
  G.time = -1;
  G.obj = nullptr;
  G.res = -1;
  Display::Broadcast(G);
  Tavlin::SelectMsg T{};
  T.id = Tavlin::get;
  T.F = nullptr;
  T.time = -1;
  T.text = nullptr;
  T.res = -1;
  Display::Broadcast(T);
  // With text selected at 50 and objects at 80 the objects are coloured; at equal times the text
  // wins.
  if (T.time >= 0 && T.text != nullptr && T.time >= G.time) {
    // Text looks keep the colour in one byte, so 300 would become 44.
    Texts::ChangeLooks(T.text, T.beg, T.end, SETOF(Texts::color), nullptr, static_cast<BYTE>(col & 0xFF), 0);
  } else if (G.time >= 0 && G.obj != nullptr) {
    // Selected objects are chained through slink; those without a "Color" attribute may ignore the
    // message.
    for (Objects::Object o = G.obj; o != nullptr; o = o->slink) {
      Objects::AttrMsg A{};
      A.id = Objects::set;
      COPY("Color", A.name);
      A.class_ = Objects::Int;
      A.i = I16(col);
      A.res = -1;
      Send(o, A);
    }
    // Sent once, after the whole chain has its new colour, so that the objects are redrawn
    // together.
    Gadgets::UpdateMsg U{};
    U.F = nullptr;
    U.obj = G.obj;
    U.res = -1;
    Display::Broadcast(U);
  }
}

void Body() {
  if (done) return;
  // Set first, so that a call returning here through the other modules ends at once.
  done = true;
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
  Texts::Body();
  Views::Body();
  Texts::OpenWriter(W);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"NewColorPicker", &NewColorPicker}, {"ChangeColor", &ChangeColor}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  // Matches the name that ColorPickerAttr gives for "Gen", without the module prefix.
  static const char* const generators[] = {"NewColorPicker"};
  return GeneratorLookup(name, generators);
}

}  // namespace ColorTools
