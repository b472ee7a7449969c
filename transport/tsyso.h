// TSYSO — tridiagonal solver of the transport step (called by the transport
// kernel once per split step and transported quantity).
#pragma once

#include <array>

constexpr int TSYSO_MAX_NODES = 499;  // largest system TSYSO solves (498 reduced rows)

// Pivots at or below this size are not divided by: the elimination moves on to
// the next unknown instead.
constexpr float PIVOT_TINY = 1.0e-17f;

// One interior row of a tridiagonal system: -l*c(i-1) + d*c(i) - u*c(i+1) = r.
struct TridiagRow {
  float l = 0.0f, d = 0.0f, u = 0.0f, r = 0.0f;
};

// Reduced rows of TSYSO's elimination, E(j)*c(j) - F(j)*c(j+1) = R(j), j = 1..N-1.
struct TsysoWork {
  std::array<float, TSYSO_MAX_NODES + 1> e{}, f{}, r{};
};

// Solve the n equations (2 <= n <= TSYSO_MAX_NODES)
//   first row:     d1*c(1) - u1*c(2)                 = r1
//   rows 2..n-1:  -l*c(i-1) + d*c(i) - u*c(i+1)       = r    (rows[i-1])
//   last row:     -lN*c(n-1) + dN*c(n)                = -rN
// into c(1..n). c and rows are 1-based (entry 0 unused). Returns false, and
// leaves c alone, when n is outside the solver's range.
bool TSYSO(float* c, float d1, float u1, float r1, float lN, float dN, float rN, const TridiagRow* rows, int n,
           TsysoWork& work);
