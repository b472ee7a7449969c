// The event summary and the tabular summary, line by line.
#include <gtest/gtest.h>

#include "output/labels.h"
#include "output/writer.h"
#include "tests/output/writer_records.h"

using namespace testing_support;

namespace {

// The records of a run that has finished its elements, ready for the summary.
struct Summary {
  WriterRecords r;
  EventTotals event_totals;
  // Entries 1 to 4 are used; entry 0 only makes the indices start at one.
  std::array<float, 5> dt_record{};
  Summary() {
    r.glob.dt_s = 60.0f;
    r.glob.nlast = 61;
    r.glob.unit_system = 1;
    r.glob.depth_per_length = 1000.0f;
    r.glob.area_per_ha = 10000.0f;
    r.cfg.use_courant = true;
    // Comes after the settings above, because the labels and the time format are derived from dt_s
    // and unit_system.
    WRTLAB(r.w, r.glob, OUT_UNIT);
    CLERK(r.store, r.glob.nlast);
    // Steps all equal to dt mean that nothing was shortened, so by default no distribution line is
    // due.
    for (int k = 1; k <= 4; ++k) dt_record[static_cast<std::size_t>(k)] = r.glob.dt_s;
    EXPECT_TRUE(openWrite(r.files, OUT_UNIT, "out.txt"));
  }
  // An element that ran and left its outflow series.
  void element(int id) {
    int h = 0;
    // The stored "RO" series marks an outflow that nobody has taken yet. The summary reports an
    // element as unconnected while its series is still there, unless it is the last element.
    CLKNEW(r.store, id, "RO", h);
    r.elem.element_id = id;
    ++r.elem.elements_done;
    ++r.elem.element_index;
  }
  // Set the totals, rows and options before calling this. It writes the summary, closes the
  // channels so that the text is complete on disk, and reads it back, so each Summary serves one
  // call.
  std::vector<std::string> lines() {
    WRTSUM(r.w, event_totals, dt_record, r.elem, r.glob, r.cfg, r.store, r.svc);
    closeAll(r.files);
    return readLines(r.dir / "out.txt");
  }
};

}  // namespace

TEST(Summary, ConnectedRunWithOutflow) {
  Summary s;
  s.element(1);
  s.event_totals.area = 1000.0f;
  // 25 m^3 on 1000 m^2 is 0.025 m, or 25 mm, and 1000 m^2 is 0.1 ha.
  s.event_totals.outflow = 25.0f;
  const std::vector<std::string> want = {
      " ",
      "   1 elements Processed",
      "",
      " Event Volume Summary:",
      " ",
      // VIN = 0: the depth cell takes reference 0, seven decimals
      "              Outflow  25.0000000 mm       25.00000 cu m ",
      " ",
      " Time step was adjusted to meet Courant condition",
      " ",
      " Total watershed area = 0.1000000 ha",
      " ",
  };
  EXPECT_EQ(s.lines(), want);
  EXPECT_NE(s.r.consoleText().find(" Event Volume Summary:\n \n              Outflow"), std::string::npos)
      << "most lines go to the console too";
  EXPECT_EQ(s.r.consoleText().find("elements Processed"), std::string::npos) << "the element count does not";
}

// Two cascades: 4 drains nowhere (its line stays), 7 is the last element. Each
// outlet gets its volumes on its contributing area, then all of them on the
// whole area.
TEST(Summary, SeveralOutletsEachGetTheirVolumesAndAllOfThemTheirs) {
  Summary s;
  s.element(4);
  s.element(7);
  // Rows count from one in the order in which the elements ran, so the id is stored separately
  // from the row number.
  ElementRow& r4 = elementRow(s.r.w, 1);
  r4.id = 4;
  r4.contrib_area = 500.0f;
  r4.outflow_vol = 10.0f;
  ElementRow& r7 = elementRow(s.r.w, 2);
  r7.id = 7;
  r7.contrib_area = 1500.0f;
  r7.outflow_vol = 30.0f;
  // Each outlet comes to 20 mm: 10 / 500 and 30 / 1500 m. Together they give 40 / 2000 m, again 20
  // mm, so the 40 m^3 must come from the rows and not from the event total of 30.
  s.event_totals.area = 2000.0f;
  s.event_totals.outflow = 30.0f;  // the last element's
  const std::vector<std::string> want = {
      " ",
      " Input error - unconnected element: ID =     4",
      " ",
      "   2 elements Processed",
      "",
      " Event Volume Summary:",
      " ",
      " Outlet ID =     4, contributing area = 0.0500000 ha",
      " ",
      "              Outflow  20.0000000 mm       10.00000 cu m ",
      " ",
      " Outlet ID =     7, contributing area = 0.1500000 ha",
      " ",
      "              Outflow  20.0000000 mm       30.00000 cu m ",
      " ",
      " All outlets:",
      " ",
      "              Outflow  20.0000000 mm       40.00000 cu m ",
      " ",
      " Time step was adjusted to meet Courant condition",
      " ",
      " Total watershed area = 0.2000000 ha",
      " ",
  };
  EXPECT_EQ(s.lines(), want);
}

TEST(Summary, NoElementsAndElementCountMismatch) {
  {
    Summary s;
    auto l = s.lines();
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[1], "   0 elements Processed");
    EXPECT_EQ(l[5], " ") << "no volume row, no error line: only the blank line after them";
    EXPECT_EQ(l[l.size() - 2], " Total watershed area = 0.0000000 ha");
  }
  {
    Summary s;
    // Two elements run against a declared three, which replaces the usual count line with the
    // mismatch message.
    s.r.glob.nele = 3;
    s.element(1);
    s.element(2);
    int h = 0, st = 0;
    CLKNEW(s.r.store, 2, "XX", h);  // unrelated series stay unlisted
    // Without this release the unconnected-element error for element 1 would take the place of the
    // mismatch message at l[1].
    CLKREL(s.r.store, 1, "RO", h, st);     // 2 released 1's outflow
    auto l = s.lines();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[1], " Number of elements processed [   2] does not equal NELE [   3] in input file. ");
    EXPECT_EQ(l[2], " Event Volume Summary:") << "no empty line after the mismatch";
  }
}

