// The header and rows of the microbial output file and the budget that ends an element's block.
#include <gtest/gtest.h>

#include <cfloat>

#include "microbes/transport.h"
#include "tests/support/test_services.h"
#include "tests/support/test_support.h"

namespace {

TEST(MicrobialHeader, NamesTheElementOfItsRecordAboveTheCaptions) {
  testing_support::TempDir dir;
  {
    testing_support::TestServices s(dir.path);
    ASSERT_TRUE(openWrite(s.files, MIC_OUT_UNIT, "mic.out"));
    MicrobialRecord mic;
    mic.element_id = 7;
    writeMicrobialHeader(s.svc, mic, 1);
    mic.element_id = 1234;  // wider than its field: the field widens
    writeMicrobialHeader(s.svc, mic, 1);
    closeUnit(s.files, MIC_OUT_UNIT);
  }
  const std::vector<std::string> lines = testing_support::readLines(dir / "mic.out");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Plane Element  7");
  EXPECT_EQ(lines[2], " Time    Cum Runoff  Cum Runoff     Co            Cn        FC total");
  EXPECT_EQ(lines[3], " (min)      (m^3)       (mm)     (MCU/ml)      (MCU/ml)       (MCU)");
  EXPECT_EQ(lines[5], "Plane Element1234");
}

// A row is one field of 6 columns, two of 12 and three of 14, 72 in all. The last three switch
// form by size: fixed with six significant digits from 0.1 to below a million, followed by four
// blanks, otherwise with an exponent.
TEST(MicrobialRow, FixedAndGeneralFields) {
  testing_support::TempDir dir;
  std::vector<std::string> lines;
  {
    testing_support::TestServices s(dir.path);
    ASSERT_TRUE(openWrite(s.files, MIC_OUT_UNIT, "mic.out"));
    writeMicrobialRow(s.svc, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    writeMicrobialRow(s.svc, 90.5f, 12.345678f, 0.123456f, 1.5e-3f, 2.5f, 1.2345678e8f);
    writeMicrobialRow(s.svc, 1440.0f, 1234.5f, 98.7654321f, 0.1f, 123456.0f, 3.0e-7f);
    // values too wide for their fields widen them, and the later fields move right
    writeMicrobialRow(s.svc, 100000.0f, 1e7f, 5.0f, 1234567.0f, 0.099999f, 7.0f);
    closeUnit(s.files, MIC_OUT_UNIT);
  }
  lines = testing_support::readLines(dir / "mic.out");
  ASSERT_EQ(lines.size(), 4u);
  //                 Time  Cum Runoff  Cum Runoff            Co            Cn      FC total
  EXPECT_EQ(lines[0], "   1.0     0.00000     0.00000   0.00000       0.00000       0.00000    ");
  EXPECT_EQ(lines[1], "  90.5    12.34568     0.12346  0.150000E-02   2.50000      0.123457E+09");
  EXPECT_EQ(lines[2], "1440.0  1234.50000    98.76543  0.100000       123456.      0.300000E-06");
  // This row grows to 76 columns, and readMicrobial accepts only rows of exactly 72. 0.099999 lies
  // just under 0.1 and so takes the exponent form.
  EXPECT_EQ(lines[3], "100000.010000000.00000     5.00000  0.123457E+07  0.999990E-01   7.00000    ");
}

TEST(MicrobialBudget, SumsInMcuAndTheirLines) {
  // per unit width in the transport, times the width in the budget; the
  // water holds 2 cells x 0.25 MCU/m
  TransportState t;
  t.mic_nodes = 3;
  t.kernel.water[0][1] = t.kernel.water[0][2] = 0.5f;  // the water of the latest split step
  t.microbes.c_old[1] = t.microbes.c_old[2] = 0.5f;
  t.budget = {100.0, 300.0, 50.0, 240.0, 10.0, 120.0, 79.0, 0.0, 0.0};
  const MicrobialBudget b = elementBudget(t, 2.0f);
  EXPECT_EQ(b.released, 200.0);
  EXPECT_EQ(b.arrived, 600.0);
  EXPECT_EQ(b.rain, 100.0);
  EXPECT_EQ(b.outlet, 480.0);
  EXPECT_EQ(b.stored, 1.0);
  EXPECT_DOUBLE_EQ(keptFraction(b), 1.0 - 480.0 / 900.0);
  EXPECT_EQ(keptFraction(MicrobialBudget{}), 0.0) << "nothing received";

  testing_support::TempDir dir;
  {
    testing_support::TestServices s(dir.path);
    ASSERT_TRUE(openWrite(s.files, MIC_OUT_UNIT, "mic.out"));
    writeMicrobialBudget(s.svc, b);
    MicrobialBudget huge;
    huge.arrived = huge.discarded = 1e300;  // beyond a float: the largest float
    writeMicrobialBudget(s.svc, huge);
    closeUnit(s.files, MIC_OUT_UNIT);
  }
  const std::vector<std::string> lines = testing_support::readLines(dir / "mic.out");
  ASSERT_EQ(lines.size(), 22u);
  const std::vector<std::string> want = {
      " Microbial budget (MCU)",
      "   released by the source                  200.000    ",
      "   arrived from upstream                   600.000    ",
      "   brought by the rain                     100.000    ",
      "   left at the outlet                      480.000    ",
      "   decayed in the water                    20.0000    ",
      "   carried into the soil by infiltration   240.000    ",
      "   exchanged with the soil compartments    158.000    ",
      "   dropped without transport               0.00000    ",
      "   left on the plane                       1.00000    ",
      "   fraction received that did not leave   0.466667    ",
  };
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(lines[k], want[k]) << "line " << k + 1;
  EXPECT_EQ(lines[13], "   arrived from upstream                  0.340282E+39");
  EXPECT_EQ(lines[21], "   fraction received that did not leave    1.00000    ");
}

}  // namespace
