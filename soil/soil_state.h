// Soil state of the infiltration model.
#pragma once

struct SoilState {
};
