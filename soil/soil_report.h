// SoilReport: what the soil of an element hands to the writer — facts of its
// set-up for the element table, and the events of its run that the element
// block reports. The soil fills it; it formats nothing.
#pragma once

struct SoilReport {
  bool water_lines = false;      // the element block prints the soil-water lines below
  float init_theta = 0.0f;       // surface initial water content [-]
  float init_relsat = 0.0f;      // its relative saturation [-]
  float wp_theta = 0.0f;         // water content at the wilting point [-]
  float wp_relsat = 0.0f;        // relative saturation at the wilting point [-]
  float fc_theta = 0.0f;         // water content at field capacity [-]
  float fc_relsat = 0.0f;        // relative saturation at field capacity [-]
  bool two_layer = false;        // the soil has a lower layer
  float initial_theta = 0.0f;    // initial water content of the upper layer [-]
  bool saturated = false;        // the upper layer filled over a restricting lower one
  float saturated_depth = 0.0f;  // the water it then held, antecedent water excluded [length]
  float saturated_time = 0.0f;   // when [s]
  bool lower = false;            // water worth reporting entered the lower layer
  float lower_depth = 0.0f;      // mean depth infiltrated into the lower layer, when reported [length]
  float lower_infil = 0.0f;      // the same mean for the tabular summary (0 unless perched) [length]
};
