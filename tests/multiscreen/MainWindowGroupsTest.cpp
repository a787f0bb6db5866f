// The main window's group view against the whole test bed: the side tab's
// groups button lays the 2×2 view over the live area, a group made in the
// editor plays four cameras, the camera view and the group view stop and
// restart their streams, groups are deleted and edited from the list, a
// tile's detail button jumps to its camera, the full-screen button and
// Escape collapse and restore the columns, and the tiles play again after a
// sign-out and sign-in.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "app/AppResources.h"
#include "app/LocalizedStrings.h"
#include "app/MovableWindow.h"
#include "app/UserProfileManager.h"
#include "app/Version.h"
#include "fixtures/system/TempDir.h"
#include "home/BottomControlView.h"
#include "home/CreatGroupCell.h"
#include "home/GroupListPanel.h"
#include "home/HomeCounts.h"
#include "home/KRHomeVC.h"
#include "home/KRHomeWindowController.h"
#include "home/QuadGroupStore.h"
#include "home/QuadListView.h"
#include "home/QuadNotifications.h"
#include "home/SideTabView.h"
#include "multiscreen/MultiScreenVC.h"
#include "platform/notification_center.h"
#include "platform/user_defaults.h"
#include "session/KRConnectionManager.h"
#include "session/WaveOutput.h"
#include "tests/app/WidgetTestSupport.h"
#include "tests/multiscreen/support/Posted.h"
#include "tests/multiscreen/support/QuadCameras.h"

namespace camclient::multiscreen {
namespace {

using home::KRHomeVC;
using home::QuadGroupStore;
using testing::liveCameras;

constexpr int kConnected = 2;
constexpr int kStreamStart = 256;
constexpr int kStreamStop = 258;
constexpr int kColumns = home::KRHomeVC::kLeftWidth + home::KRHomeVC::kCenterWidth;

// Each test signs in as a user of its own: the group store is per user, and
// the tests of this binary run side by side under the same settings.
std::string ownUser() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.substr(0, 40) + "@example.com";
}

class MainWindowGroupsTest : public sessiontest::SessionTestBed {
 protected:
  MainWindowGroupsTest() : SessionTestBed(testing::quadCameras(), ownUser()), user_(ownUser()) {}

  void SetUp() override {
    if (const char* home = std::getenv("HOME")) previousHome_ = home;
    ::setenv("HOME", home_.path().c_str(), 1);
    app::UserProfileManager::resetInstance();
    SessionTestBed::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app::initAppResources();
    test::useWaveOutput();
    MultiScreenVC::registerWithMainWindow();
  }
  void TearDown() override {
    window_.reset();
    platform::UserDefaults::standard().remove(QuadGroupStore::storeKey(user_));
    SessionTestBed::TearDown();
    app::UserProfileManager::resetInstance();
    if (!previousHome_.empty()) ::setenv("HOME", previousHome_.c_str(), 1);
  }

  // The main window, its four cameras listed and connected.
  void openWindow() {
    window_ = std::make_unique<home::KRHomeWindowController>();
    window_->showWindow();
    waitForAccount();
  }
  void waitForAccount() {
    ASSERT_TRUE(waitFor([&] { return home().cameraIds().size() == liveCameras().size(); }))
        << transcripts();
    for (const auto& camera : liveCameras())
      ASSERT_TRUE(waitForStatus(camera.did, kConnected)) << camera.did << "\n" << transcripts();
  }

  // Waits with the event loop running (timers, window events, the main queue).
  static bool waitFor(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
  }

  KRHomeVC& home() { return *window_->homeVC(); }
  QWidget& root() { return *window_->window(); }
  MultiScreenVC& quad() {
    auto* view = dynamic_cast<MultiScreenVC*>(home().multiScreen());
    EXPECT_NE(view, nullptr);
    return *view;
  }
  template <typename T>
  T* find(const char* name) {
    return root().findChild<T*>(QString::fromLatin1(name));
  }
  home::SideTabView& side() { return *find<home::SideTabView>("sideTabView"); }
  static void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    app::testing::clickAt(*widget, widget->rect().center());
  }
  QString countText() { return find<QLabel>("deviceCountLabel")->text(); }

