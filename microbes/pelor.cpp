// PELOR — one routing sub-step of the microbial transport on a plane (called by FCTRANSPORT).
//
// The cells are the flow's intervals and hold the water the box scheme stores
// there (plus a still layer DEPTH_FLOOR deep); the fluxes through the nodes are
// the ones the routing passed, constant over the sub-step. Each split step
// takes the cells' water linearly in time from its start to its end of the
// sub-step, so every split step keeps the flow's own continuity,
//   V(s) - V(s-1) = delta*(flux in - flux out + rain - infiltration),
// and a uniform concentration, brought in by inflow and rain alike, stays
// uniform whatever the grid, the step or the state of the flow.
//
// Each split step solves, for every cell, the mass balance of its water over
// the split step: the microbes held at its end and at its start, the
// advective fluxes through the nodes (explicit, from limited upwind quadratic
// face values; at the new concentration of the upwind cell where that cell is
// a film, and through the outlet), dispersion, the microbes of the rain and
// of the surface source, decay and the exchange with the soil compartments
// (implicit). A flux through a node leaves one cell and enters the next, so
// the water gains only what rain, release and inflow bring and loses only
// what decays, is exchanged, soaks in or flows out; the budget sums each of
// these as the rows count it.
#include "microbes/pelor.h"

#include <algorithm>
#include <cmath>

#include "microbes/tsyso.h"

