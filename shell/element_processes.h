// The processes a plane's water carries, made by the shell for each element
// (both element loops): the microbes always, the sediment in a sediment run
// for a plane whose block gives sediment keys or whose plane above hands it
// sediment. Each lives on the heap, off the worker threads' stacks.
#pragma once

#include <memory>
#include <vector>

#include "common/run_config.h"
#include "input/element_index.h"
#include "microbes/microbial_record.h"
#include "plane/microbes_process.h"
#include "plane/outlet_handoff.h"
#include "plane/sediment_process.h"

struct ElementProcesses {
  std::unique_ptr<MicrobesProcess> microbes;
  std::unique_ptr<SedimentProcess> sediment;
  std::vector<PlaneProcess*> list;  // in the order the plane runs them
};

// up: the hand-off the plane takes in, null when none.
ElementProcesses elementProcesses(const MicrobialRecord& mic, const RunConfig& cfg, const SedimentSetting& sediment,
                                  const ElementEntry& entry, const OutletHandoff* up);
