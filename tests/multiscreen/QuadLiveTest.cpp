// A group of four cameras of the test bed played in the 2×2 view: the group
// made in the editor, four live pictures told apart by their colours, a
// camera removed and added back, every stream stopped by stopAll, and the
// tiles playing again after the sign-out emptied the observer tables.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "home/QuadGroupStore.h"
#include "home/QuadNotifications.h"
#include "multiscreen/MultiScreenVC.h"
#include "session/CameraStatusManager.h"
#include "session/support/SessionTestBed.h"
#include "tests/app/WidgetTestSupport.h"
#include "tests/multiscreen/support/Posted.h"
#include "tests/multiscreen/support/QuadCameras.h"

namespace camclient::multiscreen {
namespace {

using home::QuadGroupStore;
using session::CameraConnectionStatusConnected;

using testing::liveCameras;

class QuadLiveTest : public sessiontest::SessionTestBed {
 protected:
  QuadLiveTest() : SessionTestBed(testing::quadCameras()) {}

  void SetUp() override {
    SessionTestBed::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    session::CameraStatusManager::shareInstance().loadCameraStatus();
    connectAll();
    if (HasFatalFailure()) return;
    view_.emplace();
    app::testing::showWindow(*view_, {960, 640});
  }
  void TearDown() override {
    view_.reset();
    SessionTestBed::TearDown();
  }
  void connectAll() {
    manager().loadCameras();
    for (const auto& camera : liveCameras()) manager().connectWithCameraID(camera.did);
    for (const auto& camera : liveCameras())
      ASSERT_TRUE(waitForStatus(camera.did, CameraConnectionStatusConnected)) << camera.did << "\n"
                                                                              << transcripts();
  }
  static bool waitQt(const std::function<bool()>& done, int ms = 30000) {
    return QTest::qWaitFor(done, ms);
  }

  SmallScreenPlayer* tile(std::size_t n) const { return view_->playerArray()[n]; }
  void pick(const std::string& did) { testing::pick(*view_->seltionVC(), did); }
  void clickDone() { testing::clickDone(*view_->seltionVC()); }
  void play(const std::string& id) {
    const auto group = QuadGroupStore::forSignedInUser()->group(id);
    ASSERT_TRUE(group);
    view_->playWithCameraList_groupID(QuadGroupStore::camerasOf(*group), id);
  }
  bool showsColours(const testing::TileColours& expected) {
    return testing::showsColours(*view_, *view_, expected);
  }
  std::string describeTiles() { return testing::describeTiles(*view_, *view_); }
  int commandCount(const std::string& did, int code) {
    return testing::commandCount(camera(did), code);
  }

  std::optional<MultiScreenVC> view_;
};

TEST_F(QuadLiveTest, AGroupOfFourPlaysInTheGridAndStopsAndPlaysAgainAfterSignOut) {
  // The group made in the editor, slots in the order of the picks.
  testing::Posted saved(home::kShouldUpdateQuadTable);
  view_->showAddGroupView();
  ASSERT_TRUE(view_->isShowSelection());
  view_->seltionVC()->groupName()->setText(QStringLiteral("Four"));
  for (const auto& camera : liveCameras()) {
    pick(camera.did);
    if (HasFatalFailure()) return;
  }
  clickDone();
  ASSERT_TRUE(waitQt([&] { return !saved.objects.empty(); }));
  ASSERT_FALSE(view_->isShowSelection());
  const std::string id = saved.objects.front();

  const testing::TileColours all = testing::allColours();
  play(id);
  ASSERT_TRUE(showsColours(all)) << describeTiles() << "\n" << transcripts();
  EXPECT_EQ(view_->groupName()->text(), QStringLiteral("Four"));

  // One camera removed through its tile: its stream stops, the others play on.
  const std::string removed = liveCameras()[1].did;
  const int stopsBefore = commandCount(removed, 258);
  testing::Posted changed(home::kShouldUpdateQuadTable);
  view_->deleteCameraWithIndex(removed);
  ASSERT_TRUE(waitQt([&] { return view_->removalSheet() && view_->removalSheet()->isVisible(); }));
  view_->removalSheet()->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
  ASSERT_TRUE(waitQt([&] { return !changed.objects.empty(); }));
  EXPECT_EQ(changed.objects.front(), id);
  EXPECT_FALSE(tile(1)->cameraID());
  ASSERT_TRUE(waitQt([&] { return commandCount(removed, 258) > stopsBefore; }))
      << "the removed camera's stream stops";
  EXPECT_TRUE(showsColours({all[0], all[2], all[3]})) << describeTiles();

  // Added back in the editor (the free slot 2 again) and the group played again.
  view_->showAddCameraVC();
  ASSERT_TRUE(waitQt([&] { return view_->seltionVC()->currentSelCameras() == 3; }));
  pick(removed);
  EXPECT_EQ(
      view_->seltionVC()->cameraList()[testing::positionIn(*view_->seltionVC(), removed)].playIndex,
      2);
  clickDone();
  ASSERT_TRUE(waitQt([&] { return changed.objects.size() == 2; }));
  play(id);
  ASSERT_TRUE(showsColours(all)) << describeTiles();

  // stopAll stops every stream.
  std::vector<int> stops;
  for (const auto& camera : liveCameras()) stops.push_back(commandCount(camera.did, 258));
  view_->stopAll();
  for (std::size_t n = 0; n < 4; ++n) {
    EXPECT_FALSE(tile(n)->isPlaying()) << n;
    EXPECT_TRUE(waitQt([&] { return commandCount(liveCameras()[n].did, 258) > stops[n]; })) << n;
  }

  // Sign-out empties the observer tables while the tiles live on; after the
  // next sign-in the same tiles play again.
  manager().Clean();
  connectAll();
  if (HasFatalFailure()) return;
  play(id);
  ASSERT_TRUE(showsColours(all)) << "after sign-out and sign-in:" << describeTiles();
  view_->stopAll();
}

}  // namespace
}  // namespace camclient::multiscreen
