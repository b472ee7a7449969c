// State of the writer: unit labels and time format of the run, the element
// table of the run, the report of the element just run and the soil reports
// waiting to be printed.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct Run;

struct UnitLabels {
  std::string area;       // "ha" / "ac"
  std::string area_sq;    // " m^2" / "ft^2"
  std::string depth;      // "mm" / "in"
  std::string volume;     // "cu m " / "cu ft"
  std::string discharge;  // "cu m /s" / "cu ft/s"
  std::string rate;       // "mm/hr" / "in/hr"
  std::string sed_rate;   // "kg/s" / "lb/s"
  std::string mass;       // "kg" / "lb"
};

// One row of the element table, one per element in the order they ran.
struct ElementRow {
  int id = 0;
  int kind = 0;                // element kind code (0, plane)
  bool two_layer = false;      // the element's soil has a lower layer
  float area = 0.0f;           // element area [length^2]
  float contrib_area = 0.0f;   // contributing area [length^2]
  float inflow_vol = 0.0f;     // inflow from upstream [length^3]
  float rain_vol = 0.0f;       // rainfall less interception [length^3]
  float outflow_vol = 0.0f;    // [length^3]
  float peak_rate = 0.0f;      // peak outflow as a depth rate [depth units/h]
  float infil_vol = 0.0f;      // [length^3]
  float lower_infil = 0.0f;    // depth infiltrated into the lower layer [length]
  float initial_theta = 0.0f;  // initial water content of the soil
  float sed_yield = 0.0f;      // sediment yield; no erosion is computed, stays 0
};

// The plane's result as the writer keeps it for the element block.
struct ElementReport {
  std::string rep_label;              // element label, 20 wide
  float peak_q = 0.0f;                // peak outflow [length^3/s]
  float peak_time = 0.0f;             // time of the peak [s]
  float inflow_vol = 0.0f;            // inflow from upstream [length^3]
  float rep_area = 0.0f;              // contributing area [length^2]
  std::array<int, 3> out_handles{};   // array-store handles of the outflow series, 1..mode
  int rain_handle = 0;                // array-store handle of the rainfall series
  float rate_factor = 0.0f;           // volume rate to depth rate over rep_area [(depth units/h) / (length^3/s)]
  float rain_peak_rate = 0.0f;        // peak rainfall rate [depth units/h]
};

// Soil reports made while an element runs, printed with the next element block.
struct PendingReports {
  bool sat_pending = false;  // the upper soil became saturated
  float sat_depth = 0.0f;    // [depth units]
  float sat_time = 0.0f;     // [min]
  bool lower_pending = false;  // water entered the lower layer
  float lower_depth = 0.0f;  // [depth units]
};

struct WriterState {
  int out_unit = 77;        // output channel given to WRTLAB
  int opt3_unit = 119;      // channel last given to WRITER
  float dt_min = 0.0f;      // time step [min]
  UnitLabels labels;
  std::string time_fmt;     // "(f10.0)", "(f10.1)" or "(f10.2)", 10 wide
  int time_decimals = 1;    // the decimals of time_fmt
  int element_kind = 0;     // kind code of the element being run (0, plane)
  std::vector<ElementRow> element_table;  // rows 1.. (row 0 unused); grows with the run
  ElementReport report;
  PendingReports pending;
  char contrib_marker = ' ';    // "*" from the first element with upstream area on
  bool hydro_mismatch = false;  // an outflow series disagreed with its volume
};

// Row `row` (1-based) of the element table, created when the run reaches it.
ElementRow& elementRow(Run& run, int row);
