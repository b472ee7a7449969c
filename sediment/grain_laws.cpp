// Settling velocity and transport capacity of a grain size.
#include "sediment/grain_laws.h"

#include <algorithm>
#include <cmath>

float settlingVelocity(float d_mm, float density, float nu) {
  const float d = d_mm / 1000.0f;  // [m]
  const float r = density * 1000.0f / WATER_DENSITY - 1.0f;
  const float rg = r * GRAVITY_SI;
  return rg * d * d / (18.0f * nu + std::sqrt(0.75f * rg * d * d * d));
}

CapacityLaw capacityLaw(float d_um) {
  return CapacityLaw{.a = std::pow((d_um + 5.0f) / 0.32f, -0.6f), .b = std::pow((d_um + 5.0f) / 300.0f, 0.25f)};
}

float transportCapacity(const CapacityLaw& law, float rho_s, float omega) {
  if (!(omega > STREAM_POWER_CRITICAL)) return 0.0f;
  return capacityAbove(law, rho_s, std::log(omega - STREAM_POWER_CRITICAL));
}
