// Closing every viewer on the screen, as a test or a fuzz run leaves them.
#pragma once

#include "kernel/Display.hpp"
#include "texts/Tavlin.hpp"
#include "texts/Viewers.hpp"

// Closes the viewers of every track; the fillers stay.
inline void CloseAllViewers() {
  if (Viewers::FillerTrack == nullptr) return;  // no viewer system in this process
  Tavlin::Defocus();
  for (INTEGER X = 0; X < Display::Width;) {
    Viewers::Viewer V = Viewers::This(X, 0);
    if (V == nullptr || V->W <= 0) break;
    const INTEGER next = static_cast<INTEGER>(V->X + V->W);
    for (; V != nullptr && V->state > 1; V = Viewers::This(X, 0)) Viewers::Close(V);
    X = next;
  }
}
