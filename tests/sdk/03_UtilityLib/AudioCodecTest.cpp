// The audio codec object: G.711 A-law against FFmpeg, IMA ADPCM blocks,
// G.726 through the object, the object's API checks and capacities.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/media/ToneAnalysis.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/TZ_AudioCodec.h"
#include "tests/sdk/03_UtilityLib/CodecTestSupport.h"

namespace {

using camclient::test::MediaClips;
using camclient::test::pcmBytes;
using camclient::test::pcmSamples;

// Exercises the codec object for G.711 A-law, IMA ADPCM and G.726 through a small wrapper that
// owns one handle. Its encode and decode both go through run, which returns the result, the
// reported length and the whole output buffer. A-law is held against FFmpeg's output and against
// its own interval arithmetic; the other two are checked by sizes, and ADPCM also by a tone that
// must survive the round trip. The last tests cover capacity limits and the handling of bad
// arguments.
class Codec {
 public:
  explicit Codec(unsigned char type) { EXPECT_EQ(TZ_AudioCodec_Create(type, &handle_), 1); }
  ~Codec() { TZ_AudioCodec_Destroy(&handle_); }
  CAudioCodec* get() const { return handle_; }

  struct Output {
    // 1 on success for most calls, but the G.726 decoder returns the number of bytes it consumed.
    int result;
    // Starts as the capacity and is then whatever the codec leaves there: the bytes produced, or
    // after a refused decode still the capacity.
    int length;
    // Keeps the full capacity and is not cut to length, so a caller with spare room has to take
    // the first length bytes itself.
    std::vector<std::uint8_t> bytes;
  };
  Output encode(const std::vector<std::uint8_t>& pcm, int capacity) {
    return run(pcm, capacity, TZ_AudioCodec_Encode);
  }
  Output decode(const std::vector<std::uint8_t>& data, int capacity) {
    return run(data, capacity, TZ_AudioCodec_Decode);
  }

