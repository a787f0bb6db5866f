// The group editor as a real window: picking cameras by clicking their
// items, the checks of the complete button, saving new and edited groups to
// the account's store, and the camera list built afresh for each opening.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <optional>
#include <string>

#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "home/QuadGroupStore.h"
#include "home/QuadNotifications.h"
#include "multiscreen/CameraSelectionVC.h"
#include "platform/notification_center.h"
#include "platform/user_defaults.h"
#include "tests/app/WidgetTestSupport.h"
#include "tests/multiscreen/support/AccountCameras.h"
#include "tests/multiscreen/support/Posted.h"

namespace camclient::multiscreen {
namespace {

using app::testing::clickAt;
using home::QuadGroupStore;
using testing::AccountDevice;
using testing::Posted;

constexpr const char* kUser = "editor@example.com";

class CameraSelectionVCTest : public ::testing::Test {
 protected:
  // The order matters: old groups are wiped and the account is in place before the editor is
  // built, because the editor already offers that account's cameras once constructed.
  void SetUp() override {
    testing::forgetGroups(kUser);
    // Seven of the eight devices are offered, which is more than the four slots of a group, so a
    // test can also try a fifth pick.
    testing::becomeAccount(kUser, {{"CAM-1", "Porch"},
                                   {"CAM-2", "Garage"},
                                   {"CAM-3", "Hall"},
                                   {"CAM-4", "Yard"},
                                   {"CAM-5", "Attic"},
                                   {"GW-1", "Hub", "8"},
                                   {"SHARED-OK", "Friend's", "1", "1", true},
                                   {"SHARED-GONE", "Withdrawn", "1", "1", false}});
    editor_.emplace();
    app::testing::showWindow(*editor_, CameraSelectionVC::kPanelSize);
  }
  void TearDown() override { editor_.reset(); }

  // Clicks the item of the camera and waits for the editor to take it.
  void click(const std::string& cameraID) {
    const std::size_t position = positionOf(cameraID);
    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    ASSERT_LT(position, editor_->cameraList().size()) << cameraID;
    SelectionItem* item = editor_->itemAt(position);
    ASSERT_NE(item, nullptr);
    // An item scrolled out of the view could not receive the mouse click.
    editor_->collectionView()->ensureWidgetVisible(item);
    const bool before = editor_->cameraList()[position].isSelected;
    const std::int64_t count = editor_->currentSelCameras();
    clickAt(*item, item->rect().center());
    // Deselecting is possible at any count, selecting only below four. With four picked, a click
    // on a fifth camera is expected to do nothing and gets the short wait, because waiting for a
    // change would use up the long one.
    const bool changes = before || count < 4;
    const bool changed =
        QTest::qWaitFor([&] { return editor_->cameraList()[position].isSelected != before; },
                        changes ? 20000 : 1000);
    // A fifth camera changes nothing: the wait above only gives the click its turn.
    if (changes) {
      ASSERT_TRUE(changed) << cameraID;
    }
  }
  // Gives the list size for a camera that is not offered, so a result has to be compared with the
  // size before it is used as an index.
  std::size_t positionOf(const std::string& cameraID) const {
    const auto& list = editor_->cameraList();
    for (std::size_t n = 0; n < list.size(); ++n)
      if (list[n].cameraID == cameraID) return n;
    return list.size();
  }
  // The slot runs from 1 to 4, or is 0 for a camera that is not picked. The camera must be one of
  // those offered.
  std::int64_t slotOf(const std::string& cameraID) const {
    return editor_->cameraList()[positionOf(cameraID)].playIndex;
  }
  std::vector<std::string> offered() const {
    std::vector<std::string> ids;
    for (const auto& m : editor_->cameraList()) ids.push_back(m.cameraID);
    return ids;
  }
  // Asks for the store on each call, so it belongs to whoever is signed in at that moment. An
  // account must be signed in, as the result is dereferenced unchecked.
  QuadGroupStore store() const { return *QuadGroupStore::forSignedInUser(); }
  void clickDone() {
    auto* done = editor_->findChild<QWidget*>(QStringLiteral("doneButton"));
    ASSERT_NE(done, nullptr);
    clickAt(*done, done->rect().center());
  }

