// MicrobesProcess: the microbes of the runoff as a process of the plane (the
// shell makes one for every element; the plane calls its stages). It adapts
// the microbes' own routines (microbes/transport.h) to the stages of
// plane/plane_process.h and holds all they keep between them.
#pragma once

#include "microbes/microbial_record.h"
#include "microbes/transport_state.h"
#include "plane/plane_process.h"

class MicrobesProcess final : public PlaneProcess {
 public:
  explicit MicrobesProcess(const MicrobialRecord& mic) : mic_(mic) {}
  int setUp(const ProcessGrid& grid, Services& svc) override;
  void openOutlet(OutletHandoff& own, const OutletHandoff* up, std::size_t points) override;
  void takeInflow(const OutletHandoff* up, int j, double volume) override;
  void step(const FlowRecord& flow, const ProcessSubStep& in, Services& svc) override;
  void handOff(const ProcessStepEnd& end, OutletHandoff& own, Services& svc) override;
  void budget(const ProcessEventEnd& end, OutletHandoff& own) override;
  void report(ElementResult& result, Services& svc) override;
  std::string_view transported() const override;

 private:
  const MicrobialRecord& mic_;  // the element's microbial record
  TransportState state_;        // cells, parameters and running budget
  float c_out_ = 0.0f;          // outlet concentration of the latest sub-step [MCU/length^3]
  float c_up_ = 0.0f;           // inflow concentration of the current time step [MCU/length^3]
  double load_before_ = 0.0;    // the outlet flux summed up to the current time step, per unit width [MCU/length]
  const OutletHandoff* up_ = nullptr;  // the hand-off it takes in: what of its microbes the plane above let out
                                       // ahead is known once that plane has ended, read by the budget
  // the microbes in the water let out ahead (per unit width [length^2]) at
  // the outlet's concentration, per unit width [MCU/length]
  double loadAhead(double ahead) const { return ahead * static_cast<double>(c_out_); }
  MicrobialBudget budget_;      // the element's budget over the event [MCU]
};
