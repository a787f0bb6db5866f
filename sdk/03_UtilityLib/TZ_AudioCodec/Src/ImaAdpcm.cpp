/*
 * Converts between 16-bit PCM and 4-bit IMA ADPCM codes. A Predictor holds the last reconstructed
 * value and an index into the step table; the encoder runs each code it makes through the same
 * apply that decoding uses, so both sides follow one path. Codes must be handled in order, high
 * nibble first.
 */
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/ImaAdpcm.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace tz::audio {
namespace {

constexpr std::array<int, 89> kStepTable{
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int, 8> kIndexAdjust{-1, -1, -1, -1, 2, 4, 6, 8};

struct Predictor {
  int value = 0;
  int index = 0;

  // Applies one 4-bit code (magnitude and sign bit 8) and returns the sample.
  int apply(int code) {
    const int step = kStepTable[static_cast<size_t>(index)];
    const int magnitude = code & 7;
    // The step / 8 term places the result mid-interval. Dividing the whole product by 4 fixes the
    // rounding, which must be the same in both directions.
    const int delta = (magnitude * step) / 4 + step / 8;
    value = std::clamp((code & 8) ? value - delta : value + delta, -32768, 32767);
    index = std::clamp(index + kIndexAdjust[static_cast<size_t>(magnitude)], 0, 88);
    return value;
  }

  int encode(int sample) {
    const int step = kStepTable[static_cast<size_t>(index)];
    const int diff = sample - value;
    // From the start, with step 7, a sample of 100 gives 400 / 7 = 57, capped to code 7; apply
    // then moves value to 12 and index to 8, where the step is 16.
    const int code = std::min(std::abs(diff) * 4 / step, 7) | (diff < 0 ? 8 : 0);
    apply(code);
    return code;
  }
};

int sampleAt(std::span<const std::uint8_t> pcm, size_t i) {
  std::int16_t s;
  std::memcpy(&s, pcm.data() + 2 * i, 2);
  return s;
}

}  // namespace

void imaEncode(std::span<const std::uint8_t> pcm, std::span<std::uint8_t> output) {
  Predictor p;
  // The output size sets the sample count, so pcm needs 4 bytes for each output byte.
  for (size_t i = 0; i < output.size(); ++i) {
    const int high = p.encode(sampleAt(pcm, 2 * i));
    const int low = p.encode(sampleAt(pcm, 2 * i + 1));
    output[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
}

void imaDecode(std::span<const std::uint8_t> input, std::span<std::uint8_t> pcm) {
  Predictor p;
  for (size_t i = 0; i < input.size(); ++i) {
    for (int half = 0; half < 2; ++half) {
      const int nibble = half == 0 ? input[i] >> 4 : input[i] & 0x0F;
      const std::int16_t s = static_cast<std::int16_t>(p.apply(nibble));
      std::memcpy(pcm.data() + 4 * i + 2 * half, &s, 2);
    }
  }
}

}  // namespace tz::audio
