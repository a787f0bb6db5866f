// RGB565 to RGB24: one 16-bit value gives R = (v >> 8) & 0xF8,
// G = (v >> 3) & 0xFC, B = (v << 3) & 0xFF (the low bits stay 0).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace camclient::session {

std::array<std::uint8_t, 3> rgb565ToRgb24(std::uint16_t value);

// Converts width x height little-endian RGB565 values (rows of width x 2
// bytes) into rows of width x 3 bytes. False, with nothing written, when a
// size is not positive or either buffer is too small.
bool rgb565PictureToRgb24(std::span<const std::uint8_t> rgb565, std::span<std::uint8_t> rgb24,
                          int width, int height);

}  // namespace camclient::session
