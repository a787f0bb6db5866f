// The baseline JPEG encoder: headers, quantisation at quality 75, and
// pictures that FFmpeg's MJPEG decoder reads back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "sdk/03_UtilityLib/TZ_VideoCodec/TZ_VideoCodec.h"

namespace {

using camclient::test::MediaClips;

// Feeds I420 pictures to TZ_VideoCodec_YUV420ToJPEG and judges the result in two ways: by reading
// marker segments straight from the bytes, and by letting FFmpeg decode the file and comparing
// samples. Pictures come from flat(), from an FFmpeg test pattern or from a fixed pseudo-random
// sequence. encode() supplies a buffer of a chosen capacity and trims it on success, so the tests
// see just the coded bytes. Files for FFmpeg go into the shared clip folder, so each picture needs
// a file name of its own.
struct Encoded {
  int result;
  // Goes in as the capacity and comes back as the coded size; a refused call leaves the capacity
  // here.
  std::int64_t length;
  std::vector<std::uint8_t> bytes;
};

Encoded encode(const std::vector<std::uint8_t>& picture, int width, int height,
               std::int64_t capacity) {
  // The buffer has exactly the stated capacity, so a write past it is a heap overrun the sanitizer
  // can report. The 0xEE fill makes stray writes visible.
  Encoded e{0, capacity, std::vector<std::uint8_t>(static_cast<size_t>(capacity), 0xEE)};
  e.result =
      TZ_VideoCodec_YUV420ToJPEG(picture.data(), 0, e.bytes.data(), &e.length, width, height);
  // Result 0 means success. After a refusal the length is still the capacity, so the buffer keeps
  // its full size.
  if (e.result == 0) e.bytes.resize(static_cast<size_t>(e.length));
  return e;
}

// Builds a tightly packed I420 picture of one colour. Chroma sides round up, so 5x3 luma would get
// 3x2 chroma planes.
std::vector<std::uint8_t> flat(int width, int height, std::uint8_t y, std::uint8_t u,
                               std::uint8_t v) {
  const size_t luma = static_cast<size_t>(width * height);
  const size_t chroma = static_cast<size_t>(((width + 1) / 2) * ((height + 1) / 2));
  std::vector<std::uint8_t> p(luma + 2 * chroma, y);
  std::fill(p.begin() + static_cast<long>(luma), p.begin() + static_cast<long>(luma + chroma), u);
  std::fill(p.begin() + static_cast<long>(luma + chroma), p.end(), v);
  return p;
}

// FFmpeg's decode of a JPEG as yuv444p (the file's own sampling).
std::vector<std::uint8_t> decodeWithFfmpeg(const std::vector<std::uint8_t>& jpeg,
                                           const std::string& name) {
  auto path = MediaClips::shared().folder() / name;
  camclient::test::writeFileBytes(path, jpeg);
  // yuvj444p is full range, so FFmpeg does not rescale levels and a coded 128 can be compared with
  // 128. The output is three full-size planes: Y, U, then V.
  std::string raw = camclient::test::runFfmpeg(
      {"-f", "mjpeg", "-i", path.string(), "-f", "rawvideo", "-pix_fmt", "yuvj444p", "-"});
  return {raw.begin(), raw.end()};
}

// Returns the index of the 0xFF byte, or the size of the vector if the marker is absent. It scans
// byte by byte and does not follow segment lengths.
size_t findMarker(const std::vector<std::uint8_t>& bytes, std::uint8_t marker) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == marker) return i;
  }
  return bytes.size();
}

