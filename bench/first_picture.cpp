// Time from the live player's playVideoWithCameraId on a connected camera to
// its first picture painted by the render view, for a 1080p and a 720p
// camera: camera-sim behind the test-bed P2P servers on loopback, the
// process's own connection manager, a real player window under the test
// display.
//
//   first_picture [starts per camera, default 20]
//
// Runs in a network namespace of its own (the protocol's ports are fixed;
// needs root). Prints median and p95 per size and the goal: under 300 ms
// median on loopback, camera-sim starting each stream on a key frame.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchTestbed.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/net/NetNamespace.h"
#include "home/VideoPlayerVC.h"
#include "platform/log.h"
#include "session/KRConnectionManager.h"
#include "session/MainQueueBridge.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoalMs = 300;

struct Size {
  const char* name;
  int width;
  int height;
  std::string did;
};

// Runs the Qt loop (which drains the main queue) until done or the time is up.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::string why;
  if (!testnet::enterNewNetNamespace(&why)) {
    std::printf("first_picture: skipped: %s\n", why.c_str());
    return 0;
  }
  platform::log::setMinimumLevel(platform::log::Level::Warning);
  QApplication app(argc, argv);
  camclient::session::installMainQueueBridge();

  std::vector<Size> sizes = {{"1080p", 1920, 1080, "FRST-000001-AAAAA"},
                             {"720p", 1280, 720, "FRST-000002-BBBBB"}};
  std::vector<benchtestbed::ClipCameras::Camera> planned;
  for (const Size& size : sizes) {
    camclient::test::VideoClipSpec clip;
    clip.width = size.width;
    clip.height = size.height;
    clip.frames = 100;
    clip.keyInterval = 25;
    planned.push_back({size.did, std::string("ak-first-") + size.name,
                       camclient::test::MediaClips::shared().video(clip).string()});
  }
  benchtestbed::ClipCameras cameras;
  if (!cameras.start(planned)) return 1;
  std::vector<std::string> dids;
  for (const Size& size : sizes) dids.push_back(size.did);
  if (const auto missing = benchtestbed::connectAll(dids, [](const auto& done, int ms) {
        return runUntil(done, std::chrono::milliseconds(ms));
      })) {
    std::printf("first_picture: camera %s did not connect\n", missing->c_str());
    return 1;
  }
  auto& manager = camclient::session::KRConnectionManager::shareInstance();

  std::printf(
      "first_picture: playVideoWithCameraId to the first picture painted, %d starts per camera\n",
      starts);
  {
    camclient::home::VideoPlayerVC player;
    player.resize(960, 540);
    player.show();
    std::atomic<bool> painted{false};
    player.renderViewController()->setPicturePaintedHandler([&](std::uint64_t) { painted = true; });
    for (const Size& size : sizes) {
      std::vector<double> ms;
      for (int round = 0; round < starts; ++round) {
        player.reSetPlayParam();
        // Let the stop reach the camera and the last pictures drain.
        runUntil([] { return false; }, std::chrono::milliseconds(300));
        painted = false;
        const auto begin = Clock::now();
        player.playVideoWithCameraId(size.did);
        if (runUntil([&] { return painted.load(); }, std::chrono::seconds(20))) {
          ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        } else {
          std::printf("  %s start %d: no picture within 20 s\n", size.name, round);
        }
      }
      player.reSetPlayParam();
      if (ms.empty()) continue;
      const double median = benchtestbed::percentile(ms, 0.5);
      std::printf(
          "  %-5s median %7.1f ms   p95 %7.1f ms   (%zu starts)   goal: median under %.0f ms: %s\n",
          size.name, median, benchtestbed::percentile(ms, 0.95), ms.size(), kGoalMs,
          median < kGoalMs ? "met" : "not met");
    }
  }
  manager.Clean();
  runUntil([] { return false; }, std::chrono::milliseconds(400));
  camclient::session::removeMainQueueBridge();
  return 0;
}