 private:
  // The C functions for encoding and decoding take the same arguments in the same order, so one
  // template can call either.
  template <typename Call>
  Output run(const std::vector<std::uint8_t>& in, int capacity, Call call) {
    // The 0xEE fill lets a test see whether a refused call wrote anything.
    Output o{0, capacity, std::vector<std::uint8_t>(static_cast<size_t>(capacity), 0xEE)};
    o.result = call(handle_, in.data(), static_cast<int>(in.size()), o.bytes.data(), &o.length);
    return o;
  }
  CAudioCodec* handle_ = nullptr;
};

// The tool's output arrives as characters; copying it into unsigned bytes lets it be compared
// directly with the codec's buffers.
std::vector<std::uint8_t> toolOutput(const std::vector<std::string>& args) {
  std::string out = camclient::test::runFfmpeg(args);
  return {out.begin(), out.end()};
}

TEST(AlawCodec, EdgeCodesOfTheEncoder) {
  struct Case {
    std::int16_t sample;
    std::uint8_t code;
  };
  // The code is the interval number XOR 0x55, with 0x80 added for samples of zero and above. 15
  // lies in interval 0 and gives 0xD5; 16 starts interval 1, so 1 ^ 0x55 = 0x54 and the sign bit
  // makes it 0xD4. -32768 has no positive 16-bit counterpart and falls into the top interval with
  // 32767.
  const Case cases[] = {{0, 0xD5},   {-1, 0x55},  {32767, 0xAA}, {-32768, 0x2A},
                        {-15, 0x55}, {-16, 0x54}, {15, 0xD5},    {16, 0xD4}};
  Codec codec(TZ_AUDIO_G711A);
  for (const Case& c : cases) {
    Codec::Output o = codec.encode(pcmBytes({c.sample}), 1);
    EXPECT_EQ(o.result, 1);
    ASSERT_EQ(o.length, 1);
    EXPECT_EQ(o.bytes[0], c.code) << c.sample;
  }
}

// The width of the A-law quantisation interval around a decoded magnitude.
int alawStep(int decodedMagnitude) {
  if (decodedMagnitude < 512) return 16;
  // The step doubles with each power of two from 512 on. 512 is 10 bits wide and gives 16 << 1 =
  // 32; the top level 32256 is 15 bits wide and gives 16 << 6 = 1024.
  return 16 << (std::bit_width(static_cast<unsigned>(decodedMagnitude)) - 9);
}

// Non-negative samples get the standard compression: the code's interval
// holds the sample. A negative sample is coded by its magnitude with the
// sign bit cleared. FFmpeg's pcm_alaw, which rounds to the nearest level
// (and so differs near segment edges), agrees in the uniform region except
// for some negatives.
TEST(AlawCodec, EncoderCodesByMagnitudeAndAgreesWithFfmpegInTheUniformRegion) {
  // Every 16-bit value once, with sample s at index s + 32768; the loop below relies on this to
  // find a sample's code and that of its mirror image.
  std::vector<std::int16_t> all(65536);
  for (int i = 0; i < 65536; ++i)
    all[static_cast<size_t>(i)] = static_cast<std::int16_t>(i - 32768);
  auto path = MediaClips::shared().folder() / "all-samples.pcm";
  camclient::test::writeFileBytes(path, pcmBytes(all));
  std::vector<std::uint8_t> theirs = toolOutput(
      {"-f", "s16le", "-ar", "8000", "-ac", "1", "-i", path.string(), "-f", "alaw", "-"});
  ASSERT_EQ(theirs.size(), 65536u);

  Codec codec(TZ_AUDIO_G711A);
  Codec::Output ours = codec.encode(pcmBytes(all), 65536);
  ASSERT_EQ(ours.result, 1);
  ASSERT_EQ(ours.length, 65536);
  std::vector<std::int16_t> back = pcmSamples(codec.decode(ours.bytes, 2 * 65536).bytes);
  int uniformNegativesDiffering = 0;
  for (int s = -32768; s < 32768; ++s) {
    const size_t i = static_cast<size_t>(s + 32768);
    // -32768 is clamped to 32767, since its negation would be 32768 and point one past the end of
    // the table.
    const int magnitude = s >= 0 ? s : s == -32768 ? 32767 : -s;
    if (s < 0) {
      // The positive counterpart's code with the top bit cleared must be the negative sample's
      // code.
      ASSERT_EQ(ours.bytes[i], ours.bytes[static_cast<size_t>(magnitude + 32768)] & 0x7F)
          << "sample " << s;
    }
    const int level = std::abs(back[i]);
    const int step = alawStep(level);
    // The decoded level is the middle of its interval, whose lower end is included and upper end
    // is not. Sample 16 decodes to 24 with step 16, so the interval runs from 16 up to but not
    // including 32.
    ASSERT_TRUE(level - step / 2 <= magnitude && magnitude < level + step / 2) << "sample " << s;
    // Stops one interval short of 512, where the step doubles.
    if (magnitude < 496) {
      if (s >= 0) {
        ASSERT_EQ(ours.bytes[i], theirs[i]) << "sample " << s;
      } else {
        // Negatives are counted here and not asserted one by one, as the two coders disagree on
        // some of them.
        uniformNegativesDiffering += ours.bytes[i] != theirs[i];
      }
    }
  }
  // Zero would mean that negatives now match FFmpeg throughout this region, which is a change in
  // the coder's output.
  EXPECT_GT(uniformNegativesDiffering, 0);
}

TEST(AlawCodec, DecodingOfAll256CodesEqualsFfmpeg) {
  std::vector<std::uint8_t> codes(256);
  // Each code sits at its own index, so the samples can be looked up by code below.
  for (int c = 0; c < 256; ++c) codes[static_cast<size_t>(c)] = static_cast<std::uint8_t>(c);
  auto path = MediaClips::shared().folder() / "all-codes.al";
  camclient::test::writeFileBytes(path, codes);
  std::vector<std::uint8_t> theirs = toolOutput(
      {"-f", "alaw", "-ar", "8000", "-ac", "1", "-i", path.string(), "-f", "s16le", "-"});

  Codec codec(TZ_AUDIO_G711A);
  Codec::Output ours = codec.decode(codes, 512);
  EXPECT_EQ(ours.result, 1);
  EXPECT_EQ(ours.length, 512);
  EXPECT_EQ(ours.bytes, theirs);
  std::vector<std::int16_t> samples = pcmSamples(ours.bytes);
  // The smallest level is 8, the middle of 0 to 16, and the largest is 32256, the middle of 31744
  // to 32768.
  EXPECT_EQ(samples[0xD5], 8);
  EXPECT_EQ(samples[0x55], -8);
  EXPECT_EQ(samples[0x2A], -32256);
  EXPECT_EQ(samples[0xAA], 32256);
}

// The talk path: 1280-byte blocks of 8 kHz PCM give 640 bytes each; a camera's
// A-law tone decodes back to the tone.
TEST(AlawCodec, TalkBlocksAndCameraToneRoundTrip) {
  camclient::test::ToneClipSpec settings{.sampleRate = 8000, .frequency = 1000, .seconds = 1.0};
  std::vector<std::uint8_t> pcm =
      camclient::test::readFileBytes(MediaClips::shared().pcmTone(settings));
  Codec encoder(TZ_AUDIO_G711A);
  std::vector<std::uint8_t> coded;
  // One second is 16000 bytes, so 12 whole blocks are coded and the last 640 bytes are left out.
  for (size_t at = 0; at + 1280 <= pcm.size(); at += 1280) {
    Codec::Output o = encoder.encode(
        {pcm.begin() + static_cast<long>(at), pcm.begin() + static_cast<long>(at + 1280)}, 1232);
    ASSERT_EQ(o.result, 1);
    ASSERT_EQ(o.length, 640);
    coded.insert(coded.end(), o.bytes.begin(), o.bytes.begin() + 640);
  }
  std::vector<std::uint8_t> camera =
      camclient::test::readFileBytes(MediaClips::shared().alawTone(settings));
  Codec decoder(TZ_AUDIO_G711A);
  Codec::Output d = decoder.decode(camera, 4096 * 4);
  ASSERT_EQ(d.result, 1);
  ASSERT_EQ(d.length, 16000);
  // The buffer is 16384 bytes long, and what lies past 16000 is still the 0xEE fill, which would
  // otherwise be analysed as sound.
  std::vector<std::int16_t> samples = pcmSamples({d.bytes.data(), 16000});
  EXPECT_NEAR(camclient::test::dominantFrequency(samples, 8000), 1000, 1);
  EXPECT_NEAR(camclient::test::rms(samples), camclient::test::rms(pcmSamples(pcm)), 40);
  // Our own coding of the same tone sounds the same.
  Codec::Output own = decoder.decode(coded, 4096 * 4);
  EXPECT_GT(camclient::test::snrDb(pcmSamples(pcm),
                                   pcmSamples({own.bytes.data(), static_cast<size_t>(own.length)})),
            30);
}

TEST(ImaAdpcm, BlockLengthsAndSelfContainedBlocks) {
  Codec codec(TZ_AUDIO_IMA_ADPCM);
  const std::vector<std::uint8_t> two = pcmBytes({1000, -1000});
  // Two samples at 4 bits each fill exactly one byte, so a capacity of 1 is enough.
  Codec::Output a = codec.encode(two, 1);
  Codec::Output b = codec.encode(two, 1);
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.length, 1);
  EXPECT_EQ(a.bytes, b.bytes);  // no state carried between calls

