// The central module: the main loop, background tasks, cursors, the screen
// layout, command invocation with its parameters, selection and focus, and
// the configuration text.
#pragma once

#include "kernel/Display.hpp"
#include "kernel/Objects.hpp"
#include "texts/TavlinKeys.hpp"
#include "texts/Texts.hpp"
#include "texts/Viewers.hpp"

namespace Tavlin {

// Message ids.
constexpr INTEGER consume = 0, track = 1;                   // InputMsg
constexpr INTEGER defocus = 0, neutralize = 1, mark = 2;    // ControlMsg
constexpr INTEGER get = 0, set = 1, reset = 2;              // SelectMsg, CaretMsg

// A typed character (id consume) or the mouse (id track).
struct InputMsg : Display::FrameMsg {
  INTEGER id;
  SET keys;
  INTEGER X, Y;
  CHAR ch;
  Objects::Library fnt;
  SHORTINT col, voff;
};

// id defocus, neutralize, or mark (the star at X, Y).
struct ControlMsg : Display::FrameMsg {
  INTEGER id;
  INTEGER X, Y;
};

// id get, set or reset of a text selection.
struct SelectMsg : Display::FrameMsg {
  INTEGER id;
  LONGINT time;
  Display::Frame sel;
  Texts::Text text;
  LONGINT beg, end;
};

// id get, set or reset of the caret.
struct CaretMsg : Display::FrameMsg {
  INTEGER id;
  Display::Frame car;
  Texts::Text text;
  LONGINT pos;
};

// The frame with the caret inserts a copy of [beg, end) of text.
struct ConsumeMsg : Display::FrameMsg {
  Texts::Text text;
  LONGINT beg, end;
};

// The frame with the caret inserts again what was last deleted.
struct RecallMsg : Display::FrameMsg {};

struct TaskDesc;
using Task = TaskDesc*;
using Handler = void (*)(Task me);

// A background task of the ring.
struct TaskDesc : gc {
  virtual ~TaskDesc() = default;
  Task next;
  LONGINT time;
  BOOLEAN safe;
  Handler handle;
};

using MarkProc = void (*)(INTEGER x, INTEGER y);
struct Marker {
  MarkProc Fade, Draw;
};

struct Cursor {
  Marker marker;
  BOOLEAN on;
  INTEGER X, Y;
};

// The parameters of the running command.
struct ParRec : gc {
  virtual ~ParRec() = default;
  Viewers::Viewer vwr;
  Display::Frame frame;
  Objects::Object obj;
  Texts::Text text;
  LONGINT pos;
};
using ParList = ParRec*;

using OpenTextProc = void (*)(const char* title, Texts::Text T, INTEGER W, INTEGER H);

// Tasks and typing.
extern Task NextTask, CurTask, GCTask;
extern Objects::Library CurFnt;
extern SHORTINT CurCol, CurOff;
extern SHORTINT FillerColor;
extern BOOLEAN ScreenOn;
extern BYTE PalTab[256 * 3];

// Cursors.
extern Marker Arrow, Star;
extern Cursor Mouse, Pointer;

// Layout.
extern INTEGER DW, DH, CL, W0, H3, H2, H1, H0;

// Commands and parameters.
extern ParList Par;
extern Texts::Text Log;
extern OpenTextProc OpenText;
extern CHAR OptionChar;

// Configuration.
extern Texts::Text conftext;
extern LONGINT conftime, confdate;

void Loop();
void Install(Task T);
void Remove(Task T);
LONGINT Time();
void GetClock(LONGINT& time, LONGINT& date);
void SetClock(LONGINT time, LONGINT date);
void Collect();
void Defocus();
void UpdateDisplay();
void ResetPalette();
void ToggleScreen();
void Init();
void GC(Task me);

void OpenCursor(Cursor& c);
void FadeCursor(Cursor& c);
void DrawCursor(Cursor& c, const Marker& m, INTEGER X, INTEGER Y);
void RemoveMarks(INTEGER X, INTEGER Y, INTEGER W, INTEGER H);
void FlipArrow(INTEGER X, INTEGER Y);
void FlipStar(INTEGER X, INTEGER Y);

void Call(const char* name, ParList par, BOOLEAN new_, INTEGER& res);
void GetSelection(Texts::Text& text, LONGINT& beg, LONGINT& end, LONGINT& time);
Viewers::Viewer MarkedViewer();
Display::Frame MarkedFrame();
Texts::Text MarkedText();
// The time stamp of a new selection: the clock, but strictly increasing, so
// that two selections made within one millisecond are still told apart.
LONGINT SelectionTime();
void SetFont(Objects::Library fnt);
void SetColor(SHORTINT col);
void SetOffset(SHORTINT voff);
void LoadSystem();

void OpenScanner(Texts::Scanner& S, const char* key);
void SkipGroup(Texts::Scanner& S);

void OpenDisplay(INTEGER UW, INTEGER SW, INTEGER H);
void OpenTrack(INTEGER X, INTEGER W);
INTEGER UserTrack(INTEGER X);
INTEGER SystemTrack(INTEGER X);
void AllocateUserViewer(INTEGER DX, INTEGER& X, INTEGER& Y);
void AllocateSystemViewer(INTEGER DX, INTEGER& X, INTEGER& Y);
INTEGER UY(INTEGER X);
INTEGER SY(INTEGER X);
INTEGER DisplayWidth(INTEGER X);
INTEGER DisplayHeight(INTEGER X);
void HandleFiller(Objects::Object V, Objects::ObjMsg& M);

void Body();
PROC Commands(const char* name);

}  // namespace Tavlin
