// Talk against the test bed: a tone played into a sound server of the
// test's own is captured by the talk microphone, sent as G.711 A-law frames
// and written, decoded, to camera-sim's WAV file; the frame form and the
// 1,280-byte blocking are checked at the camera.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>

#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/media/ToneAnalysis.h"
#include "session/JMManagement.h"
#include "session/support/PulseSoundServer.h"
#include "session/support/SessionTestBed.h"

namespace sessiontest {
namespace {

using camclient::session::JMManagement;

const std::string kCamera = "SESS-000031-TALKA";
constexpr int kRate = 8000;
constexpr int kToneHz = 1000;

std::filesystem::path talkWavPath() {
  return std::filesystem::temp_directory_path() / ("talk-" + std::to_string(::getpid()) + ".wav");
}

std::vector<int16_t> wavSamples(const std::filesystem::path& path) {
  const auto bytes = camclient::test::readFileBytes(path);
  if (bytes.size() <= 44) return {};
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

std::size_t wavDataBytes(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error || size < 44 ? 0 : size - 44;
}

class TalkUploadTest : public SessionTestBed {
 protected:
  TalkUploadTest()
      : SessionTestBed({{.did = kCamera,
                         .cloudKey = "ak-talk-31",
                         .cameraArgs = {"--talk-wav", talkWavPath()}}}) {}

  void SetUp() override {
    SessionTestBed::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(connectAndWait(kCamera)) << transcripts();
  }
  void TearDown() override {
    manager().connectionManager().setTalkStarter({});
    SessionTestBed::TearDown();
    std::error_code ignored;
    std::filesystem::remove(talkWavPath(), ignored);
  }
  JMManagement& facade() { return manager().connectionManager(); }
};

TEST_F(TalkUploadTest, ATonePlayedIntoTheMicrophoneReachesTheCamera) {
  PulseSoundServer sound;
  if (!sound.running()) GTEST_SKIP() << "no sound server for the capture: " << sound.why();
  camclient::test::ToneClipSpec tone;
  tone.frequency = kToneHz;
  tone.seconds = 20;
  ASSERT_TRUE(sound.playRaw(camclient::test::MediaClips::shared().pcmTone(tone), kRate));
  waitFor([] { return false; }, std::chrono::milliseconds(500));

  const size_t from = camera(kCamera).lineCount();
  const auto talkBegan = std::chrono::steady_clock::now();
  ASSERT_GE(manager().startTalk(kCamera), 0);
  // About a second of talk (80 ms a frame) before the capture is replaced.
  ASSERT_TRUE(waitFor([&] { return facade().talkFramesSent() >= 12; }))
      << camera(kCamera).transcript();
  // A second acceptance replaces the capture by a new one; talk goes on.
  const uint8_t accepted[4] = {0, 0, 0, 0};
  JMManagement::cb_recv_msg(kCamera.c_str(), 265, accepted, 4, nullptr, 127, nullptr);
  EXPECT_TRUE(facade().isTalkCapturing());
  const uint64_t beforeSecond = facade().talkFramesSent();
  // A loaded machine may hold the sound server's capture back for a while:
  // wait for a second of the new capture's frames (80 ms each).
  EXPECT_TRUE(waitFor([&] { return facade().talkFramesSent() >= beforeSecond + 12; },
                      std::chrono::seconds(20)))
      << "the new capture sends";
  manager().stopTalk(kCamera);
  const double talkedSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - talkBegan).count();
  EXPECT_FALSE(facade().isTalkCapturing());
  const uint64_t sent = facade().talkFramesSent();
  ASSERT_TRUE(waitFor([&] { return wavDataBytes(talkWavPath()) >= sent * 1280; }))
      << camera(kCamera).transcript();

  // The frame form as the camera got it: codec 258, 8,000 Hz, one channel,
  // 640 body bytes; the body is the A-law of 80 ms.
  const auto frame = camera(kCamera).waitForEvent("command", 10000, {{"code", 266}}, from);
  ASSERT_TRUE(frame);
  const std::string head = (*frame)["head"];
  EXPECT_EQ(head.substr(0, 8), "514d3032");   // "QM02"
  EXPECT_EQ(head.substr(12, 4), "0201");      // codec 258
  EXPECT_EQ(head.substr(16, 4), "401f");      // 8000 Hz
  EXPECT_EQ(head.substr(22, 2), "01");        // one channel
  EXPECT_EQ(head.substr(24, 8), "80020000");  // 640 bytes
  EXPECT_EQ(std::string((*frame)["payload"]).size(), 1280u);

  const auto samples = wavSamples(talkWavPath());
  const double seconds = static_cast<double>(samples.size()) / kRate;
  // The camera got what both captures sent, and never more than the time
  // talk lasted (a little slack for the capture's buffering).
  EXPECT_GE(seconds, 1.8) << "two captures of a second each";
  EXPECT_LE(seconds, talkedSeconds + 0.5) << "talked for " << talkedSeconds << " s";
  ASSERT_GT(samples.size(), static_cast<size_t>(kRate));
  // The middle of the recording, away from the edges of capture.
  const std::span<const int16_t> middle(samples.data() + samples.size() / 4, samples.size() / 2);
  EXPECT_NEAR(camclient::test::dominantFrequency(middle, kRate), kToneHz, 15.0);
  EXPECT_GT(camclient::test::toneShare(middle, kRate, kToneHz), 0.8);
  EXPECT_GT(camclient::test::rms(middle), 300.0) << "the tone is audible";
}

TEST_F(TalkUploadTest, PcmIsSentInBlocksOf1280BytesAndTheRestKept) {
  // The microphone stays off: the test feeds the capture callback itself.
  facade().setTalkStarter([](const std::string&) {});
  ASSERT_GE(manager().startTalk(kCamera), 0);
  ASSERT_TRUE(waitFor([&] {
    return camera(kCamera).waitForEvent("command", 0, {{"code", 264}}).has_value();
  }));
  const size_t from = camera(kCamera).lineCount();
  const uint64_t before = facade().talkFramesSent();
  std::vector<uint8_t> pcm(1000, 0);
  struct Step {
    size_t bytes;
    uint64_t framesAfter;
  };
  // 1000 kept; 2000 gives one frame and keeps 720; 720 + 560 gives the next.
  for (const Step step : {Step{1000, 0}, Step{1000, 1}, Step{560, 2}}) {
    facade().processRecordAudioBuf(std::span(pcm).first(step.bytes));
    EXPECT_EQ(facade().talkFramesSent() - before, step.framesAfter) << step.bytes;
  }
  const auto first = camera(kCamera).waitForEvent("command", 10000, {{"code", 266}}, from);
  ASSERT_TRUE(first) << camera(kCamera).transcript();
  EXPECT_EQ(std::string((*first)["payload"]).size(), 2u * 640);

  // After the stop no frame goes out.
  manager().stopTalk(kCamera);
  facade().processRecordAudioBuf(std::span(pcm).first(1000));
  facade().processRecordAudioBuf(std::span(pcm).first(1000));
  EXPECT_EQ(facade().talkFramesSent() - before, 2u);
}

}  // namespace
}  // namespace sessiontest
