// Microbes on whole planes, as the microbial output file reports them: a
// rain-borne tracer leaves at the rain's concentration on any grid, a cascade
// passes its concentration on, and every element's budget closes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/s2shell.h"
#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

struct MicRow {
  double t = 0, volume = 0, co = 0, cn = 0, fc = 0;  // min, m^3, MCU/ml, MCU/ml, MCU
};

// One element's block of the microbial output file: its rows and its budget, by label.
struct MicBlock {
  int id = 0;
  std::vector<MicRow> rows;
  std::map<std::string, double> budget;
  double in() const {
    return budget.at("released by the source") + budget.at("arrived from upstream") +
           budget.at("brought by the rain");
  }
  double accounted() const {
    double s = 0.0;
    for (const char* k : {"left at the outlet", "decayed in the water", "carried into the soil by infiltration",
                          "exchanged with the soil compartments", "dropped without transport", "left on the plane"})
      s += budget.at(k);
    return s;
  }
};

std::vector<MicBlock> readMicrobial(const std::filesystem::path& path) {
  std::vector<MicBlock> v;
  bool in_budget = false;
  for (const std::string& l : readLines(path)) {
    if (l.rfind("Plane Element", 0) == 0) {
      v.emplace_back();
      v.back().id = std::stoi(l.substr(13));
      in_budget = false;
    } else if (l == " Microbial budget (MCU)") {
      in_budget = true;
    } else if (!v.empty() && in_budget && l.size() > 40) {
      const std::string label = l.substr(3, 37);
      v.back().budget[label.substr(0, label.find_last_not_of(' ') + 1)] = std::stod(l.substr(40));
    } else if (!v.empty() && l.size() == 72 && l[1] != 'T' && l[1] != '(') {
      v.back().rows.push_back({std::stod(l.substr(0, 6)), std::stod(l.substr(6, 12)), std::stod(l.substr(30, 14)),
                               std::stod(l.substr(44, 14)), std::stod(l.substr(58, 14))});
    }
  }
  return v;
}

const char* GLOBAL = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND\n";
// mode 3, only the rain carries microbes: P5 = 1, P11 = 1 MCU/ml, P12 = 0.01
const char* TRACER = "0 0 0 0 1 0 0 0 0 0 1 0.01 0 0 0 0";

struct Event {
  TempDir dir;
  RunFiles files;
  int status = -1;
  std::string console;
  Event(const std::string& planes, const std::string& rain, const std::string& mic, const std::string& minutes,
        const std::string& step, bool courant) {
    files = RunFiles::event(std::string(GLOBAL) + planes, rain, "ID mode nodes P1..P16\n" + mic, minutes, step,
                            courant);
    files.write(dir);
    InProcessRun ip(dir.path);
    status = RUN_SORVAN2(*ip.run);
    closeAll(ip.run->files);
    console = ip.console();
  }
  std::vector<MicBlock> blocks() const { return readMicrobial(dir / "micro.out"); }
};

// The rows from 5 min on whose outflow over the step is at least 1 % of the largest.
std::vector<MicRow> flowingRows(const MicBlock& b) {
  std::vector<double> step_out;
  double prev = 0.0, largest = 0.0;
  for (const MicRow& r : b.rows) {
    step_out.push_back(r.volume - prev);
    largest = std::max(largest, r.volume - prev);
    prev = r.volume;
  }
  std::vector<MicRow> v;
  for (std::size_t k = 0; k < b.rows.size(); ++k)
    if (b.rows[k].t >= 5.0 && step_out[k] >= 0.01 * largest) v.push_back(b.rows[k]);
  return v;
}

// Every flowing row leaves at concentration c [MCU/ml], and its load so far
// is c x 1e6 x the water that left, both within 0.5 %.
void expectLeavesAt(const MicBlock& b, double c, const std::string& what) {
  const std::vector<MicRow> rows = flowingRows(b);
  ASSERT_GT(rows.size(), 20u) << what;
  for (const MicRow& r : rows) {
    EXPECT_NEAR(r.cn / c, 1.0, 0.005) << what << ", " << r.t << " min";
    EXPECT_NEAR(r.fc / (c * 1e6 * r.volume), 1.0, 0.005) << what << ", load at " << r.t << " min";
  }
}

std::string plane(int id, int length, const std::string& extra = "") {
  return "BEGIN PLANE\n ID = " + std::to_string(id) + " L = " + std::to_string(length) +
         " W = 10 SL = 0.01 MA = 0.05 PR = 1 " + extra + "\nEND\n";
}

const char* STORM = "BEGIN G\n N = 2 T = 0 40 I = 50 0\nEND\n";

}  // namespace

TEST(PlaneMicrobes, RainBorneTracerLeavesAtTheRainsConcentrationOnEveryGrid) {
  // An impervious plane under 50 mm/h for 40 min, run for 120 min: its water
  // is all rain, so whatever leaves has the rain's concentration.
  struct Grid {
    int length, nodes;
  };
  for (const Grid& g : {Grid{20, 11}, Grid{20, 21}, Grid{20, 41}, Grid{100, 21}, Grid{100, 161}})
    for (const char* step : {"1", "0.25"})
      for (bool courant : {true, false}) {
        Event e(plane(1, g.length), STORM, "1 3 " + std::to_string(g.nodes) + " " + TRACER + "\n", "120", step,
                courant);
        ASSERT_EQ(e.status, 0) << e.console;
        const std::string what = std::to_string(g.length) + " m, " + std::to_string(g.nodes) + " nodes, step " +
                                 step + (courant ? ", Courant" : "");
        expectLeavesAt(e.blocks().at(0), 1.0, what);
      }
}

