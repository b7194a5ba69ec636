// Giving a frame of a benchmark the mask a viewer gives one that nothing
// covers: its whole rectangle, relative to its top left corner, where the
// frame's mask has its origin when it draws.
#pragma once

#include "gadgets/Display3.hpp"

namespace Bench {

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

}  // namespace Bench
