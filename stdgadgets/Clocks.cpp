/*
 * Draws and prints clock gadgets in three looks and runs the alarm list beside them. AlarmTask is
 * the motor: it reads the system time, broadcasts ticks and calls due alarms, while ClockHandler
 * takes the ticks, stores their linear time in the gadget and repaints through RestoreClock.
 * Screen and printer drawing share ShownTime, PageTexts, HoursMinutes and Line2, so both show the
 * same time shifted by tdiff. Body has to run first: it loads the fonts, installs the task and
 * sets zeroY, on which the conversions to and from linear time depend.
 */
#include "stdgadgets/Clocks.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "gadgets/Printer.hpp"
#include "gadgets/Printer3.hpp"
#include "kernel/Files.hpp"
#include "kernel/Input.hpp"
#include "kernel/Math.hpp"
#include "kernel/Messages.hpp"
#include "kernel/Modules.hpp"
#include "texts/Dates.hpp"
#include "texts/Strings.hpp"

namespace Clocks {

// Entry 0 serves the small labels, entry 1 the day number and the digital time on screen, entry 2
// the digital time on paper.
Fonts::Font font[3];
Texts::Writer W;
Tavlin::Task task;
// zeroY is the day number of 1961-01-01. lastTick holds linear seconds, but lastAlarm and lastTask
// hold Input::Time values, so the two kinds must not be mixed.
LONGINT zeroY, lastTick, lastAlarm, lastTask;
// Head of the alarm list, which InstallAlarm keeps in ascending order of due time.
Alarm firstAlarm;
// True when the last pass of AlarmTask left a due alarm unserved; it switches the second ticks on.
BOOLEAN alarms;

namespace {

using Messages::Send;

bool done = false;
constexpr LONGINT kDay = 86400;
constexpr REAL kMinuteAngle = static_cast<REAL>(0.10471975511965977);  // 6 degrees

INTEGER I16(LONGINT x) { return static_cast<INTEGER>(x); }

// Names no target frame, so the broadcast is meant for whichever clocks are on display. Time and
// date travel in packed form; the receiving clock converts them itself.
void Tick(INTEGER id, LONGINT time, LONGINT date) {
  TickMsg T{};
  T.F = nullptr;
  T.id = id;
  T.time = time;
  T.date = date;
  T.res = -1;
  Display::Broadcast(T);
}

// Takes a out of the list, found by identity; false when it is not there.
bool Unlink(Alarm a) {
  if (firstAlarm == nullptr || a == nullptr) return false;
  if (firstAlarm == a) {
    firstAlarm = a->next;
    return true;
  }
  // Looks one element ahead, because the predecessor's link is the one to change. The removed
  // alarm keeps its own next, so AlarmTask can still walk on if a handler removes the alarm being
  // served.
  for (Alarm p = firstAlarm; p->next != nullptr; p = p->next) {
    if (p->next == a) {
      p->next = a->next;
      return true;
    }
  }
  return false;
}

// Falls back to the default font when the named one is not found.
Fonts::Font FontOr(const char* name) {
  Fonts::Font f = Fonts::This(name);
  return f != nullptr ? f : Fonts::Default;
}

}  // namespace

// Counts seconds from zeroY: 01:01:01 on 1961-01-02 is one day plus 3661 seconds, so 90061. The
// sum is formed in 64 bits and narrowed at the end.
LONGINT ToLinearForm(LONGINT time, LONGINT date) {
  INTEGER h, m, s;
  Dates::ToHMS(time, h, m, s);
  return static_cast<LONGINT>(static_cast<int64_t>(Dates::NumberOfDays(date) - zeroY) * kDay + h * 3600 +
                              m * 60 + s);
}

// Inverse of ToLinearForm: 90061 splits into day 1 and 3661 seconds, which give 1 h, 61 mod 60 = 1
// min and 1 s. Times before 1961 rely on flooring division: -1 is day -1 with 86399 seconds left,
// thus 23:59:59 of the day before.
void ToTavlinForm(LONGINT t, LONGINT& time, LONGINT& date) {
  date = Dates::NumberOfDaysToDate(DIVL(t, kDay) + zeroY);
  LONGINT s = MODL(t, kDay);
  time = Dates::ToTime(I16(DIVL(s, 3600)), I16(MODL(DIVL(s, 60), 60)), I16(MODL(s, 60)));
}

LONGINT GetClock() {
  LONGINT time, date;
  Tavlin::GetClock(time, date);
  return ToLinearForm(time, date);
}

// ---------------------------------------------------------------------------
// Alarms

void InstallAlarm(Alarm alarm, LONGINT time, LONGINT date, AlarmHandler handle) {
  if (alarm == nullptr) return;
  alarm->time = ToLinearForm(time, date);
  alarm->done = false;
  alarm->handle = handle;
  // An alarm that is already installed is moved, not entered twice. This must come before next is
  // cleared, since Unlink needs that link to close the gap; clearing it first would cut off the
  // rest of the list.
  Unlink(alarm);
  alarm->next = nullptr;
  if (firstAlarm == nullptr || firstAlarm->time > alarm->time) {
    alarm->next = firstAlarm;
    firstAlarm = alarm;
    return;
  }
  // Passes alarms with an equal time, so those due together stay in order of installation: with
  // 100 and 200 in the list, a new 100 lands between them.
  Alarm p = firstAlarm;
  while (p->next != nullptr && p->next->time <= alarm->time) p = p->next;
  alarm->next = p->next;
  p->next = alarm;
}

void RemoveAlarm(Alarm alarm) {
  if (!Unlink(alarm)) return;
  // Stops the blinking until AlarmTask has looked at the remaining alarms; if one of them is still
  // unserved, its next pass sets the flag again.
  alarms = false;
  LONGINT time, date;
  Tavlin::GetClock(time, date);
  // Clearing the low bit makes the seconds even. Minutes, hours and days add even amounts, so the
  // linear time is even too and the clocks paint their indicator in a colour other than red.
  Tick(secondTick, DIVL(time, 2) * 2, date);
}

void ShowAlarms(EnumAlarms enumerate) {
  for (Alarm a = firstAlarm; a != nullptr; a = a->next) {
    // Leaves out alarms that are served and wait for removal, and the one whose handler is running
    // at this moment.
    if (a->done) continue;
    LONGINT time, date;
    ToTavlinForm(a->time, time, date);
    // done goes by reference: a callback that sets it makes AlarmTask drop the alarm on its next
    // pass without calling the handler. The link to the next alarm is read after the callback
    // returns.
    enumerate(a, time, date, a->done);
  }
}

// Works at two rates: second ticks go out while alarms is set, and the slower part below sends the
// minute tick and serves the list. It runs in the background, so a handler called from here holds
// up the task until it returns.
void AlarmTask(Tavlin::Task me) {
  if (alarms && Input::Time() - lastAlarm > 1000) {
    lastAlarm = Input::Time();
    LONGINT time, date;
    Tavlin::GetClock(time, date);
    Tick(secondTick, time, date);
  }
  if (Input::Time() - lastTask > 5000) {
    lastTask = Input::Time();
    LONGINT time, date;
    Tavlin::GetClock(time, date);
    LONGINT now = ToLinearForm(time, date);
    INTEGER h, m, s;
    Dates::ToHMS(time, h, m, s);
    // The slow part may miss second 0, so seconds 0 to 14 are accepted. A second hit in the same
    // window is at most 14 seconds after the first and fails the test for more than 16: after a
    // tick at second 2, second 8 is refused, but second 1 of the next minute passes.
    if (now - lastTick > 16 && s <= 14) {
      Tick(minuteTick, time, date);
      lastTick = now;
    }
    // Rebuilt on each pass from the alarms that are due and not served.
    alarms = false;
    for (Alarm a = firstAlarm; a != nullptr;) {
      if (a->done) {
        // The successor is saved before the served alarm leaves the list. Removal waits for this
        // later pass, so the list is not changed right after a handler call.
        Alarm next = a->next;
        Unlink(a);
        a = next;
        continue;
      }
      // Strictly earlier, so an alarm is not yet due in its own second.
      if (a->time < now) {
        // Set during the call to hide the alarm from ShowAlarms, then overwritten with the
        // handler's answer. An answer of false leaves the alarm in the list, and the handler is
        // called again on the next pass. An alarm without a handler counts as served.
        a->done = true;
        BOOLEAN served = false;
        if (a->handle != nullptr) a->handle(a, served);
        else served = true;
        a->done = served;
        if (!served) alarms = true;
      }
      a = a->next;
    }
  }
  // Asks to be woken again after 1000 units. A null task is accepted, so the function can also be
  // called directly.
  if (me != nullptr) me->time = Input::Time() + 1000;
}

// ---------------------------------------------------------------------------
// Clocks

void Init(Clock F) {
  F->W = 40;
  F->H = 40;
  F->handle = &ClockHandler;
  F->state = SETOF(Gadgets::transparent);
  F->kind = SETOF(hasDiff);
  F->col = Display3::textC;
  F->date = 0;
  F->time = GetClock();
  F->tdiff = 0;
}

namespace {
// Init runs first because it would overwrite the size, kind and colour given here.
Clock Make(INTEGER w, INTEGER h, SET kind, INTEGER col) {
  Clock F = new ClockDesc();
  Init(F);
  F->W = w;
  F->H = h;
  F->kind = kind;
  F->col = col;
  return F;
}
}  // namespace

void NewClock() { Objects::NewObj = Make(40, 40, SETOF(hasDiff), Display3::textC); }
void NewDigiClock() {
  Objects::NewObj = Make(40, 20, SETOF(digital) | SETOF(hasDiff), Display3::white);
}
void NewCalendar() {
  Objects::NewObj = Make(50, 34, SETOF(calendar) | SETOF(hasDiff), Display3::textC);
}

// date is not carried over: it merely records what a calendar page last showed.
void CopyClock(Objects::CopyMsg& M, Clock F, Clock F1) {
  Gadgets::CopyFrame(M, F, F1);
  F1->time = F->time;
  F1->kind = F->kind;
  F1->tdiff = F->tdiff;
  F1->col = F->col;
}

// Exact noon and midnight have labels of their own and must be tested before the general rule;
// 12:01 is already "pm" and 0:01 "am".
const char* HalfDay(INTEGER h, INTEGER m) {
  if (h == 12 && m == 0) return "hn";
  if (h == 0 && m == 0) return "gh";
  return h >= 12 ? "pm" : "am";
}

namespace {

// Rounds to the nearest integer with halves going up: 2.5 gives 3 and -2.5 gives -2.
LONGINT Round(REAL v) { return static_cast<LONGINT>(std::floor(v + static_cast<REAL>(0.5))); }

// A radial line at minute position k from radius r1 to r2.
template <typename LineFn>
void Line2(LineFn line, INTEGER k, LONGINT cx, LONGINT cy, LONGINT r1, LONGINT r2) {
  // Turns clockwise minutes into a counterclockwise angle from the right-hand side: k = 0 gives 15
  // steps or 90 degrees, straight up, and k = 15 gives 0. For k = 30 the modulus turns -15 into 45
  // steps, 270 degrees, straight down.
  REAL a = static_cast<REAL>(MODL(15 - k, 60)) * kMinuteAngle;
  REAL sn = Math::sin(a), cs = Math::cos(a);
  line(I16(cx + Round(static_cast<REAL>(r1) * cs)), I16(cy + Round(static_cast<REAL>(r1) * sn)),
       I16(cx + Round(static_cast<REAL>(r2) * cs)), I16(cy + Round(static_cast<REAL>(r2) * sn)));
}

// The time a clock shows: its time shifted by its zone difference, wrapping
// as the stored 32-bit seconds do (both come from stored data).
LONGINT Shifted(LONGINT t, LONGINT diff) {
  return static_cast<LONGINT>(static_cast<uint32_t>(t) + static_cast<uint32_t>(diff));
}

struct Shown {
  INTEGER hh, mm, ss;
  LONGINT t, d;
};
// Splits the shifted time into packed and plain form. Because the shift comes first, a zone
// difference can also change the date.
Shown ShownTime(Clock F) {
  Shown s{};
  ToTavlinForm(Shifted(F->time, F->tdiff), s.t, s.d);
  Dates::ToHMS(s.t, s.hh, s.mm, s.ss);
  return s;
}

// The three texts of a calendar page: month, day and weekday.
void PageTexts(LONGINT d, char* month, char* day, char* weekday, INTEGER& wd) {
  LONGINT monthNo = MODL(DIVL(d, 32), 16);
  Strings::MonthToStr(I16(monthNo), month, 32, true);
  // Cuts the month to three letters.
  month[3] = 0;
  Strings::IntToStr(MODL(d, 32), day, 32);
  wd = Dates::DayOfWeek(d);
  Strings::DayToStr(wd, weekday, 32, false);
}

void DrawCalendar(Clock F, Display3::Mask M, INTEGER x, INTEGER y, const Shown& s, BOOLEAN tick) {
  if (tick || s.d != F->date) {
    // The new date is stored before the update is requested; otherwise the redraw would find the
    // dates different again and come back here instead of drawing the page.
    F->date = s.d;
    Gadgets::Update(F);
    return;
  }
  char month[32], day[32], weekday[32];
  INTEGER wd;
  PageTexts(s.d, month, day, weekday, wd);
  Display3::CenterString(M, F->col, x, y, F->W, 10, font[0], month, Display3::textmode);
  Display3::CenterString(M, F->col, x, I16(y + 7), F->W, 20, font[1], day, Display3::textmode);
  Display3::CenterString(M, wd == 6 ? Display3::red : F->col, x, I16(y + 22), F->W, 10, font[0], weekday,
                         Display3::textmode);
}

// Writes five characters and a terminator, so text needs at least 6. The moduli keep both numbers
// to two digits; 9:05 becomes "09:05".
void HoursMinutes(const Shown& s, char* text) {
  int h = MOD<int>(s.hh, 24), m = MOD<int>(s.mm, 60);
  text[0] = static_cast<char>('0' + h / 10);
  text[1] = static_cast<char>('0' + h % 10);
  text[2] = ':';
  text[3] = static_cast<char>('0' + m / 10);
  text[4] = static_cast<char>('0' + m % 10);
  text[5] = 0;
}

void DrawDigital(Clock F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h, const Shown& s,
                 BOOLEAN tick) {
  // A second tick repaints just the dot, whose colour follows the parity of the linear seconds.
  if (tick) {
    Display3::Circle(M, (F->time & 1) != 0 ? Display3::red : F->col, Display::solid, I16(x + 3), I16(y + 7), 3, 1,
                     SETOF(Display3::filled), Display3::textmode);
    return;
  }
  Display3::ReplConst(M, Display3::downC, x, I16(y + 3), w, h, Display::replace);
  char text[8];
  HoursMinutes(s, text);
  Display3::CenterString(M, F->col, x, I16(y + 3), w, I16(h - 3), font[1], text, Display::paint);
}

void DrawAnalog(Clock F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h, const Shown& s,
                BOOLEAN tick) {
  // The radius follows the smaller side: 40 by 40 gives 19, with the minute hand 19 * 9 / 11 = 15
  // long and the hour hand 12.
  LONGINT r = DIVL(std::min(F->W, F->H), 2) - 1;
  LONGINT cx = x + DIVL(w, 2), cy = y + DIVL(h, 2);
  if (tick) {
    // Drawn with replace, so it covers part of the label; the String call at the end puts the
    // label back.
    Display3::Circle(M, (F->time & 1) != 0 ? Display3::red : Display3::textbackC, Display::solid,
                     I16(cx - DIVL(r, 2)), I16(cy), 3, 1, SETOF(Display3::filled), Display::replace);
  } else if (r > 11) {
    auto line = [&](INTEGER X, INTEGER Y, INTEGER X1, INTEGER Y1) {
      Display3::Line(M, F->col, Display::solid, X, Y, X1, Y1, 1, Display::replace);
    };
    Display3::Circle(M, Display3::textbackC, Display::solid, I16(cx), I16(cy), I16(r), 1,
                     SETOF(Display3::filled), Display::replace);
    // Hour marks, one at each fifth minute position, reaching from the tip of the minute hand to
    // the rim.
    for (INTEGER k = 0; k < 60; k = I16(k + 5)) Line2(line, k, cx, cy, r * 9 / 11, r);
    Line2(line, s.mm, cx, cy, 0, r * 9 / 11);
    // Half a day is 43200 seconds, so 720 seconds move the hour hand by one of 60 positions. At
    // 15:36 the remainder is 12960, which gives position 18, a little past the 3.
    Line2(line, I16(DIVL(MODL(Shifted(F->time, F->tdiff), kDay / 2), 720)), cx, cy, 0, r * 7 / 11);
    Display3::Circle(M, F->col, Display::solid, I16(cx), I16(cy), I16(r), 1, 0, Display::replace);
  }
  Display3::String(M, F->col, I16(cx - DIVL(r, 2) - 4), I16(cy - 2), font[0], HalfDay(s.hh, s.mm),
                   Display3::textmode);
}

}  // namespace

// tick asks for the blinking indicator alone, or for an update in the case of a calendar. Cursor
// and other marks are removed first so that they are not painted over.
void RestoreClock(Clock F, Display3::Mask M, INTEGER x, INTEGER y, INTEGER w, INTEGER h, BOOLEAN tick) {
  Tavlin::RemoveMarks(x, y, w, h);
  Shown s = ShownTime(F);
  if (IN(calendar, F->kind)) {
    DrawCalendar(F, M, x, y, s, tick);
    if (tick || s.d != F->date) return;
  } else if (IN(digital, F->kind)) {
    DrawDigital(F, M, x, y, w, h, s, tick);
  } else {
    DrawAnalog(F, M, x, y, w, h, s, tick);
  }
  if (IN(Gadgets::selected, F->state))
    Display3::FillPattern(M, Display3::white, Display3::selectpat, x, y, x, y, w, h, Display::paint);
}

// Mirrors the screen drawing in printer dots: M.x and M.y are used as the position without adding
// F->X and F->Y, and screen lengths go through P.
void PrintClock(Clock F, Display::DisplayMsg& M) {
  Display3::Mask R = nullptr;
  Gadgets::MakePrinterMask(F, M.x, M.y, M.dlink, R);
  auto P = [](LONGINT v) { return Gadgets::P(v); };
  Shown s = ShownTime(F);
  if (IN(calendar, F->kind)) {
    char month[32], day[32], weekday[32];
    INTEGER wd;
    PageTexts(s.d, month, day, weekday, wd);
    Printer3::CenterString(R, F->col, M.x, M.y, P(F->W), P(10), font[0], month, Display::paint);
    Printer3::CenterString(R, F->col, M.x, I16(M.y + P(7)), P(F->W), P(20), font[1], day, Display::paint);
    Printer3::CenterString(R, wd == 6 ? Display3::red : F->col, M.x, I16(M.y + P(22)), P(F->W), P(10), font[0],
                           weekday, Display::paint);
  } else if (IN(digital, F->kind)) {
    char text[8];
    HoursMinutes(s, text);
    Printer3::ReplConst(R, Display3::downC, M.x, I16(M.y + P(3)), P(F->W), P(F->H), Display::replace);
    Printer3::CenterString(R, F->col, M.x, I16(M.y + P(3)), P(F->W), P(F->H - 3), font[2], text, Display::paint);
  } else {
    LONGINT r = P(DIVL(std::min(F->W, F->H), 2) - 1);
    LONGINT cx = M.x + P(DIVL(F->W, 2)), cy = M.y + P(DIVL(F->H, 2));
    // Printer dots per screen dot, which keeps lines about as thick on paper as on screen; a
    // printer unit of 0 falls back to one dot.
    INTEGER lw = I16(Printer::Unit != 0 ? Display::Unit / Printer::Unit : 1);
    if (r > 11) {
      auto line = [&](INTEGER X, INTEGER Y, INTEGER X1, INTEGER Y1) {
        Printer3::Line(R, F->col, Display::solid, X, Y, X1, Y1, lw, Display::replace);
      };
      Printer3::Circle(R, Display3::textbackC, Display::solid, I16(cx), I16(cy), I16(r), lw,
                       SETOF(Display3::filled), Display::replace);
      for (INTEGER k = 0; k < 60; k = I16(k + 5)) Line2(line, k, cx, cy, r * 9 / 11, r);
      Line2(line, s.mm, cx, cy, 0, r * 9 / 11);
      Line2(line, I16(DIVL(MODL(Shifted(F->time, F->tdiff), kDay / 2), 720)), cx, cy, 0, r * 7 / 11);
      Printer3::Circle(R, F->col, Display::solid, I16(cx), I16(cy), I16(r), lw, 0, Display::replace);
    }
    Printer3::String(R, F->col, I16(cx - DIVL(r, 2) - P(4)), I16(cy - P(2)), font[0], HalfDay(s.hh, s.mm),
                     Display::paint);
  }
}

// Sets res to 0 for the attributes answered here; other names go to the general frame handler,
// which also adds its own names to an enumeration.
void ClockAttr(Clock F, Objects::AttrMsg& M) {
  if (M.id == Objects::enum_) {
    for (const char* name : {"Color", "TimeDiff"}) M.Enum(name);
    Gadgets::framehandle(F, M);
  } else if (M.id == Objects::get && STREQ(M.name, "Color")) {
    M.class_ = Objects::Int;
    M.i = F->col;
    M.res = 0;
  } else if (M.id == Objects::get && STREQ(M.name, "TimeDiff")) {
    M.class_ = Objects::Int;
    // Whole hours, rounded down: 5400 seconds read as 1 and -5400 as -2.
    M.i = DIVL(F->tdiff, 3600);
    M.res = 0;
  } else if (M.id == Objects::get && STREQ(M.name, "LineupHY")) {
    M.class_ = Objects::Int;
    M.i = DIVL(F->H, 2) - 5;
    M.res = 0;
  } else if (M.id == Objects::set && (STREQ(M.name, "Color") || STREQ(M.name, "TimeDiff"))) {
    if (M.class_ != Objects::Int) return;  // a number only
    // TimeDiff arrives in hours and is kept in seconds, so 2 becomes 7200. The new value shows at
    // the next redraw.
    if (STREQ(M.name, "Color")) F->col = I16(M.i);
    else F->tdiff = static_cast<LONGINT>(static_cast<uint32_t>(static_cast<int64_t>(M.i) * 3600));
    M.res = 0;
  } else {
    Gadgets::framehandle(F, M);
  }
}

namespace {

// The order must match Load. The time is not stored.
void Store(Clock F, Files::Rider& R) {
  Files::WriteInt(R, version);
  Files::WriteSet(R, F->kind);
  Files::WriteNum(R, F->tdiff);
  Files::WriteInt(R, F->col);
}

// The older layout has no version and no colour: its first byte starts the kind.
void Load(Clock F, Files::Rider& R) {
  LONGINT start = Files::Pos(R);
  INTEGER ver = 0;
  Files::ReadInt(R, ver);
  // What was read as a version belongs to the kind, so the rider goes back to where it started and
  // the bytes are read again.
  if (ver != version) Files::Set(R, Files::Base(R), start);
  Files::ReadSet(R, F->kind);
  if (IN(hasDiff, F->kind)) Files::ReadNum(R, F->tdiff);
  if (ver == version) Files::ReadInt(R, F->col);
  // Store writes tdiff in any case, so the kind has to announce it the next time the clock is
  // saved.
  F->kind = INCL(F->kind, hasDiff);
}

void HandleFrameMsg(Clock F, Display::FrameMsg& M) {
  INTEGER x = I16(F->X + M.x), y = I16(F->Y + M.y), w = F->W, h = F->H;
  if (auto* D = AS<Display::DisplayMsg*>(&M)) {
    if (D->device == Display::printer) {
      PrintClock(F, *D);
    } else if (D->device == Display::screen) {
      Display3::Mask R = nullptr;
      if (D->F == nullptr || (D->F == F && D->id == Display::full)) {
        Gadgets::MakeMask(F, x, y, D->dlink, R);
        RestoreClock(F, R, x, y, w, h, false);
      } else if (D->F == F && D->id == Display::area) {
        Gadgets::MakeMask(F, x, y, D->dlink, R);
        // v counts from the top edge, hence y + h - 1. The mask confines the painting to the area,
        // while the clock is still drawn as a whole.
        Display3::AdjustMask(R, I16(x + D->u), I16(y + h - 1 + D->v), D->w, D->h);
        RestoreClock(F, R, x, y, w, h, false);
      }
    }
  } else if (auto* T = AS<TickMsg*>(&M)) {
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(F, x, y, T->dlink, R);
    F->time = ToLinearForm(T->time, T->date);
    RestoreClock(F, R, x, y, w, h, T->id == secondTick);
  } else if (auto* C = AS<Display::ControlMsg*>(&M); C != nullptr && C->id == Display::restore) {
    // A clock that comes back on screen may have missed ticks, so it takes the current time first.
    F->time = GetClock();
    Gadgets::framehandle(F, M);
  } else {
    Gadgets::framehandle(F, M);
  }
}

}  // namespace

void ClockHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = AS<Clock>(obj);
  if (F == nullptr) return;
  if (auto* A = AS<Objects::AttrMsg*>(&M)) {
    if (A->id == Objects::get && STREQ(A->name, "Gen")) {
      A->class_ = Objects::String;
      // The generator must match the kind, so that a reloaded clock is created with the right
      // look.
      COPY(IN(digital, F->kind) ? "Clocks.NewDigiClock" : IN(calendar, F->kind) ? "Clocks.NewCalendar" : "Clocks.NewClock",
           A->s);
      A->res = 0;
    } else {
      ClockAttr(F, *A);
    }
  } else if (auto* Fi = AS<Objects::FileMsg*>(&M)) {
    if (Fi->id == Objects::store) Store(F, Fi->R);
    else if (Fi->id == Objects::load) Load(F, Fi->R);
    // The clock's own data comes before that of the frame, in storing as in loading.
    Gadgets::framehandle(F, M);
  } else if (auto* C = AS<Objects::CopyMsg*>(&M)) {
    Messages::CopyOnce<ClockDesc>(F, *C, [&](ClockDesc* F1) {
      CopyClock(*C, F, F1);
    });
  } else if (auto* FM = AS<Display::FrameMsg*>(&M)) {
    HandleFrameMsg(F, *FM);
  } else {
    Gadgets::framehandle(F, M);
  }
}

