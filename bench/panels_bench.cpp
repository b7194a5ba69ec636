// Panels:
// - moving one child among 200 overlapping opaque ones, as a ratio to
//   redrawing the whole panel in the same run (aim: within a quarter). The
//   move redraws the child, what it uncovered and what lies in front of it;
//   the whole redraw paints the background and every child once;
// - inserting 4,000 buttons one at a time in rows, as a library view does:
//   the time per child against that of inserting 400 in the same run (aim:
//   within 2x), so that what grows with the number of children shows;
// - rebuilding every child's mask of a panel whose children are copies of
//   one box on one place (as copying a selection onto itself leaves them),
//   and of one whose children are scattered over it, as densely and as many
//   on a row at every size: the time per child at 20,000 children against
//   that at 1,000 (aim: within 2x);
// - taking every other child of the back half away at once, by the time per
//   child taken at 20,000 children against that at 1,000 (aim: within 2x);
// - nudging every other child of the back half of a shown panel, per child
//   at 8,000 children against 1,000 (aim: within 2x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "bench/BenchSupport.hpp"
#include "gadgets/Gadgets.hpp"
#include "gadgets/Panels.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "tests/ShownFrame.hpp"
#include "texts/MenuViewers.hpp"
#include "texts/Tavlin.hpp"
#include "texts/TextFrames.hpp"
#include "texts/Viewers.hpp"

