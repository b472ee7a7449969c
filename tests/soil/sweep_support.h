// Randomised soils and storms for the invariant sweep (fixed seed, own generator
// so that every platform draws the same cases).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/format.h"

namespace soil_test {

// Draws random soils and storms as plain data: randomSoil returns a case as keyword text,
// randomStorm a list of phases plus the interval length. Both advance the state of the generator
// passed in, so the order and number of draws fix the later cases; one extra draw shifts what
// follows it under the same seed. Lengths and rates are drawn in metric units and scaled by depth.
struct Lcg {
  std::uint64_t s;
  explicit Lcg(std::uint64_t seed) : s(seed) {}
  double next() {  // uniform in [0, 1)
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits fit a double exactly, so the result stays below 1.
    return static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
  }
  double uni(double a, double b) { return a + (b - a) * next(); }
  // Equal ratios are equally likely; a and b must be positive. From 1 to 100, a draw of 0.5 gives
  // 10.
  double logUni(double a, double b) { return a * std::pow(b / a, next()); }
  bool chance(double p) { return next() < p; }
};

inline std::string num(double v) { return std::string(ltrim(fmtF(static_cast<float>(v), 12, 4))); }

struct SoilCase {
  std::string keys;
  double api_mm = -1.0;
  bool two = false;
};

// depth: depth units per mm (1 metric, 1/25.4 English)
inline SoilCase randomSoil(Lcg& g, double depth = 1.0) {
  SoilCase c;
  double ks1 = g.logUni(1.0, 100.0) * depth;
  double g1 = g.chance(0.05) ? 0.0 : g.logUni(10.0, 300.0) * depth;
  double sa = g.chance(0.2) ? g.uni(0.9, 0.999) : g.uni(0.02, 0.9);
  std::string ks = num(ks1), gg = num(g1), di = num(g.chance(0.05) ? 0.0 : g.uni(0.1, 1.5)),
              po = num(g.uni(0.3, 0.55)), ro = num(g.chance(0.6) ? 0.0 : g.uni(0.0, 0.4));
  std::string sr = g.chance(0.5) ? "" : num(g.uni(0.02, 0.3));
  std::string cv = g.chance(0.5) ? "0" : num(g.uni(0.1, 1.5));
  c.two = g.chance(0.6);
  if (c.two) {
    double ks2 = g.chance(0.1) ? 0.0 : g.logUni(0.3, 200.0) * depth;
    bool drive2 = !g.chance(0.25);
    // A lower layer given no drive of its own is kept less conductive than the upper: with ks1 =
    // 10, a ks2 of 50 is redrawn between 0.5 and 9.
    if (!drive2 && ks2 >= 0.9 * ks1) ks2 = ks1 * g.uni(0.05, 0.9);
    ks += ", " + num(ks2);
    if (drive2) {
      gg += ", " + num(g.logUni(10.0, 300.0) * depth);
      di += ", " + num(g.chance(0.05) ? 0.0 : g.uni(0.1, 1.5));
      po += ", " + num(g.uni(0.3, 0.55));
      ro += ", " + num(g.chance(0.6) ? 0.0 : g.uni(0.0, 0.4));
      if (!sr.empty()) sr += ", " + num(g.uni(0.02, 0.3));
    }
  }
  c.keys = "KS = " + ks + "  G = " + gg + "  DI = " + di + "  PO = " + po + "  RO = " + ro + "  SA = " + num(sa) +
           "  CV = " + cv;
  if (!sr.empty()) c.keys += "  SR = " + sr;
  if (c.two) c.keys += "  THI = " + num(g.logUni(depth < 1.0 ? 20.0 : 15.0, 500.0) * depth);
  // Scaled like the other depths, so it holds inches when depth is 1/25.4; -1 stays when none is
  // drawn.
  if (g.chance(0.3)) c.api_mm = g.logUni(1.0, 30.0) * depth;
  return c;
}

// One phase of a storm: rain [mm/h] (< 0: exactly the upper conductivity),
// surface water [mm], run-on [mm/h], wetted fraction, number of intervals.
struct Phase {
  double rain, hw, runon, wet;
  int n;
};

inline std::vector<Phase> randomStorm(Lcg& g, double& dt, double depth = 1.0) {
  const double dts[] = {30.0, 60.0, 300.0, 600.0};
  dt = dts[static_cast<int>(g.next() * 4.0)];
  std::vector<Phase> ph;
  int phases = 2 + static_cast<int>(g.next() * 6.0);
  for (int i = 0; i < phases; ++i) {
    // A phase lasts at most one hour: 1 to 6 intervals at 600 s, 1 to 120 at 30 s.
    Phase p{0.0, 0.0, 0.0, 1.0, 1 + static_cast<int>(g.next() * 3600.0 / dt)};
    double kind = g.next();
    if (kind < 0.25) {
      p.rain = 0.0;  // dry spell
    } else if (kind < 0.35) {
      p.rain = -1.0;  // rain equal to the conductivity
    } else {
      p.rain = g.logUni(0.5, 200.0) * depth;
    }
    if (g.chance(0.2)) p.hw = g.uni(0.0, 20.0) * depth;
    if (p.hw > 0.0 && g.chance(0.5)) p.runon = g.uni(0.0, 50.0) * depth;
    ph.push_back(p);
  }
  return ph;
}

}  // namespace soil_test
