// PELOR — one routing sub-step of the microbial transport on a plane (called by FCTRANSPORT).
//
// The microbes are one concentration on the transport kernel
// (transport/kernel.h), which moves them with the water of the flow record.
// This file brings what they add to each cell's mass balance in every split
// step: the microbes of the rain and of the surface source, decay and the
// exchange with the soil compartments (implicit), and books each of these
// in the budget as the rows count it.
#include "microbes/pelor.h"

#include <algorithm>
#include <cmath>

namespace {

// The release law: its coefficient grows with the rain in cm/h (the run's
// length unit per second turned into cm/h by the units of TransportState), and
// the source gives up a9*kappa*a8*decay/RELEASE_SCALE per second of what it
// holds per unit area, whatever that unit: the rain that carries the release
// cancels (in a metric run the scale is the rain in cm/h over the rain in m/s).
constexpr float RELEASE_SCALE = 360000.0f;

// Values of one sub-step that no split step changes.
struct SubStep {
  float delta = 0.0f;  // split-step length [s]
  float e = 1.0f;      // (a4 + a15)*delta + 1, the implicit return from s_att
  float ret_att = 0.0f;       // return of s_att to the water per unit s_att [soil mass/(length^2 s)]
  bool att = false;           // s_att exists (its divisors are not zero)
  float soil_keep = 0.0f;     // mode 2: a12*porosity/delta, s_soil held over the split step [length/s]
  float soil_to_att = 0.0f;   // mode 2: transfer of s_soil into s_att over the split step
  float rel = 0.0f;           // release concentration while the source lasts [MCU/length^3]
  float rain = 0.0f;          // rain rate [length/s]
};

// Mode 2, cell k holding water vol [length^2]: ha2 = its depth times a2, a5f
// = a5 times the rate at which its water soaks in, and g, the divisor of the
// s_soil balance, all per unit area [length/s].
struct Mode2Terms {
  float ha2 = 0.0f, a5f = 0.0f, g = 0.0f;
};

inline Mode2Terms mode2Terms(const TransportState& t, const FlowRecord& f, int k, float vol) {
  Mode2Terms d;
  d.ha2 = vol / t.dx * t.transfer;
  d.a5f = t.carried_share * f.loss[static_cast<std::size_t>(k)] / t.dx;
  d.g = t.g_fix[static_cast<std::size_t>(k)] + d.ha2;
  return d;
}

// The microbes as the kernel's client: their loss and source in each cell
// and split step, the compartments' update with the new concentrations, and
// the budget's sums. MODE2 selects the exchange of mode 2; otherwise mode 3.
template <bool MODE2>
struct MicrobialSplits {
  TransportState& t;
  const FlowRecord& f;
  const SubStep& s;
  // release concentration of the split step: cell 1's, and the other cells'
  float rel1 = 0.0f, rel_rest = 0.0f;
  // what the compartments give back to the water [MCU/(length s)], and the sums
  // of vol*c, loss*c and k_ex*c over the cells
  float returned = 0.0f, held = 0.0f, soaked = 0.0f, taken = 0.0f;

  // Release: cell 1 takes it first; once `released` reaches a8 the cells after
  // cell 1 no longer see it.
  void beginSplit(const SplitStep&) {
    rel1 = (s.rain > RAIN_MIN && t.released < t.source_amount) ? s.rel : 0.0f;
    t.released = t.released + rel1 * s.rain * s.delta;
    rel_rest = (s.rain > RAIN_MIN && t.released < t.source_amount) ? s.rel : 0.0f;
    t.rel_conc = rel_rest;
    returned = held = soaked = taken = 0.0f;
  }

  CellRate rate(int, int i, float v) {
    const std::size_t u = static_cast<std::size_t>(i);
    // the rain and the release enter with the rain that falls on the water
    const float src_in = f.gain[u] * (t.rain_conc + (i == 1 ? rel1 : rel_rest));
    float K, ret;
    if constexpr (MODE2) {
      const Mode2Terms d = mode2Terms(t, f, i, v);
      if (d.g != 0.0f) {
        t.k_ex[u] = t.dx * d.ha2 * (1.0f - (d.ha2 + d.a5f) / d.g);
        ret = t.dx * (d.ha2 / d.g) * (s.soil_keep * t.s_soil[u] + s.ret_att * t.s_att[u]);
      } else {
        // no second compartment
        t.k_ex[u] = 0.0f;
        ret = 0.0f;
      }
      K = t.water_decay * v + t.carried_share * f.loss[u] + t.k_ex[u];
    } else {
      K = t.water_decay * v + t.k_fix[u];
      ret = t.dx * s.ret_att * t.s_att[u];
    }
    returned += ret;
    return CellRate{K, src_in + ret};
  }