TEST(Summary, BalanceErrorEndings) {
  struct Case {
    float vout;
    const char* line;
  };
  // With 100 m^3 of rain and no storage, the error in percent is 100 - vout. No mark follows 4,
  // one follows 6, two follow 20 and three follow 100. An outflow of 94.5 leaves 5.5, printed as
  // 6, and 99.5 leaves 0.5, printed as "< 1".
  const Case cases[] = {
      {96.0f, " Error (Volume in - Volume out - Storage) = 4 percent"},
      {94.5f, " Error (Volume in - Volume out - Storage) = 6 percent!"},
      {0.0f, " Error (Volume in - Volume out - Storage) = 100 percent!!!"},
      {99.5f, " Error (Volume in - Volume out - Storage) < 1 percent"},
      {80.0f, " Error (Volume in - Volume out - Storage) = 20 percent!!"},
  };
  for (const Case& c : cases) {
    Summary s;
    s.element(1);
    s.event_totals.area = 1000.0f;
    s.event_totals.rainfall = 100.0f;
    s.event_totals.outflow = c.vout;
    auto l = s.lines();
    // Five heading lines come before the volume rows. A zero outflow has no row of its own, so
    // that case has the rainfall row alone.
    std::vector<std::string> rows(l.begin() + 5, l.begin() + 5 + (c.vout > 0.0f ? 2 : 1));
    EXPECT_EQ(rows[0], "             Rainfall    100.0000 mm       100.0000 cu m ") << c.vout;
    // The text is that of this one case. It also shows that the units stand only in the first
    // volume row.
    if (c.vout == 96.0f) {
      EXPECT_EQ(rows[1], "              Outflow     96.0000           96.0000");
    }
    // The error line moves up by one when the outflow row is absent, so its index depends on the
    // number of rows.
    const std::size_t e = 5 + rows.size();
    EXPECT_EQ(l[e], " ");
    EXPECT_EQ(l[e + 1], c.line);
    EXPECT_EQ(l[e + 2], " ");
  }
}

TEST(Summary, TimeStepDistributionWithoutCourantAdjustment) {
  Summary s;
  s.element(1);
  s.r.cfg.use_courant = false;
  s.dt_record = {0.0f, 60.0f, 15.0f, 30.0f, 60.0f};
  auto l = s.lines();
  // With no volumes set there are no volume rows, so the distribution line comes at index 6. The
  // sorted steps of 15, 30 and 60 s print as 0.25, 0.5 and 1 min.
  EXPECT_EQ(l[6], " Time step distribution (100,75,50%) = 0.25000, 0.50000, 1.00000 min");
  EXPECT_FLOAT_EQ(s.dt_record[1], 0.25f) << "sorted and turned into minutes in place";
  // The last entry is not converted: it still holds 60 s, where minutes would give 1.
  EXPECT_FLOAT_EQ(s.dt_record[4], 60.0f);

  Summary same;
  same.element(1);
  same.r.cfg.use_courant = false;
  auto m = same.lines();
  EXPECT_EQ(m[6], " Total watershed area = 0.0000000 ha") << "no line when every step stayed at dt";
}

TEST(Summary, TabularSummaryWidthsFollowTheLargestValues) {
  Summary s;
  s.r.cfg.tabular_summary = true;
  s.element(1);
  ElementRow& a = elementRow(s.r.w, 1);
  // The fields are filled by position, so a change of their order in ElementRow changes this row's
  // meaning. The depth 0.0123 m prints as 12.30 mm in the subsoil column.
  a = {1, 0, true, 12345.6f, 12345.6f, 0.0f, 500.5f, 300.25f, 12.5f, 150.125f, 0.0123f, 0.1234f, 0.0f};
  s.element(2);
  int h = 0, st = 0;
  // Element 2 takes the outflow of element 1, as its inflow of 300.25 shows, so no unconnected
  // element is reported.
  CLKREL(s.r.store, 1, "RO", h, st);
  ElementRow& b = elementRow(s.r.w, 2);
  b = {2, 0, false, 5000.0f, 17345.6f, 300.25f, 200.0f, 400.0f, 20.0f, 90.0f, 0.0f, 0.25f, 0.0f};
  auto l = s.lines();
  // Largest area 12345.6 m^2: five integer digits, NEED 8 > 7, so the area
  // column is 8 wide and its headings start after two blanks. The one-layer
  // element's subsoil cell is written without a sign.
  const std::vector<std::string> want = {
      " ",
      " ",
      "                     Tabular Summary of Element Hydrologic Components",
      "",
      "   ID  Element  Element Cumulated  Inflow  Rainfall Outflow    Peak   Total  Initial Subsoil",
      "        Type     Area     Area                                 Flow   Infil   Water   Infil.",
      "                   m^2     m^2     cu m     cu m     cu m      mm/hr  cu m   Content    mm  ",
      "    1    Plane 12345.60  12345.60    0.000  500.500  300.250  12.500 150.125  0.1234   12.30",
      "    2    Plane  5000.00  17345.60  300.250  200.000  400.000  20.000  90.000  0.2500    0.00",
  };
  ASSERT_GE(l.size(), want.size());
  // The table is the last thing written, so it is compared from the end and does not depend on the
  // lines before it.
  std::vector<std::string> tail(l.end() - static_cast<long>(want.size()), l.end());
  EXPECT_EQ(tail, want);
}
