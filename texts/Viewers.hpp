// The tiled display: vertical tracks, each a ring of viewers stacked from the
// bottom of the screen to its top with a filler viewer above them.
#pragma once

#include "kernel/Display.hpp"

namespace Viewers {

// A viewer. state: 0 closed, 1 filler, 2 or more open, negative covered.
struct ViewerDesc : Display::FrameDesc {
  INTEGER state;
};
using Viewer = ViewerDesc*;

// A column of the screen; dsc is its filler viewer, under the tracks it covers.
struct TrackDesc : ViewerDesc {
  Viewer under;
};
using Track = TrackDesc*;

extern Track FillerTrack;
extern Viewer FillerViewer;
extern INTEGER curW;
extern INTEGER DH;
extern INTEGER minH;
extern Viewer buf;
extern LONGINT bcLev;
extern Viewer bcF;

void Open(Viewer V, INTEGER X, INTEGER Y);
void Change(Viewer V, INTEGER Y);
void Close(Viewer V);
void Recall(Viewer& V);
Viewer This(INTEGER X, INTEGER Y);
Viewer Next(Viewer V);
void Locate(INTEGER X, INTEGER H, Viewer& fil, Viewer& bot, Viewer& alt, Viewer& max);
void InitTrack(INTEGER W, INTEGER H, Viewer Filler);
void OpenTrack(INTEGER X, INTEGER W, Viewer Filler);
void CloseTrack(INTEGER X);
void Broadcast(Display::FrameMsg& M);

void Body();
PROC Commands(const char* name);

}  // namespace Viewers
