// Text gadgets measured against a full-screen fill timed in the same run
// ("ratio": how many times longer the real path takes than a memset of the
// whole frame buffer). The text has 100,000 lines, a paragraph style every
// 50 lines and several fonts, shown in a gadget as large as the user track.
// Typing times a key and its backspace together ("ratio"); "key_ratio" is
// one of them against one fill. "vs_1000" is a keystroke near the end over
// the same keystroke in a text of 1,000 lines, measured earlier in the run.
// "vs_80" is a keystroke at the start of a line of 100,000 characters (one
// with lines below it, and a text that is that one paragraph alone) over one
// at the start of a line of 80 characters, measured earlier in the run (aim:
// within 2x). "ScrollAgainstARedraw" scrolls the 100,000-line text by a
// line or by a page, down and back up, against two full redraws of the same
// frame at the same origins ("ratio": a scroll over a redraw of the frame).
// "LineInsertedAndDeletedAgainstARedraw" puts a line in the middle of the
// frame and takes it out (the lines below move down and up) against the same
// two redraws.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/BenchSupport.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "tests/ShownFrame.hpp"
#include "textgadgets/TextGadgets.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Viewers.hpp"

namespace {

namespace TG0 = TextGadgets0;

void MemsetScreen() {
  static int c;
  Displays::Display d = Display::disp;
  std::memset(d->fb, 0x40 + (c++ & 1), size_t(d->width) * size_t(d->height) * size_t(d->format));
  benchmark::ClobberMemory();
}

template <typename Op>
void CompareWithMemset(benchmark::State& state, Op op) {
  Bench::Report(state, Bench::Alternate(state, op, MemsetScreen), "op_us", "memset_us", 1e6);
}

Texts::Text StyledText(int lines) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  Fonts::Font fonts[] = {Fonts::Default, Fonts::This("Tavlin12b.Scn.Fnt"), Fonts::This("Tavlin10i.Scn.Fnt")};
  for (int i = 0; i < lines; ++i) {
    if (i % 50 == 0) {
      TextGadgets::Style S = TextGadgets::newStyle();
      S->width = 560;
      S->W = 560;
      S->mode = i % 100 == 0 ? SETOF(TextGadgets::flushLeft) : SETOF(TextGadgets::flushLeft) | SETOF(TextGadgets::block);
      Texts::WriteObj(W, S);
    }
    Texts::SetFont(W, fonts[i % 3]);
    Texts::WriteString(W, "Line ");
    Texts::WriteInt(W, i, 6);
    Texts::SetFont(W, Fonts::Default);
    Texts::WriteString(W, " of a styled text with words in several fonts, System.Open x.Text");
    Texts::WriteLn(W);
    if (W.buf->len > 1 << 20) Texts::Append(T, W.buf);
  }
  Texts::Append(T, W.buf);
  return T;
}

TextGadgets::Frame shown;

// T alone in the user track in a gadget as large as the track.
TextGadgets::Frame ShowAlone(Texts::Text T) {
  if (shown != nullptr && shown->text == T) return shown;
  for (;;) {
    Viewers::Viewer V = Viewers::This(0, 0);
    if (V == nullptr || V->state <= 1) break;
    Viewers::Close(V);
  }
  auto* F = new TextGadgets::FrameDesc;
  TextGadgets::Init(F, T, false);
  MenuViewers::New(TextFrames::NewMenu("Bench.Text", ""), F, TextFrames::menuH, 0, Display::Height);
  shown = F;
  return F;
}

void Key(CHAR ch) {
  Tavlin::InputMsg M{};
  M.F = nullptr;
  M.id = Tavlin::consume;
  M.ch = ch;
  M.fnt = Tavlin::CurFnt;
  M.col = Tavlin::CurCol;
  M.voff = Tavlin::CurOff;
  M.res = -32768;
  Display::Broadcast(M);
}

Texts::Text big, small;
double keyNearEnd1000 = 0;

// A character typed and taken back near the end of T.
void TypeNearEnd(benchmark::State& state, Texts::Text T, double compare) {
  TextGadgets::Frame F = ShowAlone(T);
  LONGINT pos = TG0::LinesUp(T, T->len, 20);
  TG0::ScrollTo(F, TG0::LinesUp(T, pos, 5));
  Tavlin::Defocus();
  TG0::SetCaret(F, pos + 10);
  CompareWithMemset(state, [] {
    Key('x');
    Key(0x08);
  });
  double perKey = state.counters["op_us"] / 2e6;
  state.counters["per_key_us"] = perKey * 1e6;
  state.counters["key_ratio"] = state.counters["ratio"] / 2;  // one key against one fill
  if (compare > 0) state.counters["vs_1000"] = perKey / compare;
  if (compare == 0) keyNearEnd1000 = perKey;
}

void TypeNearTheEndOf1000Lines(benchmark::State& state) { TypeNearEnd(state, small, 0); }
void TypeNearTheEndOf100000Lines(benchmark::State& state) { TypeNearEnd(state, big, keyNearEnd1000); }

void ScrollOnePage(benchmark::State& state) {
  TextGadgets::Frame F = ShowAlone(big);
  TG0::ScrollTo(F, TG0::LinesUp(big, big->len / 2, 0));
  CompareWithMemset(state, [F] {
    LONGINT org = F->org;
    TG0::Line L = F->lines->next;
    while (L->next != F->lines) {
      org += L->len;
      L = L->next;
    }
    TG0::ScrollTo(F, org);
    if (F->lines->next->eot) TG0::ScrollTo(F, 0);
  });
}

