// The simulated camera's pan-tilt head: each PTZ command (272) moves it one
// step in its direction, within the head's range, so that a test can tell
// from the camera's output which camera was steered and where to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace camsim {

class PanTilt {
 public:
  // Steps either way from the centre.
  static constexpr int kRange = 50;

  struct Move {
    std::string_view direction;  // "up", "down", "left", "right", "stop"
    int pan = 0;                 // position after the move
    int tilt = 0;
  };

  // Applies one PTZ payload (command byte, then its parameter); nothing for
  // an empty payload or a command the head does not know.
  std::optional<Move> apply(std::span<const uint8_t> payload);

  int pan() const { return pan_; }
  int tilt() const { return tilt_; }

 private:
  int pan_ = 0;
  int tilt_ = 0;
};

}  // namespace camsim