  // Groups of the account written to its store, one per creation second.
  std::vector<std::string> storeGroups(
      const std::vector<std::vector<home::QuadGroupCamera>>& groups) {
    auto store = QuadGroupStore::forSignedInUser();
    EXPECT_TRUE(store);
    std::vector<std::string> ids;
    std::time_t now = 1'700'000'000;
    for (std::size_t n = 0; n < groups.size(); ++n) {
      const auto id = store->addGroup(
          QuadGroupStore::makeGroup(groups[n], "Group " + std::to_string(n)), now++);
      EXPECT_TRUE(id);
      ids.push_back(id.value_or(""));
    }
    return ids;
  }
  static std::vector<home::QuadGroupCamera> allFour() {
    std::vector<home::QuadGroupCamera> cameras;
    for (std::size_t n = 0; n < liveCameras().size(); ++n)
      cameras.push_back({liveCameras()[n].did, static_cast<std::int64_t>(n + 1)});
    return cameras;
  }

  bool showsColours(const testing::TileColours& expected) {
    return testing::showsColours(root(), quad(), expected);
  }
  std::string describeTiles() { return testing::describeTiles(root(), quad()); }
  std::vector<int> streamStops() {
    std::vector<int> stops;
    for (const auto& camera : liveCameras())
      stops.push_back(testing::commandCount(this->camera(camera.did), kStreamStop));
    return stops;
  }
  // Every tile stopped, and every camera that played got its stream's stop.
  void expectTilesStopped(const std::vector<int>& stopsBefore, const std::vector<bool>& played) {
    for (std::size_t n = 0; n < 4; ++n) {
      EXPECT_FALSE(quad().playerArray()[n]->isPlaying()) << "tile " << n;
      if (!played[n]) continue;
      EXPECT_TRUE(waitFor([&] {
        return testing::commandCount(camera(liveCameras()[n].did), kStreamStop) > stopsBefore[n];
      })) << "the stream of tile "
          << n << " goes on";
    }
  }
  bool singlePlays(const std::string& did) {
    return waitFor(
        [&] { return home().player()->isPlaying() && home().player()->playCameraID() == did; });
  }
  // The confirmation sheet's first button.
  void confirmSheet() {
    ASSERT_TRUE(
        waitFor([&] { return home().currentSheet() && home().currentSheet()->isVisible(); }));
    home().currentSheet()->findChild<QAbstractButton*>("sheetFirstButton")->click();
  }
  // The delete button of a painted row of the group list.
  void clickRowDelete(int row) {
    auto* list = home().groupList()->quadList();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      rect.topLeft() + QPoint(12 + 216 - 10, 7 + 114 - 15));
  }
  void clickRow(int row) {
    auto* list = home().groupList()->quadList();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  }
  // A stored group of the four cameras, played in the group view.
  void playFourInTheGroupView() {
    storeGroups({allFour()});
    openWindow();
    if (HasFatalFailure()) return;
    click(side().quadScrBtn());
    ASSERT_TRUE(showsColours(testing::allColours())) << describeTiles();
  }
  std::vector<std::string> listedIds() {
    std::vector<std::string> ids;
    for (const auto& row : home().groupList()->rows()) ids.push_back(row.timeStamp);
    return ids;
  }

  std::string user_;
  fixtures::TempDir home_;
  std::string previousHome_;
  std::unique_ptr<home::KRHomeWindowController> window_;
};