  // One byte is half a sample: the call succeeds but produces nothing.
  Codec::Output single = codec.encode({0x12}, 4);
  EXPECT_EQ(single.result, 1);
  EXPECT_EQ(single.length, 0);

  // Three samples make one whole byte; the third is not written past it.
  Codec::Output three = codec.encode(pcmBytes({500, 600, 700}), 1);
  EXPECT_EQ(three.length, 1);

  // One coded byte holds two samples and so decodes to 4 bytes of PCM.
  Codec::Output zero = codec.decode({0x00}, 4);
  EXPECT_EQ(zero.result, 1);
  EXPECT_EQ(zero.length, 4);
  EXPECT_EQ(pcmSamples(zero.bytes), (std::vector<std::int16_t>{0, 0}));
}

TEST(ImaAdpcm, ToneRoundTripsInBlocks) {
  camclient::test::ToneClipSpec settings{.sampleRate = 8000, .frequency = 1000, .seconds = 1.0};
  std::vector<std::uint8_t> pcm =
      camclient::test::readFileBytes(MediaClips::shared().pcmTone(settings));
  Codec codec(TZ_AUDIO_IMA_ADPCM);
  std::vector<std::int16_t> decoded;
  // Sixteen bits become four, so 1280 bytes shrink to 320. Each block can be decoded right after
  // it is coded because no state passes between blocks.
  for (size_t at = 0; at + 1280 <= pcm.size(); at += 1280) {
    Codec::Output e = codec.encode(
        {pcm.begin() + static_cast<long>(at), pcm.begin() + static_cast<long>(at + 1280)}, 320);
    ASSERT_EQ(e.length, 320);
    Codec::Output d = codec.decode({e.bytes.begin(), e.bytes.begin() + 320}, 1280);
    ASSERT_EQ(d.result, 1);
    ASSERT_EQ(d.length, 1280);
    std::vector<std::int16_t> block = pcmSamples(d.bytes);
    decoded.insert(decoded.end(), block.begin(), block.end());
  }
  ASSERT_EQ(decoded.size(), 12u * 640u);
  EXPECT_NEAR(camclient::test::dominantFrequency(decoded, 8000), 1000, 1);
  EXPECT_GT(camclient::test::toneShare(decoded, 8000, 1000), 0.9);
}

