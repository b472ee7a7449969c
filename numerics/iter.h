// ITER — bracketed root solver: Newton steps inside the bracket [xlow, xhigh],
// bisection when a step leaves it or after ten iterations (called by the plane's
// node sweep and upper edge, and by the soil model's front and interface solves).
//
// The residual is any callable f(x, fx, dfdx) that sets f(x) and df/dx; it may
// read state of its caller. ITER is a template so that the residual is inlined
// and a call costs no allocation: the plane calls it for every node of every
// sub-step. ITER is flattened, so that this holds at every optimisation level:
// the residual, and what it calls that the compiler sees, is inlined into the
// solver. Left to its heuristics, -O2 kept the node sweep's residual a call,
// reaching the sweep's state through its captures, and routing cost a quarter
// more than at -O3 (bench/optimisation.sh measures both).
//
// status: -i when converged after i iterations (x then holds the root, and the
// last residual evaluation was made at it); 1 when not converged after 50
// iterations (x unchanged); ITER_CONTRADICTION when the bracket is reversed and
// the residual falls across it (x unchanged: the caller reports it with
// reportBracketContradiction, below). ITER formats and writes nothing.
//
// Two tests of convergence: relative to the unknown (the soil's solves, the
// upper edge), or, given an IterChange, relative to the unknown's change over a
// step (the node sweep).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/services.h"

constexpr float TOLF = 1.0e-7f;  // residual tolerance of the root solver
constexpr float TOLX = 1.0e-4f;  // relative step tolerance of the root solver
constexpr int ITER_MAX = 50;     // iterations before ITER gives up
constexpr int ITER_NEWTON = 10;  // iterations that may take Newton steps
constexpr int ITER_CONTRADICTION = 2;  // status of a reversed bracket whose residual falls across it

// The contradiction message of a bracket [xl, xh] of the equation named by
// label, to the output file; then the run stops.
[[noreturn]] void reportBracketContradiction(Services& svc, std::string_view label, float xl, float xh);

// The convergence tests of the soil's solves: the residual relative to the
// unknown, or an iteration step relative to the unknown.
struct IterRelative {
  bool operator()(float x0, float x1, float fprev, float f1, float) const {
    float r = std::fabs(f1);
    if (std::fabs(x1) > 1000.0f * TOLF) r = std::fabs(f1 / x1);
    const float s = std::max(std::fabs(x1), std::fabs(x0));
    const float e = s > 1.0e-9f ? std::fabs(x1 - x0) / s : 2.0f * TOLX;
    return r < TOLF || e < TOLX || (std::fabs(x1) < TOLF && std::fabs(fprev - f1) < TOLF);
  }
};

constexpr float TOL_CHANGE = 1.0e-4f;  // tolerance of a solve relative to the unknown's change over its step
// What single precision resolves of a value, relative to it (one or two units
// in its last place): a correction below it is round-off of the residual. The
// node sweep then takes that last correction itself (wetNode), so that its
// depths end at the root: iterating until the correction rounds away costs a
// residual more in every solve.
constexpr float TOL_RESOLUTION = std::numeric_limits<float>::epsilon();
// Absolute floor of the tolerance of a change [unit of the unknown]: bisection
// of a bracket of up to 10 reaches it within the iterations it has.
constexpr float TOL_CHANGE_FLOOR = 1.0e-10f;

// The convergence test of a solve for a value that changes little over a step
// (a node depth over a routing sub-step, where at fine steps the whole change
// is a small fraction of the value): the iterate stands once the correction its
// residual still asks for (|f / f'|), or the latest iteration step, is within
// TOL_CHANGE of its change from `from`, the value at the start of the step, or
// is round-off (TOL_RESOLUTION). A tolerance relative to the value
// would stop the solve with an error of the size of the whole change.
struct IterChange {
  float from = 0.0f;  // the value at the start of the step
  bool operator()(float x0, float x1, float fprev, float f1, float d1) const {
    const float bound = TOL_CHANGE * std::fabs(x1 - from) + TOL_RESOLUTION * std::fabs(x1) + TOL_CHANGE_FLOOR;
    return std::fabs(f1) <= bound * std::fabs(d1) || std::fabs(x1 - x0) <= bound ||
           (std::fabs(x1) < TOLF && std::fabs(fprev - f1) < TOLF);
  }
};

// The iteration of ITER with the convergence test `converged`, called as
// converged(x0, x1, fprev, f1, df1) after each new iterate x1.
template <class Residual, class Converged>
[[gnu::flatten]] void iterate(Residual&& f, float& x, float xlow, float xhigh, int& status,
                              const Converged& converged) {
  float xl = xlow, xh = xhigh;
  status = 1;
  float fh = 0.0f, dh = 0.0f;
  f(xh, fh, dh);
  if (xl > xh) {
    // f(xlow) only matters for the contradiction test
    float fl = 0.0f, dl = 0.0f;
    f(xl, fl, dl);
    if (fl > fh) {
      status = ITER_CONTRADICTION;
      return;
    }
  }
  float x0 = x, f0 = 0.0f, d0 = 0.0f;
  f(x0, f0, d0);
  for (int i = 1; i <= ITER_MAX; ++i) {
    float x1;
    if (d0 == 0.0f || i > ITER_NEWTON) {
      x1 = (xl + xh) / 2.0f;
    } else {
      x1 = x0 - f0 / d0;
      if (x1 <= xl || x1 >= xh) x1 = (xl + xh) / 2.0f;
    }
    float fprev = f0;
    float f1 = 0.0f, d1 = 0.0f;
    f(x1, f1, d1);
    if (converged(x0, x1, fprev, f1, d1)) {
      x = x1;
      status = -i;
      return;
    }
    if (f1 * fh <= 0.0f) {
      xl = x1;
    } else {
      xh = x1;
    }
    x0 = x1;
    f0 = f1;
    d0 = d1;
  }
}

// The soil's solves and the plane's upper edge: converged relative to the unknown.
template <class Residual>
[[gnu::flatten]] void ITER(Residual&& f, float& x, float xlow, float xhigh, int& status) {
  iterate(f, x, xlow, xhigh, status, IterRelative{});
}

// The node sweep: converged relative to the change over the sub-step.
template <class Residual>
[[gnu::flatten]] void ITER(Residual&& f, float& x, float xlow, float xhigh, int& status, const IterChange& tol) {
  iterate(f, x, xlow, xhigh, status, tol);
}
