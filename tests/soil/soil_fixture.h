// A soil under test: an element block with soil keys (file units: mm/h, mm),
// read by INFL0 into slot 1, then driven interval by interval through INFILT.
// The fixture holds only what the soil reads and writes: its state, the
// block, the run's settings it is given, the step's node arrays and the
// services (files in a temporary directory, the console on a string).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "input/reader.h"
#include "platform/channels.h"
#include "platform/console.h"
#include "platform/services.h"
#include "platform/stop.h"
#include "soil/infilt.h"
#include "soil/node_work.h"
#include "soil/soil_state.h"
#include "tests/support/test_support.h"

namespace soil_test {

constexpr float MMH = 1.0f / 3600000.0f;  // 1 mm/h in m/s
constexpr float MM = 0.001f;              // 1 mm in m

// The services of a soil under test: its files live in a temporary
// directory, its console writes to a string.
struct SoilServices {
  testing_support::TempDir dir;
  Channels files;
  std::istringstream in;
  std::ostringstream out;
  Console console;
  Services svc{files, console};
  SoilServices() {
    files.dir = dir.path;
    console.in = &in;
    console.out = &out;
  }
  std::string consoleText() const { return out.str(); }
};

// Console text of a fatal stop, or "" when the call returned.
template <class F>
std::string stopText(SoilServices& io, F&& f) {
  try {
    f();
  } catch (const RunStop&) {
    return io.consoleText();
  }
  return "";
}

struct SoilRun {
  SoilServices io;
  SoilState soil;
  BlockText block;
  // The run's settings the soil is given (file units as the element block has them).
  int units;
  float depth_per_length;
  std::string depth_label;
  float api_length;            // [m or ft]; <= 0: the API option is off
  float mult_ks = 1.0f, mult_g = 1.0f, mult_cv = 1.0f;
  // The element's diagnostics flag and the time step the intervals belong to.
  bool diagnostics = false;
  bool last_step = false;
  float area = 100.0f;         // element area for the diagnostics' net infiltration
  NodeArray wet{}, depth{}, net{}, rate{};
  NodeWork last;               // working values of node interval N after the latest interval
  int nodes;

  // keys: the lines of the element block; api_mm < 0: API option off.
  explicit SoilRun(const std::string& keys, int n = 2, float api_mm = -1.0f, int unit_system = 1)
      : units(unit_system),
        depth_per_length(unit_system == 1 ? 1000.0f : 12.0f),
        depth_label(unit_system == 1 ? "mm" : "in"),
        api_length(api_mm > 0.0f ? api_mm / depth_per_length : -0.001f),
        nodes(n) {
    readBlock(keys);
    EXPECT_TRUE(openWrite(io.files, OUT_UNIT, "out.txt"));
  }

  void readBlock(const std::string& keys) {
    static int count = 0;
    std::string name = "soil" + std::to_string(++count) + ".par";
    testing_support::writeFile(io.dir / name, "BEGIN PLANE\n" + keys + "\nEND PLANE\n");
    ASSERT_TRUE(openRead(io.files, PAR_UNIT, name));
    std::string block_name;
    int status = -1;
    READER(io.files, PAR_UNIT, block, block_name, 10, status);
    ASSERT_EQ(status, 0);
    closeUnit(io.files, PAR_UNIT);
  }

  SoilSetup setup(float sat_in, int id, bool diag) const {
    return SoilSetup{.block = block,
                     .element_id = id,
                     .slot = 1,
                     .nodes = nodes,
                     .diagnostics = diag,
                     .sat_in = sat_in,
                     .unit_system = units,
                     .depth_per_length = depth_per_length,
                     .depth_label = depth_label,
                     .mult_ks = mult_ks,
                     .mult_g = mult_g,
                     .mult_cv = mult_cv,
                     .api_length = api_length};
  }

  void init(float sat_in = -1.0f, int id = 1, bool diag = false) { INFL0(soil, setup(sat_in, id, diag), io.svc); }

  // One interval of rain [length/s] over dt with the node arrays as they stand.
  void infilt(float rain, float dt) {
    const SoilStepIn in{.slot = 1,
                        .dt = dt,
                        .rain_rate = rain,
                        .wet_frac = wet,
                        .mean_depth = depth,
                        .net_rate = net,
                        .diagnostics = diagnostics,
                        .last_step = last_step,
                        .area = area};
    SoilStepOut out{.wet_frac = wet, .infil_rate = rate, .last = &last};
    INFILT(soil, in, out, io.svc);
  }

  // One interval of rain [mm/h] and surface water [mm] on every node; returns node 2's rate [mm/h].
  float step(float rain_mmh, float dt, float hw_mm = 0.0f, float runon_mmh = 0.0f) {
    return stepRate(rain_mmh * MMH, dt, hw_mm, runon_mmh) / MMH;
  }
  // The same with the rain rate in length/s; returns node 2's rate in length/s.
  float stepRate(float rain, float dt, float hw_mm = 0.0f, float runon_mmh = 0.0f) {
    for (int j = 1; j <= nodes; ++j) {
      wet[static_cast<std::size_t>(j)] = 1.0f;
      depth[static_cast<std::size_t>(j)] = hw_mm * MM;
      net[static_cast<std::size_t>(j)] = runon_mmh * MMH;
    }
    infilt(rain, dt);
    return rate[2];
  }

  // Node interval j of the latest interval taken again with its supply capped [length/s]; returns its rate.
  float retake(int j, float cap) {
    const SoilRetakeIn in{.node = j, .cap = cap, .diagnostics = diagnostics, .last_step = last_step};
    INFILT_RETAKE(soil, in, rate, io.svc);
    return rate[static_cast<std::size_t>(j)];
  }

  SoilSlot& slot() { return soil.slot[1]; }
  SoilNode& node(int j = 2) { return soil.node[1][static_cast<std::size_t>(j)]; }
  // The branch node interval N took in the latest interval.
  std::string mode() const { return std::string(last.mode.data(), 6); }
  std::string console() const { return io.consoleText(); }
};

// Two reference soils (file units): BASE, one layer, and COARSE, a more permeable lower layer.
inline const char* const BASE = "KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.3";
inline const char* const COARSE =
    "KS = 10, 40  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 100";

// The integrated three-parameter equation: time [s] to infiltrate F [m] from 0
// under ponding, capillary term b [m], conductivity k [m/s].
inline double timeToDepth(double f, double b, double k, double gam = 0.8) {
  return (f - b * std::log((std::exp(gam * f / b) - 1.0 + gam) / gam)) / ((1.0 - gam) * k);
}

// Cumulative depth [m] reached after t seconds from f0 [m], by bisection of the closed form.
inline double depthAfter(double t, double f0, double b, double k) {
  double t0 = timeToDepth(f0, b, k);
  double lo = f0, hi = f0 + 1.0;
  for (int i = 0; i < 200; ++i) {
    double mid = 0.5 * (lo + hi);
    if (timeToDepth(mid, b, k) - t0 < t) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi);
}

// Capillary drive from theta to saturation over the scale head (lam >= 0.2), in double.
inline double drive(double lam, double theta, double ths, double thr) {
  double se = (theta - thr) / (ths - thr);
  double gp = (3 * lam + 3.4) / (5 * lam + 2);
  if (se >= 1.0) return gp;
  double hs = std::pow(std::pow(se, -5.0 / lam) - 1.0, 0.2);
  double a = 0.75 * (3 * lam + 2) / (3 * lam + 1), b = 2.1 * lam + 1.8;
  return gp * (1.0 - std::pow(1.0 + std::pow(a / hs, b), -1.0 / b));
}

}  // namespace soil_test
