// Whole planes under rain: the kinematic wave against its analytical solution,
// water balance, chains, the Courant control and the plane's input checks.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <sstream>

#include "input/array_store.h"
#include "shell/s2shell.h"
#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

// Constant rain of `mm_per_h` over the whole run, from one gauge.
std::string constantRain(float mm_per_h) {
  std::ostringstream s;
  s << "BEGIN STEADY\n  N = 1  T = 0  I = " << mm_per_h << "\nEND\n";
  return s.str();
}

std::string micRecord(int id, int nodes) {
  return std::to_string(id) + " 1 " + std::to_string(nodes) + "  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
}

struct PlaneRun {
  TempDir dir;
  RunFiles files;
  std::unique_ptr<InProcessRun> ip;
  int status = -1;
  void run() {
    files.write(dir);
    ip = std::make_unique<InProcessRun>(dir.path);
    status = RUN_SORVAN2(*ip->run);
  }
  ::Run& r() { return *ip->run; }
  // Outflow [length^3/s] of the element run last at time point k.
  float outflow(int k) {
    float v = 0.0f;
    CLKGET(r().store, r().svc, r().plane.result.outflow_series, k, v);
    return v;
  }
};

// Impervious plane of the kinematic-wave tests: L = 100 m, slope 0.05, Manning 0.02.
std::string imperviousPlane(int id, int nodes_unused, const char* extra = "") {
  (void)nodes_unused;
  return "BEGIN PLANE\n  ID = " + std::to_string(id) + "  L = 100  W = 10  SL = 0.05  MA = 0.02 " + extra +
         "\nEND\n";
}

const char* GLOBAL = "BEGIN GLOBAL\n  CLEN = 100  UNITS = METRIC  T = 20\nEND\n";

}  // namespace

TEST(PlaneRouting, ImperviousPlaneFollowsTheKinematicWave) {
  PlaneRun p;
  p.files.sor[6] = "60";
  p.files.sor[7] = "0.25";
  p.files.sor[8] = "y";
  p.files.par = std::string(GLOBAL) + imperviousPlane(1, 101);
  p.files.rain = constantRain(50.0f);
  p.files.mic = "h\n" + micRecord(1, 101);
  p.run();
  ASSERT_EQ(p.status, 0) << p.ip->console();

  const double i = 50.0 / 1000.0 / 3600.0;          // rain [m/s]
  const double alpha = std::sqrt(0.05) / 0.02, m = static_cast<double>(1.66667f);
  const double L = 100.0, W = 10.0, dt = 15.0;
  const double t_eq = std::pow(L / (alpha * std::pow(i, m - 1.0)), 1.0 / m);  // time to equilibrium [s]
  int checked = 0;
  for (int k = 2; k <= p.r().glob.nlast; ++k) {
    const double t = (k - 1) * dt;
    const double q = static_cast<double>(p.outflow(k)) / W;
    if (t > 0.3 * t_eq && t < 0.95 * t_eq) {
      const double q_rise = alpha * std::pow(i * t, m);  // rising limb at the outlet
      EXPECT_NEAR(q / q_rise, 1.0, 0.05) << "rising limb at t = " << t << " s";
      ++checked;
    }
    if (t > 2.0 * t_eq) {
      EXPECT_NEAR(q / (i * L), 1.0, 0.002) << "equilibrium outflow i L at t = " << t << " s";
    }
  }
  EXPECT_GE(checked, 5);

  const WaterTotals& et = p.r().plane.result.totals;
  const double rain = i * 3600.0 * L * W;
  EXPECT_NEAR(et.rain, rain, 1e-4 * rain) << "rain volume of the event";
  EXPECT_NEAR((et.outflow + et.storage) / et.rain, 1.0, 0.005) << "outflow plus end storage equals the rain";
  EXPECT_EQ(et.infiltration, 0.0f) << "an impervious plane takes no infiltration";
  EXPECT_NEAR(p.r().plane.result.peak_q, i * L * W, 0.002 * i * L * W);
}

