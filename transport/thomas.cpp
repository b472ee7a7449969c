// thomasSolve — the tridiagonal rows of a split step by elimination without pivoting.
#include "transport/thomas.h"

bool thomasSolve(float* c, float d1, float u1, float r1, float lN, float dN, float rN, const TridiagRow* rows, int n,
                 TsysoWork& work) {
  if (n < 2 || n > TSYSO_MAX_NODES) return false;
  float* D = work.e.data();  // pivot of row j once the rows above are eliminated
  float* R = work.r.data();  // its right-hand side (its coefficient on c(j+1) is the row's own)
  float d = d1, r = r1, u = u1;
  if (!(d > PIVOT_TINY)) return false;
  D[1] = d;
  R[1] = r;
  for (int j = 2; j <= n - 1; ++j) {
    const TridiagRow& row = rows[j - 1];
    const float t = row.l / d;
    d = row.d - t * u;
    r = row.r + t * r;
    u = row.u;
    if (!(d > PIVOT_TINY)) return false;
    D[j] = d;
    R[j] = r;
  }
  const float t = lN / d;
  const float d_last = dN - t * u;
  if (!(d_last > PIVOT_TINY)) return false;
  c[n] = (t * r - rN) / d_last;
  for (int j = n - 1; j >= 2; --j) c[j] = (R[j] + rows[j - 1].u * c[j + 1]) / D[j];
  c[1] = (R[1] + u1 * c[2]) / D[1];
  return true;
}
