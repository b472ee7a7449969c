// The sediment's stages on the plane: its keys and classes at set-up, the
// classes the plane above hands down, a kernel sub-step per routing sub-step,
// its outlet series per time step and its budget at the end (called by the
// plane through PlaneProcess).
#include "plane/sediment_process.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/fatal.h"
#include "sediment/sediment_params.h"
#include "sediment/sediment_step.h"

namespace {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }
constexpr double wide(float x) { return static_cast<double>(x); }

}  // namespace

int SedimentProcess::setUp(const ProcessGrid& grid, Services& svc) {
  const SedimentParams p = own_keys_ ? readSedimentKeys(grid.block, grid.element_id, svc) : SedimentParams{};
  setUpSediment(state_, p, setting_, grid.dx, grid.nodes, grid.slope);
  return grid.nodes;
}

float SedimentProcess::cOut(std::size_t k) const {
  return state_.species[k].c_new[at(state_.nodes - 1)];
}

// The classes of the plane above join this plane's (a class of a diameter and
// density it has, or one more); every class gets its outlet series.
void SedimentProcess::openOutlet(OutletHandoff& own, const OutletHandoff* up, std::size_t points) {
  from_up_.clear();
  if (up != nullptr)
    for (const GrainSize& g : up->sediment_classes) from_up_.push_back(sedimentClassOf(state_, g, setting_));
  const std::size_t n = state_.classes.size();
  own.sediment_classes.clear();
  for (const GrainClass& g : state_.classes) own.sediment_classes.push_back(g.grain);
  own.sediment.assign(n, ProcessOutlet{});
  for (ProcessOutlet& out : own.sediment) {
    out.conc.assign(points, 0.0f);
    out.load.assign(points, 0.0);
  }
  c_up_.assign(n, 0.0f);
  load_before_.assign(n, 0.0);
  up_ = up;
  report_ = SedimentReport{};
  report_.carried = true;
  report_.discharge.assign(points, 0.0f);
}

// The sediment that left the plane above over the step rides in exactly the
// water taken in over it: its mean concentration is the inflow's.
void SedimentProcess::takeInflow(const OutletHandoff* up, int j, double volume) {
  for (std::size_t k = 0; k < state_.classes.size(); ++k) load_before_[k] = state_.classes[k].budget.outlet;
  std::fill(c_up_.begin(), c_up_.end(), 0.0f);
  if (up == nullptr) return;
  for (std::size_t u = 0; u < from_up_.size() && u < up->sediment.size(); ++u) {
    const ProcessOutlet& out = up->sediment[u];
    float c = at(j) < out.conc.size() ? out.conc[at(j)] : 0.0f;
    if (at(j) < out.load.size() && volume > 0.0) {
      const double mean = out.load[at(j)] / volume;
      if (std::isfinite(mean)) c = static_cast<float>(mean);
    }
    c_up_[at(from_up_[u])] += c;
  }
}

void SedimentProcess::step(const FlowRecord& flow, const ProcessSubStep& in, Services& svc) {
  if (!advanceSediment(state_, flow, in.rain_rate, c_up_))
    ERRXIT(svc, "SEDIMENT",
           "the sediment transport of element " + std::to_string(in.element_id) + " needs more than " +
               std::to_string(MAX_SPLIT_STEPS) + " split steps in a routing step");
  // a concentration beyond single precision reaches its class's sums in the
  // split step it appears in (every cell's exchange with the bed is summed)
  for (std::size_t k = 0; k < state_.classes.size(); ++k) {
    const SedimentBudget& b = state_.classes[k].budget;
    if (std::isfinite(b.splash + b.erosion + b.deposition + b.arrived + b.outlet)) continue;
    ERRXIT(svc, "SEDIMENT",
           "the sediment of element " + std::to_string(in.element_id) + " (particle class " + std::to_string(k + 1) +
               ") is beyond single precision; check its sediment keys and the multipliers of COHESION and SPLASH");
  }
}

void SedimentProcess::handOff(const ProcessStepEnd& end, OutletHandoff& own, Services&) {
  float c_sum = 0.0f;
  for (std::size_t k = 0; k < state_.classes.size(); ++k) {
    ProcessOutlet& out = own.sediment[k];
    out.load[at(end.j)] = wide(end.width) * (state_.classes[k].budget.outlet - load_before_[k]);
    if (!end.completed) continue;
    out.conc[at(end.j)] = cOut(k);
    c_sum += cOut(k);
  }
  if (!end.completed || at(end.j) >= report_.discharge.size()) return;
  // the outlet's sediment discharge at the time point, as its hydrograph has the water's
  const float qs = end.discharge * c_sum;
  report_.discharge[at(end.j)] = qs;
  report_.peak = std::max(report_.peak, qs);
}

// What the time weight let out ahead is still on the plane: the plane below
// takes it with the water, this one keeps it in its budget.
void SedimentProcess::budget(const ProcessEventEnd& end, OutletHandoff& own) {
  report_.classes.clear();
  report_.total = SedimentBudget{};
  // what the plane above let out ahead, class by class: known once it has ended
  std::vector<double> up_ahead(state_.classes.size(), 0.0);
  if (up_ != nullptr)
    for (std::size_t u = 0; u < from_up_.size() && u < up_->sediment.size(); ++u)
      up_ahead[at(from_up_[u])] += up_->sediment[u].load_ahead;
  for (std::size_t k = 0; k < state_.classes.size(); ++k) {
    const double ahead = wide(end.width) * end.ahead * wide(cOut(k));
    own.sediment[k].load_ahead = ahead;
    SedimentBudget b = classBudget(state_, static_cast<int>(k), end.width);
    if (ahead != 0.0 || up_ahead[k] != 0.0) {
      b.outlet -= ahead;
      b.arrived -= up_ahead[k];
      b.stored += ahead - up_ahead[k];
    }
    report_.classes.push_back(ClassReport{state_.classes[k].grain, state_.classes[k].settling, b});
    SedimentBudget& t = report_.total;
    t.splash += b.splash;
    t.erosion += b.erosion;
    t.deposition += b.deposition;
    t.arrived += b.arrived;
    t.outlet += b.outlet;
    t.stored += b.stored;
  }
}

void SedimentProcess::report(ElementResult& result, Services&) { result.sediment = std::move(report_); }
