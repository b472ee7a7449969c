// OutletHandoff: what a plane hands the plane that takes its outflow. The plane
// makes it at the end of its run (PLANE returns it), the element loops of the
// driver move it to the plane whose UP names it, and that plane reads it
// (PlaneParts::upstream) and lets it go once it has run. On --threads N the
// plane below may read it step by step as the plane above writes it (OutletRelay).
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

// How a plane meets the planes beside it in its cascade while they run at once
// (the element loop of --threads N runs a cascade as a pipeline: a plane takes
// its step j once the plane above has handed its step j down). The loop of one
// thread gives none. Each call is a no-op where the plane has no such neighbour.
class OutletRelay {
 public:
  virtual ~OutletRelay() = default;
  // The plane's own hand-off before its first step: every series laid out, its
  // ID, series handles and contributing area set.
  virtual void opened(const OutletHandoff& own) = 0;
  // Its time step j is in its hand-off.
  virtual void stepDone(const OutletHandoff& own, int j) = 0;
  // Until the plane above has handed its step j down; a plane above that
  // stopped ends this one's run too (the plane above's fault is the run's).
  virtual void awaitStep(int j) = 0;
  // Until the plane above has ended, with what it let out ahead.
  virtual void awaitEnd() = 0;
};
