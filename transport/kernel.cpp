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
  const float* fluxes = f.flux.data();
  const float film = f.film;
  float* imp = q.imp.data();
  float* adv = q.adv.data();
  float* face_c = q.face_c.data();
  for (int i = 2; i <= m; ++i) {
    const float flux = fluxes[i];
    const bool down = flux >= 0.0f;
    if (!(vol[down ? i - 1 : i] > film)) {
      // a film passes its water on at the concentration it ends the split step with
      imp[i] = flux;
      adv[i] = 0.0f;
      continue;
    }
    // the upwind cell, the next one upwind and the downwind one
    const float cu = down ? cw[i - 1] : cw[i];
    const float cf = down ? cw[i - 2] : cw[i + 1];
    const float cd = down ? cw[i] : cw[i - 1];
    float fc = cu;
    if (q.limiter == FaceLimiter::van_leer) {
      const float up = cu - cf, down = cd - cu;
      if (up * down > 0.0f) fc = cu + up * down / (up + down);
    } else if ((cu - cf) * (cd - cu) > 0.0f) {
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
    face_c[i] = fc;
    adv[i] = flux * fc;
    imp[i] = 0.0f;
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
