// A soil under test: an element block with soil keys (file units: mm/h, mm),
// read by INFL0 into slot 1, then driven interval by interval through INFILT.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "input/reader.h"
#include "platform/channels.h"
#include "platform/stop.h"
#include "shell/run_context.h"
#include "soil/infilt.h"
#include "tests/support/test_support.h"

namespace soil_test {

constexpr float MMH = 1.0f / 3600000.0f;  // 1 mm/h in m/s
constexpr float MM = 0.001f;              // 1 mm in m

// Console text of a fatal stop, or "" when the call returned.
template <class F>
std::string stopText(testing_support::InProcessRun& ip, F&& f) {
  try {
    f();
  } catch (const RunStop&) {
    return ip.console();
  }
  return "";
}

struct SoilRun {
  testing_support::TempDir dir;
  testing_support::InProcessRun ip;
  ::Run& run;
  NodeArray wet{}, depth{}, net{}, rate{};
  int nodes;

  // keys: the lines of the element block; api_mm < 0: API option off.
  explicit SoilRun(const std::string& keys, int n = 2, float api_mm = -1.0f, int units = 1)
      : ip(dir.path), run(*ip.run), nodes(n) {
    run.glob.unit_system = units;
    run.glob.depth_per_length = units == 1 ? 1000.0f : 12.0f;
    run.glob.api_depth = api_mm > 0.0f ? api_mm / run.glob.depth_per_length : -0.001f;
    run.elem.element_index = 1;
    run.plane.last_step = 1 << 30;
    run.plane.current_step = 1;
    run.plane.result.totals.area = 100.0f;
    readBlock(keys);
    EXPECT_TRUE(openWrite(run.files, OUT_UNIT, "out.txt"));
  }

  void readBlock(const std::string& keys) {
    static int count = 0;
    std::string name = "soil" + std::to_string(++count) + ".par";
    testing_support::writeFile(dir / name, "BEGIN PLANE\n" + keys + "\nEND PLANE\n");
    ASSERT_TRUE(openRead(run.files, PAR_UNIT, name));
    std::string block_name;
    int status = -1;
    READER(run.files, PAR_UNIT, run.block, block_name, 10, status);
    ASSERT_EQ(status, 0);
    closeUnit(run.files, PAR_UNIT);
  }

  void init(float sat_in = -1.0f, int id = 1, bool diag = false) { INFL0(run, id, 1, nodes, "", diag, sat_in); }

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
    INFILT(run, wet, rain, depth, net, dt, rate, 1);
    return rate[2];
  }

  SoilSlot& slot() { return run.soil.slot[1]; }
  SoilNode& node(int j = 2) { return run.soil.node[1][static_cast<std::size_t>(j)]; }
  std::string mode() const { return std::string(run.soil.mode.data(), 6); }
  std::string console() const { return ip.console(); }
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
