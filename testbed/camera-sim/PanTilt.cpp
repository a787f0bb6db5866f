/*
 * Turns the first byte of a PTZ payload into a one-step change of position and reports where the
 * head then stands. Later bytes are not looked at.
 */
#include "testbed/camera-sim/PanTilt.h"

#include <algorithm>

namespace camsim {

namespace {

// The command byte of the PTZ payload.
enum : uint8_t { kStop = 0, kUp = 1, kDown = 2, kLeft = 3, kRight = 4 };

// At the end of the range the position stays put: 50 + 1 is clamped to 50, and apply() still
// reports the move.
int step(int value, int by) { return std::clamp(value + by, -PanTilt::kRange, PanTilt::kRange); }

}  // namespace

std::optional<PanTilt::Move> PanTilt::apply(std::span<const uint8_t> payload) {
  if (payload.empty()) return std::nullopt;
  std::string_view direction;
  switch (payload[0]) {
    case kStop:
      direction = "stop";
      break;
    case kUp:
      direction = "up", tilt_ = step(tilt_, 1);
      break;
    case kDown:
      direction = "down", tilt_ = step(tilt_, -1);
      break;
    case kLeft:
      direction = "left", pan_ = step(pan_, -1);
      break;
    case kRight:
      direction = "right", pan_ = step(pan_, 1);
      break;
    default:
      return std::nullopt;
  }
  return Move{direction, pan_, tilt_};
}

}  // namespace camsim
