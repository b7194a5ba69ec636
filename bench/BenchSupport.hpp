// What the benchmarks share: timing an operation against a baseline measured
// in the same run and reporting the ratio of the two.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace Bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The total seconds of the operation and of its baseline.
struct Times {
  double op = 0, base = 0;
};

// Runs op and base alternately once per iteration, timing each.
template <typename Op, typename Base>
Times Alternate(benchmark::State& state, Op op, Base base) {
  Times t;
  for (auto _ : state) {
    auto t0 = Clock::now();
    op();
    auto t1 = Clock::now();
    base();
    auto t2 = Clock::now();
    t.op += Seconds(t0, t1);
    t.base += Seconds(t1, t2);
  }
  return t;
}

// Reports "ratio", op's time over base's, and both times per iteration in
// the unit that scale gives (1e6 for microseconds) under the given names.
inline void Report(benchmark::State& state, const Times& t, const char* opName, const char* baseName,
                   double scale) {
  double n = double(state.iterations());
  state.counters["ratio"] = t.base > 0 ? t.op / t.base : 0;
  state.counters[opName] = t.op * scale / n;
  state.counters[baseName] = t.base * scale / n;
}

}  // namespace Bench