// ---------------------------------------------------------------------------
// Commands

namespace {
// Hands the writer's text to the frame with the caret.
void InsertWritten() {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Append(T, W.buf);
  Tavlin::ConsumeMsg C{};
  C.F = nullptr;
  C.text = T;
  C.beg = 0;
  C.end = T->len;
  C.res = -1;
  Display::Broadcast(C);
}

// A command started from a clock uses that clock's zone difference; started elsewhere it gives
// local time.
LONGINT ShownNow() {
  LONGINT t = GetClock();
  if (auto* F = AS<Clock>(Gadgets::executorObj)) t = Shifted(t, F->tdiff);
  return t;
}
}  // namespace

void InsertDate() {
  LONGINT t = ShownNow();
  char s[32];
  // Rounds down to whole days after the shift, so at 23:00 a clock set two hours ahead inserts
  // tomorrow's date.
  Strings::DateToStr(Dates::NumberOfDaysToDate(DIVL(t, kDay) + zeroY), s);
  Texts::WriteString(W, s);
  InsertWritten();
}

void InsertTime() {
  LONGINT t = ShownNow(), time, date;
  ToTavlinForm(t, time, date);
  char s[32];
  Strings::TimeToStr(time, s);
  Texts::WriteString(W, s);
  InsertWritten();
}

