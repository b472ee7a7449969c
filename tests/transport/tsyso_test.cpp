// TSYSO, and the elimination without pivoting, against a direct solution of
// the same systems.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "transport/thomas.h"
#include "transport/tsyso.h"

namespace {

// A tridiagonal system in TSYSO's layout, float coefficients.
struct System {
  int n;
  float d1 = 0, u1 = 0, r1 = 0, lN = 0, dN = 0, rN = 0;
  std::vector<TridiagRow> rows;  // 1..n-2
  explicit System(int nodes) : n(nodes), rows(std::size_t(nodes)) {}

  // Dense matrix and right-hand side of the same equations.
  void dense(std::vector<double>& A, std::vector<double>& b) const {
    A.assign(std::size_t(n * n), 0.0);
    b.assign(std::size_t(n), 0.0);
    auto at = [&](int i, int j) -> double& { return A[std::size_t((i - 1) * n + (j - 1))]; };
    at(1, 1) = d1;
    at(1, 2) = -double(u1);
    b[0] = r1;
    for (int i = 2; i <= n - 1; ++i) {
      const TridiagRow& r = rows[std::size_t(i - 1)];
      at(i, i - 1) = -double(r.l);
      at(i, i) = r.d;
      at(i, i + 1) = -double(r.u);
      b[std::size_t(i - 1)] = r.r;
    }
    at(n, n - 1) = -double(lN);
    at(n, n) = dN;
    b[std::size_t(n - 1)] = -double(rN);
  }
};

// Gaussian elimination with partial pivoting, double precision.
std::vector<double> directSolve(std::vector<double> A, std::vector<double> b) {
  const int n = int(b.size());
  auto at = [&](int i, int j) -> double& { return A[std::size_t(i * n + j)]; };
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(at(i, k)) > std::fabs(at(p, k))) p = i;
    for (int j = 0; j < n; ++j) std::swap(at(k, j), at(p, j));
    std::swap(b[std::size_t(k)], b[std::size_t(p)]);
    for (int i = k + 1; i < n; ++i) {
      const double f = at(i, k) / at(k, k);
      for (int j = k; j < n; ++j) at(i, j) -= f * at(k, j);
      b[std::size_t(i)] -= f * b[std::size_t(k)];
    }
  }
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = n - 1; i >= 0; --i) {
    double s = b[std::size_t(i)];
    for (int j = i + 1; j < n; ++j) s -= at(i, j) * x[std::size_t(j)];
    x[std::size_t(i)] = s / at(i, i);
  }
  return x;
}

struct Solved {
  std::vector<float> c;  // 1..n
  TsysoWork work;
};

Solved solve(const System& s) {
  Solved out;
  out.c.assign(std::size_t(s.n) + 2, 0.0f);
  EXPECT_TRUE(TSYSO(out.c.data(), s.d1, s.u1, s.r1, s.lN, s.dN, s.rN, s.rows.data(), s.n, out.work));
  return out;
}

// Largest deviation from the direct solution, relative to its largest value.
double deviation(const System& s, const Solved& got) {
  std::vector<double> A, b;
  s.dense(A, b);
  const std::vector<double> x = directSolve(A, b);
  double big = 0.0, dev = 0.0;
  for (int i = 1; i <= s.n; ++i) {
    big = std::max(big, std::fabs(x[std::size_t(i - 1)]));
    dev = std::max(dev, std::fabs(double(got.c[std::size_t(i)]) - x[std::size_t(i - 1)]));
  }
  return dev / big;
}

System randomDominant(int n, std::mt19937& rng) {
  std::uniform_real_distribution<float> off(-1.0f, 1.0f), extra(0.2f, 2.0f), rhs(-5.0f, 5.0f);
  System s(n);
  s.u1 = off(rng);
  s.d1 = std::fabs(s.u1) + extra(rng);
  s.r1 = rhs(rng);
  for (int i = 2; i <= n - 1; ++i) {
    TridiagRow& r = s.rows[std::size_t(i - 1)];
    r.l = off(rng);
    r.u = off(rng);
    r.d = (std::fabs(r.l) + std::fabs(r.u) + extra(rng)) * (off(rng) < 0 ? -1.0f : 1.0f);
    r.r = rhs(rng);
  }
  s.lN = off(rng);
  s.dN = std::fabs(s.lN) + extra(rng);
  s.rN = rhs(rng);
  return s;
}

TEST(Tsyso, RandomWellConditionedSystemsOf3To250Rows) {
  std::mt19937 rng(20240611u);
  for (int n : {3, 4, 5, 7, 16, 64, 100, 199, 200, 249, 250}) {
    for (int rep = 0; rep < 5; ++rep) {
      const System s = randomDominant(n, rng);
      EXPECT_LT(deviation(s, solve(s)), 2e-6) << "n = " << n << ", system " << rep;
    }
  }
}

