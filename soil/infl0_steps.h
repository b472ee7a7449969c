// Pieces of the soil input INFL0 calls in turn, shared between its files:
// reading the soil keys (read_keys.cpp), deriving the layers and the
// interface suction (derive_layers.cpp).
#pragma once

#include "platform/services.h"

struct SoilSetup;
struct SoilSlot;
struct SoilState;

// What reading the keys leaves for the derivations besides the slot.
struct TypedSoil {
  bool pervious = false;  // the upper layer conducts: without it the slot is impervious and nothing else is read
  bool curve1 = false;    // the upper layer has a retention curve (a capillary drive as typed)
  float g_curve = 0.0f;   // the drive as typed [length]: a wet start drops it from the infiltration, not from the curve
};

// Read the soil keys of the block into slot k, converted to the run's units
// and checked, in the order the block's faults are reported.
TypedSoil readSoilKeys(SoilState& st, int k, const SoilSetup& in, Services& svc);

// Upper layer: residual, initial and characteristic water contents; returns
// the range of water contents above the residual (0 without a curve).
float deriveUpperLayer(SoilSlot& s, const TypedSoil& typed, float um);
// Lower layer with a capillary drive: its curve and its equivalent initial content.
void deriveLowerLayer(SoilState& st, int k, bool curve1, Services& svc);
// The storage of the upper layer and the flow through the layer interface:
// the interface suction of a more permeable lower layer, or the perching of
// the upper layer over a restricting one.
void layerInterface(SoilState& st, int k, Services& svc);