TEST_F(MainWindowGroupsTest,
       AGroupMadeInTheGroupViewPlaysAndSwitchingViewsStopsAndRestartsStreams) {
  openWindow();
  if (HasFatalFailure()) return;
  const std::string first = liveCameras()[0].did;
  ASSERT_TRUE(singlePlays(first)) << transcripts();

  // The group view without groups: the single view stops, the count is of
  // groups, the list holds only the create row, the 2×2 view lies over the
  // title bar, the live area and the tool bar.
  click(side().quadScrBtn());
  ASSERT_EQ(home().viewType(), 2u);
  EXPECT_TRUE(waitFor([&] { return !home().player()->isPlaying(); }));
  EXPECT_EQ(countText(), home::groupCountValue(0));
  EXPECT_FALSE(find<QWidget>("tableView")->isVisible());
  EXPECT_TRUE(home().groupList()->isVisible());
  EXPECT_EQ(home().groupList()->quadList()->model()->rowCount(), 0);
  QWidget& view = *home().multiScreen()->quadWidget();
  EXPECT_TRUE(view.isVisible());
  EXPECT_EQ(view.geometry(), QRect(kColumns, 0, home().width() - kColumns, home().height()));

  // The create row opens the editor; the saved group plays by itself.
  click(home().groupList()->creatGroupCell()->findChild<QWidget*>("selectCellButton"));
  ASSERT_TRUE(quad().isShowSelection());
  quad().seltionVC()->groupName()->setText(QStringLiteral("Four"));
  for (const auto& camera : liveCameras()) {
    testing::pick(*quad().seltionVC(), camera.did);
    if (HasFatalFailure()) return;
  }
  testing::clickDone(*quad().seltionVC());
  ASSERT_TRUE(waitFor([&] { return home().currentQuadSelIndex() == 0; }));
  ASSERT_TRUE(showsColours(testing::allColours())) << describeTiles() << "\n" << transcripts();
  EXPECT_EQ(countText(), home::groupCountValue(1));
  EXPECT_EQ(quad().groupName()->text(), QStringLiteral("Four"));
  EXPECT_TRUE(home().groupList()->rows().front().isSelected);

  // The camera view: every tile stops, the camera chosen before plays again.
  std::vector<int> stops = streamStops();
  click(side().cameraBtn());
  ASSERT_EQ(home().viewType(), 1u);
  EXPECT_FALSE(view.isVisible());
  EXPECT_TRUE(find<QWidget>("tableView")->isVisible());
  expectTilesStopped(stops, {true, true, true, true});
  EXPECT_TRUE(singlePlays(first)) << transcripts();
  EXPECT_EQ(countText(), home::deviceCountValue(liveCameras().size()));

  // Back to the groups: the single view stops, the group shown before plays.
  click(side().quadScrBtn());
  EXPECT_TRUE(waitFor([&] { return !home().player()->isPlaying(); }));
  ASSERT_TRUE(showsColours(testing::allColours())) << describeTiles();
  // A status change of the camera chosen in the camera view starts nothing
  // behind the grid.
  platform::NotificationCenter::defaultCenter().post(session::kShouldUpdateOnlineStatusKey, first);
  QTest::qWait(1500);
  EXPECT_FALSE(home().player()->isPlaying()) << "the hidden single view plays";
  // The groups button again: the single view is stopped again, nothing else changes.
  click(side().quadScrBtn());
  EXPECT_EQ(home().currentQuadSelIndex(), 0);
  EXPECT_TRUE(showsColours(testing::allColours())) << describeTiles();

  // A tile's detail button: the camera view with that camera started.
  const std::string blue = liveCameras()[2].did;
  stops = streamStops();
  click(quad().playerArray()[2]->findChild<QWidget*>("detailButton"));
  ASSERT_TRUE(waitFor([&] { return home().viewType() == 1u; }));
  EXPECT_TRUE(side().cameraBtn()->selected());
  EXPECT_TRUE(singlePlays(blue)) << transcripts();
  EXPECT_EQ(home().selectedCameraId(), blue);
  expectTilesStopped(stops, {true, true, true, true});

  // From the tile of the camera already selected: it starts again.
  click(side().quadScrBtn());
  ASSERT_TRUE(showsColours(testing::allColours())) << describeTiles();
  ASSERT_FALSE(home().player()->isPlaying());
  click(quad().playerArray()[2]->findChild<QWidget*>("detailButton"));
  EXPECT_TRUE(singlePlays(blue)) << transcripts();

  // The camera view chosen again while the tiles' starts still wait: no
  // stream is left running for a tile that is not shown.
  std::vector<int> starts, stopsNow;
  for (const auto& camera : liveCameras()) {
    starts.push_back(testing::commandCount(this->camera(camera.did), kStreamStart));
    stopsNow.push_back(testing::commandCount(this->camera(camera.did), kStreamStop));
  }
  side().selectItmeWithIndex(1);
  side().selectItmeWithIndex(0);
  EXPECT_TRUE(singlePlays(blue)) << transcripts();
  QTest::qWait(2000);
  for (std::size_t n = 0; n < 4; ++n) {
    EXPECT_FALSE(quad().playerArray()[n]->isPlaying()) << "tile " << n;
    if (liveCameras()[n].did == blue) continue;  // the single view's
    const auto& sim = camera(liveCameras()[n].did);
    EXPECT_LE(testing::commandCount(sim, kStreamStart) - starts[n],
              testing::commandCount(sim, kStreamStop) - stopsNow[n])
        << liveCameras()[n].did << " was started and never stopped";
  }
}