TEST(Tsyso, TwoRowsAndRangeLimits) {
  System s(2);
  s.d1 = 4;
  s.u1 = 1;
  s.r1 = 2;  // 4c1 - c2 = 2
  s.lN = 2;
  s.dN = 3;
  s.rN = -7;  // -2c1 + 3c2 = 7
  const Solved got = solve(s);
  EXPECT_FLOAT_EQ(got.c[1], 1.3f);  // c1 = 13/10, c2 = 32/10
  EXPECT_FLOAT_EQ(got.c[2], 3.2f);

  std::vector<float> c(600, 42.0f);
  TsysoWork w;
  EXPECT_FALSE(TSYSO(c.data(), 1, 0, 1, 0, 1, 1, s.rows.data(), 1, w));
  std::vector<TridiagRow> rows(600);
  EXPECT_FALSE(TSYSO(c.data(), 1, 0, 1, 0, 1, 1, rows.data(), TSYSO_MAX_NODES + 1, w));
  EXPECT_EQ(c[1], 42.0f) << "nothing is written when the system is out of range";
}

// A system whose solution is c(i) = i, with given coefficients; the right-hand
// sides follow from it.
System withSolutionIndex(int n, float d1, float u1, const std::vector<TridiagRow>& interior, float lN, float dN) {
  System s(n);
  s.d1 = d1;
  s.u1 = u1;
  s.r1 = d1 * 1 - u1 * 2;
  for (int i = 2; i <= n - 1; ++i) {
    TridiagRow r = interior[std::size_t(i - 2)];
    r.r = -r.l * float(i - 1) + r.d * float(i) - r.u * float(i + 1);
    s.rows[std::size_t(i - 1)] = r;
  }
  s.lN = lN;
  s.dN = dN;
  s.rN = -(-lN * float(n - 1) + dN * float(n));
  return s;
}

bool anyTinyPivot(const Solved& g, int n) {
  for (int j = 1; j <= n - 1; ++j)
    if (std::fabs(g.work.e[std::size_t(j)]) <= PIVOT_TINY) return true;
  return false;
}

bool anyUpwardRow(const Solved& g, int n) {
  for (int j = 1; j <= n - 2; ++j)
    if (std::fabs(g.work.f[std::size_t(j)]) > std::fabs(g.work.e[std::size_t(j)]) &&
        std::fabs(g.work.e[std::size_t(j)]) > PIVOT_TINY)
      return true;
  return false;
}

TEST(Tsyso, VanishingPivotMovesOnToTheNextUnknown) {
  // first row 0*c1 - 2*c2 = -4 fixes c2 alone
  {
    const System s = withSolutionIndex(5, 0.0f, 2.0f, {{1, 3, 1, 0}, {1, 4, 1, 0}, {1, 3, 1, 0}}, 1.0f, 2.0f);
    const Solved g = solve(s);
    EXPECT_TRUE(anyTinyPivot(g, s.n));
    for (int i = 1; i <= s.n; ++i) EXPECT_NEAR(g.c[std::size_t(i)], float(i), 1e-5f) << "node " << i;
    EXPECT_LT(deviation(s, g), 1e-6);
  }
  // elimination cancels exactly in the middle: (1, 2) against row (l 1, d 2)
  {
    const System s = withSolutionIndex(6, 1.0f, 2.0f, {{1, 2, 1, 0}, {1, 3, 1, 0}, {2, 5, 1, 0}, {1, 3, 1, 0}},
                                       1.0f, 3.0f);
    const Solved g = solve(s);
    EXPECT_TRUE(anyTinyPivot(g, s.n));
    for (int i = 1; i <= s.n; ++i) EXPECT_NEAR(g.c[std::size_t(i)], float(i), 1e-5f) << "node " << i;
  }
}

