/*
 * Finds the ADTS index of a sampling rate, writes one-channel AAC headers with it, and reads the
 * frame length back from such headers.
 */
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/Adts.h"

#include <array>

namespace tz::audio {
namespace {

// The position of a rate is the index stored in the header, so the order must not change.
constexpr std::array<int, 13> kAdtsRates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                         22050, 16000, 12000, 11025, 8000,  7350};

}  // namespace

std::optional<int> adtsRateIndex(int sampleRate) {
    for (size_t i = 0; i < kAdtsRates.size(); ++i) {
        if (kAdtsRates[i] == sampleRate) return static_cast<int>(i);
    }
    return std::nullopt;
}

void writeAdtsHeader(std::uint8_t* header, int rateIndex, int frameLength) {
    header[0] = 0xFF;
    header[1] = 0xF9;  // MPEG-2, layer 0, no CRC
    // The sum works as an OR, since the shifted index is at most 0x3C and never reaches bit 6.
    header[2] = static_cast<std::uint8_t>(0x40 + ((rateIndex & 0x0F) << 2));  // AAC LC
    header[3] = static_cast<std::uint8_t>(0x40 + ((frameLength >> 11) & 0x03));  // one channel
    header[4] = static_cast<std::uint8_t>(frameLength >> 3);
    header[5] = static_cast<std::uint8_t>(((frameLength << 5) | 0x1F) & 0xFF);
    header[6] = 0xFC;  // buffer fullness 0x7FF, one raw data block
}

std::optional<int> adtsFrameLength(std::span<const std::uint8_t> data) {
    // The size test comes first because the bytes up to data[5] are read below.
    if (data.size() < kAdtsHeaderSize || data[0] != 0xFF || (data[1] & 0xF6) != 0xF0) {
        return std::nullopt;
    }
    // Bytes 3 to 5 of 0x40 0x25 0x9F give 0 + 296 + 4 = 300.
    return ((data[3] & 0x03) << 11) | (data[4] << 3) | (data[5] >> 5);
}

}  // namespace tz::audio
