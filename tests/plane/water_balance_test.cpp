// The water balance of whole planes as the output file reports it: water that
// soaks in is counted where the soil takes it, planes that run dry neither make
// nor lose water, a cascade passes its water on exactly, and the balance holds
// whatever the grid, the time step or the Courant setting.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "shell/s2shell.h"
#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

// The water-balance lines of one element block of the output file [cu m or
// mm as printed]; `text` keeps the lines themselves.
struct Balance {
  int id = 0;
  double rain = 0, inflow = 0, infilt = 0, stored = 0, out = 0, error = 0;
};

double field(const std::string& line) {
  std::istringstream s(line.substr(line.find(':') + 1));
  std::string v;
  s >> v;
  return std::stod(v);
}

std::vector<Balance> balances(const std::string& out) {
  std::vector<Balance> v;
  std::istringstream s(out);
  for (std::string l; std::getline(s, l);) {
    if (l.rfind(" Plane Element", 0) == 0) {
      v.emplace_back();
      v.back().id = std::stoi(l.substr(14));
    } else if (v.empty()) {
      continue;
    } else if (l.rfind("   Rain: ", 0) == 0) {
      v.back().rain = field(l);
    } else if (l.rfind(" Inflow: ", 0) == 0) {
      v.back().inflow = field(l);
    } else if (l.rfind(" Infilt: ", 0) == 0) {
      v.back().infilt = field(l);
    } else if (l.rfind(" Stored: ", 0) == 0) {
      v.back().stored = field(l);
    } else if (l.rfind("    Out: ", 0) == 0) {
      v.back().out = field(l);
    } else if (l.rfind("  Error: ", 0) == 0) {
      v.back().error = field(l);
    }
  }
  return v;
}

std::string micRecords(const std::vector<int>& nodes) {
  std::string s = "ID mode nodes P1..P16\n";
  for (std::size_t k = 0; k < nodes.size(); ++k)
    s += std::to_string(k + 1) + " 1 " + std::to_string(nodes[k]) + "  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  return s;
}

const char* GLOBAL = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND\n";

// One run in its own directory, in this process, so that the soil state of
// the last element can be read afterwards.
struct Event {
  TempDir dir;
  RunFiles files;
  std::unique_ptr<InProcessRun> ip;
  int status = -1;
  Event(const std::string& planes, const std::string& rain, const std::vector<int>& nodes, const std::string& minutes,
        const std::string& step, bool courant) {
    files = RunFiles::event(std::string(GLOBAL) + planes, rain, micRecords(nodes), minutes, step, courant);
    files.write(dir);
    ip = std::make_unique<InProcessRun>(dir.path);
    status = RUN_SORVAN2(*ip->run);
    closeAll(ip->run->files);
  }
  std::string output() const { return readFile(dir / "hill.out"); }
  std::vector<Balance> elements() const { return balances(output()); }
  // What the soil of the element run last recorded as taken in [cu m].
  double soilTook() const {
    const ::Run& r = *ip->run;
    double fs = 0.0;
    for (int j = 2; j <= r.plane.mic_nodes; ++j) fs += static_cast<double>(r.soil.node[1][static_cast<std::size_t>(j)].fs);
    // each node interval holds its share of the plane's area
    return fs * static_cast<double>(r.plane.result.totals.area) / (r.plane.mic_nodes - 1);
  }
};

std::string where(const Balance& b) {
  std::ostringstream s;
  s << "element " << b.id << ": rain " << b.rain << " inflow " << b.inflow << " infilt " << b.infilt << " stored "
    << b.stored << " out " << b.out << " error " << b.error << " %";
  return s.str();
}

}  // namespace