namespace {

// The release law: its coefficient grows with the rain in cm/h (the run's
// length unit per second turned into cm/h by the units of TransportState), and
// the source gives up a9*kappa*a8*decay/RELEASE_SCALE per second of what it
// holds per unit area, whatever that unit: the rain that carries the release
// cancels (in a metric run the scale is the rain in cm/h over the rain in m/s).
constexpr float RELEASE_SCALE = 360000.0f;

// Weights of the quadratic through the centres of the three cells upwind of a
// node, at the node: the centres lie 2.5, 1.5 and 0.5 cell lengths from it.
constexpr float W_FAR = 0.375f, W_MID = -1.25f, W_NEAR = 1.875f;
// A face value may lie no further from its upwind cell's than this many times
// the step from the next cell upwind: with at most COURANT_MAX of a cell's
// water passed on in a split step, no cell then overshoots its neighbours.
constexpr float SLOPE_LIMIT = 1.0f / COURANT_MAX - 1.0f;

// Values of one sub-step that no split step changes.
struct SubStep {
  int m = 0;           // cells
  int steps = 1;       // split steps
  float delta = 0.0f;  // split-step length [s]
  float film = 0.0f;   // water at or below which a cell is a film [length^2]
  float e = 1.0f;      // (a4 + a15)*delta + 1, the implicit return from s_att
  float ret_att = 0.0f;       // return of s_att to the water per unit s_att [soil mass/(length^2 s)]
  bool att = false;           // s_att exists (its divisors are not zero)
  float soil_keep = 0.0f;     // mode 2: a12*porosity/delta, s_soil held over the split step [length/s]
  float soil_to_att = 0.0f;   // mode 2: transfer of s_soil into s_att over the split step
  float rel = 0.0f;           // release concentration while the source lasts [MCU/length^3]
  float rain = 0.0f;          // rain rate [length/s]
  bool inflow = false;        // water enters through the upper edge
};

// Mode 2, cell k holding water vol [length^2]: ha2 = its depth times a2, a5f
// = a5 times the rate at which its water soaks in, and g, the divisor of the
// s_soil balance, all per unit area [length/s].
struct Mode2Terms {
  float ha2 = 0.0f, a5f = 0.0f, g = 0.0f;
};

inline Mode2Terms mode2Terms(const TransportState& t, int k, float vol) {
  Mode2Terms d;
  d.ha2 = vol / t.dx * t.a2;
  d.a5f = t.a5 * t.loss[static_cast<std::size_t>(k)] / t.dx;
  d.g = t.g_fix[static_cast<std::size_t>(k)] + d.ha2;
  return d;
}

// Rows of one split step, solve, and the update of the cells; adds the split
// step's terms to the budget. MODE2 selects the exchange of mode 2; otherwise mode 3.
template <bool MODE2>
void splitStep(TransportState& t, const SubStep& s, int k, float& out) {
  const int m = s.m;
  float* cw = t.c_work.data() + 1;  // cw[k] is cell k; cw[-1], cw[0], cw[m+1], cw[m+2] are ghosts
  const float* vol_old = t.vol_old.data();
  const float* vol_new = t.vol_new.data();
  float* vol = t.vol_step.data();
  const float* conduct = t.conduct.data();
  const float* k_fix = t.k_fix.data();
  float* k_ex = t.k_ex.data();
  const float* gain = t.gain.data();
  const float* loss = t.loss.data();
  const float* adv = t.adv.data();
  const float* imp = t.imp.data();
  float* s_att = t.s_att.data();
  float* s_soil = t.s_soil.data();
  float* c_new = t.c_new.data();
  TridiagRow* rows = t.rows.data();

  const bool last = k == s.steps;
  const float kf = static_cast<float>(k);
  const float nf = static_cast<float>(s.steps);
  const float inv_delta = 1.0f / s.delta;

  cw[m + 1] = cw[m];
  cw[m + 2] = cw[m];
  if (!s.inflow) cw[-1] = cw[0] = cw[1];
  faceValues(t);  // with the water at the start of the split step

  // Release: cell 1 takes it first; once `released` reaches a8 the cells after
  // cell 1 no longer see it.
  const float rel1 = (s.rain > RAIN_MIN && t.released < t.a8) ? s.rel : 0.0f;
  t.released = t.released + rel1 * s.rain * s.delta;
  const float rel_rest = (s.rain > RAIN_MIN && t.released < t.a8) ? s.rel : 0.0f;
  t.rel_conc = rel_rest;

  const float a11 = t.a11, a14 = t.a14, dx = t.dx;
  float returned = 0.0f;  // what the compartments give back to the water [MCU/(length s)]
  float d1 = 0.0f, u1 = 0.0f, r1 = 0.0f, lN = 0.0f, dN = 0.0f, rN = 0.0f;
  for (int i = 1; i <= m; ++i) {
    // water at the end of the split step; the last one ends on the sub-step's own
    const float v = last ? vol_new[i] : vol_old[i] + kf * (vol_new[i] - vol_old[i]) / nf;
    const float S = v * inv_delta;
    const float M = vol[i] * cw[i] * inv_delta;
    vol[i] = v;
    // the rain and the release enter with the rain that falls on the water
    const float src_in = gain[i] * (a11 + (i == 1 ? rel1 : rel_rest));
    float K, ret;
    if constexpr (MODE2) {
      const Mode2Terms d = mode2Terms(t, i, v);
      if (d.g != 0.0f) {
        k_ex[i] = dx * d.ha2 * (1.0f - (d.ha2 + d.a5f) / d.g);
        ret = dx * (d.ha2 / d.g) * (s.soil_keep * s_soil[i] + s.ret_att * s_att[i]);
      } else {
        // no second compartment
        k_ex[i] = 0.0f;
        ret = 0.0f;
      }
      K = a14 * v + t.a5 * loss[i] + k_ex[i];
    } else {
      K = a14 * v + k_fix[i];
      ret = dx * s.ret_att * s_att[i];
    }
    returned += ret;
    const float src = src_in + ret;
    // the two nodes of the cell: what an implicit face takes out of the cell
    // (diagonal) and brings in from the neighbour (off-diagonal)
    const float in_l = std::max(imp[i], 0.0f), out_l = std::max(-imp[i], 0.0f);
    const float out_r = std::max(imp[i + 1], 0.0f), in_r = std::max(-imp[i + 1], 0.0f);
    const float diag = S + conduct[i] + conduct[i + 1] + K + out_l;
    const float rhs = M + src + adv[i] - adv[i + 1];
    if (i == m) {
      // the outlet passes the last cell's water at its new concentration, whichever way it runs
      lN = conduct[i] + in_l;
      dN = diag + imp[i + 1];
      rN = -rhs;
      if (i == 1) {
        d1 = dN;
        r1 = rhs;
      }
    } else if (i == 1) {
      d1 = diag + out_r;
      u1 = conduct[i + 1] + in_r;
      r1 = rhs;
    } else {
      TridiagRow& row = rows[i - 1];
      row.l = conduct[i] + in_l;
      row.u = conduct[i + 1] + in_r;
      row.d = diag + out_r;
      row.r = rhs;
    }
  }

  if (m == 1) {
    c_new[1] = r1 / d1;
  } else {
    TSYSO(c_new, d1, u1, r1, lN, dN, rN, rows, m, t.tsyso);
  }
  const float c_last = c_new[m];
  out += imp[m + 1] * c_last * s.delta;

  float held = 0.0f, soaked = 0.0f, taken = 0.0f;  // sums of vol*c, loss*c and k_ex*c over the cells
  for (int i = 1; i <= m; ++i) {
    const float cs = c_new[i];
    const float v = vol[i];
    // a film this thin reports nothing; its water keeps the concentration it has
    if (!(v > s.film)) c_new[i] = 0.0f;
    cw[i] = cs;
    held += v * cs;
    soaked += loss[i] * cs;
    taken += k_ex[i] * cs;
    if constexpr (MODE2) {
      const Mode2Terms d = mode2Terms(t, i, v);
      const float att_old = s_att[i];
      if (d.g != 0.0f) s_soil[i] = (s.soil_keep * s_soil[i] + s.ret_att * att_old + (d.ha2 + d.a5f) * cs) / d.g;
      if (s.att) s_att[i] = (s.soil_to_att * s_soil[i] + att_old) / s.e;
    } else {
      if (s.att) s_att[i] = s_att[i] / s.e + cs * t.att_gain[i];
    }
  }

  MicrobialBudget& b = t.budget;
  const double dt = static_cast<double>(s.delta);
  b.arrived += dt * static_cast<double>(adv[1] + imp[1] * cw[1]);
  b.outlet += dt * static_cast<double>(imp[m + 1] * c_last);
  b.rain += dt * static_cast<double>(a11 * t.gain_all);
  b.released += dt * static_cast<double>(rel1 * gain[1] + rel_rest * (t.gain_all - gain[1]));
  b.decayed += dt * static_cast<double>(a14 * held);
  b.carried += dt * static_cast<double>(t.a5 * soaked);
  b.exchanged += dt * static_cast<double>(taken - returned);
}

// Loss coefficients of the cells that do not change within the sub-step
// (mode 3), or the depth-free part of g (mode 2).
void exchangeCoefficients(TransportState& t, SubStep& s) {
  const int m = s.m;
  const float phi = t.porosity;
  const float rho = t.bulk_density;
  const float delta = s.delta;
  const float ret = t.a4 + t.a15;
  const float dx = t.dx;
  s.e = ret * delta + 1.0f;
  const bool e_ok = s.e != 0.0f;
  if (t.mode == 2) {
    // s_att lives on the soil mass and returns through s_soil; s_soil is held
    // by the pore water of the compartment (g below).
    s.att = rho != 0.0f && e_ok;
    s.ret_att = e_ok ? ret * rho * t.a12 / s.e : 0.0f;
    s.soil_keep = t.a12 * phi / delta;
    s.soil_to_att = rho != 0.0f ? phi * delta * t.a3 / rho : 0.0f;
    const float to_att = e_ok ? phi * t.a12 * t.a3 / s.e : 0.0f;
    for (int i = 1; i <= m; ++i)
      t.g_fix[i] = t.a12 * t.a16 + phi * t.a12 / delta + to_att + t.a5 * t.loss[i] / dx;
    return;
  }
  // s_att holds a12*rho of soil mass per unit area; without it there is nothing to exchange with.
  s.att = t.a12 * rho != 0.0f && e_ok;
  s.ret_att = s.att ? ret * rho * t.a12 / s.e : 0.0f;
  const float into_att = t.a12 * t.a3 * phi;
  for (int i = 1; i <= m; ++i) {
    // per unit area, with f the rate at which the cell's water soaks in
    const float a5f = t.a5 * t.loss[i] / dx;
    if (s.att) {
      const float x = t.a3 * t.a12 * phi + t.a2 * a5f;
      t.k_ex[i] = dx * (into_att + t.a2 * a5f - ret * delta * x / s.e);
      t.att_gain[i] = delta * x / (s.e * t.a12 * rho);
    } else {
      t.k_ex[i] = 0.0f;
    }
    t.k_fix[i] = t.k_ex[i] + t.a5 * t.loss[i];
  }
}

}  // namespace