TEST_F(MainWindowGroupsTest,
       GroupsDeletedAroundTheShownOneKeepItPlayingAndAnEditedGroupPlaysAgain) {
  // Groups stored before the first start of this build are kept.
  const std::string red = liveCameras()[0].did, green = liveCameras()[1].did,
                    blue = liveCameras()[2].did, white = liveCameras()[3].did;
  const auto ids = storeGroups({{{red, 1}}, {{green, 1}, {blue, 2}}, {{white, 1}}});
  platform::UserDefaults::standard().remove(app::kShortVersionString);
  openWindow();
  if (HasFatalFailure()) return;
  EXPECT_EQ(platform::UserDefaults::standard().string(app::kShortVersionString), "yes");

  click(side().quadScrBtn());
  ASSERT_EQ(listedIds(), ids) << "the stored groups in creation order";
  EXPECT_EQ(countText(), home::groupCountValue(3));
  ASSERT_TRUE(showsColours({{0, liveCameras()[0].colour}})) << describeTiles();
  clickRow(1);
  ASSERT_TRUE(showsColours({{0, liveCameras()[1].colour}, {1, liveCameras()[2].colour}}))
      << describeTiles();
  EXPECT_FALSE(quad().playerArray()[2]->cameraID()) << "a tile of no camera of the group";

  // The group listed before the shown one: deleted after the confirmation,
  // the same group stays shown and playing.
  const std::vector<int> stops = streamStops();
  clickRowDelete(0);
  ASSERT_TRUE(waitFor([&] { return home().currentSheet() != nullptr; }));
  EXPECT_EQ(home().currentSheet()->text(), app::localizedString("common_tips"));
  EXPECT_EQ(home().currentSheet()->informativeText(),
            app::localizedString("quadScreen_delete_group"));
  confirmSheet();
  ASSERT_TRUE(waitFor([&] { return listedIds().size() == 2; }));
  EXPECT_EQ(listedIds(), (std::vector<std::string>{ids[1], ids[2]}));
  EXPECT_EQ(home().currentQuadSelIndex(), 0);
  EXPECT_TRUE(home().groupList()->rows()[0].isSelected);
  EXPECT_EQ(countText(), home::groupCountValue(2));
  // The one listed after it.
  clickRowDelete(1);
  confirmSheet();
  ASSERT_TRUE(waitFor([&] { return listedIds().size() == 1; }));
  EXPECT_EQ(listedIds(), std::vector<std::string>{ids[1]});
  EXPECT_EQ(home().currentQuadSelIndex(), 0);
  EXPECT_TRUE(showsColours({{0, liveCameras()[1].colour}, {1, liveCameras()[2].colour}}));
  EXPECT_EQ(testing::commandCount(camera(green), kStreamStop), stops[1])
      << "the shown group stopped";
  // A cancelled deletion changes nothing.
  clickRow(0);
  home().QuadTableCellDeleAction(ids[1]);
  ASSERT_TRUE(waitFor([&] { return home().currentSheet() && home().currentSheet()->isVisible(); }));
  home().currentSheet()->reject();
  QTest::qWait(300);
  EXPECT_EQ(listedIds(), std::vector<std::string>{ids[1]});

  // Edited: white added in the editor, the shown group plays again with it.
  quad().showAddCameraVC();
  ASSERT_TRUE(waitFor([&] { return quad().seltionVC()->currentSelCameras() == 2; }));
  testing::pick(*quad().seltionVC(), white);
  if (HasFatalFailure()) return;
  testing::clickDone(*quad().seltionVC());
  ASSERT_TRUE(showsColours(
      {{0, liveCameras()[1].colour}, {1, liveCameras()[2].colour}, {2, liveCameras()[3].colour}}))
      << describeTiles();
  EXPECT_EQ(home().currentQuadSelIndex(), 0);

  // The shown group deleted: every tile stops, no group is selected.
  const std::vector<int> before = streamStops();
  home().QuadTableCellDeleAction(ids[1]);
  confirmSheet();
  ASSERT_TRUE(waitFor([&] { return listedIds().empty(); }));
  expectTilesStopped(before, {false, true, true, true});
  EXPECT_EQ(home().currentQuadSelIndex(), -1);
  EXPECT_EQ(countText(), home::groupCountValue(0));
  EXPECT_FALSE(QuadGroupStore::forSignedInUser()->group(ids[1]));
}

