// Layered soil: equivalent lower-layer water content, the capillary drive and
// conductivity of the current front, and the residual of the interface suction.
#pragma once

#include "platform/services.h"

struct NodeWork;
struct SoilState;

// Water content of the lower layer of slot k at the suction of upper-layer
// content th1. A lower layer without a capillary drive has no retention
// curve: its content stays thi2.
float TH2OTH1(const SoilState& st, int k, float th1, Services& svc);

// Capillary drive g [length] and conductivity kc [length/s] for a front at depth
// z [length] meeting water content thg, with cumulative depth f and surface
// water h [length]; sets w.apu. Reads the lower-layer content st.thil the front
// meets. g and kc may be the state's own (the slot's drive in use, the node's
// conductivity). caller holds the caller's two label characters and node its
// node number (0: none), used in the stop messages.
void SETG(const SoilState& st, NodeWork& w, float thg, float z, float f, float h, float& g, int k, float& kc,
          const char* caller, int node, Services& svc);

// Residual of the interface suction x [length] of slot k (lower layer the more
// permeable): the depth of the steady upper-layer profile less the layer
// thickness. Sets st.vmu to the steady flux [length/s].
void ERRLY(SoilState& st, int k, float x, float& fx, float& dfx);
