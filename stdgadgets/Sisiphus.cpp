/*
 * Animates a small icon and runs a screen saver from it. Body loads the figure table Fig and its
 * count N, then installs a task whose Step broadcasts a NotifyMsg on each tick. HandleFrameMsg
 * answers it by raising the frame's age, painting the old figure in the background colour and the
 * new one in black. Frames share the table and add an age and a colour of their own; Phase turns
 * the age into a figure number for drawing, printing and storing. SaveScreen keeps control until a
 * key is typed or the window closes, and advances the same age.
 */
#include "stdgadgets/Sisiphus.hpp"

#include <algorithm>

#include "gadgets/Display3.hpp"
#include "gadgets/Printer.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Math.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "texts/Attributes.hpp"

namespace Sisiphus {

Icon Fig[2 * MaxFigures];
LONGINT N = 1;  // one empty figure until the body loads the file
Tavlin::Task Task;

namespace {

// Set at the start of Body, so that a repeated or nested call does not install a second task.
bool done;

constexpr INTEGER version = 2;
constexpr INTEGER newColour = 14;
constexpr INTEGER cell = 64;       // the saver's cell of one figure
constexpr INTEGER walkStep = 10;   // pixels the saver's figure moves a step
constexpr INTEGER ringStep = 6;    // distance of the saver's rings
constexpr INTEGER dotSide = 7;     // side of one dot of a ring
constexpr SET halfBits = 0x7FFFFFFFu;

// N is 1 or a count that LoadFig has checked, so the division is defined. With N = 8 the ages 7, 8
// and 9 give the figures 7, 0 and 1.
LONGINT Phase(LONGINT age) { return MOD<LONGINT>(age, N); }

// The rows must be filled first, since the patterns are made from them. Figure k owns the entries
// 2k (left half) and 2k + 1 (right half).
void MakePatterns(int k) {
  Fig[2 * k].pat = Display::NewPattern(HalfWidth, Rows, Fig[2 * k].row);
  Fig[2 * k + 1].pat = Display::NewPattern(HalfWidth, Rows, Fig[2 * k + 1].row);
}

void ClearTable() {
  for (Icon& h : Fig) {
    h.pat = nullptr;
    for (SET& r : h.row) r = 0;
  }
}

// Reads the rows of n figures; false when the file ends before them.
bool ReadFigures(Files::Rider& R, LONGINT n) {
  for (LONGINT k = 0; k < n; ++k) {
    for (int r = 0; r < Rows; ++r) {
      LONGINT left = 0, right = 0;
      Files::ReadNum(R, left);
      Files::ReadNum(R, right);
      if (R.eof) return false;
      // The file splits a row after 32 columns, a pattern half after 31. Bit 31 of left therefore
      // becomes bit 0 of the right half, and the bits of right move up by one: left = 80000001H
      // and right = 1 give bit 0 in the left half and bits 0 and 1 in the right.
      SET l = static_cast<SET>(left), rt = static_cast<SET>(right);
      Fig[2 * k].row[r] = l & halfBits;
      Fig[2 * k + 1].row[r] = ((rt << 1) | (l >> 31)) & halfBits;
    }
  }
  return true;
}

// The frame's screen mask along the message path.
void Mask(Frame F, INTEGER x, INTEGER y, Objects::Object dlink, Display3::Mask& R) {
  Gadgets::MakeMask(F, x, y, dlink, R);
}

}  // namespace

INTEGER P(LONGINT v) {
  return static_cast<INTEGER>((v * Display::Unit + Display::Unit / 2) / Printer::Unit);
}

// Only figure 0 is rebuilt. With N = 1 Phase yields nothing but 0, so whatever the later entries
// hold is out of reach.
void EmptyFig() {
  N = 1;
  for (int h = 0; h < 2; ++h)
    for (SET& r : Fig[h].row) r = 0;
  MakePatterns(0);
}

void LoadFig(const char* name) {
  Files::File f = Files::Old(name);
  if (f == nullptr) {
    ClearTable();
    EmptyFig();
    return;
  }
  Files::Rider R;
  Files::Set(R, f, 0);
  LONGINT magic = 0, n = 0;
  Files::ReadNum(R, magic);
  Files::ReadNum(R, n);
  // A file that names no figure, more than the table holds, or more than it
  // carries is unreadable: the icons show their background.
  if (R.eof || magic != Magic || n < 1 || n > MaxFigures || !ReadFigures(R, n)) {
    // ReadFigures may have filled some rows before the file ended, so the whole table is wiped and
    // not just figure 0. The test of n comes before that call because the rows go straight into
    // Fig, which has room for MaxFigures.
    ClearTable();
    EmptyFig();
    return;
  }
  N = n;
  for (int k = 0; k < n; ++k) MakePatterns(k);
}

// Paints only the set bits of both halves and leaves the background as it is, so the caller must
// erase the previous figure. A half without a pattern is skipped.
void Draw(Display3::Mask R, LONGINT figure, INTEGER x, INTEGER y, INTEGER col) {
  Tavlin::RemoveMarks(x, y, cell, cell);
  const Icon& left = Fig[2 * figure];
  const Icon& right = Fig[2 * figure + 1];
  if (left.pat != nullptr) Display3::CopyPattern(R, col, left.pat, x, y, Display::paint);
  if (right.pat != nullptr) Display3::CopyPattern(R, col, right.pat, x + HalfWidth, y, Display::paint);
}

void RestoreFrame(Frame F, Display3::Mask R, INTEGER x, INTEGER y, INTEGER w, INTEGER h) {
  Display3::ReplConst(R, F->col, x, y, w, h, Display::replace);
  Draw(R, Phase(F->age), x, y, Display3::black);
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(R, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

void Print(Frame F, Display::DisplayMsg& M) {
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  LONGINT k = Phase(F->age);
  for (int half = 0; half < 2; ++half) {
    INTEGER x0 = static_cast<INTEGER>(M.x + half * P(HalfWidth));
    for (int r = 0; r < Rows; ++r) {
      SET row = Fig[2 * k + half].row[r];
      INTEGER y0 = static_cast<INTEGER>(M.y + P(r));
      int a = 0;
      // Prints each run of set bits as one bar instead of dot by dot: bits 3, 4 and 5 give a = 3
      // and b = 6, hence one bar of P(3) at x0 + P(3).
      while (a < HalfWidth) {
        if (!IN(a, row)) {
          ++a;
          continue;
        }
        int b = a;
        while (b < HalfWidth && IN(b, row)) ++b;
        Printer::ReplConst(static_cast<INTEGER>(x0 + P(a)), y0, P(b - a), P(1));
        a = b;
      }
    }
  }
}

// Blackens the area from its rim towards (cx, cy) in shrinking rings of square dots. It draws
// without a mask, so each dot is clipped by hand. Rings 6 apart with dots 7 wide overlap, which
// leaves no gaps between them.
void HotSpot(INTEGER X, INTEGER Y, INTEGER W, INTEGER H, INTEGER cx, INTEGER cy) {
  auto dot = [&](LONGINT px, LONGINT py) {
    LONGINT x0 = std::max(px - 3, LONGINT{X}), y0 = std::max(py - 3, LONGINT{Y});
    LONGINT x1 = std::min(px - 3 + dotSide, LONGINT{X} + W), y1 = std::min(py - 3 + dotSide, LONGINT{Y} + H);
    if (x1 > x0 && y1 > y0) Display::ReplConst(Display3::black, x0, y0, x1 - x0, y1 - y0, Display::replace);
  };
  // The distances to the farther side in each direction make the first radius reach the farthest
  // corner, so the corners turn black too.
  LONGINT dx = std::max(LONGINT{X} + W - cx, LONGINT{cx} - X);
  LONGINT dy = std::max(LONGINT{Y} + H - cy, LONGINT{cy} - Y);
  auto R = static_cast<LONGINT>(Math::sqrt(static_cast<REAL>(dx * dx + dy * dy)));
  for (LONGINT r0 = R; r0 > 0; r0 -= ringStep) {
    // Midpoint circle in integers: e is four times i² + (r - 1/2)² - r0², and r drops by one once
    // e is no longer negative. For r0 = 6 the offsets are (6,0), (6,1), (6,2), (5,3), and the loop
    // ends with i = r = 4.
    LONGINT r = r0, i = 0, e = 1 - 4 * r, d = 8 * r - 8;
    while (i < r) {
      e += 8 * i + 4;
      dot(cx - r - 1, cy - i - 1); dot(cx + r, cy - i - 1);
      dot(cx - r - 1, cy + i);     dot(cx + r, cy + i);
      dot(cx - i - 1, cy - r - 1); dot(cx + i, cy - r - 1);
      dot(cx - i - 1, cy + r);     dot(cx + i, cy + r);
      ++i;
      if (e >= 0) {
        --r;
        e -= d;
        d -= 8;
      }
    }
    // Where both offsets meet, the four diagonal dots are still to be drawn; if i has passed r,
    // they are covered by the steps before.
    if (i == r) {
      dot(cx - r - 1, cy - r - 1); dot(cx + r, cy - r - 1);
      dot(cx - r - 1, cy + r);     dot(cx + r, cy + r);
    }
  }
}

// The inverted square is feedback while keys are down and is inverted back on release. Collecting
// all three keys by then cancels the saver. Otherwise the frames are suspended, the column is
// blackened and the figure walks until the loop ends; the restore broadcast must follow on either
// way out.
void SaveScreen(INTEGER x, INTEGER y, SET keys, INTEGER col, LONGINT& age) {
  Tavlin::RemoveMarks(x, y, Side, Side);
  Display::ReplConst(Display3::black, x, y, Side, Side, Display::invert);
  SET k = keys, sum = keys;
  INTEGER mx = 0, my = 0;
  do {
    Input::Mouse(k, mx, my);
    sum |= k;
    Tavlin::DrawCursor(Tavlin::Mouse, Tavlin::Arrow, mx, my);
  } while (k != 0);
  Display::ReplConst(Display3::black, x, y, Side, Side, Display::invert);
  if (sum == (SETOF(Input::left) | SETOF(Input::middle) | SETOF(Input::right))) return;
  INTEGER X = Tavlin::UserTrack(x), Y = Display::Bottom;
  INTEGER W = Tavlin::DisplayWidth(x), H = Tavlin::DisplayHeight(x);
  Tavlin::RemoveMarks(X, Y, W, H);
  Display::ControlMsg C{};
  C.id = Display::suspend;
  Display::Broadcast(C);
  HotSpot(X, Y, W, H, static_cast<INTEGER>(x + 32), static_cast<INTEGER>(y + 32));
  LONGINT bx = x, by = y;
  bool closed = false;
  // The saver ends on a key, or when the window is closed under it.
  while (!closed && Input::Available() == 0) {
    Display::ReplConst(Display3::black, bx, by, cell, cell, Display::replace);
    // age is the frame's own counter, so after the restore the icon shows the phase at which the
    // walk stopped.
    ++age;
    bx += walkStep;
    // The cell must fit completely. With X = 0 and W = 640 a step to 580 would reach column 643,
    // so the figure goes back to the left edge and one cell up, or to the bottom when no full row
    // is left above.
    if (bx + cell - 1 >= LONGINT{X} + W) {
      bx = X;
      by = (by + cell + cell - 1 < LONGINT{Y} + H) ? by + cell : Y;
    }
    Draw(nullptr, Phase(age), static_cast<INTEGER>(bx), static_cast<INTEGER>(by), col);
    // The wait keeps processing events so that a closed window is noticed. The key is only
    // detected here, not read.
    LONGINT t = Tavlin::Time();
    while (!closed && Input::Available() == 0 && Tavlin::Time() - t < TickMs)
      closed = Display::ProcessEvents();
  }
  Display::ControlMsg Rs{};
  Rs.id = Display::restore;
  Display::Broadcast(Rs);
}

void FrameAttr(Frame F, Objects::AttrMsg& M) {
  if (M.id == Objects::get) {
    if (STREQ(M.name, "Gen")) {
      M.class_ = Objects::String;
      COPY("Sisiphus.New", M.s);
      M.res = 0;
    } else if (STREQ(M.name, "Color")) {
      M.class_ = Objects::Int;
      M.i = F->col;
      M.res = 0;
    } else if (STREQ(M.name, "Age")) {
      M.class_ = Objects::Int;
      M.i = F->age;
      M.res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (M.id == Objects::set) {
    if (STREQ(M.name, "Color")) {
      // A value of another class leaves res untouched, which tells the sender that nothing was
      // set. Neither attribute redraws the icon here.
      if (M.class_ == Objects::Int) {
        F->col = static_cast<INTEGER>(M.i);
        M.res = 0;
      }
    } else if (STREQ(M.name, "Age")) {
      if (M.class_ == Objects::Int) {
        F->age = M.i;
        M.res = 0;
      }
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (M.id == Objects::enum_) {
    M.Enum("Color");
    M.Enum("Age");
    Gadgets::framehandle(F, M);
  }
}

void CopyFrame(Objects::CopyMsg& M, Frame F, Frame F1) {
  F1->col = F->col;
  F1->age = F->age;
  Gadgets::CopyFrame(M, F, F1);
}

namespace {

void HandleFrameMsg(Frame F, Display::FrameMsg& M) {
  INTEGER x = static_cast<INTEGER>(M.x + F->X), y = static_cast<INTEGER>(M.y + F->Y);
  INTEGER w = F->W, h = F->H;
  Display3::Mask R = nullptr;
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) {
      Print(F, *D);
    } else if (D->device == Display::screen) {
      if (D->F == nullptr || D->id == Display::full) {
        Mask(F, x, y, D->dlink, R);
        RestoreFrame(F, R, x, y, w, h);
      } else if (D->id == Display::area) {
        Mask(F, x, y, D->dlink, R);
        Display3::AdjustMask(R, x + D->u, y + h - 1 + D->v, D->w, D->h);
        RestoreFrame(F, R, x, y, w, h);
      }
    }
  } else if (auto* I = AS<Tavlin::InputMsg*>(&M)) {
    if (I->id == Tavlin::track && Gadgets::InActiveArea(F, *I) && I->keys == SETOF(Input::middle)) {
      SaveScreen(x, y, I->keys, Display3::white, F->age);
      I->res = 0;
    } else {
      Gadgets::framehandle(F, M);
    }
  } else if (IS<SyncMsg>(&M)) {
    if (IN(Gadgets::selected, F->state)) {
      // The selected icons leave out the ticks and start again from figure 0, which brings icons
      // of different ages into step.
      F->age = 0;
      Mask(F, x, y, M.dlink, R);
      RestoreFrame(F, R, x, y, w, h);
    }
  } else if (IS<NotifyMsg>(&M)) {
    if (!IN(Gadgets::selected, F->state)) {
      // A frame shown in several places receives the same message once for each. The stamp lets
      // the age rise only once, while the drawing below is done in every place.
      if (M.stamp != F->stamp) {
        ++F->age;
        F->stamp = M.stamp;
      }
      Mask(F, x, y, M.dlink, R);
      // Repainting the old figure in the background colour erases just its own dots, so the icon
      // need not be cleared. At age 8 with N = 8 figure 7 is erased and figure 0 drawn.
      Draw(R, Phase(F->age - 1), x, y, F->col);
      Draw(R, Phase(F->age), x, y, Display3::black);
    }
  } else {
    Gadgets::framehandle(F, M);
  }
}

void Load(Frame F, Objects::FileMsg& M) {
  INTEGER ver = 0, col = 0;
  Files::ReadInt(M.R, ver);
  Files::ReadInt(M.R, col);
  F->col = col;
  F->age = 0;
  // Version 1 carries no phase; such an icon starts at the first figure. The fields must be read
  // in the order in which FrameHandler stores them, with the base data last.
  if (ver > 1) {
    INTEGER phase = 0;
    Files::ReadInt(M.R, phase);
    F->age = phase;
  }
  Gadgets::framehandle(F, M);
}

}  // namespace

void FrameHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Frame>(obj);
  if (F == nullptr) return;
  if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    if (FM->F != nullptr && FM->F != F) return;
    HandleFrameMsg(F, *FM);
  } else if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    FrameAttr(F, *A);
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    if (Fi->id == Objects::store) {
      Files::WriteInt(Fi->R, version);
      Files::WriteInt(Fi->R, F->col);
      // The phase is stored instead of the age, since it is below N and fits an INTEGER however
      // long the icon has run.
      Files::WriteInt(Fi->R, static_cast<INTEGER>(Phase(F->age)));
      Gadgets::framehandle(F, M);
    } else if (Fi->id == Objects::load) {
      Load(F, *Fi);
    }
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<FrameDesc>(F, *C, [&](FrameDesc* F1) {
      CopyFrame(*C, F, F1);
    });
  } else {
    Gadgets::framehandle(F, M);
  }
}

void New() {
  auto* F = new FrameDesc();
  F->handle = &FrameHandler;
  F->W = F->H = Side;
  F->col = newColour;
  F->state = SETOF(Gadgets::fixedSize);
  Objects::NewObj = F;
}

void Step(Tavlin::Task me) {
  NotifyMsg M{};
  Display::Broadcast(M);
  // The next tick counts from the end of the broadcast, so slow drawing delays the animation and
  // does not pile up ticks.
  me->time = Tavlin::Time() + TickMs;
}

void Sync() {
  SyncMsg M{};
  Display::Broadcast(M);
}

void Cleanup() { Tavlin::Remove(Task); }

void Body() {
  if (done) return;
  done = true;
  Files::Body();
  Input::Body();
  Math::Body();
  Modules::Body();
  Display3::Body();
  Printer::Body();
  Gadgets::Body();
  ClearTable();
  // The table is loaded before the task is installed, so the first Step already finds valid
  // figures.
  LoadFig("Sisiphus.Data");
  Task = new Tavlin::TaskDesc();
  Task->time = 0;
  Task->safe = false;
  Task->handle = &Step;
  Tavlin::Install(Task);
  // The task must go when the module ends, or the task loop would still call Step.
  Modules::InstallTermHandler(&Cleanup);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {
      {"EmptyFig", &EmptyFig}, {"New", &New}, {"Sync", &Sync}, {"Cleanup", &Cleanup}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  static const char* const generators[] = {"New"};
  return GeneratorLookup(name, generators);
}

}  // namespace Sisiphus
