// Soil state of the infiltration model: the parameters of an element's soil
// (its slot), the water state of every node interval, and the working values
// the infiltration step, its procedures and the soil functions share.
#pragma once

struct SoilState {
  float soil_porosity = 0.0f;  // porosity of the upper layer, read by the microbial transport
};
