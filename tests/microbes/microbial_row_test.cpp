// Rows of the microbial output file.
#include <gtest/gtest.h>

#include "microbes/transport.h"
#include "tests/support/test_support.h"

namespace {

TEST(MicrobialRow, FixedAndGeneralFields) {
  testing_support::TempDir dir;
  std::vector<std::string> lines;
  {
    testing_support::InProcessRun ip(dir.path);
    ASSERT_TRUE(openWrite(ip.run->files, MIC_OUT_UNIT, "mic.out"));
    writeMicrobialRow(*ip.run, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    writeMicrobialRow(*ip.run, 90.5f, 12.345678f, 0.123456f, 1.5e-3f, 2.5f, 1.2345678e8f);
    writeMicrobialRow(*ip.run, 1440.0f, 1234.5f, 98.7654321f, 0.1f, 123456.0f, 3.0e-7f);
    // values too wide for their fields widen them, and the later fields move right
    writeMicrobialRow(*ip.run, 100000.0f, 1e7f, 5.0f, 1234567.0f, 0.099999f, 7.0f);
    closeUnit(ip.run->files, MIC_OUT_UNIT);
  }
  lines = testing_support::readLines(dir / "mic.out");
  ASSERT_EQ(lines.size(), 4u);
  //                 Time  Cum Runoff  Cum Runoff            Co            Cn      FC total
  EXPECT_EQ(lines[0], "   1.0     0.00000     0.00000   0.00000       0.00000       0.00000    ");
  EXPECT_EQ(lines[1], "  90.5    12.34568     0.12346  0.150000E-02   2.50000      0.123457E+09");
  EXPECT_EQ(lines[2], "1440.0  1234.50000    98.76543  0.100000       123456.      0.300000E-06");
  EXPECT_EQ(lines[3], "100000.010000000.00000     5.00000  0.123457E+07  0.999990E-01   7.00000    ");
}

}  // namespace
