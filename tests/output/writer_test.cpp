// The element block, its water balance and its hydrograph tables, line by line.
#include <gtest/gtest.h>

#include "output/labels.h"
#include "output/writer.h"
#include "tests/output/writer_records.h"

using namespace testing_support;

namespace {

// One element of 1000 m^2 that has run for four time points of 60 s: outflow
// 0, 0.1, 0.1, 0.03 m^3/s; rainfall 0.005, 0.01, 0.002, 0 m^3/s; 20 m^3 of
// rain, 5 infiltrated, 1 stored, 14 out.
struct Element {
  WriterRecords r;
  ElementResult res;  // the plane's result
  SoilReport soil;    // its soil's report
  // Store handles of the outflow and rainfall series, filled in by CLKNEW and passed on to the
  // writer through the result.
  int ro = 0, ra = 0;
  Element() {
    r.glob.dt_s = 60.0f;
    r.glob.nlast = 4;
    r.glob.depth_per_length = 1000.0f;
    r.glob.area_per_ha = 10000.0f;
    WRTLAB(r.w, r.glob, OUT_UNIT);
    // The store is set up for nlast points before any series is created in it.
    CLERK(r.store, r.glob.nlast);
    CLKNEW(r.store, 1, "RA", ra);
    CLKNEW(r.store, 1, "RO", ro);
    const float q[4] = {0.0f, 0.1f, 0.1f, 0.03f}, p[4] = {0.005f, 0.01f, 0.002f, 0.0f};
    for (int k = 1; k <= 4; ++k) {
      // Store points count from one and the arrays from zero, hence k - 1.
      CLKPUT(r.store, r.svc, ro, k, q[k - 1]);
      CLKPUT(r.store, r.svc, ra, k, p[k - 1]);
    }
    // 5 + 1 + 14 accounts for all 20 m^3 of rain, so the balance error is zero until a test adds
    // inflow.
    WaterTotals& et = res.totals;
    et.area = 1000.0f;
    et.rain = 20.0f;
    et.infiltration = 5.0f;
    et.storage = 1.0f;
    et.outflow = 14.0f;
    r.elem.element_index = 1;
    r.elem.element_id = 1;
    // Option 1 prints the block without a hydrograph table.
    r.elem.print_option = 1;
    EXPECT_TRUE(openWrite(r.files, OUT_UNIT, "out.txt"));
    report(1000.0f, 0.0f);
  }
  // Sets the values that the header, the peak line and the marker depend on. The constructor calls
  // it with the element's own area; a test may call it again before lines() to change the
  // contributing area and the inflow.
  void report(float rep_area, float inflow) {
    res.label = "Plane Element    1";
    res.peak_q = 0.1f;
    res.peak_time = 120.0f;
    res.inflow = inflow;
    res.contrib_area = rep_area;
    res.outflow_series = ro;
    res.rain_series = ra;
    res.rain_peak = 0.01f;
  }
  // Runs the writer once, then closes the channels before reading, so that the file is complete.
  // Changes to the fixture must come before this call.
  std::vector<std::string> lines(const char* file = "out.txt") {
    WRITER(r.w, res, soil, r.elem, r.glob, r.cfg, r.store, r.svc, OPT3_UNIT);
    closeAll(r.files);
    return readLines(r.dir / file);
  }
};

const std::vector<std::string> HEAD = {" ", " Plane Element    1  ", " ", " Contributing area = 0.1000000 ha", " "};
// 0.1 m^3/s over 1000 m^2 is 0.1 mm/s, or 360 mm/hr, and the peak time of 120 s is 2 min.
const std::vector<std::string> PEAK = {" ", " Peak flow = 0.1000000 cu m /s (360.0000 mm/hr) at 2.0 min ", " "};
const std::vector<std::string> BALANCE = {
    "   Rain:   20.00000 cu m    20.00000 mm",   " Inflow:    0.00000 cu m     0.00000 mm ",
    " Infilt:    5.00000 cu m     5.00000 mm   ", " Stored:    1.00000 cu m     1.00000 mm",
    "    Out:   14.00000 cu m    14.00000 mm ",  "  Error:       0.00 %",
    " "};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

}  // namespace

