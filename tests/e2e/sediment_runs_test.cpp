// Whole runs with erosion and sediment: bad sediment keys stop the run, a run
// without sediment ignores them with one warning, and the sediment a plane
// yields follows its model: splash against settling and rain in steady flow,
// the capacity where the flow carries all it can, budgets that close, nothing
// negative in still water, the same yield in both unit systems, for one class
// or several alike, for one plane or two halves, on every thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/shell/run_fixture.h"

using namespace testing_support;

namespace {

constexpr double KG_PER_LB = 0.45359237;
constexpr double M_PER_FT = 0.3048;

const std::string GLOBAL = "BEGIN GLOBAL\n  CLEN = 50  UNITS = METRIC  T = 20\nEND GLOBAL\n";
const std::string TWO_CLASSES = "SPLASH = 5e6  COHESION = 0.2  SEDSIZE = 0.02, 0.2  SEDFRAC = 0.6, 0.4";

std::string plane(const std::string& keys) { return "BEGIN PLANE\n  " + keys + "\nEND PLANE\n"; }

// Rain of the given intensity (mm/h, or in/h in an English run) from the start for minutes.
std::string steadyRain(const std::string& intensity, int minutes) {
  return "BEGIN G1\n  N = 2\n  T = 0  " + std::to_string(minutes) + "\n  I = " + intensity + "  0\nEND G1\n";
}

// Mode-1 microbial records (no microbes) of planes 1..planes, each on a grid of nodes nodes.
std::string gridRecords(int planes, int nodes) {
  std::string s = "ID mode nodes P1..P16\n";
  for (int id = 1; id <= planes; ++id)
    s += std::to_string(id) + " 1 " + std::to_string(nodes) + "  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  return s;
}

// A sediment run of the given parameter file and rain, for minutes in steps of step minutes.
RunFiles sedimentRun(const std::string& par, const std::string& rain, const std::string& mic, int minutes = 60,
                     const std::string& step = "1") {
  RunFiles f = RunFiles::event(par, rain, mic, std::to_string(minutes), step, false);
  f.sor[9] = "y";
  return f;
}

// A printed number and half a unit of its last printed digit.
struct Printed {
  double value = 0.0;
  double half_unit = 0.0;
};

Printed printed(const std::string& word) {
  const std::size_t point = word.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(word.size() - point - 1);
  return Printed{std::stod(word), 0.5 * std::pow(10.0, -decimals)};
}

std::vector<std::string> wordsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool allNumbers(const std::vector<std::string>& words) {
  return !words.empty() && std::all_of(words.begin(), words.end(), [](const std::string& w) {
    return w.find_first_not_of("0123456789.-+eE") == std::string::npos;
  });
}

// What the output file says of one plane's sediment.
struct ElementSediment {
  int id = 0;
  double area_ha = 0.0;                   // contributing area
  double infilt = -1.0;                   // the water balance's Infilt [volume]
  std::map<std::string, Printed> budget;  // "Splash", "Flow erosion", "Deposition", "Arrived", "Out", "Stored" [mass]
  double error_pct = NAN;                 // the budget's Error line
  std::vector<std::vector<Printed>> classes;    // size, fraction, settling velocity, yield, yield per area
  std::vector<std::vector<double>> hydrograph;  // time, rain, outflow, discharge, sediment discharge

