// The 2×2 view as a real window over the account's group store: which tiles
// a group fills, cancelled camera starts, removing cameras through the
// sheet, the editor over the grid, and the bar's buttons.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "app/LocalizedStrings.h"
#include "home/QuadGroupStore.h"
#include "home/QuadNotifications.h"
#include "multiscreen/MultiScreenVC.h"
#include "platform/notification_center.h"
#include "platform/user_defaults.h"
#include "tests/app/WidgetTestSupport.h"
#include "tests/multiscreen/support/AccountCameras.h"
#include "tests/multiscreen/support/Posted.h"

namespace camclient::multiscreen {
namespace {

using app::testing::clickAt;
using home::QuadGroupCamera;
using home::QuadGroupStore;
using testing::Posted;

// Exercises the four-tile view as a shown widget with groups kept in the account's store. No
// camera is connected, so the checks are about which camera a tile holds, the texts, the store and
// the posted notifications, not live video. A typical test stores a group, plays it by id, runs
// the event loop until the tiles hold the expected cameras, and then clicks or calls the view.
// Slots in a group count from 1 and tiles from 0, so slot 3 is tile(2).
constexpr const char* kUser = "grid@example.com";

class MultiScreenVCTest : public ::testing::Test {
 protected:
  // Groups and account are put in place before the view is built, and each test gets a new view,
  // so no tile or title carries over from another test.
  void SetUp() override {
    testing::forgetGroups(kUser);
    testing::becomeAccount(
        kUser, {{"CAM-1", "Porch"}, {"CAM-2", "Garage"}, {"CAM-3", "Hall"}, {"CAM-4", "Yard"}});
    view_.emplace();
    app::testing::showWindow(*view_, {900, 620});
  }
  void TearDown() override { view_.reset(); }

  SmallScreenPlayer* tile(std::size_t n) const { return view_->playerArray()[n]; }
  // Fetched anew on each call, so a check reads the groups as they are after the view has changed
  // them. It needs a signed-in user, because the result is dereferenced unchecked.
  QuadGroupStore store() const { return *QuadGroupStore::forSignedInUser(); }
  // Tests that store two groups pass times 100 seconds apart, which gives each group a creation
  // second of its own.
  std::string addGroup(const std::vector<QuadGroupCamera>& cameras, const std::string& name,
                       std::time_t when) {
    return *store().addGroup(QuadGroupStore::makeGroup(cameras, name), when);
  }
  // Reads the cameras back from the store, so the id must be stored. Tests with unstored ids or
  // odd lists call the view directly.
  void play(const std::string& id) {
    view_->playWithCameraList_groupID(QuadGroupStore::camerasOf(*store().group(id)), id);
  }
  // Compares the tiles at this instant, with nullopt for a free tile; the list must have four
  // entries. Starts are delayed, so callers poll this while the event loop runs.
  bool tilesHold(const std::vector<std::optional<std::string>>& cameras) const {
    for (std::size_t n = 0; n < 4; ++n)
      if (tile(n)->cameraID() != cameras[n]) return false;
    return true;
  }
  // The placeholder and the array are tested first, because a tile without them has no first
  // button to ask for visibility.
  bool addButtonShown(std::size_t n) const {
    return tile(n)->addCameraView() && !tile(n)->addArray().empty() &&
           tile(n)->addArray()[0]->isVisible();
  }
  // Answers the removal sheet with its first (confirm) or second button.
  void answerSheet(bool confirm) {
    // A failed ASSERT in this helper returns only from the helper; the calling test carries on
    // with its next line.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view_->removalSheet() && view_->removalSheet()->isVisible(); }, 20000));
    QMessageBox* sheet = view_->removalSheet();
    EXPECT_EQ(sheet->informativeText(), app::localizedString("quadScreen_remove"));
    auto* button = sheet->findChild<QPushButton*>(confirm ? QStringLiteral("confirmButton")
                                                          : QStringLiteral("cancelButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    // Callers check the store and the tiles straight after this returns, so it waits until the
    // view has let go of the sheet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->removalSheet(); }, 20000));
  }

  std::optional<MultiScreenVC> view_;
};

TEST_F(MultiScreenVCTest, AGroupFillsTheTilesOfItsSlotsAndCoversTheRest) {
  const std::string id = addGroup({{"CAM-3", 3}}, "Hallway", 1766138400);
  play(id);
  EXPECT_EQ(view_->groupName()->text(), QStringLiteral("Hallway"));
  EXPECT_EQ(view_->groupID(), id);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return tilesHold({std::nullopt, std::nullopt, "CAM-3", std::nullopt});
      },
      20000));
  // Tiles 0, 1 and 3 are free here, yet only the lowest of them shows the button.
  EXPECT_TRUE(addButtonShown(0)) << "the first free tile offers to add a camera";
  EXPECT_FALSE(addButtonShown(1));
  EXPECT_FALSE(addButtonShown(3));
  EXPECT_TRUE(tile(1)->addCameraView() && tile(3)->addCameraView())
      << "the other free tiles keep the white placeholder";
  EXPECT_FALSE(tile(2)->addCameraView()) << "the camera's tile shows its picture area";
  EXPECT_EQ(tile(2)->deviceNameLabel()->text(), QStringLiteral("Hall"));

