// RainGauges: the gauge table read from the rainfall file, from which INTERP
// builds each element's rainfall breakpoints.
#pragma once

#include <array>
#include <vector>

#include "common/arrays.h"
#include "common/run_config.h"
#include "common/settings.h"
#include "input/reader.h"
#include "platform/services.h"

constexpr int MAX_GAUGES = 100;          // gauges of a rainfall file
constexpr int MAX_RAIN_POINTS = 100000;  // points of all gauges together

// Gauge tables are indexed 1..n_gauges and the point store 1..MAX_RAIN_POINTS (entry 0 unused).
// The points of gauge g are gauge_first(g) .. gauge_first(g) + gauge_npts(g) - 1; the
// gauges follow each other in file order. Each gauge's times rise strictly and its
// depths start at 0.
struct RainGauges {
  int n_gauges = 0;
  std::array<float, MAX_GAUGES + 1> gauge_x{};    // gauge position [length]
  std::array<float, MAX_GAUGES + 1> gauge_y{};    // gauge position [length]
  std::array<float, MAX_GAUGES + 1> gauge_sat{};  // initial soil saturation; -1 when not given
  std::array<int, MAX_GAUGES + 1> gauge_first{};  // first point of the gauge in the point store
  std::array<int, MAX_GAUGES + 1> gauge_npts{};   // points of the gauge
  std::vector<float> pt_time = std::vector<float>(MAX_RAIN_POINTS + 1, 0.0f);   // breakpoint time [s]
  std::vector<float> pt_depth = std::vector<float>(MAX_RAIN_POINTS + 1, 0.0f);  // cumulative depth [length]
};

// Read the rainfall file on channel unit (RAIN_UNIT) into g, block by block
// through block (the reader's record of the block read last), or set up one
// dry gauge when unit is -1. Reads the run's duration and the rainfall file's
// name of cfg and the depth unit of glob.
void RAIN(RainGauges& g, BlockText& block, int unit, const RunConfig& cfg, const GlobalSettings& glob, Services& svc);
// Rainfall of an element at (x, y) from the gauges of g, or of the named gauge
// when gauge > 0: breakpoint times [s] and cumulative depths [length] in
// entries 1..count, and the initial saturation that comes with the rain (-1
// when not given). Reads the run's duration of cfg (a table without gauges).
void INTERP(const RainGauges& g, const RunConfig& cfg, float x, float y, BreakArray& times, BreakArray& depths,
            int& count, float& saturation, int gauge, Services& svc);
