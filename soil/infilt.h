// Entries of the infiltration model: INFL0 (soil input and initial state of an
// element), INFILT (one interval of infiltration for every node interval) and
// INFILT_RETAKE (one node interval of the latest interval taken again), with
// the records each reads and writes besides the soil state.
#pragma once

#include <string_view>

#include "common/arrays.h"
#include "input/reader.h"
#include "platform/services.h"

struct NodeWork;
struct SoilState;

// What INFL0 reads to set up the soil of an element.
struct SoilSetup {
  const BlockText& block;                // the element's block (the block read last): the soil keys
  int element_id = 0;                    // identifier of the element
  int slot = 1;                          // soil slot to set, 1..SOIL_SLOTS
  int nodes = 0;                         // node count N
  bool diagnostics = false;              // the element's diagnostics flag
  float sat_in = -1.0f;                  // initial saturation given with the rain [-]; < 0: none
  int unit_system = 1;                   // 1 metric, 2 English
  float depth_per_length = 1000.0f;      // depth units per length unit (mm per m, in per ft)
  std::string_view depth_label = "mm";   // the depth unit as messages name it
  float mult_ks = 1.0f;                  // calibration multiplier on the saturated conductivity [-]
  float mult_g = 1.0f;                   // on the capillary drive [-]
  float mult_cv = 1.0f;                  // on the CV of the saturated conductivity [-]
  float api_length = -0.001f;            // antecedent water of the API option [length]; <= 0: none
};

// One interval of infiltration for the node intervals 2..N of a slot.
struct SoilStepIn {
  int slot = 1;                  // soil slot, 1..SOIL_SLOTS
  float dt = 0.0f;               // length of the interval [s]; none: nothing changes
  float rain_rate = 0.0f;        // rain rate [length/s]
  const NodeArray& wet_frac;     // wetted fraction of each node interval [-]
  const NodeArray& mean_depth;   // mean surface water depth of each node interval [length]
  const NodeArray& net_rate;     // run-on supply per unit area of each node interval [length/s]
  bool diagnostics = false;      // the element's diagnostics flag
  bool last_step = false;        // the interval belongs to the run's last time step (the end-of-event reports)
  float area = 0.0f;             // area of the element, for the net infiltration of the diagnostics [length^2]
};

// What the interval gives back.
struct SoilStepOut {
  NodeArray& wet_frac;           // wetted fraction as the step leaves it (may be the input's array) [-]
  NodeArray& infil_rate;         // infiltration rate of each node interval 2..N [length/s]
  NodeWork* last = nullptr;      // when given: the working values of node interval N as the step leaves them
};

// A node interval of the latest interval taken again (the interval itself is
// the one the state recorded).
struct SoilRetakeIn {
  int node = 2;                  // node interval j, 2..N
  float cap = 0.0f;              // cap on its supply [length/s]: what its surface gave it
  bool diagnostics = false;      // the element's diagnostics flag (the lists of the last time step)
  bool last_step = false;        // the interval belongs to the run's last time step
};

// Read the soil keys of the element's block and set the initial state of the slot.
void INFL0(SoilState& st, const SoilSetup& in, Services& svc);
// Advance the slot over the interval; out.infil_rate(2..N) receives the
// infiltration rate of each node interval, out.wet_frac may be set to 1.
void INFILT(SoilState& st, const SoilStepIn& in, SoilStepOut& out, Services& svc);
// Take the latest interval of node interval in.node again, with its supply
// limited to in.cap: the soil takes no more than its surface gave it.
// infil_rate(in.node) receives the new rate.
void INFILT_RETAKE(SoilState& st, const SoilRetakeIn& in, NodeArray& infil_rate, Services& svc);
