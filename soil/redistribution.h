// Redistribution of a rectangular wetted profile under a surface flux.
#pragma once

#include <string_view>

#include "platform/services.h"
#include "soil/kept_value.h"

struct NodeWork;
struct SoilState;

// Advance, over the interval w.dt, a rectangular profile of slot k that holds
// water pi [length] above the initial content thi with surface content th0,
// under a surface flux r [length/s], at the node's effective conductivity
// st.vmin. pi and th0 are updated; thl receives the lower-layer water content
// reached (left as given when the call computes none). label (7 characters)
// names the caller in the diagnostic lines, which follow w.diag.
void RECTR(const SoilState& st, const NodeWork& w, int k, float& pi, float& th0, float thi, float r, float& thl,
           std::string_view label, Services& svc);
// RECTR, found in `kept` when it holds the profile RECTR gave for the same
// slot, conductivity, interval and profile; with the element's diagnostics on
// or the diagnostics file open, where a call may write lines, always
// worked out.
void RECTR(KeptValue<8, 3>& kept, const SoilState& st, const NodeWork& w, int k, float& pi, float& th0, float thi,
           float r, float& thl, std::string_view label, Services& svc);
