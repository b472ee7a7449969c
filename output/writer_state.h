// State of the writer, one for the whole run: unit labels and time format of
// the run, the element table and the soil reports waiting to be printed
// (WRTLAB sets it up, WRITER writes to it after each element, WRTSUM reads it).
#pragma once

#include <string>
#include <vector>

struct UnitLabels {
  std::string area;       // "ha" / "ac"
  std::string area_sq;    // " m^2" / "ft^2"
  std::string depth;      // "mm" / "in"
  std::string volume;     // "cu m " / "cu ft"
  std::string discharge;  // "cu m /s" / "cu ft/s"
  std::string rate;       // "mm/hr" / "in/hr"
  std::string sed_rate;   // "kg/s" / "lb/s"
  std::string mass;       // "kg" / "lb"
  std::string yield;      // "t/ha" / "ton/ac": sediment per area, tonnes per hectare or short tons per acre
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
  float sed_yield = 0.0f;      // sediment that left through the outlet [mass]; 0 for an element that carries none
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
  PendingReports pending;
  char contrib_marker = ' ';    // "*" from the first element with upstream area on
  bool hydro_mismatch = false;  // an outflow series disagreed with its volume
};

// Row `row` (1-based) of the element table, created when the run reaches it.
ElementRow& elementRow(WriterState& w, int row);
// Row `row` as it stands: an empty row when the run has not reached it.
const ElementRow& elementRow(const WriterState& w, int row);