  // Optional so that it can be built in SetUp, after the account, and destroyed in TearDown.
  std::optional<CameraSelectionVC> editor_;
};

TEST_F(CameraSelectionVCTest, OffersTheAccountsDevicesButNoWithdrawnShare) {
  EXPECT_EQ(offered(), (std::vector<std::string>{"CAM-1", "CAM-2", "CAM-3", "CAM-4", "CAM-5",
                                                 "GW-1", "SHARED-OK"}));
  // Items follow the order of cameraList, so position 1 is CAM-2.
  EXPECT_EQ(editor_->itemAt(1)->name()->text(), QStringLiteral("Garage"));
  EXPECT_EQ(editor_->titleLabel()->text(), app::localizedString("quadScreen_creatGroup"));
  EXPECT_EQ(editor_->countLabel()->text(), QStringLiteral("0/4"));
  EXPECT_EQ(editor_->groupName()->placeholderText(),
            app::localizedString("quadScreen_creatGroupName"));
}

TEST_F(CameraSelectionVCTest, PickedCamerasTakeTheLowestFreeSlotAndAFifthIsIgnored) {
  click("CAM-1");
  click("CAM-2");
  click("CAM-3");
  EXPECT_EQ(editor_->countLabel()->text(), QStringLiteral("3/4"));
  click("CAM-2");  // frees slot 2
  EXPECT_EQ(slotOf("CAM-2"), 0);
  // Slots 1 and 3 are taken, so the pick gets 2 and not the 4 that counting onwards would give.
  click("CAM-4");
  EXPECT_EQ(slotOf("CAM-4"), 2) << "the freed slot goes to the next pick";
  EXPECT_EQ(slotOf("CAM-1"), 1);
  EXPECT_EQ(slotOf("CAM-3"), 3);
  EXPECT_EQ(editor_->countLabel()->text(), QStringLiteral("3/4"));
  click("CAM-5");
  EXPECT_EQ(slotOf("CAM-5"), 4);
  // The gateway is offered like a camera and would be accepted below four; here it is refused only
  // because the group is full.
  click("GW-1");
  EXPECT_FALSE(editor_->cameraList()[positionOf("GW-1")].isSelected) << "a fifth camera is ignored";
  EXPECT_EQ(editor_->countLabel()->text(), QStringLiteral("4/4"));

  // The picked item's badge is filled with the main colour and shows its slot;
  // an unpicked one is a white ring.
  SelectionItem* picked = editor_->itemAt(positionOf("CAM-4"));
  SelectionItem* free = editor_->itemAt(positionOf("GW-1"));
  EXPECT_EQ(picked->selBtn()->title(), QStringLiteral("2"));
  const QImage pickedBadge = picked->selBtn()->grab().toImage();
  const QImage freeBadge = free->selBtn()->grab().toImage();
  // The grabbed image is in device pixels, so the logical point is scaled: at a ratio of 2 it
  // becomes (6, 20).
  const QPoint centre = QPoint(3, 10) * pickedBadge.devicePixelRatio();
  EXPECT_TRUE(
      app::testing::sameColour(pickedBadge.pixelColor(centre), app::NSColorHex::mainColor(), 30));
  EXPECT_TRUE(app::testing::sameColour(freeBadge.pixelColor(centre), Qt::white, 30));
}

TEST_F(CameraSelectionVCTest, TheCompleteButtonNeedsANameAndACamera) {
  // The recorders are created before the first click, so that no notification is missed.
  Posted hud(home::kShowHudMsgNotificationName);
  Posted saved(home::kShouldUpdateQuadTable);
  struct Case {
    QString name;
    bool pickCamera;
    const char* message;  // none: saved
  };
  // A name of spaces only counts as no name. The third case has a valid name, so the missing
  // camera is what stops it.
  const std::vector<Case> cases = {
      {"", true, "quadScreen_tip_name"},
      {"   ", true, "quadScreen_tip_name"},
      {"Front", false, "quadScreen_tip_cameras"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // Drops the message of the previous case; otherwise the wait below would end at once on the
    // old one.
    hud.objects.clear();
    // Closing resets the editor between cases. Without it CAM-1 would still be picked from the
    // first case, and the click of the second would deselect it.
    editor_->closeAction();
    editor_->groupName()->setText(c.name);
    if (c.pickCamera) click("CAM-1");
    clickDone();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hud.objects.empty(); }, 20000));
    EXPECT_EQ(hud.objects,
              (std::vector<std::string>{app::localizedString(c.message).toStdString()}));
    EXPECT_EQ(editor_->groupName()->text(), c.name) << "the editor stays open with its state";
  }
  EXPECT_TRUE(saved.objects.empty());
  EXPECT_TRUE(store().groups().empty());
}

