// YUV 4:2:0 to RGB24 and RGB565: the exact values of the conversion
// formulas at their edges, capacity checks, and odd sizes.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <thread>
#include <vector>

#include "sdk/03_UtilityLib/TZ_VideoCodec/TZ_VideoCodec.h"

namespace {

// A 2 x 2 I420 picture of one colour.
std::vector<std::uint8_t> flatPicture(std::uint8_t y, std::uint8_t u, std::uint8_t v) {
  // One luma byte per pixel comes first, then the single U and V that the four pixels share. That
  // is 2 * 2 * 3 / 2 = 6 bytes, the length the RGB24 test passes along with it.
  return {y, y, y, y, u, v};
}

// One input colour and the three bytes it must turn into, in memory order: a high V drives the
// first byte to 255 and a high U the last, so the order is red, green, blue.
struct Rgb24Case {
  std::uint8_t y, u, v;
  std::array<std::uint8_t, 3> rgb;
};

TEST(YuvToRgb24, EdgeValuesOfTheStudioRangeFormula) {
  // The values fit 1.164 * (Y - 16) plus chroma terms, cut down to a whole number and clamped to
  // 0..255. Y 235 gives 219 * 1.164 = 254.9 and so 254, while 236 gives 256.08 and is clamped to
  // 255. Y 0 would be negative and becomes 0.
  const Rgb24Case cases[] = {
      {16, 128, 128, {0, 0, 0}},        {235, 128, 128, {254, 254, 254}},
      {236, 128, 128, {255, 255, 255}}, {0, 128, 128, {0, 0, 0}},
      {255, 128, 128, {255, 255, 255}}, {128, 128, 255, {255, 27, 130}},
      {128, 255, 128, {130, 80, 255}},
  };
  for (const Rgb24Case& c : cases) {
    // The casts to int matter because a uint8_t would be streamed as a character instead of a
    // number.
    SCOPED_TRACE(testing::Message() << "Y " << int(c.y) << " U " << int(c.u) << " V " << int(c.v));
    std::vector<std::uint8_t> picture = flatPicture(c.y, c.u, c.v);
    std::vector<std::uint8_t> rgb(12);
    // In and out: the capacity of the output before the call, the bytes written after it.
    std::int64_t length = 12;
    ASSERT_EQ(TZ_VideoCodec_YUV420ToRGB24(picture.data(), 6, rgb.data(), &length, 2, 2), 1);
    EXPECT_EQ(length, 12);
    // The picture has one chroma pair, so its four pixels must come out the same.
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(rgb[static_cast<size_t>(p * 3)], c.rgb[0]);
      EXPECT_EQ(rgb[static_cast<size_t>(p * 3 + 1)], c.rgb[1]);
      EXPECT_EQ(rgb[static_cast<size_t>(p * 3 + 2)], c.rgb[2]);
    }
  }
}

// Each 2 x 2 block takes its own chroma pair; rows are not padded.
TEST(YuvToRgb24, ChromaIsSharedPerBlockAndRowsArePacked) {
  // 4 x 2: left block neutral grey, right block strong red chroma.
  std::vector<std::uint8_t> picture{128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 255};
  // Of the 12 input bytes the first 8 are Y, then come U 128, 128 and V 128, 255. The two blocks
  // therefore differ in V alone.
  std::vector<std::uint8_t> rgb(24);
  std::int64_t length = 24;
  ASSERT_EQ(TZ_VideoCodec_YUV420ToRGB24(picture.data(), 12, rgb.data(), &length, 4, 2), 1);
  // Neutral chroma leaves (128 - 16) * 1.164 = 130.4, cut to 130, in each channel; the red is the
  // V 255 case of the test above.
  const std::array<std::uint8_t, 3> grey{130, 130, 130}, red{255, 27, 130};
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 4; ++col) {
      const auto& want = col < 2 ? grey : red;
      // A row takes exactly 4 * 3 = 12 bytes. Rows aligned to 16 bytes, say, would put the second
      // row in the wrong place and fail here.
      const size_t at = static_cast<size_t>(row * 12 + col * 3);
      EXPECT_EQ(rgb[at], want[0]) << row << "," << col;
      EXPECT_EQ(rgb[at + 1], want[1]) << row << "," << col;
      EXPECT_EQ(rgb[at + 2], want[2]) << row << "," << col;
    }
  }
}

