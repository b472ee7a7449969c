// CascadeRelay — a plane's time steps handed down its cascade as it runs
// (called by the plane through OutletRelay, on the plane's worker thread).
#include "shell/cascade_relay.h"

namespace {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Entry j of every series of one quantity.
void copyStep(const ProcessOutlet& from, ProcessOutlet& to, int j) {
  if (at(j) < from.load.size()) to.load[at(j)] = from.load[at(j)];
  if (at(j) < from.conc.size()) to.conc[at(j)] = from.conc[at(j)];
}

}  // namespace

void CascadeRelay::opened(const OutletHandoff& own) {
  if (down_ == nullptr) return;
  down_->outlet = own;
  const int nlast = store_.nlast;
  down_->rain.assign(at(nlast), 0.0f);
  down_->outflow.assign(at(nlast), 0.0f);
  for (int k = 1; k <= nlast; ++k) CLKGET(store_, svc_, own.rain_series, k, down_->rain[at(k - 1)]);
  CLKGET(store_, svc_, own.outflow_series, 1, down_->outflow[0]);
  down_->progress.store(1, std::memory_order_release);
  opened_hook_();
}

void CascadeRelay::stepDone(const OutletHandoff& own, int j) {
  if (down_ == nullptr) return;
  OutletHandoff& to = down_->outlet;
  if (at(j) < own.volume.size()) to.volume[at(j)] = own.volume[at(j)];
  copyStep(own.microbes, to.microbes, j);
  for (std::size_t k = 0; k < own.sediment.size(); ++k) copyStep(own.sediment[k], to.sediment[k], j);
  CLKGET(store_, svc_, own.outflow_series, j, down_->outflow[at(j - 1)]);
  down_->progress.store(j, std::memory_order_release);
  down_->progress.notify_all();
}

void CascadeRelay::ended(const OutletHandoff& own) {
  if (down_ == nullptr) return;
  OutletHandoff& to = down_->outlet;
  to.volume_ahead = own.volume_ahead;
  to.microbes.load_ahead = own.microbes.load_ahead;
  for (std::size_t k = 0; k < own.sediment.size(); ++k) to.sediment[k].load_ahead = own.sediment[k].load_ahead;
  down_->progress.store(Handoff::ENDED, std::memory_order_release);
  down_->progress.notify_all();
}

void CascadeRelay::await(int step) {
  for (int now = up_->progress.load(std::memory_order_acquire); now < step;
       now = up_->progress.load(std::memory_order_acquire))
    up_->progress.wait(now, std::memory_order_acquire);
  if (up_->stopped.load(std::memory_order_acquire)) throw UpstreamStopped{};
}

void CascadeRelay::awaitStep(int j) {
  if (up_ == nullptr) return;
  await(j);
  // the plane above's discharge at the end of the step, where the plane reads it
  CLKPUT(store_, svc_, up_outflow_, j, up_->outflow[at(j - 1)]);
}

void CascadeRelay::awaitEnd() {
  if (up_ != nullptr) await(Handoff::ENDED);
}

void tellStopped(Handoff& handoff) {
  handoff.stopped.store(true, std::memory_order_release);
  handoff.progress.store(Handoff::ENDED, std::memory_order_release);
  handoff.progress.notify_all();
}