  // Region colours: a free tile is white, the camera's tile shows its dark bars.
  const QImage grab = view_->grab().toImage();
  // The grabbed image is in device pixels while widget geometry is in logical ones. At a ratio of
  // 2, the offset (20, 45) lands at (40, 90).
  const double ratio = grab.devicePixelRatio();
  const auto centreOf = [&](std::size_t n) {
    return (tile(n)->geometry().topLeft() + QPoint(20, 45)) * ratio;
  };
  EXPECT_TRUE(app::testing::sameColour(grab.pixelColor(centreOf(1)), Qt::white, 10));
  // Four pixels below the tile's top edge is inside its dark bar; the tolerance of 10 allows for
  // small colour differences.
  EXPECT_TRUE(app::testing::sameColour(
      grab.pixelColor((tile(2)->geometry().topLeft() + QPoint(200, 4)) * ratio),
      app::testing::rgb(0x333333), 10));

  // A group of four: no tile is free.
  const std::string four =
      addGroup({{"CAM-1", 1}, {"CAM-2", 2}, {"CAM-3", 3}, {"CAM-4", 4}}, "All", 1766138500);
  play(four);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return tilesHold({"CAM-1", "CAM-2", "CAM-3", "CAM-4"});
      },
      20000));
  for (std::size_t n = 0; n < 4; ++n) EXPECT_FALSE(tile(n)->addCameraView()) << n;

  // A group whose id is not stored: the title stays, the cameras still start.
  view_->playWithCameraList_groupID({{"CAM-4", 1}}, "1700000000");
  EXPECT_EQ(view_->groupName()->text(), QStringLiteral("All"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return tilesHold({"CAM-4", std::nullopt, std::nullopt, std::nullopt});
      },
      20000));
}

TEST_F(MultiScreenVCTest, PlayedListsWithOddEntriesFillOnlyTheTilesTheyName) {
  struct Case {
    const char* what;
    std::vector<QuadGroupCamera> cameras;
    std::vector<std::optional<std::string>> tiles;
  };
  // In the second row slots 0 and 5 are dropped and slot 2 fills tile 1. In the third, the camera
  // is unknown to the account but still takes its tile.
  const std::vector<Case> cases = {
      {"one camera in two tiles",
       {{"CAM-1", 1}, {"CAM-1", 4}},
       {"CAM-1", std::nullopt, std::nullopt, "CAM-1"}},
      {"slots outside 1 to 4",
       {{"CAM-2", 0}, {"CAM-3", 5}, {"CAM-4", 2}},
       {std::nullopt, "CAM-4", std::nullopt, std::nullopt}},
      {"a camera that left the account",
       {{"GONE", 3}},
       {std::nullopt, std::nullopt, "GONE", std::nullopt}},
      {"no cameras at all", {}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
  };
  // The rows share one view, so each play must also clear what the row before left. CAM-1 in tile
  // 3, for example, has to be gone in the second row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view_->playWithCameraList_groupID(c.cameras, "1766138400");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tilesHold(c.tiles); }, 20000));
    // Holding a camera id and playing are separate: a tile keeps the id even though its stream
    // cannot start.
    for (std::size_t n = 0; n < 4; ++n)
      EXPECT_FALSE(tile(n)->isPlaying()) << "not connected: nothing starts";
  }
  EXPECT_EQ(tile(2)->deviceNameLabel()->text(), QString()) << "an unknown camera has no name";
  EXPECT_TRUE(addButtonShown(0));
}