TEST(JpegEncoder, HeadersAndQuality75Tables) {
  Encoded e = encode(flat(16, 16, 128, 128, 128), 16, 16, 4096);
  ASSERT_EQ(e.result, 0);
  const std::vector<std::uint8_t>& j = e.bytes;
  EXPECT_EQ(std::vector<std::uint8_t>(j.begin(), j.begin() + 2),
            (std::vector<std::uint8_t>{0xFF, 0xD8}));
  // The length field 0x0010 counts itself but not the marker, so the segment takes 18 bytes and
  // the next one starts at 2 + 18 = 20.
  const std::vector<std::uint8_t> app0{0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                                       0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(j.begin() + 2, j.begin() + 20), app0);
  // Two quantisation tables: every entry (standard + 1) / 2.
  const size_t dqt = findMarker(j, 0xDB);
  ASSERT_EQ(dqt, 20u);
  // Behind the marker and length (4 bytes) comes the precision and table id, then 64 entries. One
  // segment is 4 + 1 + 64 = 69 bytes, which is why the second table is read at dqt + 69.
  EXPECT_EQ(j[dqt + 4], 0);
  EXPECT_EQ(j[dqt + 5], 8);  // (16 + 1) / 2
  EXPECT_EQ(j[dqt + 69 + 4], 1);
  EXPECT_EQ(j[dqt + 69 + 5], 9);  // (17 + 1) / 2
  const size_t sof = findMarker(j, 0xC0);
  ASSERT_LT(sof, j.size());
  // 8-bit samples, height 16, width 16, three components. Each has sampling 0x11, so an MCU is one
  // 8x8 block per component; luma uses table 0, both chroma components table 1.
  const std::vector<std::uint8_t> frame{0xFF, 0xC0, 0, 0x11, 8,    0, 16, 0,    16, 3,
                                        1,    0x11, 0, 2,    0x11, 1, 3,  0x11, 1};
  EXPECT_EQ(std::vector<std::uint8_t>(j.begin() + static_cast<long>(sof),
                                      j.begin() + static_cast<long>(sof + 19)),
            frame);
  int huffmanTables = 0;
  for (size_t i = 0; i + 1 < j.size(); ++i) huffmanTables += j[i] == 0xFF && j[i + 1] == 0xC4;
  EXPECT_EQ(huffmanTables, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(j.end() - 2, j.end()),
            (std::vector<std::uint8_t>{0xFF, 0xD9}));

  // Four mid-grey MCUs: DC differences and AC coefficients are all zero.
  const size_t sos = findMarker(j, 0xDA);
  // The scan header is 2 marker, 2 length, 1 count, 3 x 2 component and 3 spectral bytes: 14 in
  // all.
  const size_t scanStart = sos + 14;
  // Each block: DC category 0 (2 bits "00" luma, "00" chroma) and EOB
  // ("1010" luma, "00" chroma): 12 scan bytes at most for 12 blocks.
  EXPECT_LE(j.size() - 2 - scanStart, 12u);
  std::vector<std::uint8_t> back = decodeWithFfmpeg(j, "grey.jpg");
  ASSERT_EQ(back.size(), 16u * 16u * 3u);
  EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](std::uint8_t b) { return b == 128; }));
}

// A camera picture survives the round trip through FFmpeg's MJPEG decoder
// within the loss that quality 75 allows; ffprobe sees a baseline JPEG of
// the right size.
TEST(JpegEncoder, DecodedPictureIsCloseToTheInput) {
  auto clip = MediaClips::shared().make(
      "picture-320x240.yuv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=1", "-frames:v", "1",
                              "-pix_fmt", "yuv420p", "-f", "rawvideo"});
  std::vector<std::uint8_t> picture = camclient::test::readFileBytes(clip);
  ASSERT_EQ(picture.size(), 320u * 240u * 3u / 2u);
  // The capacity of 115200 bytes is width x height x 1.5, the least the encoder accepts.
  Encoded e = encode(picture, 320, 240, 320 * 240 * 3 / 2);
  ASSERT_EQ(e.result, 0);
  auto path = MediaClips::shared().folder() / "picture.jpg";
  camclient::test::writeFileBytes(path, e.bytes);
  EXPECT_EQ(camclient::test::probeStreamValue(path, "codec_name"), "mjpeg");
  EXPECT_EQ(camclient::test::probeStreamValue(path, "width"), "320");
  EXPECT_EQ(camclient::test::probeStreamValue(path, "height"), "240");
  EXPECT_EQ(camclient::test::probeStreamValue(path, "profile"), "Baseline");

  std::vector<std::uint8_t> back = decodeWithFfmpeg(e.bytes, "picture-back.jpg");
  ASSERT_EQ(back.size(), 320u * 240u * 3u);
  double error = 0;
  for (int plane = 0; plane < 3; ++plane) {
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        // Each 4:4:4 position is compared with the 4:2:0 sample covering it: x = 5, y = 3 uses
        // chroma index 1 * 160 + 2 = 162. U starts at 76800, V at 96000.
        const int original =
            plane == 0 ? picture[static_cast<size_t>(y * 320 + x)]
                       : picture[320 * 240 + static_cast<size_t>((plane - 1) * 160 * 120) +
                                 static_cast<size_t>((y / 2) * 160 + x / 2)];
        const int decoded = back[static_cast<size_t>(plane * 320 * 240 + y * 320 + x)];
        error += std::abs(original - decoded);
      }
    }
  }
  // The limit is a mean over all three planes, so single samples at sharp edges may differ by more
  // than 3.
  EXPECT_LT(error / (320.0 * 240.0 * 3.0), 3.0);
}

