// The G.726 coder: lengths and packing at each rate, round trips of a tone
// for each rate and PCM coding, agreement with FFmpeg's own G.726 decoder,
// and saturation of loud signals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/media/ToneAnalysis.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/G726/codec_g726.h"
#include "tests/sdk/03_UtilityLib/CodecTestSupport.h"

namespace {

using camclient::test::MediaClips;

class State {
 public:
  State(unsigned char bitRule, unsigned char coding) {
    EXPECT_EQ(g726_state_create(bitRule, coding, &state_), 1);
  }
  ~State() { g726_state_destroy(&state_); }
  g726_state* get() const { return state_; }

 private:
  g726_state* state_ = nullptr;
};

struct Coded {
  int result;
  std::vector<std::uint8_t> bytes;
};

Coded encode(g726_state* s, const std::vector<std::uint8_t>& in, int capacity = 1 << 20) {
  std::vector<std::uint8_t> out(static_cast<size_t>(capacity));
  int length = capacity;
  int r = g726_encode(s, in.data(), static_cast<int>(in.size()), out.data(), &length);
  out.resize(static_cast<size_t>(length));
  return {r, out};
}

Coded decode(g726_state* s, const std::vector<std::uint8_t>& in, int capacity = 1 << 20) {
  std::vector<std::uint8_t> out(static_cast<size_t>(capacity));
  int length = capacity;
  int r = g726_decode(s, in.data(), static_cast<int>(in.size()), out.data(), &length);
  out.resize(static_cast<size_t>(length));
  return {r, out};
}

std::vector<std::int16_t> tone(int samples, double frequency, double amplitude) {
  std::vector<std::int16_t> t(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    t[static_cast<size_t>(i)] = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * frequency * i / 8000)));
  }
  return t;
}

TEST(G726, LengthsOfEncodeAndDecodeAtEachRate) {
  const std::vector<std::uint8_t> pcm = camclient::test::pcmBytes(tone(160, 1000, 3000));
  {
    State s(G726_16, AUDIO_ENCODING_LINEAR);
    Coded c = encode(s.get(), pcm);
    EXPECT_EQ(c.result, 320);
    EXPECT_EQ(c.bytes.size(), 40u);
  }
  {
    State s(G726_32, AUDIO_ENCODING_LINEAR);
    Coded c = encode(s.get(), pcm);
    EXPECT_EQ(c.result, 320);
    EXPECT_EQ(c.bytes.size(), 80u);
  }
  {
    State s(G726_16, AUDIO_ENCODING_LINEAR);
    Coded d = decode(s.get(), std::vector<std::uint8_t>(40, 0x5A));
    EXPECT_EQ(d.result, 40);
    EXPECT_EQ(d.bytes.size(), 320u);
  }
  for (size_t inputBytes : {8u, 10u}) {
    State s(G726_24, AUDIO_ENCODING_LINEAR);
    Coded d = decode(s.get(), std::vector<std::uint8_t>(inputBytes, 0x5A));
    EXPECT_EQ(d.result, 8) << inputBytes;
    EXPECT_EQ(d.bytes.size(), 40u) << inputBytes;  // two groups of 10 samples
  }
  {
    State s(G726_40, AUDIO_ENCODING_ALAW);
    Coded d = decode(s.get(), std::vector<std::uint8_t>(7, 0x5A));
    EXPECT_EQ(d.result, 4);
    EXPECT_EQ(d.bytes.size(), 6u);  // one byte per A-law sample
  }
}

// A trailing partial group is coded as a whole group; the input is read only
// as far as it goes, and the result counts the bytes actually read.
TEST(G726, TrailingPartialGroupReadsOnlyTheInput) {
  State s(G726_16, AUDIO_ENCODING_LINEAR);
  std::vector<std::uint8_t> pcm = camclient::test::pcmBytes(tone(10, 1000, 3000));
  pcm.push_back(0x7F);  // a stray odd byte is not a sample
  Coded c = encode(s.get(), pcm);
  EXPECT_EQ(c.result, 20);
  EXPECT_EQ(c.bytes.size(), 4u);
}

TEST(G726, SameInputFromFreshStatesGivesIdenticalBytes) {
  const std::vector<std::uint8_t> pcm = camclient::test::pcmBytes(tone(800, 440, 8000));
  for (unsigned char rule : {G726_16, G726_24, G726_32, G726_40}) {
    State a(rule, AUDIO_ENCODING_LINEAR), b(rule, AUDIO_ENCODING_LINEAR);
    EXPECT_EQ(encode(a.get(), pcm).bytes, encode(b.get(), pcm).bytes) << int(rule);
  }
}