TEST(Tsyso, UpwardRecursionWhereTheOffDiagonalDominates) {
  // rows with |u| > |d| give reduced rows with |F| > |E|
  {
    const System s = withSolutionIndex(6, 1.0f, 3.0f, {{0.5f, 1, 2.5f, 0}, {0.5f, 1, 2, 0}, {1, 3, 1, 0}, {1, 4, 1, 0}},
                                       1.0f, 4.0f);
    const Solved g = solve(s);
    EXPECT_TRUE(anyUpwardRow(g, s.n));
    for (int i = 1; i <= s.n; ++i) EXPECT_NEAR(g.c[std::size_t(i)], float(i), 2e-5f * float(i)) << "node " << i;
  }
  // a dominant top, then a stretch of non-dominant rows: the recursion starts below the top
  {
    const System s = withSolutionIndex(9, 5.0f, 1.0f,
                                       {{1, 5, 1, 0}, {1, 5, 1, 0}, {0.2f, 1, 3, 0}, {0.1f, 0.5f, 2, 0},
                                        {0.1f, 1, 3, 0}, {1, 4, 1, 0}, {1, 4, 1, 0}},
                                       1.0f, 3.0f);
    const Solved g = solve(s);
    EXPECT_TRUE(anyUpwardRow(g, s.n));
    // the recursion divides by a product of ratios below 1: about three digits
    // of single precision go, where partial pivoting would keep five
    EXPECT_LT(deviation(s, g), 5e-4);
  }
  // random non-dominant systems of moderate size
  std::mt19937 rng(77u);
  std::uniform_real_distribution<float> v(0.1f, 2.0f);
  int upward = 0;
  for (int rep = 0; rep < 40; ++rep) {
    const int n = 3 + rep % 10;
    System s(n);
    s.d1 = v(rng);
    s.u1 = v(rng);
    s.r1 = v(rng);
    for (int i = 2; i <= n - 1; ++i) s.rows[std::size_t(i - 1)] = {v(rng), v(rng), v(rng), v(rng)};
    s.lN = v(rng);
    s.dN = v(rng) + 2.0f;
    s.rN = v(rng);
    std::vector<double> A, b;
    s.dense(A, b);
    const std::vector<double> x = directSolve(A, b);
    double big = 0;
    for (double xi : x) big = std::max(big, std::fabs(xi));
    if (big > 1e3) continue;  // nearly singular: no fair comparison in single precision
    const Solved g = solve(s);
    if (anyUpwardRow(g, n)) ++upward;
    EXPECT_LT(deviation(s, g), 5e-3) << "system " << rep << ", n = " << n;
  }
  EXPECT_GT(upward, 5);
}

// Rows as the transport kernel builds them: off-diagonals of what the faces
// pass (never negative) and diagonals that hold the cell's water and losses
// beside what its faces take out, so that every row and column dominates.
System transportRows(int n, std::mt19937& rng) {
  std::uniform_real_distribution<float> face(0.0f, 1.0f), held(1e-3f, 2.0f), rhs(0.0f, 5.0f);
  System s(n);
  std::vector<float> l(std::size_t(n) + 2, 0.0f), u(std::size_t(n) + 2, 0.0f);
  for (int i = 1; i <= n; ++i) {
    l[std::size_t(i)] = i > 1 ? face(rng) : 0.0f;
    u[std::size_t(i)] = i < n ? face(rng) : 0.0f;
  }
  auto diag = [&](int i) {
    const float column = (i > 1 ? u[std::size_t(i - 1)] : 0.0f) + (i < n ? l[std::size_t(i + 1)] : 0.0f);
    return std::max(column, l[std::size_t(i)] + u[std::size_t(i)]) + held(rng);
  };
  s.d1 = diag(1);
  s.u1 = u[1];
  s.r1 = rhs(rng);
  for (int i = 2; i <= n - 1; ++i) s.rows[std::size_t(i - 1)] = {l[std::size_t(i)], diag(i), u[std::size_t(i)], rhs(rng)};
  s.lN = l[std::size_t(n)];
  s.dN = diag(n);
  s.rN = -rhs(rng);
  return s;
}

TEST(Thomas, TheKernelsRowsWithoutPivoting) {
  std::mt19937 rng(20261231u);
  for (int n : {2, 3, 5, 16, 100, 250, TSYSO_MAX_NODES}) {
    for (int rep = 0; rep < 5; ++rep) {
      const System s = transportRows(n, rng);
      Solved got;
      got.c.assign(std::size_t(n) + 2, 0.0f);
      ASSERT_TRUE(thomasSolve(got.c.data(), s.d1, s.u1, s.r1, s.lN, s.dN, s.rN, s.rows.data(), n, got.work));
      EXPECT_LT(deviation(s, got), 2e-6) << "n = " << n << ", system " << rep;
    }
  }
}

TEST(Thomas, LeavesToTsysoWhatItCannotSolve) {
  // a first row without diagonal (0*c1 - 2*c2 = -4): its pivot vanishes
  System s = withSolutionIndex(5, 0.0f, 2.0f, {{1, 3, 1, 0}, {1, 4, 1, 0}, {1, 3, 1, 0}}, 1.0f, 2.0f);
  std::vector<float> c(8, 0.0f);
  TsysoWork w;
  EXPECT_FALSE(thomasSolve(c.data(), s.d1, s.u1, s.r1, s.lN, s.dN, s.rN, s.rows.data(), s.n, w));
  const Solved g = solve(s);
  EXPECT_LT(deviation(s, g), 1e-6) << "TSYSO solves the same system";
  // negative pivots and systems out of range
  s = withSolutionIndex(3, -1.0f, 0.5f, {{0.5f, 2, 0.5f, 0}}, 0.5f, 2.0f);
  EXPECT_FALSE(thomasSolve(c.data(), s.d1, s.u1, s.r1, s.lN, s.dN, s.rN, s.rows.data(), s.n, w));
  EXPECT_FALSE(thomasSolve(c.data(), 1, 0, 1, 0, 1, 1, s.rows.data(), 1, w));
}

}  // namespace
