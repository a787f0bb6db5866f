// Time from the connection manager being asked to connect N cameras to
// every record connected, for N = 1, 4 and 16, against the test bed on
// loopback: three P2P servers and one camera-sim process per camera, each
// serving its LAN probe. The registry is filled in the process (no cloud:
// every camera has the private stream, so the connect needs no play token).
//
//   session_connect [rounds per N, default 9]
//
// Runs in a network namespace of its own (the protocol's ports are fixed;
// needs root). Prints median and p95 per N and the goal: 16 cameras all
// connected within twice the single-camera time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/BenchTestbed.h"
#include "fixtures/device/DeviceClient.h"
#include "fixtures/https/HttpsServer.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/net/NetNamespace.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "session/KRConnectionManager.h"
#include "testbed/p2p-common/ChildProgram.h"

using Clock = std::chrono::steady_clock;
using benchtestbed::percentile;
using benchtestbed::start;
using nlohmann::json;
using testbed::ChildProgram;

namespace {

constexpr int kMaxCameras = 16;

std::string didOf(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "BNCH-%06d-AAAAA", i + 1);
  return text;
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return platform::mainQueue().runUntil(done, timeout);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  std::string why;
  if (!testnet::enterNewNetNamespace(&why)) {
    std::printf("session_connect: skipped: %s\n", why.c_str());
    return 0;
  }
  platform::log::setMinimumLevel(platform::log::Level::Warning);

  auto server = start("p2p-server", {"--listen", devicetest::kServerList}, "ready");
  if (!server) return 1;
  camclient::test::VideoClipSpec clip;
  clip.width = 160;
  clip.height = 120;
  const std::string video = camclient::test::MediaClips::shared().video(clip).string();
  std::vector<int> ports;
  std::vector<std::unique_ptr<devicetest::SecretFile>> keys;
  std::vector<std::unique_ptr<ChildProgram>> cameras;
  for (int i = 0; i < kMaxCameras; ++i) ports.push_back(fixtures::unusedLoopbackPort());
  for (int i = 0; i < kMaxCameras; ++i) {
    keys.push_back(std::make_unique<devicetest::SecretFile>("ak-bench-" + std::to_string(i)));
    auto camera = start("camera-sim",
                        {"--did", didOf(i), "--servers", devicetest::kServerList,
                         "--access-key-file", keys.back()->path(), "--video", "1=" + video,
                         "--probe-listen", "127.0.0.1:" + std::to_string(ports[i])},
                        "online");
    if (!camera) return 1;
    cameras.push_back(std::move(camera));
  }
  std::vector<benchtestbed::BenchCamera> records;
  for (int i = 0; i < kMaxCameras; ++i)
    records.push_back({didOf(i), "ak-bench-" + std::to_string(i), ports[i]});
  benchtestbed::fillRegistry(records);
  auto& manager = camclient::session::KRConnectionManager::shareInstance();

  std::printf("session_connect: connect request to every record connected (2), %d rounds per N\n",
              rounds);
  std::map<int, double> medians;
  for (const int n : {1, 4, 16}) {
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
      manager.loadCameras();
      std::vector<size_t> closedFrom;
      for (int i = 0; i < n; ++i) closedFrom.push_back(cameras[i]->lineCount());
      const auto begin = Clock::now();
      for (int i = 0; i < n; ++i) manager.connectWithCameraID(didOf(i));
      const bool all = runUntil(
          [&] {
            for (int i = 0; i < n; ++i) {
              if (manager.statusForCamera(didOf(i)) !=
                  camclient::session::CameraConnectionStatusConnected)
                return false;
            }
            return true;
          },
          std::chrono::seconds(60));
      const double elapsed =
          std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      if (!all) {
        std::printf("  N=%d round %d: not all connected within 60 s\n", n, round);
      } else {
        ms.push_back(elapsed);
      }
      manager.Clean();
      // Each camera listens again after its client has gone.
      for (int i = 0; i < n; ++i)
        cameras[i]->waitForEvent("closed", 15000, json::object(), closedFrom[i]);
      runUntil([] { return false; }, std::chrono::milliseconds(500));
    }
    if (ms.empty()) continue;
    medians[n] = percentile(ms, 0.5);
    std::printf("  N=%-2d median %8.1f ms   p95 %8.1f ms   (%zu rounds)\n", n, medians[n],
                percentile(ms, 0.95), ms.size());
  }
  if (medians.count(1) && medians.count(16)) {
    std::printf("  goal: 16 cameras within 2x the single-camera time: %.1f ms vs %.1f ms (%.2fx)\n",
                medians[16], 2 * medians[1], medians[16] / medians[1]);
  }
  for (auto& camera : cameras) camera->stop();
  server->stop();
  return 0;
}