TEST(PlaneRouting, DryPlaneStaysDry) {
  PlaneRun p;
  p.files.sor[1] = "";  // no rainfall file
  p.files.par = std::string(GLOBAL) + imperviousPlane(1, 21);
  p.files.mic = "h\n" + micRecord(1, 21);
  p.run();
  ASSERT_EQ(p.status, 0) << p.ip->console();
  const PlaneState& s = p.r().plane;
  for (int i = 1; i <= s.mic_nodes; ++i) {
    EXPECT_EQ(s.h_new[static_cast<std::size_t>(i)], 0.0f);
    EXPECT_EQ(s.q_new[static_cast<std::size_t>(i)], 0.0f);
  }
  EXPECT_EQ(s.result.totals.outflow, 0.0f);
  EXPECT_EQ(s.result.totals.storage, 0.0f);
  EXPECT_EQ(p.r().plane.result.peak_q, 0.0f);
}

TEST(PlaneRouting, ChainPassesOutflowAndContributingAreaDownstream) {
  PlaneRun p;
  p.files.sor[8] = "y";
  p.files.par = std::string(GLOBAL) + imperviousPlane(1, 21) + imperviousPlane(2, 21, "UP = 1");
  p.files.rain = constantRain(30.0f);
  p.files.mic = "h\n" + micRecord(1, 21) + micRecord(2, 21);
  p.run();
  ASSERT_EQ(p.status, 0) << p.ip->console();
  const ElementResult& r = p.r().plane.result;
  EXPECT_FLOAT_EQ(r.contrib_area, 2000.0f) << "contributing area of the lower plane includes the upper one";
  const WaterTotals& et = p.r().plane.result.totals;
  // the lower plane's water: its own rain and the upper plane's outflow
  const double in = static_cast<double>(r.inflow) + static_cast<double>(et.rain);
  EXPECT_NEAR((static_cast<double>(et.outflow) + static_cast<double>(et.storage)) / in, 1.0, 0.005);
  // The upper plane, the same as the lower one, sends its rain less what it
  // stores at equilibrium: W (i/alpha)^(1/m) L^(1/m + 1) / (1/m + 1).
  const double i = 30.0 / 1000.0 / 3600.0;
  const double alpha = std::sqrt(0.05) / 0.02, inv_m = 1.0 / static_cast<double>(1.66667f);
  const double upper_storage = 10.0 * std::pow(i / alpha, inv_m) * std::pow(100.0, inv_m + 1.0) / (inv_m + 1.0);
  EXPECT_NEAR(static_cast<double>(r.inflow) / (static_cast<double>(et.rain) - upper_storage), 1.0, 0.01) << "the upper plane's outflow arrives as inflow";
  // at equilibrium the outlet carries the rain of both planes
  EXPECT_NEAR(static_cast<double>(p.outflow(p.r().glob.nlast)) / (i * 2000.0), 1.0, 0.005);
  std::vector<int> list;
  int count = -1;
  CLKLST(p.r().store, 2, count, list);
  EXPECT_EQ(count, 0) << "the lower plane released the upper plane's outflow series";
}

