// The laws of a grain in running water, in SI units: how fast it settles and
// how much of it the flow can carry (called by the sediment's set-up and its
// step on the plane).
#pragma once

#include <algorithm>
#include <cmath>

constexpr float WATER_DENSITY = 1000.0f;       // [kg/m^3]
constexpr float GRAVITY_SI = 9.81f;            // [m/s^2]
constexpr float CAPACITY_MAX = 848.0f;         // most a flow carries of one grain size [kg/m^3]
constexpr float STREAM_POWER_CRITICAL = 0.4f;  // unit stream power below which the flow carries nothing [cm/s]

// Settling velocity [m/s] of a natural grain of diameter d [mm] and density
// [g/cm^3] in water of kinematic viscosity nu [m^2/s]: the viscous drag of a
// fine grain and the form drag of a coarse one in one law,
//   v = R g D^2 / (18 nu + sqrt(0.75 R g D^3)),  R = density/water - 1.
float settlingVelocity(float d_mm, float density, float nu);

// The unit-stream-power capacity of one grain size d [micrometres]:
//   capacity = rho_s a(d) (omega - 0.4)^b(d)  [kg/m^3], omega [cm/s],
//   a(d) = ((d + 5)/0.32)^-0.6,  b(d) = ((d + 5)/300)^0.25.
struct CapacityLaw {
  float a = 0.0f;
  float b = 0.0f;
};
CapacityLaw capacityLaw(float d_um);
// Capacity [kg/m^3] of a flow of unit stream power omega = 100 u S [cm/s]
// (u the mean velocity in m/s, S the slope) for grains of density rho_s
// [kg/m^3]: 0 up to the critical stream power, at most CAPACITY_MAX.
float transportCapacity(const CapacityLaw& law, float rho_s, float omega);
// The same from ln(omega - 0.4) of a flow above the critical stream power, so
// that the classes of one cell share the logarithm.
inline float capacityAbove(const CapacityLaw& law, float rho_s, float log_excess) {
  return std::min(rho_s * law.a * std::exp(law.b * log_excess), CAPACITY_MAX);
}
