// Benchmark of the fixed-column edits and their rounding: 1024 floats spread
// evenly in magnitude over 1e-6 to 1e6, both signs, as the output tables hold
// them; the rounding from the short expansion against the exact one it falls
// back to.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "format/format.h"
#include "format/rounding.h"

namespace {

const std::vector<float>& values() {
  static const std::vector<float> v = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> exponent(-6.0f, 6.0f);
    std::vector<float> r(1024);
    for (std::size_t k = 0; k < r.size(); ++k) r[k] = (k % 2 ? -1.0f : 1.0f) * std::pow(10.0f, exponent(rng));
    return r;
  }();
  return v;
}

template <Rounded (*round)(double, int)>
void BM_Round(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  for (auto _ : state)
    for (float x : values()) benchmark::DoNotOptimize(round(std::fabs(static_cast<double>(x)), d));
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(values().size()));
}
BENCHMARK_TEMPLATE(BM_Round, roundDecimals)->Arg(4);
BENCHMARK_TEMPLATE(BM_Round, roundDecimalsExact)->Arg(4);
BENCHMARK_TEMPLATE(BM_Round, roundSignificant)->Arg(6);
BENCHMARK_TEMPLATE(BM_Round, roundSignificantExact)->Arg(6);

// One edit of every value, into a line that is cleared as a writer's would be.
template <void (*put)(std::string&, float, int, int)>
void BM_Put(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), d = static_cast<int>(state.range(1));
  std::string line;
  for (auto _ : state)
    for (float x : values()) {
      line.clear();
      put(line, x, w, d);
      benchmark::DoNotOptimize(line.data());
    }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(values().size()));
}
BENCHMARK_TEMPLATE(BM_Put, putF)->Args({10, 4});
BENCHMARK_TEMPLATE(BM_Put, putE)->Args({12, 4});
BENCHMARK_TEMPLATE(BM_Put, putG)->Args({14, 6});

}  // namespace

BENCHMARK_MAIN();
