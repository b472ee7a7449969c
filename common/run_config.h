// RunConfig: the configuration of one run, from sor.fil or the console
// dialogue, and the seven calibration multipliers. Text fields hold their full
// declared width, blank-filled on the right.
#pragma once

#include <array>
#include <string>

constexpr int NAME_WIDTH = 150;      // parameter, rainfall, output file names; multiplier answer
constexpr int MIC_NAME_WIDTH = 20;   // microbial file names
constexpr int TITLE_WIDTH = 70;
constexpr int SHORT_TEXT_WIDTH = 20; // duration, time step, API and multiplier texts

struct RunConfig {
  std::string version_text;       // "3.2 (Dec 2003)", 20 wide
  std::string par_file_name;      // 150
  std::string rain_file_name;     // 150; blank: no rainfall file ("None" once the header is written)
  std::string mic_par_file_name;  // 20
  std::string mic_out_file_name;  // 20
  std::string out_file_name;      // 150
  std::string run_title;          // 70
  std::string duration_text;      // 20
  float duration_min = 0.0f;      // run duration [min]
  std::string dt_text;            // 20
  float dt_min = 0.0f;            // time step [min]
  std::string courant_answer;     // 1
  bool use_courant = false;
  std::string sediment_answer;    // 1
  bool simulate_sediment = false;
  std::string multiplier_answer;  // 150: y, n or a multiplier file name
  std::string tabular_answer;     // 1
  bool tabular_summary = false;
  std::string api_text;           // 20
  bool api_on = false;
  float api_value = 0.0f;         // antecedent water [depth units, mm or in], as read
  // Ks, Manning/Chezy, CV, G, interception, cohesion, splash; 20 wide each
  std::array<std::string, 7> mult_text;
  float mult_ks = 1.0f;         // on saturated conductivity
  float mult_rough = 1.0f;      // on Manning n or Chezy C
  float mult_cv = 1.0f;         // on the CV of saturated conductivity
  float mult_g = 1.0f;          // on the capillary drive
  float mult_intercept = 1.0f;  // on the interception depth
  float mult_cohesion = 1.0f;   // on the soil cohesion COHESION of the sediment
  float mult_splash = 1.0f;     // on the rain splash SPLASH of the sediment
  int rain_unit = -1;           // channel of the rainfall file, -1 without one
};
