// The microbial parameters in the run's length unit: the same record means the
// same field in metres and in feet.
#include <gtest/gtest.h>

#include "microbes/transport.h"
#include "tests/support/test_services.h"
#include "tests/support/test_support.h"

namespace {

constexpr double CM_PER_FT = 30.48;

MicrobialRecord sourceRecord() {
  MicrobialRecord mic;
  mic.mic_mode = 3;
  mic.element_id = 1;
  // P1 = 0.5, P8 = 2 MCU/cm^2, P11 = 3 MCU/ml, P12 = 0.01, P14 = 0.36 per hour
  for (auto [k, v] : {std::pair{1, 0.5f}, {8, 2.0f}, {11, 3.0f}, {12, 0.01f}, {14, 0.36f}})
    mic.mic_par[static_cast<std::size_t>(k - 1)] = v;
  return mic;
}

TEST(MicrobialUnits, ParametersConvertToTheRunsLengthUnit) {
  struct Case {
    int unit_system;
    double cm;  // centimetres in the run's length unit
  };
  for (const Case c : {Case{1, 100.0}, Case{2, CM_PER_FT}}) {
    SCOPED_TRACE(c.unit_system);
    testing_support::TempDir dir;
    testing_support::TestServices s(dir.path);
    TransportState t;
    GRID(t, sourceRecord(), 1.0f, 11, s.svc, microbialUnits(c.unit_system));
    // per cm^2 and per ml into per square and cubic length unit
    EXPECT_NEAR(t.source_amount, 2.0 * c.cm * c.cm, 2.0 * c.cm * c.cm * 1e-6);
    EXPECT_NEAR(t.rain_conc, 3.0 * c.cm * c.cm * c.cm, 3.0 * c.cm * c.cm * c.cm * 1e-6);
    EXPECT_NEAR(t.units.cmh_per_rate, c.cm * 3600.0, c.cm * 3600.0 * 1e-6);
    // the lengths stay in the run's unit, the rates are per second in both
    EXPECT_EQ(t.dispersivity, 0.5f);
    EXPECT_EQ(t.soil_depth, 0.01f);
    EXPECT_EQ(t.water_decay, 0.36f / 3600.0f);
  }
  // the metric factors are exact, so a metric run keeps every bit it had
  const MicrobialUnits metric = microbialUnits(1);
  EXPECT_EQ(metric.ml_per_volume, 1000000.0f);
  EXPECT_EQ(metric.cm2_per_area, 10000.0f);
  EXPECT_EQ(metric.cmh_per_rate, 360000.0f);
}

TEST(MicrobialUnits, TheHeaderStatesTheRunoffUnitsOfItsSystem) {
  testing_support::TempDir dir;
  {
    testing_support::TestServices s(dir.path);
    ASSERT_TRUE(openWrite(s.files, MIC_OUT_UNIT, "mic.out"));
    writeMicrobialHeader(s.svc, sourceRecord(), 1);
    writeMicrobialHeader(s.svc, sourceRecord(), 2);
    closeUnit(s.files, MIC_OUT_UNIT);
  }
  const std::vector<std::string> lines = testing_support::readLines(dir / "mic.out");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3], " (min)      (m^3)       (mm)     (MCU/ml)      (MCU/ml)       (MCU)");
  EXPECT_EQ(lines[7], " (min)     (ft^3)  (0.001 ft)    (MCU/ml)      (MCU/ml)       (MCU)");
  EXPECT_EQ(lines[3].size(), lines[7].size());
}

}  // namespace
