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
// A film's settling against the water it holds and passes on per unit time:
// it keeps a millionth of what reaches it.
constexpr float FILM_SETTLING = 1.0e6f;

// kg/m^3 in the run's mass per cubic length unit, and kg/m^2 per square length unit.
float perVolume(const SedimentUnits& u) { return u.mass_per_kg / (u.per_metre * u.per_metre * u.per_metre); }
float perArea(const SedimentUnits& u) { return u.mass_per_kg / (u.per_metre * u.per_metre); }

GrainClass grainClass(const GrainSize& g, const SedimentSetting& setting, const SedimentUnits& u) {
  GrainClass c;
  c.grain = g;
  c.settling = settlingVelocity(g.size_mm, g.density, setting.viscosity) * u.per_metre;
  c.law = capacityLaw(g.size_mm * 1000.0f);
  c.rho_s = g.density * 1000.0f;
  return c;
}

// The mean of exp(-x) as x runs linearly from x0 to x1: exp(-xm) sinh(y)/y
// about the midpoint xm, y = (x1 - x0)/2, by its series where y is small
// (one exponential; the series' first term left out is y^10/4e7).
float meanDamping(float x0, float x1) {
  const float y = (x1 - x0) / 2.0f;
  if (std::fabs(y) > 0.5f) return (std::exp(-x0) - std::exp(-x1)) / (x1 - x0);
  const float y2 = y * y;
  const float sinhc = 1.0f + y2 / 6.0f * (1.0f + y2 / 20.0f * (1.0f + y2 / 42.0f * (1.0f + y2 / 72.0f)));
  return std::exp(-(x0 + x1) / 2.0f) * sinhc;
}

// What the cells share in a sub-step: each one's splash of the parent soil,
// its wetted length and the capacity of its flow for every class. On a rilled
// surface the splash acts on the whole interval, damped where water covers it,
// and the rills carry it; the flow picks up and settles on the wetted part.
void prepareCells(SedimentState& s, const FlowRecord& f, float rain_rate) {
  const int m = f.nodes - 1;
  const SedimentUnits& u = s.units;
  const float rain_si = rain_rate / u.per_metre;
  const float splash_rate = s.splash * rain_si * rain_si * f.dx;  // a cell's [mass/(length s)]
  // the damping's exponent per unit of water over its wetted length [1/length]
  const float damp_per_depth = s.damp * MM_PER_M / u.per_metre;
  // unit stream power [cm/s] of a cell: 100 S times its mean velocity in m/s,
  // the mean of its nodes' discharges over what it holds per unit length
  const float power_per_velocity = 50.0f * s.slope * f.dx / u.per_metre;
  const float conc = perVolume(u);
  for (int i = 1; i <= m; ++i) {
    const std::size_t c = at(i);
    const float wet = std::clamp(f.wet[c], 0.0f, 1.0f);
    // the damping averaged over the sub-step, whose depth runs linearly from
    // its start to its end (taken at its end, a 10-min step of deepening
    // water would see hardly any splash)
    if (splash_rate > 0.0f) {
      const float per_depth = damp_per_depth / (wet > 0.0f ? wet * f.dx : f.dx);
      const float damped = s.damp > 0.0f ? meanDamping(per_depth * f.vol_old[c], per_depth * f.vol_new[c]) : 1.0f;
      s.splash_cell[c] = splash_rate * ((1.0f - wet) + wet * damped);
    } else {
      s.splash_cell[c] = 0.0f;
    }
    s.wet_len[c] = wet * f.dx;
    // the more water the cell holds at either end of the sub-step (a cell
    // that drains in the sub-step, or that a front fills, would otherwise
    // show a velocity its flow never had)
    const float held = std::max(f.vol_old[c], f.vol_new[c]);
    const float omega = held > 0.0f ? power_per_velocity * std::fabs(f.flux[c] + f.flux[c + 1]) / held : 0.0f;
    s.carries[c] = omega > STREAM_POWER_CRITICAL;
    s.log_excess[c] = s.carries[c] ? std::log(omega - STREAM_POWER_CRITICAL) : 0.0f;
  }
  for (std::size_t k = 0; k < s.classes.size(); ++k) {
    const GrainClass& g = s.classes[k];
    const float share = g.grain.fraction * conc;
    TransportArray& capacity = s.capacity[k];
    for (int i = 1; i <= m; ++i)
      capacity[at(i)] = s.carries[at(i)] ? share * capacityAbove(g.law, g.rho_s, s.log_excess[at(i)]) : 0.0f;
  }
}

