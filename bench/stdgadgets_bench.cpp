// Redrawing a full-screen panel of 300 mixed standard gadgets (buttons, check
// boxes, sliders, text fields, captions and progress meters, some on models)
// as a ratio to one full-screen fill in the same run (aim: within 25x).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "bench/BenchSupport.hpp"
#include "gadgets/Display3.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "stdgadgets/ProgressMeters.hpp"
#include "stdgadgets/TextFields.hpp"

namespace {

constexpr int kGadgets = 300;

Objects::Object Make(int i) {
  static const char* const gens[] = {"BasicGadgets.NewButton", "BasicGadgets.NewCheckBox",
                                     "BasicGadgets.NewSlider", "TextFields.NewTextField",
                                     "TextFields.NewCaption",  "ProgressMeters.NewFrame"};
  Objects::Object o = Gadgets::CreateObject(gens[i % 6]);
  if (i % 6 == 3) Attributes::SetString(o, "Value", "a text field");
  if (i % 6 == 4) Attributes::SetString(o, "Value", "Caption");
  if (i % 6 == 5) Attributes::SetInt(o, "Value", i % 100);
  if (i % 12 == 1) {
    Objects::Object m = Gadgets::CreateObject("BasicGadgets.NewInteger");
    Links::SetLink(o, "Model", m);
  }
  return o;
}

// A panel as large as the screen, its gadgets in rows from the top.
Panels::Panel FullPanel() {
  Panels::NewPanel();
  auto* P = AS<Panels::Panel>(Objects::NewObj);
  P->X = 0;
  P->Y = 0;
  P->W = Display::Width;
  P->H = Display::Height;
  int u = 4, v = -4, rowH = 0;
  for (int i = 0; i < kGadgets; ++i) {
    auto* F = AS<Display::Frame>(Make(i));
    if (F == nullptr) continue;
    if (u + F->W + 4 > P->W) {
      u = 4;
      v -= rowH + 4;
      rowH = 0;
    }
    F->slink = nullptr;
    P->methods->InsertFrames(P, static_cast<INTEGER>(u), static_cast<INTEGER>(v - F->H), F);
    u += F->W + 4;
    if (F->H > rowH) rowH = F->H;
  }
  return P;
}

void RedrawPanel(benchmark::State& state) {
  Panels::Panel P = FullPanel();
  int children = 0;
  for (Display::Frame c = P->dsc; c != nullptr; c = c->next) ++children;
  int col = 0;
  Bench::Report(
      state,
      Bench::Alternate(
          state,
          [&] {
            Display::DisplayMsg D{};
            D.device = Display::screen;
            D.id = Display::full;
            D.F = nullptr;
            D.res = -1;
            P->handle(P, D);
          },
          [&] { Display::ReplConst(col++ & 0xFF, 0, 0, Display::Width, Display::Height, Display::replace); }),
      "panel_us", "fill_us", 1e6);
  state.counters["gadgets"] = children;
}

}  // namespace

BENCHMARK(RedrawPanel)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  // The viewer system is up and every module known by name, as in the
  // program: gadgets reach modules such as System and PSPrinter through the
  // registry. The headless layer reads its script from standard input: none.
  char dir[] = "/tmp/stdgadgets-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  std::ofstream("Tavlin.Text") << "System = { InitCommands = { } }\n";
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  if (Runtime::LoadModule("Tavlin") == nullptr) return 1;
  Display::Body();
  Fonts::Body();
  Gadgets::Body();
  Panels::Body();
  BasicGadgets::Body();
  TextFields::Body();
  ProgressMeters::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  unlink("Tavlin.Text");
  rmdir(dir);
  return 0;
}