int splitSteps(const TransportState& t, float dt, float& delta) {
  const int m = t.mic_nodes - 1;
  const float film = DEPTH_WET * t.units.per_metre * t.dx;
  float lambda = dt;
  for (int k = 1; k <= m; ++k) {
    // what the cell passes on through nodes whose face value is explicit
    // (not the upper edge nor the outlet); a film passes it on implicitly, so
    // a cell holds at least a film's water whenever it passes water explicitly
    const float down = k < m ? std::max(t.flux[k + 1], 0.0f) : 0.0f;
    const float up = k > 1 ? std::max(-t.flux[k], 0.0f) : 0.0f;
    const float out = down + up;
    if (out > 0.0f) {
      const float held = std::max(std::min(t.vol_old[k], t.vol_new[k]), film);
      lambda = std::min(lambda, COURANT_MAX * held / out);
    }
  }
  delta = dt;
  if (lambda >= dt) return 1;
  const float ratio = dt / lambda;
  if (!(ratio < static_cast<float>(MAX_SPLIT_STEPS))) return 0;
  const int count = static_cast<int>(ratio) + 1;
  delta = dt / static_cast<float>(count);
  return count;
}

void faceValues(TransportState& t) {
  const int m = t.mic_nodes - 1;
  const float* cw = t.c_work.data() + 1;
  const float* vol = t.vol_step.data();
  const float film = DEPTH_WET * t.units.per_metre * t.dx;
  for (int i = 2; i <= m; ++i) {
    const float f = t.flux[i];
    const bool down = f >= 0.0f;
    if (!(vol[down ? i - 1 : i] > film)) {
      // a film passes its water on at the concentration it ends the split step with
      t.imp[i] = f;
      t.adv[i] = 0.0f;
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
    t.face_c[i] = fc;
    t.adv[i] = f * fc;
    t.imp[i] = 0.0f;
  }
}

PelorStatus PELOR(TransportState& t, float c_in, float dt, float time, float rain_rate) {
  SubStep s;
  s.m = t.mic_nodes - 1;
  const int m = s.m;
  s.steps = splitSteps(t, dt, s.delta);
  if (s.steps == 0) return PelorStatus::too_many_split_steps;
  t.split_steps = s.steps;
  s.rain = rain_rate;
  s.film = DEPTH_WET * t.units.per_metre * t.dx;

  // The release depends on the rain and the time only, both fixed within the call.
  if (rain_rate > RAIN_MIN) {
    const float r = rain_rate;
    const float kappa = t.a6 != 0.0f ? t.a6 : r * 0.8603f * t.units.cmh_per_rate + 0.0361f;
    s.rel = std::exp(-t.a13 * time) * t.a9 * kappa * t.a8 /
            (r * RELEASE_SCALE * std::pow(kappa * t.a7 * time / 3600.0f + 1.0f, 1.0f / t.a7 + 1.0f));
    // a law that cannot be evaluated (a negative base) releases nothing
    if (!std::isfinite(s.rel)) s.rel = 0.0f;
  }
  exchangeCoefficients(t, s);

  float* cw = t.c_work.data() + 1;
  for (int i = 1; i <= m; ++i) {
    cw[i] = t.c_old[i];
    t.vol_step[i] = t.vol_old[i];
  }
  // The upper edge brings the inflow's concentration, or takes cell 1's water
  // at its new concentration where water leaves through it; the outlet passes
  // the last cell's water at its new concentration. Beyond the upper edge lies
  // the inflow's water where there is inflow; where there is none, nothing
  // beyond it differs from cell 1 (as nothing beyond the outlet differs from
  // the last cell), so the face values see no slope there.
  const float f_in = t.flux[1];
  s.inflow = f_in > 0.0f;
  cw[-1] = c_in;
  cw[0] = c_in;
  t.adv[1] = f_in >= 0.0f ? f_in * c_in : 0.0f;
  t.imp[1] = std::min(f_in, 0.0f);
  t.adv[static_cast<std::size_t>(m + 1)] = 0.0f;
  t.imp[static_cast<std::size_t>(m + 1)] = t.flux[static_cast<std::size_t>(m + 1)];

  float out = 0.0f;
  for (int k = 1; k <= s.steps; ++k) {
    if (t.mode == 2)
      splitStep<true>(t, s, k, out);
    else
      splitStep<false>(t, s, k, out);
  }
  t.out_flux = out;
  return PelorStatus::done;
}