  double term(const char* name) const { return budget.at(name).value; }
};

// The element blocks of an output file's text, in file order.
std::vector<ElementSediment> elementsOf(const std::string& out) {
  std::vector<ElementSediment> elements;
  enum class Part { none, budget, classes, hydrograph } part = Part::none;
  for (const std::string& line : splitLines(out)) {
    const std::vector<std::string> words = wordsOf(line);
    if (line.rfind(" Plane Element", 0) == 0) {
      elements.emplace_back();
      elements.back().id = std::stoi(line.substr(14));
      part = Part::none;
      continue;
    }
    if (elements.empty()) continue;
    ElementSediment& e = elements.back();
    if (line.rfind(" Infilt:", 0) == 0) e.infilt = std::stod(words.at(1));
    if (line.rfind(" Contributing area = ", 0) == 0) e.area_ha = std::stod(words.at(3));
    if (line == " Sediment budget:") {
      part = Part::budget;
    } else if (line.rfind("  Class", 0) == 0) {
      part = Part::classes;
    } else if (line.rfind("  Elapsed Time", 0) == 0) {
      part = Part::hydrograph;
    } else if (part == Part::budget && line.find(':') != std::string::npos) {
      const std::size_t colon = line.find(':'), first = line.find_first_not_of(' ');
      const std::string caption = line.substr(first, colon - first);
      const std::string value = wordsOf(line.substr(colon + 1)).at(0);
      if (caption == "Error")
        e.error_pct = std::stod(value);
      else
        e.budget[caption] = printed(value);
    } else if (part == Part::classes && allNumbers(words)) {
      std::vector<Printed> row;
      for (std::size_t k = 1; k < words.size(); ++k) row.push_back(printed(words[k]));
      e.classes.push_back(row);
    } else if (part == Part::hydrograph && allNumbers(words) && words.size() == 5) {
      std::vector<double> row;
      for (const std::string& w : words) row.push_back(std::stod(w));
      e.hydrograph.push_back(row);
    } else if (words.empty() && (part == Part::classes || !e.hydrograph.empty())) {
      part = Part::none;
    }
  }
  return elements;
}

// The budget of every plane that carries sediment closes: what entered the
// water (splash, flow erosion, arrived) left it (deposition, out) or is in it
// (stored), to a millionth of the largest term or, where the printed digits
// do not reach that far, to half a unit in the last digit of each; the
// classes' yields add up to Out. No term, yield or discharge is negative.
void expectBudgetsClose(const std::vector<ElementSediment>& elements) {
  ASSERT_FALSE(elements.empty());
  for (const ElementSediment& e : elements) {
    SCOPED_TRACE("plane " + std::to_string(e.id));
    ASSERT_EQ(e.budget.size(), 6u) << "a sediment budget of six terms";
    double largest = 0.0, printing = 0.0;
    for (const auto& [name, t] : e.budget) {
      EXPECT_GE(t.value, 0.0) << name;
      largest = std::max(largest, std::fabs(t.value));
      printing += t.half_unit;
    }
    const double residual = e.term("Splash") + e.term("Flow erosion") + e.term("Arrived") - e.term("Deposition") -
                            e.term("Out") - e.term("Stored");
    EXPECT_LE(std::fabs(residual), std::max(1e-6 * largest, printing)) << "largest term " << largest;
    EXPECT_LE(std::fabs(e.error_pct), 1e-4);
    double yields = 0.0, yield_printing = e.budget.at("Out").half_unit;
    for (const auto& row : e.classes) {
      EXPECT_GE(row.at(3).value, 0.0);
      yields += row.at(3).value;
      yield_printing += row.at(3).half_unit;
    }
    ASSERT_FALSE(e.classes.empty());
    EXPECT_NEAR(yields, e.term("Out"), yield_printing) << "the classes' yields add up to Out";
    for (const auto& row : e.hydrograph) EXPECT_GE(row[4], 0.0) << "at " << row[0] << " min";
  }
}

struct Outcome {
  ProgramResult result;
  std::vector<ElementSediment> elements;
};

Outcome run(const RunFiles& f) {
  TempDir dir;
  f.write(dir);
  Outcome o{runProgram(dir.path, "", 60), {}};
  EXPECT_EQ(o.result.exit_status, 0) << o.result.out;
  o.elements = elementsOf(readFile(dir / "hill.out"));
  return o;
}

// A sediment run of one plane whose block adds keys stops with status 1 and
// message on the console line after " error - SEDIMENT", and in the output file.
void expectStop(const std::string& keys, const std::string& message) {
  SCOPED_TRACE(keys);
  TempDir dir;
  sedimentRun(GLOBAL + plane("ID = 1  L = 50  W = 20  SL = 0.05  MA = 0.03  " + keys), steadyRain("50", 61),
              gridRecords(1, 11))
      .write(dir);
  const ProgramResult r = runProgram(dir.path, "", 30);
  EXPECT_EQ(r.exit_status, 1);
  const std::vector<std::string> lines = splitLines(r.out);
  const auto head = std::find(lines.begin(), lines.end(), " error - SEDIMENT");
  ASSERT_NE(head, lines.end()) << r.out;
  ASSERT_NE(head + 1, lines.end());
  EXPECT_EQ(*(head + 1), message);
  EXPECT_NE(readFile(dir / "hill.out").find("\n error - SEDIMENT\n" + message + "\n"), std::string::npos)
      << "the output file says it too";
}

const std::string AT_PLANE_1 = " parameter file hill.par, plane 1: ";

// The yield (Out) of the last plane of a run [kg or lb].
double yieldOf(const RunFiles& f) {
  const Outcome o = run(f);
  expectBudgetsClose(o.elements);
  return o.elements.empty() ? 0.0 : o.elements.back().term("Out");
}

// The lines of text from the one that begins with head to the first blank one after it.
std::vector<std::string> section(const std::string& text, const std::string& head) {
  std::vector<std::string> lines = splitLines(text);
  auto from = std::find(lines.begin(), lines.end(), head);
  auto to = std::find_if(from + (from == lines.end() ? 0 : 3), lines.end(),
                         [](const std::string& l) { return wordsOf(l).empty(); });
  return {from, to};
}

// The bundled three-plane cascade with sediment on every plane and a copy of
// it beside it (planes 11 to 13) that runs at the same time, in dir; fault
// adds keys to the block of plane 3 and copy_fault to that of plane 13.
void writeTwoCascades(const TempDir& dir, const std::string& fault = "", const std::string& copy_fault = "") {
  for (const auto& file : std::filesystem::directory_iterator(SORVAN2_EXAMPLES))
    std::filesystem::copy_file(file.path(), dir / file.path().filename().string());
  std::vector<std::string> sor = readLines(dir / "sor.fil");
  sor[9] = "y";
  std::string text;
  for (const std::string& l : sor) text += l + "\n";
  writeFile(dir / "sor.fil", text);
  std::string par = readFile(dir / "hillslope.par");
  for (const std::string pr : {"PR = 1", "PR = 2", "PR = 3"})
    par.replace(par.find(pr), pr.size(), pr + "  " + TWO_CLASSES);
  std::string copy = par.substr(par.find("BEGIN PLANE"));
  for (const std::string id : {"ID = 1", "ID = 2", "ID = 3", "UP = 1", "UP = 2"})
    copy.replace(copy.find(id), id.size(), id.substr(0, 5) + "1" + id.substr(5));
  copy.replace(copy.find("hydro.csv"), 9, "copy.csv");
  par.replace(par.find("PR = 3"), 6, "PR = 3  " + fault);
  copy.replace(copy.find("PR = 3"), 6, "PR = 3  " + copy_fault);
  writeFile(dir / "hillslope.par", par + copy);
  std::string mic = readFile(dir / "microbes.par");
  for (const std::string& line : readLines(dir / "microbes.par"))
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) mic += "1" + line + "\n";
  writeFile(dir / "microbes.par", mic);
}

