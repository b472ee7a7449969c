// Soil input of an element: keys, conversions, derived values, initial state,
// reported soil-water values and the fatal messages.
#include <gtest/gtest.h>

#include <cmath>

#include "format/format.h"
#include "soil/layers.h"
#include "tests/soil/soil_fixture.h"

using namespace testing_support;
using namespace soil_test;

namespace {

// The console lines of an ERRXIT of element 1 with the given message.
std::string errxit(const std::string& message) { return "\n\n error - element   1\n " + message + "\n"; }

// BASE in hand values: sr1 = 0.1 + 0.3 / (1 + 12.5^4)^0.25, thr1 = 0.45 sr1, ...
constexpr float BASE_THR = 0.0557999f, BASE_THI = 0.1673099f, BASE_THWP = 0.0920152f, BASE_THFC = 0.1699736f;

}  // namespace

// Works through one metric layer with KS = 10 mm/h, G = 80 mm, DI = 0.3, PO = 0.45 and SA = 0.3.
// Typed values are converted to metres and seconds first, and everything else follows from those,
// so an error in sr1 carries on into thr1, thi, defi1 and the reported contents.
TEST(Infl0, DerivedValuesOfASingleLayer) {
  SoilRun r(BASE, 7);
  r.init();
  const SoilSlot& s = r.slot();
  const SoilState& st = r.soil;
  EXPECT_FLOAT_EQ(s.ks1, 10.0f / 3.6e6f);
  EXPECT_FLOAT_EQ(s.g1, 0.08f);
  EXPECT_NEAR(s.sr1, 0.1239998f, 1e-6f);
  EXPECT_NEAR(s.thr1, BASE_THR, 1e-6f);
  // Saturation in use is 95 % of the porosity, 0.95 * 0.45 = 0.4275, which leaves room for
  // entrapped air.
  EXPECT_FLOAT_EQ(s.ths1, 0.4275f);
  // SA is relative to the range above the residual, not to the porosity: 0.0558 + 0.3 * (0.4275 -
  // 0.0558) = 0.1673. The deficit is then 0.4275 - 0.1673 = 0.2602.
  EXPECT_NEAR(s.thi, BASE_THI, 1e-6f);
  EXPECT_NEAR(s.defi1, 0.2601901f, 1e-6f);
  // The scale head comes from the drive: 0.08 * (5 * 0.3 + 2) / (3 * 0.3 + 3.4) = 0.0651 m. The
  // exponent is 3 + 2 / 0.3 = 9.667, and ki1 is ks1 * 0.3^9.667, hence a tolerance far below those
  // of the contents.
  EXPECT_NEAR(s.hb1, 0.0651163f, 1e-6f);
  EXPECT_NEAR(s.eps1, 9.666667f, 1e-5f);
  EXPECT_NEAR(s.ki1, 2.450208e-11f, 1e-16f);
  // With the retention curve Se = (hb1 / suction)^DI these contents match suctions of about 153 m
  // and 3.3 m. Both depend on hb1, so they shift when G changes.
  EXPECT_NEAR(s.thwp, BASE_THWP, 1e-6f);
  EXPECT_NEAR(s.thfc, BASE_THFC, 1e-6f);
  // A single layer has no interface to reach, so its depth, storage and node room hold the large
  // value 1000 instead of a real limit.
  EXPECT_EQ(s.cumc, 1000.0f);
  EXPECT_EQ(s.zfl, 1000.0f);
  EXPECT_EQ(s.ks2, s.ks1);
  EXPECT_EQ(s.gu, s.g1);
  EXPECT_FALSE(s.twolay);
  EXPECT_EQ(st.vmu, s.ks1);
  EXPECT_EQ(st.jdiag, 5);
  EXPECT_EQ(st.rconv, 3.6e6f);
  EXPECT_EQ(st.elem_label, "element   1");
  // reported values
  EXPECT_TRUE(st.slot[1].report.water_lines);
  // The report carries the porosity as typed, not the 0.4275 the infiltration equations use as
  // saturation.
  EXPECT_EQ(st.soil_porosity, 0.45f);
  EXPECT_EQ(st.slot[1].report.init_relsat, 0.3f);
  EXPECT_NEAR(st.slot[1].report.init_theta, BASE_THI, 1e-6f);
  EXPECT_NEAR(st.slot[1].report.wp_theta, BASE_THWP, 1e-6f);
  // Relative saturation is measured above the residual as well: (0.0920 - 0.0558) / 0.3717 =
  // 0.0974.
  EXPECT_NEAR(st.slot[1].report.wp_relsat, 0.0974315f, 2e-6f);
  EXPECT_NEAR(st.slot[1].report.fc_relsat, 0.3071663f, 2e-6f);
  const SoilReport& row = r.soil.slot[1].report;
  EXPECT_FALSE(row.two_layer);
  EXPECT_NEAR(row.initial_theta, BASE_THI, 1e-6f);
  // initial node state
  for (int j = 1; j <= 7; ++j) {
    const SoilNode& n = r.node(j);
    EXPECT_EQ(n.tho, s.thi);
    EXPECT_EQ(n.thiu, s.thi);
    EXPECT_EQ(n.fs, 0.0f);
    EXPECT_EQ(n.roomu, 1000.0f);
    EXPECT_EQ(r.soil.ksn[static_cast<std::size_t>(j)], s.ks1);
  }
}

