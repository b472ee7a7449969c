// The sediment's sub-step on the transport kernel: splash and the flow's
// pick-up and settling in each cell, implicit in the settling so that no
// concentration goes negative at any step length, and the budget of each
// class as the rows count it.
#include "sediment/sediment_step.h"

#include <algorithm>
#include <cmath>

namespace {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }
constexpr double wide(float x) { return static_cast<double>(x); }

constexpr float KG_PER_LB = 0.45359237f;
constexpr float MM_PER_M = 1000.0f;

// kg/m^3 in the run's mass per cubic length unit, and kg/m^2 per square length unit.
float perVolume(const SedimentUnits& u) { return u.mass_per_kg / (u.per_metre * u.per_metre * u.per_metre); }
float perArea(const SedimentUnits& u) { return u.mass_per_kg / (u.per_metre * u.per_metre); }

GrainClass grainClass(const GrainSize& g, const SedimentSetting& setting, const SedimentUnits& u) {
  GrainClass c;
  c.grain = g;
  c.settling_si = settlingVelocity(g.size_mm, g.density, setting.viscosity);
  c.settling = c.settling_si * u.per_metre;
  c.law = capacityLaw(g.size_mm * 1000.0f);
  c.rho_s = g.density * 1000.0f;
  return c;
}

// What the cells share in a sub-step: each one's splash of the parent soil,
// its wetted length and the capacity of its flow for every class. On a rilled
// surface the splash acts on the whole interval, damped where water covers it,
// and the rills carry it; the flow picks up and settles on the wetted part.
void prepareCells(SedimentState& s, const FlowRecord& f, float rain_rate) {
  const int m = f.nodes - 1;
  const SedimentUnits& u = s.units;
  const float rain_si = rain_rate / u.per_metre;
  const float splash_rate = s.splash * rain_si * rain_si;  // [mass/(length^2 s)]
  const float conc = perVolume(u);
  TransportArray omega;  // cell: unit stream power of its flow [cm/s]
  for (int i = 1; i <= m; ++i) {
    const std::size_t c = at(i);
    const float wet = std::clamp(f.wet[c], 0.0f, 1.0f);
    const float area = f.vol_new[c] / f.dx;  // flow area per unit width [length]
    const float depth_mm = (wet > 0.0f ? area / wet : area) / u.per_metre * MM_PER_M;
    const float damped = s.damp > 0.0f ? std::exp(-s.damp * depth_mm) : 1.0f;
    s.splash_cell[c] = splash_rate * f.dx * ((1.0f - wet) + wet * damped);
    s.wet_len[c] = wet * f.dx;
    // unit stream power from the mean velocity of the cell's flow
    const float q = std::fabs(f.flux[c] + f.flux[c + 1]) / 2.0f;
    omega[c] = area > 0.0f ? 100.0f * (q / area / u.per_metre) * s.slope : 0.0f;
  }
  for (std::size_t k = 0; k < s.classes.size(); ++k) {
    const GrainClass& g = s.classes[k];
    TransportArray& capacity = s.capacity[k];
    for (int i = 1; i <= m; ++i)
      capacity[at(i)] = g.grain.fraction * transportCapacity(g.law, g.rho_s, omega[at(i)]) * conc;
  }
}

void addClass(SedimentState& s, const GrainSize& g, const SedimentSetting& setting) {
  s.classes.push_back(grainClass(g, setting, s.units));
  Species q;
  q.film_keeps = false;  // a cell that runs dry leaves its sediment behind
  s.species.push_back(q);
  s.capacity.emplace_back();
  s.out_rate.push_back(0.0f);
}

// The classes as the kernel's client: each cell's splash, pick-up and
// settling, and their sums into the budget. The rows' single-precision
// residuals would add up over an event to some 1e-5 of what passed: the cells'
// sediment change beyond their splash and their exchange with the bed, less
// what passed the upper edge and plus what passed the outlet (in double; what
// one cell passes the next leaves the sum), is kept as the class's rounding, so
// that the budget holds exactly the sediment the water's concentrations hold.
struct SedimentSplits {
  SedimentState& s;
  const FlowRecord& f;
  double dt = 0.0;        // the split step's length [s]
  // the split step's sums for the class being solved: its splash and its
  // exchange with the bed [mass/(length s)], what its films gave up
  // [mass/length] and its rows' rounding [mass/(length s)]
  double splashed = 0.0, eroded = 0.0, settled = 0.0, removed = 0.0, rounding = 0.0;

  void beginSplit(const SplitStep& split) { dt = wide(split.delta); }

  // Erosion of the parent soil below capacity at COHESION's share of the
  // settling velocity, beta*v*(C - c) with beta = COHESION, implicit in c; at
  // or above capacity the class settles its excess at its full velocity,
  // v*(c - C), taken as the loss v*(1 - C/c0)*c of the concentration c0 it
  // starts the split step with, which is the same at c0 and at steady state
  // and never turns into a pick-up where the water ends the step below
  // capacity. Both on the wetted part. A cell without water (a film) takes nothing.
  CellRate rate(int k, int i, float v) {
    const std::size_t c = at(i);
    const GrainClass& g = s.classes[at(k)];
    const float c0 = cWork(s.species[at(k)], i);
    s.c_start[c] = c0;
    if (!(v > f.film)) {
      s.splashed[c] = s.pick_up[c] = s.settle_k[c] = 0.0f;
      return CellRate{};
    }
    const float cap = s.capacity[at(k)][c];
    const float reach = g.settling * s.wet_len[c];
    if (c0 < cap) {
      s.settle_k[c] = s.cohesion * reach;
      s.pick_up[c] = s.settle_k[c] * cap;
    } else {
      s.settle_k[c] = c0 > 0.0f ? reach * (1.0f - cap / c0) : reach;
      s.pick_up[c] = 0.0f;
    }
    s.splashed[c] = g.grain.fraction * s.splash_cell[c];
    return CellRate{s.settle_k[c], s.splashed[c] + s.pick_up[c]};
  }

