// The camera list over a registry filled from the simulated cloud: names,
// display statuses, covers from the user's folder, the selected row's live
// cell, the row menu, and connection changes reaching the right row.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "app/UserProfileManager.h"
#include "app/WidgetTestSupport.h"
#include "home/CameraDisplayStatus.h"
#include "home/CameraListView.h"
#include "home/CoverImages.h"
#include "home/HomeCloudFixture.h"
#include "sdk/device/APP_API.h"
#include "session/JMManagement.h"
#include "session/KRConnectionManager.h"

namespace camclient::home {
namespace {

using namespace testing;
using app::testing::rgb;
using app::testing::sameColour;

// Connection statuses the test decides, by camera.
struct FixedStatuses {
  std::map<std::string, int> byCamera;
  ConnectionStatusOf source() {
    return [this](const std::string& id) {
      const auto found = byCamera.find(id);
      return found == byCamera.end() ? 0 : found->second;
    };
  }
};

class CameraRowsTest : public HomeCloudTest {
 protected:
  // A shown list over the model, 240 wide and tall enough for every row.
  void showList(CameraListModel& model) {
    list_ = std::make_unique<CameraListView>();
    list_->setModel(&model);
    app::testing::showWindow(*list_, {240, 128 * 4});
  }
  KRCameraCell& paintedRow(int row) {
    return static_cast<KRCameraCell&>(list_->rowPainter()->cellFor(list_->model()->index(row, 0)));
  }
  QImage listPicture() { return list_->viewport()->grab().toImage(); }
  // The middle of a row's cover and a point of its badge plate, in the list.
  static QPoint coverPoint(int row) { return {12 + 108, 128 * row + 7 + 43}; }
  static QPoint badgePoint(int row) { return {12 + 144 + 32, 128 * row + 7 + 58 + 1}; }