TEST(Infl0, WithoutCapillaryDriveTheSoilTakesAConstantRate) {
  SoilRun r("KS = 10  DI = 0.3  PO = 0.45  SA = 0.6", 3);
  r.init();
  const SoilSlot& s = r.slot();
  EXPECT_EQ(s.g1, 0.0f);
  EXPECT_EQ(s.ths1, 0.4f);
  EXPECT_EQ(s.sa, 0.2f);
  EXPECT_EQ(s.thi, 0.16f);
  EXPECT_EQ(s.cv, 0.0f);
  EXPECT_FALSE(r.soil.slot[1].report.water_lines);
  EXPECT_EQ(r.soil.soil_porosity, 0.0f) << "no soil curve: the neutral porosity";
  EXPECT_EQ(r.soil.slot[1].report.initial_theta, 0.16f) << "the initial content the soil is given";
  // supply twice the conductivity: the conductivity, and the node counts as wetted
  r.wet[2] = 0.5f;
  // The arrays are filled by hand because infilt is called directly here. The 0.5 put into wet
  // beforehand shows that the step overwrites it.
  r.depth.fill(0.0f);
  r.net.fill(0.0f);
  r.infilt(20.0f * MMH, 60.0f);
  EXPECT_FLOAT_EQ(r.rate[2] / MMH, 10.0f);
  EXPECT_EQ(r.wet[2], 1.0f);
  EXPECT_EQ(r.mode(), "fix_fc");
  // The depth grows by the rate taken and not by the supply: 10 mm/h over 60 s adds 1/6 mm,
  // although 20 mm/h was offered.
  EXPECT_FLOAT_EQ(r.node().fs, 10.0f * MMH * 60.0f);
  EXPECT_EQ(r.step(0.0f, 60.0f), 0.0f) << "no rain, run-on or surface water";
}

// At SA = 0.95 the slot's drive is set to zero and the soil takes water at a constant rate, but
// the reported contents are still derived from the typed G. The curve keys must therefore be
// present even though the infiltration itself no longer uses them.
TEST(Infl0, WetStartDropsTheDriveButReportsTheSoilItHas) {
  // DI and PO are still required
  {
    SoilRun r("KS = 10  G = 80  PO = 0.45  SA = 0.95");
    EXPECT_EQ(stopText(r.io, [&] { r.init(); }), errxit("pore size dist. index (DI, upper layer) not found"));
  }
  SoilRun r("KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.95");
  r.init();
  const SoilState& st = r.soil;
  EXPECT_EQ(r.slot().g1, 0.0f) << "constant-rate soil";
  EXPECT_TRUE(st.slot[1].report.water_lines);
  EXPECT_EQ(st.slot[1].report.init_relsat, 0.95f);
  EXPECT_NEAR(st.slot[1].report.init_theta, 0.4089150f, 1e-6f) << "0.95 of the range above the residual";
  EXPECT_NEAR(st.slot[1].report.wp_theta, BASE_THWP, 1e-6f) << "from the drive as typed";
  EXPECT_NEAR(st.slot[1].report.fc_theta, BASE_THFC, 1e-6f);
  EXPECT_NEAR(r.soil.slot[1].report.initial_theta, 0.4089150f, 1e-6f);
  EXPECT_FLOAT_EQ(r.step(20.0f, 60.0f), 10.0f);
  EXPECT_EQ(r.mode(), "fix_fc");
}

