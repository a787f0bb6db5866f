/*
 * Computes A-law and mu-law codes by arithmetic. Encoding finds the segment of the scaled
 * magnitude, keeps four bits below its leading part and inverts bits with a mask that also carries
 * the sign; decoding undoes the mask and rebuilds a value inside the same step.
 */
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/G726/G711.h"

#include <array>
#include <cstddef>

namespace tz::g711 {
namespace {

constexpr int kQuantMask = 0x0F;
constexpr int kSegShift = 4;
constexpr int kSegMask = 0x70;
constexpr int kSignBit = 0x80;
constexpr int kUlawBias = 0x84;
constexpr int kUlawClip = 8159;

constexpr std::array<int, 8> kAlawSegmentEnds{0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr std::array<int, 8> kUlawSegmentEnds{0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};

int segmentOf(int value, const std::array<int, 8>& ends) {
  for (int i = 0; i < 8; ++i) {
    if (value <= ends[static_cast<std::size_t>(i)]) return i;
  }
  // 8 means beyond the last segment; the callers then use the full-scale code.
  return 8;
}

}  // namespace

std::uint8_t linearToAlaw(int sample) {
  int value = sample >> 3;
  int mask;
  if (value >= 0) {
    mask = 0xD5;  // sign bit set
  } else {
    mask = 0x55;
    // Maps -1 to 0 and -4096 to 4095, so every negative 16-bit sample stays within the last
    // segment.
    value = -value - 1;
  }
  int segment = segmentOf(value, kAlawSegmentEnds);
  if (segment >= 8) return static_cast<std::uint8_t>(0x7F ^ mask);
  int code = segment << kSegShift;
  // Segments 0 and 1 share one step size, hence the same shift. Sample 1000 scales to 125, lies in
  // segment 2 and gives 0x2F, sent as 0xFA.
  code |= segment < 2 ? (value >> 1) & kQuantMask : (value >> segment) & kQuantMask;
  return static_cast<std::uint8_t>(code ^ mask);
}

int alawToLinear(std::uint8_t code) {
  int a = code ^ 0x55;
  int t = (a & kQuantMask) << 4;
  int segment = (a & kSegMask) >> kSegShift;
  switch (segment) {
    case 0:
      // Half of the 16-unit step, which puts the result mid-step.
      t += 8;
      break;
    case 1:
      t += 0x108;
      break;
    default:
      // 0xFA unmasks to segment 2 with low bits 15: (240 + 264) << 1 = 1008, close to the original
      // 1000.
      t = (t + 0x108) << (segment - 1);
  }
  return (a & kSignBit) ? t : -t;
}

std::uint8_t linearToUlaw(int sample) {
  int value = sample >> 2;
  int mask;
  if (value < 0) {
    value = -value;
    mask = 0x7F;
  } else {
    mask = 0xFF;
  }
  if (value > kUlawClip) value = kUlawClip;
  value += kUlawBias >> 2;
  int segment = segmentOf(value, kUlawSegmentEnds);
  // Reached at full scale: the clipped 8159 plus the bias of 33 is 8192, just past the last end,
  // so 32767 gives 0x80.
  if (segment >= 8) return static_cast<std::uint8_t>(0x7F ^ mask);
  int code = (segment << 4) | ((value >> (segment + 1)) & 0x0F);
  return static_cast<std::uint8_t>(code ^ mask);
}

int ulawToLinear(std::uint8_t code) {
  int u = ~code & 0xFF;
  int t = ((u & kQuantMask) << 3) + kUlawBias;
  t <<= (u & kSegMask) >> kSegShift;
  // The code was inverted above, so a set sign bit means negative here; 0xFF gives 132 - 132 = 0.
  return (u & kSignBit) ? (kUlawBias - t) : (t - kUlawBias);
}

}  // namespace tz::g711