TEST(WaterBalance, RunOnThatSoaksInIsCountedWhereTheSoilTakesIt) {
  // An impervious 10 m plane drains onto a 20 m plane of soil; 5 mm/h for an
  // hour, and half an hour to drain. On the constant-rate soil all of it soaks
  // in within a few metres.
  const char* soils[] = {"KS = 20", "KS = 20 G = 100 DI = 0.3 PO = 0.45 SA = 0.3"};
  for (const char* soil : soils)
    for (int nodes : {6, 11, 21, 41})
      for (const char* step : {"1", "0.5", "0.25"})
        for (bool courant : {true, false}) {
          Event e("BEGIN P\n ID = 1 L = 10 W = 10 SL = 0.01 MA = 0.05 PR = 1\nEND\n"
                  "BEGIN P\n ID = 2 L = 20 W = 10 SL = 0.01 MA = 0.05 UP = 1 PR = 1 " + std::string(soil) + "\nEND\n",
                  "BEGIN G\n N = 2 T = 0 60 I = 5 0\nEND\n", {11, nodes}, "90", step, courant);
          ASSERT_EQ(e.status, 0) << e.ip->console();
          const auto b = e.elements();
          ASSERT_EQ(b.size(), 2u);
          const std::string what = std::string(soil) + ", " + std::to_string(nodes) + " nodes, step " + step +
                                   (courant ? ", Courant" : "");
          for (const Balance& x : b) EXPECT_LE(std::fabs(x.error), 0.5) << what << "\n" << where(x);
          if (b[1].out == 0.0) {
            EXPECT_NEAR(b[1].infilt / (b[1].rain + b[1].inflow), 1.0, 0.01) << what << ": all of it soaks in";
          }
          // the soil recorded what the plane reports it took
          EXPECT_NEAR(e.soilTook() / b[1].infilt, 1.0, 0.005) << what;
        }
}

// Run-on into rills on a soil that takes more than the rain: where an interval
// runs dry, the part between the rills cannot take more rain than the interval
// gave (it made up to 1.1 % of the water before). The balance is read from the
// printed volumes, finer than the Error line.
TEST(WaterBalance, RunOnIntoRillsThatSoaksInMakesNoWater) {
  for (const char* ks : {"25", "40"})
    for (const char* step : {"1", "0.25", "0.0625"})
      for (const char* minutes : {"10", "90"}) {
        Event e("BEGIN P\n ID = 1 L = 100 W = 20 SL = 0.02 MA = 0.05 PR = 1\nEND\n"
                "BEGIN P\n ID = 2 L = 64.1 W = 21.9 SL = 0.0114 MA = 0.136 UP = 1 PR = 1 KS = " + std::string(ks) +
                    " RE = 27 SPA = 1.87\nEND\n",
                "BEGIN G\n N = 4 T = 0 21 29 30 I = 21.9 84.3 12.1 0\nEND\n", {11, 15}, minutes, step, true);
        ASSERT_EQ(e.status, 0) << e.ip->console();
        const auto b = e.elements();
        ASSERT_EQ(b.size(), 2u);
        const Balance& x = b[1];
        const double water = x.rain + x.inflow;
        const double left = water - x.infilt - x.stored - x.out;
        EXPECT_LE(std::fabs(left / water), 2e-5) << "KS " << ks << ", step " << step << ", " << minutes << " min\n"
                                                  << where(x);
      }
}

TEST(WaterBalance, RunoffThatJustBeginsKeepsItsBalance) {
  // 56 mm/h for 20 min on a soil whose capacity it barely exceeds.
  for (const char* step : {"1", "0.5", "0.2"})
    for (int nodes : {11, 21, 41}) {
      Event e("BEGIN P\n ID = 1 L = 97 W = 10 SL = 0.072 MA = 0.094 KS = 35 G = 97 DI = 0.61 PO = 0.48 SA = 0.65"
              " PR = 1\nEND\n",
              "BEGIN G\n N = 2 T = 0 20 I = 56 0\nEND\n", {nodes}, "20", step, true);
      ASSERT_EQ(e.status, 0) << e.ip->console();
      const Balance b = e.elements().at(0);
      EXPECT_LE(std::fabs(b.error), 0.5) << "step " << step << ", " << nodes << " nodes\n" << where(b);
    }
}