// A saturation passed to init replaces the key before thi is derived, so the typed 0.5 leaves no
// trace and thi equals that of BASE.
TEST(Infl0, SaturationGivenByTheCallerWinsOverTheKey) {
  SoilRun r("KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.5");
  r.init(0.3f);
  EXPECT_EQ(r.slot().sa, 0.3f);
  EXPECT_NEAR(r.slot().thi, BASE_THI, 1e-6f);
  SoilRun none("KS = 10  G = 80  DI = 0.3  PO = 0.45");
  none.init(0.3f);
  EXPECT_EQ(none.slot().sa, 0.3f) << "SA is only needed when the caller gives none";
}

// The upper bound is inclusive: 1.5 is kept as typed and 1.51 stops the run.
TEST(Infl0, PoreSizeIndexUpTo1Point5) {
  SoilRun ok("KS = 10  G = 80  DI = 1.5  PO = 0.45  SA = 0.3");
  ok.init();
  EXPECT_EQ(ok.slot().alam1, 1.5f);
  SoilRun bad("KS = 10  G = 80  DI = 1.51  PO = 0.45  SA = 0.3");
  EXPECT_EQ(stopText(bad.io, [&] { bad.init(); }), errxit(" pore size dist. index cannot be > 1.5"));
  flushUnit(bad.io.files, OUT_UNIT);
  // The output file receives the same lines as the console. The second space before the text
  // belongs to the message itself, which already starts with one.
  EXPECT_EQ(readLines(bad.io.dir / "out.txt"),
            (std::vector<std::string>{"", "", " error - element   1", "  pore size dist. index cannot be > 1.5"}));
  // A typed zero counts as no value and is replaced by 0.2, since the retention curve divides by
  // the index.
  SoilRun zero("KS = 10  G = 80  DI = 0  PO = 0.45  SA = 0.3");
  zero.init();
  EXPECT_EQ(zero.slot().alam1, 0.2f);
}

// Each case spoils one key of an otherwise complete block, so only the intended check can fire.
// The texts are compared character for character, spacing included.
TEST(Infl0, FatalMessagesOfMissingAndInconsistentKeys) {
  struct Case {
    const char* keys;
    std::string console;
  };
  // A lower KS without a lower G is a fixed seepage rate and has to stay below the upper
  // conductivity, so 10 against 10 already stops. THI is typed in mm: 100 passes in the other
  // tests, 9 does not.
  const Case cases[] = {
      {"KS = 10  G = 80  DI = 0.3  SA = 0.3", errxit("error - porosity (PO, upper layer) not found")},
      {"KS = 10  G = 80  DI = 0.3  PO = 0.45", errxit("initial soil saturation (SA) not specified")},
      {"KS = 10, 4  G = 80, 50  DI = 0.3  PO = 0.45, 0.4  SA = 0.3  THI = 100",
       errxit("pore size dist. index (DI, lower layer) not found")},
      {"KS = 10, 4  G = 80, 50  DI = 0.3, 1.6  PO = 0.45, 0.4  SA = 0.3  THI = 100",
       errxit(" pore size dist. index cannot be >1.5")},
      {"KS = 10, 4  G = 80, 50  DI = 0.3, 0.5  PO = 0.45  SA = 0.3  THI = 100",
       errxit("porosity (PO), lower layer) not found")},
      {"KS = 10, 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.3  THI = 100",
       errxit("fixed lower seepage rate > Ksat of upper soil")},
      {"KS = 10, 4  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 9",
       errxit(" upper soil layer too thin for use: check units ")},
  };
  for (const Case& c : cases) {
    SoilRun r(c.keys);
    EXPECT_EQ(stopText(r.io, [&] { r.init(); }), c.console) << c.keys;
  }
  // A multiplier of zero stops with its own short message, without the element header that errxit
  // builds.
  SoilRun m(BASE);
  m.mult_g = 0.0f;
  EXPECT_EQ(stopText(m.io, [&] { m.init(); }), " zero multiplier\n");
}

