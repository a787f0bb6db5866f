// When to try a lost camera connection again: a capped exponential back-off
// with jitter. A pure function of the failure count and a jitter draw, so the
// schedule is tested without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace camclient::session {

struct ReconnectPolicy {
  std::chrono::milliseconds first{1300};  // delay after the first failure
  std::chrono::milliseconds cap{60000};   // no delay is longer
  double jitter = 0.2;                    // each delay is scaled by 1 +/- up to this much
};

// The delay before reconnect number `failures` (1 for the first failure):
// first * 2^(failures-1), capped, then scaled by (1 + jitter * (2 * draw - 1))
// for a draw in [0, 1]; never above the cap and never below half the first
// delay. Failures below 1 count as 1.
std::chrono::milliseconds reconnectDelay(const ReconnectPolicy& policy, int failures, double draw);

// A draw in [0, 1] from the process's random source.
double jitterDraw();

}  // namespace camclient::session
