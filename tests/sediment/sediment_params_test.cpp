// The sediment keys of a plane block: what a block gives, its defaults and the
// limits it may reach (a value beyond them stops the run: tests/e2e/sediment_runs_test.cpp).
#include <gtest/gtest.h>

#include "sediment/sediment_keys.h"
#include "sediment/sediment_params.h"
#include "tests/input/one_block.h"
#include "tests/support/test_services.h"

using namespace testing_support;

namespace {

SedimentParams paramsOf(const std::string& lines) {
  TestServices s;
  const SedimentParams p = readSedimentKeys(oneBlock(lines), 1, s.svc);
  EXPECT_EQ(s.consoleText(), "") << lines;
  return p;
}

}  // namespace

TEST(SedimentKeys, ABlockGivesItsClassesWithTheirDefaults) {
  struct Case {
    const char* what;
    const char* lines;
    bool splash, cohesion;
    float splash_value, damp, cohesion_value;
    std::vector<GrainSize> classes;
  };
  const Case cases[] = {
      {"no sediment key", " ID = 1  L = 50\n", false, false, 0.0f, 2.0f, 0.0f, {}},
      {"splash of one class: damping 2 per mm, quartz, all of the soil", " SPLASH = 5e6  SEDSIZE = 0.02\n", true,
       false, 5e6f, 2.0f, 0.0f, {{0.02f, 1.0f, 2.65f}}},
      {"the limits: no splash, no damping, full cohesion, five classes summing to 1 - 0.0005, a light aggregate",
       " SPLASH = 0  DAMP = 0  COHESION = 1\n SEDSIZE = 0.002, 0.02, 0.2, 1, 2\n"
       " SEDFRAC = 0.1, 0.2, 0.3, 0.2, 0.1995  SEDDENS = 1.5\n",
       true, true, 0.0f, 0.0f, 1.0f,
       {{0.002f, 0.1f, 1.5f}, {0.02f, 0.2f, 1.5f}, {0.2f, 0.3f, 1.5f}, {1.0f, 0.2f, 1.5f}, {2.0f, 0.1995f, 1.5f}}},
      {"cohesion 0: no flow erosion, the flow still settles its load", " COHESION = 0  SEDSIZE = 0.05\n", false, true,
       0.0f, 2.0f, 0.0f, {{0.05f, 1.0f, 2.65f}}},
      {"classes alone, in a table: a plane that only carries and settles", " SEDSIZE SEDFRAC\n 0.02 0.4\n 0.2 0.6\n",
       false, false, 0.0f, 2.0f, 0.0f, {{0.02f, 0.4f, 2.65f}, {0.2f, 0.6f, 2.65f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SedimentParams p = paramsOf(c.lines);
    EXPECT_EQ(p.has_splash, c.splash);
    EXPECT_EQ(p.splash, c.splash_value);
    EXPECT_EQ(p.damp, c.damp);
    EXPECT_EQ(p.has_cohesion, c.cohesion);
    EXPECT_EQ(p.cohesion, c.cohesion_value);
    ASSERT_EQ(p.classes.size(), c.classes.size());
    for (std::size_t k = 0; k < c.classes.size(); ++k) {
      EXPECT_EQ(p.classes[k].size_mm, c.classes[k].size_mm) << k;
      EXPECT_EQ(p.classes[k].fraction, c.classes[k].fraction) << k;
      EXPECT_EQ(p.classes[k].density, c.classes[k].density) << k;
    }
  }
}

TEST(SedimentKeys, TheKeysABlockGivesAreNamedInOneList) {
  const std::pair<const char*, const char*> cases[] = {
      {" ID = 1  KS = 8\n", ""},
      {" SEDDENS = 2.6\n", "SEDDENS"},
      {" SEDSIZE = 0.02  SPLASH = 5e6\n", "SPLASH and SEDSIZE"},
      {" SEDFRAC = 1  DAMP = 0  COHESION = 0.2  SPLASH = 5x\n", "SPLASH, DAMP, COHESION and SEDFRAC"},
  };
  for (const auto& [lines, given] : cases) EXPECT_EQ(sedimentKeysGiven(oneBlock(lines)), given) << lines;
}