// Range checks name the element at the start of a single line, unlike the block errxit builds for
// missing keys.
TEST(Infl0, ValuesThatDescribeNoSoilStopNamingTheElement) {
  struct Case {
    const char* keys;
    const char* console;
  };
  // The bound on SR keeps the residual below saturation: 0.96 * 0.45 = 0.432 would exceed ths1 =
  // 0.95 * 0.45 = 0.4275 and turn the content range negative. RO excludes 1 because rock alone
  // leaves no soil to store water.
  const Case cases[] = {
      {"KS = 10  G = 80  DI = 0.3  PO = 1.2  SA = 0.3",
       " element   1: porosity (PO, upper layer) must lie in [0.001, 1]\n"},
      // a porosity near the float limit printed NaN contents
      {"KS = 10  G = 80  DI = 0.3  PO = 0.00000000000000000000000000000000000000000001  SA = 0.3",
       " element   1: porosity (PO, upper layer) must lie in [0.001, 1]\n"},
      {"KS = 10, 4  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.0009  SA = 0.3  THI = 100",
       " element   1: porosity (PO, lower layer) must lie in [0.001, 1]\n"},
      // conductivities and drives of 1e12 and more took minutes of redistribution sub-steps
      {"KS = 1000000000000  G = 80  DI = 0.3  PO = 0.45  SA = 0.3",
       " element   1: saturated conductivity (KS, upper layer) must not exceed 1000000 mm per hour (multiplier "
       "included)\n"},
      {"KS = 10, 2000000  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 100",
       " element   1: saturated conductivity (KS, lower layer) must not exceed 1000000 mm per hour (multiplier "
       "included)\n"},
      {"KS = 10  G = 99999999999999999999999999999999999999  DI = 0.3  PO = 0.45  SA = 0.3",
       " element   1: capillary drive (G, upper layer) must not exceed 1000000 mm (multiplier included)\n"},
      {"KS = 10, 4  G = 80, 1100000  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 100",
       " element   1: capillary drive (G, lower layer) must not exceed 1000000 mm (multiplier included)\n"},
      {"KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 1.2",
       " element   1: initial soil saturation (SA) must lie in [0, 1]\n"},
      {"KS = 10  G = 80  DI = 0.3  PO = 0.45  RO = 1  SA = 0.3",
       " element   1: rock fraction (RO, upper layer) must lie in [0, 1)\n"},
      {"KS = 10  G = 80  DI = 0.3  PO = 0.45  SR = 0.96  SA = 0.3",
       " element   1: residual saturation (SR, upper layer) must be below 0.95\n"},
  };
  for (const Case& c : cases) {
    SoilRun r(c.keys);
    EXPECT_EQ(stopText(r.io, [&] { r.init(); }), c.console) << c.keys;
  }
  // the limits hold for the values in use: at the limit a run goes on, a
  // calibration multiplier that takes a typed value past it stops
  SoilRun at_limit("KS = 1000000  G = 1000000  DI = 0.3  PO = 0.001  SA = 0.3");
  // An empty text means that init ran to its end without a stop. KS, G and PO all sit exactly on
  // their limits here.
  EXPECT_EQ(stopText(at_limit.io, [&] { at_limit.init(); }), "");
  // The typed 800000 mm is within the limit, but twice that is 1600000 mm, so the check has to
  // come after the multiplier.
  SoilRun scaled("KS = 10  G = 800000  DI = 0.3  PO = 0.45  SA = 0.3");
  scaled.mult_g = 2.0f;
  EXPECT_EQ(stopText(scaled.io, [&] { scaled.init(); }),
            " element   1: capillary drive (G, upper layer) must not exceed 1000000 mm (multiplier included)\n");
}

