// The pacing rules of the pipeline's render and audio loops as pure
// functions of their inputs, and the clock correction that keeps the
// pictures' device time in step with the wall clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace camclient::session {

// Milliseconds between pictures: 1000 / fps (whole ms), 66 when fps is 0.
int frameIntervalMs(int fps);

// How long the render loop sleeps after a picture, in ms (at least 0.01),
// with `waiting` pictures still queued; none (negative) when 30 or more wait.
// 10 to 19 waiting shortens the sleep by 5 ms.
double pacingSleepMs(int intervalMs, double correctionMs, std::size_t waiting);

// Stream time gained minus wall time passed since a reference point; within
// +-200 ms it is the correction, beyond that the reference is dropped and
// the next call sets a new one. The reference survives stops and starts.
class ClockCorrection {
 public:
  double correct(std::int64_t nowMs, std::uint64_t videoPositionMs);

 private:
  std::int64_t tickCorrectionTime_ = 0;  // 0 = no reference
  std::uint64_t tickCorrectionPosition_ = 0;
};

enum class AudioTiming { Play, Drop, Wait };

// An audio block of device time `blockMs` against the picture last handed
// out: played when it lies from 100 ms before to 600 ms after the picture,
// dropped when older, held back when further ahead.
AudioTiming audioTiming(std::uint64_t videoPositionMs, std::uint64_t blockMs);

// A monotonic clock in ms: the wall time the correction and the audio loop
// measure, immune to changes of the system clock.
std::int64_t steadyTimeMs();

}  // namespace camclient::session