// The console, the exit status and every file of a run in dir on the given number of threads.
std::map<std::string, std::string> outputsOn(const TempDir& dir, int threads) {
  const ProgramResult r = runProgram(dir.path, "", 60, {"--threads", std::to_string(threads)});
  std::map<std::string, std::string> files{{"console", r.out}, {"status", std::to_string(r.exit_status)}};
  for (const auto& file : std::filesystem::directory_iterator(dir.path))
    files[file.path().filename().string()] = readFile(file.path());
  return files;
}

}  // namespace

TEST(SedimentRuns, BadSedimentKeysStopTheRunNamingFileBlockKeyAndValue) {
  const std::string& at = AT_PLANE_1;
  const std::pair<const char*, std::string> cases[] = {
      {"SPLASH = -5  SEDSIZE = 0.02",
       at + "SPLASH = -5; the splash coefficient is 0 to 1e10, in kg s m^-4 (1e6 to 1e7 for agricultural soils)"},
      {"SPLASH = 1e38  SEDSIZE = 0.02",
       at + "SPLASH = 1e38; the splash coefficient is 0 to 1e10, in kg s m^-4 (1e6 to 1e7 for agricultural soils)"},
      {"SPLASH = 5e6  DAMP = -1  SEDSIZE = 0.02",
       at + "DAMP = -1; the damping of the splash is 0 (none) or more, per mm of water depth (2 is usual)"},
      {"COHESION = 1.5  SEDSIZE = 0.02",
       at + "COHESION = 1.5; the cohesion coefficient lies between 0 (no flow erosion) and 1"},
      {"SPLASH = 5e6  SEDSIZE = 0",
       at + "SEDSIZE = 0; a particle diameter is positive and at most 100, in mm (0.2 for fine sand)"},
      {"SPLASH = 5e6  SEDSIZE = 1e30",
       at + "SEDSIZE = 1e30; a particle diameter is positive and at most 100, in mm (0.2 for fine sand)"},
      {"SPLASH = 5e6  SEDSIZE = 0.02, -0.1  SEDFRAC = 0.5, 0.5",
       at + "SEDSIZE (value 2) = -0.1; a particle diameter is positive and at most 100, in mm (0.2 for fine sand)"},
      {"SPLASH = 5e6  SEDSIZE = 0.01, 0.02, 0.03, 0.04, 0.05, 0.06  SEDFRAC = 0.1, 0.1, 0.2, 0.2, 0.2, 0.2",
       at + "SEDSIZE (value 6) = 0.06; SEDSIZE takes at most 5 values, one for each particle class"},
      {"SPLASH = 5e6  SEDSIZE = 0.02, 0.2  SEDFRAC = 1.2, -0.2",
       at + "SEDFRAC = 1.2; a fraction of the parent soil lies between 0 and 1"},
      {"SPLASH = 5e6  SEDSIZE = 0.02, 0.2, 2  SEDFRAC = 0.5, 0.5",
       at + "SEDFRAC = 0.5; SEDFRAC gives 2 fractions for the 3 sizes of SEDSIZE; give one fraction for each size"},
      {"SPLASH = 5e6  SEDSIZE = 0.02, 0.2",
       at + "SEDSIZE = 0.02; SEDSIZE gives 2 sizes and the block has no SEDFRAC: give the share of each in the parent "
            "soil"},
      {"SPLASH = 5e6  SEDSIZE = 0.02  SEDDENS = 0.9",
       at + "SEDDENS = 0.9; the particle density is in g/cm^3, above the water's 1 and at most 25 (2.65 for quartz)"},
      {"SPLASH = 5e6  SEDSIZE = 0.02  SEDDENS = 1e30",
       at + "SEDDENS = 1e30; the particle density is in g/cm^3, above the water's 1 and at most 25 (2.65 for quartz)"},
      {"SPLASH = 5e6",
       at + "SEDSIZE not found: the plane detaches soil (SPLASH) and needs the diameters of its particle classes, "
            "SEDSIZE = one to five sizes in mm"},
      {"COHESION = 0.3", at + "SEDSIZE not found: the plane detaches soil (COHESION) and needs the diameters of its "
                              "particle classes, SEDSIZE = one to five sizes in mm"},
      {"SEDFRAC = 1", at + "SEDFRAC = 1; SEDFRAC gives the fractions of the sizes SEDSIZE gives, and the block has "
                           "no SEDSIZE"},
      {"SPLASH = 5x  SEDSIZE = 0.02", at + "SPLASH = 5x is not a number"},
  };
  for (const auto& [keys, message] : cases) expectStop(keys, message);
}