// Sizes that are not multiples of 8 still give complete files: the partial
// blocks repeat the last row and column.
TEST(JpegEncoder, PartialBlocksGiveDecodableFiles) {
  struct Case {
    int width, height;
  };
  // With 8x8 blocks, 8x4 is partial in height only, 12x10 needs 2x2 blocks and 30x18 needs 4x3.
  for (const Case c : {Case{8, 4}, Case{12, 10}, Case{30, 18}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Encoded e = encode(flat(c.width, c.height, 200, 90, 160), c.width, c.height, 4096);
    ASSERT_EQ(e.result, 0);
    std::vector<std::uint8_t> back =
        decodeWithFfmpeg(e.bytes, "partial-" + std::to_string(c.width) + ".jpg");
    ASSERT_EQ(back.size(), static_cast<size_t>(c.width * c.height * 3));
    const size_t n = static_cast<size_t>(c.width * c.height);
    for (size_t i = 0; i < n; ++i) {
      // Quantising the DC term costs a little: V = 160 is 32 above mid-grey, so DC is 256, which
      // step 9 turns into 28 x 9 = 252, or about 159.5.
      ASSERT_NEAR(back[i], 200, 2);
      ASSERT_NEAR(back[n + i], 90, 2);
      ASSERT_NEAR(back[2 * n + i], 160, 2);
    }
  }
}

TEST(JpegEncoder, RefusesMissingArgumentsAndOutputThatDoesNotFit) {
  std::vector<std::uint8_t> picture = flat(16, 16, 10, 20, 30);
  std::vector<std::uint8_t> out(4096, 0xEE);
  std::int64_t length = 4096;
  EXPECT_EQ(TZ_VideoCodec_YUV420ToJPEG(nullptr, 0, out.data(), &length, 16, 16), -3);
  EXPECT_EQ(TZ_VideoCodec_YUV420ToJPEG(picture.data(), 0, nullptr, &length, 16, 16), -3);
  EXPECT_EQ(TZ_VideoCodec_YUV420ToJPEG(picture.data(), 0, out.data(), &length, 0, 16), -3);
  // One byte below the required 384. The refusal must leave both the length and the output as they
  // were.
  length = 16 * 16 * 3 / 2 - 1;
  EXPECT_EQ(TZ_VideoCodec_YUV420ToJPEG(picture.data(), 0, out.data(), &length, 16, 16), -4);
  EXPECT_EQ(length, 16 * 16 * 3 / 2 - 1);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xEE; }));

  // A small noisy picture passes the width x height x 1.5 check but does
  // not fit once coded (the headers alone take some 600 bytes): the encoder
  // stops at the buffer's end (exactly sized, under the sanitizer).
  std::vector<std::uint8_t> noise(16 * 16 * 3 / 2);
  // A fixed seed gives the same noise on every run; the unsigned arithmetic wraps by definition.
  std::uint32_t state = 12345;
  for (auto& b : noise) {
    state = state * 1103515245 + 12345;
    b = static_cast<std::uint8_t>(state >> 16);
  }
  Encoded e = encode(noise, 16, 16, 16 * 16 * 3 / 2);
  EXPECT_EQ(e.result, -4);
  EXPECT_EQ(e.length, 16 * 16 * 3 / 2);
}

}  // namespace
