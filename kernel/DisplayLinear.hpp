// The linear frame-buffer driver: an in-memory frame buffer of 1024 by 768
// pixels at 4 bytes per pixel, installed as Displays.main. The window of the
// platform layer shows the same bytes.
#pragma once

#include "kernel/CLUTs.hpp"
#include "kernel/Displays.hpp"

namespace DisplayLinear {

struct DisplayDesc;
using Display = DisplayDesc*;

struct DisplayDesc : Displays::DisplayDesc {
  CLUTs::CLUT clut = nullptr;  // the palette of a one-byte-per-pixel display

  LONGINT ColorToIndex(LONGINT col) override;
  LONGINT IndexToColor(LONGINT index) override;
};

extern Display display;  // the display Init built last

// Loads "Displays.Pal" into d's colour table (one-byte-per-pixel displays).
void InitPalette(Display d);
void Init();
void Install();

void Body();
PROC Commands(const char* name);

}  // namespace DisplayLinear
