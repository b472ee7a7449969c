// PELOR — one routing sub-step of the microbial transport on a plane (called by FCTRANSPORT).
//
// Each split step solves, for every node, the mass balance of its cell over the
// split step: the microbes held at its end and at its start, the advective
// fluxes through the interval midpoints (explicit, from limited upwind
// quadratic face values), dispersion, the microbes of the rain and of the
// surface source, decay and the exchange with the soil compartments (implicit).
// A flux through a midpoint leaves one cell and enters the next; the upper edge
// brings q_tr(1)*c_in into cell 1 and the outlet cell loses q_tr(N)*c(N). So
// the water gains only what rain, release and inflow bring and loses only what
// decays, is exchanged or flows out, whatever the node spacing.
#include "microbes/pelor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "microbes/tsyso.h"
#include "output/format.h"
#include "shell/errors.h"
#include "shell/run_context.h"

namespace {

// Rain rate in metres per second to centimetres per hour, the units of the
// release law (an English run uses the same number).
constexpr float RELEASE_RATE_FACTOR = 360000.0f;

// Values of one sub-step that no split step changes.
struct SubStep {
  int n = 0;           // nodes
  int steps = 1;       // split steps
  float delta = 0.0f;  // split-step length [s]
  float e = 1.0f;      // (a4 + a15)*delta + 1, the implicit return from s_att
  float ret_att = 0.0f;       // return of s_att to the water per unit s_att [soil mass/(length^2 s)]
  bool att = false;           // s_att exists (its divisors are not zero)
  float soil_keep = 0.0f;     // mode 2: a12*porosity/delta, s_soil held over the split step [length/s]
  float soil_to_att = 0.0f;   // mode 2: transfer of s_soil into s_att over the split step
  float rel = 0.0f;           // release concentration while the source lasts [MCU/length^3]
  float rain = 0.0f;          // rain rate [length/s]
};

// Rows of one split step, solve, and the update of the nodes. MODE2 selects the
// exchange of mode 2; otherwise mode 3.
template <bool MODE2>
void splitStep(TransportState& t, const SubStep& s, int k, float& out) {
  const int n = s.n;
  float* cw = t.c_work.data() + 1;  // cw[i] is node i; cw[-1], cw[0], cw[n+1], cw[n+2] are ghosts
  const float* q_tr = t.q_tr.data();
  const float* q_tr_old = t.q_tr_old.data();
  const float* h_old = t.h_tr_old.data();
  const float* h_new = t.h_tr_new.data();
  float* q_step = t.q_step.data();
  float* h_step = t.h_step.data();
  const float* cell = t.cell.data();
  const float* cell_dt = t.cell_dt.data();
  const float* conduct = t.conduct.data();
  const float* k_fix = t.k_fix.data();
  const float* rain_src = t.rain_src.data();
  const float* infil = t.infil_rate.data();
  const float* flux = t.flux.data();
  float* s_att = t.s_att.data();
  float* s_soil = t.s_soil.data();
  float* c_new = t.c_new.data();
  TridiagRow* rows = t.rows.data();

  const bool last = k == s.steps;
  const float kf = static_cast<float>(k);
  const float nf = static_cast<float>(s.steps);

  // Discharges at the end of the split step; the last one ends on the sub-step's own.
  if (last) {
    for (int i = 1; i <= n; ++i) q_step[i] = q_tr[i];
  } else {
    for (int i = 1; i <= n; ++i) q_step[i] = q_tr_old[i] + kf * (q_tr[i] - q_tr_old[i]) / nf;
  }
  cw[n + 1] = cw[n];
  cw[n + 2] = cw[n];
  faceValues(t, n);

  // Release: node 1 takes it first; once `released` reaches a8 the nodes after
  // node 1 no longer see it.
  const float rel1 = (s.rain > RAIN_MIN && t.released < t.a8) ? s.rel : 0.0f;
  t.released = t.released + rel1 * s.rain * s.delta;
  const float rel_rest = (s.rain > RAIN_MIN && t.released < t.a8) ? s.rel : 0.0f;
  t.rel_conc = rel_rest;
  const float rr1 = rel1 * s.rain;
  const float rr_rest = rel_rest * s.rain;

  const float a2 = t.a2, a5 = t.a5, a14 = t.a14;
  float d1 = 0.0f, u1 = 0.0f, r1 = 0.0f, lN = 0.0f, dN = 0.0f, rN = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float hk = last ? h_new[i] : h_old[i] + kf * (h_new[i] - h_old[i]) / nf;
    const float S = hk * cell_dt[i];
    const float M = h_step[i] * cw[i] * cell_dt[i];
    h_step[i] = hk;
    const float rr = i == 1 ? rr1 : rr_rest;
    float K, E;
    if constexpr (MODE2) {
      const float ha2 = hk * a2;
      const float a5f = a5 * infil[i];
      const float g = t.g_fix[i] + ha2;
      if (g != 0.0f) {
        K = hk * a14 + a5f + ha2 * (1.0f - (ha2 + a5f) / g);
        E = rain_src[i] - rr - (ha2 / g) * (s.soil_keep * s_soil[i] + s.ret_att * s_att[i]);
      } else {
        // no second compartment
        K = hk * a14 + a5f;
        E = rain_src[i] - rr;
      }
    } else {
      K = hk * a14 + k_fix[i];
      E = rain_src[i] - rr - s.ret_att * s_att[i];
    }
    // per-area terms over the cell, like the storage
    const float Kc = K * cell[i];
    const float Ec = E * cell[i];
    if (i == 1) {
      d1 = S + conduct[1] + Kc;
      u1 = conduct[1];
      r1 = flux[0] + M - Ec - flux[1];
    } else if (i < n) {
      TridiagRow& row = rows[i - 1];
      row.l = conduct[i - 1];
      row.u = conduct[i];
      row.d = S + conduct[i - 1] + conduct[i] + Kc;
      row.r = M - Ec - (flux[i] - flux[i - 1]);
    } else {
      lN = conduct[n - 1];
      dN = S + conduct[n - 1] + Kc + q_tr[n];
      rN = -M + Ec - flux[n - 1];
    }
  }

