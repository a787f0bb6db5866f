// Group rows: the models from a group's stored form, the 2x2 cover with
// the cameras' covers in their placed, reuse, selection and the delete button.
#include <gtest/gtest.h>

#include <QPointer>
#include <algorithm>
#include <filesystem>

#include "app/NSColorHex.h"
#include "app/UserProfileManager.h"
#include "app/WidgetTestSupport.h"
#include "home/HomeCloudFixture.h"
#include "home/QuadListView.h"
#include "session/UZImage.h"

namespace camclient::home {
namespace {

using app::testing::rgb;
using app::testing::sameColour;

// Camera ids with their slot numbers, sorted by id so that a comparison does not depend on the
// order in which the model keeps its cameras.
std::vector<std::pair<std::string, std::int64_t>> slotsOf(const QuadTableModel& group) {
  std::vector<std::pair<std::string, std::int64_t>> placed;
  for (const auto& camera : group.cameraList())
    placed.emplace_back(camera.cameraID(), camera.viewINndex());
  std::sort(placed.begin(), placed.end());
  return placed;
}

// In the stored form the "KRC" entry carries the group's name, and the other entries map a camera
// id to its slot as text. The slot must be exactly a number from 1 to 4: "2 " with its trailing
// blank drops the camera, just as "0" and "5" do. The name keeps its markup and trailing blank.
TEST(QuadTableModelTest, BuiltFromTheStoredGroup) {
  struct Case {
    const char* what;
    QuadTableModel::StoredGroup stored;
    std::string name;
    std::vector<std::pair<std::string, std::int64_t>> placed;
  };
  const Case cases[] = {
      {"name and four cameras",
       {{"KRC", "Garden <i>view</i> "},
        {"CAM-A", "1"},
        {"CAM-B", "2"},
        {"CAM-C", "3"},
        {"CAM-D", "4"}},
       "Garden <i>view</i> ",
       {{"CAM-A", 1}, {"CAM-B", 2}, {"CAM-C", 3}, {"CAM-D", 4}}},
      {"no name entry: an empty name", {{"CAM-A", "2"}}, "", {{"CAM-A", 2}}},
      {"placed outside 1 to 4 or not numbers are left out",
       {{"KRC", "Mixed"},
        {"CAM-A", "0"},
        {"CAM-B", "5"},
        {"CAM-C", "x"},
        {"CAM-D", "2 "},
        {"CAM-E", "-1"},
        {"CAM-F", ""},
        {"CAM-G", "4"}},
       "Mixed",
       {{"CAM-G", 4}}},
      {"an empty group", {}, "", {}},
  };
  for (const auto& c : cases) {
    const QuadTableModel group("1700000000", c.stored);
    EXPECT_EQ(group.groupName(), c.name) << c.what;
    EXPECT_EQ(slotsOf(group), c.placed) << c.what;
    EXPECT_EQ(group.timeStamp(), "1700000000") << c.what;
    EXPECT_FALSE(group.isSelected()) << c.what;
  }
}

// Gives each test four cameras with covers of one plain colour each, so the colour read from a
// quadrant tells which camera was drawn there.
class GroupRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::initAppResources();
    // Drops a profile made under an earlier HOME before the folder is asked for; otherwise the
    // covers could land in another test's folder.
    app::UserProfileManager::resetInstance();
    folder_ = app::UserProfileManager::shareInstance()->cameraPreviewPath();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    writeCover("GRP-RED", Qt::red);
    writeCover("GRP-BLUE", Qt::blue);
    writeCover("GRP-GREEN", Qt::green);
    writeCover("GRP-YELLOW", Qt::yellow);
  }
  // Runs while HOME still points to the temporary folder, since home_ is destroyed only
  // afterwards. The reset keeps the next test from inheriting this profile.
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    app::UserProfileManager::resetInstance();
  }
  // A failed ASSERT here leaves only this helper; the calling SetUp goes on to the next cover.
  void writeCover(const std::string& id, QColor colour) {
    QImage cover(320, 180, QImage::Format_RGB32);
    cover.fill(colour);
    ASSERT_TRUE(session::UZImage::saveImage_fileName(cover, folder_ + "/" + id + ".jpg"));
  }
  static QuadTableModelRef group(const std::string& id, QuadTableModel::StoredGroup stored) {
    return std::make_shared<QuadTableModel>(id, stored);
  }
  // The colour in the middle of each quadrant, in the order of the placed.
  static std::vector<QColor> quadrantColours(QuadCoverView& cover) {
    const QImage picture = cover.grab().toImage();
    // The points are in widget coordinates but the grabbed picture is in device pixels: at a ratio
    // of 2, the point (50, 30) is read at pixel (100, 60).
    const qreal ratio = picture.devicePixelRatio();
    const int w = cover.width();
    const int h = cover.height();
    std::vector<QColor> colours;
    for (const QPoint p : {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4),
                           QPoint(3 * w / 4, 3 * h / 4)}) {
      colours.push_back(picture.pixelColor(p * ratio));
    }
    return colours;
  }

  testing::PrivateHome home_;
  std::string folder_;
};

