/*
 * Packs AAC stream parameters into the bit fields of an ADTS header or a decoder configuration;
 * adtsRateIndex supplies the rate index both writers take.
 */
#include "sdk/media/AdtsHeader.h"

namespace tz::media {

int adtsRateIndex(int sampleRate) {
  static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};
  for (int i = 0; i < static_cast<int>(sizeof kRates / sizeof kRates[0]); ++i) {
    if (kRates[i] == sampleRate) return i;
  }
  return -1;
}

void writeAdtsHeader(uint8_t* out, int rateIndex, int channels, int frameLength) {
  out[0] = 0xFF;
  out[1] = 0xF9;  // MPEG-2, layer 0, no CRC
  out[2] = static_cast<uint8_t>(0x40 | ((rateIndex & 0xF) << 2) | ((channels >> 2) & 1));
  out[3] = static_cast<uint8_t>(((channels & 3) << 6) | ((frameLength >> 11) & 3));
  // The 13-bit length is split 2, 8 and 3 bits: 371 gives 0, 0x2E and 3, so out[5] is 0x7F.
  out[4] = static_cast<uint8_t>(frameLength >> 3);
  out[5] = static_cast<uint8_t>(((frameLength << 5) | 0x1F) & 0xFF);
  out[6] = 0xFC;
}

void writeAacDecoderConfig(uint8_t* out, int rateIndex, int channels) {
  // 44100 Hz (index 4) in stereo gives 12 10.
  out[0] = static_cast<uint8_t>(0x10 | ((rateIndex & 0xF) >> 1));
  out[1] = static_cast<uint8_t>(((rateIndex & 1) << 7) | ((channels & 0xF) << 3));
}

}  // namespace tz::media
