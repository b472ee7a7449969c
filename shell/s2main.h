// S2MAIN — simulation driver: global block, time grid, element loop, summary.
#pragma once

#include <array>
#include <string_view>

struct Run;

// The keys the driver looks up: of the global block, and of every element block
// before the element reads its own.
inline constexpr std::array<std::string_view, 5> GLOBAL_KEYS = {"C", "NE", "U", "CHR", "T"};
inline constexpr std::array<std::string_view, 2> ELEMENT_KEYS = {"PR", "FI"};

void S2MAIN(Run& run);
// Temperature of the water the sediment settles in when the global block gives none [deg C].
constexpr float SEDIMENT_WATER_C = 20.0f;
// Kinematic viscosity of water [m^2/s] at a temperature in deg C.
float waterViscosity(float celsius);