TEST(SedimentRuns, FractionsThatDoNotSumToOneStopTheRunNamingTheirSum) {
  const std::string& at = AT_PLANE_1;
  const std::pair<const char*, std::string> cases[] = {
      {"SPLASH = 5e6  SEDSIZE = 0.02, 0.2  SEDFRAC = 0.6, 0.5",
       at + "SEDFRAC = 0.6; the fractions sum to 1.10000; those of the parent soil sum to 1"},
      {"SPLASH = 5e6  SEDSIZE = 0.02  SEDFRAC = 0.998",
       at + "SEDFRAC = 0.998; the fractions sum to 0.998000; those of the parent soil sum to 1"},
  };
  for (const auto& [keys, message] : cases) expectStop(keys, message);
}

TEST(SedimentRuns, ARunWithoutSedimentWarnsOnceOfItsKeysAndWritesWhatItWritesWithoutThem) {
  const std::string water = "  L = 50  W = 20  SL = 0.05  MA = 0.03  PR = 2";
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // the sediment keys of each plane
    std::string warning;
  };
  const Case cases[] = {
      {"one key on one plane", {"DAMP = 1"},
       " warning - parameter file hill.par, plane 1: DAMP is a sediment key and the run simulates no sediment: it is "
       "ignored; answer y to the sediment question (line 10 of sor.fil) to simulate erosion and sediment"},
      {"keys on the second and third of three planes", {"", TWO_CLASSES, "COHESION = 0.2  SEDSIZE = 0.02"},
       " warning - parameter file hill.par, plane 2: SPLASH, COHESION, SEDSIZE and SEDFRAC are sediment keys and the "
       "run simulates no sediment: they are ignored, as are those of 1 more plane; answer y to the sediment question "
       "(line 10 of sor.fil) to simulate erosion and sediment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string with = GLOBAL, without = GLOBAL;
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
      const std::string keys = "ID = " + std::to_string(k + 1) + water + (k > 0 ? "  UP = " + std::to_string(k) : "");
      with += plane(keys + "  " + c.keys[k]);
      without += plane(keys);
    }
    const int n = static_cast<int>(c.keys.size());
    TempDir keyed, plain;
    RunFiles f = RunFiles::event(with, steadyRain("50", 30), gridRecords(n, 11), "60", "1", false);
    f.write(keyed);
    f.par = without;
    f.write(plain);
    const ProgramResult rk = runProgram(keyed.path, "", 30), rp = runProgram(plain.path, "", 30);
    ASSERT_EQ(rk.exit_status, 0) << rk.out;
    ASSERT_EQ(rp.exit_status, 0) << rp.out;
    std::vector<std::string> console = splitLines(rk.out);
    EXPECT_EQ(std::count_if(console.begin(), console.end(),
                            [](const std::string& l) { return l.rfind(" warning - ", 0) == 0; }),
              1);
    const auto warning = std::find(console.begin(), console.end(), c.warning);
    ASSERT_NE(warning, console.end()) << rk.out;
    console.erase(warning);
    EXPECT_EQ(console, splitLines(rp.out)) << "the console without the warning";
    for (const auto& file : std::filesystem::directory_iterator(keyed.path)) {
      const std::string name = file.path().filename().string();
      if (name != "hill.par") {
        EXPECT_EQ(readFile(file.path()), readFile(plain / name)) << name;
      }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(keyed.path), {}),
              std::distance(std::filesystem::directory_iterator(plain.path), {}));
  }
}

TEST(SedimentRuns, WithoutATemperatureTheGrainsSettleInWaterOf20C) {
  struct Case {
    const char* global;
    const char* plane;
    std::string header;
  };
  const Case cases[] = {
      {"BEGIN GLOBAL\n  CLEN = 50  UNITS = METRIC\nEND GLOBAL\n", "ID = 1  L = 50  W = 20  SL = 0.05  MA = 0.03",
       " Sediment settles in water at 20 deg C: the global block gives no temperature T"},
      {"BEGIN GLOBAL\n  CLEN = 164  UNITS = ENGLISH\nEND GLOBAL\n", "ID = 1  L = 164  W = 66  SL = 0.05  MA = 0.03",
       " Sediment settles in water at 68 deg F: the global block gives no temperature T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    TempDir dir;
    sedimentRun(c.global + plane(std::string(c.plane) + "  PR = 1  " + TWO_CLASSES), steadyRain("2", 31),
                gridRecords(1, 11), 30)
        .write(dir);
    const ProgramResult r = runProgram(dir.path, "", 30);
    ASSERT_EQ(r.exit_status, 0) << r.out;
    const std::vector<std::string> lines = readLines(dir / "hill.out");
    const auto at = std::find(lines.begin(), lines.end(), c.header);
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), "") << "a blank line after it";
    EXPECT_EQ(*(at - 1), "") << "after the multipliers and their blank line";
    EXPECT_EQ(*(at - 2), " Sediment Splash Coeff.... 1.0                 ");
    // the 0.02 mm class settles as at 20 C (nu = 1.0077185e-6 m^2/s): 3.5091595e-4 m/s, 1.1512990e-3 ft/s
    const std::vector<ElementSediment> e = elementsOf(readFile(dir / "hill.out"));
    ASSERT_EQ(e.size(), 1u);
    ASSERT_EQ(e[0].classes.size(), 2u);
    const Printed v = e[0].classes[0].at(2);
    const double expected = c.header.find("deg C") != std::string::npos ? 3.5091595e-4 : 3.5091595e-4 / M_PER_FT;
    EXPECT_NEAR(v.value, expected, v.half_unit + 1e-6 * expected);
  }
}

