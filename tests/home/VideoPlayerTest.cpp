// The live player end to end: cameras played by camera-sim behind the test
// bed's P2P servers, connected by the process's own connection manager, the
// player's real render view under the test display, its sound through
// OpenAL Soft's wave back end, snapshots, covers and recordings on disk
// checked by decoding them.

#include <QImage>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/UserProfileManager.h"
#include "app/WidgetTestSupport.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/media/ToneAnalysis.h"
#include "fixtures/system/TempDir.h"
#include "home/VideoPlayerVC.h"
#include "platform/notification_center.h"
#include "sdk/device/APP_Heads.h"
#include "session/CameraStatusManager.h"
#include "session/TestPattern.h"
#include "session/WaveOutput.h"
#include "session/support/SessionTestBed.h"

namespace camclient::home {
namespace {

using camclient::session::CameraConnectionStatusConnected;
using camclient::test::Quadrant;
namespace fs = std::filesystem;

const std::string kFront = "HOME-000001-AAAAA";
const std::string kBack = "HOME-000002-BBBBB";
constexpr int kToneHz = 1000;

// Four coloured quadrants over the whole picture (the colours of the test
// pattern), so that a grab shows which camera and which picture it is.
const std::string kQuadrantFilter =
    "drawbox=x=0:y=0:w=iw/2:h=ih/2:color=0xFF0000:t=fill,"
    "drawbox=x=iw/2:y=0:w=iw/2:h=ih/2:color=0x00FF00:t=fill,"
    "drawbox=x=0:y=ih/2:w=iw/2:h=ih/2:color=0x0000FF:t=fill,"
    "drawbox=x=iw/2:y=ih/2:w=iw/2:h=ih/2:color=0xFFFFFF:t=fill";

std::vector<sessiontest::TestCamera> playerCameras() {
  camclient::test::ToneClipSpec tone;
  tone.sampleRate = 8000;
  tone.frequency = kToneHz;
  tone.seconds = 4.0;
  const std::string audio = camclient::test::MediaClips::shared().aacTone(tone).string();
  camclient::test::VideoClipSpec second;
  second.width = 640;
  second.height = 480;
  second.frames = 50;
  second.keyInterval = 10;
  second.filter = kQuadrantFilter;
  const std::string large = camclient::test::MediaClips::shared().video(second).string();
  return {
      {.did = kFront,
       .cloudKey = "ak-front-1111",
       .width = 320,
       .height = 240,
       .videoFilter = kQuadrantFilter,
       .cameraArgs = {"--video", "2=" + large, "--audio", audio}},
      {.did = kBack,
       .cloudKey = "ak-back-2222",
       .width = 160,
       .height = 120,
       .videoFilter = kQuadrantFilter},
  };
}

// The player's owner as the main window would be: counts the events.
struct Owner : VideoPlayerDelegate {
  int starts = 0;
  int mouseIn = 0;
  int mouseOut = 0;
  void VideoPlayerEventVideoStart() override { ++starts; }
  void VideoPlayerEventMouseIn() override { ++mouseIn; }
  void VideoPlayerEventMouseOut() override { ++mouseOut; }
};

// A player on screen with its owner, as a live view or a tile holds it.
struct ShownPlayer {
  explicit ShownPlayer(QSize size, bool tile = false) {
    player.setIsQuadPlayer(tile);
    player.setDelegate(&owner);
    app::testing::showWindow(player, size);
  }
  ~ShownPlayer() { player.setDelegate(nullptr); }
  Owner owner;
  VideoPlayerVC player;
};

// Notifications of one name, counted from any thread.
class Posts {
 public:
  explicit Posts(const char* name)
      : token_(platform::NotificationCenter::defaultCenter().addObserver(
            name, [this](const platform::Notification& n) {
              std::lock_guard lock(mutex_);
              ++count_;
              if (const auto* image = std::any_cast<QImage>(&n.object)) last_ = *image;
            })) {}
  ~Posts() { platform::NotificationCenter::defaultCenter().removeObserver(token_); }
  int count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  QImage last() const {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  mutable std::mutex mutex_;
  int count_ = 0;
  QImage last_;
  platform::ObserverToken token_;
};

void expectPattern(const QImage& image, const char* what) {
  ASSERT_FALSE(image.isNull()) << what;
  for (const Quadrant q :
       {Quadrant::TopLeft, Quadrant::TopRight, Quadrant::BottomLeft, Quadrant::BottomRight}) {
    const QColor seen = camclient::test::meanColourAt(image, image.rect(), q);
    EXPECT_TRUE(camclient::test::closeTo(seen, camclient::test::quadrantColour(q)))
        << what << ": quadrant " << static_cast<int>(q) << " is "
        << camclient::test::describe(seen);
  }
}

std::vector<fs::path> filesIn(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  return files;
}

double probedDuration(const fs::path& file) {
  const std::string text =
      camclient::test::runFfprobe({"-show_entries", "format=duration", "-of",
                                   "default=noprint_wrappers=1:nokey=1", file.string()});
  return std::stod(text);
}

class VideoPlayerTest : public sessiontest::SessionTestBed {
 protected:
  VideoPlayerTest() : SessionTestBed(playerCameras(), "player@example.com") {}