  TSYSO(c_new, d1, u1, r1, lN, dN, rN, rows, n, t.tsyso);
  out += q_tr[n] * c_new[n] * s.delta;

  const float a11 = t.a11;
  for (int i = 1; i <= n; ++i) {
    const float hk = h_step[i];
    float cs;
    if (hk > DEPTH_WET) {
      cs = c_new[i];
    } else {
      // a film this thin holds rain: it reports nothing and carries the rain's concentration
      c_new[i] = 0.0f;
      cs = a11 + (i == 1 ? rel1 : rel_rest);
    }
    cw[i] = cs;
    if constexpr (MODE2) {
      const float ha2 = hk * a2;
      const float a5f = a5 * infil[i];
      const float g = t.g_fix[i] + ha2;
      const float att_old = s_att[i];
      if (g != 0.0f) s_soil[i] = (s.soil_keep * s_soil[i] + s.ret_att * att_old + (ha2 + a5f) * cs) / g;
      if (s.att) s_att[i] = (s.soil_to_att * s_soil[i] + att_old) / s.e;
    } else {
      if (s.att) s_att[i] = s_att[i] / s.e + cs * t.att_gain[i];
    }
  }
}

}  // namespace

int splitSteps(const TransportState& t, int n, float dt, float& delta) {
  float lambda = dt;
  for (int i = 1; i <= n - 1; ++i) {
    const float h = t.h_tr_new[i];
    const float u = h < DEPTH_VELOCITY ? 0.0f : std::fabs(t.q_tr[i]) / h;
    const float limit = u > VELOCITY_MIN ? t.courant_len[i] / u : lambda;
    lambda = std::min(lambda, limit);
  }
  delta = dt;
  if (lambda >= dt) return 1;
  const float ratio = dt / lambda;
  if (!(ratio < static_cast<float>(MAX_SPLIT_STEPS))) return 0;
  const int count = static_cast<int>(ratio) + 1;
  delta = dt / static_cast<float>(count);
  return count;
}

void faceValues(TransportState& t, int n) {
  const float* cw = t.c_work.data() + 1;
  const float* q_step = t.q_step.data();
  const FaceWeights* wd = t.w_down.data();
  const FaceWeights* wu = t.w_up.data();
  for (int i = 1; i <= n - 1; ++i) {
    const float fq = (q_step[i] + q_step[i + 1]) / 2.0f;
    float v;
    if (fq >= 0.0f) {
      const FaceWeights& w = wd[i];
      v = w.w1 * cw[i - 2] + w.w2 * cw[i - 1] + w.w3 * cw[i];
    } else {
      const FaceWeights& w = wu[i];
      v = w.w1 * cw[i + 1] + w.w2 * cw[i + 2] + w.w3 * cw[i + 3];
    }
    const float lo = std::min(cw[i], cw[i + 1]);
    const float hi = std::max(cw[i], cw[i + 1]);
    const float fc = std::min(hi, std::max(lo, v));
    t.face_q[i] = fq;
    t.face_c[i] = fc;
    t.flux[i] = fq * fc;
  }
}