TEST(PlaneRouting, CourantControlRecomputesWithAboutHalfAndRecordsTheStableStep) {
  // At equilibrium the outlet celerity is c = m q / h = 0.51 m/s with q = i L;
  // with dx = 5 m and a 21 s step, c dt / dx = 2.14: two sub-steps by the
  // count rule (Courant 1.07), recomputed as trunc(2 x 2.14) = 4 (Courant 0.54).
  for (bool courant : {true, false}) {
    PlaneRun p;
    p.files.sor[7] = "0.35";
    p.files.sor[8] = courant ? "y" : "n";
    p.files.par = std::string(GLOBAL) + imperviousPlane(1, 21, "PR = 4");
    p.files.rain = constantRain(50.0f);
    p.files.mic = "h\n" + micRecord(1, 21);
    p.run();
    ASSERT_EQ(p.status, 0) << p.ip->console();
    if (!courant) {
      // the summary sorts the four and turns the three smallest into minutes
      for (int k = 1; k <= 3; ++k)
        EXPECT_FLOAT_EQ(p.r().dt_record[static_cast<std::size_t>(k)], 21.0f / 4.0f / 60.0f) << "quarter " << k;
      EXPECT_FLOAT_EQ(p.r().dt_record[4], 21.0f / 4.0f);
      closeAll(p.r().files);
      EXPECT_NE(readFile(p.dir / "hill.out").find("\n Time step distribution (100,75,50%) = 0.08750, 0.08750, "
                                                  "0.08750 min\n"),
                std::string::npos);
      continue;
    }
    closeAll(p.r().files);
    auto lines = readLines(p.dir / "diagno.out");
    // per time step at the end of the run: accepted sub-steps (" ba:" rows) and sweeps (" itrs")
    int last_step = p.r().glob.nlast - 1;
    int ba = 0, itrs = 0;
    bool in_last = false;
    for (const auto& l : lines) {
      if (l.rfind(" ba:", 0) == 0) {
        int step = std::stoi(l.substr(4, 4));
        in_last = step == last_step;
        if (in_last) ++ba;
      } else if (l.find(" itrs") != std::string::npos) {
        // sweeps after the last row of the step before belong to this step
        if (in_last || ba == 0) ++itrs;
      }
    }
    EXPECT_EQ(ba, 4) << "four accepted sub-steps in the last step";
    EXPECT_GE(itrs, 5) << "the first sweep of the step was recomputed";
  }
}

TEST(PlaneRouting, SubStepsAreBoundedOverTheWholeTimeStep) {
  // A slope of 3e13 makes the flow so fast that each 6 s sub-interval between
  // the 50 rainfall breakpoints of the one 5-minute step takes some 20,000
  // sub-steps: each below the bound, together above it.
  PlaneRun p;
  p.files.sor[6] = "5";
  p.files.sor[7] = "5";
  p.files.sor[8] = "y";
  p.files.par = std::string(GLOBAL) + "BEGIN PLANE\n ID = 1 L = 20 W = 10 SL = 30000000000000 MA = 0.05\nEND\n";
  std::string rows;
  for (int k = 0; k <= 50; ++k) rows += "  " + std::to_string(k / 10) + "." + std::to_string(k % 10) + "  100\n";
  p.files.rain = "BEGIN GAUGE1\n  N = 51\n  TIME  INTENSITY\n" + rows + "END\n";
  p.files.mic = "h\n" + micRecord(1, 3);
  p.run();
  EXPECT_EQ(p.status, 1);
  EXPECT_NE(p.ip->console().find("\n\n error - Plane Element \n flow too fast for the node spacing: more than 1000000 "
                                 "sub-steps in one time step (ID = 1)\n"),
            std::string::npos)
      << p.ip->console();
  EXPECT_LE(p.r().plane.substeps, 1000000);
}