// One cell is reused for all cases, so their order counts: the single camera comes straight after
// the full group, where pictures left in the other three quadrants would show.
TEST_F(GroupRowsTest, CoverShowsEachCameraInItsSlotAndGreyWhereNone) {
  QuadTableCell cell;
  app::testing::showWindow(cell, HomeRowCell::kRowSize);
  const QColor grey = rgb(app::HouseColor::kSeparator);
  // The expected colour for a camera without a cover file is taken from the default cover itself,
  // at the quadrant's size, so it follows a change of that picture.
  const QImage fallback = CoverImages::defaultCover(QuadCoverView::kQuadrantCoverSize);
  const QColor fallbackMiddle = fallback.pixelColor(fallback.width() / 2, fallback.height() / 2);
  struct Case {
    const char* what;
    QuadTableModel::StoredGroup stored;
    std::vector<QColor> expected;
  };
  const Case cases[] = {
      {"four cameras",
       {{"GRP-RED", "1"}, {"GRP-BLUE", "2"}, {"GRP-GREEN", "3"}, {"GRP-YELLOW", "4"}},
       {Qt::red, Qt::blue, Qt::green, Qt::yellow}},
      {"reused for one camera: no leftover pictures",
       {{"GRP-BLUE", "3"}},
       {grey, grey, Qt::blue, grey}},
      {"placed 1 and 4", {{"GRP-RED", "1"}, {"GRP-GREEN", "4"}}, {Qt::red, grey, grey, Qt::green}},
      {"two cameras, one without a cover file",
       {{"GRP-NO-COVER", "2"}, {"GRP-YELLOW", "3"}},
       {grey, fallbackMiddle, Qt::yellow, grey}},
      {"three cameras",
       {{"GRP-RED", "4"}, {"GRP-BLUE", "3"}, {"GRP-GREEN", "2"}},
       {grey, Qt::green, Qt::blue, Qt::red}},
  };
  for (const auto& c : cases) {
    cell.setModel(group("1700000001", c.stored));
    const auto colours = quadrantColours(*cell.image());
    // Index 0 to 3 stands for slots 1 to 4: top left, top right, bottom left, bottom right. The
    // tolerance of 30 absorbs what JPEG compression and scaling do to the colours.
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(sameColour(colours[i], c.expected[i], 30))
          << c.what << ": quadrant " << i << " is " << colours[i].name().toStdString();
    }
  }
  // The lines between the quadrants are white.
  const QImage picture = cell.image()->grab().toImage();
  // The middle column, read near the top, falls between quadrants 1 and 2; a width of 201 gives x
  // = 100.
  const int midX = (cell.image()->width() - 1) / 2;
  EXPECT_TRUE(
      sameColour(picture.pixelColor(QPoint(midX, 5) * picture.devicePixelRatio()), Qt::white));
}

