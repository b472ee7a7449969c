// The rainfall file reader: gauge table, point store and every message.
#include <gtest/gtest.h>

#include "platform/stop.h"
#include "rain/rain_gauges.h"
#include "tests/shell/run_fixture.h"
#include "tests/support/test_services.h"

using namespace testing_support;

namespace {

// RAIN on a rainfall file of the given text, in a metric run of the given length.
struct RainRun {
  // The directory must be declared before services, whose initializer takes its path: members are
  // built in the order they are declared.
  TempDir dir;
  TestServices services{dir.path};
  RainGauges gauges;
  BlockText block;
  RunConfig cfg;
  GlobalSettings glob;
  // The last argument is the number of depth units in one length unit: 1000 for mm and metres, 12
  // for inches and feet.
  explicit RainRun(const std::string& text, float duration_min = 60.0f, float depth_per_length = 1000.0f) {
    writeFile(dir / "rain.dat", text);
    cfg.rain_file_name = "rain.dat";
    // The configuration holds the name filled with blanks to 150 characters; the open below gets
    // the bare name.
    cfg.rain_file_name.resize(150, ' ');
    cfg.duration_min = duration_min;
    glob.depth_per_length = depth_per_length;
    // EXPECT is used because the ASSERT macros return from the function and do not compile in a
    // constructor.
    EXPECT_TRUE(openRead(services.files, RAIN_UNIT, "rain.dat"));
  }
  // The result refers to the member, so a second read also changes what an earlier reference
  // shows. Unit -1 stands for a run without a rainfall file.
  const RainGauges& read(int unit = RAIN_UNIT) {
    RAIN(gauges, block, unit, cfg, glob, services.svc);
    return gauges;
  }
};

std::vector<float> times(const RainGauges& g, int gauge) {
  std::vector<float> v;
  // A gauge's points are the entries from gauge_first on, gauge_npts of them, and include a point
  // the reader appended.
  for (int k = 0; k < g.gauge_npts[gauge]; ++k) v.push_back(g.pt_time[g.gauge_first[gauge] + k]);
  return v;
}

std::vector<float> depths(const RainGauges& g, int gauge) {
  std::vector<float> v;
  for (int k = 0; k < g.gauge_npts[gauge]; ++k) v.push_back(g.pt_depth[g.gauge_first[gauge] + k]);
  return v;
}

std::string gauge(const std::string& name, const std::string& body) {
  // The body must end with a line end of its own, or the END line would run on from its last row.
  return "BEGIN " + name + "\n" + body + "END " + name + "\n";
}

// "G" and the number (built by appending: gcc 12 warns falsely on "G" + std::to_string(i)).
std::string numbered(int i) {
  std::string s = "G";
  s += std::to_string(i);
  return s;
}

// The widths are unsigned, so w - s.size() would wrap to a huge number for a long string; such a
// string comes back uncut instead.
std::string pad(const std::string& s, std::size_t w) { return s + std::string(w > s.size() ? w - s.size() : 0, ' '); }

}  // namespace

TEST(Rain, SingleGaugeWithoutCoordinatesRoundsTimesToTenthsOfAMinute) {
  // The run length of 2.1 minutes equals the last time after rounding. Both sides come to 126 s,
  // which tests that rounding does not make the data seem short of the end.
  RainRun r(gauge("G1", "  N = 3\n  TIME DEPTH\n  0 5\n  2.04 7\n  2.06 12\n"), 2.1f);
  const RainGauges& g = r.read();
  ASSERT_EQ(g.n_gauges, 1);
  EXPECT_EQ(g.gauge_x[1], 0.0f);
  EXPECT_EQ(g.gauge_y[1], 0.0f);
  EXPECT_EQ(g.gauge_sat[1], -1.0f) << "no S key: saturation not given";
  EXPECT_EQ(g.gauge_first[1], 1);
  ASSERT_EQ(g.gauge_npts[1], 3) << "data reach the end of a 2.1-minute run: nothing appended";
  std::vector<float> t = times(g, 1);
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_EQ(t[1], 120.0f) << "2.04 min is 2.0 min";
  EXPECT_FLOAT_EQ(t[2], 126.0f) << "2.06 min is 2.1 min (125.99999 s in single precision)";
  // 5, 7 and 12 mm from the first value on, in metres
  EXPECT_EQ(depths(g, 1), (std::vector<float>{0.0f, 2.0f / 1000.0f, 7.0f / 1000.0f}));
}

