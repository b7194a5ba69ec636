// Box pushing: one step of the man on a 19 x 11 level, with the cells and the
// moves box it redraws, as a ratio to redrawing the whole frame (aim: within
// a twentieth).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "tests/ShownFrame.hpp"
#include "bench/BenchSupport.hpp"
#include "gadgets/Display3.hpp"
#include "games/Sokoban.hpp"
#include "kernel/Files.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TavlinKeys.hpp"

namespace {

Sokoban::Frame shown = nullptr;

// The frame's view: every broadcast reaches the one frame, as it would in
// its viewer.
void ToShown(Display::FrameMsg& M) {
  if (shown != nullptr) shown->handle(shown, M);
}

// A level file of one level: 19 columns and 11 rows, walls around a floor
// with the man in the middle.
void WriteLevel() {
  constexpr int kCols = 19, kRows = 11;
  std::string b = {char(1), 0, char(kCols), 0, char(kRows), 0};
  for (int x = 0; x < kCols; ++x)
    for (int y = 0; y < kRows; ++y) {
      bool edge = x == 0 || y == 0 || x == kCols - 1 || y == kRows - 1;
      b += char(edge ? Sokoban::wall : x == 9 && y == 5 ? Sokoban::man : (x + y) % 7 == 0 ? Sokoban::park : Sokoban::floor);
    }
  b += std::string({char(2), 0, 0, 0});
  std::FILE* f = std::fopen("Sokoban.Data", "wb");
  if (f == nullptr) return;
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

Sokoban::Frame Game() {
  WriteLevel();
  Sokoban::NewFrame();
  auto* F = static_cast<Sokoban::Frame>(Objects::NewObj);
  F->running = true;
  Shown::ShowWhole(F);
  shown = F;
  Display::Broadcast = &ToShown;
  return F;
}

void Redraw(Sokoban::Frame F) {
  Display::DisplayMsg M{};
  M.device = Display::screen;
  M.id = Display::full;
  M.F = F;
  M.res = -1;
  Objects::Stamp(M);
  F->handle(F, M);
}

void StepAgainstRedraw(benchmark::State& state) {
  Sokoban::Frame F = Game();
  bool left = true;
  Bench::Report(state,
                Bench::Alternate(
                    state,
                    [&] {
                      Sokoban::MoveMan(F, CHAR(left ? Tavlin::keyLeft : Tavlin::keyRight));
                      left = !left;
                    },
                    [&] { Redraw(F); }),
                "step_us", "redraw_us", 1e6);
  Sokoban::StopTask(F);
}

}  // namespace

BENCHMARK(StepAgainstRedraw)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  char dir[] = "/tmp/sokoban_benchXXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  Sokoban::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  unlink("Sokoban.Data");
  if (chdir("/") == 0) rmdir(dir);
  return 0;
}