TEST(AudioCodecObject, G726TypeCodesSixteenKilobits) {
  camclient::test::ToneClipSpec settings{.sampleRate = 8000, .frequency = 1000, .seconds = 1.0};
  std::vector<std::uint8_t> pcm =
      camclient::test::readFileBytes(MediaClips::shared().pcmTone(settings));
  Codec codec(TZ_AUDIO_G726);
  // 320 bytes are 160 samples, and at 2 bits each they take 40 bytes.
  Codec::Output e = codec.encode({pcm.begin(), pcm.begin() + 320}, 40);
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.length, 40);
  Codec::Output d = codec.decode({e.bytes.begin(), e.bytes.begin() + 40}, 320);
  // This is the count of coded bytes consumed, which is why empty input below returns 0.
  EXPECT_EQ(d.result, 40);
  EXPECT_EQ(d.length, 320);
  EXPECT_EQ(codec.decode({}, 320).result, 0);
}

// Every type refuses output that would not fit, writing nothing.
TEST(AudioCodecObject, OutputCapacityIsCheckedForEveryType) {
  const std::vector<std::uint8_t> pcm = pcmBytes(std::vector<std::int16_t>(320, 1234));
  struct Case {
    unsigned char type;
    int encodeNeeds;  // bytes out for 640 bytes of PCM
    std::vector<std::uint8_t> coded;
    int decodeNeeds;
  };
  // The 320 samples take 4, 2 and 8 bits each, giving 160, 80 and 320 bytes. In the other
  // direction 100 coded bytes hold 200, 400 and 100 samples of two bytes each.
  const Case cases[] = {{TZ_AUDIO_IMA_ADPCM, 160, std::vector<std::uint8_t>(100, 0x37), 400},
                        {TZ_AUDIO_G726, 80, std::vector<std::uint8_t>(100, 0x37), 800},
                        {TZ_AUDIO_G711A, 320, std::vector<std::uint8_t>(100, 0x37), 200}};
  for (const Case& c : cases) {
    // The cast makes the trace print a number; an unsigned char would be printed as a character.
    SCOPED_TRACE(int(c.type));
    Codec codec(c.type);
    Codec::Output e = codec.encode(pcm, c.encodeNeeds - 1);
    EXPECT_EQ(e.result, TZ_AUDIO_OUTPUT_TOO_SMALL);
    // A refused encode sets length to 0, while the refused decode below keeps the capacity, so
    // callers should go by the result.
    EXPECT_EQ(e.length, 0);
    EXPECT_TRUE(
        std::all_of(e.bytes.begin(), e.bytes.end(), [](std::uint8_t b) { return b == 0xEE; }));
    // Exactly the needed size is accepted, and by the same codec, so a refusal does not spoil it
    // for later calls.
    EXPECT_EQ(codec.encode(pcm, c.encodeNeeds).length, c.encodeNeeds);

    Codec::Output d = codec.decode(c.coded, c.decodeNeeds - 1);
    EXPECT_EQ(d.result, TZ_AUDIO_OUTPUT_TOO_SMALL);
    EXPECT_EQ(d.length, c.decodeNeeds - 1);  // left as it was
    EXPECT_TRUE(
        std::all_of(d.bytes.begin(), d.bytes.end(), [](std::uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(codec.decode(c.coded, c.decodeNeeds).length, c.decodeNeeds);
  }
}

TEST(AudioCodecObject, CreateDestroyVersionAndArguments) {
  // A marker that points to no object: it shows that a failed create leaves the caller's handle
  // alone, and it must not be passed to the other functions.
  CAudioCodec* handle = reinterpret_cast<CAudioCodec*>(0x1);
  EXPECT_EQ(TZ_AudioCodec_Create(0, &handle), 0);
  EXPECT_EQ(TZ_AudioCodec_Create(5, &handle), 0);
  EXPECT_EQ(handle, reinterpret_cast<CAudioCodec*>(0x1));
  CAudioCodec* made = nullptr;
  ASSERT_EQ(TZ_AudioCodec_Create(TZ_AUDIO_G711A, &made), 1);
  TZ_AudioCodec_Destroy(&made);
  EXPECT_EQ(made, nullptr);
  // Destroying a handle that is already null, or passing no handle address at all, has to be
  // harmless.
  TZ_AudioCodec_Destroy(&made);
  TZ_AudioCodec_Destroy(nullptr);

  std::uint8_t in[4] = {}, out[8];
  int length = 8;
  EXPECT_EQ(TZ_AudioCodec_Encode(nullptr, in, 4, out, &length), 0);
  EXPECT_EQ(TZ_AudioCodec_Decode(nullptr, in, 4, out, &length), 0);
  Codec codec(TZ_AUDIO_G711A);
  EXPECT_EQ(TZ_AudioCodec_Encode(codec.get(), nullptr, 4, out, &length), 0);
  EXPECT_EQ(TZ_AudioCodec_Decode(codec.get(), in, 4, nullptr, &length), 0);
  EXPECT_EQ(TZ_AudioCodec_DecodeAAC(nullptr, 0, 8000, in, 0, 0, out, 0, &length), 0);

  EXPECT_EQ(TZ_AudioCodec_GetVersion(nullptr, 0), 0x1000008u);
  char text[256];
  EXPECT_EQ(TZ_AudioCodec_GetVersion(text, sizeof text), 0x1000008u);
  // The spelling is part of the text the library returns and has to stay as it is for the
  // comparison to hold.
  const std::string banner = "Audio codec lib.ver:1.0.0.8;bulid:2019-09-07;fingerprint:";
  EXPECT_EQ(std::string(text).substr(0, banner.size()), banner);
  // Checks how many characters follow the banner, not what they are.
  EXPECT_EQ(std::string(text).size(), banner.size() + 44);
}

}  // namespace