TEST(PlaneRouting, TransportSplitStepsAreBoundedOverTheWholeTimeStep) {
  // A plane 1 cm long, steep and smooth, takes the outflow of the plane above
  // without the Courant control, under rain that changes every 6 s: the
  // transport needs thousands of split steps in each of the hundred
  // sub-intervals of one 10-minute step.
  std::string rain = "BEGIN G\n N = 101\n TIME INTENSITY\n";
  for (int k = 0; k <= 100; ++k) rain += "  " + std::to_string(0.1 * k) + (k % 2 == 0 ? " 100\n" : " 90\n");
  // the message names what the water carries
  const struct {
    const char* carried;
    const char* mode;      // of plane 2's microbial record: 3 transports, 1 does not
    const char* sediment;  // plane 2's sediment keys in a sediment run
  } cases[] = {{"microbial", "3", nullptr},
               {"sediment", "1", " SPLASH = 1e6 SEDSIZE = 0.1"},
               {"microbial and sediment", "3", " SPLASH = 1e6 SEDSIZE = 0.1"}};
  for (const auto& c : cases) {
    PlaneRun p;
    p.files.sor[6] = "20";
    p.files.sor[7] = "10";
    if (c.sediment != nullptr) p.files.sor[9] = "y";
    p.files.par = std::string(GLOBAL) + "BEGIN PLANE\n ID = 1 L = 20 W = 1 SL = 0.05 MA = 0.03\nEND\n" +
                  "BEGIN PLANE\n ID = 2 L = 0.01 W = 1 SL = 1 MA = 0.001 UP = 1" + (c.sediment ? c.sediment : "") +
                  "\nEND\n";
    p.files.rain = rain + "END\n";
    p.files.mic = "h\n" + micRecord(1, 11) + "2 " + c.mode + " 3  0.5 0.1 0.5 0.1 0.2 0 0.6 0 0 0 0 0.01 0 0.02 0 0\n";
    p.run();
    EXPECT_EQ(p.status, 1) << c.carried;
    EXPECT_NE(p.ip->console().find(std::string("\n\n error - Plane Element \n ") + c.carried +
                                   " transport too fast for the node spacing: more than 1000000 split steps in one "
                                   "time step (ID = 2)\n"),
              std::string::npos)
        << p.ip->console();
  }
  // Rills 1e12 ft apart on a plane 25 ft wide: the upstream inflow enters as
  // a film so thin that the transport passes it on without splitting the
  // sub-steps (it once asked for thousands of split steps in every one)
  PlaneRun q;
  q.files.sor[8] = "y";
  q.files.par = "BEGIN GLOBAL\n C = 100 U = ENGLISH T = 20\nEND\n"
                "BEGIN PLANE\n ID = 1 L = 40 W = 25 SL = 0.08 MA = 0.08\nEND\n"
                "BEGIN PLANE\n ID = 2 L = 60 W = 25 SL = 0.1 MA = 0.05 UP = 1 RE = 20 SPA = 1000000000000\nEND\n";
  q.files.rain = "BEGIN GAUGE1\n  N = 3\n  TIME  DEPTH\n  0  0\n  10  8\n  30  12\nEND\n";
  q.files.mic = "h\n" + micRecord(1, 11) + "2 3 11  0.5 0.1 0.5 0.1 0.2 0 0.6 0 0 0 0 0.01 0 0.02 0 0\n";
  q.run();
  EXPECT_EQ(q.status, 0) << q.ip->console();
}

TEST(PlaneRouting, SamePlaneGivesTheSameResultWhateverRanBefore) {
  auto result = [](const std::string& before, const std::string& mic_before) {
    PlaneRun p;
    p.files.par = std::string(GLOBAL) + before +
                  "BEGIN PLANE\n ID = 9 L = 60 W = 5 SL = 0.1 CH = 20 IN = 1 CA = 0.5\nEND\n";
    p.files.rain = constantRain(40.0f);
    p.files.mic = "h\n" + mic_before + micRecord(9, 31);
    p.run();
    EXPECT_EQ(p.status, 0) << p.ip->console();
    const WaterTotals& t = p.r().plane.result.totals;
    std::vector<float> v = {t.area, t.rain, t.intercepted, t.infiltration, t.storage, t.outflow, t.outflow_points};
    for (int k = 1; k <= p.r().glob.nlast; ++k) v.push_back(p.outflow(k));
    return v;
  };
  const auto alone = result("", "");
  const auto after = result("BEGIN P\n ID = 1 L = 30 W = 8 SL = 0.02 MA = 0.1 RE = 30 SPA = 0.4\nEND\n"
                            "BEGIN P\n ID = 2 L = 80 W = 3 SL = 0.3 MA = 0.01 UP = 1\nEND\n",
                            micRecord(1, 11) + micRecord(2, 41));
  EXPECT_EQ(alone, after);
}