TEST(ElementOutput, BlockWithoutSoilLines) {
  Element e;
  EXPECT_EQ(e.lines(), join({HEAD, PEAK, BALANCE}));
  const ElementRow& row = elementRow(e.r.w, 1);
  EXPECT_FLOAT_EQ(row.contrib_area, 1000.0f);
  EXPECT_FLOAT_EQ(row.area, 1000.0f) << "every field, with or without the tabular summary (the outlets' summary reads them)";
}

TEST(ElementOutput, BlockWithSoilLines) {
  Element e;
  SoilReport& s = e.soil;
  s.water_lines = true;
  s.init_theta = 0.25f;
  s.init_relsat = 0.5f;
  s.wp_theta = 0.1f;
  s.wp_relsat = 0.2f;
  s.fc_theta = 0.3f;
  // Five digits show that the writer rounds to four decimals, here 0.6667.
  s.fc_relsat = 0.66666f;
  const std::vector<std::string> soil = {std::string(43, ' ') + "theta   rel.sat.",
                                         "  surface initial water content =         0.2500   0.5000",
                                         "  estimated wilting point water content = 0.1000   0.2000",
                                         "  estimated field capacity =              0.3000   0.6667"};
  EXPECT_EQ(e.lines(), join({HEAD, soil, PEAK, BALANCE}));
}

TEST(ElementOutput, SoilReportsArePrintedOnceWithTheNextBlock) {
  Element e;
  SoilReport& soil = e.soil;
  soil.saturated = true;
  // Depths go in as metres and times as seconds: 0.02602 m prints as 26.0 mm and 1500 s as 25.0
  // min.
  soil.saturated_depth = 0.02602f;
  soil.saturated_time = 1500.0f;
  soil.lower = true;
  soil.lower_depth = 0.01735f;
  auto l = e.lines();
  ASSERT_GE(l.size(), 12u);
  EXPECT_EQ(l[8], "           Upper soil saturated with   26.0 mm. at   25.0 min. ");
  EXPECT_EQ(l[8].size(), 63u);
  EXPECT_EQ(l[10], " 17.35 mm Infiltration into lower layer of    Plane");
  EXPECT_EQ(l[10].size(), 51u);
  // Both flags are down after printing, so a later block does not repeat the reports.
  EXPECT_FALSE(e.r.w.pending.sat_pending);
  EXPECT_FALSE(e.r.w.pending.lower_pending);
}

TEST(ElementOutput, ContributingAreaMarkerAndFootnote) {
  Element e;
  // Inflow and outflow are spread over the contributing area, 10 / 2000 and 14 / 2000 m, giving 5
  // and 7 mm with a star. Rain, infiltration and storage keep the element's own 1000 m^2. The
  // error is (30 - 20) / 30, or 33.33 %.
  e.report(2000.0f, 10.0f);
  auto l = e.lines();
  const std::vector<std::string> want = {
      "   Rain:   20.00000 cu m    20.00000 mm",   " Inflow:   10.00000 cu m     5.00000 mm*",
      " Infilt:    5.00000 cu m     5.00000 mm   ", " Stored:    1.00000 cu m     1.00000 mm",
      "    Out:   14.00000 cu m     7.00000 mm*",
      "  Error:      33.33 %                 [*: based on contributing area]"};
  ASSERT_GE(l.size(), 14u);
  EXPECT_EQ(std::vector<std::string>(l.begin() + 8, l.begin() + 14), want);
  EXPECT_EQ(l[3], " Contributing area = 0.2000000 ha");
  EXPECT_EQ(l[6], " Peak flow = 0.1000000 cu m /s (180.0000 mm/hr) at 2.0 min ");
  EXPECT_EQ(e.r.w.contrib_marker, '*') << "stays on for every later element";
}

TEST(ElementOutput, NoContributingArea) {
  Element e;
  // A depth on zero area has no value, so stars fill the inflow and outflow cells and the peak
  // line leaves out its rate. The volumes still print.
  e.report(0.0f, 0.0f);
  auto l = e.lines();
  ASSERT_GE(l.size(), 14u);
  EXPECT_EQ(l[3], " Contributing area = 0.0000000 ha");
  EXPECT_EQ(l[6], " Peak flow = 0.1000000 cu m /s  at 2.0 min ") << "no bracketed rate";
  EXPECT_EQ(l[9], " Inflow:    0.00000 cu m        **** mm ");
  EXPECT_EQ(l[12], "    Out:   14.00000 cu m        **** mm ");
}

