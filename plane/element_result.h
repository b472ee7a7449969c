// ElementResult: what a plane hands to the writer at the end of its run (the
// plane fills it; the writer formats it).
#pragma once

#include <array>
#include <string>

#include "microbes/transport_state.h"
#include "sediment/sediment_report.h"
#include "soil/soil_report.h"

// The plane's water over the event [length^3, the area length^2].
struct WaterTotals {
  float area = 0.0f;            // plane area [length^2]
  float rain = 0.0f;            // rainfall up to the end of the event
  float intercepted = 0.0f;     // what the canopy caught by then
  float infiltration = 0.0f;    // what the soil took
  float storage = 0.0f;         // left on the surface at the end
  float outflow = 0.0f;         // what passed through the outlet
  float outflow_points = 0.0f;  // the trapezoid of the outlet discharges of every sub-step (the hydrograph check's)
};

struct ElementResult {
  int kind = 0;                 // element kind code (0, plane)
  std::string label;            // "Plane Element " and the identifier in four columns (18 characters)
  float peak_q = 0.0f;          // peak outflow [length^3/s]
  float peak_time = 0.0f;       // its time [s]
  float inflow = 0.0f;          // inflow volume from the upstream plane [length^3]
  float contrib_area = 0.0f;    // area drained through the plane [length^2]
  int outflow_series = 0;       // array-store handle of the outflow series
  int rain_series = 0;          // array-store handle of the rainfall series
  float rain_peak = 0.0f;       // largest value of the rainfall series [length^3/s]
  WaterTotals totals;
  std::array<float, 5> dt_min{};  // 1..4: smallest stable routing step of each quarter of the event [s]
  MicrobialBudget microbes;     // the microbes' budget over the event [MCU]
  SedimentReport sediment;      // the sediment's budget and outlet series, when the plane carries sediment
  SoilReport soil;              // the soil's lines of the element block
};
