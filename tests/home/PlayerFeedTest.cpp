// The live player's observer blocks fed directly, as the connection manager
// would call them from the SDK's receive thread: which camera's messages and
// packets it takes (by device id, or by sub-device id for a battery camera),
// what the sound answer sets up, answers too short to read, and a player
// destroyed while messages and packets keep coming.

#include <QTest>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>

#include "cloud/registry/CameraCloudTest.h"
#include "home/VideoPlayerVC.h"
#include "sdk/device/APP_Heads.h"
#include "session/KRConnectionManager.h"
#include "session/OpenALPlayer.h"
#include "session/WaveOutput.h"

namespace camclient::home {
namespace {

const std::string kCamera = "KRC-CAM-0001";
const std::string kOther = "KRC-CAM-0004";
const std::string kBattery = "KRC-BAT-0001";  // behind the gateway
const std::string kGateway = "KRC-GW-0001";

// A 48-byte head (with the sub-device id) and a few payload bytes.
std::vector<std::uint8_t> packet(const std::string& subDevId = {}, char firstByte = 'Q') {
  tagAVHead head{};
  std::memcpy(head.magic, "QM02", 4);
  head.magic[0] = firstByte;
  head.nCodecID = 2;
  head.nDataSize = 4;
  putSubDevId(head.szSubDevID, subDevId.empty() ? nullptr : subDevId.c_str());
  std::vector<std::uint8_t> bytes(sizeof head + 4, 0);
  std::memcpy(bytes.data(), &head, sizeof head);
  return bytes;
}

// The sound answer: result, reserved bytes, u16 rate at 4, sample width at 6.
std::vector<std::uint8_t> audioAnswer(int rate, int width) {
  std::vector<std::uint8_t> bytes(8, 0);
  bytes[4] = static_cast<std::uint8_t>(rate & 0xFF);
  bytes[5] = static_cast<std::uint8_t>(rate >> 8);
  bytes[6] = static_cast<std::uint8_t>(width);
  return bytes;
}

class PlayerFeedTest : public cloud::testing::CameraCloudTest {
 protected:
  void SetUp() override {
    camclient::test::useWaveOutput();
    ASSERT_EQ(signIn(), std::nullopt);
    refresh(completeRefreshReports());
  }
  static std::uint64_t received(VideoPlayerVC& player) {
    return player.handleAVController().stats().packetsReceived;
  }
};

TEST_F(PlayerFeedTest, TakesOnlyThePlayedCamerasPackets) {
  struct Case {
    const char* name;
    std::string played;
    std::string did;
    std::vector<std::uint8_t> bytes;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"own camera", kCamera, kCamera, packet(), true},
      {"another camera", kCamera, kOther, packet(), false},
      {"first byte 0", kCamera, kCamera, packet({}, 0), false},
      {"shorter than a head", kCamera, kCamera, std::vector<std::uint8_t>(10, 'Q'), true},
      {"battery camera by its sub-device id", kBattery, kGateway, packet(kBattery), true},
      {"battery camera, other sub-device", kBattery, kGateway, packet("KRC-BAT-0002"), false},
      {"battery camera, no sub-device id", kBattery, kBattery, packet(), false},
      {"battery camera, head cut before the id", kBattery, kGateway,
       std::vector<std::uint8_t>(30, 'Q'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoPlayerVC player;
    player.playVideoWithCameraId(c.played);  // not connected: no command goes out
    const auto before = received(player);
    player.handleAVPacket(c.did.c_str(), c.bytes.data(),
                          static_cast<std::uint32_t>(c.bytes.size()));
    EXPECT_EQ(received(player), before + (c.taken ? 1 : 0));
  }
}

// A picture the pipeline hands out while the stream is being stopped (its
// decode thread was already past the stop) must not mark the player playing:
// nothing would ever clear the mark, and the tool bar would act on a camera
// that no longer plays.
TEST_F(PlayerFeedTest, APictureArrivingAfterTheStopDoesNotMarkThePlayerPlaying) {
  std::vector<std::uint8_t> picture(16 * 16 * 3 / 2, 0x80);
  const auto show = [&](VideoPlayerVC& player) {
    player.JMVideoDataOutputWithData(picture.data(), static_cast<long long>(picture.size()), 16,
                                     16);
  };
  {
    SCOPED_TRACE("stopped after its first picture");
    VideoPlayerVC player;
    player.playVideoWithCameraId(kCamera);
    show(player);
    EXPECT_TRUE(player.isPlaying());
    player.PlayerStop();
    EXPECT_FALSE(player.isPlaying());
    show(player);
    EXPECT_FALSE(player.isPlaying());
  }
  {
    SCOPED_TRACE("stopped before any picture came");
    VideoPlayerVC player;
    player.playVideoWithCameraId(kCamera);
    player.PlayerStop();
    show(player);
    EXPECT_FALSE(player.isPlaying());
  }
  {
    SCOPED_TRACE("another camera started before the first showed a picture");
    VideoPlayerVC player;
    player.playVideoWithCameraId(kCamera);
    player.playVideoWithCameraId(kOther);
    show(player);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.playCameraID(), kOther);
  }
  QTest::qWait(100);  // the queued first-picture events run while the players are gone
}

TEST_F(PlayerFeedTest, SoundAnswerSetsUpTheOutput) {
  struct Case {
    const char* name;
    std::string did;
    std::vector<std::uint8_t> answer;
    int format;  // expected audioformat / OpenAL format, 0 = left alone
    int rate;
    int openAlFormat;
    int openAlRate;
  };
  const std::vector<Case> cases = {
      {"16 bit at 16 kHz", kCamera, audioAnswer(16000, 16), 16, 16000,
       session::OpenALPlayer::kFormatMono16, 16000},
      {"8 bit at 0 Hz", kCamera, audioAnswer(0, 8), 8, 0, session::OpenALPlayer::kFormatMono8,
       8000},
      {"another camera's answer", kOther, audioAnswer(16000, 16), 0, 0, 0, 0},
      {"answer without the format", kCamera, std::vector<std::uint8_t>(5, 0), 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoPlayerVC player;
    player.playVideoWithCameraId(kCamera);
    player.handleMessage(c.did.c_str(), VideoPlayerVC::kAudioStartResp, c.answer.data(),
                         static_cast<std::uint32_t>(c.answer.size()), nullptr);
    EXPECT_EQ(player.audioformat(), c.format);
    EXPECT_EQ(player.audioSampleRate(), c.rate);
    if (c.openAlFormat != 0) {
      EXPECT_EQ(player.handleAVController().audioPlayer().audioFormat(), c.openAlFormat);
      EXPECT_EQ(player.handleAVController().audioPlayer().sampleRate(), c.openAlRate);
    } else {
      EXPECT_FALSE(player.handleAVController().audioPlayer().hasSource());
    }
  }
  // Short or empty wake-up answers and parameter messages change nothing.
  VideoPlayerVC player;
  player.playVideoWithCameraId(kCamera);
  const std::uint8_t one = 0;
  player.handleMessage(kCamera.c_str(), VideoPlayerVC::kBatteryWakeUpResp, nullptr, 0, nullptr);
  player.handleMessage(kCamera.c_str(), VideoPlayerVC::kDeviceParams, &one, 1, nullptr);
  player.handleMessage(kCamera.c_str(), VideoPlayerVC::kDeviceParams, nullptr, 0, nullptr);
  QTest::qWait(200);
  EXPECT_EQ(player.playCameraID(), kCamera);
}

TEST_F(PlayerFeedTest, PlayerDestroyedWhileMessagesAndPacketsArrive) {
  auto& connections = session::KRConnectionManager::shareInstance();
  std::atomic<bool> running{true};
  const auto bytes = packet();
  const auto answer = audioAnswer(8000, 16);
  const std::uint8_t awake[1] = {0};
  // The manager's own entry points, as its SDK delegate is called.
  std::thread feeder([&] {
    while (running) {
      connections.JMReceiveAVDataWithSN(kCamera.c_str(), bytes.data(),
                                        static_cast<std::uint32_t>(bytes.size()));
      connections.JMReceiveMsgDataWithSN(kCamera.c_str(), VideoPlayerVC::kAudioStartResp,
                                         answer.data(), static_cast<std::uint32_t>(answer.size()),
                                         nullptr, 127);
      connections.JMReceiveMsgDataWithSN(kCamera.c_str(), VideoPlayerVC::kBatteryWakeUpResp, awake,
                                         1, nullptr, 127);
    }
  });
  for (int round = 0; round < 20; ++round) {
    auto player = std::make_unique<VideoPlayerVC>();
    player->playVideoWithCameraId(kCamera);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received(*player) > 0; }, 10000));
    QTest::qWait(10);  // wake-up restarts hop to the main queue meanwhile
    player.reset();
  }
  running = false;
  feeder.join();
  QTest::qWait(200);  // hops queued for the destroyed players find them gone
}

}  // namespace
}  // namespace camclient::home
