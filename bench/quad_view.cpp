// The 2×2 multi-screen view live: a real MultiScreenVC window under the test
// display plays a group of four 1080p25 cameras (camera-sim processes with
// four different patterns behind the test-bed P2P server on loopback)
// through the process's own connection manager. After a warm-up until every
// tile shows pictures, it measures for 30 s: the process's CPU (user +
// system over the window, as a share of one core), pictures shown per
// second per tile, drops by cause per tile and the resident set size (peak
// over the window and at its end). Beside them the decode-only floor of the
// same four streams, measured in the same run, and the goals: 25 pictures a
// second on every tile, no drops, CPU at most 1.15 × the floor.
//
//   quad_view [seconds measured, default 30]
//
// Runs in a network namespace of its own (the protocol's ports are fixed;
// needs root). The cameras, the server and the display are other processes:
// their CPU is not counted. Nothing here fails on a missed goal.
#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppResources.h"
#include "app/UserProfileManager.h"
#include "bench/support/BenchTestbed.h"
#include "bench/support/DecodeFloor.h"
#include "fixtures/net/NetNamespace.h"
#include "home/QuadGroupStore.h"
#include "multiscreen/MultiScreenVC.h"
#include "platform/log.h"
#include "session/CameraStatusManager.h"
#include "session/KRConnectionManager.h"
#include "session/MainQueueBridge.h"

