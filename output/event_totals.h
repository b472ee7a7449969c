// EventTotals: the totals of the event the summary reports (the driver fills
// them: the area as the elements run, the outflow of the last element at the
// end; the other volumes stay 0 in this system, so their rows are not written).
#pragma once

struct EventTotals {
  float area = 0.0f;                  // total area of the elements [length^2]
  float rainfall = 0.0f;              // volumes [length^3]: in ...
  float baseflow = 0.0f;
  float injection = 0.0f;
  float initial_pond = 0.0f;
  float plane_infiltration = 0.0f;    // ... and out
  float channel_infiltration = 0.0f;
  float interception = 0.0f;
  float storage = 0.0f;
  float outflow = 0.0f;               // outflow volume of the last element
};
