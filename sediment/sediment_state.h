// SedimentState: the sediment of the plane being simulated, one concentration
// per particle class on the cells of the flow record (transport/flow_record.h),
// moved by the transport kernel; the classes' laws in the run's units, the
// working arrays of a sub-step and each class's budget. Arrays are indexed from
// 1 (entry 0 unused). Masses are in kg in a metric run and lb in an English
// one; lengths in the run's length unit (m or ft).
#pragma once

#include <array>
#include <vector>

#include "sediment/grain_laws.h"
#include "sediment/sediment_params.h"
#include "transport/kernel.h"

// What the shell gives every plane's sediment: the run's multipliers and water.
struct SedimentSetting {
  float mult_cohesion = 1.0f;  // on COHESION
  float mult_splash = 1.0f;    // on SPLASH
  float viscosity = 1.0e-6f;   // kinematic viscosity of the water [m^2/s]
  int unit_system = 1;         // 1 metric, else English
};

// The sediment of one class that entered and left the water of a plane since
// its set-up, per unit width [mass/length] while the plane runs, in mass once
// scaled by the width. Whatever entered the water either left it or is in it.
struct SedimentBudget {
  double splash = 0.0;      // detached by the rain's splash
  double erosion = 0.0;     // picked up by the flow below its capacity
  double deposition = 0.0;  // settled out of the water, and left behind where a cell ran dry
  double arrived = 0.0;     // arrived with the upstream inflow
  double outlet = 0.0;      // left through the outlet
  double stored = 0.0;      // in the water at the end
};

// One class as the plane carries it.
struct GrainClass {
  GrainSize grain;           // diameter, share of the parent soil, density
  float settling = 0.0f;     // settling velocity [length/s]
  CapacityLaw law;           // its transport capacity
  float rho_s = 0.0f;        // particle density [kg/m^3]
  SedimentBudget budget;     // per unit width while the plane runs
};

// The run's length and mass units against metres and kilograms.
struct SedimentUnits {
  float per_metre = 1.0f;    // length units in a metre
  float mass_per_kg = 1.0f;  // mass units in a kilogram
};

struct SedimentState {
  int nodes = 0;        // node count N of the flow record
  float dx = 0.0f;      // cell length [length]
  float slope = 0.0f;   // [-]
  SedimentUnits units;
  float splash = 0.0f;    // splash per unit area and per (m/s)^2 of rain [mass/length^2 s per (m/s)^2]
  float damp = 0.0f;      // splash damping [1/mm]
  float cohesion = 0.0f;  // share of the flow's pick-up the soil yields, multiplier included [-]
  std::vector<GrainClass> classes;  // the plane's own (SEDSIZE) first, then those only the plane above has
  int own_classes = 0;
  std::vector<Species> species;  // class k's concentration [mass/length^3]; a film's is given up
  KernelWork kernel;
  std::vector<TransportArray> capacity;  // class k, cell: its transport capacity in the sub-step [mass/length^3]

  // Working arrays of a sub-step (all classes) and of a split step (the class being solved).
  TransportArray splash_cell{};  // cell: splash of the parent soil over its interval [mass/(length s)]
  TransportArray wet_len{};      // cell: wetted length of its interval [length]
  TransportArray log_excess{};   // cell: ln(omega - 0.4) of its flow's unit stream power above the critical [-]
  std::array<bool, MAX_TRANSPORT_NODES + 2> carries{};  // cell: its flow's stream power exceeds the critical
  TransportArray pick_up{};      // cell: the class's pick-up source beta*v*C*wetted length [mass/(length s)]
  TransportArray settle_k{};     // cell: its loss coefficient [length^2/s]
};
