// The same plane and storm in metric and in English units count the same
// microbes: the microbial parameters are read in the same units in both
// systems (MCU/ml, MCU/cm^2, per hour), only the lengths P1 and P12 follow the
// run's length unit, and the microbial output is per millilitre in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

constexpr double FT = 0.3048;  // m

// One plane 30 m x 10 m under 50 mm/h for storm_min minutes of the hour the
// run lasts, in either unit system.
RunFiles pairRun(bool metric, const std::string& soil_metric, const std::string& soil_english,
                 const std::string& record, int storm_min = 61) {
  RunFiles f;
  f.sor[6] = "60";
  f.sor[7] = "1";
  f.par = metric ? "BEGIN GLOBAL\n  CLEN = 30  UNITS = METRIC  T = 20\nEND GLOBAL\n"
                   "BEGIN PLANE\n  ID = 1  L = 30  W = 10  SL = 0.05  MA = 0.03  " + soil_metric + "\nEND PLANE\n"
                 : "BEGIN GLOBAL\n  CLEN = 98.4252  UNITS = ENGLISH  T = 68\nEND GLOBAL\n"
                   "BEGIN PLANE\n  ID = 1  L = 98.4252  W = 32.8084  SL = 0.05  MA = 0.03  " + soil_english +
                       "\nEND PLANE\n";
  f.rain = "BEGIN G1\n  N = 2\n  T = 0  " + std::to_string(storm_min) + "\n  I = " + (metric ? "50" : "1.9685") +
           "  0\nEND G1\n";
  f.mic = "ID mode nodes P1..P16\n" + record + "\n";
  return f;
}

struct Microbes {
  double load = 0.0;     // FC total at the end [MCU]
  double peak_cn = 0.0;  // largest Cn [MCU/ml]
  double rain = 0.0;     // "brought by the rain" [MCU]
  double out_volume = 0.0;
};

Microbes microbesOf(const TempDir& dir) {
  Microbes m;
  bool rows = false;
  for (const std::string& line : readLines(dir / "micro.out")) {
    if (line.rfind(" (min)", 0) == 0) {
      rows = true;
      continue;
    }
    if (line == " Microbial budget (MCU)") rows = false;
    if (line.rfind("   brought by the rain", 0) == 0) m.rain = std::stod(line.substr(40));
    if (!rows || line.empty()) continue;
    std::istringstream in(line);
    double t = 0, v = 0, d = 0, co = 0, cn = 0, fc = 0;
    in >> t >> v >> d >> co >> cn >> fc;
    m.load = fc;
    m.out_volume = v;
    m.peak_cn = std::max(m.peak_cn, cn);
  }
  return m;
}

Microbes run(const RunFiles& f) {
  TempDir dir;
  f.write(dir);
  const ProgramResult r = runProgram(dir.path, "", 60);
  EXPECT_EQ(r.exit_status, 0) << r.out;
  return microbesOf(dir);
}

struct Pair {
  const char* what;
  std::string metric_record, english_record;
  bool soil = false;  // infiltrating soil (otherwise impervious)
};

}  // namespace

TEST(MicrobialUnits, MetricAndEnglishRunsOfOnePlaneCountTheSameMicrobes) {
  const std::string soil_m = "KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.3";
  const std::string soil_e = "KS = 0.393701  G = 3.149606  DI = 0.3  PO = 0.45  SA = 0.3";
  // P1 (dispersivity) and P12 (compartment thickness) are lengths: 0.5 m and 0.01 m in feet
  const std::string p1_e = std::to_string(0.5 / FT), p12_e = std::to_string(0.01 / FT);
  const std::vector<Pair> pairs = {
      {"rain tracer of 1 MCU/ml", "1 3 21  0 0 0 0 0 0 0.6 0 0 0 1 0 0 0 0 0",
       "1 3 21  0 0 0 0 0 0 0.6 0 0 0 1 0 0 0 0 0"},
      {"surface source with its release", "1 3 21  0.5 0 0 0 0 0 0.6 2e5 0.5 0 0 0.01 0.01 0.02 0 0",
       "1 3 21  " + p1_e + " 0 0 0 0 0 0.6 2e5 0.5 0 0 " + p12_e + " 0.01 0.02 0 0", true},
      {"exchange with the soil, mode 3", "1 3 21  0.5 0.1 0.5 0.1 0.2 0 0.6 0 0 50 2 0.01 0 0.02 0.1 0",
       "1 3 21  " + p1_e + " 0.1 0.5 0.1 0.2 0 0.6 0 0 50 2 " + p12_e + " 0 0.02 0.1 0", true},
      {"exchange with the soil, mode 2", "1 2 21  0.5 0.1 0.5 0.1 0.2 0 0.6 0 0 50 2 0.01 0 0.02 0.1 0.01",
       "1 2 21  " + p1_e + " 0.1 0.5 0.1 0.2 0 0.6 0 0 50 2 " + p12_e + " 0 0.02 0.1 0.01", true},
  };
  // rain through the run, and rain for half of it: the recession dries the
  // plane into films as thin in both
  for (const Pair& p : pairs) {
    for (int storm : {61, 30}) {
      SCOPED_TRACE(std::string(p.what) + ", storm of " + std::to_string(storm) + " min");
      const Microbes m = run(pairRun(true, p.soil ? soil_m : "", p.soil ? soil_e : "", p.metric_record, storm));
      const Microbes e = run(pairRun(false, p.soil ? soil_m : "", p.soil ? soil_e : "", p.english_record, storm));
      ASSERT_GT(m.load, 0.0);
      ASSERT_GT(m.peak_cn, 0.0);
      EXPECT_NEAR(e.load / m.load, 1.0, 0.01) << m.load << " MCU in metric, " << e.load << " in English";
      EXPECT_NEAR(e.peak_cn / m.peak_cn, 1.0, 0.01) << m.peak_cn << " MCU/ml in metric, " << e.peak_cn << " in English";
      // the same water: the English volume is in cubic feet
      EXPECT_NEAR(e.out_volume * FT * FT * FT / m.out_volume, 1.0, 1e-3);
      if (m.rain > 0.0) {
        EXPECT_NEAR(e.rain / m.rain, 1.0, 0.01);
      }
    }
  }
  // rain of 1 MCU/ml on 300 m^2 under 50 mm/h for an hour brings 15 m^3 of
  // water, 1.5e7 MCU, and leaves the impervious plane at 1 MCU/ml
  const Microbes tracer = run(pairRun(false, "", "", pairs[0].english_record));
  EXPECT_NEAR(tracer.rain, 1.5e7, 1.5e7 * 1e-3);
  EXPECT_NEAR(tracer.peak_cn, 1.0, 1e-4);
}