TEST(PlaneInput, FaultsOfThePlaneBlock) {
  struct Case {
    const char* block;
    const char* id;
    const char* message;
  };
  const Case cases[] = {
      {"L = 50 W = 20 SL = 0.05 MA = 0.03", "PLANE", "missing identifier (ID)"},
      {"ID = X1 L = 50 W = 20 SL = 0.05 MA = 0.03", "PLANE",
       "invalid identifier (ID): parameter file hill.par, plane block on line 4: ID = X1 is not a number"},
      {"ID = 1 W = 20 SL = 0.05 MA = 0.03", "Plane Element ",
       "length (L) not found: parameter file hill.par, plane 1: the block has no L, the plane's length down the slope in m"},
      {"ID = 1 L = 50 SL = 0.05 MA = 0.03", "Plane Element ", "width (W) or area not found"},
      {"ID = 1 L = 50 W = 20 MA = 0.03", "Plane Element ", "slope (SL) not found"},
      {"ID = 1 L = 50 W = 20 SL = 0.05", "Plane Element ", "hydraulic roughness (MA or CH) not found"},
      {"ID = 1 L = 50 W = 20 SL = 0.05 MA = 0.03 IN = 2", "Plane Element ",
       "canopy cover fraction (CA) not found: parameter file hill.par, plane 1: IN = 2 needs CA, the fraction of the "
       "plane the canopy covers (above 0, at most 1)"},
      {"ID = 1 L = 50 W = 20 SL = 0.05 MA = 0.03 IN = 2 CA = 1.5", "Plane Element ",
       " canopy cover fraction cannot be more than 1.0: parameter file hill.par, plane 1: CA = 1.5; CA is a fraction "
       "(0.5 for half the plane)"},
      {"ID = 1 L = 50 W = 20 SL = 0.05 MA = 0.03 LAM = 24 RE = 10 SPA = 1", "Plane Element ",
       "cannot specify microtopography with laminar flow option: parameter file hill.par, plane 1: RE = 10 and LAM = 24; "
       "give one of them"},
      {"ID = 1 L = 50 W = 20 SL = 0.05 MA = 0.03 RE = 10", "Plane Element ",
       "average microtopographic spacing (SPA) not found: parameter file hill.par, plane 1: RE = 10 needs SPA, the "
       "spacing of the rills in m"},
      {"ID = 1 L = 50 W = 20 SL = 0.05 MA = 0.03 UP = 7", "Plane Element ",
       "upstream inflow not found: parameter file hill.par, plane 1: UP = 7, and no plane block of the file has ID = 7"},
      {"ID = 1 L = 0 W = 20 SL = 0.05 MA = 0.03", "Plane Element ", "length (L) must be greater than 0 (ID = 1)"},
      {"ID = 1 L = 50 W = -2 SL = 0.05 MA = 0.03", "Plane Element ", "width (W) must be greater than 0 (ID = 1)"},
      {"ID = 1 L = 50 W = 20 SL = 0 MA = 0.03", "Plane Element ", "slope (SL) must be greater than 0 (ID = 1)"},
      {"ID = 1 L = 50 W = 20 SL = 0.05 MA = 0", "Plane Element ", "Manning n (MA) must be greater than 0 (ID = 1)"},
      {"ID = 1 L = 50 W = 20 SL = 0.05 CH = -3", "Plane Element ", "Chezy C (CH) must be greater than 0 (ID = 1)"},
      // sizes whose areas, volumes or rates per unit area single precision cannot hold
      {"ID = 1 L = 40 W = 0.00000000000000000000000000000000000000000001 SL = 0.08 MA = 0.08", "Plane Element ",
       "width (W) must lie between 0.001 and 1000000 m. (ID = 1)"},
      {"ID = 1 L = 0.00000000000000000000000000000000000000000001 AR = 1500 SL = 0.1 MA = 0.05", "Plane Element ",
       "length (L) must lie between 0.001 and 1000000 m. (ID = 1)"},
      {"ID = 1 L = 60 AR = 99999999999999999999999999999999999999 SL = 0.1 MA = 0.05", "Plane Element ",
       "width (area over length) must lie between 0.001 and 1000000 m. (ID = 1)"},
      {"ID = 1 L = 50 W = 1000001 SL = 0.05 MA = 0.03", "Plane Element ",
       "width (W) must lie between 0.001 and 1000000 m. (ID = 1)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunFiles f;
    f.par = std::string(GLOBAL) + "BEGIN PLANE\n " + c.block + "\nEND\n";
    f.write(dir);
    ProgramResult r = runProgram(dir.path);
    EXPECT_EQ(r.exit_status, 1) << c.block;
    const std::string record = std::string("\n\n error - ") + c.id + "\n " + c.message + "\n";
    EXPECT_NE(r.out.find(record), std::string::npos) << c.block << "\nconsole:\n" << r.out;
  }
}

TEST(PlaneInput, SizesAtTheirLimitsRunToTheEnd) {
  // the rate per unit area of the peak line divides by the area: 0.05 m^2 and 5e7 m^2
  for (const char* width : {"0.001", "1000000"}) {
    PlaneRun p;
    p.files.par = std::string(GLOBAL) + "BEGIN PLANE\n ID = 1 L = 50 W = " + width + " SL = 0.05 MA = 0.03 PR = 1\nEND\n";
    p.run();
    ASSERT_EQ(p.status, 0) << width << "\n" << p.ip->console();
    closeAll(p.r().files);
    const std::string out = readFile(p.dir / "hill.out");
    EXPECT_NE(out.find(" Peak flow = "), std::string::npos) << out;
    // the fields of NaN and infinity, not the words Inflow and Infilt
    for (const char* field : {"NaN", "Inf"})
      for (std::size_t at = out.find(field); at != std::string::npos; at = out.find(field, at + 1))
        EXPECT_TRUE(at + 3 < out.size() && std::islower(static_cast<unsigned char>(out[at + 3]))) << out;
  }
}

TEST(PlaneInput, LaminarFlowNeedsATemperatureAndZeroSpacingStops) {
  {
    TempDir dir;
    RunFiles f;
    f.par = "BEGIN G\n C = 1 U = M\nEND\nBEGIN P\n ID = 1 L = 50 W = 20 SL = 0.05 MA = 0.03 LAM = 24\nEND\n";
    f.write(dir);
    ProgramResult r = runProgram(dir.path);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find(" laminar flow option requires temperature in global block\n"), std::string::npos) << r.out;
  }
  {
    TempDir dir;
    RunFiles f;
    f.par = std::string(GLOBAL) + "BEGIN P\n ID = 1 L = 50 W = 20 SL = 0.05 MA = 0.03 RE = 10 SPA = 0\nEND\n";
    f.write(dir);
    ProgramResult r = runProgram(dir.path);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find(" cannot have zero spacing for relief \n"), std::string::npos) << r.out;
  }
  {
    TempDir dir;
    RunFiles f;
    f.mic = "h\n" + micRecord(1, 1);
    f.write(dir);
    ProgramResult r = runProgram(dir.path);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find("a plane needs at least 2 nodes; the microbial record gives 1 (ID = 1)"), std::string::npos)
        << r.out;
  }
}

