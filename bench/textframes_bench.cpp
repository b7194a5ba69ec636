// Typing into a full text viewer, redrawing a screen full of text viewers,
// and scrolling through a text of 100,000 lines page by page, each reported
// as a ratio to filling the whole screen with Display.ReplConst in the same
// run ("ratio": how many screen fills one edit, redraw or page costs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"

namespace {

using Clock = std::chrono::steady_clock;

Texts::Text MakeText(int lines) {
  Texts::Text T = new Texts::TextDesc();
  Texts::Open(T, "");
  Texts::Writer W;
  Texts::OpenWriter(W);
  for (int i = 0; i < lines; ++i) {
    Texts::WriteString(W, "Line ");
    Texts::WriteInt(W, i, 6);
    Texts::WriteString(W, " of a text that fills the frames with ordinary words, System.Open x.Text");
    Texts::WriteLn(W);
    if (W.buf->len > 1 << 20) Texts::Append(T, W.buf);
  }
  Texts::Append(T, W.buf);
  return T;
}

void FillScreen() {
  static int c;
  Display::ReplConst(12 + (c++ & 1), 0, 0, Display::Width, Display::Height, Display::replace);
}

template <typename Op>
void Compare(benchmark::State& state, Op op) {
  double opTime = 0, baseTime = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    op();
    auto t1 = Clock::now();
    FillScreen();
    auto t2 = Clock::now();
    opTime += std::chrono::duration<double>(t1 - t0).count();
    baseTime += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = baseTime > 0 ? opTime / baseTime : 0;
  state.counters["op_us"] = benchmark::Counter(opTime * 1e6 / double(state.iterations()));
  state.counters["fill_us"] = benchmark::Counter(baseTime * 1e6 / double(state.iterations()));
}

// Closes every viewer of the track at X.
void ClearTrack(INTEGER X) {
  for (;;) {
    Viewers::Viewer V = Viewers::This(X, 0);
    if (V == nullptr || V->state <= 1) return;
    Viewers::Close(V);
  }
}

void RedrawTextViewers(benchmark::State& state) {
  static bool open;
  if (!open) {
    open = true;
    Texts::Text T = MakeText(300);
    for (int i = 0; i < 3; ++i) {
      TextFrames::ShowText("Bench.Text", T, 600, 200);
      TextFrames::ShowText("Bench.Text", T, 100, 200);
    }
  }
  Compare(state, [] { Tavlin::UpdateDisplay(); });
}

void ScrollPageByPage(benchmark::State& state) {
  static Texts::Text T = MakeText(100000);
  static bool open;
  if (!open) {
    open = true;
    ClearTrack(0);
    TextFrames::ShowText("Long.Text", T, 600, 700);
  }
  TextFrames::Frame F = nullptr;
  for (int y = 0; y < Display::Height && F == nullptr; y += 10) {
    auto* V = Viewers::This(10, static_cast<INTEGER>(y));
    if (V != nullptr && V->dsc != nullptr && V->dsc->next != nullptr) {
      auto* f = dynamic_cast<TextFrames::Frame>(V->dsc->next);
      if (f != nullptr && f->text == T) F = f;
    }
  }
  if (F == nullptr) {
    state.SkipWithError("no viewer");
    return;
  }
  int lines = 0;
  for (TextFrames::Line L = F->trailer->next; L != F->trailer; L = L->next) ++lines;
  state.counters["lines_per_page"] = lines;
  state.counters["frame_h"] = F->H;
  Compare(state, [&] {
    LONGINT next = F->org;
    for (TextFrames::Line L = F->trailer->next; L != F->trailer; L = L->next) next += L->len;
    TextFrames::Show(F, next >= T->len ? 0 : next);
  });
}

// The frame of the viewer in the user track that shows T, opened when there is none.
TextFrames::Frame UserFrame(Texts::Text T) {
  for (int y = 0; y < Display::Height; y += 10) {
    auto* V = Viewers::This(10, static_cast<INTEGER>(y));
    if (V != nullptr && V->dsc != nullptr && V->dsc->next != nullptr) {
      auto* f = dynamic_cast<TextFrames::Frame>(V->dsc->next);
      if (f != nullptr && f->text == T) return f;
    }
  }
  ClearTrack(0);
  TextFrames::ShowText("Edit.Text", T, 600, 700);
  return UserFrame(T);
}

// Character ch typed in the middle of a full frame and taken back again.
void TypeAndTakeBack(benchmark::State& state, CHAR ch) {
  static Texts::Text T = MakeText(1000);
  TextFrames::Frame F = UserFrame(T);
  LONGINT pos = F->org + 20 * 92 + 40;
  Texts::Writer W;
  Texts::OpenWriter(W);
  Compare(state, [&] {
    Texts::Write(W, ch);
    Texts::Insert(T, pos, W.buf);
    Texts::Delete(T, pos, pos + 1);
  });
}

// Two updates that each redraw one line from the changed position on.
void TypeInTheMiddle(benchmark::State& state) { TypeAndTakeBack(state, 'x'); }

// A line end: the lines below move down and up by one block copy each.
void SplitALine(benchmark::State& state) { TypeAndTakeBack(state, 0x0D); }

}  // namespace

BENCHMARK(TypeInTheMiddle)->Unit(benchmark::kMicrosecond);
BENCHMARK(SplitALine)->Unit(benchmark::kMicrosecond);
BENCHMARK(RedrawTextViewers)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollPageByPage)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  TextFrames::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
