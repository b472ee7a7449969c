// PlaneState: node grid and flow state of the plane being simulated, and the
// per-element volume totals the writer reads.
#pragma once

#include <array>

struct Run;

struct PlaneState {
  std::array<float, 16> element_totals{};  // entries 1..15 [length^2 or length^3]; 0 unused
};

// Simulate one plane element for the whole event (called by the driver for every element block).
void PLANE(Run& run);