TEST(PlaneInput, SpacingWarningAndAreaKeys) {
  TempDir dir;
  RunFiles f;
  f.par = std::string(GLOBAL) + "BEGIN P\n ID = 1 L = 300 HA = 0.6 SL = 0.05 MA = 0.03\nEND\n";
  f.mic = "h\n" + micRecord(1, 5);
  f.write(dir);
  InProcessRun ip(dir.path);
  ASSERT_EQ(RUN_SORVAN2(*ip.run), 0) << ip.console();
  EXPECT_FLOAT_EQ(ip.run->plane.result.totals.area, 6000.0f) << "HA in hectares in a metric run";
  closeAll(ip.run->files);
  std::string out = readFile(dir / "hill.out");
  EXPECT_NE(out.find("\n\n  Plane   1:  based on length and parameter CLEN,\n"
                     "  the numerical increment of   75.0 m. is too large for\n"
                     "  realistic numerical solution of the flow equation, and may \n"
                     "  give  misleading results.\n\n"),
            std::string::npos)
      << out;
}

namespace {

// The element's balance error [%] from its block in the output file.
float balanceError(const std::vector<std::string>& out) {
  for (const auto& l : out)
    if (l.rfind("  Error: ", 0) == 0) return std::stof(l.substr(9, 10));
  return 1e9f;
}

}  // namespace

