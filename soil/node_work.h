// NodeWork: the working values of the infiltration step for the node interval
// being computed. INFILT (and INFILT_RETAKE) make one for their call and hand
// it to the procedures of the step: the branches, the compound profile, RECTR,
// SETG, ERRVF and the diagnostics rows. Every node interval sets each value it
// reads; what one node interval leaves for the next stays in SoilState (the
// kept values of the soil functions excepted: they are those functions' own
// values on the arguments they were kept for, whichever node asks).
//
// Depths are lengths of water [length], rates lengths per second, as in
// soil/soil_state.h.
#pragma once

#include <array>
#include <limits>

#include "soil/kept_value.h"

struct NodeWork {
  // Given for the whole call.
  int slot = 1;        // slot being computed
  float dt = 0.0f;     // length of the interval [s]
  float rf = 0.0f;     // rain rate [length/s]
  bool diag = false;   // the step writes its diagnostics (the element's flag; off while a node is taken again)
  // Cap on the supply of a node that takes its interval again with what its
  // surface gave it [length/s]; infinite otherwise.
  float cap = std::numeric_limits<float>::infinity();
  // Results the node intervals of one call ask for again on the same
  // arguments: FAVDI (the supply's potential depth, then the front's bracket
  // from the same start), FLAMS (SETG's drive, at the initial content at
  // every node of a front in the upper layer), VFM (the areal factor at the
  // interval's rain, the same at every node of the same conductivity) and
  // RECTR (the profile of nodes that have had the same water so far).
  KeptValue<4> favdi, flams;
  KeptValue<2> vfm;
  KeptValue<8, 3> rectr;

  // Set by each node interval.
  float rfdt = 0.0f;    // rain of the interval [length]
  float hw = 0.0f;      // mean surface water depth of the node interval [length]
  float qon = 0.0f;     // run-on supply rate [length/s]
  std::array<char, 6> mode{{'i', 'm', 'p', 'e', 'r', 'v'}};  // branch taken, shown in the diagnostics
  float defc = 0.0f;    // moisture deficit in use [-]
  float fup = 0.0f;     // water of the upper layer excluded from the front computation [length]
  float wgt = 1.0f;     // wetted fraction used to split the interval's water [-]
  float fpot = 0.0f;    // potential infiltration rate [length/s]
  float vmax = 0.0f;    // cap on the supply at the very start [length/s]
  float fnet = 0.0f;    // cumulative depth of the front at the start of the interval [length]
  // The front solves work in the increments over the interval: at fine steps
  // an increment is far below the float resolution of the depth it adds to,
  // and the difference of two end values would keep none of its digits. The
  // end values are kept for the front depths and the diagnostics.
  float dnew = 0.0f;    // increment of the front solve [length]
  float dend = 0.0f;    // increment of the interval [length]
  float dnew2 = 0.0f;   // increment of the compound-profile solve [length]
  float fnew = 0.0f;    // end value of the front solve, f2l + dnew [length]
  float fnew2 = 0.0f;   // end value of the compound-profile solve [length]
  float rnew = 0.0f;    // rate of the front solve [length/s]
  float finf = 0.0f;    // the returned rate [length/s]
  float finc = 0.0f;    // water taken in without ponding [length]
  float rinc = 0.0f;    // rate taken in without ponding [length/s]
  float vfac = 1.0f;    // areal factor on the conductivity of the node [-]
  float apu = 0.0f;     // capillary term B of the three-parameter equation [length]
  float ref = 0.0f;     // water supply rate offered to the soil [length/s]
  float f2l = 0.0f;     // cumulative depth at the start of the interval for the capacity equation [length]
};
