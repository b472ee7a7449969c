// Pieces of the infiltration step shared between its files: the branch name,
// the compound-profile procedure, the diagnostics rows and the failure stops.
// All of them work on run.soil for the node being computed.
#pragma once

#include <initializer_list>

struct Run;
struct SoilState;

// The 6-character branch name shown in the diagnostics.
void setMode(SoilState& st, const char (&name)[7]);

// Compound profile: a new front inside an old redistributing profile (slot k,
// node j). Sets run.soil.fend and may change the node's profile values; wf is
// the node's wetted fraction.
void compoundProfile(Run& run, int k, int j, float& wf);

// Start value and bracket of a front solve from the water f2l over dt at the
// conductivity k with the capillary term apu: the short-time closed form when
// short_time (the callers test it differently), else FAVDI's increment with the
// upper bound widened by `widen`. y and ysq are the closed form's terms (0 without it).
struct FrontBracket {
  float start = 0.0f, lower = 0.0f, upper = 0.0f;
  float y = 0.0f, ysq = 0.0f;
};
FrontBracket frontBracket(Run& run, float apu, float k, float f2l, float dt, bool short_time, float widen);

// Diagnostics rows (only called when the element's diagnostics are on).
void diagSupplyRow(Run& run, int k);
void diagFrontRow(Run& run, int j, float start, float lower, float upper, float cap);
void diagNodeRows(Run& run, int k, int j);
void diagBounds(Run& run, const char* tag, int j, std::initializer_list<float> values);
void diagProfileError(Run& run, int j, float water);
// Values of nodes 2..N eight to a line: fs, or (upper) f1 on lines starting " fl:".
void diagNodeList(Run& run, int k, bool upper);

// Failures of the step: their lines, then the stop.
[[noreturn]] void failApu(Run& run, int k, int j);
[[noreturn]] void failFrontSolve(Run& run, int k, int j, int status, float start, float lower, float upper, float left,
                                 float u);
[[noreturn]] void failCompoundApu(Run& run, int k, int j, float g0, float thg);
[[noreturn]] void failCompoundSolve(Run& run, int j, float lower, float upper, float start, float ysq, float y);
[[noreturn]] void failCompoundBelow(Run& run, int j, float lower, float upper, float kbase);
