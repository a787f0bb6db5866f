// A camera list of 500 rows scrolled from the top to the end: every row on
// screen shows its own camera, the last one included.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "app/UserProfileManager.h"
#include "app/WidgetTestSupport.h"
#include "home/CameraListView.h"
#include "model/mapper/ModelMapper.h"
#include "model/registry/CamerasManager.h"

namespace camclient::home {
namespace {

constexpr int kCameras = 500;

TEST(LongCameraList, ScrolledEndToEndEveryVisibleRowShowsItsCamera) {
  auto& registry = model::CamerasManager::sharedInstance();
  registry.clearAccountCameras();
  std::vector<std::string> ids;
  const auto online = model::decodeModel<model::CameraModel>({{"base", {{"onlineStatus", 2}}}});
  for (int i = 0; i < kCameras; ++i) {
    ids.push_back("LONG-" + std::to_string(i));
    auto device = std::make_shared<model::ConDeviceModel>();
    device->aliasName = "Camera " + std::to_string(i);
    registry.cameraInfomation(ids.back())->setConDevice(device);
    registry.cameraInfomation(ids.back())->setCamera(online);
  }
  registry.setDevicesArray(ids);
  // Every tenth camera connected, the others connecting.
  CameraListModel model(
      [](const std::string& id) { return std::stoi(id.substr(5)) % 10 == 0 ? 2 : 1; }, nullptr);
  model.loadCameras();
  ASSERT_EQ(model.rowCount(), kCameras);
  CameraListView list;
  list.setModel(&model);
  app::testing::showWindow(list, {240, 128 * 5});

  QScrollBar* bar = list.verticalScrollBar();
  for (int value = 0;; value = std::min(value + 128 * 40, bar->maximum())) {
    bar->setValue(value);
    const QImage picture = list.viewport()->grab().toImage();
    const QModelIndex top = list.indexAt(QPoint(120, 64));
    ASSERT_TRUE(top.isValid()) << value;
    const QRect rect = list.visualRect(top);
    auto& cell = static_cast<KRCameraCell&>(list.rowPainter()->cellFor(top));
    EXPECT_EQ(cell.cameraName()->text(), QString("Camera %1").arg(top.row()));
    // The badge of that row as painted: blue when connected, orange otherwise.
    const QPoint badge = rect.topLeft() + QPoint(12 + 144 + 32, 7 + 58 + 1);
    const std::uint32_t expected = top.row() % 10 == 0 ? 0x2979FF : 0xFFB74D;
    EXPECT_TRUE(app::testing::sameColour(picture.pixelColor(badge * picture.devicePixelRatio()),
                                         app::testing::rgb(expected)))
        << "row " << top.row();
    if (value == bar->maximum()) break;
  }
  EXPECT_EQ(list.indexAt(QPoint(120, list.viewport()->height() - 2)).row(), kCameras - 1);
  registry.clearAccountCameras();
}

}  // namespace
}  // namespace camclient::home