  std::unique_ptr<CameraListView> list_;
};

TEST_F(CameraRowsTest, RowsShowTheRegistryWithStatusesAndCovers) {
  writeCover(kOnlineCamera, Qt::red);
  FixedStatuses statuses{{{kOnlineCamera, 2}, {kWithdrawnShare, 2}}};
  CameraListModel model(statuses.source(), nullptr);
  model.loadCameras();
  ASSERT_EQ(model.rowCount(), 4);
  showList(model);

  struct Row {
    std::string id;
    QString name;
    std::uint64_t status;
    std::uint32_t badge;
    const char* text;
  };
  const Row rows[] = {
      {kOnlineCamera, "Front door", 1, 0x2979FF, "home_online"},
      {kOfflineCamera, QString::fromUtf8(kMarkupName), 2, 0x95A5AD, "home_offline"},
      {kWithdrawnShare, "Shared porch", 6, 0x95A5AD, "common_deleted"},
      {kUnconfigured, "Attic", 5, 0x95A5AD, "home_connecting"},
  };
  const QImage picture = listPicture();
  const QImage fallback = CoverImages::defaultCover(KRCameraCell::kCoverSize);
  for (int i = 0; i < 4; ++i) {
    const Row& expected = rows[i];
    ASSERT_EQ(model.modelAt(i)->cameraID(), expected.id);
    EXPECT_EQ(model.modelAt(i)->status(), expected.status) << expected.id;
    KRCameraCell& cell = paintedRow(i);
    EXPECT_EQ(cell.cameraName()->text(), expected.name) << expected.id;
    EXPECT_EQ(cell.cameraName()->textFormat(), Qt::PlainText);
    EXPECT_EQ(cell.statusView()->statusLabel()->text(), app::localizedString(expected.text))
        << expected.id;
    EXPECT_TRUE(sameColour(picture.pixelColor(badgePoint(i) * picture.devicePixelRatio()),
                           rgb(expected.badge)))
        << expected.id;
  }
  // The camera with a cover file shows it; the others the default picture.
  EXPECT_TRUE(sameColour(picture.pixelColor(coverPoint(0) * picture.devicePixelRatio()),
                         QColor(Qt::red), 30));
  const QColor fallbackMiddle = fallback.pixelColor(fallback.width() / 2, fallback.height() / 2);
  for (int i = 1; i < 4; ++i) {
    EXPECT_TRUE(sameColour(picture.pixelColor(coverPoint(i) * picture.devicePixelRatio()),
                           fallbackMiddle, 12))
        << i;
  }
}

TEST_F(CameraRowsTest, AReusedRowShowsTheDefaultCoverNotThePreviousOne) {
  writeCover(kOnlineCamera, Qt::blue);
  FixedStatuses statuses;
  KRCameraCell cell;
  app::testing::showWindow(cell, HomeRowCell::kRowSize);
  auto coverMiddle = [&] {
    const QImage shown = cell.image()->pixmap().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
  };
  cell.setModel(CameraViewModel::initWithCameraId(kOnlineCamera, statuses.source()));
  EXPECT_TRUE(sameColour(coverMiddle(), QColor(Qt::blue), 30));
  EXPECT_EQ(cell.cameraName()->text(), "Front door");
  cell.setModel(CameraViewModel::initWithCameraId(kOfflineCamera, statuses.source()));
  const QImage fallback = CoverImages::defaultCover(KRCameraCell::kCoverSize);
  EXPECT_TRUE(sameColour(coverMiddle(),
                         fallback.pixelColor(fallback.width() / 2, fallback.height() / 2), 6));
  // A row given a camera whose status is not decided yet (online, no
  // connection record) shows a new badge's look, not the previous badge.
  statuses.byCamera[kOnlineCamera] = 2;
  cell.setModel(CameraViewModel::initWithCameraId(kOnlineCamera, statuses.source()));
  EXPECT_EQ(cell.statusView()->statusLabel()->text(), app::localizedString("home_online"));
  statuses.byCamera.clear();
  const auto undecided = CameraViewModel::initWithCameraId(kOnlineCamera, statuses.source());
  ASSERT_EQ(undecided->status(), kDisplayUndecided);
  cell.setModel(undecided);
  EXPECT_EQ(cell.statusView()->statusLabel()->text(), app::localizedString("home_connecting"));
  EXPECT_EQ(cell.statusView()->statusBGView()->fillColor(), rgb(0x95A5AD));
  // A model without a name leaves the name shown.
  cell.setModel(CameraViewModel::initWithCameraId(kOfflineCamera, statuses.source()));
  cell.setModel(CameraViewModel::initWithCameraId("HOME-NOT-LISTED", statuses.source()));
  EXPECT_EQ(cell.cameraName()->text(), QString::fromUtf8(kMarkupName));
}

TEST_F(CameraRowsTest, TheSelectedRowAloneHasTheShadeAndThePlayingAnimation) {
  FixedStatuses statuses;
  CameraListModel model(statuses.source(), nullptr);
  model.loadCameras();
  showList(model);
  EXPECT_EQ(list_->selectedCell(), nullptr);

  model.setSelectedCameraId(kOnlineCamera);
  QPointer<KRCameraCell> first = qobject_cast<KRCameraCell*>(list_->selectedCell());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->model()->cameraID(), kOnlineCamera);
  EXPECT_TRUE(first->playShaowView()->isVisible());
  EXPECT_TRUE(first->AnimationView()->isAnimationPlaying());
  EXPECT_EQ(first->cameraName()->palette().color(QPalette::WindowText),
            app::NSColorHex::mainColor());
  EXPECT_EQ(first->findChild<QWidget*>("AnimationView")->size(), QSize(24, 24));
  // The live cell paints its texts in their own colours: the name in the
  // main colour, the badge's text in white.
  const QImage name = first->cameraName()->grab().toImage();
  EXPECT_TRUE(app::testing::regionHasColour(name, name.rect(), app::NSColorHex::mainColor(), 24));
  const QImage badge = first->statusView()->grab().toImage();
  EXPECT_TRUE(app::testing::regionHasColour(badge, badge.rect(), Qt::white, 24));

  model.setSelectedCameraId(kOfflineCamera);
  QTest::qWait(0);  // the view deletes the replaced cell later
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 10000));
  auto* second = qobject_cast<KRCameraCell*>(list_->selectedCell());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->model()->cameraID(), kOfflineCamera);
  EXPECT_TRUE(second->AnimationView()->isAnimationPlaying());
  KRCameraCell& old = paintedRow(0);
  EXPECT_FALSE(old.playShaowView()->isVisibleTo(&old));
  EXPECT_FALSE(old.hasAnimationView() && old.AnimationView()->isAnimationPlaying());
  EXPECT_EQ(old.cameraName()->palette().color(QPalette::WindowText), HomeRowCell::nameColor());

  // A new device list keeps the selection on the same camera.
  model.loadCameras();
  auto* again = qobject_cast<KRCameraCell*>(list_->selectedCell());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->model()->cameraID(), kOfflineCamera);
}

