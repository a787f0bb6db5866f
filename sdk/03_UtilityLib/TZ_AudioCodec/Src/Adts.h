#pragma once
// The 7-byte ADTS header of AAC LC mono frames (no CRC).

#include <cstdint>
#include <optional>
#include <span>

namespace tz::audio {

constexpr int kAdtsHeaderSize = 7;

// Index (0..12) of an ADTS sampling rate, or none.
std::optional<int> adtsRateIndex(int sampleRate);

// Writes the header for the rate index and the whole frame's length.
void writeAdtsHeader(std::uint8_t* header, int rateIndex, int frameLength);

// The frame length a header at data declares, or none when data does not
// start with an ADTS sync word. data must hold at least 7 bytes.
std::optional<int> adtsFrameLength(std::span<const std::uint8_t> data);

}  // namespace tz::audio
