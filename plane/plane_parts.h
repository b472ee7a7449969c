// PlaneParts: what one plane reads and writes while it runs — its own state
// and, each by name, the records of the run it uses. The shell builds it for
// every plane element (the plane reads nothing else of the run).
#pragma once

#include <array>
#include <span>

#include "common/run_config.h"
#include "common/settings.h"
#include "input/array_store.h"
#include "input/element_index.h"
#include "input/reader.h"
#include "microbes/microbial_record.h"
#include "plane/outlet_handoff.h"
#include "plane/plane_process.h"
#include "plane/plane_state.h"
#include "platform/services.h"
#include "rain/rain_gauges.h"
#include "soil/soil_module.h"

struct PlaneParts {
  PlaneState& plane;               // node grid, flow state, outlet series, the element's result
  SoilModule soil;                 // the plane's soil, driven through its stages (its state is the soil's)
  ArrayStore& store;               // the series of the run ("RA", "RO") and the contributing areas
  const ElementContext& elem;      // the element being run (its options); its identifier is the entry's
  const BlockText& block;          // the plane's block of the parameter file
  const ElementEntry& entry;       // its identity (ID, UP), as the scan before the run read it
  const OutletHandoff* upstream;   // what the plane its UP names handed down; null when none was left
  const ElementIndex& elements;    // the element blocks of the file, for messages that name another plane
  const RainGauges& gauges;        // the rain gauges
  const MicrobialRecord& mic;      // the element's microbial record (its node count)
  const GlobalSettings& glob;      // units, time grid, viscosity
  const RunConfig& cfg;            // multipliers, Courant option, file names for messages
  Services& svc;                   // channels and console
  std::span<PlaneProcess* const> processes;  // what its water carries, each run through its stages in turn
  OutletRelay* relay = nullptr;    // its cascade's planes running beside it, step by step; null on one thread
};

// Simulate one plane element for the whole event (called by the driver for
// every element block); its result is left in parts.plane.result, and what it
// hands the plane below is returned.
OutletHandoff PLANE(PlaneParts& parts);