TEST(WaterBalance, InfiltrationNeverFallsAfterTheRainHowLongTheRunLasts) {
  // 45 mm in 90 min; the surface drains and the soil keeps what it took.
  double before = 0.0;
  for (const char* minutes : {"120", "2000", "10000"}) {
    Event e("BEGIN P\n ID = 1 L = 50 W = 10 SL = 0.05 MA = 0.06 KS = 5 G = 100 DI = 0.3 PO = 0.45 SA = 0.2 PR = 1\nEND\n",
            "BEGIN G\n N = 3 T = 0 90 100 I = 30 0 0\nEND\n", {21}, minutes, "1", true);
    ASSERT_EQ(e.status, 0) << e.ip->console();
    const Balance b = e.elements().at(0);
    EXPECT_LE(std::fabs(b.error), 0.5) << minutes << " min\n" << where(b);
    EXPECT_GE(b.infilt, before) << minutes << " min: infiltration fell";
    EXPECT_NEAR(e.soilTook() / b.infilt, 1.0, 0.005) << minutes << " min";
    before = b.infilt;
  }
  // within one run: the infiltration of the diagnostics rows never falls once the rain has stopped
  Event e("BEGIN P\n ID = 1 L = 50 W = 10 SL = 0.05 MA = 0.06 KS = 5 G = 100 DI = 0.3 PO = 0.45 SA = 0.2 PR = 4\nEND\n",
          "BEGIN G\n N = 3 T = 0 90 100 I = 30 0 0\nEND\n", {21}, "600", "1", true);
  ASSERT_EQ(e.status, 0);
  double last = -1.0;
  int rows = 0;
  for (const std::string& l : readLines(e.dir / "diagno.out")) {
    if (l.rfind(" ba:", 0) != 0) continue;
    std::istringstream s(l.substr(8));
    double t = 0, rf = 0, infil = 0;
    s >> t >> rf >> infil;
    if (t <= 90.0) continue;
    EXPECT_GE(infil, last) << "at " << t << " min";
    last = infil;
    ++rows;
  }
  EXPECT_GT(rows, 400);
}

TEST(WaterBalance, LaminarPlaneUnderIntenseRainWithLongSteps) {
  // 44 in of rain in 26 min on a laminar plane in 5-minute steps. The first
  // sub-step of the run spans the whole step; its trial depths lie far above
  // the laminar-turbulent transition, where the laminar celerity would ask
  // the Courant control for hundreds of thousands of sub-steps.
  TempDir dir;
  RunFiles f;
  f.sor[6] = "30";
  f.sor[7] = "5";
  f.sor[8] = "y";
  f.par = "BEGIN GLOBAL\n CLEN = 100 UNITS = ENGLISH T = 20\nEND\n"
          "BEGIN P\n ID = 3 L = 50 AC = 0.3 SL = 0.06 LAM = 30 MA = 0.04 PR = 4\nEND\n";
  f.rain = "BEGIN UPPER\n N = 5\n TIME DEPTH\n 0 0\n 7 6\n 12 30\n 20 40\n 26 44\nEND\n";
  f.mic = "h\n3 1 11  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  f.write(dir);
  ProgramResult r = runProgram(dir.path);
  ASSERT_EQ(r.exit_status, 0) << r.out;
  const Balance b = balances(readFile(dir / "hill.out")).at(0);
  EXPECT_LE(std::fabs(b.error), 0.5) << where(b);
  // the sub-steps each time step kept and computed, from the diagnostics file
  std::vector<long> kept, computed;
  for (const std::string& l : readLines(dir / "diagno.out")) {
    if (l.rfind(" ns:", 0) != 0) continue;
    std::istringstream s(l.substr(8));
    long k = 0, c = 0;
    s >> k >> c;
    kept.push_back(k);
    computed.push_back(c);
  }
  ASSERT_EQ(kept.size(), 6u);
  EXPECT_LT(computed[0], 5000) << "the first step";
  for (std::size_t k = 1; k < kept.size(); ++k)
    EXPECT_LE(kept[k], 4 * kept[k - 1]) << "step " << k + 1 << " after " << kept[k - 1] << " sub-steps";
}