  // The cell's sums as it settles, its water ending the split step at v.
  void settle(int, int i, float v, float cs, float gone) {
    const std::size_t c = at(i);
    s.solved[c] = cs;
    splashed += wide(s.splashed[c]);
    removed += wide(gone);
    const float* vol_start = s.kernel.water[at(s.kernel.start)].data();
    const double change = (wide(v) * wide(cs) - wide(vol_start[i]) * wide(s.c_start[c])) / dt;
    const double exchange = wide(s.pick_up[c]) - wide(s.settle_k[c]) * wide(cs);
    if (exchange > 0.0)
      eroded += exchange;
    else
      settled -= exchange;
    rounding += change - wide(s.splashed[c]) - exchange;
  }

  // Mass passed through the upper edge (node 1) or the outlet (node M + 1)
  // into the cell below it per unit time, as the rows pass it: explicit, and
  // at the new concentration of the cell inside [mass/(length s)].
  double edgeFlux(const Species& q, int i, int m) const {
    const double imp = wide(q.imp[at(i)]);
    if (i == m + 1) return imp * wide(s.solved[at(m)]);
    return wide(q.adv[at(i)]) + imp * wide(s.solved[at(i)]);
  }

  void endSplit(int k, const SplitStep&, const EdgeFluxes&) {
    const Species& q = s.species[at(k)];
    const int m = f.nodes - 1;
    const double inflow = edgeFlux(q, 1, m);
    const double out = edgeFlux(q, m + 1, m);
    rounding += out - inflow;
    SedimentBudget& b = s.classes[at(k)].budget;
    b.arrived += dt * inflow;
    b.outlet += dt * out;
    b.splash += dt * splashed;
    b.erosion += dt * eroded;
    b.deposition += dt * settled + removed;
    s.classes[at(k)].rounding += dt * rounding;
    s.out_rate[at(k)] = static_cast<float>(out);
    splashed = eroded = settled = removed = rounding = 0.0;
  }
};

}  // namespace

void setUpSediment(SedimentState& s, const SedimentParams& p, const SedimentSetting& setting, float dx, int nodes,
                   float slope) {
  s = SedimentState{};
  s.nodes = nodes;
  s.dx = dx;
  s.slope = slope;
  s.units = setting.unit_system == 1 ? SedimentUnits{}
                                     : SedimentUnits{.per_metre = lengthPerMetre(setting.unit_system),
                                                     .mass_per_kg = 1.0f / KG_PER_LB};
  s.splash = p.has_splash ? p.splash * setting.mult_splash * perArea(s.units) : 0.0f;
  s.damp = p.damp;
  s.cohesion = p.has_cohesion ? p.cohesion * setting.mult_cohesion : 0.0f;
  for (const GrainSize& g : p.classes) addClass(s, g, setting);
  s.own_classes = static_cast<int>(p.classes.size());
}

int sedimentClassOf(SedimentState& s, const GrainSize& g, const SedimentSetting& setting) {
  for (std::size_t k = 0; k < s.classes.size(); ++k)
    if (s.classes[k].grain.size_mm == g.size_mm && s.classes[k].grain.density == g.density)
      return static_cast<int>(k);
  // A plane without classes of its own has the soil of the plane above; a
  // class foreign to its own soil is none of it: the flow carries and settles
  // what arrives of it, and picks none of it up.
  GrainSize carried = g;
  if (s.own_classes > 0) carried.fraction = 0.0f;
  addClass(s, carried, setting);
  return static_cast<int>(s.classes.size()) - 1;
}

bool advanceSediment(SedimentState& s, const FlowRecord& flow, float rain_rate, std::span<const float> c_in) {
  if (flow.too_fast) return false;
  for (std::size_t k = 0; k < s.species.size(); ++k) s.species[k].c_in = k < c_in.size() ? c_in[k] : 0.0f;
  std::fill(s.out_rate.begin(), s.out_rate.end(), 0.0f);
  const std::span<Species> species(s.species);
  if (flow.split_steps >= 1) prepareCells(s, flow, rain_rate);
  SedimentSplits client{s, flow};
  advanceSubStep(s.kernel, flow, species, 0.0f, client);
  return true;
}

SedimentBudget classBudget(const SedimentState& s, int k, float width) {
  const TransportArray& water = heldWater(s.kernel);
  const Species& q = s.species[at(k)];
  double stored = 0.0;
  for (int i = 1; i <= s.nodes - 1; ++i) stored += wide(water[at(i)]) * wide(q.c_old[at(i)]);
  const double w = wide(width);
  const GrainClass& g = s.classes[at(k)];
  const SedimentBudget& b = g.budget;
  SedimentBudget out{.splash = w * b.splash,
                     .erosion = w * b.erosion,
                     .deposition = w * b.deposition,
                     .arrived = w * b.arrived,
                     .outlet = w * b.outlet,
                     .stored = w * stored};
  // the rounding joins the exchange with the bed that can take it without
  // changing sign: deposition where there is enough of it, else erosion
  const double rounding = w * g.rounding;
  if (out.deposition >= std::fabs(rounding) || !(out.erosion >= std::fabs(rounding)))
    out.deposition -= rounding;
  else
    out.erosion += rounding;
  return out;
}
