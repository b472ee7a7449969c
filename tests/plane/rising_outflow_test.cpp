// What leaves the outlet is what its discharge carries, on coarse grids too:
// while the front forms (and after the rain on a surface that takes none of
// it, until the front has crossed the first interval) the water below it lies
// uniform and the outlet lets out the discharge of that depth; what the plane
// holds above it stays on the plane. The hydrograph is integrated with the
// box scheme's time weight, which its outflow carries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "input/array_store.h"
#include "microbes/transport.h"
#include "shell/s2shell.h"
#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

const char* GLOBAL = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND\n";
// 15 mm/h for the first 20 minutes
const char* STORM = "BEGIN G\n  N = 2  T = 0 20  I = 15 0\nEND\n";
constexpr double RAIN = 15.0 / 1000.0 / 3600.0;  // [m/s]
constexpr double RAIN_END = 1200.0;              // [s]
constexpr double RUN_END = 7200.0;               // [s]

// A slow impervious plane, 100 m long and 10 m wide, slope 0.002, of
// Manning's n `n`.
std::string slowPlane(const std::string& n, const std::string& extra = "") {
  return "BEGIN PLANE\n  ID = 1  L = 100  W = 10  SL = 0.002  MA = " + n + " " + extra + "\nEND\n";
}

struct Event {
  TempDir dir;
  std::unique_ptr<InProcessRun> ip;
  Event(const std::string& planes, const std::string& mic, const std::string& storm = STORM,
        const std::string& minutes = "120", const std::string& step = "1") {
    RunFiles f = RunFiles::event(std::string(GLOBAL) + planes, storm, mic, minutes, step, true);
    f.write(dir);
    ip = std::make_unique<InProcessRun>(dir.path);
    EXPECT_EQ(RUN_SORVAN2(*ip->run), 0) << ip->console();
    closeAll(ip->run->files);
  }
  ::Run& r() { return *ip->run; }
  const WaterTotals& totals() { return r().plane.result.totals; }
  // The outflow series [cu m/s] integrated over the run by the trapezoid
  // rule on the time grid, as a user integrates the printed hydrograph [cu m].
  double hydrographVolume() {
    const float dt = r().glob.dt_s;
    double v = 0.0;
    float before = 0.0f;
    for (int k = 2; k <= r().glob.nlast; ++k) {
      float q = 0.0f;
      CLKGET(r().store, r().svc, r().plane.result.outflow_series, k, q);
      v += double(dt) * (double(q) + double(before)) / 2.0;
      before = q;
    }
    return v;
  }
};

// The microbial record of the plane: its transport mode, node count and parameters.
std::string micRecord(int nodes, int mode = 1, const char* parameters = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0") {
  return "ID mode nodes\n1 " + std::to_string(mode) + " " + std::to_string(nodes) + "  " + parameters + "\n";
}

// The kinematic wave's outflow by the end of the run [cu m] while the front
// from the upper edge has not reached the outlet: q = alpha h^(5/3) of the
// uniform depth, h = r t under the rain and r t_r after it.
double closedFormOutflow(double n) {
  const double alpha = std::sqrt(0.002) / n, m = 5.0 / 3.0, width = 10.0;
  const double rising = alpha * std::pow(RAIN, m) * std::pow(RAIN_END, m + 1.0) / (m + 1.0);
  const double plateau = alpha * std::pow(RAIN * RAIN_END, m) * (RUN_END - RAIN_END);
  return width * (rising + plateau);
}

}  // namespace

TEST(RisingOutflow, OutIsWhatTheDischargeCarriedOnEveryGrid) {
  struct Case {
    int nodes;
    double closed_tolerance;  // relative, against the kinematic wave's closed form
  };
  const Case cases[] = {{5, 0.02}, {20, 0.01}, {200, 0.01}};
  const double closed = closedFormOutflow(0.4);
  for (const Case& c : cases) {
    Event e(slowPlane("0.4"), micRecord(c.nodes));
    const WaterTotals& t = e.totals();
    const std::string what = std::to_string(c.nodes) + " nodes";
    EXPECT_NEAR(t.outflow, e.hydrographVolume(), 0.001 * e.hydrographVolume())
        << what << ": the outflow against the hydrograph";
    EXPECT_NEAR(t.outflow, closed, c.closed_tolerance * closed) << what << ": against the closed form";
    EXPECT_NEAR(double(t.rain) - double(t.storage) - double(t.outflow), 0.0, 1.0e-4 * double(t.rain)) << what << ": the water balance";
  }
}