TEST(YuvToRgb24, CapacityAndArgumentChecks) {
  const int w = 16, h = 8;
  std::vector<std::uint8_t> picture(w * h * 3 / 2, 128);
  // The fill differs from 130, the value this grey picture converts to, so a write by the refused
  // call would show.
  std::vector<std::uint8_t> rgb(w * h * 3, 0x33);
  // One byte less than the 384 the picture needs.
  std::int64_t length = w * h * 3 - 1;
  // A too small output has its own answer, -1, and sets the length to 0; bad arguments give 0.
  EXPECT_EQ(TZ_VideoCodec_YUV420ToRGB24(picture.data(), 192, rgb.data(), &length, w, h), -1);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(std::all_of(rgb.begin(), rgb.end(), [](std::uint8_t b) { return b == 0x33; }));
  // The refused call has zeroed the length, so the capacity must be set again before the next one.
  length = w * h * 3;
  EXPECT_EQ(TZ_VideoCodec_YUV420ToRGB24(picture.data(), 192, rgb.data(), &length, w, h), 1);
  EXPECT_EQ(length, w * h * 3);

  // Each call below spoils one argument and keeps the others valid, so the 0 can be traced to that
  // argument.
  length = w * h * 3;
  EXPECT_EQ(TZ_VideoCodec_YUV420ToRGB24(nullptr, 192, rgb.data(), &length, w, h), 0);
  EXPECT_EQ(TZ_VideoCodec_YUV420ToRGB24(picture.data(), 0, rgb.data(), &length, w, h), 0);
  EXPECT_EQ(TZ_VideoCodec_YUV420ToRGB24(picture.data(), 192, nullptr, &length, w, h), 0);
  EXPECT_EQ(TZ_VideoCodec_YUV420ToRGB24(picture.data(), 192, rgb.data(), nullptr, w, h), 0);
  EXPECT_EQ(TZ_VideoCodec_YUV420ToRGB24(picture.data(), 192, rgb.data(), &length, 0, h), 0);
  // A picture shorter than its size says is refused instead of read past.
  EXPECT_EQ(TZ_VideoCodec_YUV420ToRGB24(picture.data(), 191, rgb.data(), &length, w, h), 0);
}

// Odd sizes use chroma planes of (size + 1) / 2 and touch nothing outside
// the picture or the output (exactly sized buffers under the sanitizer).
TEST(YuvToRgb, OddSizesStayInsideTheirBuffers) {
  const int w = 5, h = 3;
  // Each chroma plane is 3 x 2, so the picture takes 15 + 6 + 6 = 27 bytes. The even-size formula
  // w * h * 3 / 2 would give 22 and leave the planes short.
  const size_t pictureSize = w * h + 2 * 3 * 2;
  std::vector<std::uint8_t> picture(pictureSize, 128);
  std::vector<std::uint8_t> rgb24(w * h * 3);
  std::int64_t length = static_cast<std::int64_t>(rgb24.size());
  ASSERT_EQ(TZ_VideoCodec_YUV420ToRGB24(picture.data(), static_cast<std::int64_t>(pictureSize),
                                        rgb24.data(), &length, w, h),
            1);
  // The output starts as zeros, so a last column or row that was skipped would fail this check
  // too.
  EXPECT_TRUE(std::all_of(rgb24.begin(), rgb24.end(), [](std::uint8_t b) { return b == 130; }));

  // The RGB565 conversion takes a codec handle, which the RGB24 one does not need. It is also
  // given no picture length, so the caller has to supply the full 27 bytes.
  CVideoCodec* codec = nullptr;
  ASSERT_EQ(TZ_VideoCodec_Create(TZ_VIDEO_H264, &codec), 1);
  std::vector<std::uint8_t> rgb565(w * h * 2);
  int length565 = static_cast<int>(rgb565.size());
  EXPECT_EQ(TZ_VideoCodec_YUV420ToRGB565(codec, picture.data(), rgb565.data(), &length565, w, h),
            1);
  EXPECT_EQ(length565, w * h * 2);
  TZ_VideoCodec_Destroy(&codec);
}

