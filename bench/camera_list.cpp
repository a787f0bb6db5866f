// The camera list of the main window with 50 and 500 cameras, each with a
// cover file: the time of the first paint and the time per frame of a
// smooth scroll from the top to the end and back. Goal: at most 16 ms per
// frame at 500 cameras.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "app/AppResources.h"
#include "app/UserProfileManager.h"
#include "home/CameraListView.h"
#include "home/CoverImages.h"
#include "model/mapper/ModelMapper.h"
#include "model/registry/CamerasManager.h"
#include "session/UZImage.h"

namespace {

using namespace camclient;

// Only printed beside the figures; exceeding it does not fail the run.
constexpr double kGoalMs = 16.0;
constexpr int kScrollStep = 32;  // points per frame

// Empties the account first, so the second run does not add its cameras to those of the first.
void fillRegistry(int cameras) {
  auto& registry = model::CamerasManager::sharedInstance();
  registry.clearAccountCameras();
  std::vector<std::string> ids;
  const auto configuration =
      model::decodeModel<model::CameraModel>({{"base", {{"onlineStatus", 2}}}});
  for (int i = 0; i < cameras; ++i) {
    const std::string id = "BENCH-CAM-" + std::to_string(i);
    auto device = std::make_shared<model::ConDeviceModel>();
    device->deviceId = id;
    device->aliasName = "Camera " + std::to_string(i);
    const auto record = registry.cameraInfomation(id);
    record->setConDevice(device);
    record->setCamera(configuration);
    QImage cover(640, 360, QImage::Format_RGB32);
    // The modulo keeps the hue within 0 to 359: camera 10 gets 370 % 360 = 10. As 37 and 360 share
    // no factor, a hue comes back only after 360 cameras.
    cover.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
    session::UZImage::saveImage_fileName(cover, home::CoverImages::coverPathOfCamera(id));
    ids.push_back(id);
  }
  // Published after the loop, when each listed id already has its record and cover.
  registry.setDevicesArray(ids);
}

struct Figures {
  double mean = 0;
  double p95 = 0;
  double worst = 0;
};

// Takes its own copy because sorting would otherwise reorder the caller's frames. An empty pass
// gives all zeros.
Figures figuresOf(std::vector<double> frames) {
  Figures f;
  if (frames.empty()) return f;
  std::sort(frames.begin(), frames.end());
  f.mean = std::accumulate(frames.begin(), frames.end(), 0.0) / double(frames.size());
  // Index into the sorted times: 40 frames give 40 * 95 / 100 = 38, the second slowest.
  f.p95 = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];
  f.worst = frames.back();
  return f;
}

// One pass over the whole list, painting every frame at once.
std::vector<double> scrollPass(home::CameraListView& list, bool down, std::size_t& frameCount) {
  QScrollBar* bar = list.verticalScrollBar();
  std::vector<double> frames;
  int value = down ? 0 : bar->maximum();
  const int end = down ? bar->maximum() : 0;
  while (true) {
    // Clamping makes the last step shorter where needed, so the equality test below is sure to end
    // the loop. With a maximum of 100, a downward pass visits 32, 64, 96 and 100: four frames.
    value = down ? std::min(value + kScrollStep, end) : std::max(value - kScrollStep, end);
    QElapsedTimer timer;
    timer.start();
    bar->setValue(value);
    // Painting has to happen inside the timed span; setValue alone may leave it to a later turn of
    // the event loop.
    list.viewport()->repaint();
    frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    if (value == end) break;
  }
  frameCount = frames.size();
  return frames;
}

// The model is declared before the view, so the view is destroyed first and does not outlive the
// model it shows. The window is exposed before the rows are loaded, which keeps its creation out
// of the first-paint figure.
void run(int cameras) {
  fillRegistry(cameras);
  home::CameraListModel model([](const std::string&) { return 2; }, nullptr);
  home::CameraListView list;
  list.setModel(&model);
  list.resize(240, 720);
  list.show();
  if (!QTest::qWaitForWindowExposed(&list, 20000)) {
    std::printf("camera_list %d: the list was not shown\n", cameras);
    return;
  }
  model.setSelectedCameraId("BENCH-CAM-1");
  QElapsedTimer first;
  first.start();
  model.loadCameras();
  QCoreApplication::processEvents();  // the list lays its rows out
  list.viewport()->repaint();
  const double firstPaint = double(first.nsecsElapsed()) / 1e6;
  // The scroll range is known only once the rows are laid out above. Without a range, each pass
  // would be a single frame that moves nothing.
  if (list.verticalScrollBar()->maximum() <= 0) {
    std::printf("camera_list %d: the list has nothing to scroll\n", cameras);
    return;
  }

  std::size_t frames = 0;
  const Figures cold =
      figuresOf(scrollPass(list, true, frames));  // covers read and fitted as rows appear
  // Has to follow the downward pass, which leaves the bar at the bottom, where this one starts.
  const Figures warm = figuresOf(scrollPass(list, false, frames));  // covers kept
  std::printf(
      "camera_list %3d cameras: first paint %.2f ms (loading the rows, laying them out, one "
      "frame)\n",
      cameras, firstPaint);
  std::printf("camera_list %3d cameras: %zu frames per pass, %d points per frame\n", cameras,
              frames, kScrollStep);
  std::printf(
      "camera_list %3d cameras: scroll down (first sight) %.2f ms/frame mean, %.2f p95, %.2f worst "
      " (goal <= %.0f)\n",
      cameras, cold.mean, cold.p95, cold.worst, kGoalMs);
  std::printf(
      "camera_list %3d cameras: scroll up   (covers kept) %.2f ms/frame mean, %.2f p95, %.2f worst "
      " (goal <= %.0f)\n",
      cameras, warm.mean, warm.p95, warm.worst, kGoalMs);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  app::initAppResources();
  std::filesystem::create_directories(
      app::UserProfileManager::shareInstance()->cameraPreviewPath());
  for (int cameras : {50, 500}) run(cameras);
  // The registry is shared by the whole process and still holds the last run's cameras; it is
  // emptied while the QApplication exists.
  model::CamerasManager::sharedInstance().clearAccountCameras();
  return 0;
}
