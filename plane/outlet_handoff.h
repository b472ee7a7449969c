// OutletHandoff: what a plane hands the plane that takes its outflow. The plane
// makes it at the end of its run (PLANE returns it), the element loops of the
// driver move it to the plane whose UP names it, and that plane reads it
// (PlaneParts::upstream) and lets it go once it has run.
#pragma once

#include <vector>

#include "sediment/sediment_params.h"

// What one transported quantity (the microbes; a sediment class or a solute
// alike) let out through the outlet, in the water the hand-off's volume series
// holds. Series are indexed by time point: entry j is the time step that ends
// at point j (j = 2..nlast; entries 0 and 1 unused).
struct ProcessOutlet {
  std::vector<double> load;  // let out over each time step [quantity]
  std::vector<float> conc;   // outlet concentration at the end of each step [quantity/length^3]
  double load_ahead = 0.0;   // in the water let out ahead of the outlet's discharge by the end [quantity]
};

struct OutletHandoff {
  int id = 0;                 // the plane's ID
  int rain_series = 0;        // handles of its "RA" and "RO" series in the store it ran on, or, once the
  int outflow_series = 0;     // threaded loop has copied them, in the store of the plane below
  float contrib_area = 0.0f;  // area drained through the plane [length^2]
  // The water let out over each time step [length^3], indexed as a process's
  // load: the box scheme's time-weighted volumes, as a longer plane passes them
  // from one interval to the next; the plane below takes in exactly these. One
  // series for the water that every process's load rides in.
  std::vector<double> volume;
  double volume_ahead = 0.0;  // what of it the time weight let out ahead of the outlet's discharge by the end [length^3]
  ProcessOutlet microbes;     // [MCU, MCU/length^3]
  // The sediment's particle classes and each one's outlet series [mass,
  // mass/length^3]; empty when the plane carries none.
  std::vector<GrainSize> sediment_classes;
  std::vector<ProcessOutlet> sediment;
};