TEST_F(MultiScreenVCTest, ALaterPlayOrStopAllCancelsStartsStillWaiting) {
  const std::string all =
      addGroup({{"CAM-1", 1}, {"CAM-2", 2}, {"CAM-3", 3}, {"CAM-4", 4}}, "All", 1766138400);
  const std::string one = addGroup({{"CAM-2", 1}}, "One", 1766138500);
  // Both plays inside the 10 ms start delay: only the second group's camera starts.
  play(all);
  // No event loop runs between the two calls, so the first group's starts are still pending when
  // the second play arrives. If they survived, tiles 2 and 3 would fill as well.
  play(one);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile(0)->cameraID() == "CAM-2"; }, 20000));
  QTest::qWait(200);
  EXPECT_TRUE(tilesHold({"CAM-2", std::nullopt, std::nullopt, std::nullopt}));

  play(all);
  view_->stopAll();
  // A fixed wait, because the tiles may already be empty and polling would pass at once. 200 ms is
  // twenty times the start delay, enough for a start that was not cancelled to show up.
  QTest::qWait(200);
  EXPECT_TRUE(tilesHold({std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(view_->groupID(), std::string());
  EXPECT_TRUE(view_->groupName()->text().isEmpty());
  EXPECT_TRUE(addButtonShown(0));
  EXPECT_FALSE(addButtonShown(1));
}

TEST_F(MultiScreenVCTest, RemovingACameraAsksAndDeletesTheGroupOnlyWithItsLastCamera) {
  const std::string id = addGroup({{"CAM-1", 1}, {"CAM-2", 2}}, "Pair", 1766138400);
  play(id);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return tilesHold({"CAM-1", "CAM-2", std::nullopt, std::nullopt});
      },
      20000));
  // Created once the group is on screen, so it records only what the removals post.
  Posted changed(home::kShouldUpdateQuadTable);

  // Cancelled: nothing written, nothing posted.
  clickAt(*tile(0)->deleBtn(), tile(0)->deleBtn()->rect().center());
  answerSheet(false);
  EXPECT_EQ(QuadGroupStore::camerasOf(*store().group(id)).size(), 2u);
  EXPECT_TRUE(changed.objects.empty());

  // The first camera of two: that tile is freed, the group keeps the other.
  clickAt(*tile(0)->deleBtn(), tile(0)->deleBtn()->rect().center());
  answerSheet(true);
  // The remaining camera keeps slot 2 and does not move up to slot 1, so it stays in tile 1.
  EXPECT_EQ(QuadGroupStore::camerasOf(*store().group(id)),
            (std::vector<QuadGroupCamera>{{"CAM-2", 2}}));
  EXPECT_EQ(QuadGroupStore::nameOf(*store().group(id)), "Pair");
  EXPECT_EQ(changed.objects, (std::vector<std::string>{id}));
  EXPECT_TRUE(tilesHold({std::nullopt, "CAM-2", std::nullopt, std::nullopt}));

  // The last camera: the group goes and the view shows no group.
  clickAt(*tile(1)->deleBtn(), tile(1)->deleBtn()->rect().center());
  answerSheet(true);
  EXPECT_FALSE(store().group(id));
  // The object tells listeners what happened: the group's id when it was changed, this constant
  // when it was deleted. The earlier id is still recorded, hence back().
  EXPECT_EQ(changed.objects.back(), home::kquadDeletedNotificationName);
  EXPECT_EQ(view_->groupID(), std::string());
  EXPECT_TRUE(tilesHold({std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(MultiScreenVCTest, ARemovalConfirmedAfterTheGroupLeftTheStoreChangesNothingAndRefreshes) {
  const std::string shown = addGroup({{"CAM-1", 1}, {"CAM-2", 2}}, "Shown", 1766138400);
  const std::string other = addGroup({{"CAM-3", 1}}, "Other", 1766138500);
  play(shown);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile(0)->cameraID() == "CAM-1"; }, 20000));
  Posted changed(home::kShouldUpdateQuadTable);
  clickAt(*tile(0)->deleBtn(), tile(0)->deleBtn()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view_->removalSheet() != nullptr; }, 20000));
  ASSERT_TRUE(store().removeGroup(shown));  // deleted meanwhile (another window of the list)
  // Taken after the group was removed, so an equal value later shows that confirming wrote nothing
  // and did not bring the group back.
  const auto before = platform::UserDefaults::standard().value(QuadGroupStore::storeKey(kUser));
  answerSheet(true);
  EXPECT_EQ(platform::UserDefaults::standard().value(QuadGroupStore::storeKey(kUser)), before);
  EXPECT_TRUE(store().group(other)) << "no other group is touched";
  EXPECT_EQ(changed.objects, (std::vector<std::string>{home::kquadDeletedNotificationName}));
  EXPECT_TRUE(tilesHold({std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(MultiScreenVCTest, TheEditorOpensOverTheGridOnceForANewOrTheShownGroup) {
  auto* edit = view_->findChild<QWidget*>(QStringLiteral("editButton"));
  ASSERT_NE(edit, nullptr);
  clickAt(*edit, edit->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view_->isShowSelection(); }, 20000));
  // This pointer is used again after the editor is closed and reopened: closing hides the editor,
  // and the view shows the same object the next time.
  CameraSelectionVC* editor = view_->seltionVC();
  ASSERT_TRUE(editor && editor->isVisible());
  EXPECT_EQ(editor->size(), CameraSelectionVC::kPanelSize);
  EXPECT_EQ(editor->geometry().center(), view_->rect().center());
  EXPECT_TRUE(editor->groupID().empty()) << "no group shown: a new group";
  view_->showAddCameraVC();  // refused while shown
  EXPECT_EQ(view_->seltionVC(), editor);
  editor->closeAction();
  EXPECT_FALSE(view_->isShowSelection());
  EXPECT_FALSE(editor->isVisible());

  // The add button of a free tile while a group is shown edits that group.
  const std::string id = addGroup({{"CAM-4", 2}}, "Yard only", 1766138400);
  play(id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile(1)->cameraID() == "CAM-4"; }, 20000));
  QWidget* add = tile(0)->addArray().at(0);
  clickAt(*add, add->rect().center());
  // Waits for the selection count as well as the panel, so the checks below see the group's one
  // camera already loaded.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return view_->isShowSelection() && editor->currentSelCameras() == 1; }, 20000));
  EXPECT_EQ(editor->groupID(), id);
  EXPECT_EQ(editor->groupName()->text(), QStringLiteral("Yard only"));
  editor->closeAction();
}

