// Records the shell fills and the parts of the system read: the global
// settings of the run and the context of the element being run.
#pragma once

#include <array>
#include <string>

// Longest time grid a run may have: every series of the run holds this many values.
constexpr int MAX_TIME_POINTS = 1000000;

struct GlobalSettings {
  int nlast = 0;                  // points of the time grid; point k lies at (k-1)*dt
  float dt_s = 0.0f;              // time step [s]
  float char_length = 0.0f;       // characteristic length, global key C (read, not used)
  int nele = 0;                   // expected number of elements, global key NE; 0 when absent
  int unit_system = 1;            // 1 metric, 2 English
  std::string length_label = "m.";
  std::string depth_label = "mm";
  float depth_per_length = 1000.0f;  // depth units per length unit: mm per m, in per ft
  float area_per_ha = 10000.0f;      // square length units per hectare (or per acre)
  float temperature_read = 0.0f;     // water temperature as the global block gives it [deg C, or F in an English run]; 0 when absent
  float temperature_c = 0.0f;        // the same in degrees C; 0 when absent
  float api_length = -0.001f;        // antecedent water of the API option [length]; -0.001 when the option is off
  float viscosity = 0.0f;            // kinematic viscosity [length^2/s]; 0 without a temperature
};

struct ElementContext {
  int elements_done = 0;      // element blocks started so far
  int element_index = 0;      // row of the element in the element table
  int print_option = 0;       // block key PR; 4 becomes 2 once diagno.out is ready
  bool diagnostics_on = false;
  std::string opt3_file_name; // block key FI, 150 wide
  int element_id = 0;         // from the microbial record, then from the block's ID
  int soil_slot = 1;          // soil slot of the element (a plane's soil is slot 1)
};
