// SedimentReport: what a plane that carries sediment hands the writer at the
// end of its run (the plane's sediment process fills it; the writer formats it).
#pragma once

#include <vector>

#include "sediment/sediment_state.h"

struct ClassReport {
  GrainSize grain;          // diameter [mm], share of the parent soil, density [g/cm^3]
  float settling = 0.0f;    // settling velocity [length/s]
  SedimentBudget budget;    // over the event [mass]
};

struct SedimentReport {
  bool carried = false;              // the plane carries sediment: its block and outputs show it
  std::vector<ClassReport> classes;  // in the plane's order of classes
  SedimentBudget total;              // the classes' budgets summed [mass]
  // Sediment discharge at the outlet at each time point [mass/s]: entry k is
  // point k (k = 1..nlast; entry 0 unused).
  std::vector<float> discharge;
  float peak = 0.0f;                 // its largest value [mass/s]
};
