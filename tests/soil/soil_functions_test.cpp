// Soil hydraulic functions: values from their formulas, range stops, and the
// time integral checked against the closed form of the three-parameter equation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/stop.h"
#include "soil/node_work.h"
#include "soil/soil_functions.h"
#include "soil/soil_state.h"
#include "tests/soil/soil_fixture.h"

using namespace testing_support;
using namespace soil_test;

// One row pins one branch or formula of a soil function, with expected values worked out
// beforehand or taken from another function under test, such as GOFP for FLAMS at saturation.
TEST(SoilFunctions, ValuesFromTheirFormulas) {
  SoilServices io;
  Services& svc = io.svc;
  const SoilState st;
  // Only the FUNK rows read this slot. Their content of 0.225 lies halfway between 0.05 and 0.4, a
  // relative saturation of 0.5.
  SoilSlot s;
  s.eps1 = 3.0f;
  s.ths1 = 0.4f;
  s.thr1 = 0.05f;
  float dk = -1.0f;
  // FLAMS takes the content by reference and may lower it, so each row gets its own variable; a
  // shared one would carry a clamped value into the next row.
  float th_half = 0.225f, th_res = 0.05f, th_sat = 0.4f, th_above = 0.5f;
  struct Case {
    const char* what;
    float got, expected, tol;
  };
  // The calls run while the array is built, so a fatal stop in one of them ends the test before
  // any row is compared. Tolerances are absolute and sized to each value; 0.0f demands exact
  // equality.
  const Case cases[] = {
      {"GOFP(0.2) = 4/3", GOFP(0.2f, svc), 1.3333333f, 1e-6f},
      {"APARM(1) = 0.75 * 5/4", APARM(1.0f, svc), 0.9375f, 1e-7f},
      {"BPARM(1) = 2.1 + 1.8", BPARM(1.0f, svc), 3.9f, 1e-6f},
      {"HSOFS(1, lam) = 0.05", HSOFS(st, 1.0f, 0.4f, svc), 0.05f, 1e-7f},
      {"HSOFS(0.5, 1) = 31^0.2 + 0.05", HSOFS(st, 0.5f, 1.0f, svc), 2.0373408f, 2e-6f},
      {"FLAMS at saturation is GOFP", FLAMS(st, 0.4f, th_sat, 0.4f, 0.05f, "test  ", svc), GOFP(0.4f, svc), 1e-6f},
      {"FLAMS above saturation is the value at saturation", FLAMS(st, 0.4f, th_above, 0.4f, 0.05f, "test  ", svc),
       GOFP(0.4f, svc), 1e-6f},
      {"FLAMS(0.1) at the residual = 0.02 * 3.7/2.5", FLAMS(st, 0.1f, th_res, 0.4f, 0.05f, "test  ", svc), 0.0296f,
       1e-6f},
      {"FLAMS(1) at Se = 0.5", FLAMS(st, 1.0f, th_half, 0.4f, 0.05f, "test  ", svc), 0.012111778f, 2e-6f},
      {"RKOHY below the scale head", RKOHY(0.1f, 0.5f, 0.05f, 1, dk), 1.0f, 0.0f},
      {"RKOHY at the scale head", RKOHY(0.1f, 0.5f, 0.1f, 0, dk), 1.0f, 0.0f},
      {"RKOHY at twice the scale head = 2^-3.5", RKOHY(0.1f, 0.5f, 0.2f, 1, dk), 0.088388348f, 1e-7f},
      {"FUNK of an empty profile uses q = 5", FUNK(s, 1e-5f, 0.0f, 0.0f, 0.225f, 0.1f, 2.0f, 0.1f, 1),
       4.875e-5f, 1e-10f},
      {"FUNK with a 1 cm profile", FUNK(s, 1e-5f, 0.01f, 0.0f, 0.225f, 0.1f, 2.0f, 0.1f, 1), 2.7629060e-4f,
       1e-9f},
      {"FUNK under a surface flux", FUNK(s, 1e-5f, 0.01f, 2e-5f, 0.225f, 0.1f, 1.5f, 0.1f, 1), -3.6634151e-5f,
       1e-10f},
      {"FGEX(0) = 1e8 + 1", FGEX(0.0f, 0.02f, 0.8f), 1.0e8f + 1.0f, 0.0f},
      {"FGEX at u = 1e-6 is 1 + 1/u", FGEX(1e-6f, 1.0f, 0.8f), 1000001.0f, 0.1f},
      {"FGEX at u = 1", FGEX(0.1f, 0.1f, 0.8f), 1.6527730f, 1e-6f},
      {"FISOTS(0) = 0", FISOTS(0.0f, 0.8f), 0.0f, 0.0f},
      {"FISOTS(1)", FISOTS(1.0f, 0.8f), 2.0074680f, 2e-6f},
      {"FISOTS(10)", FISOTS(10.0f, 0.8f), 11.750038f, 2e-5f},
      {"FAVDI with F/B = 101 is K dt", FAVDI(0.01f, 3e-6f, 1.01f, 600.0f, svc), 3e-6f * 600.0f, 0.0f},
      {"FAVDI from the formula", FAVDI(0.02f, 3e-6f, 0.01f, 600.0f, svc), 0.0043425544f, 2e-8f},
      {"VFM(0.1, 0.5) = 1", VFM(0.1f, 0.5f), 1.0f, 0.0f},
      {"VFM with cv below 0.1 = 1", VFM(3.0f, 0.05f), 1.0f, 0.0f},
      {"VFM(2, 0.5)", VFM(2.0f, 0.5f), 0.96955616f, 1e-6f},
      {"VCURF(5, 0.05) = 21", VCURF(5.0f, 0.05f, svc), 21.0f, 0.0f},
      {"VCURF below x = 0.1 is 1", VCURF(0.05f, 0.5f, svc), 1.0f, 0.0f},
      {"VCURF(1.1, 0.5)", VCURF(1.1f, 0.5f, svc), 1.8332171f, 2e-6f},
      {"FCAPV with ref <= vmu is ref", FCAPV(0.8e-5f, 1e-5f, 0.02f, 0.5f, 0.8f, 0.01f, svc), 0.8e-5f, 0.0f},
      {"FCAPV of a dry uniform soil is vmu FGEX", FCAPV(3e-5f, 1e-5f, 0.02f, 0.0f, 0.8f, 0.0f, svc),
       1e-5f * FGEX(0.0f, 0.02f, 0.8f), 0.0f},
      {"FCAPV of a uniform soil is the point capacity", FCAPV(3e-5f, 1e-5f, 0.02f, 0.0f, 0.8f, 0.01f, svc),
       2.6265958e-5f, 2e-11f},
      {"FCAPV of a variable soil", FCAPV(3e-5f, 1e-5f, 0.02f, 0.5f, 0.8f, 0.01f, svc), 2.3521885e-5f, 2e-11f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, c.tol) << c.what;

  // With the flag at 1 the slope against the head comes back through dk: for (h / 0.1)^-3.5 at h =
  // 0.2 it is -3.5 * 0.088388 / 0.2 = -1.5468.
  RKOHY(0.1f, 0.5f, 0.2f, 1, dk);
  EXPECT_NEAR(dk, -1.5467961f, 1e-5f) << "derivative of the relative conductivity";
  // dk still holds -1.5468 here, so the zero below shows that RKOHY writes the slope in the flat
  // range too.
  RKOHY(0.1f, 0.5f, 0.05f, 1, dk);
  EXPECT_EQ(dk, 0.0f);
  float th = 0.5f;
  FLAMS(st, 0.4f, th, 0.4f, 0.05f, "test  ", svc);
  EXPECT_EQ(th, 0.4f) << "FLAMS lowers a content above saturation in the caller";
}

// Both ends of the saturation range are tried: 0 and 1.01 stop, while 1 is accepted in the value
// table above.
TEST(SoilFunctions, RangeStops) {
  SoilState named;
  named.elem_label = "element   7";
  struct Case {
    const char* message;
    // Holding the call back lets it run inside stopText, which catches the RunStop; the lambdas
    // refer to named, which must outlive them.
    std::function<void(Services&)> call;
  };
  const Case cases[] = {
      {" call to Gofp with alam out of range\n", [](Services& svc) { GOFP(0.0f, svc); }},
      {" call to Aparm with alam out of range\n", [](Services& svc) { APARM(-1.0f, svc); }},
      {" call to Bparm with alam out of range\n", [](Services& svc) { BPARM(0.0f, svc); }},
      {" Call to hsofs with Se out of range\n", [&](Services& svc) { HSOFS(named, 0.0f, 0.5f, svc); }},
      {" Call to hsofs with Se out of range\n", [&](Services& svc) { HSOFS(named, 1.01f, 0.5f, svc); }},
      // the soil's own stops name the element whose soil is computed
      {" element   7: pore size index out of range in hsofs\n",
       [&](Services& svc) { HSOFS(named, 0.5f, 0.0f, svc); }},
  };
  for (const Case& c : cases) {
    // The console text accumulates, so each case needs fresh services to see its own message
    // alone. A call that returns yields "" and fails the comparison.
    SoilServices io;
    EXPECT_EQ(stopText(io, [&] { c.call(io.svc); }), c.message);
  }
}

// FAVDI is an explicit estimate, compared here with the bisected closed form in double. It may
// overshoot but not undershoot, because the front solve uses it as an upper bound and a low value
// could shut out the root.
TEST(SoilFunctions, FavdiStaysWithinNinePercentAboveTheExactIncrement) {
  SoilServices io;
  const double b = 0.02, k = 2.8e-6;
  for (double f0 : {0.0, 0.001, 0.005, 0.02, 0.08}) {
    for (double dt : {30.0, 600.0, 3600.0}) {
      double exact = depthAfter(dt, f0, b, k) - f0;
      double got = FAVDI(static_cast<float>(b), static_cast<float>(k), static_cast<float>(f0), static_cast<float>(dt),
                         io.svc);
      // The slack of 1e-4 below the exact increment only absorbs float rounding.
      EXPECT_GE(got, exact * (1.0 - 1e-4)) << "F0 " << f0 << " dt " << dt;
      EXPECT_LE(got, exact * 1.09) << "F0 " << f0 << " dt " << dt;
    }
  }
}

TEST(SoilFunctions, FavdiOfANegativeDepthStartsFromZero) {
  // a start depth below 0 is round-off of a difference; far below, the logarithm
  // of the integrated equation would be undefined
  SoilServices io;
  float at_zero = FAVDI(0.01f, 3e-6f, 0.0f, 600.0f, io.svc);
  EXPECT_EQ(FAVDI(0.01f, 3e-6f, -1e-9f, 600.0f, io.svc), at_zero);
  // With F/B = -3 the logarithm's argument would be (exp(-2.4) - 0.2) / 0.8, about -0.14; exact
  // equality shows that the start depth is clamped first.
  EXPECT_EQ(FAVDI(0.01f, 3e-6f, -0.03f, 600.0f, io.svc), at_zero);
}

TEST(SoilFunctions, FavdiWithoutCapillaryTermWritesItsLineAndTakesTheConductivity) {
  SoilServices io;
  ASSERT_TRUE(openWrite(io.files, OUT_UNIT, "out.txt"));
  // F/B is 500000 here, so the increment is just K dt = 1.2e-4 m.
  EXPECT_EQ(FAVDI(1.0e-6f, 2.0e-6f, 0.5f, 60.0f, io.svc), 2.0e-6f * 60.0f);
  closeUnit(io.files, OUT_UNIT);
  // The line gives the start depth, 0.5, and then the capillary term, 1e-6, printed with a leading
  // zero.
  EXPECT_EQ(readLines(io.dir / "out.txt"), std::vector<std::string>{"    0.500        0.100E-05"});
}

TEST(SoilFunctions, ErrvfIsTheIntervalIntegralOfTheThreeParameterEquation) {
  SoilServices io;
  SoilState st;
  NodeWork w;
  const double b = 0.02, k = 2.8e-6, f0 = 0.01, dt = 600.0;
  w.apu = static_cast<float>(b);
  st.vmu = static_cast<float>(k);
  w.f2l = static_cast<float>(f0);
  w.dt = static_cast<float>(dt);
  // at the closed-form increment the residual vanishes (to float resolution)
  float x = static_cast<float>(depthAfter(dt, f0, b, k) - f0);
  float fx = 1.0f, dfx = 0.0f;
  ERRVF(st, w, x, fx, dfx, io.svc);
  EXPECT_NEAR(fx, 0.0f, 2e-8f);
  double e = std::exp(0.8 * (f0 + static_cast<double>(x)) / b);
  EXPECT_NEAR(dfx, 1.0 - 0.8 * e / (e - 1.0 + 0.8), 1e-6);
  // beyond exponents of 80 the equation is linear: d - K dt
  ERRVF(st, w, 3.0f, fx, dfx, io.svc);
  EXPECT_NEAR(fx, 3.0f - 2.8e-6f * 600.0f, 1e-6f);
  EXPECT_EQ(dfx, 1.0f);
  // a negative start depth cannot be integrated: its line, then the stop
  ASSERT_TRUE(openWrite(io.files, OUT_UNIT, "out.txt"));
  w.f2l = -0.001f;
  EXPECT_EQ(stopText(io, [&] { ERRVF(st, w, 0.01f, fx, dfx, io.svc); }), " invalid argument for logf \n");
  closeUnit(io.files, OUT_UNIT);
  std::vector<std::string> lines = readLines(io.dir / "out.txt");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 44), " neg. F2L or logf invalid in errvf:    0   0");
}