TEST(SedimentRuns, SplashOnlyOutletConcentrationIsTheSplashOverSettlingAndRain) {
  // An impervious plane of 50 m at a slope of 0.001 under 50 mm/h: at steady
  // state 12 mm deep at the outlet at 5.6 cm/s, a unit stream power of
  // 0.0056 cm/s, far below the 0.4 at which the flow carries anything. Every
  // cell splashes e_s = SPLASH i^2 undamped (DAMP = 0) and settles v c; the
  // steady concentration d(q c)/dx = e_s - v c with q = i x is
  // c = e_s / (v + i) along the whole plane.
  const double i = 50.0 / 3.6e6;   // [m/s]
  const double e_s = 5e6 * i * i;  // [kg/(m^2 s)]
  const std::string par =
      GLOBAL + plane("ID = 1  L = 50  W = 20  SL = 0.001  MA = 0.03  SPLASH = 5e6  DAMP = 0  SEDSIZE = 0.02  PR = 2");
  for (int nodes : {11, 41}) {
    for (const char* step : {"1", "0.25"}) {
      SCOPED_TRACE(std::to_string(nodes) + " nodes, steps of " + step + " min");
      const Outcome o = run(sedimentRun(par, steadyRain("50", 61), gridRecords(1, nodes), 60, step));
      ASSERT_EQ(o.elements.size(), 1u);
      const ElementSediment& e = o.elements[0];
      EXPECT_EQ(e.infilt, 0.0) << "an impervious plane";
      expectBudgetsClose(o.elements);
      EXPECT_EQ(e.term("Flow erosion"), 0.0) << "no capacity, no pick-up";
      const double v = e.classes.at(0).at(2).value;
      ASSERT_FALSE(e.hydrograph.empty());
      const std::vector<double>& end = e.hydrograph.back();
      EXPECT_EQ(end[0], 60.0);
      EXPECT_NEAR(end[3], i * 50.0 * 20.0, 1e-6) << "the water is steady";
      const double c = end[4] / end[3], expected = e_s / (v + i);
      EXPECT_NEAR(c / expected, 1.0, 1e-3) << c << " kg/m^3 at the outlet, e_s/(v + i) = " << expected;
    }
  }
}

TEST(SedimentRuns, CapacityLimitedOutletConcentrationIsTheCapacityOfTheOutletsFlow) {
  // 50 m at 0.1 with n = 0.02 under 80 mm/h: at steady state q = i L =
  // 1.111e-3 m^2/s leaves (q n/sqrt(S))^0.6 = 3.22 mm deep at 0.345 m/s, a unit
  // stream power of 3.45 cm/s. Fine sand of 0.2 mm settles at 2.3 cm/s, a
  // thousand times faster than the rain: with COHESION = 1 the water picks up
  // and settles to its capacity within centimetres and leaves at the capacity
  // of the outlet's flow, 2650 a (omega - 0.4)^b kg/m^3. The last cell carries
  // the capacity of its own mean flow, half a cell upslope, so the miss
  // shrinks as the grid refines.
  const double i = 80.0 / 3.6e6, q = i * 50.0;  // [m/s], [m^2/s]
  const double h = std::pow(q * 0.02 / std::sqrt(0.1), 0.6), omega = 100.0 * q / h * 0.1;
  const double capacity = 2650.0 * 0.020703209 * std::pow(omega - 0.4, 0.90919733);  // [kg/m^3]
  const std::string par =
      GLOBAL + plane("ID = 1  L = 50  W = 10  SL = 0.1  MA = 0.02  PR = 2  COHESION = 1  SEDSIZE = 0.2");
  double last_miss = INFINITY;
  for (int nodes : {11, 41, 101}) {
    SCOPED_TRACE(std::to_string(nodes) + " nodes");
    const Outcome o = run(sedimentRun(par, steadyRain("80", 61), gridRecords(1, nodes)));
    ASSERT_EQ(o.elements.size(), 1u);
    expectBudgetsClose(o.elements);
    ASSERT_FALSE(o.elements[0].hydrograph.empty());
    const std::vector<double>& end = o.elements[0].hydrograph.back();
    EXPECT_NEAR(end[3], q * 10.0, 1e-6) << "the water is steady";
    const double miss = std::fabs(end[4] / end[3] / capacity - 1.0);
    EXPECT_LT(miss, last_miss) << end[4] / end[3] << " kg/m^3 against a capacity of " << capacity;
    if (nodes >= 41) {
      EXPECT_LT(miss, 0.01);
    }
    last_miss = miss;
  }
}

