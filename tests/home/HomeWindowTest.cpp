// The main window against the whole test bed: the simulated cloud's account,
// the P2P servers and the simulated cameras, in the test binary's own
// network namespace.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <filesystem>

#include "app/AppResources.h"
#include "app/KRIndicatorView.h"
#include "app/UserProfileManager.h"
#include "app/WidgetTestSupport.h"
#include "cloud/facade/PlayViewDataManager.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/system/MustRun.h"
#include "fixtures/system/TempDir.h"
#include "home/BottomControlView.h"
#include "home/KRHomeVC.h"
#include "home/KRHomeWindowController.h"
#include "home/KRResolutionView.h"
#include "home/RecordTimeView.h"
#include "home/SideTabView.h"
#include "home/VideoPlayerVC.h"
#include "model/registry/CamerasManager.h"
#include "platform/notification_center.h"
#include "session/CameraStatusManager.h"
#include "session/KRConnectionManager.h"
#include "session/WaveOutput.h"
#include "session/support/SessionTestBed.h"

using namespace std::chrono_literals;
using camclient::home::KRHomeVC;
using camclient::home::KRHomeWindowController;

namespace {

constexpr int kConnected = 2;
constexpr int kDisconnected = 6;
const std::string kFirst = "SESS-000001-AAAAA";

class HomeWindowTest : public sessiontest::SessionTestBed {
 protected:
  void SetUp() override {
    // User folders (pictures, videos) of this test's own: other test
    // processes of the same session record and snap into theirs.
    if (const char* home = std::getenv("HOME")) previousHome_ = home;
    ::setenv("HOME", home_.path().c_str(), 1);
    camclient::app::UserProfileManager::resetInstance();
    SessionTestBed::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    camclient::app::initAppResources();
    // The live player opens the process's sound output: the wave back end,
    // as every sound test of this binary expects.
    camclient::test::useWaveOutput();
    window_ = std::make_unique<KRHomeWindowController>();
    window_->showWindow();
  }
  void TearDown() override {
    window_.reset();
    SessionTestBed::TearDown();
    camclient::app::UserProfileManager::resetInstance();
    if (!previousHome_.empty()) ::setenv("HOME", previousHome_.c_str(), 1);
  }

  KRHomeVC& home() { return *window_->homeVC(); }
  template <typename T>
  T* find(const char* name) {
    return window_->window()->findChild<T*>(QString::fromLatin1(name));
  }
  QString statusText() {
    auto* status = home().player()->StatusView();
    return status->hasStatusLabel() && status->statusLabel()->isVisible()
               ? status->statusLabel()->text()
               : QString();
  }
  bool waitForRows(std::size_t count) {
    return waitFor([&] { return home().cameraIds().size() == count; });
  }
  std::vector<std::string> accountIds() const {
    std::vector<std::string> ids;
    for (const auto& planned : testCameras()) ids.push_back(planned.did);
    return ids;
  }
  void clickRow(int row) {
    auto* table = find<QAbstractItemView>("tableView");
    ASSERT_NE(table, nullptr);
    table->scrollTo(table->model()->index(row, 0));
    const QRect rect = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
  }
  void addUser(const std::string& user, const std::string& password) {
    const auto answer = sim_.client()->Post(
        "/sim/users", nlohmann::json{{"username", user}, {"password", password}}.dump(),
        "application/json");
    ASSERT_TRUE(answer && answer->status == 200);
  }

