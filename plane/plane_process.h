// PlaneProcess: a quantity the plane's water carries (the microbes now;
// sediment classes or a solute next), run by the plane that hosts it through
// the same stages for every process, called in a fixed order:
//   setUp     once per element, when the node grid is known;
//   openOutlet before the first time step: its series in the element's hand-off;
//   takeInflow at the start of every time step: what the plane above let out;
//   step      every routing sub-step, on the flow record the sweep published;
//   handOff   at the end of every time step: its series into the hand-off;
//   budget    at the end of the event: its budget, its share of the hand-off;
//   report    last: its lines in its output file, its record in the result.
// The plane knows none of a process's fields: it hands each stage the records
// below and reads back only the node count its flow record must cover. The
// calls are one per stage and step (the cells are the process's own loop).
#pragma once

#include <string_view>

#include "input/reader.h"
#include "plane/element_result.h"
#include "plane/outlet_handoff.h"
#include "platform/services.h"
#include "transport/flow_record.h"

// The plane's grid, for a process's set-up.
struct ProcessGrid {
  const BlockText& block;  // the element's block of the parameter file (its keys)
  float dx = 0.0f;         // node spacing [length]
  int nodes = 0;           // node count N
  int unit_system = 1;     // 1 metric, else English
  float slope = 0.0f;      // plane slope [-]
  int element_id = 0;      // the element, as messages name it
};

// What a sub-step gives a process besides the flow record.
struct ProcessSubStep {
  float time = 0.0f;       // end of the sub-step [s]
  float rain_rate = 0.0f;  // net rain rate [length/s]
  float porosity = 0.0f;   // porosity of the upper soil layer [-]
  int element_id = 0;      // the element, as messages name it
};

// The end of time step j, as the plane's water saw it.
struct ProcessStepEnd {
  int j = 0;               // time point ending the step
  bool completed = false;  // the step ran to its end (false: a rounding remnant, no outputs)
  float time = 0.0f;       // its time [s]
  float width = 0.0f;      // plane width [length]
  double ahead = 0.0;      // outflow the time weight let out ahead of the outlet's discharge, per unit width [length^2]
  float discharge = 0.0f;  // outlet discharge at its time point [length^3/s]
  float runoff_volume = 0.0f;  // water let out so far [length^3]
  float runoff_depth = 0.0f;   // the same over the contributing area [length/1000]
};

// The end of the event.
struct ProcessEventEnd {
  float width = 0.0f;  // plane width [length]
  double ahead = 0.0;  // as in ProcessStepEnd, for the last sub-step [length^2]
};

class PlaneProcess {
 public:
  virtual ~PlaneProcess() = default;
  // Returns the node count the flow record must cover (0: no cells needed).
  virtual int setUp(const ProcessGrid& grid, Services& svc) = 0;
  // up: the hand-off taken in, null when none; points: time points + 1.
  virtual void openOutlet(OutletHandoff& own, const OutletHandoff* up, std::size_t points) = 0;
  // volume: the water the plane above let out over step j [length^3].
  virtual void takeInflow(const OutletHandoff* up, int j, double volume) = 0;
  virtual void step(const FlowRecord& flow, const ProcessSubStep& in, Services& svc) = 0;
  virtual void handOff(const ProcessStepEnd& end, OutletHandoff& own, Services& svc) = 0;
  virtual void budget(const ProcessEventEnd& end, OutletHandoff& own) = 0;
  virtual void report(ElementResult& result, Services& svc) = 0;
  // What it carries, as a message names its transport ("microbial",
  // "sediment"); empty where it carries nothing on this plane.
  virtual std::string_view transported() const = 0;
};