void PELOR(Run& run, float c_in, float dt, float time, float rain_rate) {
  TransportState& t = run.transport;
  SubStep s;
  s.n = t.mic_nodes;
  const int n = s.n;
  s.steps = splitSteps(t, n, dt, s.delta);
  if (s.steps == 0)
    ERRXIT(run, "PELOR",
           "the microbial transport of element " + std::to_string(run.elem.element_id) + " needs more than " +
               std::to_string(MAX_SPLIT_STEPS) + " split steps in a routing step of" + fmtG(dt, 13, 4) + " s");
  t.split_steps = s.steps;
  s.rain = rain_rate;

  const bool mode2 = run.mic.mic_mode == 2;
  const float phi = t.porosity;
  const float rho = t.bulk_density;
  const float delta = s.delta;
  const float ret = t.a4 + t.a15;
  s.e = ret * delta + 1.0f;
  const bool e_ok = s.e != 0.0f;

  // The release depends on the rain and the time only, both fixed within the call.
  if (rain_rate > RAIN_MIN) {
    const float r = rain_rate;
    const float kappa = t.a6 != 0.0f ? t.a6 : r * 0.8603f * RELEASE_RATE_FACTOR + 0.0361f;
    s.rel = std::exp(-t.a13 * time) * t.a9 * kappa * t.a8 /
            (r * RELEASE_RATE_FACTOR * std::pow(kappa * t.a7 * time / 3600.0f + 1.0f, 1.0f / t.a7 + 1.0f));
    // a law that cannot be evaluated (a negative base) releases nothing
    if (!std::isfinite(s.rel)) s.rel = 0.0f;
  }

  for (int i = 1; i <= n; ++i) t.cell_dt[i] = t.cell[i] / delta;
  t.conduct[0] = 0.0f;
  for (int i = 1; i <= n - 1; ++i) t.conduct[i] = (t.disp_coef[i] + t.disp_coef[i + 1]) / 2.0f / t.dx_node[i + 1];
  t.conduct[n] = 0.0f;

  if (mode2) {
    // s_att lives on the soil mass and returns through s_soil; s_soil is held
    // by the pore water of the compartment (g(i) below).
    s.att = rho != 0.0f && e_ok;
    s.ret_att = e_ok ? ret * rho * t.a12 / s.e : 0.0f;
    s.soil_keep = t.a12 * phi / delta;
    s.soil_to_att = rho != 0.0f ? phi * delta * t.a3 / rho : 0.0f;
    const float to_att = e_ok ? phi * t.a12 * t.a3 / s.e : 0.0f;
    for (int i = 1; i <= n; ++i)
      t.g_fix[i] = t.a12 * t.a16 + phi * t.a12 / delta + to_att + t.a5 * t.infil_rate[i];
  } else {
    // s_att holds a12*rho of soil mass per unit area; without it there is nothing to exchange with.
    s.att = t.a12 * rho != 0.0f && e_ok;
    s.ret_att = s.att ? ret * rho * t.a12 / s.e : 0.0f;
    const float into_att = t.a12 * t.a3 * phi;
    for (int i = 1; i <= n; ++i) {
      const float a5f = t.a5 * t.infil_rate[i];
      if (s.att) {
        const float x = t.a3 * t.a12 * phi + t.a2 * a5f;
        t.k_fix[i] = into_att + a5f + t.a2 * a5f - ret * delta * x / s.e;
        t.att_gain[i] = delta * x / (s.e * t.a12 * rho);
      } else {
        t.k_fix[i] = a5f;
      }
    }
  }

  float* cw = t.c_work.data() + 1;
  cw[-1] = c_in;
  cw[0] = c_in;
  for (int i = 1; i <= n; ++i) {
    cw[i] = t.c_old[i];
    t.h_step[i] = t.h_tr_old[i];
  }
  t.flux[0] = t.q_tr[1] * c_in;

  float out = 0.0f;
  for (int k = 1; k <= s.steps; ++k) {
    if (mode2)
      splitStep<true>(t, s, k, out);
    else
      splitStep<false>(t, s, k, out);
  }
  t.out_flux = out;
}