TEST_F(MultiScreenVCTest, TheBarAndTileButtonsReachTheirOwners) {
  Posted detail(home::kquadGotoCameraDetail);
  const std::string id = addGroup({{"CAM-2", 4}}, "Garage", 1766138400);
  play(id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile(3)->cameraID() == "CAM-2"; }, 20000));
  auto* detailBtn = tile(3)->findChild<QWidget*>(QStringLiteral("detailButton"));
  ASSERT_NE(detailBtn, nullptr);
  clickAt(*detailBtn, detailBtn->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.objects.empty(); }, 20000));
  // The notification carries the camera's id, not the tile number or the group's id.
  EXPECT_EQ(detail.objects, (std::vector<std::string>{"CAM-2"}));

  view_->fullscreenBtnAction();  // no action set yet: nothing
  int full = 0;
  view_->setFullAction([&] { ++full; });
  clickAt(*view_->fullscrrenBtn(), view_->fullscrrenBtn()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return full == 1; }, 20000));
  // Takes no argument and flips the button: this call selects it and the one further down clears
  // it. The owner therefore has to call it once per change.
  view_->updateFullscreenIcon();
  EXPECT_TRUE(view_->fullscrrenBtn()->selected());
  view_->playerFullscreenModel(true);
  for (std::size_t n = 0; n < 4; ++n) {
    EXPECT_TRUE(tile(n)->isFullscreen());
    EXPECT_FALSE(tile(n)->topView()->isVisible());
    EXPECT_EQ(tile(n)->playHolderView()->geometry(), tile(n)->rect())
        << "the picture takes the whole tile";
  }
  view_->updateFullscreenIcon();
  view_->playerFullscreenModel(false);
  EXPECT_FALSE(view_->fullscrrenBtn()->selected());
  EXPECT_TRUE(tile(3)->topView()->isVisible());
  // Out of full mode the picture starts below the top bar again, where full mode had it at the
  // tile's upper edge.
  EXPECT_EQ(tile(3)->playHolderView()->y(), SmallScreenPlayer::kTopBarHeight);
}

