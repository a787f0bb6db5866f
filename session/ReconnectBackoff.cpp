/*
 * Computes reconnect delays by doubling and jitter, and supplies the random draw from one
 * generator that threads share behind a mutex.
 */
#include "session/ReconnectBackoff.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace camclient::session {

std::chrono::milliseconds reconnectDelay(const ReconnectPolicy& policy, int failures, double draw) {
  // At most 30 doublings: with the default policy 4 failures give 1300 * 8 = 10400 ms, and 7 give
  // 83200, cut to 60000.
  const int steps = std::clamp(failures, 1, 31) - 1;
  const double cap = static_cast<double>(policy.cap.count());
  const double base =
      std::min(cap, static_cast<double>(policy.first.count()) * static_cast<double>(1LL << steps));
  const double scaled = base * (1.0 + policy.jitter * (2.0 * std::clamp(draw, 0.0, 1.0) - 1.0));
  const double floor = static_cast<double>(policy.first.count()) / 2.0;
  // The inner min keeps the lower bound from exceeding the cap, which std::clamp requires.
  return std::chrono::milliseconds(
      static_cast<int64_t>(std::clamp(scaled, std::min(floor, cap), cap)));
}

double jitterDraw() {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  std::lock_guard lock(mutex);
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

}  // namespace camclient::session
