// Benchmark of the microbial transport step (FCTRANSPORT with PELOR and TSYSO):
// mode 3 on a steady uniform flow, 100 nodes 1 m apart, depth 1 cm,
// discharge 3e-3 m^2/s, routing sub-step 10 s, rain with microbes and a
// surface source, all of it soaking in (the net lateral inflow of a steady
// uniform flow is 0), decay and exchange on.
#include <benchmark/benchmark.h>

#include <memory>

#include "microbes/transport.h"
#include "shell/run_context.h"

namespace {

std::unique_ptr<Run> uniformFlowPlane() {
  auto run = std::make_unique<Run>();
  Run& r = *run;
  const int n = 100;
  r.mic.mic_mode = 3;
  r.mic.mic_nodes = n;
  const float P[16] = {0.1f, 0.5f, 0.2f, 0.1f, 0.3f, 0.0f, 1.0f, 10.0f,
                       0.001f, 1.0f, 0.5f, 0.01f, 0.1f, 0.2f, 0.05f, 0.1f};
  for (int k = 0; k < 16; ++k) r.mic.mic_par[static_cast<std::size_t>(k)] = P[k];
  r.soil.soil_porosity = 0.45f;
  r.plane.mic_nodes = n;
  r.plane.dx = 1.0f;
  r.plane.dt_sub = 10.0f;
  for (int i = 1; i <= n; ++i) {
    const std::size_t u = static_cast<std::size_t>(i);
    r.plane.h_old[u] = r.plane.h_new[u] = 0.01f;
    r.plane.q_old[u] = r.plane.q_new[u] = r.plane.face_flux[u] = 3e-3f;
    r.plane.net_applied[u] = 0.0f;
  }
  GRID(r, 1.0f, n);
  return run;
}

void BM_TransportMode3UniformFlow(benchmark::State& state) {
  auto run = uniformFlowPlane();
  Run& r = *run;
  float time = 0.0f, c_out = 0.0f;
  const float c_up = 1e6f;
  for (auto _ : state) {
    time += 10.0f;
    FCTRANSPORT(r, time, 1e-5f, false, c_up, c_out);
    benchmark::DoNotOptimize(c_out);
  }
  const double node_steps = double(r.transport.mic_nodes) * double(r.transport.split_steps);
  state.counters["split_steps"] = double(r.transport.split_steps);
  // time per node and split step
  state.counters["per_node_step"] =
      benchmark::Counter(node_steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_TransportMode3UniformFlow);
// A fixed count of calls, for instruction counts under callgrind.
BENCHMARK(BM_TransportMode3UniformFlow)->Iterations(1000)->Name("BM_TransportMode3UniformFlow/calls:1000");

BENCHMARK_MAIN();