TEST(G726, RefusesBadArgumentsAndOutputThatDoesNotFit) {
  g726_state* s = reinterpret_cast<g726_state*>(0x1);
  EXPECT_EQ(g726_state_create(4, AUDIO_ENCODING_LINEAR, &s), 0);
  EXPECT_EQ(g726_state_create(G726_16, 3, &s), 0);
  EXPECT_EQ(g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, nullptr), 0);
  EXPECT_EQ(s, reinterpret_cast<g726_state*>(0x1));
  EXPECT_EQ(g726_state_destroy(nullptr), 0);

  const std::vector<std::uint8_t> pcm = camclient::test::pcmBytes(tone(160, 1000, 3000));
  State state(G726_16, AUDIO_ENCODING_LINEAR);
  std::uint8_t out[64];
  int length = sizeof out;
  EXPECT_EQ(g726_encode(nullptr, pcm.data(), 320, out, &length), 0);
  EXPECT_EQ(length, 0);
  length = sizeof out;
  EXPECT_EQ(g726_encode(state.get(), pcm.data(), 0, out, &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(g726_encode(state.get(), pcm.data(), 320, out, nullptr), 0);

  // 40 bytes do not fit in 39: refused, nothing coded, the state untouched.
  Coded refused = encode(state.get(), pcm, 39);
  EXPECT_EQ(refused.result, -1);
  EXPECT_TRUE(refused.bytes.empty());
  State fresh(G726_16, AUDIO_ENCODING_LINEAR);
  EXPECT_EQ(encode(state.get(), pcm).bytes, encode(fresh.get(), pcm).bytes);

  Coded refusedDecode = decode(state.get(), std::vector<std::uint8_t>(40, 0x11), 319);
  EXPECT_EQ(refusedDecode.result, -1);
  EXPECT_TRUE(refusedDecode.bytes.empty());
}

TEST(G726, PackingLayoutOfEachRate) {
  struct Case {
    int bits;
    std::vector<std::uint8_t> words;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {2, {3, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}, {0xC6, 0x00, 0x00, 0x03}},
      {3, {7, 0, 7, 0, 7, 0, 7, 0, 7, 0}, {0x38, 0xE3, 0x8E, 0x38}},
      // the low bit of word 4 lands in bit 7 of byte 2
      {3, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {0x00, 0x00, 0x80, 0x00}},
      {4, {1, 2, 3, 4, 5, 6, 7, 15}, {0x12, 0x34, 0x56, 0x7F}},
      {5, {31, 0, 31, 0, 31, 0}, {0x3E, 0x0F, 0x83, 0xE0}},
      // the top bit of word 1 is bit 0 of byte 0, the low bit of word 2 bit 7 of byte 2
      {5, {0, 16, 1, 0, 0, 0}, {0x01, 0x00, 0x80, 0x00}},
  };
  for (const Case& c : cases) {
    std::uint8_t out[4] = {};
    EXPECT_EQ(g726_pack(out, c.words.data(), static_cast<int>(c.words.size()), c.bits), 4);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), c.bytes) << c.bits << " bits";
  }
  std::uint8_t out[4];
  const std::uint8_t words[16] = {};
  EXPECT_EQ(g726_pack(out, words, 8, 3), 0);
  EXPECT_EQ(g726_pack(out, words, 16, 6), 0);
}

// G.711 bytes through ffmpeg's own decoder, for judging law-coded output.
std::vector<std::int16_t> lawToLinear(const std::vector<std::uint8_t>& codes, const char* format) {
  auto path = MediaClips::shared().folder() / (std::string("codes-") + format + ".raw");
  camclient::test::writeFileBytes(path, codes);
  std::string pcm = camclient::test::runFfmpeg(
      {"-f", format, "-ar", "8000", "-ac", "1", "-i", path.string(), "-f", "s16le", "-"});
  return camclient::test::pcmSamples(
      {reinterpret_cast<const std::uint8_t*>(pcm.data()), pcm.size()});
}

struct RoundTrip {
  unsigned char bitRule;
  unsigned char coding;
  double minimumSnrDb;
};

class G726RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

std::string rateName(unsigned char bitRule) { return std::to_string(16 + 8 * bitRule) + "k"; }

std::string roundTripName(const ::testing::TestParamInfo<RoundTrip>& info) {
  static const char* codings[] = {"Ulaw", "Alaw", "Linear"};
  return rateName(info.param.bitRule) + codings[info.param.coding];
}

std::string rateParamName(const ::testing::TestParamInfo<unsigned char>& info) {
  return rateName(info.param);
}

