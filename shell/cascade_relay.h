// A cascade as a pipeline on --threads N: the plane above hands each time step
// down as it has it, the plane below takes its step j in once it is there, each
// on a worker of its own (called by the element loop of --threads N).
#pragma once

#include <atomic>
#include <climits>
#include <functional>
#include <utility>
#include <vector>

#include "input/array_store.h"
#include "plane/outlet_handoff.h"
#include "platform/services.h"

// What a plane hands down to the plane that takes its outflow, as it runs.
struct Handoff {
  static constexpr int ENDED = INT_MAX;  // progress once the plane's run has ended (or stopped)
  // Its hand-off, laid out before its first step: the series up to `progress`
  // as it runs, what it let out ahead once it has ended.
  OutletHandoff outlet;
  // The values of its "RA" series (there from its first step) and its "RO"
  // series (up to `progress`), which the plane below's store takes in place
  // of the store the plane runs on: values 1..nlast at 0..nlast-1.
  std::vector<float> rain, outflow;
  std::atomic<int> progress{0};     // the last time step handed down
  std::atomic<bool> stopped{false}; // the plane's run stopped: the plane below stops waiting
};

// Thrown on the plane below when the plane above stopped: the run reports the
// fault of the plane above, which comes first in file order.
struct UpstreamStopped {};

// One plane's part in its cascade: it fills the hand-off it hands down (down)
// and waits for the one it takes in (up), either null. opened_hook tells the
// pool that planes below may start.
class CascadeRelay final : public OutletRelay {
 public:
  CascadeRelay(ArrayStore& store, Services& svc, Handoff* up, int up_outflow, Handoff* down,
               std::function<void()> opened_hook)
      : store_(store), svc_(svc), up_(up), up_outflow_(up_outflow), down_(down), opened_hook_(std::move(opened_hook)) {}
  void opened(const OutletHandoff& own) override;
  void stepDone(const OutletHandoff& own, int j) override;
  void awaitStep(int j) override;
  void awaitEnd() override;
  // The plane's run has ended: what it let out ahead, and its end told below.
  void ended(const OutletHandoff& own);

 private:
  void await(int step);
  ArrayStore& store_;  // the store the plane runs on
  Services& svc_;
  Handoff* up_;
  int up_outflow_;     // the handle of the plane above's "RO" series in store_
  Handoff* down_;
  std::function<void()> opened_hook_;
};

// A plane whose run stopped: the plane below is told (its relay's waits end).
void tellStopped(Handoff& handoff);
