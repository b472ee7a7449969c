// TSYSO — tridiagonal solver of the transport step (called by the transport kernel).
//
// The elimination runs down the rows keeping one running row a*c(j) - b*c(j+1) = rho,
// scaled to its largest entry so that long systems neither overflow nor underflow.
// Back substitution divides by whichever coefficient of a reduced row is larger;
// where F outweighs E it solves a stretch of rows upward from its top instead.
#include "transport/tsyso.h"

#include <algorithm>
#include <cmath>

namespace {

void scaleRow(float& a, float& b, float& rho) {
  const float s = std::max({std::fabs(a), std::fabs(b), std::fabs(rho)});
  if (s > 0.0f) {
    a /= s;
    b /= s;
    rho /= s;
  }
}

}  // namespace

bool TSYSO(float* c, float d1, float u1, float r1, float lN, float dN, float rN, const TridiagRow* rows, int n,
           TsysoWork& work) {
  if (n < 2 || n > TSYSO_MAX_NODES) return false;
  float* E = work.e.data();
  float* F = work.f.data();
  float* R = work.r.data();

  float a = d1, b = u1, rho = r1;
  scaleRow(a, b, rho);
  E[1] = a;
  F[1] = b;
  R[1] = rho;
  for (int j = 1; j <= n - 2; ++j) {
    const TridiagRow& row = rows[j];
    if (std::fabs(a) <= PIVOT_TINY) {
      // a*c(j) vanishes: the running row fixes c(j+1) alone; row j+1 is used
      // for c(j) in the back substitution.
      a = b;
      b = 0.0f;
      rho = -rho;
    } else {
      const float t = a;
      a = t * row.d - row.l * b;
      b = t * row.u;
      rho = row.l * rho + t * row.r;
    }
    scaleRow(a, b, rho);
    E[j + 1] = a;
    F[j + 1] = b;
    R[j + 1] = rho;
  }

  const float det = a * dN - b * lN;
  c[n - 1] = (rho * dN - b * rN) / det;
  c[n] = (rho * lN - a * rN) / det;

  int j = n - 2;
  while (j >= 1) {
    const float x = c[j + 1];
    if (std::fabs(E[j]) <= PIVOT_TINY) {
      const TridiagRow& row = rows[j];
      c[j] = (x * row.d - row.u * c[j + 2] - row.r) / row.l;
      --j;
    } else if (std::fabs(F[j]) <= std::fabs(E[j])) {
      c[j] = (F[j] * x + R[j]) / E[j];
      --j;
    } else {
      // Dividing by E(j) would magnify errors: go up to the top m of the stretch
      // of rows with |E| < |F|, express c(j+1) = p*c(m) + w through the upward
      // recursion c(l+1) = (E(l)*c(l) - R(l))/F(l), solve for c(m) and recur down.
      int m = j;
      while (m > 1 && std::fabs(E[m - 1]) < std::fabs(F[m - 1])) --m;
      float p = 1.0f, w = 0.0f;
      for (int l = m; l <= j; ++l) {
        p = p * E[l] / F[l];
        w = (w * E[l] - R[l]) / F[l];
      }
      c[m] = (x - w) / p;
      for (int l = m; l <= j - 1; ++l) c[l + 1] = (E[l] * c[l] - R[l]) / F[l];
      j = m - 1;
    }
  }
  return true;
}