TEST_F(CameraSelectionVCTest, SavingANewGroupStoresItUnderItsCreationSecondAndResets) {
  Posted saved(home::kShouldUpdateQuadTable);
  int closes = 0;
  editor_->setClose([&] { ++closes; });
  editor_->groupName()->setText(QStringLiteral("  Front yard "));
  click("CAM-3");
  click("SHARED-OK");
  // Taken before and after the save, the two times enclose the second in which the id was made,
  // however slow the run is.
  const auto before = CameraSelectionVC::currentTimeStamp();
  clickDone();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !saved.objects.empty(); }, 20000));
  const auto after = CameraSelectionVC::currentTimeStamp();

  const std::string id = saved.objects.front();
  // The id is the creation time in whole seconds written as decimal text, which has ten digits.
  ASSERT_EQ(id.size(), 10u) << id;
  EXPECT_GE(std::stoll(id), before);
  EXPECT_LE(std::stoll(id), after);
  const auto group = store().group(id);
  ASSERT_TRUE(group);
  // The spaces around the name are stored as typed; blanks matter only to the check for an empty
  // name. Slots follow the order of the clicks.
  EXPECT_EQ(*group, QuadGroupStore::makeGroup({{"CAM-3", 1}, {"SHARED-OK", 2}}, "  Front yard "));
  // Closed and reset to an empty new group.
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(editor_->groupName()->text().isEmpty());
  EXPECT_TRUE(editor_->groupID().empty());
  EXPECT_EQ(editor_->currentSelCameras(), 0);
  EXPECT_EQ(editor_->countLabel()->text(), QStringLiteral("0/4"));

  // A second group saved at once (most often in the same second) is a group of its own.
  editor_->groupName()->setText(QStringLiteral("Back"));
  click("CAM-1");
  clickDone();
  ASSERT_TRUE(QTest::qWaitFor([&] { return saved.objects.size() == 2; }, 20000));
  // The id comes from the clock in seconds, so two quick saves would collide and the second group
  // would replace the first if the id were not made unique.
  EXPECT_NE(saved.objects[1], id);
  EXPECT_EQ(store().groupIds(), saved.objects) << "both kept, in creation order";
}

