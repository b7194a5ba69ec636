// Clocks: linear time, the alarm list served by the clock task's passes,
// the half-day labels, attributes and both stored layouts, the calendar
// page's Sunday, and inserting the time at the caret from a clock.
#include <string>
#include <vector>

#include "tests/StoredBytes.hpp"
#include "tests/TextFramesFixture.hpp"
#include "gadgets/Gadgets.hpp"
#include "kernel/Input.hpp"
#include "stdgadgets/Clocks.hpp"
#include "texts/Dates.hpp"
#include "texts/Strings.hpp"

namespace {

// Low byte first, the order in which the stored form keeps its numbers; LE2(9) gives the bytes 09
// 00.
std::string LE2(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string LE4(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// The alarm list links these objects themselves, so one must outlive its stay in the list.
// Deriving from AlarmDesc lets the handler get back from the alarm it is passed to the name and
// the call count.
struct Recorded : Clocks::AlarmDesc {
  const char* name = "";
  int calls = 0;
  int servedAfter = 1;  // reports done on this call
};
std::string order;
// Install this handler only with a Recorded, as the cast is unchecked. An alarm with servedAfter 3
// answers false twice and true on its third call.
void Record(Clocks::Alarm a, BOOLEAN& done) {
  auto* r = static_cast<Recorded*>(a);
  ++r->calls;
  order += r->name;
  EXPECT_TRUE(a->done);  // marked while its handler runs
  done = r->calls >= r->servedAfter;
}

}  // namespace

class ClocksTest : public TextFramesTest {
 protected:
  void SetUp() override {
    TextFramesTest::SetUp();
    Start("", "System = { InitCommands = { } }\n");
    Clocks::Body();
    // The list and the flag are globals that outlast a test, and the alarms in the list are locals
    // of the tests. One test ends with its p still installed, so without this the next test would
    // walk into an object that is gone.
    Clocks::firstAlarm = nullptr;
    Clocks::alarms = false;
    order.clear();
  }
  // One five-second pass of the clock task.
  static void Pass() {
    // Moving the last pass 6000 back makes the next one due at once, so no test has to wait for
    // real time.
    Clocks::lastTask = Input::Time() - 6000;
    Clocks::AlarmTask(Clocks::task);
  }
  // The generator leaves its result in the global NewObj, which must be read before another
  // generator replaces it.
  static Clocks::Clock New(PROC gen) {
    gen();
    return AS<Clocks::Clock>(Objects::NewObj);
  }
  static std::string Store(Objects::Object o) { return StoredForm(o); }
  static void Load(Objects::Object o, const std::string& bytes) { LoadStored(o, bytes); }
  static LONGINT At(int y, int mo, int d, int h, int mi, int s) {
    return Clocks::ToLinearForm(Dates::ToTime(static_cast<INTEGER>(h), static_cast<INTEGER>(mi), static_cast<INTEGER>(s)),
                                Dates::ToDate(static_cast<INTEGER>(y), static_cast<INTEGER>(mo), static_cast<INTEGER>(d)));
  }
};

TEST_F(ClocksTest, LinearTimeCountsSecondsSince1961) {
  EXPECT_EQ(At(1961, 1, 1, 0, 0, 0), 0);
  // One day of 86400 seconds plus one second.
  EXPECT_EQ(At(1961, 1, 2, 0, 0, 1), 86401);
  for (LONGINT t : {0, 86401, 1234567890, 86399}) {
    LONGINT time, date;
    Clocks::ToTavlinForm(t, time, date);
    EXPECT_EQ(Clocks::ToLinearForm(time, date), t);
  }
  // Before the origin the day is floored.
  LONGINT time, date;
  // Truncating division would give day 0 and second -1; flooring gives day -1 and second 86399,
  // which is 23:59:59.
  Clocks::ToTavlinForm(-1, time, date);
  EXPECT_EQ(date, Dates::ToDate(1960, 12, 31));
  EXPECT_EQ(time, Dates::ToTime(23, 59, 59));
}

TEST_F(ClocksTest, DueAlarmsAreCalledInTimeOrderUntilTheyReportDone) {
  Recorded a, b, c, later;
  a.name = "a";
  b.name = "b";
  c.name = "c";
  later.name = "L";
  c.servedAfter = 3;
  LONGINT t = Dates::ToTime(8, 0, 0);
  Clocks::InstallAlarm(&later, t, Dates::ToDate(2028, 1, 1), &Record);  // not yet due
  Clocks::InstallAlarm(&b, t, Dates::ToDate(1999, 1, 1), &Record);
  Clocks::InstallAlarm(&c, t, Dates::ToDate(1999, 1, 1), &Record);      // same time: after b
  Clocks::InstallAlarm(&a, t, Dates::ToDate(1990, 1, 1), &Record);
  // A null alarm must leave the list as it is: the passes below call a, b and c alone.
  Clocks::InstallAlarm(nullptr, t, 0, &Record);
  Pass();
  // Installed as later, b, c, a but called by date: a of 1990 comes first, then b and c, whose
  // equal times keep the order of installing.
  EXPECT_EQ(order, "abc");
  EXPECT_TRUE(Clocks::alarms);  // c is pending: the clocks blink
  // Only c is left among the due alarms, and each pass calls it once more. Its third call, in the
  // third pass, reports done and ends the blinking, so the fourth pass adds nothing.
  Pass();
  EXPECT_EQ(order, "abcc");
  Pass();
  EXPECT_EQ(order, "abccc");
  EXPECT_FALSE(Clocks::alarms);
  Pass();
  EXPECT_EQ(order, "abccc");
  // Served alarms have left the list.
  EXPECT_EQ(Clocks::firstAlarm, &later);
  EXPECT_EQ(later.next, nullptr);
  Clocks::RemoveAlarm(&later);
  EXPECT_EQ(Clocks::firstAlarm, nullptr);
  Clocks::RemoveAlarm(&later);  // not there: nothing
}

TEST_F(ClocksTest, RemovingThePendingAlarmStopsTheBlinking) {
  Recorded p;
  p.name = "p";
  // High enough that p stays pending until it is removed.
  p.servedAfter = 100;
  Clocks::InstallAlarm(&p, 0, Dates::ToDate(2000, 1, 1), &Record);
  Pass();
  EXPECT_TRUE(Clocks::alarms);
  Clocks::RemoveAlarm(&p);
  // The flag must fall with the removal itself, before another pass runs.
  EXPECT_FALSE(Clocks::alarms);
  Pass();
  EXPECT_EQ(order, "p");
  // Installing again puts it back as new.
  Clocks::InstallAlarm(&p, 0, Dates::ToDate(2000, 1, 1), &Record);
  // Installing an alarm that is already listed must not link it twice: p.next would then point to
  // p and a walk of the list would not end.
  Clocks::InstallAlarm(&p, 0, Dates::ToDate(2000, 1, 1), &Record);
  EXPECT_EQ(Clocks::firstAlarm, &p);
  EXPECT_EQ(p.next, nullptr);
}

TEST_F(ClocksTest, HalfDayLabelsAtTheHourBoundaries) {
  struct Case {
    int h, m;
    // Exactly 12:00 and 0:00 have labels of their own; one minute later the ordinary pm and am
    // begin.
    const char* label;
  } cases[] = {{12, 0, "hn"}, {12, 1, "pm"}, {0, 0, "gh"}, {0, 1, "am"}, {11, 59, "am"}, {13, 0, "pm"}, {23, 59, "pm"}};
  for (const Case& c : cases)
    EXPECT_STREQ(Clocks::HalfDay(static_cast<INTEGER>(c.h), static_cast<INTEGER>(c.m)), c.label) << c.h << ":" << c.m;
}

TEST_F(ClocksTest, GeneratorsAttributesAndTheTimeDifference) {
  struct Case {
    PROC gen;
    const char* name;
    int w, h;
    SET kind;
  } cases[] = {{&Clocks::NewClock, "Clocks.NewClock", 40, 40, SETOF(Clocks::hasDiff)},
               {&Clocks::NewDigiClock, "Clocks.NewDigiClock", 40, 20, SETOF(Clocks::digital) | SETOF(Clocks::hasDiff)},
               {&Clocks::NewCalendar, "Clocks.NewCalendar", 50, 34, SETOF(Clocks::calendar) | SETOF(Clocks::hasDiff)}};
  for (const Case& c : cases) {
    Clocks::Clock F = New(c.gen);
    char gen[64];
    Attributes::GetString(F, "Gen", gen);
    EXPECT_STREQ(gen, c.name);
    EXPECT_EQ(F->W, c.w);
    EXPECT_EQ(F->H, c.h);
    EXPECT_EQ(F->kind, c.kind);
    EXPECT_TRUE(IN(Gadgets::transparent, F->state));
  }
  Clocks::Clock F = New(&Clocks::NewClock);
  // The attribute counts hours and the field seconds, so 2 is kept as 7200 and -3 as -10800.
  Attributes::SetInt(F, "TimeDiff", 2);
  EXPECT_EQ(F->tdiff, 7200);
  LONGINT v = 0;
  Attributes::GetInt(F, "TimeDiff", v);
  EXPECT_EQ(v, 2);
  Attributes::SetInt(F, "TimeDiff", -3);
  Attributes::GetInt(F, "TimeDiff", v);
  EXPECT_EQ(v, -3);
  // "TimeDiff" as text is refused.
  Objects::AttrMsg S{};
  S.id = Objects::set;
  COPY("TimeDiff", S.name);
  S.class_ = Objects::String;
  COPY("5", S.s);
  // Preset below zero, so that a refusal shows as a result that is still negative.
  S.res = -1;
  F->handle(F, S);
  EXPECT_LT(S.res, 0);
  EXPECT_EQ(F->tdiff, -3 * 3600);
  Attributes::GetInt(F, "LineupHY", v);
  EXPECT_EQ(v, 15);
}

TEST_F(ClocksTest, StoredClocksOfBothLayouts) {
  Clocks::Clock F = New(&Clocks::NewDigiClock);
  F->tdiff = 3600;
  F->col = 9;
  std::string bytes = Store(F);
  // Version, kind, the compact time difference (3600 = 0x90 0x1C) and the colour.
  std::string own = LE2(1) + LE4(0x5) + std::string("\x90\x1C", 2) + LE2(9);
  ASSERT_GE(bytes.size(), own.size());
  EXPECT_EQ(bytes.substr(0, own.size()), own);
  // What follows the clock's own fields is reused behind the older headers below. The size comes
  // out as 40 by 20 only if the loader has read exactly the right number of bytes before it.
  std::string frame = bytes.substr(own.size());
  // Made as the 40 by 40 clock, so that the digital kind and the height of 20 can only come from
  // the loaded bytes.
  Clocks::Clock G = New(&Clocks::NewClock);
  Load(G, bytes);
  EXPECT_EQ(G->kind, 0x5u);
  EXPECT_EQ(G->tdiff, 3600);
  EXPECT_EQ(G->col, 9);
  EXPECT_EQ(G->W, 40);
  EXPECT_EQ(G->H, 20);
  // The older layout: no version, no colour; without bit 2 no time difference.
  Clocks::Clock H = New(&Clocks::NewClock);
  Load(H, LE4(0x2) + frame);
  // Loading adds hasDiff to the stored 0x2, so a clock from the older layout can take a difference
  // from then on.
  EXPECT_EQ(H->kind, 0x6u);
  EXPECT_EQ(H->tdiff, 0);
  EXPECT_EQ(H->col, Display3::textC);
  EXPECT_EQ(H->W, 40);
  EXPECT_EQ(H->H, 20);
  Clocks::Clock K = New(&Clocks::NewClock);
  Load(K, LE4(0x4) + std::string("\x90\x1C", 2) + frame);
  EXPECT_EQ(K->tdiff, 3600);
  EXPECT_EQ(K->H, 20);
}

TEST_F(ClocksTest, TheCalendarShowsSundayInRed) {
  Texts::Text T = TextOf("x\n");
  Open(T);
  struct Case {
    int d;
    bool red;
  } cases[] = {{27, true}, {28, false}};  // December 2026: the 27th is a Sunday
  for (const Case& c : cases) {
    Clocks::Clock F = New(&Clocks::NewCalendar);
    F->X = 600;
    F->Y = 300;
    F->time = At(2026, 12, c.d, 10, 0, 0);
    // Both cases draw in the same place; without clearing it, the red of the 27th would still be
    // counted for the 28th.
    Display::ReplConst(Display3::textbackC, 600, 300, 50, 34, Display::replace);
    Display::DisplayMsg D{};
    D.device = Display::screen;
    D.id = Display::full;
    D.F = F;
    D.res = -1;
    F->handle(F, D);  // notices the new date
    F->handle(F, D);
    // The mouse cursor is taken off the screen so that its pixels are not counted.
    Tavlin::FadeCursor(Tavlin::Mouse);
    EXPECT_EQ(Count(600, 322, 50, 12, Palette(Display3::red)) > 0, c.red) << c.d;
    // Shows that the page was drawn at all, so that finding no red on the 28th means something.
    EXPECT_GT(Count(600, 300, 50, 34, Palette(F->col)), 0) << c.d;
  }
}

TEST_F(ClocksTest, InsertTimeFromAClockAddsItsDifference) {
  Texts::Text T = TextOf("\n");
  TextFrames::Frame TF = Open(T);
  TextFrames::SetCaret(TF, 0);
  Clocks::Clock F = New(&Clocks::NewDigiClock);
  Attributes::SetInt(F, "TimeDiff", 2);
  std::vector<std::string> expected;
  // The clock may move on to the next second while the command runs, so the time is taken once
  // before and once after it, and either text is accepted.
  for (int i = 0; i < 2; ++i) {
    LONGINT time, date;
    Clocks::ToTavlinForm(Clocks::GetClock() + 7200, time, date);
    char s[32];
    Strings::TimeToStr(time, s);
    expected.push_back(s);
    if (i == 0) Gadgets::Execute("Clocks.InsertTime", F, nullptr, nullptr, nullptr);
  }
  std::string got = Chars(T);
  // The text was a lone newline with the caret before it, so the inserted time is all that
  // precedes the first newline.
  got = got.substr(0, got.find('\n'));
  EXPECT_TRUE(got == expected[0] || got == expected[1]) << got;
}

namespace {

// Whether t is among the background tasks.
bool Installed(Tavlin::Task t) {
  // The tasks form a ring, so the walk ends on coming back to NextTask, after the last task has
  // been compared too. The limit of 1000 ends it if the ring does not close there.
  Tavlin::Task s = Tavlin::NextTask;
  for (int i = 0; s != nullptr && i < 1000; ++i, s = s->next) {
    if (s == t) return true;
    if (s->next == Tavlin::NextTask) break;
  }
  return false;
}

}  // namespace

TEST_F(ClocksTest, FreeModStopsTheClockTask) {
  // FreeMod stops the task that the other tests drive through Clocks::task, so the rest runs in a
  // process of its own.
  if (TestSupport::RunInNewProcess()) return;
  // Kept because FreeMod clears Clocks::task, and the ring must still be searched for the old task
  // afterwards.
  Tavlin::Task t = Clocks::task;
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(Installed(t));
  Clocks::FreeMod();
  EXPECT_EQ(Clocks::task, nullptr);
  EXPECT_FALSE(Installed(t));
  Clocks::FreeMod();  // once stopped, nothing more
  EXPECT_EQ(Clocks::task, nullptr);
}
