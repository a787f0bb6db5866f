// Colours from 24-bit 0xRRGGBB (or 32-bit 0xAARRGGBB) values, and the
// application's house colours.
#pragma once

#include <QColor>
#include <cstdint>

namespace camclient::app {

struct NSColorHex {
  // 0xRRGGBB with alpha 1.0; bits above the low 24 are ignored.
  static QColor colorWithRGB(std::uint32_t rgb);
  static QColor colorWithRGB_alpha(std::uint32_t rgb, double alpha);
  // 0xAARRGGBB.
  static QColor colorWithRGBA(std::uint32_t argb);
  // The accent colour 0x2979FF.
  static QColor mainColor();
  static QColor mainColorWithAlpha(double alpha);
};

// House colours shared by the screens.
namespace HouseColor {
inline constexpr std::uint32_t kAccent = 0x2979FF;
inline constexpr std::uint32_t kDarkText = 0x263238;
inline constexpr std::uint32_t kInactive = 0x95A5AD;
inline constexpr std::uint32_t kSeparator = 0xCFD8DC;
inline constexpr std::uint32_t kToolBar = 0x393E40;
inline constexpr std::uint32_t kRecording = 0xFF5252;
}  // namespace HouseColor

}  // namespace camclient::app