TEST(SedimentRuns, EveryPlanesBudgetClosesToAMillionthOfItsLargestTerm) {
  struct Case {
    const char* what;
    std::string par;
    std::string rain;
    int planes, nodes, minutes;
    const char* step;
  };
  const std::string soil = "KS = 8  G = 110  DI = 0.25  PO = 0.45  SA = 0.25";
  const Case cases[] = {
      {"splash and flow erosion on an impervious slope, through a recession that dries it",
       GLOBAL + plane("ID = 1  L = 30  W = 10  SL = 0.05  MA = 0.03  PR = 1  " + TWO_CLASSES), steadyRain("50", 20), 1,
       21, 60, "1"},
      {"the same in steps of ten minutes",
       GLOBAL + plane("ID = 1  L = 30  W = 10  SL = 0.05  MA = 0.03  PR = 2  " + TWO_CLASSES), steadyRain("50", 20), 1,
       21, 60, "10"},
      {"capacity-limited: full cohesion, sand that settles fast, five-minute steps",
       GLOBAL + plane("ID = 1  L = 50  W = 10  SL = 0.1  MA = 0.02  PR = 1  SPLASH = 2e6  COHESION = 1  SEDSIZE = 0.2"),
       steadyRain("80", 40), 1, 11, 60, "5"},
      {"three classes on infiltrating soil under a canopy, a rilled plane below that detaches none and carries them",
       GLOBAL +
           plane("ID = 1  L = 40  W = 25  SL = 0.08  MA = 0.05  IN = 2  CA = 0.6  PR = 1  " + soil +
                 "\n  SPLASH = 5e6  DAMP = 1  COHESION = 0.5  SEDSIZE = 0.005, 0.05, 0.5  SEDFRAC = 0.3, 0.5, 0.2  "
                 "SEDDENS = 2.6") +
           plane("ID = 2  L = 60  W = 25  SL = 0.1  MA = 0.05  UP = 1  RE = 20  SPA = 0.5  PR = 1  " + soil +
                 "  SEDSIZE = 0.05") +
           plane("ID = 3  L = 50  W = 25  SL = 0.06  MA = 0.04  UP = 2  PR = 1  " + soil + "  " + TWO_CLASSES),
       steadyRain("60", 45), 3, 21, 90, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = run(sedimentRun(c.par, c.rain, gridRecords(c.planes, c.nodes), c.minutes, c.step));
    ASSERT_EQ(o.elements.size(), static_cast<std::size_t>(c.planes));
    expectBudgetsClose(o.elements);
    EXPECT_GT(o.elements.back().term("Out"), 0.0);
  }
}

TEST(SedimentRuns, StillWaterUnderRainHoldsItsSplashAndNeverGoesNegative) {
  // A roughness so large that nothing flows: the water deepens by the rain,
  // h = i t (i = 50 mm/h), and holds what the rain splashes less what settles,
  // d(h c)/dt = e_s exp(-DAMP h) - v c. The splash over the hour is
  // SPLASH i^2 (1 - exp(-DAMP i T))/(DAMP i) = 6.944444 kg on the 200 m^2 (i in
  // mm/s in the damping). Clay of 2 um settles at 3.57e-6 m/s, slower than the
  // water deepens: 0.962812 kg of it stays in the water (the equation
  // integrated to 1e-12); fine silt of 10 um (8.9e-5 m/s) settles out. At
  // steps as long as ten minutes, over which the damping goes from none to
  // exp(-16.7), nothing goes negative, and the store converges as the steps shrink.
  const std::string par = GLOBAL + plane("ID = 1  L = 20  W = 10  SL = 0.01  MA = 1e30  PR = 1  SPLASH = 5e6  "
                                         "DAMP = 2  SEDSIZE = 0.002, 0.01  SEDFRAC = 0.5, 0.5");
  const double splash = 6.944444, stored = 0.962812;  // [kg]
  double last_miss = INFINITY;
  for (const char* step : {"10", "1", "0.05"}) {
    SCOPED_TRACE(std::string("steps of ") + step + " min");
    const Outcome o = run(sedimentRun(par, steadyRain("50", 61), gridRecords(1, 11), 60, step));
    ASSERT_EQ(o.elements.size(), 1u);
    const ElementSediment& e = o.elements[0];
    expectBudgetsClose(o.elements);
    EXPECT_EQ(e.term("Out"), 0.0);
    EXPECT_NEAR(e.term("Splash") / splash, 1.0, 1e-4);
    EXPECT_GT(e.term("Stored"), 0.0);
    const double miss = std::fabs(e.term("Stored") / stored - 1.0);
    EXPECT_LT(miss, last_miss) << "Stored " << e.term("Stored") << " kg";
    last_miss = miss;
  }
  EXPECT_LT(last_miss, 0.02) << "at steps of 3 s";
}

TEST(SedimentRuns, MetricAndEnglishRunsOfOnePlaneYieldTheSameSediment) {
  // 30 m x 10 m at 0.05 under 50 mm/h: the flow carries (over 0.4 cm/s) and
  // picks up; SPLASH, DAMP, SEDSIZE and SEDDENS are the same numbers in both
  // systems, the English yield is in lb. The same roughness in feet: Chezy's
  // C times sqrt(3.2808399), or Manning's n times 1.49/1.48592, as Manning's
  // law of an English run takes 1.49 for 3.2808399^(1/3) = 1.48592 (with the
  // same n the English water runs 0.2 % faster and carries 0.2 % more).
  struct Roughness {
    const char* metric;
    const char* english;
  };
  const std::string keys = "SL = 0.05  PR = 1  SPLASH = 5e6  DAMP = 1  COHESION = 0.3  "
                           "SEDSIZE = 0.02, 0.2  SEDFRAC = 0.6, 0.4  SEDDENS = 2.5";
  for (const Roughness r : {Roughness{"CH = 20", "CH = 36.22618"}, Roughness{"MA = 0.03", "MA = 0.0300824"}}) {
    const std::string metric = "BEGIN GLOBAL\n  CLEN = 30  UNITS = METRIC  T = 20\nEND GLOBAL\n" +
                               plane("ID = 1  L = 30  W = 10  " + std::string(r.metric) + "  " + keys);
    const std::string english = "BEGIN GLOBAL\n  CLEN = 98.4252  UNITS = ENGLISH  T = 68\nEND GLOBAL\n" +
                                plane("ID = 1  L = 98.4252  W = 32.8084  " + std::string(r.english) + "  " + keys);
    for (int storm : {61, 30}) {
      SCOPED_TRACE(std::string(r.metric) + ", a storm of " + std::to_string(storm) + " min");
      const double kg = yieldOf(sedimentRun(metric, steadyRain("50", storm), gridRecords(1, 21)));
      const double lb = yieldOf(sedimentRun(english, steadyRain("1.968504", storm), gridRecords(1, 21)));
      ASSERT_GT(kg, 0.0);
      EXPECT_NEAR(lb * KG_PER_LB / kg, 1.0, 1e-4) << kg << " kg, " << lb << " lb";
    }
  }
}

TEST(SedimentRuns, OneClassYieldsWhatThreeIdenticalClassesYield) {
  auto par = [](const std::string& classes) {
    return GLOBAL + plane("ID = 1  L = 30  W = 10  SL = 0.05  MA = 0.03  PR = 1  SPLASH = 5e6  COHESION = 0.3  " +
                          classes);
  };
  for (int storm : {61, 30}) {
    SCOPED_TRACE("a storm of " + std::to_string(storm) + " min");
    const double y1 = yieldOf(sedimentRun(par("SEDSIZE = 0.05"), steadyRain("50", storm), gridRecords(1, 21)));
    const double y3 = yieldOf(sedimentRun(par("SEDSIZE = 0.05, 0.05, 0.05  SEDFRAC = 0.333333, 0.333333, 0.333334"),
                                          steadyRain("50", storm), gridRecords(1, 21)));
    ASSERT_GT(y1, 0.0);
    EXPECT_NEAR(y3 / y1, 1.0, 1e-4) << y1 << " kg of one class, " << y3 << " of three";
  }
}

TEST(SedimentRuns, ACascadeOfTwoHalvesYieldsWhatTheWholePlaneYields) {
  // 5 m between nodes on both: two planes of 50 m and 11 nodes, one of 100 m and 21
  const std::string keys = "W = 10  SL = 0.05  MA = 0.03  PR = 1  " + TWO_CLASSES;
  const std::string halves = GLOBAL + plane("ID = 1  L = 50  " + keys) + plane("ID = 2  L = 50  UP = 1  " + keys);
  const std::string whole = GLOBAL + plane("ID = 1  L = 100  " + keys);
  for (int storm : {61, 30}) {
    SCOPED_TRACE("a storm of " + std::to_string(storm) + " min");
    const double y2 = yieldOf(sedimentRun(halves, steadyRain("50", storm), gridRecords(2, 11)));
    const double y1 = yieldOf(sedimentRun(whole, steadyRain("50", storm), gridRecords(1, 21)));
    ASSERT_GT(y1, 0.0);
    EXPECT_NEAR(y2 / y1, 1.0, 0.01) << y1 << " kg from one plane, " << y2 << " from two";
  }
}

TEST(SedimentRuns, TheSummaryGivesEachOutletsYieldOnItsAreaAndEachElementsInItsTable) {
  // two outlets: plane 1 alone, and plane 3 below plane 2, which carries what plane 2 lets out
  const std::string water = "SL = 0.05  MA = 0.03  PR = 1";
  const std::string par = GLOBAL + plane("ID = 1  L = 30  W = 10  " + water + "  SPLASH = 5e6  COHESION = 0.4  "
                                         "SEDSIZE = 0.02") +
                          plane("ID = 2  L = 30  W = 20  " + water + "  SPLASH = 5e6  COHESION = 0.4  SEDSIZE = 0.02") +
                          plane("ID = 3  L = 40  W = 20  " + water + "  UP = 2");
  RunFiles f = sedimentRun(par, steadyRain("50", 30), gridRecords(3, 11));
  f.sor.push_back("y");  // the tabular summary
  TempDir dir;
  f.write(dir);
  const ProgramResult r = runProgram(dir.path, "", 30);
  ASSERT_EQ(r.exit_status, 0) << r.out;
  const std::vector<ElementSediment> e = elementsOf(readFile(dir / "hill.out"));
  ASSERT_EQ(e.size(), 3u);
  expectBudgetsClose(e);
  EXPECT_GT(e[2].term("Out"), 0.0);
  const std::string out = readFile(dir / "hill.out");
  const std::vector<std::string> summary = section(out, " Sediment Yield Summary:");
  ASSERT_EQ(summary.size(), 6u);
  EXPECT_EQ(summary, section(r.out, " Sediment Yield Summary:")) << "the console says the same";
  EXPECT_EQ(summary[2], "   Outlet      Area ha     Yield kg   Yield t/ha");
  struct Outlet {
    const char* id;
    double area_ha, yield;  // [ha], [kg]
  };
  const Outlet outlets[] = {{"1", e[0].area_ha, e[0].term("Out")},
                            {"3", e[2].area_ha, e[2].term("Out")},
                            {"All", e[0].area_ha + e[2].area_ha, e[0].term("Out") + e[2].term("Out")}};
  for (std::size_t k = 0; k < 3; ++k) {
    const Outlet& o = outlets[k];
    SCOPED_TRACE(summary[3 + k]);
    const std::vector<std::string> w = wordsOf(summary[3 + k]);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0], o.id);
    const Printed area = printed(w[1]), yield = printed(w[2]), per_area = printed(w[3]);
    EXPECT_NEAR(area.value, o.area_ha, area.half_unit);
    EXPECT_NEAR(yield.value, o.yield, yield.half_unit + 1e-6 * o.yield);
    EXPECT_NEAR(per_area.value, o.yield / 1000.0 / o.area_ha, per_area.half_unit + 1e-6 * per_area.value);
  }
  // the tabular summary's last column: each element's Out, kg
  std::size_t rows = 0;
  for (const std::string& line : splitLines(out)) {
    const std::vector<std::string> w = wordsOf(line);
    if (w.size() != 11 || w[1] != "Plane") continue;
    const ElementSediment& element = e.at(rows++);
    EXPECT_EQ(w[0], std::to_string(element.id));
    EXPECT_NEAR(std::stod(w[10]), element.term("Out"), 0.005 + element.budget.at("Out").half_unit) << line;
  }
  EXPECT_EQ(rows, 3u);
}