TEST(Rain, IntensitiesBecomeCumulativeDepthsWithThePointPastTheEnd) {
  // An intensity holds from its own time until the next one, and the last until one second past
  // the end of the run: 30 min is 1800 s, so the appended point is at 1801 s. The depths are 60 x
  // 600/3600 = 10 mm, then about 10.008 mm more.
  RainRun r(gauge("G1", "  N = 2\n  T = 0 10\n  I = 60 30\n"), 30.0f);
  const RainGauges& g = r.read();
  ASSERT_EQ(g.gauge_npts[1], 3);
  EXPECT_EQ(times(g, 1), (std::vector<float>{0.0f, 600.0f, 1801.0f}));
  std::vector<float> d = depths(g, 1);
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_FLOAT_EQ(d[1], 0.01f) << "60 mm/h for 10 minutes";
  EXPECT_FLOAT_EQ(d[2], 0.01f + 1201.0f * 0.03f / 3600.0f) << "30 mm/h from 600 s to 1801 s";
}

TEST(Rain, LastDepthHoldsPastTheEndOfTheRun) {
  struct Case {
    const char* what;
    const char* body;
    float duration_min;
    std::vector<float> t, d;
  };
  // A point is appended just when the last time is below the end of the run, at that end plus 1 s:
  // 40 min of 60 gives 3601 s, while data ending at 3600 s or later stay as they are. The point
  // repeats the last total, so no rain falls in between. The single pair shows that depths count
  // from the first value: 3 - 3 = 0, held to the end.
  const Case cases[] = {
      {"data end at 40 min of a 60-min run",
       "  N = 3\n  T = 0 20 40\n  D = 0 4 6\n",
       60.0f,
       {0.0f, 1200.0f, 2400.0f, 3601.0f},
       {0.0f, 0.004f, 0.006f, 0.006f}},
      {"data end exactly at the end",
       "  N = 3\n  T = 0 20 60\n  D = 0 4 6\n",
       60.0f,
       {0.0f, 1200.0f, 3600.0f},
       {0.0f, 0.004f, 0.006f}},
      {"data run past the end",
       "  N = 4\n  T = 0 20 60 90\n  D = 0 4 6 9\n",
       60.0f,
       {0.0f, 1200.0f, 3600.0f, 5400.0f},
       {0.0f, 0.004f, 0.006f, 0.009f}},
      {"one pair", "  N = 1\n  T = 0\n  D = 3\n", 60.0f, {0.0f, 3601.0f}, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    RainRun r(gauge("G", c.body), c.duration_min);
    const RainGauges& g = r.read();
    EXPECT_EQ(times(g, 1), c.t) << c.what;
    std::vector<float> d = depths(g, 1);
    ASSERT_EQ(d.size(), c.d.size()) << c.what;
    for (std::size_t k = 0; k < d.size(); ++k) EXPECT_FLOAT_EQ(d[k], c.d[k]) << c.what << ", point " << k + 1;
  }
}

TEST(Rain, GaugesFollowEachOtherInThePointStore) {
  // The second block uses small letters, commas, whole words as keys and Y before X, and must read
  // just like the first.
  RainRun r(gauge("NORTH", "  X = 100.0  Y = 250.0  S = 0.35  N = 3\n  TIME  DEPTH\n  0 0.0\n  10 4.5\n  30 12.0\n") +
                gauge("SOUTH", "  y = -5  x = 20  n = 2\n  time = 0, 60\n  intensity = 12, 0\n"),
            60.0f, 12.0f);
  const RainGauges& g = r.read();
  ASSERT_EQ(g.n_gauges, 2);
  EXPECT_EQ(g.gauge_x[1], 100.0f);
  EXPECT_EQ(g.gauge_y[1], 250.0f);
  EXPECT_EQ(g.gauge_sat[1], 0.35f);
  EXPECT_EQ(g.gauge_x[2], 20.0f);
  EXPECT_EQ(g.gauge_y[2], -5.0f);
  EXPECT_EQ(g.gauge_sat[2], -1.0f);
  EXPECT_EQ(g.gauge_first[1], 1);
  EXPECT_EQ(g.gauge_npts[1], 4);
  // NORTH has three rows and the point appended at 3601 s, so it fills entries 1 to 4. The
  // appended point has to be counted before the next gauge starts, or SOUTH would overwrite it.
  EXPECT_EQ(g.gauge_first[2], 5);
  EXPECT_EQ(g.gauge_npts[2], 2);
  EXPECT_EQ(times(g, 1), (std::vector<float>{0.0f, 600.0f, 1800.0f, 3601.0f}));
  // inches into feet
  EXPECT_EQ(depths(g, 1), (std::vector<float>{0.0f, 4.5f / 12.0f, 12.0f / 12.0f, 12.0f / 12.0f}));
  // The data end exactly with the 60-minute run, so nothing is appended and the closing intensity
  // of 0 adds no depth.
  EXPECT_EQ(times(g, 2), (std::vector<float>{0.0f, 3600.0f}));
  EXPECT_FLOAT_EQ(depths(g, 2)[1], 1.0f) << "12 in/h for an hour is 1 ft";
}

TEST(Rain, WithoutRainfallFileOneDryGaugeLeavesTheSoilAlone) {
  TestServices services;
  RainGauges g;
  BlockText block;
  RunConfig cfg;
  cfg.duration_min = 45.0f;
  // The dry gauge ends at 45 x 60 = 2700 s, the end of the run itself, without the extra second
  // that data from a file get.
  RAIN(g, block, -1, cfg, GlobalSettings{}, services.svc);
  ASSERT_EQ(g.n_gauges, 1);
  EXPECT_EQ(times(g, 1), (std::vector<float>{0.0f, 2700.0f}));
  EXPECT_EQ(depths(g, 1), (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(g.gauge_sat[1], -1.0f) << "not given, so that no element's own initial saturation is replaced";
}

TEST(Rain, ReadsAHundredGaugesAndLeavesTheRestOfTheFile) {
  std::string text;
  // One block more than the table takes. Each has coordinates, since a file of several gauges
  // needs them.
  for (int i = 1; i <= 101; ++i)
    text += gauge(numbered(i), "  X = " + std::to_string(i) + " Y = 0 N = 1\n  T = 0\n  D = 0\n");
  RainRun r(text);
  const RainGauges& g = r.read();
  ASSERT_EQ(g.n_gauges, 100);
  EXPECT_EQ(g.gauge_x[100], 100.0f);
  // Each gauge has its one data point and the appended one, so gauge 100 starts at 1 + 99 x 2 =
  // 199.
  EXPECT_EQ(g.gauge_first[100], 199);
  std::string name;
  int status = -1;
  // READER goes on with the same unit and the same block text that RAIN used, so it shows where
  // RAIN stopped in the file. The name comes back filled to the width of 10.
  READER(r.services.files, RAIN_UNIT, r.block, name, 10, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(name, "G101      ") << "the 101st block is the next one in the file";
}

TEST(Rain, ANewReadStartsAnEmptyTable) {
  // Two gauges go in first, so that a gauge count carried over from the first read would show as 2
  // or 3 below.
  RainRun r(gauge("A", "  X = 1 Y = 1 N = 1\n  T = 0 D = 0\n") + gauge("B", "  X = 2 Y = 2 N = 1\n  T = 0 D = 0\n"));
  r.read();
  r.cfg.duration_min = 10.0f;
  // The second read takes the changed run length of 10 minutes as well: the end point moves to 600
  // s.
  const RainGauges& g = r.read(-1);
  EXPECT_EQ(g.n_gauges, 1);
  EXPECT_EQ(times(g, 1), (std::vector<float>{0.0f, 600.0f}));
}

// Every fault of a rainfall file ends the real program with status 1 and its
// message; ERRXIT records also close the output file.
TEST(RainRun, FaultsOfTheRainfallFile) {
  const std::string two_blank = "\n\n";
  const std::string g1 = " error - rain gage GAUGE1    ";
  const std::string g2 = " error - rain gage GAUGE2    ";
  const std::string ok1 = gauge("GAUGE1", "  X = 0 Y = 0 N = 2\n  T = 0 60\n  D = 0 5\n");
  std::string big = "BEGIN BIG\n";
  for (int i = 0; i < 2500; ++i) big += "  1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\n";
  big += "END BIG\n";
  struct Case {
    const char* what;
    std::string rain;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty file", "! no gauges\n", {" error - " + pad("rain.dat", 70), "  eof encountered in rainfile"}},
      {"a line outside a block", "GAUGE1\n",
       {" error - rain gage           ",
        " invalid data block: rainfall file rain.dat: line 1 stands outside every block and is not a BEGIN line "
        "(outside blocks only blank and comment lines may stand)"}},
      {"a block without END", "BEGIN GAUGE1\n N = 1\n",
       {g1, " invalid data block: rainfall file rain.dat: block GAUGE1, which begins on line 1, has no END line "
            "before the end of the file"}},
      {"a block too big", big,
       {" error - rain gage BIG       ", " block too big for data buffer: rainfall file rain.dat: block BIG, which "
                                       "begins on line 1, holds more than 99998 characters of words by line 2085"}},
      {"a gauge after one without coordinates",
       gauge("GAUGE1", "  N = 1 T = 0 D = 0\n") + gauge("GAUGE2", "  X = 1 Y = 1 N = 1 T = 0 D = 0\n"),
       {g2, " x or y coordinate missing or invalid"}},
      {"a gauge after one without Y",
       gauge("GAUGE1", "  X = 3 N = 1 T = 0 D = 0\n") + gauge("GAUGE2", "  X = 1 Y = 1 N = 1 T = 0 D = 0\n"),
       {g2, " x or y coordinate missing or invalid"}},
      {"second gauge without X",
       ok1 + gauge("GAUGE2", "  Y = 1 N = 1 T = 0 D = 0\n"),
       {g2, " x coordinate missing or invalid"}},
      {"second gauge with X not a number",
       ok1 + gauge("GAUGE2", "  X = east Y = 1 N = 1 T = 0 D = 0\n"),
       {g2, " x coordinate missing or invalid: rainfall file rain.dat, gauge GAUGE2: X = east is not a number"}},
      {"first gauge with X not a number", gauge("GAUGE1", "  X = east N = 1 T = 0 D = 0\n"),
       {g1, " x coordinate missing or invalid: rainfall file rain.dat, gauge GAUGE1: X = east is not a number"}},
      {"saturation not a number", gauge("GAUGE1", "  S = wet N = 1 T = 0 D = 0\n"),
       {g1, " initial saturation invalid: rainfall file rain.dat, gauge GAUGE1: S = wet is not a number"}},
      {"N not a number", gauge("GAUGE1", "  N = 2x T = 0 D = 0\n"),
       {g1, " number of data pairs not specified: rainfall file rain.dat, gauge GAUGE1: N = 2x is not a number"}},
      {"first depth not a number: no silent turn to intensities",
       gauge("GAUGE1", "  N = 2 T = 0 10 D = 0mm 5 I = 1 1\n"),
       {g1, " depth/intensity value missing or invalid: rainfall file rain.dat, gauge GAUGE1: D = 0mm is not a "
            "number"}},
      {"second gauge without Y",
       ok1 + gauge("GAUGE2", "  X = 1 N = 1 T = 0 D = 0\n"),
       {g2, " y coordinate missing or invalid"}},
      {"N missing", gauge("GAUGE1", "  T = 0 D = 0\n"), {g1, " number of data pairs not specified"}},
      {"N of 0", gauge("GAUGE1", "  N = 0 T = 0 D = 0\n"), {g1, " number of data pairs not specified"}},
      {"N negative", gauge("GAUGE1", "  N = -2 T = 0 D = 0\n"), {g1, " number of data pairs not specified"}},
      {"fewer rows than N", gauge("GAUGE1", "  N = 3\n  T D\n  0 0\n  10 1\n"),
       {g1, " time value missing or invalid: rainfall file rain.dat, gauge GAUGE1: N = 3, but T has 2 values"}},
      {"time not a number",
       gauge("GAUGE1", "  N = 2\n  T D\n  0 0\n  ten 1\n"),
       {g1, " time value missing or invalid: rainfall file rain.dat, gauge GAUGE1: T (row 2) = ten is not a number"}},
      {"time before the run",
       gauge("GAUGE1", "  N = 2\n  T D\n  -0.5 0\n  10 1\n"),
       {g1, " time value missing or invalid"}},
      {"time too large to be a time",
       gauge("GAUGE1", "  N = 2\n  T D\n  0 0\n  1000000000000000000 1\n"),
       {g1, " time value missing or invalid"}},
      {"time repeated", gauge("GAUGE1", "  N = 3\n  T D\n  0 0\n  10 1\n  10 2\n"), {g1, " time not increasing"}},
      {"time falling", gauge("GAUGE1", "  N = 3\n  T D\n  0 0\n  10 1\n  9 2\n"), {g1, " time not increasing"}},
      {"two times in one tenth of a minute",
       gauge("GAUGE1", "  N = 3\n  T D\n  0 0\n  2.01 1\n  2.04 2\n"),
       {g1, " time not increasing"}},
      {"depth missing",
       gauge("GAUGE1", "  N = 2\n  T = 0 10\n  D = 0\n"),
       {g1, " depth/intensity value missing or invalid: rainfall file rain.dat, gauge GAUGE1: N = 2, but D has 1 value"}},
      {"intensity not a number",
       gauge("GAUGE1", "  N = 2\n  T = 0 10\n  I = 5 x\n"),
       {g1, " depth/intensity value missing or invalid: rainfall file rain.dat, gauge GAUGE1: I (value 2) = x is not "
            "a number"}},
      {"negative intensity",
       gauge("GAUGE1", "  N = 2\n  T = 0 10\n  I = 5 -1\n"),
       {g1, " depth/intensity value missing or invalid: rainfall file rain.dat, gauge GAUGE1: I (value 2) = -1 is "
            "negative: an intensity is 0 or more"}},
      {"neither depth nor intensity",
       gauge("GAUGE1", "  N = 1\n  T = 0\n"),
       {g1, " depth/intensity value missing or invalid: rainfall file rain.dat, gauge GAUGE1: the gauge gives "
            "neither D (cumulative depths) nor I (intensities)"}},
      {"decreasing depth", gauge("GAUGE1", "  N = 3\n  T D\n  0 0\n  10 5\n  20 3\n"), {g1, " decreasing depth value"}},
      {"label cut to ten characters",
       gauge("VERYLONGNAME1", "  N = 0\n"),
       {" error - rain gage VERYLONGNA", " number of data pairs not specified"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunFiles f;
    f.rain = c.rain;
    f.write(dir);
    ProgramResult r = runProgram(dir.path);
    EXPECT_EQ(r.exit_status, 1) << c.what << ": " << r.out;
    std::string joined = c.lines[0] + "\n" + c.lines[1] + "\n";
    EXPECT_EQ(r.out.size() >= joined.size() + 2 ? r.out.substr(r.out.size() - joined.size() - 2) : r.out,
              two_blank + joined)
        << c.what << ", console:\n"
        << r.out;
    std::string out = readFile(dir / "hill.out");
    EXPECT_EQ(out.size() >= joined.size() + 2 ? out.substr(out.size() - joined.size() - 2) : out, two_blank + joined)
        << c.what << ": the output file ends with the record";
  }
}

TEST(RainRun, TooMuchRainfallDataStopsTheRun) {
  // A hundred gauges of 1000 points fill the point store exactly.
  auto gauges = [](int last_points, bool tenths) {
    std::string text;
    for (int i = 1; i <= 100; ++i) {
      // The first 99 gauges have 1000 points each; the last one alone varies and decides whether
      // the total passes 100,000.
      int n = i < 100 ? 1000 : last_points;
      std::string b = "  X = " + std::to_string(i) + " Y = 0 N = " + std::to_string(n) + "\n  T D\n";
      for (int k = 0; k < n; ++k) {
        // Tenths are put together from whole numbers, so k = 999 becomes exactly "99.9" and no two
        // rows round to the same time.
        std::string t = i < 100 || !tenths ? std::to_string(k) : std::to_string(k / 10) + "." + std::to_string(k % 10);
        b += "  " + t + " " + std::to_string(k) + "\n";
      }
      text += gauge(numbered(i), b);
    }
    return text;
  };
  struct Case {
    const char* what;
    std::string rain;
    int status;
  };
  // Whole-minute data run to 999 min, past the 200-minute run, so nothing is appended and 100 x
  // 1000 points just fit. 1001 rows in the last gauge exceed the store with data. In tenths of a
  // minute the data end at 99.9 min, so the appended end point is number 100,001.
  const Case cases[] = {
      {"100,000 points", gauges(1000, false), 0},
      {"one data point more", gauges(1001, false), 1},
      {"the point past the end is one more", gauges(1000, true), 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunFiles f;
    f.sor[6] = "200";  // the last gauge's tenth-minute data end at 99.9 min
    f.rain = c.rain;
    f.write(dir);
    ProgramResult r = runProgram(dir.path);
    EXPECT_EQ(r.exit_status, c.status) << c.what << ": " << r.out;
    if (c.status == 1) {
      const std::string line = " error - too much rainfall data\n";
      EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << c.what;
      // The first place the message is found must also be the last line of the output, so it
      // cannot have been written twice.
      EXPECT_EQ(r.out.find(" error - too much rainfall data\n"), r.out.size() - line.size()) << "one line only";
    }
  }
}

TEST(RainRun, BlocksAfterTheHundredthAreNotRead) {
  std::string text;
  for (int i = 1; i <= 100; ++i)
    text += gauge(numbered(i), "  X = " + std::to_string(i) + " Y = 0 N = 1\n  T = 0\n  D = 0\n");
  // If it were read, this line would end the run with status 1 as an invalid data block, as for a
  // line outside a block in the faults above. Status 0 therefore shows that reading stopped after
  // gauge 100.
  text += "this is not a block\n";
  TempDir dir;
  RunFiles f;
  f.rain = text;
  f.write(dir);
  ProgramResult r = runProgram(dir.path);
  EXPECT_EQ(r.exit_status, 0) << r.out;
}
