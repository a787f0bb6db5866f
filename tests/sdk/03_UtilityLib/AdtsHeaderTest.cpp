// The ADTS module the audio codec, the MP4 writer and both readers share:
// the rate table, the header for any channel count (mono is one channel),
// the decoder configuration and the sync word.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sdk/03_UtilityLib/Common/AdtsHeader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pins down the helpers that turn a sample rate into its ADTS index, write the frame header and
// the decoder configuration, and read the sync word and frame length back. The tests share no
// state and compare against literal bytes. Lookups and reads that fail give an empty optional.
TEST(AdtsHeader, RateIndexOfEachListedRate) {
  // The position in this list is the expected index, from 96000 at 0 to 7350 at 12.
  const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                       22050, 16000, 12000, 11025, 8000,  7350};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(tz::adtsRateIndex(rates[i]), i) << rates[i];
  EXPECT_EQ(tz::adtsRateIndex(0), std::nullopt);
  EXPECT_EQ(tz::adtsRateIndex(11000), std::nullopt);
  EXPECT_EQ(tz::adtsRateIndex(192000), std::nullopt);
  static_assert(*tz::adtsRateIndex(16000) == 8, "usable in constant expressions");
}

TEST(AdtsHeader, MonoHeaderBytes) {
  std::array<std::uint8_t, tz::kAdtsHeaderSize> header{};
  // The length 11 is split: 11 >> 3 gives 0x01, and its low bits 011 lead 0x7F.
  tz::writeAdtsHeader(header.data(), 11, 1, 11);
  EXPECT_EQ(Bytes(header.begin(), header.end()), (Bytes{0xFF, 0xF9, 0x6C, 0x40, 0x01, 0x7F, 0xFC}));
}

TEST(AdtsHeader, ChannelCountAndLongestFrame) {
  std::array<std::uint8_t, tz::kAdtsHeaderSize> header{};
  // Seven channels (111) spread over two bytes: the high bit ends 0x4D, the low two start 0xC3.
  tz::writeAdtsHeader(header.data(), 3, 7, tz::kMaxAdtsFrameLength);
  EXPECT_EQ(Bytes(header.begin(), header.end()), (Bytes{0xFF, 0xF9, 0x4D, 0xC3, 0xFF, 0xFF, 0xFC}));
  EXPECT_EQ(tz::adtsFrameLength(header), tz::kMaxAdtsFrameLength);
}

TEST(AdtsHeader, DecoderConfig) {
  std::uint8_t config[2] = {};
  // Five bits of object type 2, four of index 4 and four of channel count 2 make 0x12 0x10.
  tz::writeAacDecoderConfig(config, 4, 2);  // 44100 Hz stereo
  EXPECT_EQ(config[0], 0x12);
  EXPECT_EQ(config[1], 0x10);
}

TEST(AdtsHeader, SyncWordAndFrameLength) {
  const Bytes noCrc{0xFF, 0xF9, 0x6C, 0x40, 0x01, 0x7F, 0xFC};
  const Bytes withCrc{0xFF, 0xF1, 0x6C, 0x40, 0x01, 0x7F, 0xFC};
  EXPECT_TRUE(tz::startsWithAdtsSyncWord(noCrc));
  EXPECT_TRUE(tz::startsWithAdtsSyncWord(withCrc));
  EXPECT_TRUE(tz::startsWithAdtsSyncWord(Bytes{0xFF, 0xF1}));
  EXPECT_FALSE(tz::startsWithAdtsSyncWord(Bytes{0xFF}));
  // The two layer bits must be zero, and 0xFB sets one.
  EXPECT_FALSE(tz::startsWithAdtsSyncWord(Bytes{0xFF, 0xFB})) << "layer 1";
  EXPECT_FALSE(tz::startsWithAdtsSyncWord(Bytes{0xFE, 0xF1}));
  EXPECT_EQ(tz::adtsFrameLength(noCrc), 11);
  EXPECT_EQ(tz::adtsFrameLength(withCrc), 11);
  // Six bytes already contain the length field, yet a full header is required.
  EXPECT_EQ(tz::adtsFrameLength(std::span(noCrc).first(6)), std::nullopt)
      << "shorter than a header";
  EXPECT_EQ(tz::adtsFrameLength(Bytes{0x00, 0xF9, 0x6C, 0x40, 0x01, 0x7F, 0xFC}), std::nullopt);
}

}  // namespace
