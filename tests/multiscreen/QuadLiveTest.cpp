// A group of four cameras of the test bed played in the 2×2 view: the group
// made in the editor, four live pictures told apart by their colours, a
// camera removed and added back, every stream stopped by stopAll, and the
// tiles playing again after the sign-out emptied the observer tables.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>

#include "home/QuadGroupStore.h"
#include "home/QuadNotifications.h"
#include "multiscreen/MultiScreenVC.h"
#include "session/CameraStatusManager.h"
#include "session/TestPattern.h"
#include "session/support/SessionTestBed.h"
#include "tests/app/WidgetTestSupport.h"
#include "tests/multiscreen/support/Posted.h"

namespace camclient::multiscreen {
namespace {

using home::QuadGroupStore;
using session::CameraConnectionStatusConnected;

struct LiveCamera {
  std::string did;
  QColor colour;
};

const std::vector<LiveCamera>& liveCameras() {
  static const std::vector<LiveCamera> cameras = {
      {"QUAD-000001-AAAAA", QColor(255, 0, 0)},
      {"QUAD-000002-BBBBB", QColor(0, 255, 0)},
      {"QUAD-000003-CCCCC", QColor(0, 0, 255)},
      {"QUAD-000004-DDDDD", QColor(255, 255, 255)},
  };
  return cameras;
}

std::vector<sessiontest::TestCamera> quadCameras() {
  std::vector<sessiontest::TestCamera> planned;
  int n = 0;
  for (const auto& camera : liveCameras()) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", camera.colour.red(),
                  camera.colour.green(), camera.colour.blue());
    planned.push_back(
        {.did = camera.did,
         .cloudKey = "ak-quad-" + std::to_string(++n),
         .width = 320,
         .height = 240,
         .videoFilter = std::string("drawbox=x=0:y=0:w=iw:h=ih:color=") + colour + ":t=fill"});
  }
  return planned;
}

class QuadLiveTest : public sessiontest::SessionTestBed {
 protected:
  QuadLiveTest() : SessionTestBed(quadCameras()) {}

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
  static std::size_t positionIn(const CameraSelectionVC& editor, const std::string& did) {
    for (std::size_t n = 0; n < editor.cameraList().size(); ++n)
      if (editor.cameraList()[n].cameraID == did) return n;
    return editor.cameraList().size();
  }
  // Clicks the camera's item in the shown editor.
  void pick(const std::string& did) {
    CameraSelectionVC* editor = view_->seltionVC();
    const std::size_t position = positionIn(*editor, did);
    ASSERT_LT(position, editor->cameraList().size()) << did;
    const bool before = editor->cameraList()[position].isSelected;
    SelectionItem* item = editor->itemAt(position);
    editor->collectionView()->ensureWidgetVisible(item);
    app::testing::clickAt(*item, item->rect().center());
    ASSERT_TRUE(waitQt([&] { return editor->cameraList()[position].isSelected != before; })) << did;
  }
  void clickDone() {
    auto* done = view_->seltionVC()->findChild<QWidget*>(QStringLiteral("doneButton"));
    app::testing::clickAt(*done, done->rect().center());
  }
  void play(const std::string& id) {
    const auto group = QuadGroupStore::forSignedInUser()->group(id);
    ASSERT_TRUE(group);
    view_->playWithCameraList_groupID(QuadGroupStore::camerasOf(*group), id);
  }
  // The colour in the middle of the tile's picture, in one grab of the whole view.
  QColor pictureColour(const QImage& grab, std::size_t n) {
    const QWidget* picture = tile(n)->player();
    const QPoint centre = picture->mapTo(&*view_, picture->rect().center());
    return grab.pixelColor(centre * grab.devicePixelRatio());
  }
  // Waits until every listed tile shows its camera's colour.
  bool showsColours(const std::vector<std::pair<std::size_t, QColor>>& expected) {
    return waitQt([&] {
      const QImage grab = view_->grab().toImage();
      for (const auto& [n, colour] : expected)
        if (!test::closeTo(pictureColour(grab, n), colour)) return false;
      return true;
    });
  }
  std::string describeTiles() {
    const QImage grab = view_->grab().toImage();
    std::string text;
    for (std::size_t n = 0; n < 4; ++n)
      text += " tile " + std::to_string(n) + " " + test::describe(pictureColour(grab, n));
    return text;
  }
  int commandCount(const std::string& did, int code) {
    int count = 0;
    for (const auto& line : camera(did).lines()) {
      const auto event = nlohmann::json::parse(line, nullptr, false);
      if (event.is_object() && event.value("event", "") == "command" &&
          event.value("code", 0) == code)
        ++count;
    }
    return count;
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

  std::vector<std::pair<std::size_t, QColor>> all;
  for (std::size_t n = 0; n < 4; ++n) all.emplace_back(n, liveCameras()[n].colour);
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
  EXPECT_EQ(view_->seltionVC()->cameraList()[positionIn(*view_->seltionVC(), removed)].playIndex,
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
