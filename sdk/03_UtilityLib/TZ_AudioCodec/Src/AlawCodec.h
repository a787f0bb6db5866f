#pragma once
// G.711 A-law of the audio codec object. Encoding codes a negative sample by
// its magnitude with the sign bit cleared (so -16 gives 0x54 where the
// classic encoder gives 0x55); -32768 is coded as -32767. Decoding is the
// standard expansion.

#include <cstdint>
#include <span>

namespace tz::audio {

std::uint8_t alawEncodeSample(std::int16_t sample);
std::int16_t alawDecodeSample(std::uint8_t code);

// output.size() samples of pcm to one code each.
void alawEncode(std::span<const std::uint8_t> pcm, std::span<std::uint8_t> output);
// Every code of input to one 16-bit sample of pcm.
void alawDecode(std::span<const std::uint8_t> input, std::span<std::uint8_t> pcm);

}  // namespace tz::audio
