// PELOR — one routing sub-step of the microbial transport on a plane, and its
// parts that can be checked on their own (called by FCTRANSPORT).
#pragma once

#include "microbes/transport_state.h"

constexpr float COURANT_MAX = 0.25f;      // largest share of its water a cell passes on explicitly in a split step
// Depths in metres, whatever the run's length unit (times MicrobialUnits::per_metre).
constexpr float DEPTH_FLOOR = 1.0e-9f;    // depth of the still layer every cell holds beside its flow [m]
constexpr float DEPTH_WET = 1.0e-5f;      // cells at most this deep, still layer included, are thin films [m]
constexpr float RAIN_MIN = 1.0e-10f;      // weaker rain releases nothing from the surface source [length/s]
constexpr int MAX_SPLIT_STEPS = 1000000;  // split steps one sub-step may take

// What PELOR reports.
enum class PelorStatus { done, too_many_split_steps };

// Advance c_old to c_new over the sub-step dt [s] ending at time [s], with the
// inflow concentration c_in [MCU/length^3] and the rain rate [length/s]; the
// flow of the sub-step is in t (vol_old, vol_new, flux, gain, loss, conduct).
// Adds what entered and left the water to t.budget.
PelorStatus PELOR(TransportState& t, float c_in, float dt, float time, float rain_rate);

// Split steps of a sub-step of dt [s]: the count that keeps every cell passing
// on explicitly at most COURANT_MAX of the water it holds, or 0 when more than
// MAX_SPLIT_STEPS would be needed; delta receives the split-step length [s].
int splitSteps(const TransportState& t, float dt, float& delta);

// Advective fluxes through the nodes of the M cells for the working
// concentrations (ghost cells included) and the water of the latest split step
// (vol_step): adv and imp of every node; face_c of the explicit interior faces.
void faceValues(TransportState& t);