namespace {

constexpr int kChildren = 200;
constexpr INTEGER kW = 60, kH = 40;

void BoxHandler(Objects::Object obj, Objects::ObjMsg& M) {
  auto* F = static_cast<Gadgets::Frame>(obj);
  if (auto* D = AS<Display::DisplayMsg*>(&M);
      D != nullptr && D->res < 0 && D->device == Display::screen && (D->F == nullptr || D->F == F)) {
    INTEGER x = INTEGER(D->x + F->X), y = INTEGER(D->y + F->Y);
    Display3::Mask R = nullptr;
    Gadgets::MakeMask(F, x, y, D->dlink, R);
    if (D->id == Display::area && D->F == F)
      Display3::AdjustMask(R, INTEGER(x + D->u), INTEGER(y + F->H - 1 + D->v), D->w, D->h);
    Display3::ReplConst(R, LONGINT(F->ref & 0xFF), x, y, F->W, F->H, Display::replace);
    return;
  }
  Gadgets::framehandle(obj, M);
}

// A panel over the whole screen with children scattered over it, overlapping.
Panels::Panel Crowd() {
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  P->W = Display::Width;
  P->H = Display::Height;
  uint32_t r = 4321;
  for (int i = 0; i < kChildren; ++i) {
    r = r * 1103515245u + 12345u;
    auto* f = new Gadgets::FrameDesc();
    f->handle = &BoxHandler;
    f->W = kW;
    f->H = kH;
    f->ref = INTEGER(16 + i % 200);
    f->slink = nullptr;
    INTEGER u = INTEGER((r >> 8) % uint32_t(P->W - kW - 8) + 4);
    INTEGER v = INTEGER(-int((r >> 20) % uint32_t(P->H - kH - 8)) - kH - 4);
    P->methods->InsertFrames(P, u, v, f);
  }
  return P;
}

void Redraw(Panels::Panel P) {
  Display::DisplayMsg D{};
  D.device = Display::screen;
  D.id = Display::full;
  D.F = P;
  D.res = -1;
  P->handle(P, D);
}

void MoveChildAmongOverlapping(benchmark::State& state) {
  Panels::Panel P = Crowd();
  Redraw(P);
  Display::Frame c = P->dsc;
  for (int i = 0; i < kChildren / 2; ++i) c = c->next;
  INTEGER step = 3;
  Bench::Report(
      state,
      Bench::Alternate(
          state,
          [&] {
            Display::ModifyMsg M{};
            Objects::Stamp(M);
            M.F = c;
            M.id = Display::move;
            M.mode = Display::display;
            M.dX = step;
            M.dY = INTEGER(-step);
            M.X = INTEGER(c->X + step);
            M.Y = INTEGER(c->Y - step);
            M.W = c->W;
            M.H = c->H;
            M.res = -1;
            P->handle(P, M);
            step = INTEGER(-step);
          },
          [&] { Redraw(P); }),
      "move_us", "redraw_us", 1e6);
}

// Seconds to insert n buttons one at a time into a new panel, in rows.
double InsertRows(int n) {
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  P->W = 400;
  P->H = INTEGER(std::min(20 * n + 10, 32000));
  auto t0 = Bench::Clock::now();
  for (int i = 0; i < n; ++i) {
    BasicGadgets::NewButton();
    auto* b = static_cast<Gadgets::Frame>(Objects::NewObj);
    b->W = 80;
    b->H = 18;
    P->methods->InsertFrames(P, INTEGER(10 + (i % 4) * 90), INTEGER(-20 - 20 * (i / 4) % 30000), b);
  }
  return Bench::Seconds(t0, Bench::Clock::now());
}

void InsertManyChildren(benchmark::State& state) { Bench::PerUnit(state, 400, 4000, "child", InsertRows); }

// A panel of n boxes, all at once, without masks; scattered spreads them
// over a panel that grows with them, else they are copies on one place
// with a few others about them.
Panels::Panel Boxes(int n, bool scattered) {
  Panels::NewPanel();
  auto* P = static_cast<Panels::Panel>(Objects::NewObj);
  // As many children on every row: the panel grows in height alone.
  int wide = scattered ? 4000 : 400, high = scattered ? std::clamp(n * 2 / 5, 100, 8000) : 400;
  P->W = INTEGER(wide);
  P->H = INTEGER(high);
  uint32_t r = 99;
  Objects::Object list = nullptr;
  for (int i = 0; i < n; ++i) {
    r = r * 1103515245u + 12345u;
    auto* f = new Gadgets::FrameDesc();
    f->handle = &BoxHandler;
    f->W = 30;
    f->H = 20;
    bool about = !scattered && i % 200 == 0;  // one in 200 of the copies lies elsewhere
    if (scattered || about) {
      f->X = INTEGER((r >> 8) % uint32_t(wide - 30));
      f->Y = INTEGER(-int((r >> 4) % uint32_t(high - 20)) - 20);
      if (i % 3 == 0) f->state = SETOF(Gadgets::transparent);
    } else {
      f->X = 100;
      f->Y = -100;
    }
    f->slink = list;
    list = f;
  }
  P->methods->InsertFrames(P, 0, INTEGER(1 - high), list);
  return P;
}

// Seconds to give every child of a panel of n boxes its mask.
double RebuildMasks(int n, bool scattered) {
  Panels::Panel P = Boxes(n, scattered);
  auto t0 = Bench::Clock::now();
  Shown::ShowWhole(P);
  return Bench::Seconds(t0, Bench::Clock::now());
}

void RebuildMasksOfCopies(benchmark::State& state) {
  Bench::PerUnit(state, 1000, 20000, "child", [](int n) { return RebuildMasks(n, false); });
}

void RebuildMasksOfScattered(benchmark::State& state) {
  Bench::PerUnit(state, 1000, 20000, "child", [](int n) { return RebuildMasks(n, true); });
}

// Every other child of the back half of a panel of n children, linked by
// slink as a selection is; their number in *count.
Objects::Object BackHalfEveryOther(Panels::Panel P, int n, int* count = nullptr) {
  Objects::Object list = nullptr, last = nullptr;
  int i = 0, k = 0;
  for (Display::Frame c = P->dsc; c != nullptr; c = c->next, ++i) {
    if (i < n / 2 || i % 2 != 0) continue;
    c->slink = nullptr;
    if (last == nullptr) list = c;
    else last->slink = c;
    last = c;
    ++k;
  }
  if (count != nullptr) *count = k;
  return list;
}

// Seconds to take every other child of the back half of a panel of n
// copies away, as deleting a selection does.
double RemoveSpread(int n) {
  Panels::Panel P = Boxes(n, false);
  Objects::Object list = BackHalfEveryOther(P, n);
  auto t0 = Bench::Clock::now();
  P->methods->RemoveFrames(P, static_cast<Display::Frame>(list));
  return Bench::Seconds(t0, Bench::Clock::now());
}

void RemoveManyChildren(benchmark::State& state) { Bench::PerUnit(state, 1000, 20000, "child", RemoveSpread); }

// Seconds to nudge every other child of the back half of a shown panel of
// n copies one pixel right, as an arrow key does with the selection.
double NudgeSpread(int n) {
  Panels::Panel P = Boxes(n, false);
  MenuViewers::Viewer V = MenuViewers::New(TextFrames::NewMenu("Panel", ""), P, TextFrames::menuH, 0, Display::Height);
  int count = 0;
  Objects::Object list = BackHalfEveryOther(P, n, &count);
  auto t0 = Bench::Clock::now();
  Panels::TranslateChildren(P, list, INTEGER(count), 1, 0);
  double t = Bench::Seconds(t0, Bench::Clock::now());
  Viewers::Close(V);
  return t;
}

void NudgeManyChildren(benchmark::State& state) { Bench::PerUnit(state, 1000, 8000, "child", NudgeSpread); }

}  // namespace

BENCHMARK(MoveChildAmongOverlapping)->Unit(benchmark::kMicrosecond);
BENCHMARK(InsertManyChildren)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(RebuildMasksOfCopies)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RebuildMasksOfScattered)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RemoveManyChildren)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(NudgeManyChildren)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  Panels::Body();
  BasicGadgets::Body();
  TextFrames::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