namespace {

using namespace camclient;
using Clock = std::chrono::steady_clock;

constexpr int kTiles = 4;
constexpr int kFps = 25;
constexpr int kClipSeconds = 10;  // the cameras loop their clip
constexpr int kBitRate = 4000000;
constexpr double kGoalPicturesPerSecond = 25;
constexpr double kGoalCpuRatio = 1.15;

// The four cameras, each with a pattern of its own (the test source turned
// round the colour wheel).
struct QuadCamera {
  const char* did;
  const char* filter;
};
constexpr std::array<QuadCamera, kTiles> kCameras = {{
    {"QBEN-000001-AAAAA", "hue=h=0"},
    {"QBEN-000002-BBBBB", "hue=h=90"},
    {"QBEN-000003-CCCCC", "hue=h=180"},
    {"QBEN-000004-DDDDD", "hue=h=270"},
}};

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when absent.
long statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return 0;
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// The counters of one tile at one moment.
struct TileCounters {
  session::JMHandleAVData::Stats av;
  session::VideoRenderView::Stats view;
  std::uint64_t painted = 0;  // paints that showed a newly drawn picture
};

struct Window {
  double cpu = 0;
  Clock::time_point wall;
  std::array<TileCounters, kTiles> tiles;
};

Window snapshot(const multiscreen::MultiScreenVC& view,
                const std::array<std::uint64_t, kTiles>& painted) {
  Window w;
  w.cpu = benchfloor::cpuSeconds();
  w.wall = Clock::now();
  for (std::size_t n = 0; n < kTiles; ++n) {
    home::VideoPlayerVC* player = view.playerArray()[n]->player();
    w.tiles[n] = {player->handleAVController().stats(), player->renderViewController()->stats(),
                  painted[n]};
  }
  return w;
}

// Per tile and cause, what the window lost; the total comes back.
std::uint64_t printTile(std::size_t n, const TileCounters& a, const TileCounters& b,
                        double seconds) {
  const auto d = [](std::uint64_t after, std::uint64_t before) {
    return after >= before ? after - before : 0;
  };
  const std::uint64_t decoded = d(b.av.picturesDecoded, a.av.picturesDecoded);
  const std::uint64_t drawn = d(b.view.presented, a.view.presented);
  const std::uint64_t shown = d(b.painted, a.painted);
  struct Cause {
    const char* name;
    std::uint64_t count;
  };
  const std::array<Cause, 11> causes = {{
      {"short packet", d(b.av.droppedShortPacket, a.av.droppedShortPacket)},
      {"body beyond packet", d(b.av.droppedBodyBeyondPacket, a.av.droppedBodyBeyondPacket)},
      {"backlog", d(b.av.droppedBacklog, a.av.droppedBacklog)},
      {"unknown codec", d(b.av.droppedUnknownCodec, a.av.droppedUnknownCodec)},
      {"before key frame", d(b.av.videoBeforeKeyFrame, a.av.videoBeforeKeyFrame)},
      {"decode failed", d(b.av.videoDecodeFailed, a.av.videoDecodeFailed)},
      {"too large", d(b.av.videoTooLarge, a.av.videoTooLarge)},
      {"size change not on key", d(b.av.videoSizeChangeNotKey, a.av.videoSizeChangeNotKey)},
      {"replaced before drawing", d(b.view.replaced, a.view.replaced)},
      {"rendering stopped", d(b.view.droppedStopped, a.view.droppedStopped)},
      {"refused by the view", d(b.view.droppedInvalid, a.view.droppedInvalid)},
  }};
  // Drawn pictures a later one overwrote before a paint showed them; one
  // drawn picture may still await its paint as the window closes.
  const std::uint64_t drawnNotShown = drawn > shown + 1 ? drawn - shown - 1 : 0;
  std::uint64_t total = drawnNotShown;
  std::string listed;
  for (const Cause& cause : causes) {
    total += cause.count;
    if (cause.count > 0)
      listed += std::string(", ") + cause.name + " " + std::to_string(cause.count);
  }
  if (drawnNotShown > 0) listed += ", drawn but not shown " + std::to_string(drawnNotShown);
  const double perSecond = static_cast<double>(shown) / seconds;
  std::printf(
      "  tile %zu %s: shown %5.2f pictures/s (goal %.0f: %s); decoded %5.2f/s, drawn %5.2f/s, "
      "packets in %5.2f/s; %llu decoded waiting for their time at the end\n",
      n, kCameras[n].did, perSecond, kGoalPicturesPerSecond,
      perSecond >= kGoalPicturesPerSecond - 0.5 ? "met" : "not met",
      static_cast<double>(decoded) / seconds, static_cast<double>(drawn) / seconds,
      static_cast<double>(d(b.av.packetsReceived, a.av.packetsReceived)) / seconds,
      static_cast<unsigned long long>(d(b.av.picturesDecoded, b.av.picturesRendered)));
  std::printf("         drops %llu (goal 0: %s)%s\n", static_cast<unsigned long long>(total),
              total == 0 ? "met" : "not met", listed.c_str());
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  std::string why;
  if (!testnet::enterNewNetNamespace(&why)) {
    std::printf("quad_view: skipped: %s\n", why.c_str());
    return 0;
  }
  // Sound, should a tile open it, is mixed by OpenAL Soft's silent back end.
  setenv("ALSOFT_DRIVERS", "null", 1);
  platform::log::setMinimumLevel(platform::log::Level::Warning);
  QApplication application(argc, argv);
  session::installMainQueueBridge();
  app::initAppResources();
  std::filesystem::create_directories(
      app::UserProfileManager::shareInstance()->cameraPreviewPath());

  // The clips and their decode-only floor, before anything else runs.
  std::vector<std::string> clips;
  double floor = 0;
  std::printf("quad_view: four 1080p%d H.264 cameras at %.1f Mbit/s, %d s measured\n", kFps,
              kBitRate / 1e6, seconds);
  for (const QuadCamera& camera : kCameras) {
    const auto clip = test::MediaClips::shared().video(benchfloor::cameraLikeClip(
        1920, 1080, kFps, kClipSeconds * kFps, 2 * kFps, kBitRate, camera.filter));
    const double share = benchfloor::decodeFloorShare(clip, kClipSeconds);
    std::printf("  %s (%s): ffmpeg -threads 1 decode-only floor %.1f%% of one core\n", camera.did,
                camera.filter, 100 * share);
    floor += share;
    clips.push_back(clip.string());
  }

  std::vector<benchtestbed::ClipCameras::Camera> planned;
  std::vector<std::string> dids;
  for (std::size_t n = 0; n < kTiles; ++n) {
    planned.push_back({kCameras[n].did, "ak-quad-bench-" + std::to_string(n), clips[n]});
    dids.push_back(kCameras[n].did);
  }
  benchtestbed::ClipCameras cameras;
  if (!cameras.start(planned)) return 1;
  session::CameraStatusManager::shareInstance().loadCameraStatus();
  if (const auto missing = benchtestbed::connectAll(
          dids, [](const auto& done, int ms) { return QTest::qWaitFor(done, ms); })) {
    std::printf("quad_view: camera %s did not connect\n", missing->c_str());
    return 1;
  }

  std::array<std::uint64_t, kTiles> painted{};
  {
    multiscreen::MultiScreenVC view;
    view.resize(1440, 900);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view, 20000))
      std::printf("quad_view: the window was not exposed\n");
    for (std::size_t n = 0; n < kTiles; ++n) {
      view.playerArray()[n]->player()->renderViewController()->setPicturePaintedHandler(
          [&painted, n](std::uint64_t) { ++painted[n]; });
    }
    std::vector<home::QuadGroupCamera> group;
    for (std::size_t n = 0; n < kTiles; ++n)
      group.push_back({kCameras[n].did, static_cast<std::int64_t>(n + 1)});
    const auto playAt = Clock::now();
    view.playWithCameraList_groupID(group, "1700000000");
    // Showing: a decoded picture of the camera has reached the screen.
    const bool allShow = QTest::qWaitFor(
        [&] {
          const Window now = snapshot(view, painted);
          return std::all_of(now.tiles.begin(), now.tiles.end(), [](const TileCounters& t) {
            return t.av.picturesRendered > 0 && t.view.presented > 0 && t.painted > 0;
          });
        },
        60000);
    const double warmUp = std::chrono::duration<double>(Clock::now() - playAt).count();
    if (!allShow) {
      std::printf("quad_view: not every tile showed a picture within 60 s\n");
      const Window now = snapshot(view, painted);
      for (std::size_t n = 0; n < kTiles; ++n) {
        const TileCounters& t = now.tiles[n];
        std::printf(
            "  tile %zu %s: status %d, playing %d, packets in %llu, decoded %llu, drawn %llu, "
            "shown %llu\n",
            n, kCameras[n].did, view.playerArray()[n]->statusCode(),
            view.playerArray()[n]->isPlaying() ? 1 : 0,
            static_cast<unsigned long long>(t.av.packetsReceived),
            static_cast<unsigned long long>(t.av.picturesDecoded),
            static_cast<unsigned long long>(t.view.presented),
            static_cast<unsigned long long>(t.painted));
      }
    } else {
      std::printf("  every tile showing after %.2f s; the window is %dx%d, a picture %dx%d\n",
                  warmUp, view.width(), view.height(),
                  view.playerArray()[0]->player()->renderViewController()->width(),
                  view.playerArray()[0]->player()->renderViewController()->height());
      // A second more, so that the first key frames and start-up are behind.
      QTest::qWait(1000);

      // The window: the event loop sleeps but for the tiles' work and a
      // quarter-second look at the resident set.
      long peakKiB = statusKiB("VmRSS");
      const Window before = snapshot(view, painted);
      QEventLoop loop;
      QTimer sample;
      QObject::connect(&sample, &QTimer::timeout,
                       [&] { peakKiB = std::max(peakKiB, statusKiB("VmRSS")); });
      sample.start(250);
      QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
      loop.exec();
      sample.stop();
      const Window after = snapshot(view, painted);
      const long endKiB = statusKiB("VmRSS");
      peakKiB = std::max(peakKiB, endKiB);

      const double wall = std::chrono::duration<double>(after.wall - before.wall).count();
      const double cpu = (after.cpu - before.cpu) / wall;
      std::uint64_t drops = 0;
      double slowest = 1e9;
      for (std::size_t n = 0; n < kTiles; ++n) {
        drops += printTile(n, before.tiles[n], after.tiles[n], wall);
        slowest = std::min(
            slowest, static_cast<double>(after.tiles[n].painted - before.tiles[n].painted) / wall);
      }
      std::printf("  pictures shown: slowest tile %.2f/s (goal %.0f on every tile: %s)\n", slowest,
                  kGoalPicturesPerSecond,
                  slowest >= kGoalPicturesPerSecond - 0.5 ? "met" : "not met");
      std::printf("  drops: %llu over all tiles (goal 0: %s)\n",
                  static_cast<unsigned long long>(drops), drops == 0 ? "met" : "not met");
      const double ratio = floor > 0 ? cpu / floor : 0;
      std::printf(
          "  CPU of the client process %.1f%% of one core over %.1f s; decode-only floor of the "
          "four streams %.1f%%; ratio %.2f (goal <= %.2f: %s)\n",
          100 * cpu, wall, 100 * floor, ratio, kGoalCpuRatio,
          floor > 0 && ratio <= kGoalCpuRatio ? "met" : "not met");
      std::printf(
          "  RSS: peak over the window %.1f MiB, at its end %.1f MiB (process peak %.1f MiB)\n",
          mib(peakKiB), mib(endKiB), mib(statusKiB("VmHWM")));
    }
    view.stopAll();
    for (std::size_t n = 0; n < kTiles; ++n)
      view.playerArray()[n]->player()->renderViewController()->setPicturePaintedHandler({});
  }
  session::KRConnectionManager::shareInstance().Clean();
  QTest::qWait(400);
  session::removeMainQueueBridge();
  return 0;
}