TEST(PlaneMicrobes, CascadePassesItsConcentrationOn) {
  for (const char* step : {"1", "0.25"})
    for (bool courant : {true, false}) {
      const std::string what = std::string("step ") + step + (courant ? ", Courant" : "");
      {
        // both planes under the same rain of 1 MCU/ml: uniform stays uniform across planes
        Event e(plane(1, 20) + plane(2, 30, "UP = 1"), STORM,
                std::string("1 3 21 ") + TRACER + "\n2 2 31 " + TRACER + "\n", "120", step, courant);
        ASSERT_EQ(e.status, 0) << e.console;
        expectLeavesAt(e.blocks().at(1), 1.0, "rain on both, " + what);
      }
      {
        // the lower plane under no rain (RA names a gauge without any): the
        // tracer enters only with the upstream inflow, and leaves as it came
        Event e(plane(1, 20, "RA = 1") + plane(2, 30, "UP = 1 RA = 2"),
                "BEGIN G1\n X = 0 Y = 0 N = 2 T = 0 40 I = 50 0\nEND\nBEGIN G2\n X = 10 Y = 0 N = 1 T = 0 I = 0\nEND\n",
                std::string("1 3 21 ") + TRACER + "\n2 3 31 0.1 0 0 0 1 0 0 0 0 0 0 0.01 0 0 0 0\n", "120", step,
                courant);
        ASSERT_EQ(e.status, 0) << e.console;
        const std::vector<MicBlock> b = e.blocks();
        expectLeavesAt(b.at(1), 1.0, "inflow only, " + what);
        for (const MicRow& r : flowingRows(b.at(1))) EXPECT_NEAR(r.co, 1.0, 0.005) << what << ", " << r.t << " min";
        EXPECT_EQ(b.at(1).budget.at("brought by the rain"), 0.0);
        // what left the upper plane is what arrived at the lower one
        EXPECT_NEAR(b.at(1).budget.at("arrived from upstream") / b.at(0).budget.at("left at the outlet"), 1.0, 1e-5)
            << what;
      }
    }
}

TEST(PlaneMicrobes, EveryElementsBudgetClosesInEveryMode) {
  // A plane with a manure source, rain that carries microbes, decay, exchange
  // and a soil that takes water, draining onto a rilled plane of the same soil
  // in the mode under test (mode 1 drops what arrives).
  const std::string soil = "KS = 10 G = 100 DI = 0.25 PO = 0.45 SA = 0.2";
  const std::string upper = "0.5 0.1 0.5 0.1 0.2 0 0.6 2e5 0.5 100 1 0.01 0.01 0.02 0.1 0.01";
  const std::string lower = "0.5 0.1 0.5 0.1 0.2 0 0.6 0 0 50 0.5 0.01 0 0.02 0.1 0.01";
  for (int mode : {1, 2, 3})
    for (const char* step : {"1", "0.5"})
      for (bool courant : {true, false}) {
        const int upper_mode = mode == 1 ? 3 : mode;
        Event e(plane(1, 40, soil) + plane(2, 30, "UP = 1 RE = 20 SPA = 0.5 " + soil),
                "BEGIN G\n N = 3 T = 0 40 90 I = 60 0 0\nEND\n",
                "1 " + std::to_string(upper_mode) + " 21 " + upper + "\n2 " + std::to_string(mode) + " 31 " + lower +
                    "\n",
                "90", step, courant);
        ASSERT_EQ(e.status, 0) << e.console;
        const std::vector<MicBlock> b = e.blocks();
        ASSERT_EQ(b.size(), 2u);
        const std::string what = "mode " + std::to_string(mode) + ", step " + step + (courant ? ", Courant" : "");
        for (const MicBlock& x : b) {
          // the budget prints six digits: it closes to those
          EXPECT_NEAR(x.accounted(), x.in(), 1e-4 * x.in()) << what << ", element " << x.id;
          EXPECT_EQ(x.rows.back().fc, x.budget.at("left at the outlet")) << "FC total is the load that left";
          EXPECT_NEAR(x.budget.at("fraction received that did not leave"),
                      1.0 - x.budget.at("left at the outlet") / x.in(), 1e-5)
              << what;
        }
        EXPECT_GT(b[0].budget.at("released by the source"), 0.0);
        EXPECT_GT(b[0].budget.at("carried into the soil by infiltration"), 0.0);
        EXPECT_GT(b[0].budget.at("decayed in the water"), 0.0);
        EXPECT_NE(b[0].budget.at("exchanged with the soil compartments"), 0.0);
        EXPECT_GT(b[0].budget.at("left at the outlet"), 0.0);
        EXPECT_NEAR(b[1].budget.at("arrived from upstream") / b[0].budget.at("left at the outlet"), 1.0, 1e-5) << what;
        if (mode == 1) {
          EXPECT_EQ(b[1].budget.at("dropped without transport"), b[1].budget.at("arrived from upstream")) << what;
          EXPECT_EQ(b[1].budget.at("left at the outlet"), 0.0) << what;
        } else {
          EXPECT_EQ(b[1].budget.at("dropped without transport"), 0.0) << what;
          EXPECT_GT(b[1].budget.at("left at the outlet"), 0.0) << what;
        }
      }
}
