// Node and breakpoint arrays and their limits, shared by the plane, the soil,
// the rainfall and the transport. Arrays are indexed from 1 (entry 0 unused).
#pragma once

#include <array>

constexpr int MAX_NODES = 200;  // nodes of a plane's grid
using NodeArray = std::array<float, MAX_NODES + 2>;

constexpr int MAX_BREAKS = 1000;  // rainfall breakpoints of one element
// Breakpoint arrays, 1-based, with room for the breakpoint interception inserts
// and the sentinel past the end of the event.
using BreakArray = std::array<float, MAX_BREAKS + 3>;