TEST(WaterBalance, CanopyCountsWhatItCaughtWhenTheRunEnds) {
  // A 25 mm store under half cover: 20 mm in 30 min, then 10 mm in 30 min. The
  // run ends before, while and after the canopy fills (it never fills here:
  // 30 mm of rain, a 25 mm store).
  struct Case {
    const char* minutes;
    double rain_mm;  // gross rain until the end of the run
  };
  for (const Case c : {Case{"20", 40.0 / 3.0}, Case{"40", 20.0 + 10.0 / 3.0}, Case{"90", 30.0}}) {
    Event e("BEGIN P\n ID = 1 L = 50 W = 10 SL = 0.05 MA = 0.06 IN = 25 CA = 0.5 KS = 5 G = 100 DI = 0.3 PO = 0.45"
            " SA = 0.2 PR = 1\nEND\n",
            "BEGIN G\n N = 3 T = 0 30 60 D = 0 20 30\nEND\n", {21}, c.minutes, "1", true);
    ASSERT_EQ(e.status, 0) << e.ip->console();
    const Balance b = e.elements().at(0);
    EXPECT_LE(std::fabs(b.error), 0.5) << c.minutes << " min\n" << where(b);
    const double reached = c.rain_mm - 0.5 * std::min(c.rain_mm, 25.0);  // mm that reached the ground
    EXPECT_NEAR(b.rain, reached * 500.0 / 1000.0, 1e-4) << c.minutes << " min: the Rain line is what reached the ground";
  }
  // a store that fills: 4 mm at 0.6 cover in a storm of 12 mm, the run ending before and after it fills
  for (const char* minutes : {"5", "60"}) {
    Event e("BEGIN P\n ID = 1 L = 50 W = 10 SL = 0.05 MA = 0.06 IN = 4 CA = 0.6 KS = 5 G = 100 DI = 0.3 PO = 0.45"
            " SA = 0.2 PR = 1\nEND\n",
            "BEGIN G\n N = 2 T = 0 30 D = 0 12\nEND\n", {21}, minutes, "1", true);
    ASSERT_EQ(e.status, 0);
    const Balance b = e.elements().at(0);
    EXPECT_LE(std::fabs(b.error), 0.5) << minutes << " min\n" << where(b);
  }
}

TEST(WaterBalance, GaugeThatStartsLateGivesNoRainBeforeItsFirstTime) {
  // A gauge whose record starts at 30 min routes what a record with a zero
  // point at 0 routes: nothing before 30 min, then 30 mm/h for an hour.
  const std::string plane =
      "BEGIN P\n ID = 1 L = 50 W = 10 SL = 0.05 MA = 0.06 KS = 5 G = 100 DI = 0.3 PO = 0.45 SA = 0.2 PR = 1\nEND\n";
  Event late(plane, "BEGIN G\n N = 3 T = 30 60 90 I = 30 30 0\nEND\n", {21}, "120", "1", true);
  Event zero(plane, "BEGIN G\n N = 4 T = 0 30 60 90 I = 0 30 30 0\nEND\n", {21}, "120", "1", true);
  ASSERT_EQ(late.status, 0);
  ASSERT_EQ(zero.status, 0);
  const Balance b = late.elements().at(0);
  EXPECT_NEAR(b.rain, 15.0, 1e-4) << "30 mm on 500 m2";
  EXPECT_LE(std::fabs(b.error), 0.5) << where(b);
  const std::string a = late.output(), z = zero.output();
  EXPECT_EQ(a.substr(a.find(" Plane Element")), z.substr(z.find(" Plane Element")));
}

TEST(WaterBalance, ACascadePassesOnExactlyWhatLeavesEachPlane) {
  // Ten planes in a chain, soils and surfaces alternating: each plane's inflow
  // is, to the printed digits, the outflow of the plane above it.
  std::string planes;
  const char* kinds[] = {"", "KS = 8 G = 110 DI = 0.25 PO = 0.45 SA = 0.25", "RE = 15 SPA = 0.4",
                         "KS = 4 IN = 2 CA = 0.5", "KS = 12, 3 G = 90, 150 DI = 0.3, 0.2 PO = 0.45, 0.4 THI = 100 SA = 0.3"};
  std::vector<int> nodes;
  for (int k = 1; k <= 10; ++k) {
    planes += "BEGIN P\n ID = " + std::to_string(k) + " L = 30 W = 15 SL = 0.06 MA = 0.05 PR = 1 " + kinds[k % 5] +
              (k > 1 ? " UP = " + std::to_string(k - 1) : std::string()) + "\nEND\n";
    nodes.push_back(k % 2 ? 21 : 16);
  }
  Event e(planes, "BEGIN G\n N = 4 T = 0 20 50 80 I = 30 60 10 0\nEND\n", nodes, "180", "1", true);
  ASSERT_EQ(e.status, 0) << e.ip->console();
  const auto b = e.elements();
  ASSERT_EQ(b.size(), 10u);
  for (std::size_t k = 0; k < b.size(); ++k) {
    EXPECT_LE(std::fabs(b[k].error), 0.5) << where(b[k]);
    if (k > 0) {
      EXPECT_NEAR(b[k].inflow, b[k - 1].out, 1e-6 * b[k].inflow) << "element " << b[k].id;
    }
  }
}

