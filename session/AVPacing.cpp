/*
 * Computes picture sleeps and audio decisions from times and queue lengths; only ClockCorrection
 * keeps state between calls.
 */
#include "session/AVPacing.h"

#include <algorithm>
#include <chrono>

namespace camclient::session {
namespace {

constexpr int kIntervalWithoutRate = 66;
constexpr double kCorrectionLimitMs = 200;
constexpr double kMinimumSleepMs = 0.01;

}  // namespace

int frameIntervalMs(int fps) { return fps != 0 ? 1000 / fps : kIntervalWithoutRate; }

double pacingSleepMs(int intervalMs, double correctionMs, std::size_t waiting) {
  if (waiting >= 30) return -1;
  // With an interval of 40 ms, a correction of -10 and 15 pictures waiting, the sleep is 40 - 10 -
  // 5 = 25 ms.
  double duration = intervalMs + correctionMs;
  if (waiting >= 10 && waiting <= 19) duration -= 5;
  return std::max(duration, kMinimumSleepMs);
}

double ClockCorrection::correct(std::int64_t nowMs, std::uint64_t videoPositionMs) {
  if (tickCorrectionTime_ == 0) {
    tickCorrectionTime_ = nowMs;
    tickCorrectionPosition_ = videoPositionMs;
    return 0;
  }
  // The unsigned difference is read as signed, so a position that went back gives a negative gain.
  // With 1040 ms gained in 1000 ms the result is 40, which lengthens the sleep.
  const double gained =
      static_cast<double>(static_cast<std::int64_t>(videoPositionMs - tickCorrectionPosition_));
  const double passed = static_cast<double>(nowMs - tickCorrectionTime_);
  const double c = gained - passed;
  if (c >= -kCorrectionLimitMs && c <= kCorrectionLimitMs) return c;
  tickCorrectionTime_ = 0;
  return 0;
}

AudioTiming audioTiming(std::uint64_t videoPositionMs, std::uint64_t blockMs) {
  // Positive when the block is older than the picture: -600 to 100 plays, 101 drops, -601 waits.
  const auto d = static_cast<std::int64_t>(videoPositionMs - blockMs);
  if (d <= -601) return AudioTiming::Wait;
  if (d <= 100) return AudioTiming::Play;
  return AudioTiming::Drop;
}

std::int64_t steadyTimeMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace camclient::session
