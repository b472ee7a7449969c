// The sediment parameters of a plane, as its block gives them (units as typed,
// the same in both unit systems).
#pragma once

#include <vector>

#include "input/reader.h"
#include "platform/services.h"

// One particle class of the parent soil.
struct GrainSize {
  float size_mm = 0.0f;   // diameter [mm]
  float fraction = 1.0f;  // share of the parent soil [-]
  float density = 2.65f;  // particle density [g/cm^3]
};

struct SedimentParams {
  bool has_splash = false;    // SPLASH given: rain splash detaches soil
  float splash = 0.0f;        // SPLASH, splash coefficient [kg s m^-4]
  float damp = 2.0f;          // DAMP, damping of the splash by the water's depth [1/mm]
  bool has_cohesion = false;  // COHESION given: the flow erodes the parent soil
  float cohesion = 0.0f;      // COHESION, share of the flow's pick-up the soil yields [-]
  std::vector<GrainSize> classes;  // SEDSIZE, SEDFRAC, SEDDENS; empty without SEDSIZE
};

// The sediment keys of the block of plane element_id. A value that is no
// number or lies outside its range stops the run, naming the file, the plane,
// the key and the value, and what it may be.
SedimentParams readSedimentKeys(const BlockText& block, int element_id, Services& svc);
