// Clocks: an analog face, a digital clock of hours and minutes and a
// calendar page, kept current by one background task that broadcasts a
// minute tick once a minute and a second tick every second while an alarm
// is pending. Alarms are records that other modules extend and install with
// a handler; a due alarm is called until its handler reports it done, and
// meanwhile every clock blinks an indicator. Linear time counts seconds
// since 1961-01-01 00:00 of the local clock.
#pragma once

#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Fonts.hpp"
#include "texts/Tavlin.hpp"

namespace Clocks {

// Elements of ClockDesc::kind; neither digital nor calendar is the analog face.
constexpr int digital = 0, calendar = 1, hasDiff = 2;  // hasDiff: stored data holds tdiff
// TickMsg ids.
constexpr INTEGER minuteTick = 0, secondTick = 1;
constexpr INTEGER version = 1;  // of the stored data

struct ClockDesc : Gadgets::FrameDesc {
  LONGINT date = 0;   // the packed date a calendar page last showed
  LONGINT time = 0;   // the linear time of the last tick
  LONGINT tdiff = 0;  // seconds added to time for display
  SET kind = 0;
  INTEGER col = 0;
};
using Clock = ClockDesc*;

struct TickMsg : Display::FrameMsg {
  INTEGER id = 0;  // minuteTick, secondTick
  LONGINT date = 0, time = 0;
};

struct AlarmDesc;
using Alarm = AlarmDesc*;
using AlarmHandler = void (*)(Alarm alarm, BOOLEAN& done);
struct AlarmDesc : gc {
  virtual ~AlarmDesc() = default;
  LONGINT time = 0;  // linear time when due
  AlarmHandler handle = nullptr;
  BOOLEAN done = false;
  Alarm next = nullptr;
};
using EnumAlarms = void (*)(Alarm alarm, LONGINT time, LONGINT date, BOOLEAN& done);

extern Fonts::Font font[3];
extern Texts::Writer W;
extern Tavlin::Task task;
extern LONGINT zeroY, lastTick, lastAlarm, lastTask;
extern Alarm firstAlarm;
extern BOOLEAN alarms;

LONGINT ToLinearForm(LONGINT time, LONGINT date);
void ToTavlinForm(LONGINT t, LONGINT& time, LONGINT& date);
LONGINT GetClock();

void InstallAlarm(Alarm alarm, LONGINT time, LONGINT date, AlarmHandler handle);
void RemoveAlarm(Alarm alarm);
void ShowAlarms(EnumAlarms enumerate);
void AlarmTask(Tavlin::Task me);

void Init(Clock F);
void CopyClock(Objects::CopyMsg& M, Clock F, Clock F1);
// The half-day label of the analog face at h:m.
const char* HalfDay(INTEGER h, INTEGER m);
void RestoreClock(Clock F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h, BOOLEAN tick);
void PrintClock(Clock F, Display::DisplayMsg& M);
void ClockAttr(Clock F, Objects::AttrMsg& M);
void ClockHandler(Objects::Object F, Objects::ObjMsg& M);

// Commands.
void NewClock();
void NewDigiClock();
void NewCalendar();
void InsertDate();
void InsertTime();
void FreeMod();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace Clocks
