// H.264 and HEVC decoding through the video codec object, checked byte for
// byte against FFmpeg's own decode of the same clips.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "sdk/03_UtilityLib/TZ_VideoCodec/TZ_VideoCodec.h"
#include "tests/sdk/03_UtilityLib/CodecTestSupport.h"

namespace {

using camclient::test::MediaClips;
using camclient::test::MediaPacket;
using camclient::test::VideoClipSpec;
using camclient::test::VideoCodecKind;

using camclient::test::md5Hex;

// Owns one codec object for a test.
class Codec {
 public:
  // A failed creation is recorded but does not end the test, because gtest's fatal ASSERT macros
  // cannot be used in a constructor.
  explicit Codec(unsigned char type) { EXPECT_EQ(TZ_VideoCodec_Create(type, &handle_), 1); }
  // Destroy takes the address of the handle, accepts a null handle and sets the handle to null.
  ~Codec() { TZ_VideoCodec_Destroy(&handle_); }
  CVideoCodec* get() const { return handle_; }

  struct Result {
    int code;
    // Capacity on the way in, picture bytes on success; a call without a picture leaves the
    // capacity in place.
    std::int64_t length;
    // Both start at -1, a value no picture has, so a test can tell that the decoder did not write
    // them.
    int width, height;
  };
  // A negative capacity stands for the full size of out. An explicit one is counted from the start
  // of out, so it includes outOffset, and it may differ from the real buffer size.
  Result decode(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out,
                int outOffset = 0, std::int64_t capacity = -1) {
    Result r{0, capacity < 0 ? static_cast<std::int64_t>(out.size()) : capacity, -1, -1};
    r.code = TZ_VideoCodec_Decode(handle_, data.data(), 0, static_cast<int>(data.size()),
                                  out.data(), outOffset, &r.length, &r.width, &r.height);
    return r;
  }