// The expected pixel holds red in the top 5 bits, green in the middle 6 and blue in the low 5.
struct Rgb565Case {
  std::uint8_t y, u, v;
  std::uint16_t pixel;
};

TEST(YuvToRgb565, EdgeValuesOfTheFullRangeFormula) {
  CVideoCodec* codec = nullptr;
  ASSERT_EQ(TZ_VideoCodec_Create(TZ_VIDEO_H264, &codec), 1);
  // Luma has no offset or gain here: grey 128 stays 128, where the RGB24 formula makes it 130.
  // With U and V both 0, red and blue fall below 0 and green rises past 255, so clamping leaves
  // pure green, 0x07E0.
  const Rgb565Case cases[] = {
      {255, 128, 128, 0xFFFF},
      {0, 128, 128, 0x0000},
      {128, 0, 0, 0x07E0},
      // 128 grey: (128 << 8) & F800 | (128 << 3) & 07E0 | 128 >> 3.
      {128, 128, 128, 0x8410},
  };
  for (const Rgb565Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Y " << int(c.y) << " U " << int(c.u) << " V " << int(c.v));
    std::vector<std::uint8_t> picture = flatPicture(c.y, c.u, c.v);
    std::vector<std::uint8_t> out(8);
    int length = 8;
    ASSERT_EQ(TZ_VideoCodec_YUV420ToRGB565(codec, picture.data(), out.data(), &length, 2, 2), 1);
    EXPECT_EQ(length, 8);
    // The pixel is put together from single bytes, so the check does not depend on the byte order
    // of the host. 0x8410 is expected as 0x10, 0x84.
    for (int p = 0; p < 4; ++p) {
      // Little-endian, pixel order.
      EXPECT_EQ(out[static_cast<size_t>(2 * p)] | (out[static_cast<size_t>(2 * p + 1)] << 8),
                c.pixel);
    }
  }
  std::vector<std::uint8_t> picture = flatPicture(1, 2, 3);
  std::vector<std::uint8_t> out(8, 0x44);
  // One byte short of the 8 needed. Unlike RGB24, this conversion answers 0 and leaves the length
  // as it was.
  int length = 7;
  EXPECT_EQ(TZ_VideoCodec_YUV420ToRGB565(codec, picture.data(), out.data(), &length, 2, 2), 0);
  EXPECT_EQ(length, 7);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0x44; }));
  // With the capacity right again, the null codec and the negative height are what gets refused.
  length = 8;
  EXPECT_EQ(TZ_VideoCodec_YUV420ToRGB565(nullptr, picture.data(), out.data(), &length, 2, 2), 0);
  EXPECT_EQ(TZ_VideoCodec_YUV420ToRGB565(codec, picture.data(), out.data(), &length, 2, -2), 0);
  TZ_VideoCodec_Destroy(&codec);
}

// The first conversions of a process may run on several threads at once;
// each must see complete tables.
TEST(YuvToRgb24, ConcurrentFirstUseGivesIdenticalResults) {
  const int w = 64, h = 32;
  std::vector<std::uint8_t> picture(w * h * 3 / 2);
  // 7 is odd, so i * 7 modulo 256 runs through all 256 byte values before it repeats, and the luma
  // plane of 2048 bytes uses each of them.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7);
  // The eight outputs exist before a thread starts and the outer vector does not grow afterwards,
  // so the references the threads hold stay valid.
  std::vector<std::vector<std::uint8_t>> results(8, std::vector<std::uint8_t>(w * h * 3));
  std::vector<std::thread> threads;
  for (auto& out : results) {
    // Capturing the loop reference binds to the vector element itself, so each thread writes its
    // own output; the picture is shared and only read.
    threads.emplace_back([&picture, &out] {
      std::int64_t length = static_cast<std::int64_t>(out.size());
      TZ_VideoCodec_YUV420ToRGB24(picture.data(), static_cast<std::int64_t>(picture.size()),
                                  out.data(), &length, w, h);
    });
  }
  // The outputs may be read only after their threads have ended.
  for (auto& t : threads) t.join();
  for (const auto& out : results) EXPECT_EQ(out, results[0]);
}

}  // namespace
