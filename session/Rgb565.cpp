/*
 * Widens 16-bit 5-6-5 colours to three bytes each; the picture function tests its sizes first,
 * then sends the pixels one by one through the single-value conversion.
 */
#include "session/Rgb565.h"

namespace camclient::session {

std::array<std::uint8_t, 3> rgb565ToRgb24(std::uint16_t value) {
  // White, 0xFFFF, becomes F8 FC F8 rather than three times FF.
  return {static_cast<std::uint8_t>((value >> 8) & 0xF8),
          static_cast<std::uint8_t>((value >> 3) & 0xFC),
          static_cast<std::uint8_t>((value << 3) & 0xFF)};
}

bool rgb565PictureToRgb24(std::span<const std::uint8_t> rgb565, std::span<std::uint8_t> rgb24,
                          int width, int height) {
  if (width <= 0 || height <= 0) return false;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (rgb565.size() < pixels * 2 || rgb24.size() < pixels * 3) return false;
  for (std::size_t i = 0; i < pixels; ++i) {
    // Low byte first: bytes 00 F8 make 0xF800, pure red.
    const auto value = static_cast<std::uint16_t>(rgb565[2 * i] | (rgb565[2 * i + 1] << 8));
    const auto rgb = rgb565ToRgb24(value);
    rgb24[3 * i] = rgb[0];
    rgb24[3 * i + 1] = rgb[1];
    rgb24[3 * i + 2] = rgb[2];
  }
  return true;
}

}  // namespace camclient::session