TEST_F(MainWindowGroupsTest, FullScreenButtonAndEscapeCollapseAndRestoreTheColumns) {
  playFourInTheGroupView();
  if (HasFatalFailure()) return;
  QWidget& view = *home().multiScreen()->quadWidget();
  auto* window = window_->window();
  const auto columns = [&] {
    return std::pair(find<QWidget>("leftBackgroundView")->width(),
                     find<QWidget>("centerBackgroundView")->width());
  };
  const auto flags = [&] {
    const auto& f = home().fullScreenFlags();
    return std::tuple(f.isPlayerFull, f.isWindowFull, f.isNeedQuitFullWindow, f.isFullScreenMode);
  };
  testing::Posted renders(home::kQuadScreenPlayerShouldStopRender);

  // The multi-screen view's button: window full screen and columns collapsed,
  // the tiles in full mode and drawing again once the window is full.
  click(quad().fullscrrenBtn());
  EXPECT_TRUE(window->isFullScreen());
  ASSERT_TRUE(waitFor([&] { return flags() == std::tuple(true, true, true, true); }));
  EXPECT_EQ(columns(), std::pair(0, 0));
  EXPECT_TRUE(waitFor([&] { return view.x() == 0 && view.width() == home().width(); }));
  EXPECT_TRUE(quad().fullscrrenBtn()->selected());
  EXPECT_TRUE(quad().playerArray()[0]->isFullscreen());
  ASSERT_TRUE(waitFor([&] { return !renders.objects.empty() && renders.objects.back() == "no"; }));
  EXPECT_EQ(renders.objects.front(), "yes") << "drawing paused while the window changes";
  EXPECT_TRUE(showsColours(testing::allColours())) << describeTiles();

  // Escape leaves both.
  QTest::keyClick(window, Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !window->isFullScreen(); }));
  ASSERT_TRUE(waitFor([&] { return flags() == std::tuple(false, false, false, false); }));
  EXPECT_EQ(columns(), std::pair(72, 240));
  EXPECT_TRUE(waitFor([&] { return view.x() == kColumns; }));
  EXPECT_FALSE(quad().fullscrrenBtn()->selected());
  EXPECT_FALSE(quad().playerArray()[0]->isFullscreen());

  // Full screen by the window's own control: the button and Escape only
  // collapse and restore the columns.
  window->showFullScreen();
  ASSERT_TRUE(waitFor([&] { return flags() == std::tuple(false, true, false, true); }));
  EXPECT_EQ(columns(), std::pair(72, 240));
  click(quad().fullscrrenBtn());
  EXPECT_EQ(columns(), std::pair(0, 0));
  EXPECT_TRUE(window->isFullScreen());
  QTest::keyClick(window, Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return columns() == std::pair(72, 240); }));
  EXPECT_TRUE(window->isFullScreen());
  EXPECT_FALSE(home().fullScreenFlags().isPlayerFull);
  // Left with the window's control while collapsed: columns back, tiles out of full mode.
  click(quad().fullscrrenBtn());
  ASSERT_EQ(columns(), std::pair(0, 0));
  window->showNormal();
  ASSERT_TRUE(waitFor([&] { return flags() == std::tuple(false, false, false, false); }));
  EXPECT_EQ(columns(), std::pair(72, 240));
  EXPECT_FALSE(quad().fullscrrenBtn()->selected());
  EXPECT_FALSE(quad().playerArray()[0]->isFullscreen());

  // The camera view's tool-bar button 4, in and out.
  click(side().cameraBtn());
  auto* fullButton = find<home::BottomControlView>("controlView")->btnArray()[4];
  click(fullButton);
  ASSERT_TRUE(waitFor([&] { return flags() == std::tuple(true, true, true, true); }));
  EXPECT_TRUE(waitFor([&] { return find<QWidget>("playHolderView")->x() == 0; }));
  EXPECT_TRUE(fullButton->selected());
  click(fullButton);
  ASSERT_TRUE(waitFor([&] { return flags() == std::tuple(false, false, false, false); }));
  EXPECT_TRUE(waitFor([&] { return find<QWidget>("playHolderView")->x() == kColumns; }));
  EXPECT_FALSE(fullButton->selected());

  // A live resize pauses the drawing and resumes it once the size rests.
  renders.objects.clear();
  window->resize(window->width() + 40, window->height());
  ASSERT_TRUE(waitFor([&] { return renders.objects.size() == 2; }))
      << ::testing::PrintToString(renders.objects);
  EXPECT_EQ(renders.objects, (std::vector<std::string>{"yes", "no"}));
}

TEST_F(MainWindowGroupsTest, SignOutStopsTheTilesAndTheNextSignInPlaysTheGroupAgain) {
  playFourInTheGroupView();
  if (HasFatalFailure()) return;

  const std::vector<int> stops = streamStops();
  home().logOutAction();
  expectTilesStopped(stops, {true, true, true, true});
  ASSERT_TRUE(waitFor([&] { return !root().isVisible(); }));

  ASSERT_EQ(signIn(user_), std::nullopt);
  window_->showWindow();
  EXPECT_EQ(home().viewType(), 1u) << "a new sign-in starts in the camera view";
  EXPECT_EQ(home().currentQuadSelIndex(), -1);
  waitForAccount();
  if (HasFatalFailure()) return;
  click(side().quadScrBtn());
  ASSERT_TRUE(showsColours(testing::allColours()))
      << "after sign-out and sign-in:" << describeTiles() << "\n"
      << transcripts();
}

}  // namespace
}  // namespace camclient::multiscreen