TEST(WaterBalance, PlausibleCascadesKeepTheirBalance) {
  // A seeded sweep of one to three planes in a chain: one- and two-layer and
  // constant-rate soils or none, rills, canopies, storms of bursts and pauses,
  // grids of 11 to 41 nodes, steps of 0.5 to 2 min, Courant on and off.
  std::mt19937 rng(20261225);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto num = [](double v, int digits) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(digits);
    s << v;
    return s.str();
  };
  int checked_soils = 0;
  for (int c = 0; c < 40; ++c) {
    const int count = 1 + pick(3);
    std::string planes;
    std::vector<int> nodes;
    for (int k = 1; k <= count; ++k) {
      std::string keys = " ID = " + std::to_string(k) + " L = " + num(uniform(10, 120), 1) + " W = " +
                         num(uniform(5, 30), 1) + " SL = " + num(uniform(0.01, 0.15), 3) + " MA = " +
                         num(uniform(0.02, 0.12), 3) + " PR = 1";
      const std::string ks = num(uniform(2, 40), 2), g = num(uniform(20, 200), 1), di = num(uniform(0.15, 0.8), 2),
                        po = num(uniform(0.35, 0.5), 2), sa = num(uniform(0.1, 0.7), 2);
      switch (pick(4)) {
        case 0: break;
        case 1: keys += " KS = " + ks; break;
        case 2: keys += " KS = " + ks + " G = " + g + " DI = " + di + " PO = " + po + " SA = " + sa; break;
        default:
          keys += " KS = " + ks + ", " + num(uniform(0.5, 40), 2) + " G = " + g + ", " + num(uniform(20, 200), 1) +
                  " DI = " + di + ", " + num(uniform(0.15, 0.8), 2) + " PO = " + po + ", " + num(uniform(0.35, 0.5), 2) +
                  " SA = " + sa + " THI = " + num(uniform(20, 300), 0);
      }
      if (pick(3) == 0) keys += " RE = " + num(uniform(5, 40), 1) + " SPA = " + num(uniform(0.2, 1.5), 2);
      if (pick(3) == 0) keys += " IN = " + num(uniform(0.5, 5), 1) + " CA = " + num(uniform(0.2, 0.9), 2);
      if (k > 1) keys += " UP = " + std::to_string(k - 1);
      planes += "BEGIN P\n" + keys + "\nEND\n";
      nodes.push_back(std::vector<int>{11, 21, 41}[static_cast<std::size_t>(pick(3))]);
    }
    std::string times, rates;
    int t = 0;
    const int points = 2 + pick(5);
    for (int k = 0; k < points; ++k) {
      (times += ' ') += std::to_string(t);
      (rates += ' ') += pick(3) == 0 ? std::string("0") : num(uniform(5, 120), 1);
      t += 5 + pick(36);
    }
    const std::string rain = "BEGIN G\n N = " + std::to_string(points + 1) + "\n T =" + times + " " +
                             std::to_string(t) + "\n I =" + rates + " 0\nEND\n";
    const std::string minutes = std::to_string(t + std::vector<int>{0, 30, 120}[static_cast<std::size_t>(pick(3))]);
    const std::string step = std::vector<std::string>{"0.5", "1", "2"}[static_cast<std::size_t>(pick(3))];
    Event e(planes, rain, nodes, minutes, step, pick(2) == 0);
    ASSERT_EQ(e.status, 0) << planes << rain << e.ip->console();
    const auto b = e.elements();
    ASSERT_EQ(b.size(), static_cast<std::size_t>(count));
    for (const Balance& x : b) EXPECT_LE(std::fabs(x.error), 0.5) << "case " << c << "\n" << planes << rain << where(x);
    // Outside compound profiles (whose drainage term the rate carries by
    // design) the soil recorded what the plane reports it took.
    if (b.back().infilt > 0.0 && e.ip->run->soil.compound == 0) {
      EXPECT_NEAR(e.soilTook() / b.back().infilt, 1.0, 0.005) << "case " << c << "\n" << planes << rain;
      ++checked_soils;
    }
  }
  EXPECT_GT(checked_soils, 5);
}