// Redraws F whole, as when its viewer is drawn again.
void RedrawWhole(TextGadgets::Frame F) { Shown::Redraw(F); }

// The origin range(0) lines below F's (0: a page, the first line not
// wholly shown).
LONGINT Below(TextGadgets::Frame F, int lines) {
  LONGINT org = F->org;
  TG0::Line L = F->lines->next;
  for (int i = 0; L->next != F->lines && (lines == 0 || i < lines); ++i) {
    org += L->len;
    L = L->next;
  }
  return org;
}

// The text scrolled down by a line or a page and back up, against a full
// redraw of the frame after each of the two scrolls.
void ScrollAgainstARedraw(benchmark::State& state) {
  TextGadgets::Frame F = ShowAlone(big);
  LONGINT mid = TG0::LinesUp(big, big->len / 2, 0);
  TG0::ScrollTo(F, mid);
  LONGINT down = Below(F, int(state.range(0)));
  Bench::Report(state, Bench::Alternate(state, [F, down, mid] {
    TG0::ScrollTo(F, down);
    TG0::ScrollTo(F, mid);
  }, [F] {
    RedrawWhole(F);
    RedrawWhole(F);
  }), "scroll_us", "redraw_us", 1e6 / 2);
}

// A line put in and taken out again in the middle of the shown text,
// against a full redraw of the frame after each of the two changes.
void LineInsertedAndDeletedAgainstARedraw(benchmark::State& state) {
  TextGadgets::Frame F = ShowAlone(big);
  TG0::ScrollTo(F, TG0::LinesUp(big, big->len / 2, 0));
  LONGINT at = Below(F, 20);
  Texts::Writer W;
  Texts::OpenWriter(W);
  Bench::Report(state, Bench::Alternate(state, [&W, at] {
    Texts::WriteString(W, "a line put in\r");
    Texts::Insert(big, at, W.buf);
    Texts::Delete(big, at, at + 14);
  }, [F] {
    RedrawWhole(F);
    RedrawWhole(F);
  }), "change_us", "redraw_us", 1e6 / 2);
}

// A text of a line of n characters of words of mixed lengths, as in prose
// (drawn from seed), then (unless alone) a line end and lines below.
Texts::Text LineText(LONGINT n, bool alone, uint32_t seed) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  std::string words;
  uint32_t r = seed;
  while (LONGINT(words.size()) < n) {
    r = r * 1103515245u + 12345u;
    words += std::string(1 + (r >> 16) % 11, char('a' + (r >> 8) % 26)) + " ";
  }
  words.resize(size_t(n));
  Texts::WriteString(W, words.c_str());
  for (int i = 0; !alone && i < 40; ++i) {
    Texts::WriteLn(W);
    Texts::WriteString(W, "a line below the long one");
  }
  Texts::Append(T, W.buf);
  return T;
}

double keyAtStart80 = 0;
constexpr int kSeeds = 8;
Texts::Text lineTexts[kSeeds];

// A character typed and taken back at the start of a line of range(0)
// characters, with lines below it (range(1) 0) or alone in its text, in
// texts of kSeeds different lines in turn: how much of a paragraph a
// character at its start moves on to the lines below depends on the slack
// of its first lines. Yardstick: a full-screen fill.
void TypeAtTheStartOfALine(benchmark::State& state) {
  LONGINT n = LONGINT(state.range(0));
  for (int i = 0; i < kSeeds; ++i) lineTexts[i] = LineText(n, state.range(1) != 0, uint32_t(12345 + 7919 * i));
  // The texts of the run before are garbage now: collected here, not in
  // the middle of a keystroke (a collection of the whole heap takes
  // milliseconds, more than the keystrokes of a run together).
  GC_gcollect();
  Bench::Times t;
  for (auto _ : state) {
    for (Texts::Text T : lineTexts) {
      TextGadgets::Frame F = ShowAlone(T);
      Tavlin::Defocus();
      TG0::SetCaret(F, 0);
      auto t0 = Bench::Clock::now();
      Key('x');
      Key(0x08);
      auto t1 = Bench::Clock::now();
      MemsetScreen();
      auto t2 = Bench::Clock::now();
      t.op += Bench::Seconds(t0, t1);
      t.base += Bench::Seconds(t1, t2);
    }
  }
  Bench::Report(state, t, "op_us", "memset_us", 1e6 / kSeeds);
  double perKey = t.op / (2.0 * kSeeds * double(state.iterations()));
  state.counters["per_key_us"] = perKey * 1e6;
  if (n == 80 && state.range(1) == 0) keyAtStart80 = perKey;
  else if (keyAtStart80 > 0) state.counters["vs_80"] = perKey / keyAtStart80;
  for (Texts::Text& T : lineTexts) T = nullptr;
}

}  // namespace

BENCHMARK(TypeAtTheStartOfALine)
    ->Args({80, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->ArgNames({"chars", "alone"})
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(TypeNearTheEndOf1000Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(TypeNearTheEndOf100000Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollOnePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollAgainstARedraw)->Arg(1)->Arg(0)->ArgName("lines")->Unit(benchmark::kMicrosecond);
BENCHMARK(LineInsertedAndDeletedAgainstARedraw)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  TextGadgets::Body();
  small = StyledText(1000);
  big = StyledText(100000);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
