// SedimentProcess: the sediment of the runoff as a process of the plane (the
// shell makes one for a plane of a sediment run whose block gives sediment
// keys or whose plane above hands it sediment; the plane calls its stages).
// It adapts the sediment's routines (sediment/sediment_step.h) to the stages
// of plane/plane_process.h and holds all they keep between them.
#pragma once

#include <vector>

#include "plane/plane_process.h"
#include "sediment/sediment_report.h"
#include "sediment/sediment_state.h"

class SedimentProcess final : public PlaneProcess {
 public:
  // own_keys: the plane's block gives sediment keys (else it only carries what arrives).
  SedimentProcess(const SedimentSetting& setting, bool own_keys) : setting_(setting), own_keys_(own_keys) {}
  int setUp(const ProcessGrid& grid, Services& svc) override;
  void openOutlet(OutletHandoff& own, const OutletHandoff* up, std::size_t points) override;
  void takeInflow(const OutletHandoff* up, int j, double volume) override;
  void step(const FlowRecord& flow, const ProcessSubStep& in, Services& svc) override;
  void handOff(const ProcessStepEnd& end, OutletHandoff& own, Services& svc) override;
  void budget(const ProcessEventEnd& end, OutletHandoff& own) override;
  void report(ElementResult& result, Services& svc) override;
  std::string_view transported() const override { return "sediment"; }

 private:
  SedimentSetting setting_;
  bool own_keys_ = false;
  SedimentState state_;
  std::vector<int> from_up_;         // class of the plane above k: this plane's class of it
  std::vector<float> c_up_;          // class k: inflow concentration of the current time step [mass/length^3]
  std::vector<double> load_before_;  // class k: the outlet flux summed up to the current time step [mass/length]
  const OutletHandoff* up_ = nullptr;  // the hand-off it takes in: what of its classes the plane above let out
  SedimentReport report_;
  // class k's concentration in the last cell after the latest sub-step [mass/length^3]
  float cOut(std::size_t k) const;
};