  // A film's water keeps its microbes: nothing is removed to book.
  void settle(int, int i, float v, float cs, float) {
    const std::size_t u = static_cast<std::size_t>(i);
    held += v * cs;
    soaked += f.loss[u] * cs;
    taken += t.k_ex[u] * cs;
    if constexpr (MODE2) {
      const Mode2Terms d = mode2Terms(t, f, i, v);
      const float att_old = t.s_att[u];
      if (d.g != 0.0f) t.s_soil[u] = (s.soil_keep * t.s_soil[u] + s.ret_att * att_old + (d.ha2 + d.a5f) * cs) / d.g;
      if (s.att) t.s_att[u] = (s.soil_to_att * t.s_soil[u] + att_old) / s.e;
    } else {
      if (s.att) t.s_att[u] = t.s_att[u] / s.e + cs * t.att_gain[u];
    }
  }

  void endSplit(int, const SplitStep& split, const EdgeFluxes& edges) {
    MicrobialBudget& b = t.budget;
    const double dt = static_cast<double>(split.delta);
    b.arrived += dt * static_cast<double>(edges.inflow);
    b.outlet += dt * static_cast<double>(edges.outlet);
    b.rain += dt * static_cast<double>(t.rain_conc * f.gain_all);
    b.released += dt * static_cast<double>(rel1 * f.gain[1] + rel_rest * (f.gain_all - f.gain[1]));
    b.decayed += dt * static_cast<double>(t.water_decay * held);
    b.carried += dt * static_cast<double>(t.carried_share * soaked);
    b.exchanged += dt * static_cast<double>(taken - returned);
  }
};

// Loss coefficients of the cells that do not change within the sub-step
// (mode 3), or the depth-free part of g (mode 2).
void exchangeCoefficients(TransportState& t, const FlowRecord& f, SubStep& s) {
  const int m = f.nodes - 1;
  const float phi = t.porosity;
  const float rho = t.bulk_density;
  const float delta = s.delta;
  const float ret = t.detach_rate + t.detach_rate2;
  const float dx = f.dx;
  s.e = ret * delta + 1.0f;
  const bool e_ok = s.e != 0.0f;
  if (t.mode == 2) {
    // s_att lives on the soil mass and returns through s_soil; s_soil is held
    // by the pore water of the compartment (g below).
    s.att = rho != 0.0f && e_ok;
    s.ret_att = e_ok ? ret * rho * t.soil_depth / s.e : 0.0f;
    s.soil_keep = t.soil_depth * phi / delta;
    s.soil_to_att = rho != 0.0f ? phi * delta * t.attach_rate / rho : 0.0f;
    const float to_att = e_ok ? phi * t.soil_depth * t.attach_rate / s.e : 0.0f;
    for (int i = 1; i <= m; ++i)
      t.g_fix[i] = t.soil_depth * t.soil_decay + phi * t.soil_depth / delta + to_att + t.carried_share * f.loss[i] / dx;
    return;
  }
  // s_att holds a12*rho of soil mass per unit area; without it there is nothing to exchange with.
  s.att = t.soil_depth * rho != 0.0f && e_ok;
  s.ret_att = s.att ? ret * rho * t.soil_depth / s.e : 0.0f;
  const float into_att = t.soil_depth * t.attach_rate * phi;
  for (int i = 1; i <= m; ++i) {
    // per unit area, with f the rate at which the cell's water soaks in
    const float a5f = t.carried_share * f.loss[i] / dx;
    if (s.att) {
      const float x = t.attach_rate * t.soil_depth * phi + t.transfer * a5f;
      t.k_ex[i] = dx * (into_att + t.transfer * a5f - ret * delta * x / s.e);
      t.att_gain[i] = delta * x / (s.e * t.soil_depth * rho);
    } else {
      t.k_ex[i] = 0.0f;
    }
    t.k_fix[i] = t.k_ex[i] + t.carried_share * f.loss[i];
  }
}

}  // namespace

PelorStatus PELOR(TransportState& t, const FlowRecord& f, float c_in, float time, float rain_rate) {
  if (f.too_fast) return PelorStatus::too_many_split_steps;
  SubStep s;
  s.delta = f.split_len;
  t.split_steps = f.split_steps;
  s.rain = rain_rate;

  // The release depends on the rain and the time only, both fixed within the call.
  if (rain_rate > RAIN_MIN) {
    const float r = rain_rate;
    const float kappa = t.release_coef != 0.0f ? t.release_coef : r * 0.8603f * t.units.cmh_per_rate + 0.0361f;
    const float a7 = t.release_shape;
    s.rel = std::exp(-t.source_decay * time) * t.release_factor * kappa * t.source_amount /
            (r * RELEASE_SCALE * std::pow(kappa * a7 * time / 3600.0f + 1.0f, 1.0f / a7 + 1.0f));
    // a law that cannot be evaluated (a negative base) releases nothing
    if (!std::isfinite(s.rel)) s.rel = 0.0f;
  }
  exchangeCoefficients(t, f, s);

  t.microbes.c_in = c_in;
  std::span<Species> species(&t.microbes, 1);
  if (t.mode == 2) {
    MicrobialSplits<true> client{t, f, s};
    advanceSubStep(t.kernel, f, species, t.dispersivity, client);
  } else {
    MicrobialSplits<false> client{t, f, s};
    advanceSubStep(t.kernel, f, species, t.dispersivity, client);
  }
  t.out_flux = t.microbes.out;
  return PelorStatus::done;
}
