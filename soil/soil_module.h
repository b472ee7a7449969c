// SoilModule: the soil of one plane as the plane drives it: set up from the
// plane's block, a step over each sub-interval, a second take of an interval
// that ran dry, and what it reports. The soil's state stays the soil's; the
// plane reads none of its fields.
#pragma once

#include "soil/infilt.h"
#include "soil/soil_state.h"

class SoilModule {
 public:
  // (implicit: the shell hands a plane its soil's state where it builds PlaneParts)
  SoilModule(SoilState& state) : st_(state) {}  // NOLINT(google-explicit-constructor)

  // the soil of slot in.slot from the plane's block and the saturation its rain brought
  void setUp(const SoilSetup& in, Services& svc) { INFL0(st_, in, svc); }
  // the infiltration rates of every node interval over one sub-interval
  void step(const SoilStepIn& in, SoilStepOut& out, Services& svc) { INFILT(st_, in, out, svc); }
  // an interval whose water ran out takes that sub-interval again at the rate in.cap
  void retake(const SoilRetakeIn& in, NodeArray& infil_rate, Services& svc) { INFILT_RETAKE(st_, in, infil_rate, svc); }
  // porosity of the upper layer [-]; 0 without a soil curve
  float porosity() const { return st_.soil_porosity; }
  // what the plane's soil reports to the writer
  const SoilReport& report() const { return st_.slot[1].report; }

 private:
  SoilState& st_;
};
