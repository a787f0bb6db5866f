/*
 * Packs and unpacks the bit fields of ADTS headers, and packs the two-byte AAC decoder
 * configuration.
 */
#include "sdk/03_UtilityLib/Common/AdtsHeader.h"

namespace tz {

void writeAdtsHeader(std::uint8_t* header, int rateIndex, int channels, int frameLength) {
  header[0] = 0xFF;
  header[1] = 0xF9;  // MPEG-2, layer 0, no CRC
  header[2] = static_cast<std::uint8_t>(0x40 | ((rateIndex & 0xF) << 2) | ((channels >> 2) & 1));
  // The 13-bit length spans three bytes: 300 gives 0 in the low bits here, 0x25 in header[4] and
  // 0x9F in header[5].
  header[3] = static_cast<std::uint8_t>(((channels & 3) << 6) | ((frameLength >> 11) & 3));
  header[4] = static_cast<std::uint8_t>(frameLength >> 3);
  header[5] = static_cast<std::uint8_t>(((frameLength << 5) | 0x1F) & 0xFF);
  header[6] = 0xFC;  // buffer fullness 0x7FF, one raw data block
}

void writeAacDecoderConfig(std::uint8_t* out, int rateIndex, int channels) {
  // Rate index 8 with one channel gives 0x14 0x08.
  out[0] = static_cast<std::uint8_t>(0x10 | ((rateIndex & 0xF) >> 1));
  out[1] = static_cast<std::uint8_t>(((rateIndex & 1) << 7) | ((channels & 0xF) << 3));
}

bool startsWithAdtsSyncWord(std::span<const std::uint8_t> data) {
  // The mask skips the ID and no-CRC bits, so F0, F1, F8 and F9 all pass.
  return data.size() >= 2 && data[0] == 0xFF && (data[1] & 0xF6) == 0xF0;
}

std::optional<int> adtsFrameLength(std::span<const std::uint8_t> data) {
  if (data.size() < kAdtsHeaderSize || !startsWithAdtsSyncWord(data)) return std::nullopt;
  return ((data[3] & 0x03) << 11) | (data[4] << 3) | (data[5] >> 5);
}

}  // namespace tz
