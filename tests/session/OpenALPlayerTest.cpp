// OpenALPlayer through OpenAL Soft's wave-file back end: the sound that comes
// out is compared with the tone that went in.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "WaveOutput.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/media/ToneAnalysis.h"
#include "session/OpenALPlayer.h"

namespace {

using camclient::session::OpenALOutputDevice;
using camclient::session::OpenALPlayer;
using namespace camclient::test;
using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> tonePcm(int rate, int frequency, double seconds) {
  ToneClipSpec toneSettings;
  toneSettings.sampleRate = rate;
  toneSettings.frequency = frequency;
  toneSettings.seconds = seconds;
  return readFileBytes(MediaClips::shared().pcmTone(toneSettings));
}

// Plays the PCM in blocks of blockBytes, then waits until the source has
// played everything (it stops when its queue runs dry).
void playAll(OpenALPlayer& player, const std::vector<std::uint8_t>& pcm, std::size_t blockBytes) {
  for (std::size_t at = 0; at < pcm.size(); at += blockBytes) {
    player.playAudioWithBuffer(std::span(pcm).subspan(at, std::min(blockBytes, pcm.size() - at)));
  }
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (player.updateQueueBuffer() != -1 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class OpenALPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { useWaveOutput(); }
};

TEST_F(OpenALPlayerTest, PlaysTheToneThatWentInAtTheRateGiven) {
  struct Case {
    int rate;
    int frequency;
  };
  // The second set-up changes the rate without a second device: a 16 kHz
  // tone played at a stale 8 kHz would come out an octave low. The source
  // has stopped between the tones, so this also shows that a restarted
  // source does not play the first tone's blocks again.
  const int opensBefore = OpenALOutputDevice::openCount();
  {
    OpenALPlayer player;
    player.initOpenALWithParams(OpenALPlayer::kFormatMono16, 8000);
    ASSERT_TRUE(player.hasSource());
    for (const Case c : {Case{8000, 1000}, Case{16000, 1500}}) {
      player.initOpenALWithParams(OpenALPlayer::kFormatMono16, c.rate);
      EXPECT_EQ(player.sampleRate(), c.rate);
      playAll(player, tonePcm(c.rate, c.frequency, 1.0), c.rate / 25 * 2);
    }
  }
  EXPECT_EQ(OpenALOutputDevice::openCount(), opensBefore + 1);

  const auto out = readWaveOutput();
  // Each tone lasted one second; find each one's stretch by its frequency.
  const auto sound = audibleStretch(out);
  ASSERT_GT(sound.size(), std::size_t(kWaveOutputRate));
  const std::size_t half = sound.size() / 2;
  EXPECT_NEAR(
      dominantFrequency(std::span(sound).first(half - kWaveOutputRate / 10), kWaveOutputRate), 1000,
      15);
  EXPECT_NEAR(
      dominantFrequency(std::span(sound).subspan(half + kWaveOutputRate / 10), kWaveOutputRate),
      1500, 15);
  // Two seconds of tone came out (gaps an underrun may leave are not sound).
  EXPECT_NEAR(audibleWindows(out), 200, 20);
}

TEST_F(OpenALPlayerTest, FourPlayersShareOneDeviceAndAreHeardTogether) {
  const int opensBefore = OpenALOutputDevice::openCount();
  const std::vector<int> tones{500, 900, 1300, 1700};
  {
    std::vector<std::unique_ptr<OpenALPlayer>> players;
    for (std::size_t i = 0; i < tones.size(); ++i) {
      players.push_back(std::make_unique<OpenALPlayer>());
      players.back()->initOpenALWithParams(OpenALPlayer::kFormatMono16, 8000);
      ASSERT_TRUE(players.back()->hasSource());
    }
    std::vector<std::thread> loops;
    for (std::size_t i = 0; i < tones.size(); ++i) {
      loops.emplace_back([&, i] { playAll(*players[i], tonePcm(8000, tones[i], 1.5), 640); });
    }
    for (auto& loop : loops) loop.join();
  }
  EXPECT_EQ(OpenALOutputDevice::openCount(), opensBefore + 1);
  const auto sound = audibleStretch(readWaveOutput());
  ASSERT_GT(sound.size(), std::size_t(kWaveOutputRate));
  // Each of the four tones holds about a quarter of the sound; a busy machine
  // that starves the mixer now and then lowers that, a missing player drops
  // its tone to nothing.
  for (int tone : tones)
    EXPECT_GT(toneShare(sound, kWaveOutputRate, tone, 30), 0.06) << tone << " Hz";
}

TEST_F(OpenALPlayerTest, AFourthQueuedBlockWaitsForThePlayedOne) {
  OpenALPlayer player;
  player.initOpenALWithParams(OpenALPlayer::kFormatMono16, 8000);
  ASSERT_TRUE(player.hasSource());
  // Two seconds in quarter-second blocks: at most four are ever queued, so
  // the feeding cannot run more than a second ahead of the sound card.
  const auto pcm = tonePcm(8000, 1000, 2.0);
  const std::size_t block = 8000 / 4 * 2;
  const auto start = Clock::now();
  for (std::size_t at = 0; at < pcm.size(); at += block) {
    EXPECT_LE(player.playAudioWithBuffer(std::span(pcm).subspan(at, block)), 3);
  }
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(OpenALPlayerTest, StopReleasesABlockWaitingForTheQueue) {
  OpenALPlayer player;
  player.initOpenALWithParams(OpenALPlayer::kFormatMono16, 8000);
  ASSERT_TRUE(player.hasSource());
  const auto pcm = tonePcm(8000, 1000, 5.0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(player.playAudioWithBuffer(pcm), i + 1);
  auto fourth = std::async(std::launch::async, [&] { return player.playAudioWithBuffer(pcm); });
  // Without the stop the fourth call would wait for a whole five-second block.
  EXPECT_EQ(fourth.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  const auto stopped = Clock::now();
  player.stopPlay();
  ASSERT_EQ(fourth.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(4));
  EXPECT_EQ(player.updateQueueBuffer(), -1);
  // A stopped source starts again with the next block.
  player.playAudioWithBuffer(std::span(pcm).first(1600));
  EXPECT_NE(player.updateQueueBuffer(), -1);
}

TEST_F(OpenALPlayerTest, ACleanedPlayerIsNotSetUpAgain) {
  OpenALPlayer player;
  player.initOpenALWithParams(OpenALPlayer::kFormatMono16, 8000);
  player.cleanOpenAL();
  player.initOpenALWithParams(OpenALPlayer::kFormatMono16, 8000);
  EXPECT_FALSE(player.hasSource());
  const std::vector<std::uint8_t> block(640, 0);
  EXPECT_EQ(player.playAudioWithBuffer(block), 0);
  EXPECT_EQ(player.updateQueueBuffer(), -1);
}

}  // namespace
