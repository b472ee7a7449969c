// The transport kernel's parts that do not depend on the process: dispersion,
// the edges, the water of the split steps, the limited face values and the solve.
#include "transport/kernel.h"

#include <cmath>

namespace {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Weights of the quadratic through the centres of the three cells upwind of a
// node, at the node: the centres lie 2.5, 1.5 and 0.5 cell lengths from it.
constexpr float W_FAR = 0.375f, W_MID = -1.25f, W_NEAR = 1.875f;
// A face value may lie no further from its upwind cell's than this many times
// the step from the next cell upwind: with at most COURANT_MAX of a cell's
// water passed on in a split step, no cell then overshoots its neighbours.
constexpr float SLOPE_LIMIT = 1.0f / COURANT_MAX - 1.0f;

}  // namespace

void dispersion(KernelWork& w, const FlowRecord& f, float dispersivity) {
  const int n = f.nodes;
  // dispersion between the centres of the cells on either side of a node; it
  // grows with the speed of the flow, whichever way it runs
  w.conduct[1] = 0.0f;
  w.conduct[at(n)] = 0.0f;
  for (int i = 2; i <= n - 1; ++i) w.conduct[at(i)] = (dispersivity * std::fabs(f.flux[at(i)]) + DISPERSION_FLOOR) / f.dx;
}

void faceValues(Species& q, const float* vol, const FlowRecord& f) {
  const int m = f.nodes - 1;
  const float* cw = q.c_work.data() + 1;
  for (int i = 2; i <= m; ++i) {
    const float flux = f.flux[at(i)];
    const bool down = flux >= 0.0f;
    if (!(vol[down ? i - 1 : i] > f.film)) {
      // a film passes its water on at the concentration it ends the split step with
      q.imp[at(i)] = flux;
      q.adv[at(i)] = 0.0f;
      continue;
    }
    // the upwind cell, the next one upwind and the downwind one
    const float cu = down ? cw[i - 1] : cw[i];
    const float cf = down ? cw[i - 2] : cw[i + 1];
    const float cd = down ? cw[i] : cw[i - 1];
    float fc = cu;
    if ((cu - cf) * (cd - cu) > 0.0f) {
      // a monotone profile: the quadratic's value, kept between the two cells
      // of the face and no steeper beyond the upwind cell than its own slope
      // allows (where the upwind cell is a peak or a trough, or the profile is
      // flat, the face takes the upwind cell's value)
      const float v = down ? W_FAR * cw[i - 3] + W_MID * cw[i - 2] + W_NEAR * cw[i - 1]
                           : W_NEAR * cw[i] + W_MID * cw[i + 1] + W_FAR * cw[i + 2];
      const float reach = cu + SLOPE_LIMIT * (cu - cf);
      const float bound = cd > cu ? std::min(cd, reach) : std::max(cd, reach);
      fc = std::min(std::max(cu, bound), std::max(std::min(cu, bound), v));
    }
    q.face_c[at(i)] = fc;
    q.adv[at(i)] = flux * fc;
    q.imp[at(i)] = 0.0f;
  }
}

void startSubStep(KernelWork& w, const FlowRecord& f, std::span<Species> species) {
  const int m = f.nodes - 1;
  TransportArray& vol = w.water[at(w.start)];
  for (int i = 1; i <= m; ++i) vol[at(i)] = f.vol_old[at(i)];
  // The upper edge brings the inflow's concentration, or takes cell 1's water
  // at its new concentration where water leaves through it; the outlet passes
  // the last cell's water at its new concentration. Beyond the upper edge lies
  // the inflow's water where there is inflow; where there is none, nothing
  // beyond it differs from cell 1 (as nothing beyond the outlet differs from
  // the last cell), so the face values see no slope there (prepareFaces).
  const float f_in = f.flux[1];
  for (Species& q : species) {
    for (int i = 1; i <= m; ++i) cWork(q, i) = q.c_old[at(i)];
    cWork(q, -1) = q.c_in;
    cWork(q, 0) = q.c_in;
    q.adv[1] = f_in >= 0.0f ? f_in * q.c_in : 0.0f;
    q.imp[1] = std::min(f_in, 0.0f);
    q.adv[at(m + 1)] = 0.0f;
    q.imp[at(m + 1)] = f.flux[at(m + 1)];
    q.out = 0.0f;
  }
}

void holdSubStep(KernelWork& w, const FlowRecord& f, std::span<Species> species) {
  const int m = f.nodes - 1;
  TransportArray& vol = w.water[at(w.start)];
  for (int k = 1; k <= m; ++k) vol[at(k)] = f.vol_new[at(k)];
  for (Species& q : species) {
    q.out = 0.0f;
    for (int k = 1; k <= m; ++k) {
      cWork(q, k) = q.c_old[at(k)];
      q.c_new[at(k)] = f.vol_new[at(k)] > f.film ? q.c_old[at(k)] : 0.0f;
    }
  }
}

void endSubStep(const FlowRecord& f, std::span<Species> species) {
  for (Species& q : species)
    for (int k = 1; k <= f.nodes - 1; ++k) q.c_old[at(k)] = cWork(q, k);
}

void splitWater(KernelWork& w, const FlowRecord& f, const SplitStep& s) {
  const int m = f.nodes - 1;
  float* vol = w.water[at(1 - w.start)].data();
  const float* vol_old = f.vol_old.data();
  const float* vol_new = f.vol_new.data();
  const float kf = static_cast<float>(s.k);
  const float nf = static_cast<float>(s.steps);
  // the last split step ends on the sub-step's own water
  if (s.k == s.steps) {
    for (int i = 1; i <= m; ++i) vol[i] = vol_new[i];
    return;
  }
  for (int i = 1; i <= m; ++i) vol[i] = vol_old[i] + kf * (vol_new[i] - vol_old[i]) / nf;
}

void prepareFaces(const KernelWork& w, const FlowRecord& f, Species& q) {
  const int m = f.nodes - 1;
  float* cw = q.c_work.data() + 1;  // cw[k] is cell k; cw[-1], cw[0], cw[m+1], cw[m+2] are ghosts
  cw[m + 1] = cw[m];
  cw[m + 2] = cw[m];
  if (!(f.flux[1] > 0.0f)) cw[-1] = cw[0] = cw[1];
  faceValues(q, w.water[at(w.start)].data(), f);
}

void solveRows(KernelWork& w, const FlowRecord& f, Species& q) {
  const int m = f.nodes - 1;
  if (m == 1) {
    q.c_new[1] = w.r1 / w.d1;
    return;
  }
  TSYSO(q.c_new.data(), w.d1, w.u1, w.r1, w.lN, w.dN, w.rN, w.rows.data(), m, w.tsyso);
}