TEST(PlaneRun, PerviousAndRilledPlanesKeepTheirWaterBalance) {
  struct Case {
    const char* what;
    const char* keys;
    float tolerance;  // percent of the water supplied
  };
  const Case cases[] = {
      {"impervious plane", "", 0.5f},
      {"pervious plane", "KS = 10 G = 100 DI = 0.25 PO = 0.45 SA = 0.187", 2.0f},
      {"rilled pervious plane", "KS = 10 G = 100 DI = 0.25 PO = 0.45 SA = 0.187 RE = 20 SPA = 0.5", 2.0f},
      {"rilled plane under a canopy", "RE = 20 SPA = 0.5 IN = 3 CA = 0.7", 0.5f},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunFiles f;
    f.sor[6] = "90";
    f.sor[8] = "y";
    f.par = std::string(GLOBAL) + "BEGIN PLANE\n ID = 1 L = 100 W = 10 SL = 0.05 MA = 0.02 PR = 1 " + c.keys +
            "\nEND\n";
    f.rain = "BEGIN G\n N = 3 T = 0 40 60 I = 50 10 0\nEND\n";
    f.mic = "h\n" + micRecord(1, 41);
    f.write(dir);
    ProgramResult r = runProgram(dir.path);
    ASSERT_EQ(r.exit_status, 0) << c.what << "\n" << r.out;
    auto out = readLines(dir / "hill.out");
    EXPECT_LE(std::fabs(balanceError(out)), c.tolerance) << c.what;
    // one microbial row per time step, with no transport: Cn and FC total 0;
    // then the element's budget
    auto mic = readLines(dir / "micro.out");
    ASSERT_EQ(mic.size(), 4u + 90u + 11u) << c.what;
    EXPECT_EQ(mic[4].substr(0, 6), "   1.0");
    EXPECT_EQ(mic[94], " Microbial budget (MCU)") << c.what;
    for (std::size_t k = 4; k < 94; ++k) {
      ASSERT_EQ(mic[k].size(), 72u) << c.what << ": " << mic[k];
      EXPECT_EQ(mic[k].substr(44), "   0.00000       0.00000    ") << c.what;
    }
  }
}

TEST(PlaneRun, RilledPlaneInfiltrationMatchesTheSoilWhateverTheSubStepCount) {
  // With rills only the wetted part of the surface takes the net lateral
  // inflow. Rain below the soil's potential rate keeps the surface partly
  // wetted, while run-on from an impervious plane above flows in the rills.
  // The plane counts as infiltrated what it does not route; over the storm that
  // must be what the soil took, however many sub-steps the Courant control
  // chose for each sub-interval.
  for (const char* step : {"1", "5"}) {
    PlaneRun p;
    p.files.sor[6] = "60";
    p.files.sor[7] = step;
    p.files.sor[8] = "y";
    p.files.par = std::string(GLOBAL) + imperviousPlane(1, 21) +
                  "BEGIN PLANE\n ID = 2 L = 60 W = 10 SL = 0.08 MA = 0.03 RE = 15 SPA = 0.4 UP = 1\n"
                  " KS = 30 G = 60 DI = 0.3 PO = 0.45 SA = 0.3\nEND\n";
    p.files.rain = constantRain(20.0f);
    p.files.mic = "h\n" + micRecord(1, 21) + micRecord(2, 61);
    p.run();
    ASSERT_EQ(p.status, 0) << p.ip->console();
    const ::Run& r = p.r();
    double soil = 0.0;
    for (int j = 2; j <= r.plane.mic_nodes; ++j)
      soil += static_cast<double>(r.soil.node[1][static_cast<std::size_t>(j)].fs);
    soil *= static_cast<double>(r.plane.dx) * 10.0;
    EXPECT_NEAR(static_cast<double>(r.plane.result.totals.infiltration) / soil, 1.0, 0.03) << "time step " << step << " min";
  }
}

TEST(PlaneInput, WithoutInterceptionTheCanopyIsNeverRead) {
  for (const char* in : {"IN = 0 CA = 5", "CA = -1"}) {
    TempDir dir;
    RunFiles f;
    f.par = std::string(GLOBAL) + "BEGIN P\n ID = 1 L = 50 W = 20 SL = 0.05 MA = 0.03 " + in + "\nEND\n";
    f.write(dir);
    InProcessRun ip(dir.path);
    EXPECT_EQ(RUN_SORVAN2(*ip.run), 0) << in << "\n" << ip.console();
    EXPECT_EQ(ip.run->plane.result.totals.intercepted, 0.0f) << in << ": nothing intercepted";
  }
}
