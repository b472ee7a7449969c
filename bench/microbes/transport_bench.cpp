// Benchmark of the microbial transport step (the flow record, FCTRANSPORT with
// PELOR on the transport kernel and TSYSO):
// mode 3 on a steady uniform flow, 100 nodes 1 m apart, depth 1 cm,
// discharge 3e-3 m^2/s, routing sub-step 10 s, rain with microbes and a
// surface source, all of it soaking in (the net lateral inflow of a steady
// uniform flow is 0), decay and exchange on.
#include <benchmark/benchmark.h>

#include <memory>

#include "common/arrays.h"
#include "microbes/transport.h"
#include "plane/flow_record.h"
#include "platform/services.h"

namespace {

constexpr int NODES = 100;

// The transport of the plane and the flow it reads, as the plane keeps it.
struct UniformFlowPlane {
  Channels files;
  Console console;
  Services svc{files, console};
  TransportState t;
  FlowRecord flow;
  NodeArray h{}, q{}, net{}, wet{};
};

std::unique_ptr<UniformFlowPlane> uniformFlowPlane() {
  auto plane = std::make_unique<UniformFlowPlane>();
  UniformFlowPlane& r = *plane;
  MicrobialRecord mic;
  mic.mic_mode = 3;
  mic.mic_nodes = NODES;
  const float P[16] = {0.1f, 0.5f, 0.2f, 0.1f, 0.3f, 0.0f, 1.0f, 10.0f,
                       0.001f, 1.0f, 0.5f, 0.01f, 0.1f, 0.2f, 0.05f, 0.1f};
  for (int k = 0; k < 16; ++k) mic.mic_par[static_cast<std::size_t>(k)] = P[k];
  for (int i = 1; i <= NODES; ++i) {
    const std::size_t u = static_cast<std::size_t>(i);
    r.h[u] = 0.01f;
    r.q[u] = 3e-3f;
    r.net[u] = 0.0f;
  }
  GRID(r.t, mic, 1.0f, NODES, r.svc);
  return plane;
}

void BM_TransportMode3UniformFlow(benchmark::State& state) {
  auto plane = uniformFlowPlane();
  UniformFlowPlane& r = *plane;
  const SweepFlow swept{.h_old = r.h,
                        .h_new = r.h,
                        .face_flux = r.q,
                        .net_applied = r.net,
                        .wet_frac = r.wet,
                        .dt = 10.0f,
                        .dx = 1.0f,
                        .per_metre = 1.0f,
                        .rain_rate = 1e-5f,
                        .rain_on_wetted = false};
  MicrobialStepIn in{.time = 0.0f, .rain_rate = 1e-5f, .c_up = 1e6f, .porosity = 0.45f, .element_id = 0};
  float c_out = 0.0f;
  for (auto _ : state) {
    in.time += 10.0f;
    publishFlow(r.flow, swept, r.t.mic_nodes);
    FCTRANSPORT(r.t, r.flow, in, c_out, r.svc);
    benchmark::DoNotOptimize(c_out);
  }
  const double node_steps = double(r.t.mic_nodes) * double(r.t.split_steps);
  state.counters["split_steps"] = double(r.t.split_steps);
  // time per node and split step
  state.counters["per_node_step"] =
      benchmark::Counter(node_steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_TransportMode3UniformFlow);
// A fixed count of calls, for instruction counts under callgrind.
BENCHMARK(BM_TransportMode3UniformFlow)->Iterations(1000)->Name("BM_TransportMode3UniformFlow/calls:1000");

BENCHMARK_MAIN();
