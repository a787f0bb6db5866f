// AAC LC mono through the audio codec object: ADTS framing of the encoder,
// decoding of a camera's raw frames the way the A/V pipeline feeds them,
// the staging buffer's rules and the output capacity.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/media/ToneAnalysis.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/TZ_AudioCodec.h"
#include "tests/sdk/03_UtilityLib/CodecTestSupport.h"

namespace {

using camclient::test::adtsFrameLength;
using camclient::test::MediaClips;
using camclient::test::pcmSamples;

// Drives the AAC side of the codec's C interface in both directions, with an AacCodec object
// holding one codec handle per scope. The decode tests cut a generated tone clip into ADTS frames
// and pass them either as bare payloads through decodeRaw or as framed bytes to the staging
// decoder. The encode tests push 2048-byte PCM blocks and check the frames that come out. A handle
// carries state from call to call, namely the rate index, staged bytes and held PCM, so the order
// of calls on one handle matters. Each length argument is capacity going in and bytes produced
// coming out, so it is set again before a call.
class AacCodec {
 public:
  // EXPECT is needed here because GoogleTest's fatal assertions return from the function and
  // cannot be used in a constructor; a failed create is reported and the test runs on.
  AacCodec() { EXPECT_EQ(TZ_AudioCodec_Create(TZ_AUDIO_AAC, &handle_), 1); }
  // Destroy takes the address of the handle because it also sets the handle to null.
  ~AacCodec() { TZ_AudioCodec_Destroy(&handle_); }
  CAudioCodec* get() const { return handle_; }

