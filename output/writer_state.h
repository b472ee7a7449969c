// State of the writer: unit labels and time format of the run, the output
// channel and the channel of the print-option-3 file.
#pragma once

#include <string>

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

struct WriterState {
  int out_unit = 77;        // output channel given to WRTLAB
  int opt3_unit = 119;      // channel last given to WRITER
  float dt_min = 0.0f;      // time step [min]
  UnitLabels labels;
  std::string time_fmt;     // "(f10.0)", "(f10.1)" or "(f10.2)", 10 wide
  int time_decimals = 1;    // the decimals of time_fmt
};
