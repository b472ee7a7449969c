// The run's time grid: how many steps of the time step make up the duration
// (called by S2MAIN before the global block is read).
#pragma once

#include <string>
#include <string_view>

// A quotient of duration over step this close (relative) to a whole number is
// that number: a decimal step such as 0.1 min lies a little off its value in
// single precision, and 60 / 0.1 comes out 599.99999.
inline constexpr double STEP_FIT = 1.0e-5;

struct TimeGridSteps {
  double steps = 0.0;   // whole steps after time 0 (a double, so that a grid beyond any store is still seen)
  bool divides = true;  // the steps make up the whole duration
};

// The steps of a duration and a time step [min], from their quotient in double
// precision: its nearest whole number where it lies within STEP_FIT of it, its
// whole part otherwise (the run then ends short of the duration).
TimeGridSteps timeGridSteps(float duration_min, float dt_min);
// nlast: the points of the grid, its steps plus the one at time 0.
int timeGridPoints(float duration_min, float dt_min);
// The warning of a step that does not divide the duration: where the run ends
// and the two steps nearest it that divide the duration. duration_text and
// dt_text are the values as the run file gives them.
std::string timeGridWarning(std::string_view duration_text, std::string_view dt_text, float duration_min,
                            float dt_min);
