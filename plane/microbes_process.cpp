// The microbes' stages on the plane: GRID at set-up, FCTRANSPORT per sub-step,
// their outlet series and rows per time step, their budget at the end (called
// by the plane through PlaneProcess).
#include "plane/microbes_process.h"

#include <cmath>

#include "microbes/transport.h"

namespace {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }
constexpr double wide(float x) { return static_cast<double>(x); }

}  // namespace

int MicrobesProcess::setUp(const ProcessGrid& grid, Services& svc) {
  GRID(state_, mic_, grid.dx, grid.nodes, svc, microbialUnits(grid.unit_system));
  return transportNodes(state_);
}

// A plane whose microbial record transports nothing (mode 1) carries none.
std::string_view MicrobesProcess::transported() const { return transportNodes(state_) > 0 ? "microbial" : ""; }

void MicrobesProcess::openOutlet(OutletHandoff& own, const OutletHandoff* up, std::size_t points) {
  own.microbes.conc.assign(points, 0.0f);
  own.microbes.load.assign(points, 0.0);
  up_ = up;
}

// The water taken in over the step is exactly what the upstream plane let out
// over it, and carries the microbes that left with it: their mean
// concentration over the step is the inflow's.
void MicrobesProcess::takeInflow(const OutletHandoff* up, int j, double volume) {
  load_before_ = state_.budget.outlet;
  c_up_ = 0.0f;
  if (up == nullptr) return;
  const std::vector<double>& load = up->microbes.load;
  if (at(j) < up->microbes.conc.size()) c_up_ = up->microbes.conc[at(j)];
  if (at(j) < load.size() && volume > 0.0) {
    const double mean = load[at(j)] / volume;
    if (std::isfinite(mean)) c_up_ = static_cast<float>(mean);
  }
}

void MicrobesProcess::step(const FlowRecord& flow, const ProcessSubStep& in, Services& svc) {
  const MicrobialStepIn microbial{.time = in.time,
                                  .rain_rate = in.rain_rate,
                                  .c_up = c_up_,
                                  .porosity = in.porosity,
                                  .element_id = in.element_id};
  FCTRANSPORT(state_, flow, microbial, c_out_, svc);
}

void MicrobesProcess::handOff(const ProcessStepEnd& end, OutletHandoff& own, Services& svc) {
  ProcessOutlet& out = own.microbes;
  out.load[at(end.j)] = wide(end.width) * (state_.budget.outlet - load_before_);
  if (!end.completed) return;
  if (at(end.j) < out.conc.size()) out.conc[at(end.j)] = c_out_;
  // the load: what the outlet passed in every sub-step so far, this step's
  // included, less what rides in the water let out ahead
  const double ahead_load = loadAhead(end.ahead);
  const float load_total = static_cast<float>(wide(end.width) * (state_.budget.outlet - ahead_load));
  // concentrations per millilitre, whatever the run's length unit
  const float ml = state_.units.ml_per_volume;
  writeMicrobialRow(svc, end.time / 60.0f, end.runoff_volume, end.runoff_depth, c_up_ / ml, c_out_ / ml, load_total);
}

// What the time weight let out ahead is still on the plane: the plane below
// takes it with the water, this one keeps it in its budget.
void MicrobesProcess::budget(const ProcessEventEnd& end, OutletHandoff& own) {
  const double ahead_load = loadAhead(end.ahead);
  own.microbes.load_ahead = wide(end.width) * ahead_load;
  const double up_ahead_load = up_ ? up_->microbes.load_ahead : 0.0;
  MicrobialBudget b = elementBudget(state_, end.width);
  if (ahead_load != 0.0 || up_ahead_load != 0.0) {
    b.outlet -= wide(end.width) * ahead_load;
    b.arrived -= up_ahead_load;
    b.stored += wide(end.width) * ahead_load - up_ahead_load;
  }
  budget_ = b;
}

void MicrobesProcess::report(ElementResult& result, Services& svc) {
  // the element's block in the microbial output file ends with its budget
  writeMicrobialBudget(svc, budget_);
  result.microbes = budget_;
}
