// The pipeline's sound: packets of ffmpeg tones go in (with and without
// pictures), OpenAL Soft's wave back end records what came out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "AVStreamFeeder.h"
#include "WaveOutput.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/media/ToneAnalysis.h"
#include "sdk/device/E_AV_CODEC.h"
#include "session/JMHandleAVData.h"

namespace {

using camclient::session::JMHandleAVData;
using camclient::session::OpenALPlayer;
using namespace camclient::test;

struct SoundCase {
  const char* name;
  int codec;
  int rate;
  int frequency;
  bool withVideo;
};

std::vector<StreamPacket> tonePackets(const SoundCase& c, double seconds, std::uint64_t startMs) {
  ToneClipSpec tone;
  tone.sampleRate = c.rate;
  tone.frequency = c.frequency;
  tone.seconds = seconds;
  if (c.codec == E_AV_CODEC_AAC)
    return aacPackets(MediaClips::shared().aacTone(tone), c.rate, startMs);
  return alawPackets(MediaClips::shared().alawTone(tone), c.rate, startMs);
}

class PipelineSound : public ::testing::Test {
 protected:
  void SetUp() override { useWaveOutput(); }
};

TEST_F(PipelineSound, TheToneThatWentInComesOut) {
  constexpr double kSeconds = 2.0;
  // The camera's start answer always selects AAC; G.711 packets must still
  // be heard. AAC at 16 kHz needs the stream's own rate in its header.
  for (const SoundCase c :
       {SoundCase{"AAC 8 kHz with pictures", E_AV_CODEC_AAC, 8000, 1000, true},
        SoundCase{"AAC 16 kHz with pictures", E_AV_CODEC_AAC, 16000, 1500, true},
        SoundCase{"G.711 with pictures", E_AV_CODEC_G711A, 8000, 700, true},
        SoundCase{"G.711 without pictures", E_AV_CODEC_G711A, 8000, 700, false}}) {
    SCOPED_TRACE(c.name);
    auto packets = tonePackets(c, kSeconds, 1000);
    if (c.withVideo) {
      const auto clip =
          MediaClips::shared().video(videoClipSpec(VideoCodecKind::H264, 320, 240, 50, 25));
      packets = interleave(videoPackets(clip, 1000), packets);
    }
    PictureCollector collector;
    {
      JMHandleAVData av;
      av.setDelegate(&collector);
      av.setupAudioPlayerWithBitRate(OpenALPlayer::kFormatMono16, c.rate);
      av.changeAudioDecodeType(E_AV_CODEC_AAC);
      av.startPlayVideo();
      av.startPlayAudio();
      feed(av, packets);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < deadline &&
             (av.stats().audioBlocksPlayed + av.stats().audioLate < av.stats().audioBlocksDecoded ||
              av.audioPlayer().updateQueueBuffer() != -1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      const auto stats = av.stats();
      EXPECT_GT(stats.audioBlocksDecoded, 0u);
      EXPECT_EQ(stats.audioDecodeFailed, 0u);
      // A loaded machine may leave the odd block behind the pictures.
      EXPECT_LE(stats.audioLate, stats.audioBlocksDecoded / 10);
      if (c.withVideo) {
        EXPECT_GE(collector.pictures().size(), 45u);
      }
    }
    const auto out = readWaveOutput();
    const auto sound = audibleStretch(out);
    ASSERT_GT(sound.size(), std::size_t(kWaveOutputRate));
    const auto middle =
        std::span(sound).subspan(sound.size() / 2 - kWaveOutputRate / 4, kWaveOutputRate / 2);
    EXPECT_NEAR(dominantFrequency(middle, kWaveOutputRate), c.frequency, 15);
    EXPECT_GT(toneShare(middle, kWaveOutputRate, c.frequency), 0.8);
    // All of it was played: about two seconds of sound.
    EXPECT_NEAR(audibleWindows(out), 200, 30);
  }
}

TEST_F(PipelineSound, StoppingTheSoundWhileItPlaysReturnsPromptly) {
  const SoundCase c{"AAC", E_AV_CODEC_AAC, 8000, 1000, false};
  JMHandleAVData av;
  av.setupAudioPlayerWithBitRate(OpenALPlayer::kFormatMono16, 8000);
  av.startPlayVideo();
  av.startPlayAudio();
  // Four seconds arrive at once: the audio loop waits on the sound card.
  for (const auto& p : tonePackets(c, 4.0, 1000))
    av.handleAVDataWithSNCode("CAMTEST-000001", p.bytes);
  ASSERT_TRUE([&] {
    for (int i = 0; i < 1500 && av.stats().audioBlocksPlayed < 4; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return av.stats().audioBlocksPlayed >= 4;
  }());
  av.stopPlayAudio();
  av.stopPlayVideo();
  const auto played = av.stats().audioBlocksPlayed;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(av.stats().audioBlocksPlayed, played + 1);
}

}  // namespace
