/*
 * Turns SIGINT and SIGTERM into an atomic flag for polling.
 */
#include "testbed/p2p-common/StopSignal.h"

#include <signal.h>

#include <atomic>

namespace {
std::atomic<bool> gStop{false};
void onSignal(int) { gStop.store(true); }
}  // namespace

void installStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Writing to a closed pipe then returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() { return gStop.load(); }
