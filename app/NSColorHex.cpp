/*
 * Splits a packed integer into byte-sized channels by shifting and builds a QColor from them.
 */
#include "app/NSColorHex.h"

namespace camclient::app {
namespace {

// Each component is the byte divided by 255 in single precision.
float component(std::uint32_t value, int shift) {
  // For 0x2979FF and shift 16 this is 0x29 = 41, and 41 / 255 is about 0.161.
  return static_cast<float>((value >> shift) & 0xFFu) / 255.0f;
}

}  // namespace

QColor NSColorHex::colorWithRGB(std::uint32_t rgb) { return colorWithRGB_alpha(rgb, 1.0); }

QColor NSColorHex::colorWithRGB_alpha(std::uint32_t rgb, double alpha) {
  return QColor::fromRgbF(component(rgb, 16), component(rgb, 8), component(rgb, 0),
                          static_cast<float>(alpha));
}

QColor NSColorHex::colorWithRGBA(std::uint32_t argb) {
  // The top byte is the alpha here, so a plain 0xRRGGBB value gives a fully transparent colour.
  return QColor::fromRgbF(component(argb, 16), component(argb, 8), component(argb, 0),
                          component(argb, 24));
}

QColor NSColorHex::mainColor() { return colorWithRGB(HouseColor::kAccent); }

QColor NSColorHex::mainColorWithAlpha(double alpha) {
  return colorWithRGB_alpha(HouseColor::kAccent, alpha);
}

}  // namespace camclient::app