// One second of a 1 kHz tone, coded and decoded with two fresh states, comes
// back as the same tone; the more bits per sample, the closer.
TEST_P(G726RoundTrip, ToneComesBackAtEachRateAndCoding) {
  const RoundTrip p = GetParam();
  camclient::test::ToneClipSpec settings{.sampleRate = 8000, .frequency = 1000, .seconds = 1.0};
  std::vector<std::uint8_t> input;
  std::vector<std::int16_t> reference;
  const char* law = p.coding == AUDIO_ENCODING_ALAW ? "alaw" : "mulaw";
  if (p.coding == AUDIO_ENCODING_LINEAR) {
    input = camclient::test::readFileBytes(MediaClips::shared().pcmTone(settings));
    reference = camclient::test::pcmSamples(input);
  } else {
    auto clip = p.coding == AUDIO_ENCODING_ALAW
                    ? MediaClips::shared().alawTone(settings)
                    : MediaClips::shared().make(
                          "mulaw-tone.ul",
                          {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=8000:duration=1",
                           "-ac", "1", "-f", "mulaw"});
    input = camclient::test::readFileBytes(clip);
    reference = lawToLinear(input, law);
  }
  ASSERT_EQ(reference.size(), 8000u);

  State encoder(p.bitRule, p.coding), decoder(p.bitRule, p.coding);
  Coded coded = encode(encoder.get(), input);
  ASSERT_EQ(coded.result, static_cast<int>(input.size()));
  Coded decoded = decode(decoder.get(), coded.bytes);
  ASSERT_EQ(decoded.result, static_cast<int>(coded.bytes.size()));
  std::vector<std::int16_t> samples = p.coding == AUDIO_ENCODING_LINEAR
                                          ? camclient::test::pcmSamples(decoded.bytes)
                                          : lawToLinear(decoded.bytes, law);
  // Whole groups: up to one group of padding behind the second of tone.
  ASSERT_GE(samples.size(), reference.size());
  ASSERT_LT(samples.size(), reference.size() + 16);
  samples.resize(reference.size());

  EXPECT_NEAR(camclient::test::dominantFrequency(samples, 8000), 1000, 2);
  EXPECT_NEAR(camclient::test::rms(samples), camclient::test::rms(reference),
              camclient::test::rms(reference) * 0.2);
  // Past the first 20 ms, while the predictor adapts.
  std::span<const std::int16_t> settledRef(reference.data() + 160, reference.size() - 160);
  std::span<const std::int16_t> settled(samples.data() + 160, samples.size() - 160);
  EXPECT_GE(camclient::test::snrDb(settledRef, settled), p.minimumSnrDb);
}

INSTANTIATE_TEST_SUITE_P(RatesAndCodings, G726RoundTrip,
                         ::testing::Values(RoundTrip{G726_16, AUDIO_ENCODING_LINEAR, 6},
                                           RoundTrip{G726_24, AUDIO_ENCODING_LINEAR, 12},
                                           RoundTrip{G726_32, AUDIO_ENCODING_LINEAR, 18},
                                           RoundTrip{G726_40, AUDIO_ENCODING_LINEAR, 24},
                                           RoundTrip{G726_16, AUDIO_ENCODING_ALAW, 6},
                                           RoundTrip{G726_24, AUDIO_ENCODING_ALAW, 12},
                                           RoundTrip{G726_32, AUDIO_ENCODING_ALAW, 18},
                                           RoundTrip{G726_40, AUDIO_ENCODING_ALAW, 24},
                                           RoundTrip{G726_16, AUDIO_ENCODING_ULAW, 6},
                                           RoundTrip{G726_24, AUDIO_ENCODING_ULAW, 12},
                                           RoundTrip{G726_32, AUDIO_ENCODING_ULAW, 18},
                                           RoundTrip{G726_40, AUDIO_ENCODING_ULAW, 24}),
                         roundTripName);

// Code words in one continuous big-endian bit stream, as FFmpeg's raw G.726
// format carries them (without the two spare bits of our 24 and 40 kbit/s
// groups).
std::vector<std::uint8_t> continuousBitstream(const std::vector<std::uint8_t>& groups, int bits) {
  const int wordsPerGroup = bits == 3 ? 10 : bits == 5 ? 6 : 32 / bits;
  const int usedBits = wordsPerGroup * bits;
  std::vector<std::uint8_t> out;
  std::uint32_t accumulator = 0;
  int pending = 0;
  for (size_t g = 0; g + 4 <= groups.size(); g += 4) {
    std::uint32_t packed = (std::uint32_t(groups[g]) << 24) | (std::uint32_t(groups[g + 1]) << 16) |
                           (std::uint32_t(groups[g + 2]) << 8) | groups[g + 3];
    for (int i = usedBits - 1; i >= 0; --i) {
      accumulator = (accumulator << 1) | ((packed >> i) & 1);
      if (++pending == 8) {
        out.push_back(static_cast<std::uint8_t>(accumulator));
        accumulator = 0;
        pending = 0;
      }
    }
  }
  return out;
}

