// PlaneCall: the values of one call of PLANE, shared by its set-up, its time
// loop and its water accounting. Everything here is set anew by every call.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/settings.h"
#include "plane/outlet_handoff.h"
#include "plane/plane_process.h"
#include "plane/plane_state.h"

struct PlaneParts;

// A single-precision value taken into a double sum.
constexpr double wide(float x) { return static_cast<double>(x); }

struct PlaneCall {
  // plane geometry and discharge laws
  float length = 0.0f;      // [length]
  float width = 0.0f;       // [length]
  float area = 0.0f;        // [length^2]
  float slope = 0.0f;       // [-]
  float alpha_turb = 0.0f, expo_turb = 0.0f;  // turbulent law q = alpha h^expo
  float alpha_lam = 0.0f, expo_lam = 3.0f;    // laminar law q = alpha h^3
  bool laminar = false;
  float h_trans = 0.0f;     // depth of the change from laminar to turbulent flow [length]
  float q_trans = 0.0f;     // unit discharge at that depth [length^2/s]
  float relief = 0.0f;      // rill relief [length]
  float q_full = 0.0f;      // discharge of one full rill [length^3/s]
  std::string label;        // "Plane Element " + identifier in 4 columns (18 characters)
  std::string err_id;       // the first 14 characters of label, id of the element's fatal records
  std::array<std::string, MAX_NODES + 1> node_label;  // "Plan" + node number in two columns

  // upstream element
  int upstream_id = 0;
  bool has_upstream = false;
  float contrib_area = 0.0f;  // area drained through this plane [length^2]

  // rainfall: breakpoint times [s], cumulative gross and net depths [length], net rates [length/s]
  BreakArray t_rain{}, d_rain{}, d_net{}, r_net{};
  int n_rain = 0, n_break = 0;
  float rain_total = 0.0f;      // gross rainfall depth up to the end of the event [length]
  float intercept_depth = 0.0f; // after set-up: depth intercepted by the end of the event over the plane [length]
  float sat_init = -1.0f;       // initial saturation given with the rain

  // array-store handles and the peak of the rainfall series
  int ra_handle = 0, ro_handle = 0, up_ra_handle = 0, up_ro_handle = 0;
  float rain_peak = 0.0f;       // largest value of the "RA" series [length^3/s]

  // accounting of the time loop; volume sums run over many sub-steps and are
  // kept in double, rounded where a value is printed
  float rain_sum = 0.0f;        // rainfall depth summed for the diagnostics rows [length]
  double inflow_sum = 0.0;      // upstream inflow per unit width [length^2]
  double excess_sum = 0.0;      // net lateral inflow per unit width [length^2]
  double infil_sum = 0.0;       // infiltration the soil took, summed over the node intervals as depths [length]
  double given_sum = 0.0;       // water the surface gave the soil, summed alike [length]
  double out_sum = 0.0;         // the box scheme's time-weighted outflow per unit width, its continuity's [length^2]
  double ahead = 0.0;           // what of it the time weight let out ahead of the outlet's discharge [length^2]
  double out_points = 0.0;      // trapezoid of the outlet's discharges over the sub-steps, per unit width [length^2]
  double step_out = 0.0;        // the time-weighted outflow volume of the current time step, the plane below's inflow [length^3]
  float storage = 0.0f;         // surface storage per unit width [length^2]
  float balance = 0.0f;         // [length^2]
  float q_out = 0.0f;           // outflow at the end of the last completed step [length^3/s]
  float q_peak = 0.0f;          // largest outlet unit discharge [length^2/s]
  float t_peak = 0.0f;          // its time [s]
  double up_volume = 0.0;       // upstream inflow volume, time-weighted as the plane above let it out [length^3]
  double up_ahead = 0.0;        // what of it that plane let out ahead of its discharge [length^3]
  int flow_nodes = 0;           // node count the flow record covers: the most any process needs

  // What the surface gave the soil of each node interval over the current
  // sub-interval, as depths [length]: asked is what the soil's rates would
  // have taken, given what the routing removed; rate_time the time the rate
  // acted on the wetted part, and rain_only the rain taken on the part the
  // rills leave dry (as the routing removes it).
  std::array<double, MAX_NODES + 1> asked{}, given{}, rate_time{}, rain_only{};
  // Until a sub-step applies the rate to the wetted part only, every interval
  // took it over the whole of every sub-step and none took rain alone: their common
  // time is rate_time_all [s], and rate_time and rain_only are not kept per
  // interval (rate_split false).
  double rate_time_all = 0.0;
  bool rate_split = false;
  // What the soil's rates ask of each interval in one sub-step of ask_dt [s]
  // (ask_set), the same in every sub-step until the rates or the sub-step's
  // length change [length].
  std::array<double, MAX_NODES + 1> ask_step{};
  double ask_dt = 0.0;
  bool ask_set = false;
};

// On a rilled surface, once the routing has scaled the net lateral inflow of
// a sub-interval (rate_scaled), a sub-step past the rising phase applies it to
// the wetted part only: the rain of the part the rills leave dry goes to the
// soil directly.
inline bool netOnWettedPart(const PlaneCall& pc, bool rate_scaled, bool rising) {
  return pc.relief > 0.0f && rate_scaled && !rising;
}

// Set-up of the plane before its first time step (block keys, grid, laws,
// series, rainfall and interception, soil input, cross-section, node arrays).
void planeSetup(PlaneParts& parts, PlaneCall& pc);
// Net rainfall: the element's cumulative gross rainfall (t_rain, d_rain,
// n_rain, intercept_depth in depth units) turned into net rates r_net and
// cumulative net depths d_net on n_break breakpoints, with one breakpoint
// inserted where the canopy store fills; leaves the depth intercepted by the end
// of the event in intercept_depth [length].
void netRainfall(const GlobalSettings& glob, PlaneCall& pc, float canopy);
// The time loop of the plane, for time points 2..nlast, taking in the outflow
// of parts.upstream; returns what the plane hands the plane below.
OutletHandoff planeRouting(PlaneParts& parts, PlaneCall& pc);
// Accounting at the end of a sub-step, of a time step and of the event;
// own_conc is the element's outlet concentration series, one value per time point.
void subStepAccounting(PlaneParts& parts, PlaneCall& pc, int j, float rain_rate, float now, float in_flux, bool rising,
                       bool rate_scaled);
// The soil of every node interval takes, over the sub-interval just routed,
// the water the surface gave it (called after the sub-steps of a sub-interval).
void settleInfiltration(PlaneParts& parts, PlaneCall& pc);
// The outflow series at the end of time step j (completed steps only) and what
// the processes' stages read of the water at the end of every step.
ProcessStepEnd stepEndOutputs(PlaneParts& parts, PlaneCall& pc, int j, float time, bool completed);
// The water's totals and the element's result at the end of the event; the
// processes' budgets and reports follow them.
void eventEndTotals(PlaneParts& parts, PlaneCall& pc);
