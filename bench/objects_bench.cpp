// Libraries of named objects: the time per object of loading a library of
// 20,000 buttons, each found by its name and read in, against that of a
// library of 1,000 in the same run ("ratio", aim: within 2x). The yardstick
// is the same work on the small library, so what grows with the library's
// size shows as a ratio above 1.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/BenchSupport.hpp"
#include "kernel/Objects.hpp"
#include "kernel/Runtime.hpp"
#include "kernel/Startup.hpp"
#include "stdgadgets/BasicGadgets.hpp"
#include "texts/Tavlin.hpp"

namespace {

using Bench::Clock;
using Bench::Seconds;

std::string LibName(int n) { return "Named" + std::to_string(n) + ".Lib"; }
std::string ObjName(int i) { return "Button" + std::to_string(i); }

// Stores a library of n named buttons.
void MakeLibrary(int n) {
  Objects::Library L = Objects::NewLibrary();
  COPY(LibName(n).c_str(), L->name);
  for (int i = 0; i < n; ++i) {
    BasicGadgets::NewButton();
    Objects::Object o = Objects::NewObj;
    INTEGER ref = 0;
    L->GenRef(L, ref);
    L->PutObj(L, ref, o);
    Objects::PutName(L->dict, ref, ObjName(i).c_str());
  }
  L->Store(L);
}

// Seconds to load the library of n and read every object in by its name.
double Load(int n) {
  std::string name = LibName(n);
  Objects::FreeLibrary(name.c_str());
  auto t0 = Clock::now();
  Objects::Library L = Objects::ThisLibrary(name.c_str());
  int found = 0;
  for (int i = 0; L != nullptr && i < n; ++i) {
    INTEGER ref = -1;
    Objects::GetRef(L->dict, ObjName(i).c_str(), ref);
    Objects::Object o = nullptr;
    L->GetObj(L, ref, o);
    char back[32];
    if (o != nullptr) Objects::GetName(L->dict, o->ref, back);
    found += o != nullptr;
  }
  auto t1 = Clock::now();
  if (found != n) std::fprintf(stderr, "%d of %d objects found\n", found, n);
  return Seconds(t0, t1);
}

constexpr int kSmall = 1000, kLarge = 20000;

void LoadNamedObjects(benchmark::State& state) {
  MakeLibrary(kSmall);
  MakeLibrary(kLarge);
  Bench::PerUnit(state, kSmall, kLarge, "object", Load);
}

}  // namespace

BENCHMARK(LoadNamedObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  GC_INIT();
  COPY(TAVLIN_HEADLESS_DIR, Runtime::appDir);
  char dir[] = "/tmp/objects-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  Startup::RegisterModules();
  Tavlin::Body();
  BasicGadgets::Body();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int n : {kSmall, kLarge}) unlink(LibName(n).c_str());
  rmdir(dir);
  return 0;
}