class G726AgreesWithFfmpeg : public ::testing::TestWithParam<unsigned char> {};

// FFmpeg's own G.726 decoder, fed the code words of our encoder, hears the
// same signal as our decoder. FFmpeg rounds some intermediate steps
// differently from the standard's arithmetic, so the samples agree closely
// rather than exactly; a wrong table entry or packing would not. (At
// 40 kbit/s FFmpeg leaks the zero predictor by 2^-8 where the standard says
// 2^-9, so its decoder drifts from any standard encoder; that rate is left
// to the round-trip tests.)
TEST_P(G726AgreesWithFfmpeg, DecodedSamplesMatchClosely) {
  const unsigned char rule = GetParam();
  const int bits = rule + 2;
  std::vector<std::int16_t> signal = tone(2400, 440, 6000);
  std::vector<std::int16_t> second = tone(2400, 1700, 2500);
  for (size_t i = 0; i < signal.size(); ++i)
    signal[i] = static_cast<std::int16_t>(signal[i] + second[i]);
  State encoder(rule, AUDIO_ENCODING_LINEAR), decoder(rule, AUDIO_ENCODING_LINEAR);
  Coded coded = encode(encoder.get(), camclient::test::pcmBytes(signal));
  std::vector<std::int16_t> ours =
      camclient::test::pcmSamples(decode(decoder.get(), coded.bytes).bytes);

  auto path = MediaClips::shared().folder() / ("g726-" + std::to_string(bits) + ".g726");
  camclient::test::writeFileBytes(path, continuousBitstream(coded.bytes, bits));
  std::string pcm =
      camclient::test::runFfmpeg({"-f", "g726", "-code_size", std::to_string(bits), "-sample_rate",
                                  "8000", "-i", path.string(), "-f", "s16le", "-"});
  std::vector<std::int16_t> theirs =
      camclient::test::pcmSamples({reinterpret_cast<const std::uint8_t*>(pcm.data()), pcm.size()});
  ASSERT_GE(theirs.size(), signal.size() - 16);
  ours.resize(theirs.size());
  EXPECT_GE(camclient::test::snrDb(theirs, ours), 30.0);
  // The very first samples, before any rounding difference builds up.
  EXPECT_EQ(std::vector<std::int16_t>(ours.begin(), ours.begin() + 4),
            std::vector<std::int16_t>(theirs.begin(), theirs.begin() + 4));
}

INSTANTIATE_TEST_SUITE_P(Rates, G726AgreesWithFfmpeg, ::testing::Values(G726_16, G726_24, G726_32),
                         rateParamName);

class G726Saturation : public ::testing::TestWithParam<unsigned char> {};

// Full-scale steps drive the reconstructed signal past what 16 bits hold
// once multiplied out; the samples clip at the limits at every rate instead
// of wrapping round to the opposite sign.
TEST_P(G726Saturation, LoudPlateausClipInsteadOfWrapping) {
  for (int level : {32767, -32768}) {
    SCOPED_TRACE(level);
    std::vector<std::int16_t> steps(4000);
    for (size_t i = 0; i < steps.size(); ++i)
      steps[i] = static_cast<std::int16_t>((i / 200) % 2 ? 0 : level);
    State encoder(GetParam(), AUDIO_ENCODING_LINEAR), decoder(GetParam(), AUDIO_ENCODING_LINEAR);
    Coded coded = encode(encoder.get(), camclient::test::pcmBytes(steps));
    std::vector<std::int16_t> out =
        camclient::test::pcmSamples(decode(decoder.get(), coded.bytes).bytes);
    ASSERT_GE(out.size(), steps.size());
    int atLimit = 0, oppositeSign = 0;
    for (size_t i = 20; i < steps.size(); ++i) {
      const bool plateau = steps[i] == level && steps[i - 20] == level;
      if (!plateau) continue;
      atLimit += out[i] == level;
      oppositeSign += level > 0 ? out[i] < 0 : out[i] > 0;
    }
    EXPECT_GT(atLimit, 100);
    EXPECT_EQ(oppositeSign, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, G726Saturation,
                         ::testing::Values(G726_16, G726_24, G726_32, G726_40), rateParamName);

}  // namespace
