// The keys of a plane block that the plane's set-up looks up (plane_input.cpp);
// the soil's keys of the same block are the soil input's (soil/soil_keys.h).
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 18> PLANE_KEYS = {
    "ID", "L", "W", "AR", "HA", "AC", "SL", "LAM", "MA", "CH", "RA", "X", "Y", "IN", "CA", "RE", "SPA", "UP"};