TEST(SedimentRuns, TheCohesionAndSplashMultipliersScaleCohesionAndSplash) {
  // multipliers 0.5 on COHESION and 2 on SPLASH (lines 6 and 7 of the
  // multiplier file) write from the first element on what COHESION and
  // SPLASH of those values write
  auto elements = [](const std::string& sediment_keys, const std::string& multipliers) {
    TempDir dir;
    const std::string keys =
        "ID = 1  L = 30  W = 10  SL = 0.05  MA = 0.03  PR = 2  SEDSIZE = 0.02, 0.2  SEDFRAC = 0.6, 0.4";
    RunFiles f = sedimentRun(GLOBAL + plane(keys + "  " + sediment_keys), steadyRain("50", 30), gridRecords(1, 21));
    if (!multipliers.empty()) {
      f.sor[10] = "sed.mul";
      writeFile(dir / "sed.mul", multipliers);
    }
    f.write(dir);
    const ProgramResult r = runProgram(dir.path, "", 30);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    const std::string out = readFile(dir / "hill.out");
    return out.substr(std::min(out.find(" Plane Element"), out.size()));
  };
  const std::string scaled = elements("SPLASH = 5e6  COHESION = 0.4", "1\n1\n1\n1\n1\n0.5\n2\n");
  ASSERT_NE(scaled.find(" Sediment budget:"), std::string::npos);
  EXPECT_EQ(scaled, elements("SPLASH = 1e7  COHESION = 0.2", ""));
}

