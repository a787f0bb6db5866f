#pragma once
// IMA ADPCM with 4 bits per sample. Every call is a self-contained block:
// prediction and step index start at 0.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tz::audio {

// Codes 2 x output.size() samples; the high nibble of each byte holds the
// earlier sample. input must hold at least that many samples.
void imaEncode(std::span<const std::uint8_t> pcm, std::span<std::uint8_t> output);

// Decodes every nibble (high first) of input into 2 x input.size() samples.
void imaDecode(std::span<const std::uint8_t> input, std::span<std::uint8_t> pcm);

}  // namespace tz::audio