 private:
  CVideoCodec* handle_ = nullptr;
};

VideoClipSpec clipSpec(VideoCodecKind codec, int width, int height, int frames, int keyInterval) {
  return camclient::test::videoClipSpec(codec, width, height, frames, keyInterval);
}

// Any kind other than Hevc maps to H.264, so a new codec kind needs its own branch here.
unsigned char typeOf(VideoCodecKind kind) {
  return kind == VideoCodecKind::Hevc ? TZ_VIDEO_HEVC : TZ_VIDEO_H264;
}

struct ClipCase {
  // Becomes part of the gtest test name, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  const char* name;
  VideoClipSpec settings;
};

class VideoDecodeMatchesFfmpeg : public ::testing::TestWithParam<ClipCase> {};

// Every access unit gives exactly one picture, equal to FFmpeg's own
// yuv420p decode; 360 wide pictures come from frames whose line size is
// padded, 320 wide ones from unpadded frames.
TEST_P(VideoDecodeMatchesFfmpeg, EveryPictureEqualsFfmpegDecode) {
  const VideoClipSpec settings = GetParam().settings;
  auto clip = MediaClips::shared().video(settings);
  std::vector<MediaPacket> packets = camclient::test::elementaryPackets(clip);
  std::vector<std::string> expected = camclient::test::frameMd5s(clip);
  // The loop pairs packet i with hash i, which only works if there is one packet and one hash per
  // frame.
  ASSERT_EQ(packets.size(), static_cast<size_t>(settings.frames));
  ASSERT_EQ(expected.size(), packets.size());

  Codec codec(typeOf(settings.codec));
  // Packed I420 takes 1.5 bytes per pixel: 320x240 gives 115200 and 360x240 gives 129600.
  const size_t pictureSize = static_cast<size_t>(settings.width * settings.height * 3 / 2);
  std::vector<std::uint8_t> out(pictureSize);
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    Codec::Result r = codec.decode(packets[i].data, out);
    // Code 1 is required for every packet, so a decoder that holds pictures back, for instance for
    // frame threading, would fail at the first one.
    ASSERT_EQ(r.code, 1);
    ASSERT_EQ(r.length, static_cast<std::int64_t>(pictureSize));
    EXPECT_EQ(r.width, settings.width);
    EXPECT_EQ(r.height, settings.height);
    // The hash covers the tightly packed planes, so a single byte of line padding copied along
    // would change it.
    EXPECT_EQ(md5Hex(out.data(), pictureSize), expected[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, VideoDecodeMatchesFfmpeg,
    ::testing::Values(ClipCase{"H264_320x240", clipSpec(VideoCodecKind::H264, 320, 240, 30, 10)},
                      ClipCase{"H264_360x240", clipSpec(VideoCodecKind::H264, 360, 240, 30, 10)},
                      ClipCase{"H264_176x144", clipSpec(VideoCodecKind::H264, 176, 144, 20, 10)},
                      ClipCase{"Hevc_320x240", clipSpec(VideoCodecKind::Hevc, 320, 240, 30, 10)},
                      ClipCase{"Hevc_360x240", clipSpec(VideoCodecKind::Hevc, 360, 240, 30, 10)}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

// Shared by the tests below, which rely on its layout: 30 frames with a key frame every 10, so
// packets 0 and 10 can start a decoder while 3 and 5 depend on earlier frames.
const VideoClipSpec kRecoveryClip = clipSpec(VideoCodecKind::H264, 360, 240, 30, 10);

struct Corruption {
  const char* name;
  // A plain function pointer, so the lambdas given here cannot capture. Each returns a damaged
  // copy and leaves the packet itself intact.
  std::vector<std::uint8_t> (*damage)(const std::vector<std::uint8_t>&);
};

class CorruptFrame : public ::testing::TestWithParam<Corruption> {};

// A damaged frame gives no picture and leaves the output alone; the next key
// frame (with its parameter sets) decodes exactly again.
TEST_P(CorruptFrame, GivesNoPictureAndRecoversAtNextKeyFrame) {
  auto clip = MediaClips::shared().video(kRecoveryClip);
  std::vector<MediaPacket> packets = camclient::test::elementaryPackets(clip);
  std::vector<std::string> expected = camclient::test::frameMd5s(clip);
  // The recovery check below stands on packet 10 being a key frame, so this is verified first.
  ASSERT_TRUE(packets[10].key);
  Codec codec(TZ_VIDEO_H264);
  const size_t pictureSize = 360 * 240 * 3 / 2;
  std::vector<std::uint8_t> out(pictureSize);
  // Five good pictures give packet 5 its reference frames, so the damage is the only reason for it
  // to fail. They also leave picture 4 in out.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(codec.decode(packets[i].data, out).code, 1);

  std::vector<std::uint8_t> before = out;
  Codec::Result r = codec.decode(GetParam().damage(packets[5].data), out);
  EXPECT_EQ(r.code, TZ_VIDEO_NO_PICTURE);
  // Length still holds the capacity and width still holds -1: without a picture, none of the
  // outputs change.
  EXPECT_EQ(r.length, static_cast<std::int64_t>(out.size()));
  EXPECT_EQ(r.width, -1);
  EXPECT_EQ(out, before);

  // These frames build on the lost one, so what they give is left open. They are still fed, to
  // bring the decoder to the key frame the way a live stream would.
  for (int i = 6; i < 10; ++i) codec.decode(packets[i].data, out);
  // Runs through the whole interval after the key frame, so a reference left over from the damaged
  // part would show up as a wrong hash in a later picture.
  for (int i = 10; i < 20; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    ASSERT_EQ(codec.decode(packets[i].data, out).code, 1);
    EXPECT_EQ(md5Hex(out.data(), pictureSize), expected[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, CorruptFrame,
    ::testing::Values(Corruption{"Truncated",
                                 [](const std::vector<std::uint8_t>& f) {
                                   // Keeps the first third of the packet, so its beginning is
                                   // intact and the data breaks off early.
                                   return std::vector<std::uint8_t>(
                                       f.begin(), f.begin() + static_cast<long>(f.size() / 3));
                                 }},
                      Corruption{"SliceDataScrambled",
                                 [](const std::vector<std::uint8_t>& f) {
                                   std::vector<std::uint8_t> d = f;
                                   // The first 12 bytes stay, so the start of the packet is still
                                   // recognisable. The rest is mapped modulo 256, for example 0 to
                                   // 11 and 1 to 48; since 37 is odd, different bytes stay
                                   // different.
                                   for (size_t i = 12; i < d.size(); ++i)
                                     d[i] = static_cast<std::uint8_t>(d[i] * 37 + 11);
                                   return d;
                                 }},
                      Corruption{"NoStartCode",
                                 [](const std::vector<std::uint8_t>& f) {
                                   // Four bytes is the length of the long start code 00 00 00 01.
                                   return std::vector<std::uint8_t>(f.begin() + 4, f.end());
                                 }}),
    [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

// The caller's capacity bounds every picture: a stream whose parameter sets
// declare a larger picture than the buffer is refused, never written past.
TEST(VideoDecodeCapacity, RefusesPicturesThatDoNotFitAndHonoursTheOffset) {
  auto clip = MediaClips::shared().video(kRecoveryClip);
  std::vector<MediaPacket> packets = camclient::test::elementaryPackets(clip);
  const std::int64_t pictureSize = 360 * 240 * 3 / 2;
  const int offset = 100;

  struct Case {
    const char* name;
    std::int64_t bufferSize;
    int offset;
    int expected;
  };
  // A picture is 129600 bytes. With offset 100, a capacity of 129699 leaves 129599 behind the
  // offset, one too few, while 129700 fits exactly. With capacity 50 the remaining room is
  // negative, which must be refused and not wrap to a huge size.
  const Case cases[] = {
      {"one byte short", pictureSize - 1, 0, TZ_VIDEO_OUTPUT_TOO_SMALL},
      {"buffer of a smaller stream", 320 * 240 * 3 / 2, 0, TZ_VIDEO_OUTPUT_TOO_SMALL},
      {"offset leaves one byte short", pictureSize + offset - 1, offset, TZ_VIDEO_OUTPUT_TOO_SMALL},
      {"offset past the capacity", 50, offset, TZ_VIDEO_OUTPUT_TOO_SMALL},
      {"exact fit", pictureSize, 0, 1},
      {"exact fit behind the offset", pictureSize + offset, offset, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new codec for each case, so packet 0 is always the first thing it sees and no earlier
    // result plays a part.
    Codec codec(TZ_VIDEO_H264);
    // An exactly sized heap buffer: the sanitizer catches any overrun.
    std::vector<std::uint8_t> out(
        static_cast<size_t>(std::max<std::int64_t>(c.bufferSize, c.offset)), 0xA5);
    // The buffer is at least as long as the offset, so even with capacity 50 the address out + 100
    // stays within or just at the end of the allocation.
    Codec::Result r = codec.decode(packets[0].data, out, c.offset, c.bufferSize);
    EXPECT_EQ(r.code, c.expected);
    if (c.expected == 1) {
      // The length counts the picture alone, without the offset in front of it.
      EXPECT_EQ(r.length, pictureSize);
      // Nothing lands in front of the offset.
      EXPECT_TRUE(std::all_of(out.begin(), out.begin() + c.offset,
                              [](std::uint8_t b) { return b == 0xA5; }));
    } else {
      EXPECT_EQ(r.length, c.bufferSize);
      EXPECT_EQ(r.width, -1);
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xA5; }));
    }
  }
}

// Packet 3 refers to frames this decoder has never seen. The same object must then decode key
// packet 10, so starting in mid-stream does not block it.
TEST(VideoDecode, PicturesBeforeTheFirstKeyFrameGiveNone) {
  auto clip = MediaClips::shared().video(kRecoveryClip);
  std::vector<MediaPacket> packets = camclient::test::elementaryPackets(clip);
  Codec codec(TZ_VIDEO_H264);
  std::vector<std::uint8_t> out(360 * 240 * 3 / 2);
  EXPECT_EQ(codec.decode(packets[3].data, out).code, TZ_VIDEO_NO_PICTURE);
  EXPECT_EQ(codec.decode(packets[10].data, out).code, 1);
}

TEST(VideoCodecObject, CreateDestroyAndArgumentChecks) {
  // A recognisable non-null value that is never dereferenced; finding it unchanged shows that a
  // refused create does not write the handle.
  CVideoCodec* handle = reinterpret_cast<CVideoCodec*>(0x1);
  EXPECT_EQ(TZ_VideoCodec_Create(3, &handle), 0);
  EXPECT_EQ(TZ_VideoCodec_Create(0, &handle), 0);
  EXPECT_EQ(handle, reinterpret_cast<CVideoCodec*>(0x1));
  CVideoCodec* none = nullptr;
  // Neither a null handle nor a null address may crash; getting past these two calls is the whole
  // check.
  TZ_VideoCodec_Destroy(&none);
  TZ_VideoCodec_Destroy(nullptr);

  Codec codec(TZ_VIDEO_HEVC);
  // A start code followed by the HEVC NAL header 0x40 0x01, type 32, a video parameter set. It
  // carries no picture data.
  std::uint8_t data[8] = {0, 0, 0, 1, 0x40, 1, 0x0C, 1};
  std::uint8_t out[16];
  std::int64_t length = sizeof out;
  int w = 0, h = 0;
  EXPECT_EQ(TZ_VideoCodec_Decode(nullptr, data, 0, 8, out, 0, &length, &w, &h), 0);
  EXPECT_EQ(TZ_VideoCodec_Decode(codec.get(), nullptr, 0, 8, out, 0, &length, &w, &h), 0);
  EXPECT_EQ(TZ_VideoCodec_Decode(codec.get(), data, 0, 8, nullptr, 0, &length, &w, &h), 0);
  EXPECT_EQ(TZ_VideoCodec_Decode(codec.get(), data, 0, 8, out, 0, nullptr, &w, &h), 0);
  // The width and height pointers are optional: the call passes the argument checks and reports
  // that the data held no picture.
  EXPECT_EQ(TZ_VideoCodec_Decode(codec.get(), data, 0, 8, out, 0, &length, nullptr, nullptr),
            TZ_VIDEO_NO_PICTURE);

  CVideoCodec* made = nullptr;
  ASSERT_EQ(TZ_VideoCodec_Create(TZ_VIDEO_H264, &made), 1);
  EXPECT_NE(made, nullptr);
  TZ_VideoCodec_Destroy(&made);
  EXPECT_EQ(made, nullptr);
}

TEST(VideoCodecObject, VersionNumberAndText) {
  EXPECT_EQ(TZ_VideoCodec_GetVersion(nullptr, 0), 0x1000600u);
  // The text checked below is 57 + 44 = 101 characters, yet 220 bytes are still refused: the size
  // demanded is larger than the text itself, and 256 is enough.
  char small[220];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(TZ_VideoCodec_GetVersion(small, sizeof small), 0x1000600u);
  EXPECT_EQ(small[0], 'x');

  char text[256];
  EXPECT_EQ(TZ_VideoCodec_GetVersion(text, sizeof text), 0x1000600u);
  // Compared character by character, so the spelling must stay exactly as the library writes it.
  const std::string banner = "Video codec lib.ver:1.0.6.0;bulid:2019-09-07;fingerprint:";
  const std::string written = text;
  ASSERT_EQ(written.substr(0, banner.size()), banner);
  EXPECT_EQ(written.size(), banner.size() + 44);
}

// Decoding straight to RGB565 gives the same pixels as decoding to I420 and
// converting that, and refuses a short buffer.
TEST(VideoDecodeToRgb565, MatchesConversionOfTheI420PictureAndChecksCapacity) {
  auto clip = MediaClips::shared().video(kRecoveryClip);
  std::vector<MediaPacket> packets = camclient::test::elementaryPackets(clip);
  Codec i420(TZ_VIDEO_H264);
  // Two decoders, because each must see every packet once and in order; sending a packet twice
  // through one would disturb its reference frames.
  Codec rgb(TZ_VIDEO_H264);
  std::vector<std::uint8_t> picture(360 * 240 * 3 / 2);
  const std::int64_t rgbSize = 360 * 240 * 2;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(i420.decode(packets[static_cast<size_t>(i)].data, picture).code, 1);
    std::vector<std::uint8_t> direct(static_cast<size_t>(rgbSize));
    // Set again in every round, since the call uses it both as capacity and as result. RGB565
    // takes 2 bytes per pixel, 172800 in all.
    std::int64_t length = rgbSize;
    int w = 0, h = 0;
    const auto& data = packets[static_cast<size_t>(i)].data;
    ASSERT_EQ(TZ_VideoCodec_DecodeToRGB565(rgb.get(), data.data(), static_cast<int>(data.size()),
                                           direct.data(), &length, &w, &h),
              1);
    EXPECT_EQ(length, rgbSize);
    EXPECT_EQ(w, 360);
    EXPECT_EQ(h, 240);
    std::vector<std::uint8_t> converted(static_cast<size_t>(rgbSize));
    // The converter takes its length as an int, unlike the 64-bit length of the decode calls.
    int convertedLength = static_cast<int>(rgbSize);
    ASSERT_EQ(TZ_VideoCodec_YUV420ToRGB565(i420.get(), picture.data(), converted.data(),
                                           &convertedLength, 360, 240),
              1);
    EXPECT_EQ(direct, converted);
  }
  // A fresh codec given key packet 0, so the missing byte of room is the only reason to refuse.
  Codec small(TZ_VIDEO_H264);
  std::vector<std::uint8_t> out(static_cast<size_t>(rgbSize - 1), 0x5A);
  std::int64_t length = rgbSize - 1;
  EXPECT_EQ(TZ_VideoCodec_DecodeToRGB565(small.get(), packets[0].data.data(),
                                         static_cast<int>(packets[0].data.size()), out.data(),
                                         &length, nullptr, nullptr),
            TZ_VIDEO_OUTPUT_TOO_SMALL);
  EXPECT_EQ(length, rgbSize - 1);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0x5A; }));
}

}  // namespace