 private:
  CAudioCodec* handle_ = nullptr;
};

// Decodes one raw frame as the pipeline does: placed 7 bytes into a
// 4096-byte buffer, header written by the codec, 4096 bytes of PCM room.
struct PipelineDecode {
  // On success this is the size of the whole frame including its header, although the caller
  // passed the payload length; otherwise it is one of the codec's error codes.
  int result;
  int length;
  std::vector<std::uint8_t> pcm;
  // Copied from the front of the input buffer after the call, since the codec writes the header
  // into the caller's memory.
  std::uint8_t header[7];
};

// The payload may be at most 4096 - 7 = 4089 bytes, or the copy would run past the buffer. The
// capacity sets both the real size of the PCM vector and the limit told to the codec, so the two
// cannot disagree.
PipelineDecode decodeRaw(CAudioCodec* codec, const std::uint8_t* raw, int rawLength, int sampleRate,
                         int capacity = 4096) {
  std::vector<std::uint8_t> buffer(4096, 0);
  std::memcpy(buffer.data() + 7, raw, static_cast<size_t>(rawLength));
  PipelineDecode d{0, capacity, std::vector<std::uint8_t>(static_cast<size_t>(capacity)), {}};
  // The 0 after the codec says that the frame has no header yet, so the 7 bytes left free before
  // the payload get filled in. The input length counts the payload alone.
  d.result = TZ_AudioCodec_DecodeAAC(codec, 0, sampleRate, buffer.data(), 0, rawLength,
                                     d.pcm.data(), 0, &d.length);
  std::memcpy(d.header, buffer.data(), 7);
  return d;
}

// Returns the frames with their ADTS headers still on, so callers that want the raw payload skip 7
// bytes and shorten the size by 7.
std::vector<std::vector<std::uint8_t>> cameraFrames(int sampleRate) {
  camclient::test::ToneClipSpec settings{
      .sampleRate = sampleRate, .frequency = 1000, .seconds = 1.0, .bitRate = 24000};
  auto clip = MediaClips::shared().aacTone(settings);
  return camclient::test::splitAdtsFrames(camclient::test::readFileBytes(clip));
}

// The camera's raw AAC, decoded frame by frame with the header the codec
// adds, gives FFmpeg's own decode of the same stream sample for sample.
TEST(AacDecode, CameraFramesDecodeLikeFfmpeg) {
  // These settings have to equal those in cameraFrames, so that the file FFmpeg decodes below is
  // the stream the frames were cut from.
  camclient::test::ToneClipSpec settings{
      .sampleRate = 8000, .frequency = 1000, .seconds = 1.0, .bitRate = 24000};
  auto clip = MediaClips::shared().aacTone(settings);
  std::vector<std::vector<std::uint8_t>> frames = cameraFrames(8000);
  // One second at 8000 Hz is 7.8 blocks of 1024 samples, so a complete clip has at least 8 frames.
  ASSERT_GE(frames.size(), 8u);

  // One codec serves the whole loop because AAC overlaps each frame with the one before; a new
  // decoder per frame would not reproduce a continuous decode.
  AacCodec codec;
  std::vector<std::uint8_t> pcm;
  for (const auto& frame : frames) {
    PipelineDecode d =
        decodeRaw(codec.get(), frame.data() + 7, static_cast<int>(frame.size()) - 7, 8000);
    EXPECT_EQ(d.result, static_cast<int>(frame.size()));
    // 0x6C is binary 01 1011 0 0: profile LC, rate index 11 for 8000 Hz, the private bit, and the
    // high bit of the channel count.
    EXPECT_EQ(std::vector<std::uint8_t>(d.header, d.header + 7)[2], 0x6C);
    EXPECT_EQ(adtsFrameLength(d.header), frame.size());
    ASSERT_EQ(d.length, 2048);  // 1024 samples per frame
    pcm.insert(pcm.end(), d.pcm.begin(), d.pcm.begin() + d.length);
  }
  std::string theirs =
      camclient::test::runFfmpeg({"-i", clip.string(), "-f", "s16le", "-ac", "1", "-"});
  EXPECT_EQ(pcm.size(), theirs.size());
  // The sizes are compared by a check that does not stop the test, so this comparison is cut to
  // the shorter of the two and cannot read past either end.
  EXPECT_TRUE(std::equal(pcm.begin(),
                         pcm.begin() + static_cast<long>(std::min(pcm.size(), theirs.size())),
                         reinterpret_cast<const std::uint8_t*>(theirs.data())));

  std::vector<std::int16_t> samples = pcmSamples(pcm);
  // Skip the encoder's priming frame.
  std::span<const std::int16_t> settled(samples.data() + 2048, samples.size() - 2048);
  EXPECT_NEAR(camclient::test::dominantFrequency(settled, 8000), 1000, 2);
  // The range 8000 to 10048 admits 8 frames (8192 samples) or 9 frames (9216 samples).
  EXPECT_NEAR(static_cast<double>(samples.size()), 8000 + 1024, 1024);
}

TEST(AacDecode, RateIndexIsLookedUpOnceAndUnknownRatesAreRefused) {
  std::vector<std::vector<std::uint8_t>> frames = cameraFrames(8000);
  const auto& f = frames[1];
  {
    AacCodec codec;
    // 8001 is one off a listed rate, so the lookup takes exact matches. The refusal stores
    // nothing: the same codec accepts 8000 right after.
    EXPECT_EQ(decodeRaw(codec.get(), f.data() + 7, static_cast<int>(f.size()) - 7, 8001).result,
              TZ_AUDIO_UNKNOWN_RATE);
    PipelineDecode first =
        decodeRaw(codec.get(), f.data() + 7, static_cast<int>(f.size()) - 7, 8000);
    EXPECT_GT(first.result, 0);
    // 44100 Hz has index 4 and would give 0x50 in this byte. The first index found stays with the
    // codec, so a stream at another rate needs a codec of its own.
    PipelineDecode later =
        decodeRaw(codec.get(), f.data() + 7, static_cast<int>(f.size()) - 7, 44100);
    EXPECT_EQ(later.header[2], 0x6C);  // index 11 kept
  }
  // A frame that already has its header is decoded as it stands.
  AacCodec codec;
  std::vector<std::uint8_t> whole = f;
  std::vector<std::uint8_t> pcm(4096);
  int length = 4096;
  // With the flag at 1 the input length covers the header too. The rate of 0 is not in the table
  // and this codec has no index stored, so success shows that no lookup takes place.
  EXPECT_EQ(TZ_AudioCodec_DecodeAAC(codec.get(), 1, 0, whole.data(), 0,
                                    static_cast<int>(whole.size()), pcm.data(), 0, &length),
            static_cast<int>(whole.size()));
  EXPECT_EQ(length, 2048);
}

// A frame split over two calls is held and decoded once complete; a frame
// the decoder rejects is dropped without holding up the frames behind it.
TEST(AacDecode, SplitFramesAreHeldAndBadFramesDropped) {
  std::vector<std::vector<std::uint8_t>> frames = cameraFrames(8000);
  AacCodec codec;
  std::vector<std::uint8_t> pcm(4096);
  const auto& f = frames[1];
  // For an odd size the second call gets the extra byte, as it is given the remainder and not
  // another half.
  const int half = static_cast<int>(f.size()) / 2;
  int length = 4096;
  // An incomplete frame is no error: the call returns 0, gives no PCM and keeps the bytes.
  EXPECT_EQ(TZ_AudioCodec_Decode(codec.get(), f.data(), half, pcm.data(), &length), 0);
  EXPECT_EQ(length, 0);
  // The call before set length to 0, which would now be read as having no room at all.
  length = 4096;
  // The result counts the whole frame, including the half that was staged by the earlier call.
  EXPECT_EQ(TZ_AudioCodec_Decode(codec.get(), f.data() + half, static_cast<int>(f.size()) - half,
                                 pcm.data(), &length),
            static_cast<int>(f.size()));
  EXPECT_EQ(length, 2048);

  std::vector<std::uint8_t> both = frames[2];
  // Starting at 7 keeps the header intact, so its length field still tells the codec where the
  // next frame begins.
  for (size_t i = 7; i < both.size(); ++i) both[i] = 0xFF;  // payload destroyed
  both.insert(both.end(), frames[3].begin(), frames[3].end());
  length = 4096;
  // The result includes the bytes of the dropped frame, while length below covers just the frame
  // that decoded.
  EXPECT_EQ(TZ_AudioCodec_Decode(codec.get(), both.data(), static_cast<int>(both.size()),
                                 pcm.data(), &length),
            static_cast<int>(both.size()));
  EXPECT_EQ(length, 2048);  // the good frame's PCM
}

TEST(AacDecode, StagingHoldsAtMost1088Bytes) {
  std::vector<std::vector<std::uint8_t>> frames = cameraFrames(8000);
  AacCodec codec;
  std::vector<std::uint8_t> pcm(4096);
  // A header announcing a frame longer than the staging buffer.
  std::vector<std::uint8_t> pending(1088, 0);
  TZ_AudioCodec_MakeADTSHeader(pending.data(), 11, 1500);
  int length = 4096;
  // 1000 and 88 bytes add up to exactly 1088, which is still accepted. Both calls return 0 because
  // the announced 1500 bytes have not arrived, and one further byte is refused.
  EXPECT_EQ(TZ_AudioCodec_Decode(codec.get(), pending.data(), 1000, pcm.data(), &length), 0);
  length = 4096;
  EXPECT_EQ(TZ_AudioCodec_Decode(codec.get(), pending.data() + 1000, 88, pcm.data(), &length),
            0);  // 1088 held
  length = 4096;
  std::uint8_t one = 0;
  EXPECT_EQ(TZ_AudioCodec_Decode(codec.get(), &one, 1, pcm.data(), &length),
            TZ_AUDIO_STAGING_OVERFLOW);
  // An overflow sets length to 0, whereas output that does not fit leaves length unchanged.
  EXPECT_EQ(length, 0);
  // Nothing is held any more: the next frame decodes on its own.
  length = 4096;
  EXPECT_EQ(TZ_AudioCodec_Decode(codec.get(), frames[1].data(), static_cast<int>(frames[1].size()),
                                 pcm.data(), &length),
            static_cast<int>(frames[1].size()));
  EXPECT_EQ(length, 2048);
}

TEST(AacDecode, OutputThatDoesNotFitIsRefused) {
  std::vector<std::vector<std::uint8_t>> frames = cameraFrames(8000);
  AacCodec codec;
  // 2047 is one byte short of the 2048 that a mono frame decodes to.
  PipelineDecode d = decodeRaw(codec.get(), frames[1].data() + 7,
                               static_cast<int>(frames[1].size()) - 7, 8000, 2047);
  EXPECT_EQ(d.result, TZ_AUDIO_OUTPUT_TOO_SMALL);
  EXPECT_EQ(d.length, 2047);  // left as it was
  // The offset counts against the whole buffer's capacity.
  std::vector<std::uint8_t> buffer(4096);
  std::memcpy(buffer.data() + 7, frames[2].data() + 7, frames[2].size() - 7);
  std::vector<std::uint8_t> pcm(4096);
  int length = 4096;
  // At offset 2049 the PCM would end at 4097, one byte past the capacity of 4096. The largest
  // offset that leaves room for a frame is 2048.
  EXPECT_EQ(
      TZ_AudioCodec_DecodeAAC(codec.get(), 0, 8000, buffer.data(), 0,
                              static_cast<int>(frames[2].size()) - 7, pcm.data(), 2049, &length),
      TZ_AUDIO_OUTPUT_TOO_SMALL);
  length = 4096;
  EXPECT_GT(
      TZ_AudioCodec_DecodeAAC(codec.get(), 0, 8000, buffer.data(), 0,
                              static_cast<int>(frames[3].size()) - 7, pcm.data(), 2048, &length),
      0);
}

// 16 kHz PCM in 2048-byte blocks comes out one call late as ADTS frames
// that ffprobe reads as AAC LC mono at 16 kHz and that decode to the tone.
TEST(AacEncode, BlocksBecomeAdtsFramesOfTheTone) {
  camclient::test::ToneClipSpec settings{.sampleRate = 16000, .frequency = 1000, .seconds = 2.0};
  std::vector<std::uint8_t> pcm =
      camclient::test::readFileBytes(MediaClips::shared().pcmTone(settings));
  AacCodec codec;
  std::vector<std::uint8_t> out(1100);
  int length = 1100;
  std::vector<std::uint8_t> tooLong(2049);
  // A block is at most 2048 bytes, which is 1024 samples or one AAC frame. The loop below still
  // sees its first block treated as the first, so the two refused calls leave no PCM behind.
  EXPECT_EQ(TZ_AudioCodec_Encode(codec.get(), tooLong.data(), 2049, out.data(), &length),
            TZ_AUDIO_ERROR);
  EXPECT_EQ(TZ_AudioCodec_Encode(codec.get(), pcm.data(), 2048, out.data(), nullptr),
            TZ_AUDIO_ERROR);

  std::vector<std::uint8_t> stream;
  int blocks = 0, heldBack = 0;
  // A trailing partial block is left out: 64000 bytes make 31 blocks with 512 bytes over. The
  // count is raised in the loop header so that the continue paths are counted as well.
  for (size_t at = 0; at + 2048 <= pcm.size(); at += 2048, ++blocks) {
    length = 1100;
    const int result =
        TZ_AudioCodec_Encode(codec.get(), pcm.data() + at, 2048, out.data(), &length);
    // The first block is just stored, which is reported as result 1 with no output.
    if (blocks == 0) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(length, 0);
      continue;
    }
    // Result 0 with no output marks a later call for which the encoder had no frame ready. These
    // are counted for the frame total below.
    if (length == 0) {
      EXPECT_EQ(result, 0);
      ++heldBack;
      continue;
    }
    EXPECT_EQ(result, 1);
    ASSERT_GE(length, 8);
    // 0x60 holds profile LC and rate index 8 for 16000 Hz, and 0x40 holds one channel. The low two
    // bits of 0x40 are the top of the frame length, zero for frames under 2048 bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 4),
              (std::vector<std::uint8_t>{0xFF, 0xF9, 0x60, 0x40}));
    EXPECT_EQ(adtsFrameLength(out.data()), static_cast<size_t>(length));
    EXPECT_EQ(out[6], 0xFC);
    stream.insert(stream.end(), out.begin(), out.begin() + length);
  }
  EXPECT_GE(heldBack, 1);
  auto file = MediaClips::shared().folder() / "encoded.aac";
  camclient::test::writeFileBytes(file, stream);
  EXPECT_EQ(camclient::test::probeStreamValue(file, "codec_name"), "aac");
  EXPECT_EQ(camclient::test::probeStreamValue(file, "profile"), "LC");
  EXPECT_EQ(camclient::test::probeStreamValue(file, "sample_rate"), "16000");
  EXPECT_EQ(camclient::test::probeStreamValue(file, "channels"), "1");

  std::string decoded = camclient::test::runFfmpeg({"-i", file.string(), "-f", "s16le", "-"});
  std::vector<std::int16_t> samples =
      pcmSamples({reinterpret_cast<const std::uint8_t*>(decoded.data()), decoded.size()});
  const size_t frames = camclient::test::splitAdtsFrames(stream).size();
  // The first call and each held-back call give no frame, and nothing is flushed at the end. With
  // 31 blocks and one held back, 29 frames are expected.
  EXPECT_EQ(frames, static_cast<size_t>(blocks - 1 - heldBack));
  EXPECT_EQ(samples.size(), frames * 1024);
  // Fatal on purpose of the next line: skipping 4096 samples needs that many to exist, and a
  // shorter decode would make the span's size wrap around.
  ASSERT_GT(samples.size(), 8192u);
  std::span<const std::int16_t> settled(samples.data() + 4096, samples.size() - 4096);
  EXPECT_NEAR(camclient::test::dominantFrequency(settled, 16000), 1000, 2);
  EXPECT_GT(camclient::test::toneShare(settled, 16000, 1000), 0.9);
}

TEST(AacEncode, FrameThatDoesNotFitIsRefused) {
  camclient::test::ToneClipSpec settings{.sampleRate = 16000, .frequency = 1000, .seconds = 1.0};
  std::vector<std::uint8_t> pcm =
      camclient::test::readFileBytes(MediaClips::shared().pcmTone(settings));
  AacCodec codec;
  // Eight bytes hold a header and one byte of payload. The 0xEE fill makes any write visible.
  std::vector<std::uint8_t> out(8, 0xEE);
  int refused = 0;
  for (size_t at = 0; at + 2048 <= pcm.size(); at += 2048) {
    int length = 8;
    const int result =
        TZ_AudioCodec_Encode(codec.get(), pcm.data() + at, 2048, out.data(), &length);
    EXPECT_EQ(length, 0);
    // Calls that have no frame to deliver also set length to 0, so refusals are told apart by the
    // result; the comparison adds 1 or 0.
    refused += result == TZ_AUDIO_OUTPUT_TOO_SMALL;
  }
  EXPECT_GT(refused, 0);
  // The size has to be checked before the header is written, or the first seven bytes would have
  // changed.
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

}  // namespace
