// PELOR — one routing sub-step of the microbial transport on a plane, and its
// parts that can be checked on their own (called by FCTRANSPORT).
#pragma once

#include "microbes/transport_state.h"

struct Run;

constexpr float COURANT_MAX = 0.25f;        // largest Courant number of a split step
constexpr float VELOCITY_MIN = 1.0e-10f;    // slower flow sets no split-step limit [length/s]
constexpr float DEPTH_VELOCITY = 1.0e-10f;  // shallower nodes are taken as still [length]
constexpr float DEPTH_WET = 1.0e-5f;        // nodes at most this deep carry the rain's concentration [length]
constexpr float RAIN_MIN = 1.0e-10f;        // weaker rain releases nothing from the surface source [length/s]
constexpr int MAX_SPLIT_STEPS = 1000000;    // split steps one sub-step may take

// Advance c_old to c_new over the sub-step dt [s] ending at time [s], with the
// inflow concentration c_in [MCU/length^3] and the rain rate [length/s]; the
// inputs of the sub-step are in run.transport (q_tr, h_tr_old, h_tr_new, ...).
void PELOR(Run& run, float c_in, float dt, float time, float rain_rate);

// Split steps of a sub-step of dt [s] on the first n nodes: the count that
// keeps the Courant number at most COURANT_MAX, or 0 when more than
// MAX_SPLIT_STEPS would be needed; delta receives the split-step length [s].
int splitSteps(const TransportState& t, int n, float dt, float& delta);

// Face discharges and limited upwind face concentrations of intervals 1..n-1
// from the node discharges q_step and the working concentrations (ghost points
// included): face_q, face_c and flux(1..n-1).
void faceValues(TransportState& t, int n);