TEST_F(CameraSelectionVCTest, EditingAStoredGroupKeepsItsIdAndReplacesItsCameras) {
  // Slots 1, 2 and 4 are stored, but the camera in slot 2 is not among those the account offers.
  const auto id = store().addGroup(
      QuadGroupStore::makeGroup({{"CAM-1", 1}, {"CAM-2", 4}, {"LEFT-ACCOUNT", 2}}, "Old name"),
      1766138400);
  ASSERT_TRUE(id);
  editor_->prepareForOpening();
  editor_->loadLocalGroupWithGroupID(*id);
  // The load is applied some time after the request, hence the wait. The count stops at 2 because
  // LEFT-ACCOUNT has no item to select.
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor_->currentSelCameras() == 2; }, 20000));
  EXPECT_EQ(editor_->titleLabel()->text(), app::localizedString("quadScreen_manageGroup"));
  EXPECT_EQ(editor_->groupName()->text(), QStringLiteral("Old name"));
  // The stored slot is kept, not renumbered to close the gap.
  EXPECT_EQ(slotOf("CAM-2"), 4);
  EXPECT_EQ(editor_->countLabel()->text(), QStringLiteral("2/4"));

  Posted saved(home::kShouldUpdateQuadTable);
  click("CAM-1");  // out of the group
  // No earlier load request (the one made when the editor was built) applies
  // the group again over the click.
  QTest::qWait(400);
  EXPECT_FALSE(editor_->cameraList()[positionOf("CAM-1")].isSelected);
  // Slot 4 is held by CAM-2, and CAM-1 has just left slot 1, so CAM-5 gets 1. The absent camera
  // does not reserve slot 2.
  click("CAM-5");  // takes the lowest free slot
  editor_->groupName()->setText(QStringLiteral("New name"));
  clickDone();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !saved.objects.empty(); }, 20000));
  EXPECT_EQ(saved.objects.front(), *id);
  // Still one group: saving under the loaded id overwrites it instead of adding a second.
  EXPECT_EQ(store().groupIds(), (std::vector<std::string>{*id}));
  EXPECT_EQ(*store().group(*id),
            QuadGroupStore::makeGroup({{"CAM-2", 4}, {"CAM-5", 1}}, "New name"))
      << "the deselected camera and the one the account no longer has are gone";
}

TEST_F(CameraSelectionVCTest, ClosingWithoutSavingLeavesTheStoreAndResets) {
  const auto id = store().addGroup(QuadGroupStore::makeGroup({{"CAM-1", 1}}, "Kept"), 1766138400);
  editor_->loadLocalGroupWithGroupID(*id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor_->currentSelCameras() == 1; }, 20000));
  // An unsaved change, which must be lost with the close and not reach the store.
  click("CAM-2");
  editor_->loadLocalGroupWithGroupID(*id);  // still waiting when the editor closes
  auto* close = editor_->findChild<QWidget*>(QStringLiteral("closeButton"));
  ASSERT_NE(close, nullptr);
  clickAt(*close, close->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor_->currentSelCameras() == 0; }, 20000));
  EXPECT_TRUE(editor_->groupID().empty());
  // Gives the waiting load time to run. Checked at once, the count would be 0 even if the load
  // were still to come.
  QTest::qWait(400);
  EXPECT_EQ(editor_->currentSelCameras(), 0)
      << "a load waiting at the close does not fill the closed editor";
  EXPECT_EQ(editor_->titleLabel()->text(), app::localizedString("quadScreen_creatGroup"));
  EXPECT_EQ(*store().group(*id), QuadGroupStore::makeGroup({{"CAM-1", 1}}, "Kept"));
}

TEST_F(CameraSelectionVCTest, EachOpeningOffersTheCamerasOfTheAccountSignedInThen) {
  // Another account signs in while the editor, made for the first, is kept.
  testing::forgetGroups("other@example.com");
  // The editor is not told of the change; prepareForOpening has to notice the new account.
  testing::becomeAccount("other@example.com", {{"OTHER-1", "Shop"}, {"OTHER-2", "Office"}});
  editor_->prepareForOpening();
  EXPECT_EQ(offered(), (std::vector<std::string>{"OTHER-1", "OTHER-2"}));
  EXPECT_EQ(editor_->itemAt(0)->name()->text(), QStringLiteral("Shop"));
  // Seven items existed before and two are left, so position 2 is now out of range and gives null.
  EXPECT_EQ(editor_->itemAt(2), nullptr) << "no item is left of the previous account";

  Posted saved(home::kShouldUpdateQuadTable);
  editor_->groupName()->setText(QStringLiteral("Work"));
  click("OTHER-2");
  clickDone();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !saved.objects.empty(); }, 20000));
  // The save has to go to the account signed in now, not to the one the editor was built for.
  EXPECT_EQ(QuadGroupStore::forSignedInUser()->groupIds(), saved.objects);
  // The first account's store is opened by name, since forSignedInUser now leads to the other one.
  EXPECT_TRUE(QuadGroupStore(platform::UserDefaults::standard(), kUser).groups().empty())
      << "the first account's store is untouched";
}

}  // namespace
}  // namespace camclient::multiscreen