  fixtures::TempDir home_;
  std::string previousHome_;
  std::unique_ptr<KRHomeWindowController> window_;
};

TEST_F(HomeWindowTest, ShowsTheAccountsCamerasAndStartsTheFirstOnceConnected) {
  ASSERT_TRUE(waitForRows(testCameras().size())) << transcripts();
  EXPECT_EQ(home().cameraIds(), accountIds()) << "rows in the registry's order";
  EXPECT_EQ(find<QLabel>("deviceCountLabel")->text(),
            QString("%1 device").arg(testCameras().size()));

  // Columns and bars.
  struct Size {
    const char* name;
    int width;   // -1: not fixed
    int height;  // -1: not fixed
  };
  const Size sizes[] = {{"leftBackgroundView", 72, -1},
                        {"listHeader", 240, 32},
                        {"centerBackgroundView", 240, -1},
                        {"titleBar", -1, 32},
                        {"controlView", -1, 48}};
  for (const auto& s : sizes) {
    auto* view = find<QWidget>(s.name);
    ASSERT_NE(view, nullptr) << s.name;
    if (s.width >= 0) {
      EXPECT_EQ(view->width(), s.width) << s.name;
    }
    if (s.height >= 0) {
      EXPECT_EQ(view->height(), s.height) << s.name;
    }
  }
  EXPECT_EQ(home().minimumSize(), QSize(1053, 632));
  EXPECT_GE(find<QWidget>("playHolderView")->width(), 741);
  EXPECT_GE(find<QWidget>("playHolderView")->height(), 552);

  // Nothing was selected: the first camera starts by itself once connected.
  ASSERT_TRUE(waitFor([&] { return home().selectedCameraId() == kFirst; })) << transcripts();
  ASSERT_TRUE(waitFor([&] { return home().player()->isPlaying(); })) << transcripts();
  EXPECT_EQ(home().player()->playCameraID(), kFirst);
  EXPECT_EQ(home().liveType(), 3);
  ASSERT_TRUE(waitFor([&] { return home().player()->haveVideoOut(); })) << "no picture";
  EXPECT_EQ(find<QLabel>("deviceNameLabel")->text().isEmpty(), false);

  // A camera whose record is complete but that is not connected (asleep,
  // a doorbell): the retry overlay, no start. One whose record is incomplete
  // (offline in the cloud, no information): nothing shows, no start.
  const auto& data = camclient::cloud::PlayViewDataManager::sharedInstance();
  int unconnectedRow = -1;
  int incompleteRow = -1;
  const std::vector<std::string> ids = accountIds();
  for (int row = 0; row < static_cast<int>(ids.size()); ++row) {
    const std::string& id = ids[static_cast<std::size_t>(row)];
    if (data.cameraStatusIsOK(id) != 1 && incompleteRow < 0) incompleteRow = row;
    // No camera-sim plays it, so it never connects (one still connecting
    // might connect while the test looks at it).
    const bool neverConnects = !testCameras()[static_cast<std::size_t>(row)].simulated;
    if (data.cameraStatusIsOK(id) == 1 && neverConnects &&
        manager().statusForCamera(id) != kConnected && unconnectedRow < 0) {
      unconnectedRow = row;
    }
  }
  ASSERT_GE(unconnectedRow, 0);
  clickRow(unconnectedRow);
  ASSERT_TRUE(waitFor([&] { return statusText() == "The camera is offline"; }))
      << statusText().toStdString();
  EXPECT_FALSE(home().player()->isPlaying()) << "the previous camera still plays";
  EXPECT_EQ(home().selectedCameraId(), ids[static_cast<std::size_t>(unconnectedRow)]);
  EXPECT_EQ(home().currentSelIndex(), unconnectedRow);

  // Clicking the selected row again changes nothing; the retry keeps it offline.
  clickRow(unconnectedRow);
  home().cameraRetryAction();
  ASSERT_TRUE(waitFor([&] { return statusText() == "The camera is offline"; }));

  if (incompleteRow >= 0) {
    clickRow(incompleteRow);
    ASSERT_TRUE(waitFor([&] { return home().currentSelIndex() == incompleteRow; }));
    waitFor([] { return false; }, 300ms);
    EXPECT_EQ(statusText(), "") << "the previous camera's overlay stayed";
  }
  waitFor([] { return false; }, 300ms);
  EXPECT_FALSE(home().player()->isPlaying());
}

TEST_F(HomeWindowTest, SelectionFollowsTheCameraByIdAcrossARefresh) {
  ASSERT_TRUE(waitForRows(testCameras().size()));
  ASSERT_TRUE(waitFor([&] { return home().selectedCameraId() == kFirst; })) << transcripts();
  clickRow(2);
  const std::string chosen = accountIds().at(2);
  ASSERT_TRUE(waitFor([&] { return home().selectedCameraId() == chosen; }));

  // A refresh that brings the same cameras keeps the chosen camera and its row.
  sim_.clearRequests();
  home().fetchDeviceList();
  ASSERT_TRUE(waitFor([&] { return !sim_.requests("v2/device-list").empty(); }));
  waitFor([] { return false; }, 500ms);
  EXPECT_EQ(home().selectedCameraId(), chosen);
  EXPECT_EQ(home().currentSelIndex(), 2);

  // The registry loses the camera (the account no longer has it): no row,
  // no selection, nothing left playing for it.
  registry().clearAccountCameras();
  home().loadData();
  EXPECT_EQ(home().currentSelIndex(), -1);
  EXPECT_TRUE(home().selectedCameraId().empty());
  EXPECT_TRUE(home().cameraIds().empty());
  EXPECT_EQ(find<QLabel>("deviceNameLabel")->text(), "");
  EXPECT_EQ(find<QLabel>("deviceCountLabel")->text(), "0 device");
}

TEST_F(HomeWindowTest, SignOutEmptiesEverythingAndTheNextAccountSeesOnlyItsOwnCameras) {
  ASSERT_TRUE(waitForRows(testCameras().size()));
  ASSERT_TRUE(waitFor([&] { return manager().statusForCamera(kFirst) == kConnected; }))
      << transcripts();

  // Signed in elsewhere: the server's text in a sheet, sign-out on confirm.
  platform::NotificationCenter::defaultCenter().post(
      "kAccountLoginOtherDeviceNotificationName", std::string("<b>Signed in on another phone</b>"));
  ASSERT_TRUE(waitFor([&] { return home().currentSheet() != nullptr; }));
  EXPECT_EQ(home().currentSheet()->text(), "<b>Signed in on another phone</b>");
  EXPECT_EQ(home().currentSheet()->textFormat(), Qt::PlainText);
  home().currentSheet()->findChild<QAbstractButton*>("sheetFirstButton")->click();

  EXPECT_TRUE(home().islogOut());
  EXPECT_TRUE(home().cameraIds().empty());
  EXPECT_TRUE(manager().cameraList().empty()) << "connection records left";
  EXPECT_TRUE(registry().devicesArray().empty()) << "registry keeps the old account";
  EXPECT_EQ(find<QLabel>("deviceCountLabel")->text(), "");
  ASSERT_TRUE(waitFor([&] { return !window_->window()->isVisible(); }))
      << "main window still shown";

  // The same account, but its device list fails: nothing of before shows.
  sim_.addFault({{"path", "v2/device-list"}, {"code", 500}});
  ASSERT_EQ(signIn(), std::nullopt);
  sim_.clearRequests();
  window_->showWindow();
  ASSERT_TRUE(waitFor([&] { return !sim_.requests("v2/device-list").empty(); }));
  ASSERT_TRUE(waitFor([&] { return find<QLabel>("deviceCountLabel")->text() == "0 device"; }));
  EXPECT_TRUE(home().cameraIds().empty());
  EXPECT_FALSE(home().islogOut());

  // Another account, without cameras. Signed out from the side tab: the
  // account popover's sign-out row, then the confirmation sheet.
  sim_.clearFaults();
  auto* side = find<camclient::home::SideTabView>("sideTabView");
  side->avtorClick(side->avatorBtn());
  ASSERT_NE(side->aboutMe(), nullptr);
  side->aboutMe()->signOutButton()->click();
  ASSERT_TRUE(waitFor([&] { return home().currentSheet() != nullptr; }));
  home().currentSheet()->findChild<QAbstractButton*>("sheetFirstButton")->click();
  ASSERT_TRUE(waitFor([&] { return !window_->window()->isVisible(); }));
  addUser("bob@example.com", "another horse");
  ASSERT_EQ(signIn("bob@example.com", "another horse"), std::nullopt);
  sim_.clearRequests();
  window_->showWindow();
  ASSERT_TRUE(waitFor([&] { return !sim_.requests("v2/device-list").empty(); }));
  ASSERT_TRUE(waitFor([&] { return find<QLabel>("deviceCountLabel")->text() == "0 device"; }));
  waitFor([] { return false; }, 500ms);
  EXPECT_TRUE(home().cameraIds().empty());
  EXPECT_EQ(home().currentSelIndex(), -1);
  EXPECT_TRUE(manager().cameraList().empty());

  // And back: the first account's cameras.
  home().logOutAction();
  ASSERT_TRUE(waitFor([&] { return !window_->window()->isVisible(); }));
  ASSERT_EQ(signIn(), std::nullopt);
  window_->showWindow();
  ASSERT_TRUE(waitForRows(testCameras().size()));
  EXPECT_EQ(home().cameraIds(), accountIds());
}

TEST_F(HomeWindowTest, NetworkLossDisconnectsEveryCameraAndRecoveryReconnectsThem) {
  ASSERT_TRUE(waitForRows(testCameras().size()));
  ASSERT_TRUE(waitFor([&] { return home().networkMonitorBegin(); })) << "no starting report";
  ASSERT_TRUE(waitFor([&] { return manager().statusForCamera(kFirst) == kConnected; }))
      << transcripts();

  // A wired uplink appears (its default route makes the network reachable).
  sim_.clearRequests();
  fixtures::mustRun({"ip", "link", "add", "wan0", "type", "veth", "peer", "name", "wan1"});
  fixtures::mustRun({"ip", "addr", "add", "10.79.0.1/24", "dev", "wan0"});
  fixtures::mustRun({"ip", "link", "set", "wan1", "up"});
  fixtures::mustRun({"ip", "link", "set", "wan0", "up"});
  fixtures::mustRun({"ip", "route", "add", "default", "via", "10.79.0.2", "dev", "wan0"});
  ASSERT_TRUE(waitFor([&] { return !sim_.requests("v1/app-startup").empty(); }))
      << "no start-up request on recovery";

  // The link goes away: every camera is disconnected.
  fixtures::mustRun({"ip", "link", "set", "wan1", "down"});
  ASSERT_TRUE(waitFor([&] { return manager().statusForCamera(kFirst) == kDisconnected; }))
      << manager().statusForCamera(kFirst);
  for (const auto& planned : testCameras())
    EXPECT_NE(manager().statusForCamera(planned.did), kConnected) << planned.did;

  // It comes back: start-up again, then the cameras reconnect.
  sim_.clearRequests();
  fixtures::mustRun({"ip", "link", "set", "wan1", "up"});
  ASSERT_TRUE(waitFor([&] { return !sim_.requests("v1/app-startup").empty(); }));
  ASSERT_TRUE(waitFor([&] { return manager().statusForCamera(kFirst) == kConnected; }, 60s))
      << transcripts();
  fixtures::mustRun({"ip", "link", "del", "wan0"});
}

// Files of a folder with the extension, newest last.
std::vector<std::filesystem::path> filesIn(const std::string& folder,
                                           const std::string& extension) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file() && entry.path().extension() == extension)
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// How many video pictures ffprobe counts in a recording (0 when it cannot read it).
int pictureCount(const std::filesystem::path& file) {
  try {
    return std::stoi(
        camclient::test::runFfprobe({"-count_frames", "-select_streams", "v:0", "-show_entries",
                                     "stream=nb_read_frames", "-of", "csv=p=0", file.string()}));
  } catch (const std::exception&) {
    return 0;
  }
}

