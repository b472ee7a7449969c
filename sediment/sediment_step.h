// The sediment of a plane on the transport kernel: set-up, one routing
// sub-step, and each class's budget (called by the plane's sediment process).
#pragma once

#include <span>

#include "sediment/sediment_state.h"
#include "transport/flow_record.h"

// The classes and laws of a plane of nodes nodes spaced dx [length] on a slope
// from its parameters p and the run's setting; every cell starts without water
// and sediment.
void setUpSediment(SedimentState& s, const SedimentParams& p, const SedimentSetting& setting, float dx, int nodes,
                   float slope);
// The index of the class of grain g among the plane's classes: a class of the
// same diameter and density, else a new one (no share of the parent soil)
// that carries what arrives of it.
int sedimentClassOf(SedimentState& s, const GrainSize& g, const SedimentSetting& setting);
// Advance every class over the sub-step of flow, with the rain reaching the
// surface [length/s] and c_in the inflow's concentration of each class
// [mass/length^3]. False when the sub-step needs more split steps than allowed.
bool advanceSediment(SedimentState& s, const FlowRecord& flow, float rain_rate, std::span<const float> c_in);
// Class k's budget in mass: its sums times the plane's width [length], with
// the sediment its water holds at the end.
SedimentBudget classBudget(const SedimentState& s, int k, float width);