// The comparison is strict: 4 is below half of 10 and perches, while 5 is exactly half and does
// not. Both remain two-layer soils, so lperch and twolay must be tested separately.
TEST(Infl0, PerchingLowerLayerIsLessThanHalfTheUpperConductivity) {
  struct Case {
    const char* ks;
    bool perched;
  };
  for (const Case& c : {Case{"KS = 10, 4", true}, Case{"KS = 10, 5", false}}) {
    SoilRun r(std::string(c.ks) + "  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 100");
    r.init();
    EXPECT_EQ(r.slot().lperch, c.perched) << c.ks;
    EXPECT_TRUE(r.slot().twolay);
    EXPECT_TRUE(r.soil.slot[1].report.two_layer);
    EXPECT_FLOAT_EQ(r.slot().zfl, 0.1f);
    // Here the lower layer conducts less than the upper one and is wetted to its full saturation.
    // InterfaceSuctionOfACoarseLowerLayer covers the case where thsl stays below ths2.
    EXPECT_EQ(r.slot().thsl, r.slot().ths2);
  }
}

// The estimate uses one metre over the drive: G = 100 mm gives 1 / 0.1 = 10, and 0.3 / 10 adds
// 0.03 to the base of 0.1. A typed SR replaces the estimate entirely.
TEST(Infl0, EstimatedResidualSaturation) {
  SoilRun r("KS = 10  G = 100  DI = 0.3  PO = 0.45  SA = 0.3");
  r.init();
  EXPECT_NEAR(r.slot().sr1, 0.13f, 1e-5f) << "0.1 + 0.3 / (1 + 10^4)^0.25";
  SoilRun typed("KS = 10  G = 100  DI = 0.3  PO = 0.45  SR = 0.2  SA = 0.3");
  typed.init();
  EXPECT_EQ(typed.slot().sr1, 0.2f);
}

// Both elements use slot 1, so whatever init fails to reset for the second one would show up as
// its own. The first element is run long enough to leave node depths and a filled upper layer
// behind.
TEST(Infl0, ImperviousElementKeepsNothingOfTheElementBefore) {
  SoilRun r("KS = 10, 2  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 100", 3);
  r.init();
  // Two hours at 40 mm/h offer 80 mm, well above the roughly 26 mm the upper layer can hold, so
  // water also passes into the lower layer.
  for (int i = 0; i < 120; ++i) r.step(40.0f, 60.0f);
  ASSERT_TRUE(r.slot().lperch);
  ASSERT_GT(r.node().fs, 0.0f);
  // the next element has no KS
  r.readBlock("G = 80  DI = 0.3  PO = 0.45  SA = 0.3");
  r.init(-1.0f, 2);
  const SoilReport& row = r.soil.slot[1].report;
  EXPECT_FALSE(row.two_layer);
  EXPECT_EQ(row.initial_theta, 0.0f);
  EXPECT_FALSE(r.soil.slot[1].report.water_lines);
  EXPECT_EQ(r.soil.soil_porosity, 0.0f);
  EXPECT_FALSE(r.slot().lperch);
  EXPECT_FALSE(r.slot().twolay);
  EXPECT_EQ(r.node().fs, 0.0f);
  EXPECT_FALSE(r.node().lowet);
  // The lower layer's report is written on the last time step, so the flag is needed for leftover
  // lower-layer water to become visible.
  r.last_step = true;
  EXPECT_EQ(r.step(40.0f, 60.0f), 0.0f);
  EXPECT_EQ(r.wet[2], 1.0f);
  EXPECT_EQ(r.mode(), "imperv");
  EXPECT_EQ(r.soil.slot[1].report.lower_infil, 0.0f) << "no lower-layer water of the element before";
  EXPECT_FALSE(r.soil.slot[1].report.lower) << "nor its report";
}

// At this threshold the typed value becomes exactly zero, but the lower layer is not dropped: the
// soil stays two-layer, and zero is below half the upper conductivity, so it perches.
TEST(Infl0, LowerConductivityAtOrBelowOneMillionthHasNoSeepage) {
  SoilRun r("KS = 10, 0.000001  G = 80  DI = 0.3  PO = 0.45  SA = 0.3  THI = 100");
  r.init();
  EXPECT_EQ(r.slot().ks2, 0.0f) << "not 1e-6 m/s";
  EXPECT_TRUE(r.slot().twolay);
  EXPECT_TRUE(r.slot().lperch);
  EXPECT_TRUE(r.soil.slot[1].report.two_layer);
}

