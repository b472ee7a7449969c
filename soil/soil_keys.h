// The soil keys of an element block that the soil input looks up (read_keys.cpp).
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 9> SOIL_KEYS = {"KS", "G", "DI", "PO", "RO", "SR", "SA", "CV", "THI"};
// The soil keys with a second value for the lower layer of a two-layer soil (THI given, not 0).
inline constexpr std::array<std::string_view, 6> SOIL_LAYER_KEYS = {"KS", "G", "DI", "PO", "RO", "SR"};
