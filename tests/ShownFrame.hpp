// Frames shown and drawn for tests and benchmarks: as a viewer with nothing
// over it shows one (its mask its whole rectangle, relative to its top left
// corner, where the mask has its origin when it draws), drawn whole at
// (0, 100) of the screen, or drawn again whole wherever it is shown.
#pragma once

#include "gadgets/Display3.hpp"
#include "kernel/Objects.hpp"

namespace Shown {

inline void ShowWhole(Display::Frame F) {
  auto* R = new Display3::MaskDesc();
  Display3::Open(R);
  Display3::Add(R, 0, INTEGER(1 - F->H), F->W, F->H);
  Display3::OverlapMsg O{};
  O.F = F;
  O.M = R;
  O.res = -1;
  F->handle(F, O);
}

inline void DrawWhole(Display::Frame F) {
  Display::DisplayMsg M{};
  M.device = Display::screen;
  M.id = Display::full;
  M.F = F;
  M.x = 0;
  M.y = 100;
  M.res = -1;
  Objects::Stamp(M);
  F->handle(F, M);
}

inline void Redraw(Display::Frame F) {
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = F;
  D.res = -32768;
  Display::Broadcast(D);
}

}  // namespace Shown