TEST(RisingOutflow, NothingLeavesWhenNothingFlows) {
  // a roughness so large that the water all but stands (its discharge is of
  // the order of 1e-31 cu m/s): all the rain stays
  for (int nodes : {5, 20, 200}) {
    Event e(slowPlane("1e30"), micRecord(nodes));
    const WaterTotals& t = e.totals();
    EXPECT_LT(t.outflow, 1.0e-20f) << nodes << " nodes";
    EXPECT_NEAR(t.storage, t.rain, 1.0e-5 * double(t.rain)) << nodes << " nodes";
  }
}

TEST(RisingOutflow, MicrobesLeaveWithTheWaterThatLeft) {
  // Microbes brought by the rain at 1 MCU/ml, nothing else, no decay: what
  // leaves the 5-node plane is the water that left at the rain's concentration,
  // and the budget closes.
  Event e(slowPlane("0.4"), micRecord(5, 3, "0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0"));
  const WaterTotals& t = e.totals();
  const MicrobialBudget& b = e.r().plane.result.microbes;
  const double c_rain = 1.0e6;  // [MCU per cu m]
  ASSERT_GT(b.rain, 0.0) << "the rain brings microbes";
  EXPECT_NEAR(b.outlet, c_rain * double(t.outflow), 1.0e-3 * c_rain * double(t.outflow)) << "the load follows the outflow";
  const double in = b.rain + b.released + b.arrived;
  const double out = b.outlet + b.decayed + b.carried + b.exchanged + b.discarded + b.stored;
  EXPECT_NEAR(out, in, 1.0e-5 * in) << "the microbial budget";
}

TEST(RisingOutflow, ThePlaneBelowTakesInWhatLeft) {
  // the slow plane drains onto a second one: its printed Out is the second
  // plane's printed Inflow
  Event e(slowPlane("0.4", "PR = 1") +
              "BEGIN PLANE\n  ID = 2  L = 50  W = 10  SL = 0.01  MA = 0.05  UP = 1  PR = 1\nEND\n",
          "ID mode nodes\n1 1 5  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n2 1 11  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
  std::istringstream out(readFile(e.dir / "hill.out"));
  std::string first_out, second_in;
  for (std::string l; std::getline(out, l);) {
    if (l.rfind("    Out: ", 0) == 0 && first_out.empty()) first_out = l.substr(9, 10);
    if (l.rfind(" Inflow: ", 0) == 0) second_in = l.substr(9, 10);
  }
  ASSERT_FALSE(first_out.empty());
  EXPECT_EQ(second_in, first_out);
  EXPECT_GT(std::stod(first_out), 0.9);
}

TEST(RisingOutflow, SoilsUnderTheFormingFrontKeepTheirWater) {
  // Coarse planes of slow soils at fine steps, where the front forms over a
  // long time and the rain falls short of the soil before it has crossed the
  // first interval: the soil of every interval takes what its surface gave it.
  struct Case {
    const char* plane;
    int nodes;
    const char* step;  // [min]
    const char* rain;  // [mm/h] for 10 min, half of it for 10 more
  };
  const char* CLAY = "KS = 1 G = 208.8 DI = 0.242 PO = 0.325263 SA = 0.3";
  const char* LOAM = "KS = 5 G = 100 DI = 0.3 PO = 0.45 SA = 0.2";
  const Case cases[] = {
      {"L = 150  W = 10  SL = 0.002  MA = 0.02", 11, "0.015625", "20"},
      {"L = 5  W = 10  SL = 0.05  MA = 0.02  LAM = 1", 6, "0.0625", "20"},
      {"L = 5  W = 10  SL = 0.2  MA = 0.05  LAM = 1", 3, "0.00390625", "120"},
  };
  for (const Case& c : cases) {
    const std::string soil = c.nodes == 3 && std::string(c.step) == "0.00390625" ? LOAM : CLAY;
    const std::string half = std::to_string(std::stoi(c.rain) / 2);
    Event e("BEGIN PLANE\n  ID = 1  " + std::string(c.plane) + "  " + soil + "\nEND\n", micRecord(c.nodes),
            "BEGIN G\n  N = 3  T = 0 10 20  I = " + std::string(c.rain) + " " + half + " 0\nEND\n", "40", c.step);
    const WaterTotals& t = e.totals();
    const double left = double(t.rain) - double(t.infiltration) - double(t.storage) - double(t.outflow);
    EXPECT_LE(std::fabs(left), 5.0e-4 * double(t.rain))
        << c.plane << " on " << c.nodes << " nodes at " << c.step << " min: the water balance";
  }
}