TEST_F(GroupRowsTest, NameIsPlainTextAndANamelessGroupShowsNone) {
  QuadTableCell cell;
  app::testing::showWindow(cell, HomeRowCell::kRowSize);
  cell.setModel(group("1700000002", {{"KRC", "<b>Front</b>"}, {"GRP-RED", "1"}}));
  EXPECT_EQ(cell.cameraName()->text(), "<b>Front</b>");
  EXPECT_EQ(cell.cameraName()->textFormat(), Qt::PlainText);
  // The same cell is used again, so the name of the previous group must be cleared, not just left
  // unset.
  cell.setModel(group("1700000003", {{"GRP-RED", "1"}}));
  EXPECT_EQ(cell.cameraName()->text(), "");
}

struct DeleteRecorder : QuadTableCellDelegate {
  std::vector<std::string> ids;
  void QuadTableCellDeleAction(const std::string& groupId) override { ids.push_back(groupId); }
};

// Covers both forms of a row: unselected rows are only painted and their clicks arrive at the
// viewport, while the selected row is a live QuadTableCell with a real button. Both must report
// the group's id, not its row.
TEST_F(GroupRowsTest, ListMarksTheShownGroupAndDeletesByGroupId) {
  QuadListModel model;
  model.setGroups({group("1700000010", {{"KRC", "One"}, {"GRP-RED", "1"}}),
                   group("1700000020", {{"KRC", "Two"}, {"GRP-BLUE", "2"}})});
  QuadListView list;
  list.setModel(&model);
  DeleteRecorder host;
  list.setCellDelegate(&host);
  // Tall enough for three rows of 128, so both groups are in view without scrolling and the click
  // points below hold.
  app::testing::showWindow(list, {240, 128 * 3});

  // The delete button of the painted second row.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(12 + 216 - 10, 128 + 7 + 114 - 15));
  // The click was at x = 12 + 216 - 10 = 218 and y = 128 + 7 + 114 - 15 = 234. The second row
  // spans y 128 to 255, hence the second group's id.
  EXPECT_EQ(host.ids, std::vector<std::string>{"1700000020"});
  // A click elsewhere on the row deletes nothing.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(100, 128 + 40));
  EXPECT_EQ(host.ids.size(), 1u);

  model.setSelectedRow(0);
  // The QPointer turns null when the cell is destroyed, which lets the test watch the old cell go
  // after the selection moves.
  QPointer<QuadTableCell> shown = qobject_cast<QuadTableCell*>(list.selectedCell());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->model()->timeStamp(), "1700000010");
  EXPECT_TRUE(shown->playShaowView()->isVisible());
  EXPECT_TRUE(shown->AnimationView()->isAnimationPlaying());
  EXPECT_EQ(shown->cameraName()->palette().color(QPalette::WindowText),
            app::NSColorHex::mainColor());
  // The live row's own delete button (its action runs in a later turn of the loop).
  QTest::mouseClick(shown->deleBtn(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.ids.size() == 2; }, 10000));
  EXPECT_EQ(host.ids.back(), "1700000010");

  model.setSelectedRow(1);
  // The old cell need not be gone as soon as setSelectedRow returns, so its end is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }, 10000));
  auto* second = qobject_cast<QuadTableCell*>(list.selectedCell());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->model()->timeStamp(), "1700000020");
  EXPECT_FALSE(model.groupAt(0)->isSelected());
  // Row -1 clears the selection, which leaves no live cell and both rows painted again.
  model.setSelectedRow(-1);
  EXPECT_EQ(list.selectedCell(), nullptr);

  // Without a host the button does nothing.
  list.setCellDelegate(nullptr);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(12 + 216 - 10, 128 + 7 + 114 - 15));
  // The same point that deleted the second group at the start now adds nothing to the two ids
  // recorded.
  EXPECT_EQ(host.ids.size(), 2u);
}

}  // namespace
}  // namespace camclient::home