// The third argument of SoilRun is antecedent water in mm. It is spread as a zone between the
// wilting point and the given content, so its depth is the water divided by thi - thwp = 0.0753.
TEST(Infl0, AntecedentWaterShapesTheInitialProfile) {
  // z = 5 mm / (thi - thwp) = 66.4 mm < zfl: a wet top zone over soil at the wilting point
  SoilRun r(BASE, 2, 5.0f);
  r.init();
  const SoilSlot& s = r.slot();
  EXPECT_NEAR(s.zd, 0.0664057f, 1e-6f);
  // Once the zone is built, thi means the soil below it and drops to the wilting point. The given
  // content lives on in the nodes' tho and in the report.
  EXPECT_NEAR(s.thi, BASE_THWP, 1e-6f);
  EXPECT_FLOAT_EQ(s.fant, 0.005f);
  EXPECT_FLOAT_EQ(r.node().fs, 0.005f);
  EXPECT_FLOAT_EQ(r.node().fw, 0.005f);
  EXPECT_FLOAT_EQ(r.node().ziu, s.zd);
  EXPECT_NEAR(r.node().tho, BASE_THI, 1e-6f) << "the top zone keeps the given content";
  EXPECT_NEAR(r.soil.slot[1].report.init_theta, BASE_THI, 1e-6f);
  // a soil at or below its wilting point takes no antecedent water from its upper layer
  SoilRun dry("KS = 10  G = 80  DI = 0.3  PO = 0.45  SA = 0.05", 2, 5.0f);
  dry.init();
  EXPECT_EQ(dry.slot().fant, 0.0f);
  EXPECT_EQ(dry.node().fs, 0.0f);
  // the whole upper layer holds it: z = 30 mm / dth = 398 mm >= 100 mm
  SoilRun deep("KS = 10, 4  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  SA = 0.3  THI = 100", 2, 30.0f);
  deep.init();
  // Only what the 0.1 m layer can hold counts: 0.1 * 0.0753 = 7.5 mm of the 30 mm offered.
  EXPECT_NEAR(deep.slot().fant, 0.1f * 0.0752947f, 1e-6f);
  // The zone is placed 1 mm below the interface at 0.1 m, which marks the upper layer as wet
  // throughout. The nodes then start with no infiltrated depth, unlike the shallow zone above.
  EXPECT_FLOAT_EQ(deep.slot().zd, 0.101f);
  EXPECT_EQ(deep.node().fs, 0.0f);
  EXPECT_EQ(deep.node().fw, 0.0f);
  // The lower layer starts at the content that has the same suction as the upper layer at its
  // wilting point.
  EXPECT_FLOAT_EQ(deep.slot().thi2, TH2OTH1(deep.soil, 1, deep.slot().thwp, deep.io.svc));
}

// Rock takes 30 % of the volume: 0.7 * 0.2602 * 0.1 m = 18.2 mm, against 26.0 mm for the same
// layer without rock.
TEST(Infl0, RockFractionCountsInTheUpperStorage) {
  SoilRun r("KS = 10, 2  G = 80, 50  DI = 0.3, 0.5  PO = 0.45, 0.4  RO = 0.3  SA = 0.3  THI = 100");
  r.init();
  EXPECT_NEAR(r.slot().cumc, 0.0182133f, 1e-6f) << "0.7 (ths1 - thi) zfl, as the deficit counts it";
}