  void SetUp() override {
    camclient::test::useWaveOutput();
    SessionTestBed::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The folders of this test's user, made now that the user is signed in.
    app::UserProfileManager::resetInstance();
    session::CameraStatusManager::shareInstance().loadCameraStatus();
    manager().loadCameras();
    for (const auto& planned : testCameras()) manager().connectWithCameraID(planned.did);
    for (const auto& planned : testCameras())
      ASSERT_TRUE(waitForStatus(planned.did, CameraConnectionStatusConnected))
          << planned.did << "\n"
          << transcripts();
  }

  void TearDown() override {
    SessionTestBed::TearDown();
    app::UserProfileManager::resetInstance();
  }

  // Waits with the Qt loop running (it drains the main queue).
  static bool waitQt(const std::function<bool()>& done, int ms = 30000) {
    return QTest::qWaitFor(done, ms);
  }

  // The owner's start sequence.
  static void start(VideoPlayerVC& player, const std::string& did) {
    player.StatusView()->showStatus_msg(app::KRIndicatorLoading, "play_preraring");
    player.reSetPlayParam();
    player.playVideoWithCameraId(did);
    player.setCameraID(did);
  }

  // Command codes camera-sim logged, in order.
  std::vector<int> commands(const std::string& did) {
    std::vector<int> codes;
    for (const auto& line : camera(did).lines()) {
      const auto event = nlohmann::json::parse(line, nullptr, false);
      if (event.is_object() && event.value("event", "") == "command")
        codes.push_back(event.value("code", 0));
    }
    return codes;
  }
  bool waitForCommandCount(const std::string& did, int code, int count) {
    return waitQt([&] {
      const auto codes = commands(did);
      return std::count(codes.begin(), codes.end(), code) >= count;
    });
  }
};

TEST_F(VideoPlayerTest, ShowsHearsSnapsRecordsSwitchesQualityAndStops) {
  auto profile = app::UserProfileManager::shareInstance();
  fs::remove(fs::path(profile->cameraPreviewPath()) / (kFront + ".jpg"));
  Posts covers(kCameraPreviewNeedUpdate);
  Posts snaps(kShowSnapAnimationNotificationName);
  ShownPlayer shown({640, 480});
  auto& [owner, player] = shown;
  player.resizeVideoViewHeight(640, 480);

  start(player, kFront);
  EXPECT_TRUE(player.StatusView()->hasAnimationView());
  ASSERT_TRUE(waitQt([&] { return owner.starts == 1; })) << transcripts();
  EXPECT_TRUE(player.isPlaying());
  EXPECT_FALSE(player.StatusView()->hasAnimationView());  // the overlay goes at the first picture
  ASSERT_TRUE(waitQt([&] { return player.renderViewController()->stats().presented >= 5; }));
  expectPattern(player.renderViewController()->grab().toImage(), "live picture");
  const auto start = camera(kFront).waitForEvent("command", 5000, {{"code", 256}});
  ASSERT_TRUE(start);
  EXPECT_EQ((*start)["payload"], "05000000");  // nothing stored: the camera's default
  // The camera has a microphone: the sound was asked for, and its answer set it up.
  ASSERT_TRUE(camera(kFront).waitForEvent("command", 10000, {{"code", 260}}));
  ASSERT_TRUE(
      waitQt([&] { return player.audioSampleRate() == 8000 && player.audioformat() == 16; }));
  EXPECT_TRUE(player.isPlayerAudioPlaying());

  // Snapshot: a JPEG of the pattern in the folder, its image posted.
  fixtures::TempDir snapFolder;
  player.saveSnnapShotPath(snapFolder.path().string(), 0, 0);
  ASSERT_TRUE(waitQt([&] { return snaps.count() == 1; }));
  expectPattern(snaps.last(), "posted snapshot");
  const auto jpegs = filesIn(snapFolder.path(), ".jpg");
  ASSERT_EQ(jpegs.size(), 1u);
  expectPattern(QImage(QString::fromStdString(jpegs[0].string())), "snapshot file");

  // Cover 4 s after the first picture.
  ASSERT_TRUE(waitQt([&] { return covers.count() == 1; }));
  expectPattern(QImage(QString::fromStdString(
                    (fs::path(profile->cameraPreviewPath()) / (kFront + ".jpg")).string())),
                "cover");
  EXPECT_TRUE(filesIn(profile->cameraPreviewPathTemp(), ".jpg").empty());

  // Five seconds of recording, complete and playable.
  const fs::path recording = profile->cameraVideoRecordPathWithFileName();
  ASSERT_EQ(player.beginRecord(recording.string()), 0);
  EXPECT_TRUE(player.isVideoRecording());
  QTest::qWait(5000);
  player.stopVideoRecording();
  EXPECT_FALSE(player.isVideoRecording());
  EXPECT_EQ(camclient::test::probeStreamValue(recording, "codec_name"), "h264");
  EXPECT_EQ(camclient::test::probeStreamValue(recording, "width"), "320");
  EXPECT_GE(probedDuration(recording), 4.0);

  // The tone came out of the speaker.
  const auto sound = camclient::test::audibleStretch(camclient::test::readWaveOutput());
  ASSERT_GT(sound.size(), static_cast<std::size_t>(camclient::test::kWaveOutputRate / 2));
  EXPECT_NEAR(camclient::test::dominantFrequency(sound, camclient::test::kWaveOutputRate), kToneHz,
              30);

  // Quality switch as the owner does it: the pictures change size.
  const auto texturesBefore = player.renderViewController()->stats().texturesCreated;
  session::CameraStatusManager::shareInstance().updateResolution("2", kFront);
  player.handleAVController().setIsChangeVideoQuality(true);
  manager().changeResolution_Quilt(kFront, "2");
  ASSERT_TRUE(waitQt(
      [&] { return player.renderViewController()->stats().texturesCreated > texturesBefore; }));
  ASSERT_TRUE(camera(kFront).waitForEvent("command", 5000, {{"code", 270}}));
  const auto presentedAfterSwitch = player.renderViewController()->stats().presented;
  ASSERT_TRUE(waitQt(
      [&] { return player.renderViewController()->stats().presented > presentedAfterSwitch + 3; }));
  expectPattern(player.renderViewController()->grab().toImage(), "picture after the switch");

  // Stop: the camera is told, the sound too, and no packet arrives any more.
  player.PlayerStop();
  EXPECT_FALSE(player.isPlaying());
  EXPECT_FALSE(player.isPlayerAudioPlaying());
  ASSERT_TRUE(camera(kFront).waitForEvent("command", 10000, {{"code", 258}}));
  ASSERT_TRUE(camera(kFront).waitForEvent("command", 10000, {{"code", 262}}));
  QTest::qWait(1000);  // packets already on the way
  const auto received = player.handleAVController().stats().packetsReceived;
  QTest::qWait(1500);
  EXPECT_EQ(player.handleAVController().stats().packetsReceived, received);
  session::CameraStatusManager::shareInstance().updateResolution("1", kFront);
}

TEST_F(VideoPlayerTest, ResetStopsWhatRunsBeforeTheNextStart) {
  ShownPlayer shown({320, 240});
  auto& [owner, player] = shown;
  auto profile = app::UserProfileManager::shareInstance();

  start(player, kFront);
  ASSERT_TRUE(waitQt([&] { return owner.starts == 1; })) << transcripts();
  const fs::path first = profile->cameraVideoRecordPathWithFileName();
  ASSERT_EQ(player.beginRecord(first.string()), 0);
  QTest::qWait(2000);

  // The same camera again, as the wake-up answer or a re-selection does.
  start(player, kFront);
  EXPECT_FALSE(player.isVideoRecording());  // the reset finished the recording
  ASSERT_TRUE(waitForCommandCount(kFront, 256, 2));
  ASSERT_TRUE(waitQt([&] { return owner.starts == 2; }));
  {
    const auto codes = commands(kFront);
    const auto firstStart = std::find(codes.begin(), codes.end(), 256);
    const auto stop = std::find(firstStart, codes.end(), 258);
    ASSERT_NE(stop, codes.end()) << "no stop before the second start";
    EXPECT_NE(std::find(stop, codes.end(), 256), codes.end())
        << "the second start did not follow the stop";
  }
  EXPECT_EQ(camclient::test::probeStreamValue(first, "codec_name"), "h264");
  EXPECT_GE(probedDuration(first), 1.0);

  // Another camera: the first is stopped, the second started and drawn.
  const fs::path second = profile->cameraVideoRecordPathWithFileName();
  ASSERT_EQ(player.beginRecord(second.string()), 0);
  QTest::qWait(1500);
  start(player, kBack);
  EXPECT_FALSE(player.isVideoRecording());
  ASSERT_TRUE(waitForCommandCount(kFront, 258, 2));
  ASSERT_TRUE(camera(kBack).waitForEvent("command", 10000, {{"code", 256}}));
  ASSERT_TRUE(waitQt([&] { return owner.starts == 3; }));
  ASSERT_TRUE(waitQt([&] { return player.renderViewController()->stats().presented >= 3; }));
  expectPattern(player.renderViewController()->grab().toImage(), "second camera");
  EXPECT_GE(probedDuration(second), 0.5);
}

TEST_F(VideoPlayerTest, WakeUpAnswerRestartsTheStreamAndAsksForSoundOnce) {
  struct Case {
    const char* name;
    bool tile;
    long soundStarts;  // 260s for the start and the restart together
  };
  for (const Case& c :
       {Case{"tile: never any sound", true, 0}, Case{"single view: once per start", false, 2}}) {
    SCOPED_TRACE(c.name);
    const auto before = commands(kFront);
    const auto countSince = [&](int code) {
      const auto now = commands(kFront);
      return std::count(now.begin() + static_cast<long>(before.size()), now.end(), code);
    };
    ShownPlayer shown({320, 240}, c.tile);
    auto& [owner, player] = shown;
    start(player, kFront);
    ASSERT_TRUE(waitQt([&] { return owner.starts == 1; }));
    // "Awake": the stream is stopped and started again from the main queue.
    const std::uint8_t awake[4] = {0, 0, 0, 0};
    player.handleMessage(kFront.c_str(), VideoPlayerVC::kBatteryWakeUpResp, awake, sizeof awake,
                         nullptr);
    ASSERT_TRUE(waitQt([&] { return countSince(256) == 2; }));
    ASSERT_TRUE(waitQt([&] { return owner.starts == 2; }));
    QTest::qWait(1000);
    EXPECT_EQ(countSince(258), 1);
    EXPECT_EQ(countSince(260), c.soundStarts);
    EXPECT_EQ(player.isPlayerAudioPlaying(), !c.tile);
    player.reSetPlayParam();
    ASSERT_TRUE(waitQt([&] { return countSince(258) == 2; }));
  }
}

TEST_F(VideoPlayerTest, UnwritableFoldersAndLostCamerasLeaveThePlayerSound) {
  Posts snaps(kShowSnapAnimationNotificationName);
  Posts covers(kCameraPreviewNeedUpdate);
  ShownPlayer shown({320, 240});
  auto& [owner, player] = shown;
  EXPECT_EQ(player.findChild<QWidget*>("playView"), player.playView());
  EXPECT_EQ(player.findChild<QWidget*>("StatusView"), player.StatusView());
  EXPECT_EQ(player.findChild<QWidget*>("indicator"), player.indicator());
  EXPECT_FALSE(player.indicator()->isVisible());

  // A camera that is not connected never gives a picture: the overlay stays,
  // no start is reported, nothing to stop and no cover later.
  start(player, "HOME-NOT-CONNECTED");
  QTest::qWait(1500);
  EXPECT_EQ(owner.starts, 0);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_TRUE(player.StatusView()->hasAnimationView());
  player.PlayerStop();

  start(player, kFront);
  ASSERT_TRUE(waitQt([&] { return owner.starts == 1; })) << transcripts();
  // Folders below a plain file cannot be made: nothing is posted, no recording runs.
  fixtures::TempDir dir;
  const fs::path file = dir.path() / "plain-file";
  std::ofstream(file) << "x";
  player.saveSnnapShotPath((file / "snaps").string(), 0, 0);
  // The writer opens its file at the first key frame, so the start itself
  // succeeds; nothing is written and the stop leaves no file behind.
  player.beginRecord((file / "clip.mp4").string());
  QTest::qWait(2000);
  EXPECT_EQ(snaps.count(), 0);
  player.stopVideoRecording();
  EXPECT_FALSE(player.isVideoRecording());
  EXPECT_EQ(player.handleAVController().recordStats().videoWritten, 0u);
  EXPECT_FALSE(fs::exists(file / "clip.mp4"));

  // The camera goes away mid-stream: the player keeps going without it and
  // stops cleanly.
  stopCamera(kFront);
  QTest::qWait(6000);  // past the cover time: pictures stopped, but the cover of this start is kept
  EXPECT_TRUE(player.isPlaying());
  player.PlayerStop();
  EXPECT_FALSE(player.isPlaying());
  EXPECT_LE(covers.count(), 1);
}

}  // namespace
}  // namespace camclient::home
