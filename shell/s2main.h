// S2MAIN — simulation driver: global block, time grid, element loop, summary.
#pragma once

struct Run;

void S2MAIN(Run& run);
// nlast of a duration and a time step in minutes: the quotient in double
// precision truncated, plus 1.
int timeGridPoints(float duration_min, float dt_min);
// Kinematic viscosity of water [m^2/s] at a temperature in deg C.
float waterViscosity(float celsius);