TEST(ElementOutput, PrintOptions) {
  {
    Element e;
    e.r.elem.print_option = 0;
    e.r.cfg.tabular_summary = true;
    EXPECT_TRUE(e.lines().empty()) << "option 0 writes nothing";
    // The row is filled even though nothing is printed, since the summary reads it later.
    const ElementRow& row = elementRow(e.r.w, 1);
    EXPECT_EQ(row.id, 1);
    EXPECT_FLOAT_EQ(row.rain_vol, 20.0f);
    EXPECT_FLOAT_EQ(row.outflow_vol, 14.0f);
    EXPECT_FLOAT_EQ(row.peak_rate, 360.0f);
  }
  {
    Element e;
    e.r.elem.print_option = 2;
    // Point k stands at (k - 1) x 60 s, so four points run from 0 to 3 min. A rainfall of 0.005
    // m^3/s on 1000 m^2 gives 18 mm/hr.
    const std::vector<std::string> table = {
        "  Elapsed Time      Rainfall      Outflow      Outflow",
        "           min         mm/hr        mm/hr      cu m /s",
        " ",
        "           0.0      18.00000       0.0000    0.0000000",
        "           1.0      36.00000     360.0000    0.1000000",
        "           2.0       7.20000     360.0000    0.1000000",
        "           3.0       0.00000     108.0000    0.0300000",
        " "};
    EXPECT_EQ(e.lines(), join({HEAD, PEAK, BALANCE, table}));
  }
  {
    Element e;
    e.r.elem.print_option = 5;
    EXPECT_EQ(e.lines(), join({HEAD, PEAK, BALANCE, {" "}})) << "one extra blank line and no table";
  }
}

TEST(ElementOutput, CommaSeparatedHydrographFile) {
  for (bool sediment : {false, true}) {
    Element e;
    e.r.elem.print_option = 3;
    e.r.cfg.simulate_sediment = sediment;
    // The test opens this channel itself, before the writer runs; option 3 sends the table there.
    ASSERT_TRUE(openWrite(e.r.files, OPT3_UNIT, "HYDRO.CSV"));
    auto out = e.lines();
    EXPECT_EQ(out, join({HEAD, PEAK, BALANCE, {" "}})) << "the output file gets no table";
    auto csv = readLines(e.r.dir / "HYDRO.CSV");
    std::vector<std::string> want = {
        R"x(    "Time",    "Rainfall",     "Outflow",     "Outflow")x",
        R"x(   "(min)",     "(mm/hr)",     "(mm/hr)",   "(cu m /s)")x",
        "       0.0,      18.00000,        0.0000,     0.0000000",
        "       1.0,      36.00000,      360.0000,     0.1000000",
        "       2.0,       7.20000,      360.0000,     0.1000000",
        "       3.0,       0.00000,      108.0000,     0.0300000"};
    if (sediment) {
      want[0] += R"x(,   "Total Sed")x";
      want[1] += R"x(,      "(kg/s)")x";
      // Rows 0 and 1 are headings, so the data start at 2. The fixture sets up no sediment
      // outflow, hence the zeros.
      for (std::size_t k = 2; k < want.size(); ++k) want[k] += ",     0.0000000";
      EXPECT_EQ(want[0].size(), 70u);
      EXPECT_EQ(want[1].size(), 70u);
    }
    EXPECT_EQ(csv, want) << (sediment ? "with sediment" : "without sediment");
    EXPECT_FALSE(isOpen(e.r.files, OPT3_UNIT)) << "the writer closes the file after its table";
  }
}

TEST(ElementOutput, HydrographCheckFlagsAMismatchAboveOnePercent) {
  // trapezoid integral of the outflow on the time grid: 30 s x (0 + 2 x 0.2 +
  // 0.03) = 12.9 m^3, against that of the outlet discharges of the sub-steps
  for (float ratio : {1.015f, 1.005f}) {
    // A new element for each ratio, so that a flag raised by the first cannot carry over to the
    // second.
    Element e;
    e.r.cfg.use_courant = true;
    e.res.totals.outflow = 12.9f;
    // 1.015 gives about 13.09 m^3, which is 1.5 % off and raises the flag; 1.005 gives about 12.96
    // m^3 and stays within the limit.
    e.res.totals.outflow_points = 12.9f * ratio;
    e.lines();
    EXPECT_EQ(e.r.w.hydro_mismatch, ratio > 1.01f) << ratio;
  }
}