TEST(SedimentRuns, ASplashBeyondSinglePrecisionStopsTheRunNamingTheElementAndClass) {
  // SPLASH at its largest, times a multiplier of 1e30 on line 7 of the
  // multiplier file: the concentrations leave single precision
  TempDir dir;
  RunFiles f = sedimentRun(GLOBAL + plane("ID = 1  L = 30  W = 10  SL = 0.05  MA = 0.03  PR = 1  SPLASH = 1e10  "
                                          "SEDSIZE = 0.05"),
                           steadyRain("50", 30), gridRecords(1, 11));
  f.sor[10] = "big.mul";
  writeFile(dir / "big.mul", "1\n1\n1\n1\n1\n1\n1e30\n");
  f.write(dir);
  const ProgramResult r = runProgram(dir.path, "", 30);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("\n error - SEDIMENT\n the sediment of element 1 (particle class 1) is beyond single "
                       "precision; check its sediment keys and the multipliers of COHESION and SPLASH\n"),
            std::string::npos)
      << r.out;
}

TEST(SedimentRuns, EveryThreadCountWritesTheSameBytes) {
  auto outputs = [](int threads, const std::string& fault, const std::string& copy_fault) {
    TempDir dir;
    writeTwoCascades(dir, fault, copy_fault);
    return outputsOn(dir, threads);
  };
  const std::map<std::string, std::string> one = outputs(1, "", "");
  EXPECT_EQ(one.at("status"), "0") << one.at("console");
  ASSERT_NE(one.at("hillslope.out").find(" Sediment Yield Summary:"), std::string::npos);
  ASSERT_NE(one.at("hillslope.out").find(" Plane Element   13"), std::string::npos);
  // soil, canopy, rills, microbes and the Courant control beside the sediment
  expectBudgetsClose(elementsOf(one.at("hillslope.out")));
  for (int threads : {4, 8}) EXPECT_EQ(outputs(threads, "", ""), one) << threads << " threads";
  // bad keys on plane 3 and on plane 13 of the other cascade: the run stops
  // with plane 3's message, the first in file order, on every thread count
  const std::map<std::string, std::string> stopped = outputs(1, "SEDDENS = 0.9", "SEDDENS = 0.5");
  EXPECT_EQ(stopped.at("status"), "1");
  EXPECT_NE(stopped.at("console").find("\n error - SEDIMENT\n parameter file hillslope.par, plane 3: SEDDENS = 0.9; "),
            std::string::npos)
      << stopped.at("console");
  for (int threads : {4, 8}) {
    EXPECT_EQ(outputs(threads, "SEDDENS = 0.9", "SEDDENS = 0.5"), stopped) << threads << " threads";
  }
}