void addClass(SedimentState& s, const GrainSize& g, const SedimentSetting& setting) {
  s.classes.push_back(grainClass(g, setting, s.units));
  Species q;
  q.film_keeps = false;  // a cell that runs dry leaves its sediment behind
  // a settling class falls steeply where it enters water of less capacity
  q.limiter = FaceLimiter::van_leer;
  // its rows need no scaling: a cell's settling only adds to their diagonal
  q.solver = RowSolver::thomas;
  s.species.push_back(q);
  s.capacity.emplace_back();
}

// The classes as the kernel's client: each cell's splash, pick-up and
// settling, and their sums into the budget. What the rows' single-precision
// rounding gains or loses of a class over an event (some 1e-5 of what
// passed) is its budget's own closure, taken at the end (classBudget).
struct SedimentSplits {
  SedimentState& s;
  const FlowRecord& f;
  float delta = 0.0f;      // split-step length [s]
  float per_delta = 0.0f;  // its inverse [1/s]
  // the split step's splash of the parent soil on the cells that are not
  // films (the same cells for every class) [mass/(length s)]; the sums of the
  // class being solved: its exchange with the bed [mass/(length s)], what its
  // films gave up [mass/length]
  double splashed = 0.0, eroded = 0.0, settled = 0.0, removed = 0.0;

  // the class being solved: its capacity in each cell [mass/length^3], its
  // share of the parent soil and its settling velocity on settling and on
  // pick-up (times COHESION) [length/s]
  const float* capacity = nullptr;
  float fraction = 0.0f, settling = 0.0f, picking = 0.0f;

  void beginSpecies(int k) {
    const GrainClass& g = s.classes[at(k)];
    capacity = s.capacity[at(k)].data();
    fraction = g.grain.fraction;
    settling = g.settling;
    picking = s.cohesion * g.settling;
  }

  void beginSplit(const SplitStep& split) {
    delta = split.delta;
    per_delta = 1.0f / split.delta;
    splashed = 0.0;
  }

  // Below capacity the flow picks up the parent soil at COHESION's share of
  // the settling velocity, above it the class settles its excess at the full
  // velocity: beta*v*(C - c), implicit in c, on the wetted part. Which of the
  // two acts is told by where the cell's water would end the split step
  // without them (its sediment, the splash, what its nodes pass at the start's
  // concentrations): the step then ends between there and the capacity, so a
  // settling cell never picks up and an eroding one never settles, and a
  // stiff settling (v*dt far above the depth) ends at the capacity, not
  // below it.
  CellRate rate(int k, int i, float v, float ahead) {
    const std::size_t c = at(i);
    if (!(v > f.film)) {
      // A film carries nothing: what reaches it settles there, rather than
      // passing on through a chain of films (whose thin water passes on
      // whatever it takes in) and leaving the plane as it dries.
      s.pick_up[c] = 0.0f;
      s.settle_k[c] = FILM_SETTLING * (v * per_delta + std::fabs(f.flux[c]) + std::fabs(f.flux[c + 1]));
      return CellRate{s.settle_k[c], 0.0f};
    }
    const float splash = fraction * s.splash_cell[c];
    if (k == 0) splashed += wide(s.splash_cell[c]);
    const float cap = capacity[c];
    const bool settles = ahead + splash > v * cap * per_delta;
    const float loss = (settles ? settling : picking) * s.wet_len[c];
    s.settle_k[c] = loss;
    s.pick_up[c] = loss * cap;
    return CellRate{loss, splash + s.pick_up[c]};
  }

  // the cell's exchange with the bed at the concentration the rows solved for
  void settle(int, int i, float, float cs, float gone) {
    // as exact as the concentration it is taken at
    const float exchange = s.pick_up[at(i)] - s.settle_k[at(i)] * cs;
    if (exchange > 0.0f)
      eroded += wide(exchange);
    else
      settled -= wide(exchange);
    removed += wide(gone);
  }

  void endSplit(int k, const SplitStep&, const EdgeFluxes& edges) {
    SedimentBudget& b = s.classes[at(k)].budget;
    const double dt = wide(delta);
    b.arrived += dt * wide(edges.inflow);
    b.outlet += dt * wide(edges.outlet);
    b.splash += dt * wide(s.classes[at(k)].grain.fraction) * splashed;
    b.erosion += dt * eroded;
    b.deposition += dt * settled + removed;
    eroded = settled = removed = 0.0;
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
  // what the rows' rounding gained (positive) or lost of the class: the
  // sediment its water holds beyond what the budget brought in and took out
  const double rounding = out.stored - (out.splash + out.erosion + out.arrived - out.deposition - out.outlet);
  // the rounding joins the exchange with the bed that can take it without
  // changing sign: deposition where there is enough of it, else erosion
  if (out.deposition >= std::fabs(rounding) || !(out.erosion >= std::fabs(rounding)))
    out.deposition -= rounding;
  else
    out.erosion += rounding;
  return out;
}
