#pragma once
// The 7-byte ADTS header (no CRC) in front of AAC LC frames, and the 2-byte
// decoder configuration that stands for it in an MP4 file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tz {

inline constexpr int kAdtsHeaderSize = 7;
// The 13-bit frame length field of the header bounds a whole ADTS frame.
inline constexpr int kMaxAdtsFrameLength = 0x1FFF;

// The sampling rates an ADTS header can name, by their index.
inline constexpr std::array<int, 13> kAdtsSampleRates{
    96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// Index (0..12) of an ADTS sampling rate, or none.
constexpr std::optional<int> adtsRateIndex(int sampleRate) {
  for (std::size_t i = 0; i < kAdtsSampleRates.size(); ++i) {
    if (kAdtsSampleRates[i] == sampleRate) return static_cast<int>(i);
  }
  return std::nullopt;
}

// Writes the header of one AAC LC raw data block: FF F9 (MPEG-2, layer 0,
// no CRC), profile LC with the rate index, the channel configuration, the
// frame length (header included), buffer fullness 0x7FF.
void writeAdtsHeader(std::uint8_t* header, int rateIndex, int channels, int frameLength);

// The 2-byte AAC LC decoder configuration (AudioSpecificConfig).
void writeAacDecoderConfig(std::uint8_t* out, int rateIndex, int channels);

// Whether data starts with the ADTS sync word (twelve 1 bits, then any ID
// bit and layer 0).
bool startsWithAdtsSyncWord(std::span<const std::uint8_t> data);

// The frame length a header at the start of data declares, or none when
// data is shorter than a header or does not start with the sync word.
std::optional<int> adtsFrameLength(std::span<const std::uint8_t> data);

}  // namespace tz