// When the lower layer conducts better, init solves for the suction at the interface where a
// steady flux passes through both layers. The test checks the bounds of that solution and then
// puts it back into ERRLY.
TEST(Infl0, InterfaceSuctionOfACoarseLowerLayer) {
  SoilRun r(COARSE);
  r.init();
  const SoilSlot& s = r.slot();
  EXPECT_FALSE(s.lperch);
  // the steady flux lies between the two conductivities, the wetted lower content below saturation
  EXPECT_GT(s.ksl, s.ks1);
  EXPECT_LT(s.ksl, s.ks2);
  EXPECT_LT(s.thsl, s.ths2);
  EXPECT_GT(s.thsl, s.thr2);
  EXPECT_GT(s.g2u, 0.0f);
  EXPECT_GT(s.aratio, 0.0f);
  // The ratio is capped at twice the quotient of the conductivities, so equality is allowed.
  EXPECT_LE(s.aratio, 2.0f * s.ks2 / s.ks1);
  EXPECT_GT(s.fcu, s.ks1);
  // the residual vanishes at the solved suction: ksl is the lower flux there
  float fx = 1.0f, dfx = 0.0f;
  // The solved suction is not read from the slot but recovered from thsl by inverting the lower
  // layer's retention curve.
  float suction = s.hb2 * std::pow((s.thsl - s.thr2) / (s.ths2 - s.thr2), -1.0f / s.alam2);
  // ERRLY also leaves the lower layer's flux at this suction in vmu, so the check of vmu below
  // must follow this call.
  ERRLY(r.soil, 1, suction, fx, dfx);
  EXPECT_NEAR(fx, 0.0f, 2e-3f * s.zfl);
  EXPECT_NEAR(r.soil.vmu, s.ksl, 1e-3f * s.ksl);
}

// Unit code 2 reads KS in inches per hour and lengths in inches, and the slot then holds feet and
// seconds. 0.5 in is 0.042 ft, and G = 3 in becomes 0.25 ft.
TEST(Infl0, EnglishUnits) {
  SoilRun r("KS = 0.4  G = 3  DI = 0.3  PO = 0.45  SA = 0.3  THI = 0.5", 2, -1.0f, 2);
  EXPECT_EQ(stopText(r.io, [&] { r.init(); }), errxit(" upper soil layer too thin for use: check units "))
      << "0.5 in is below 0.05 ft";
  SoilRun e("KS = 0.4  G = 3  DI = 0.3  PO = 0.45  SA = 0.3", 2, -1.0f, 2);
  e.init();
  EXPECT_EQ(e.soil.um, 3.28f);
  EXPECT_FLOAT_EQ(e.slot().ks1, 0.4f / 12.0f / 3600.0f);
  EXPECT_FLOAT_EQ(e.slot().g1, 0.25f);
  // The residual estimate needs the same one-metre reference in feet, so the ratio is 3.28 / 0.25
  // and not 1 / 0.25.
  EXPECT_NEAR(e.slot().sr1, 0.1f + 0.3f / std::pow(1.0f + std::pow(3.28f / 0.25f, 4.0f), 0.25f), 1e-6f);
  EXPECT_EQ(e.soil.rconv, 12.0f * 3600.0f);
}

// The blocks are written during init, so the diagnostics unit has to be open before it is called.
TEST(Infl0, DiagnosticsBlocks) {
  SoilRun r(BASE);
  ASSERT_TRUE(openWrite(r.io.files, DIAG_UNIT, "diagno.out"));
  r.init(-1.0f, 1, true);
  closeUnit(r.io.files, DIAG_UNIT);
  const SoilSlot& s = r.slot();
  std::string v1, v2;
  // The values follow the heading's order. vmu is printed in mm/h, and GU repeats G1 because there
  // is only one layer.
  for (float v : {10.0f, 1000.0f, 0.08f, 0.0f, 0.0f, 0.08f, 0.0f}) putG(v1, v, 12, 4);
  for (float v : {s.thi, 0.0f, 0.4275f, 0.0f, 1000.0f, 0.0f, s.thr1}) putG(v2, v, 12, 4);
  // Spelling out the row fixes the number layout itself. Without it, both sides of the file
  // comparison would rest on the same formatter.
  EXPECT_EQ(v1, "   10.00       1000.      0.8000E-01   0.000       0.000      0.8000E-01   0.000    ");
  EXPECT_EQ(readLines(r.io.dir / "diagno.out"),
            (std::vector<std::string>{
                "", "", " vmu          cumc         G1          G2         G2U         GU         CV(K)", v1, "",
                "", " thi          thi(2)      ths1        ths2       zfl    zd         thr1 ", v2}));
}
