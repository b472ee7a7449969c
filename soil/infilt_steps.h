// Pieces of the infiltration step shared between its files: the branch name,
// the compound-profile procedure, the start of a front solve, the diagnostics
// rows and the failure stops. They work on the soil state and the working
// values of the node interval being computed (w).
#pragma once

#include <initializer_list>

#include "platform/services.h"
#include "soil/kept_value.h"

struct NodeWork;
struct SoilState;

// The 6-character branch name shown in the diagnostics.
void setMode(NodeWork& w, const char (&name)[7]);

// Compound profile: a new front inside an old redistributing profile (slot k,
// node j). Sets w.dend (the interval's increment) and may change the node's profile values; wf is the
// node's wetted fraction.
void compoundProfile(SoilState& st, NodeWork& w, int k, int j, float& wf, Services& svc);

// Start value and bracket of the increment of a front solve from the water f2l
// over dt at the conductivity k with the capillary term apu [length]: the
// short-time closed form when short_time (the callers test it differently),
// else FAVDI's increment with the upper bound widened by `widen`, and never
// below the infiltrability at f2l over dt. y and ysq are the closed form's
// terms (0 without it). FAVDI's value is found in `favdi` when the supply's
// potential was worked out from the same start.
struct FrontBracket {
  float start = 0.0f, lower = 0.0f, upper = 0.0f;
  float y = 0.0f, ysq = 0.0f;
};
FrontBracket frontBracket(KeptValue<4>& favdi, float apu, float k, float f2l, float dt, bool short_time, float widen,
                          Services& svc);

// The increment over the interval [length] at which ERRVF vanishes (w.apu,
// w.f2l and st.vmu set), found by ITER in the bracket fb; status is ITER's.
// Without convergence: fb.start.
float solveFront(SoilState& st, NodeWork& w, const FrontBracket& fb, int& status, Services& svc);

// Diagnostics rows (only called when the element's diagnostics are on).
void diagSupplyRow(const SoilState& st, const NodeWork& w, int k, Services& svc);
void diagFrontRow(const SoilState& st, const NodeWork& w, int j, float start, float lower, float upper, float cap,
                  Services& svc);
void diagNodeRows(const SoilState& st, const NodeWork& w, int k, int j, Services& svc);
void diagBounds(const char* tag, int j, std::initializer_list<float> values, Services& svc);
void diagProfileError(const NodeWork& w, int j, float water, Services& svc);
// Values of nodes 2..N eight to a line: fs, or (upper) f1 on lines starting " fl:".
void diagNodeList(const SoilState& st, int k, bool upper, Services& svc);

// Failures of the step: their lines, then the stop.
[[noreturn]] void failApu(const SoilState& st, const NodeWork& w, int k, int j, Services& svc);
[[noreturn]] void failFrontSolve(const SoilState& st, const NodeWork& w, int k, int j, int status, float start,
                                 float lower, float upper, float left, float u, Services& svc);
[[noreturn]] void failCompoundApu(const SoilState& st, const NodeWork& w, int k, int j, float g0, float thg,
                                  Services& svc);
[[noreturn]] void failCompoundSolve(const SoilState& st, const NodeWork& w, int j, float lower, float upper,
                                    float start, float ysq, float y, Services& svc);
[[noreturn]] void failCompoundBelow(const SoilState& st, const NodeWork& w, int j, float lower, float upper,
                                    float kbase, Services& svc);
