// A frame shown as a viewer with nothing over it shows one, for the tests and
// benchmarks of games: its mask its whole rectangle (relative to its top left
// corner, where the mask has its origin when it draws), and drawn whole at
// (0, 100) of the screen.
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

}  // namespace Shown