// Stops the ticks and alarms. Clearing task makes a second call harmless, as this is both a
// command and the termination handler.
void FreeMod() {
  if (task == nullptr) return;
  Tavlin::Remove(task);
  task = nullptr;
}

void Body() {
  if (done) return;
  // Set before the other modules are started, so a call that comes back here through them returns
  // at once.
  done = true;
  Dates::Body();
  Display::Body();
  Display3::Body();
  Files::Body();
  Fonts::Body();
  Gadgets::Body();
  Input::Body();
  Math::Body();
  Modules::Body();
  Objects::Body();
  Printer::Body();
  Printer3::Body();
  Strings::Body();
  Tavlin::Body();
  Texts::Body();
  font[0] = FontOr("Default8.Scn.Fnt");
  font[1] = FontOr("Default12b.Scn.Fnt");
  font[2] = FontOr("Default10b.Scn.Fnt");
  task = new Tavlin::TaskDesc();
  task->safe = true;
  // Due at once, so the first pass does not wait.
  task->time = 0;
  task->handle = &AlarmTask;
  Tavlin::Install(task);
  lastTick = 0;
  lastAlarm = 0;
  lastTask = 0;
  firstAlarm = nullptr;
  alarms = false;
  // Has to be set before the first conversion, since linear times made with another zero day would
  // not be comparable.
  zeroY = Dates::NumberOfDays(Dates::ToDate(1961, 1, 1));
  Texts::OpenWriter(W);
  Modules::InstallTermHandler(&FreeMod);
}

PROC Commands(const char* name) {
  static const CmdEntry table[] = {{"InsertDate", &InsertDate},   {"InsertTime", &InsertTime},
                                   {"NewClock", &NewClock},       {"NewDigiClock", &NewDigiClock},
                                   {"NewCalendar", &NewCalendar}, {"FreeMod", &FreeMod}};
  return CommandLookup(name, &Body, table);
}

BOOLEAN IsGenerator(const char* name) {
  // The same names that ClockHandler returns for "Gen", without the module prefix.
  static const char* const generators[] = {"NewClock", "NewDigiClock", "NewCalendar"};
  return GeneratorLookup(name, generators);
}

}  // namespace Clocks
