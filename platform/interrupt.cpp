// Stop signals (caught by the program's entry point, looked at by writeLine).
#include "platform/interrupt.h"

#include <atomic>
#include <csignal>

namespace {

volatile std::sig_atomic_t noted = 0;
std::atomic<bool> taken{false};  // takeStopSignal has given the noted signal out

extern "C" void note(int sig) {
  noted = sig;
  std::signal(sig, SIG_DFL);
}

}  // namespace

void catchStopSignals() {
  std::signal(SIGINT, note);
  std::signal(SIGTERM, note);
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int takeStopSignal() {
  const int sig = noted;
  if (sig == 0 || taken.exchange(true)) return 0;
  return sig;
}

int stopRequested() { return noted; }

void clearStopSignal() {
  noted = 0;
  taken = false;
}

const char* signalName(int sig) {
  if (sig == SIGINT) return "SIGINT";
  if (sig == SIGTERM) return "SIGTERM";
  return "a signal";
}