// The player writes a camera's cover where the rows and the group editor
// read it: one file in the user's cover folder, whatever the id holds.
TEST_F(CameraRowsTest, ACoverPathStaysInTheCoverFolderForAnyId) {
  const std::filesystem::path folder =
      app::UserProfileManager::shareInstance()->cameraPreviewPath();
  for (const std::string& id : {std::string(kOnlineCamera), std::string("../../x"),
                                std::string("a/b"), std::string(".hidden")}) {
    const std::filesystem::path cover = CoverImages::coverPathOfCamera(id);
    EXPECT_EQ(cover.parent_path(), folder) << id;
    EXPECT_EQ(cover.extension(), ".jpg") << id;
    EXPECT_NE(cover.filename().string().front(), '.') << id;
  }
}

struct RefreshCounter : KRCameraCellDelegate {
  int calls = 0;
  void KRCameraCellRefreshAction() override { ++calls; }
};

TEST_F(CameraRowsTest, TheRowMenuRefreshReachesTheHost) {
  FixedStatuses statuses;
  CameraListModel model(statuses.source(), nullptr);
  model.loadCameras();
  showList(model);
  RefreshCounter host;
  list_->setCellDelegate(&host);

  const QPoint inRow(100, 128 + 60);
  QContextMenuEvent event(QContextMenuEvent::Mouse, inRow, list_->viewport()->mapToGlobal(inRow));
  QApplication::sendEvent(list_->viewport(), &event);
  QMenu* menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto* shown : QApplication::topLevelWidgets())
          if (auto* m = qobject_cast<QMenu*>(shown); m && m->isVisible()) menu = m;
        return menu != nullptr;
      },
      10000));
  EXPECT_EQ(menu->title(), "cell's menu");
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Refrsh");
  EXPECT_TRUE(menu->actions()[0]->isEnabled());
  menu->actions()[0]->trigger();
  menu->close();
  EXPECT_EQ(host.calls, 1);

  // Without a host the item does nothing.
  list_->setCellDelegate(nullptr);
  paintedRow(0).menu()->actions()[0]->trigger();
  EXPECT_EQ(host.calls, 1);
}

// Sends a connection event for the camera as the device SDK does, from a
// thread of its own.
void sdkConnectionEvent(const std::string& cameraId, std::int32_t event) {
  std::thread sdk([&] {
    std::vector<std::uint8_t> payload(sizeof(tagMSG_CONN_STATUS), 0);
    std::memcpy(payload.data(), &event, sizeof(event));
    session::JMManagement::cb_recv_msg(cameraId.c_str(), session::E_MSG_CONN_STATUS, payload.data(),
                                       std::uint32_t(payload.size()), nullptr, 127, nullptr);
  });
  sdk.join();
}

TEST_F(CameraRowsTest, ConnectionChangesReachTheirRowOnTheMainThread) {
  auto& connections = session::KRConnectionManager::shareInstance();
  struct CleanAtEnd {
    session::KRConnectionManager& manager;
    ~CleanAtEnd() { manager.Clean(); }
  } cleanAtEnd{connections};
  connections.loadCameras();
  CameraListModel model;  // the connection manager's statuses
  model.loadCameras();
  showList(model);
  const int row = *model.rowOfCamera(kOnlineCamera);
  EXPECT_EQ(model.modelAt(row)->status(), kDisplayConnecting);  // a record not yet connected

  std::set<int> changedRows;
  bool offMainThread = false;
  QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                   [&](const QModelIndex& from, const QModelIndex& to) {
                     if (QThread::currentThread() != QCoreApplication::instance()->thread())
                       offMainThread = true;
                     for (int r = from.row(); r <= to.row(); ++r) changedRows.insert(r);
                   });
  auto statusShown = [&] { return paintedRow(row).statusView()->statusLabel()->text(); };

  struct Step {
    std::int32_t event;
    std::uint64_t status;
    const char* text;
  };
  // Connected, then a time-out: the row goes offline instead of keeping
  // the online badge.
  const Step steps[] = {{E_CONN_STATUS_CONNECTED, kDisplayOnline, "home_online"},
                        {E_CONN_STATUS_CONNECTING, kDisplayConnectingInProgress, "home_connecting"},
                        {E_CONN_STATUS_TIMEOUT, kDisplayOffline, "home_offline"}};
  for (const auto& step : steps) {
    sdkConnectionEvent(kOnlineCamera, step.event);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.modelAt(row)->status() == step.status; }, 20000))
        << step.event;
    EXPECT_EQ(statusShown(), app::localizedString(step.text)) << step.event;
  }
  EXPECT_FALSE(offMainThread);
  EXPECT_EQ(changedRows, std::set<int>{row});
}

}  // namespace
}  // namespace camclient::home
