#pragma once
#include <cstdint>

namespace tz::media {

inline constexpr int kAdtsHeaderSize = 7;
// The 13-bit frame length field of the header bounds a whole ADTS frame.
inline constexpr int kMaxAdtsFrameLength = 0x1FFF;

// Index of a sampling rate among the 13 ADTS rates (96000 down to 7350 Hz),
// or -1 when the rate is not one of them.
int adtsRateIndex(int sampleRate);

// Writes the 7-byte ADTS header without CRC for one AAC LC raw data block:
// FF F9, profile LC with the rate index, the channel configuration, the
// frame length (header included), buffer fullness 0x7FF.
void writeAdtsHeader(uint8_t* out, int rateIndex, int channels, int frameLength);

// The 2-byte AAC LC decoder configuration (AudioSpecificConfig).
void writeAacDecoderConfig(uint8_t* out, int rateIndex, int channels);

}  // namespace tz::media
