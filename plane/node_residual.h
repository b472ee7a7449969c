// NodeContinuity — the residual of the node sweep (ERRH2): continuity over the
// interval (i, i+1) of the four-point box scheme at a trial depth x of node
// i+1 (built by the sweep in plane/routing.cpp for each node it solves, handed
// to ITER and the thin-film polish).
//
// It comes in the kinds a plane needs, chosen once per sweep: with rills (the
// depth may lie inside the rills, whose cross-section sets the discharge) or
// without (a plain surface: spacing and full wetted perimeter 1, no full
// depth, so the rill branch, the full-depth test and the divisions by the
// wetted perimeter drop out and leave the same numbers), and for the first
// interval of a plane with an upstream plane (its inflow prescribed) or for any
// other. What stays the same over the node's solve is taken once, when the
// residual is built, in the very operations and order of the residual's own
// expressions, so that every value it returns is the one the general
// expression gives.
#pragma once

#include <algorithm>
#include <cmath>

#include "plane/cross_section.h"
#include "plane/plane_state.h"

constexpr float H_UPPER = 10.0f;  // upper bracket of a node depth [length]

// Powers of the residual at the upper end of the bracket of a node depth: the
// same for every node of a law and every sub-step, taken once per plane.
struct TopPowers {
  float q = 0.0f;  // H_UPPER^m
  float d = 0.0f;  // (spacing H_UPPER / wp_full)^(m-1)
};

// The powers at the bracket's upper end of the plane's two laws; a node's law
// is told by its exponent, looked at only where a trial depth reaches that end.
struct LawTops {
  TopPowers turb;          // turbulent
  TopPowers lam;           // laminar (the turbulent ones on a turbulent plane)
  float expo_turb = 0.0f;  // the turbulent law's exponent
  const TopPowers& of(float m) const { return m == expo_turb ? turb : lam; }
};

// What the residual of one node reads of the sweep; the sweep sets it from the
// plane's state before the node's solve.
struct NodeTerms {
  float h_old_d = 0.0f;   // depth of node i+1 at the start of the sub-step [length]
  float grown_u = 0.0f;   // growth of node i's depth over the sub-step [length]
  float q_new_u = 0.0f;   // discharge of node i at the end of the sub-step [length^2/s]
  float old_flux = 0.0f;  // (1 - theta) of the old discharges: q_old(i+1) with the inflow prescribed,
                          // q_old(i+1) - q_old(i) otherwise [length^2/s]
  float edge = 0.0f;      // the inflow per unit width taken off (prescribed), or the cut-in added [length^2/s]
  float net = 0.0f;       // the interval's net lateral inflow [length/s]
  float alpha = 0.0f, expo = 0.0f;  // node i+1's discharge law
  float wp_div = 1.0f;    // (wp_full / spacing)^(m-1): 1 on a plain surface
};

// Rills: whether the plane has them; Inflow: the first interval of a plane
// that takes an upstream plane's inflow.
template <bool Rills, bool Inflow>
struct NodeContinuity {
  const PlaneState& p;  // the rills' cross-section, the node spacing and the time weight
  NodeTerms n;
  const LawTops& tops;  // the laws' powers at the bracket's upper end
  float half_dt;        // 1 / (2 dt_sub) [1/s]
  float theta_al_m, m_al;  // theta alpha m and m alpha, the leading products of the slope and the celerity
  // at the latest trial depth: the node's discharge, its celerity, the residual and its slope
  float q = 0.0f, c = 0.0f, f_last = 0.0f, df_last = 0.0f;

  NodeContinuity(const PlaneState& plane, const NodeTerms& terms, const LawTops& laws, float half)
      : p(plane), n(terms), tops(laws), half_dt(half), theta_al_m(plane.theta * terms.alpha * terms.expo),
        m_al(terms.expo * terms.alpha) {}

  [[gnu::always_inline]] void operator()(float x, float& f, float& df) {
    const float theta = p.theta, dx = p.dx, al = n.alpha, m = n.expo;
    const float st = ((x - n.h_old_d) + n.grown_u) * half_dt;
    if (Rills && p.h_full > 0.0f && x < p.h_full) {
      const float a = p.spacing * x;
      const float t = ZFU(p.bottom_width, a, p.top_rate);
      const float w = WPRF(p.bottom_width, t, p.top_rate, p.wp_rate);
      q = QFUNC(al, a, w, m) / p.spacing;
      c = DQDAF(al, a, t, w, m, p.wp_rate);
      // dq/dx = dQ/dA: the rill's area is spacing x and its discharge per
      // unit width Q/spacing, so the spacing cancels
      df = theta * c / dx + half_dt;
    } else {
      float pq, pd;
      if (x == H_UPPER) [[unlikely]] {
        const TopPowers& top = tops.of(m);
        pq = top.q;
        pd = top.d;
      } else if (Rills) {
        pq = std::pow(std::max(x, 0.0f), m);
        pd = std::pow(std::max(p.spacing * x, 0.0f) / p.wp_full, m - 1.0f);
      } else {
        // (spacing and wp_full are 1: x itself)
        pq = std::pow(std::max(x, 0.0f), m);
        pd = std::pow(std::max(x, 0.0f), m - 1.0f);
      }
      // (and no division by the wetted perimeter)
      q = Rills ? al * pq / n.wp_div : al * pq;
      df = half_dt + theta_al_m * pd / dx;
      c = m_al * pd;
    }
    const float sx = Inflow ? (theta * q + n.old_flux - n.edge) / dx
                            : (theta * (q - n.q_new_u) + n.old_flux + n.edge) / dx;
    f = st + sx - n.net;
    f_last = f;
    df_last = df;
  }
};

// The correction the solver's last residual still asks for, of the order of
// a unit in the depth's last place, taken without a new residual: Newton
// approaches from one side, and a correction left standing made a fraction
// of a unit of water at the node in every sub-step (at 1/1024 min a clay loam
// plane's Out rose by 1e-4 of itself). The discharge follows the depth along
// its slope, the celerity c (dq/dh), so the pair keeps continuity.
inline void takeLastCorrection(float& q, float& h, float lower, float f, float df, float c) {
  if (!(df > 0.0f)) return;
  const float h2 = h - f / df;
  if (!(h2 > lower && h2 < H_UPPER) || h2 == h) return;
  q += c * (h2 - h);
  h = h2;
}

// A plain surface: no rills, the wetted perimeter of a full "rill" the unit
// width itself; its residual needs none of the cross-section.
inline bool plainSurface(const PlaneState& p) {
  return !(p.h_full > 0.0f) && p.spacing == 1.0f && p.wp_full == 1.0f;
}