TEST_F(HomeWindowTest, ToolBarRecordsSnapsSwitchesQualityAndSignOutFinishesTheRecording) {
  using camclient::home::BottomControlView;
  ASSERT_TRUE(waitForRows(testCameras().size()));
  ASSERT_TRUE(waitFor([&] { return home().player()->haveVideoOut(); })) << transcripts();
  auto* bar = find<BottomControlView>("controlView");
  auto* timer = find<camclient::home::RecordTimeView>("timeView");
  auto press = [&](BottomControlView::Tag tag) {
    camclient::app::testing::clickAt(*bar->btnArray()[tag], {12, 12});
  };
  const auto profile = camclient::app::UserProfileManager::shareInstance();
  const std::string snaps = profile->cameraSnapPath();
  const std::string movies = profile->cameraVideoRecordPath();
  const auto snapsBefore = filesIn(snaps, ".jpg").size();

  press(BottomControlView::Snapshot);
  ASSERT_TRUE(waitFor([&] { return filesIn(snaps, ".jpg").size() > snapsBefore; }))
      << "no snapshot in " << snaps;
  // Its picture flies from the live area to the side column's files button.
  EXPECT_TRUE(waitFor([&] { return home().findChild<QLabel*>("snapAnimationView") != nullptr; }))
      << "no fly-to-files animation after the snapshot";

  // Record, then stop from the tool bar: the file is in the movie folder and playable.
  press(BottomControlView::Record);
  ASSERT_TRUE(home().player()->isVideoRecording());
  EXPECT_TRUE(timer->isVisible());
  EXPECT_TRUE(bar->btnArray()[BottomControlView::Record]->selected());
  waitFor([] { return false; }, 1500ms);
  press(BottomControlView::Record);
  EXPECT_FALSE(home().player()->isVideoRecording());
  EXPECT_FALSE(timer->isVisible());
  EXPECT_FALSE(bar->btnArray()[BottomControlView::Record]->selected());
  ASSERT_TRUE(waitFor([&] { return !filesIn(movies, ".mp4").empty(); }))
      << "no recording in " << movies;
  EXPECT_GT(pictureCount(filesIn(movies, ".mp4").back()), 0);

  // Quality: stored for the camera; a recording running is stopped and the bar follows.
  press(BottomControlView::Record);
  ASSERT_TRUE(home().player()->isVideoRecording());
  home().didChangeResolution("2");
  EXPECT_EQ(camclient::session::CameraStatusManager::shareInstance().readResolutionWithDid(kFirst),
            "2");
  EXPECT_FALSE(home().player()->isVideoRecording());
  EXPECT_FALSE(timer->isVisible());
  EXPECT_FALSE(bar->btnArray()[BottomControlView::Record]->selected());
  ASSERT_TRUE(waitFor([&] {
    return camera(kFirst).waitForEvent("command", 100, {{"code", 270}}).has_value();
  })) << "no quality command reached the camera";

  // Sign out while recording: the recording is finished, the bar reset.
  ASSERT_TRUE(waitFor([&] { return home().player()->isPlaying(); }));
  const auto recordedBefore = filesIn(movies, ".mp4");
  press(BottomControlView::Record);
  ASSERT_TRUE(home().player()->isVideoRecording());
  waitFor([] { return false; }, 1500ms);
  home().logOutAction();
  EXPECT_FALSE(home().player()->isVideoRecording());
  EXPECT_TRUE(waitFor([&] { return !home().player()->isPlaying(); }));
  EXPECT_FALSE(timer->isVisible());
  EXPECT_FALSE(bar->btnArray()[BottomControlView::Record]->selected());
  std::vector<std::filesystem::path> recorded;
  for (const auto& file : filesIn(movies, ".mp4")) {
    if (std::find(recordedBefore.begin(), recordedBefore.end(), file) == recordedBefore.end())
      recorded.push_back(file);
  }
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_GT(pictureCount(recorded.back()), 0)
      << "the recording cut short by the sign-out is not playable";

  // Nothing to act on now: each button only says so.
  press(BottomControlView::Snapshot);
  press(BottomControlView::Record);
  EXPECT_FALSE(bar->btnArray()[BottomControlView::Record]->selected());
}

}  // namespace
