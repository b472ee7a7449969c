// The sediment keys of a plane block (read by sediment_params.cpp; the scan of
// the parameter file knows them whatever the sediment answer).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "input/reader.h"

inline constexpr std::array<std::string_view, 6> SEDIMENT_KEYS = {"SPLASH",  "DAMP",    "COHESION",
                                                                  "SEDSIZE", "SEDFRAC", "SEDDENS"};
// The keys that take one value per particle class.
inline constexpr std::array<std::string_view, 2> SEDIMENT_CLASS_KEYS = {"SEDSIZE", "SEDFRAC"};
constexpr int MAX_SEDIMENT_CLASSES = 5;

// The sediment keys the block gives, in the order above ("SPLASH and SEDSIZE");
// empty when it gives none.
std::string sedimentKeysGiven(const BlockText& block);
