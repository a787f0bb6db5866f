/*
 * Codes and expands A-law samples by table lookup. Both tables are filled from the G711 functions
 * on first use and shared by the single-sample and buffer functions.
 */
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/AlawCodec.h"

#include <array>
#include <cstring>

#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/G726/G711.h"

namespace tz::audio {
namespace {

// A-law codes of the magnitudes, indexed by magnitude >> 4 (A-law's finest
// step is 16 in 16-bit units, so the code depends on those bits only).
struct Tables {
  std::array<std::uint8_t, 2048> encode{};
  std::array<std::int16_t, 256> decode{};
};

const Tables& tables() {
  // A static local is initialised once, even when several threads get here together.
  static const Tables t = [] {
    Tables built;
    for (int i = 0; i < 2048; ++i)
      built.encode[static_cast<size_t>(i)] = g711::linearToAlaw(i << 4);
    for (int c = 0; c < 256; ++c) {
      built.decode[static_cast<size_t>(c)] =
          static_cast<std::int16_t>(g711::alawToLinear(static_cast<std::uint8_t>(c)));
    }
    return built;
  }();
  return t;
}

}  // namespace

std::uint8_t alawEncodeSample(std::int16_t sample) {
  // Negating -32768 would give index 2048, one past the table's end; 32767 gives the last index,
  // 2047.
  const int magnitude = sample >= 0 ? sample : (sample == -32768 ? 32767 : -sample);
  const std::uint8_t code = tables().encode[static_cast<size_t>(magnitude >> 4)];
  // For -16 the magnitude's index is 1 and its code 0xD4; clearing the top bit gives 0x54.
  return sample < 0 ? static_cast<std::uint8_t>(code & 0x7F) : code;
}

std::int16_t alawDecodeSample(std::uint8_t code) { return tables().decode[code]; }

// The loop runs on the output size, so pcm must hold two bytes for each output byte.
void alawEncode(std::span<const std::uint8_t> pcm, std::span<std::uint8_t> output) {
  for (size_t i = 0; i < output.size(); ++i) {
    std::int16_t s;
    // memcpy allows pcm to start at an odd address; samples are in the host's byte order.
    std::memcpy(&s, pcm.data() + 2 * i, 2);
    output[i] = alawEncodeSample(s);
  }
}

void alawDecode(std::span<const std::uint8_t> input, std::span<std::uint8_t> pcm) {
  const Tables& t = tables();
  for (size_t i = 0; i < input.size(); ++i) std::memcpy(pcm.data() + 2 * i, &t.decode[input[i]], 2);
}

}  // namespace tz::audio
