// The bracketed root solver.
#include <gtest/gtest.h>

#include "numerics/iter.h"
#include "platform/channels.h"
#include "platform/stop.h"
#include "tests/support/test_support.h"

using namespace testing_support;

// Drives ITER, a root solver that starts from a guess in a bracket, through Newton steps,
// bisection, failure to converge and a reversed bracket. The callback fills in the residual and
// its derivative, and the solver hands back the root through x and the outcome through status. In
// these cases a negative status goes with a returned root, 1 with no convergence, and
// ITER_CONTRADICTION with a bracket that the caller must report.
TEST(Iter, NewtonBisectionAndStatuses) {
  struct Case {
    const char* what;
    float (*f)(float);
    float (*df)(float);
    float x0, lo, hi;
    float root;
    int status;
  };
  // In the second row Newton goes from 1 to 1 + 7/3 = 3.33, past the upper bound 3. The fourth row
  // expects 0.5 although its residual there is 0.2: the midpoint of [0, 1] is already the guess,
  // so the solver stops.
  const Case cases[] = {
      {"x - 2: the first Newton step lands on the root", [](float x) { return x - 2.0f; },
       [](float) { return 1.0f; }, 5.0f, 0.0f, 10.0f, 2.0f, -1},
      {"x^3 - 8: a step leaving the bracket is replaced by bisection", [](float x) { return x * x * x - 8.0f; },
       [](float x) { return 3.0f * x * x; }, 1.0f, 0.0f, 3.0f, 2.0f, -5},
      {"zero derivative: bisection alone", [](float x) { return x - 0.3f; }, [](float) { return 0.0f; }, 0.9f,
       0.0f, 1.0f, 0.3f, -16},
      {"first bisection point equals the guess", [](float x) { return x - 0.3f; }, [](float) { return 0.0f; },
       0.5f, 0.0f, 1.0f, 0.5f, -1},
      {"f(x) = x from 0.5 on [-1, 1]", [](float x) { return x; }, [](float) { return 1.0f; }, 0.5f, -1.0f, 1.0f,
       0.0f, -1},
  };
  for (const Case& c : cases) {
    float x = c.x0;
    int status = 0;
    int calls = 0;
    // Outside all the brackets, so a solver that never evaluates fails the comparison below.
    float last = -99.0f;
    ITER(
        [&](float t, float& fx, float& dfx) {
          ++calls;
          last = t;
          fx = c.f(t);
          dfx = c.df(t);
        },
        x, c.lo, c.hi, status);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_NEAR(x, c.root, 1e-5f) << c.what;
    EXPECT_EQ(last, x) << c.what << ": the last evaluation is at the returned root";
  }
}

TEST(Iter, NoConvergenceLeavesTheGuessAndReturnsOne) {
  float x = 0.5f;
  int status = 0;
  // a residual without a root in the bracket and a derivative that keeps stepping
  ITER(
      [](float t, float& fx, float& dfx) {
        fx = 1.0f + t * t;
        dfx = 1.0e-30f;
      },
      x, 0.0f, 1.0e30f, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(x, 0.5f);
}

TEST(Iter, ReversedFallingBracketIsReportedByTheCaller) {
  // ITER returns the contradiction and leaves x alone; the caller's report
  // writes the message and stops the run
  float x = 3.0f;
  int status = 0;
  ITER(
      [](float t, float& fx, float& dfx) {
        // The residual is 5 at the lower bound 5 and 1 at the upper bound 1, so it falls from one
        // to the other.
        fx = t;
        dfx = 1.0f;
      },
      x, 5.0f, 1.0f, status);
  EXPECT_EQ(status, ITER_CONTRADICTION);
  EXPECT_EQ(x, 3.0f);
  TempDir dir;
  InProcessRun ip(dir.path);
  ASSERT_TRUE(openWrite(ip.run->files, OUT_UNIT, "out.txt"));
  EXPECT_THROW(reportBracketContradiction(ip.run->svc, "PLan12", 5.0f, 1.0f), RunStop);
  closeAll(ip.run->files);
  EXPECT_EQ(readLines(dir / "out.txt"),
            (std::vector<std::string>{" Lower bound higher than upper bound in call to ITER", " from PLan12",
                                      "  xlow =     5.000    ,  xhigh =     1.000    "}));
  EXPECT_EQ(ip.console(), " Limits contradiction in ITER.  see outfile for details\n");

  // reversed but not falling: not reported, the solver bisects
  float y = 3.0f;
  ITER(
      [](float t, float& fx, float& dfx) {
        fx = -t;
        dfx = -1.0f;
      },
      y, 5.0f, 1.0f, status);
  // status still holds the contradiction from the first call, so ITER has to overwrite it.
  EXPECT_NE(status, 0);
  EXPECT_NE(status, ITER_CONTRADICTION);
}