TEST_F(MultiScreenVCTest, TheMainWindowMakesThisViewThroughItsRegisteredMaker) {
  // The maker is shared by the whole process, so it is cleared first to show that no view is made
  // without one. Registering puts it back.
  home::setQuadScreenViewMaker({});
  QWidget host;
  EXPECT_EQ(home::makeQuadScreenView(&host), nullptr);
  MultiScreenVC::registerWithMainWindow();
  // The new view is a child of the host widget, which deletes it at the end of the test.
  home::QuadScreenView* made = home::makeQuadScreenView(&host);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->quadWidget()->parentWidget(), &host);
  EXPECT_NE(dynamic_cast<MultiScreenVC*>(made), nullptr);
}

TEST_F(MultiScreenVCTest, TheRenderPauseReachesEveryTileAndOtherObjectsChangeNothing) {
  // A 16×16 picture in planar 4:2:0: 256 luma bytes plus two chroma planes of 64, 384 bytes in
  // all.
  const std::vector<std::uint8_t> picture(16 * 16 * 3 / 2, 128);
  const auto dropped = [&](std::size_t n) {
    return tile(n)->player()->renderViewController()->stats().droppedStopped;
  };
  const auto submit = [&] {
    for (std::size_t n = 0; n < 4; ++n)
      tile(n)->player()->renderViewController()->submitPicture(picture, 16, 16);
  };
  struct Case {
    const char* object;
    bool paused;
  };
  // The order counts, since the state carries over from row to row. "maybe" follows "yes" and must
  // stay paused; the last row follows "no" and must keep drawing.
  const std::vector<Case> cases = {{"yes", true}, {"maybe", true}, {"no", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    platform::NotificationCenter::defaultCenter().post(home::kQuadScreenPlayerShouldStopRender,
                                                       std::string(c.object));
    // The drop counters keep growing across rows, so each row compares with its own starting
    // values.
    std::array<std::uint64_t, 4> before{};
    for (std::size_t n = 0; n < 4; ++n) before[n] = dropped(n);
    submit();
    QTest::qWait(50);
    for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ(dropped(n) > before[n], c.paused) << "tile " << n;
  }
}

TEST(SmallScreenPlayerStatus, TheBadgeCodeFollowsTheShareAndTheCloudState) {
  testing::becomeAccount("status@example.com",
                         {{"OWN", "Own"}, {"GONE", "Withdrawn", "1", "1", false}});
  // No cloud summary: the state reads as offline.
  EXPECT_EQ(SmallScreenPlayer::tileStatusCode("OWN"), 2);
  // A withdrawn share has a code of its own, while an id the account does not know reads like an
  // offline camera.
  EXPECT_EQ(SmallScreenPlayer::tileStatusCode("GONE"), 6);
  EXPECT_EQ(SmallScreenPlayer::tileStatusCode("UNKNOWN"), 2);
}

}  // namespace
}  // namespace camclient::multiscreen
