// FMT10, FINTGS and the labels of the run.
#include <gtest/gtest.h>

#include <limits>

#include "output/labels.h"

// Pins the text helpers behind the reports: FMT10 fits a number into ten characters with decimals
// chosen from a reference value, FINTGS counts integer digits, and WRTLAB fills the writer state
// with unit labels and a time format. WRTLAB takes its choices from the time step and unit system,
// so both are set before it is called.
TEST(Fmt10, PrecisionFromTheReference) {
  struct Case {
    float x, r;
    const char* text;
    // One-based position of the first character that is not blank: 3 for "  1234.568".
    int n;
  };
  const Case cases[] = {
      {1234.5678f, 1234.5678f, "  1234.568", 3},
      {0.05f, 0.5f, " 0.0500000", 2},
      {2.5e7f, 2.5e7f, " 25000000.", 2},
      {1234567.9f, 1234567.9f, "  1234567.", 3},  // cut, not rounded
      {-2.0e8f, 1.0f, "-.2000E+09", 1},
      {0.0f, 0.0f, " 0.0000000", 2},
      {123.4f, 0.5f, "123.4000015", 1},  // the reference's seven decimals widen the field
      {1.5e9f, 1.5e9f, "0.1500E+10", 1},
      {123456789.0f, 123456789.0f, "123456704.", 1},  // cut to 123456700, the nearest float of which ends in 704
  };
  for (const Case& c : cases) {
    std::string t;
    int n = 0;
    FMT10(c.x, c.r, t, n);
    EXPECT_EQ(t, c.text) << c.x << " ref " << c.r;
    EXPECT_EQ(n, c.n) << c.x << " ref " << c.r;
  }
  std::string t;
  int n = 0;
  FMT10(1.5e8f, 1.5e8f, t, n);
  EXPECT_EQ(t, "150000000.") << "above 1e8 the value is cut to a multiple of 100";
  FMT10(12345678.0f, 12345678.0f, t, n);
  EXPECT_EQ(t, " 12345670.") << "above 1e7 to a multiple of 10";
  FMT10(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), t, n);
  EXPECT_EQ(t.size(), 10u) << "a reference that is not a number means seven decimals";
  // The reference 100 sets four decimals, and num returns the text without leading blanks.
  EXPECT_EQ(num(12.5f, 100.0f), "12.5000");
}

TEST(Fintgs, IntegerDigits) {
  EXPECT_EQ(FINTGS(0.0f), 1);
  EXPECT_EQ(FINTGS(-5.0f), 1);
  EXPECT_EQ(FINTGS(9.99f), 1);
  EXPECT_EQ(FINTGS(10.5f), 2);
  EXPECT_EQ(FINTGS(12345.6f), 5);
  // Each zero after the decimal point lowers the count by one: 0.05 gives 0 and 0.005 gives -1.
  EXPECT_EQ(FINTGS(0.05f), 0);
  EXPECT_EQ(FINTGS(0.005f), -1);
  EXPECT_EQ(FINTGS(1000.0f), 4);
}

TEST(Wrtlab, TimeFormatAndLabels) {
  struct Case {
    float dt;
    const char* fmt;
    float dt_min;
  };
  // The decimals are just enough for the step in minutes: 30 s is 0.5 min. The format text is
  // padded to ten characters.
  const Case cases[] = {{30.0f, "(f10.2)   ", 0.5f}, {60.0f, "(f10.1)   ", 1.0f}, {600.0f, "(f10.0)   ", 10.0f}};
  for (const Case& c : cases) {
    WriterState w;
    GlobalSettings glob;
    glob.dt_s = c.dt;
    WRTLAB(w, glob, 77);
    EXPECT_EQ(w.time_fmt, c.fmt);
    EXPECT_EQ(w.dt_min, c.dt_min);
  }
  WriterState w;
  GlobalSettings glob;
  glob.dt_s = 60.0f;
  glob.unit_system = 2;
  WRTLAB(w, glob, 77);
  EXPECT_EQ(w.labels.volume, "cu ft");
  EXPECT_EQ(w.labels.discharge, "cu ft/s");
  glob.unit_system = 1;
  WRTLAB(w, glob, 77);
  // The same state is labelled again, so the metric texts must replace the English ones. The
  // trailing blank keeps the width of "cu ft".
  EXPECT_EQ(w.labels.volume, "cu m ");
  EXPECT_EQ(w.labels.area_sq, " m^2");
  EXPECT_STREQ(kind_names[0], "   Plane");
}
