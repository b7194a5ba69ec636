// What the benchmarks share: timing an operation against a baseline measured
// in the same run and reporting the ratio of the two.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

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

// Runs work(few) and work(many), each returning its seconds for that many
// units, once per iteration, and reports "ratio", the time per unit of many
// over that of few (1 where the cost of a unit does not grow with their
// number), and both times per unit in microseconds as "us_per_<unit>_<n>".
template <typename Work>
void PerUnit(benchmark::State& state, int few, int many, const char* unit, Work work) {
  double tFew = 0, tMany = 0;
  for (auto _ : state) {
    tFew += work(few);
    tMany += work(many);
  }
  double n = double(state.iterations());
  state.counters["ratio"] = tFew > 0 ? (tMany / many) / (tFew / few) : 0;
  std::string name = std::string("us_per_") + unit + "_";
  state.counters[name + std::to_string(few)] = tFew * 1e6 / (few * n);
  state.counters[name + std::to_string(many)] = tMany * 1e6 / (many * n);
}

}  // namespace Bench
