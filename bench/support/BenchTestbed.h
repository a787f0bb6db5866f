// Helpers of the benchmarks that drive the test bed's cameras in the
// process's own network namespace: starting a test-bed program, a registry
// of private-stream cameras (no cloud needed to connect them), ready for
// the views, the server with cameras playing clips, connecting them, and
// the percentile of a set of figures.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/device/DeviceClient.h"
#include "fixtures/https/HttpsServer.h"
#include "model/mapper/ModelMapper.h"
#include "model/registry/CamerasManager.h"
#include "session/KRConnectionManager.h"
#include "testbed/p2p-common/ChildProgram.h"

namespace benchtestbed {

// CAMCLIENT_BIN_DIR/program, once it has printed `event`; none (with its
// transcript on standard error) when it did not come up.
inline std::unique_ptr<testbed::ChildProgram> start(const std::string& program,
                                                    std::vector<std::string> args,
                                                    const std::string& event) {
  auto p = std::make_unique<testbed::ChildProgram>(std::string(CAMCLIENT_BIN_DIR) + "/" + program,
                                                   std::move(args));
  if (!p->started() || !p->waitForEvent(event, 20000)) {
    std::fprintf(stderr, "%s did not come up:\n%s\n", program.c_str(), p->transcript().c_str());
    return nullptr;
  }
  return p;
}

struct BenchCamera {
  std::string did;
  std::string accessKey;
  int probePort = 0;
};

// Registry records of online private-stream cameras behind the test-bed
// servers, each probed on the LAN at its port; they become the device list.
inline void fillRegistry(const std::vector<BenchCamera>& cameras) {
  using nlohmann::json;
  auto& registry = camclient::model::CamerasManager::sharedInstance();
  std::vector<std::string> ids;
  for (const BenchCamera& camera : cameras) {
    ids.push_back(camera.did);
    auto record = registry.cameraInfomation(camera.did);
    record->setConDevice(camclient::model::decodeModel<camclient::model::ConDeviceModel>(
        json{{"deviceId", camera.did}, {"deviceType", "1"}, {"conType", "0"}}));
    record->setSummary(camclient::model::decodeModel<camclient::model::CameraSummaryModel>(
        json{{"deviceId", camera.did}, {"stunServers", devicetest::kServerList}}));
    record->setCamera(camclient::model::decodeModel<camclient::model::CameraModel>(json{
        {"base", {{"deviceId", camera.did}, {"onlineStatus", 2}, {"accessKey", camera.accessKey}}},
        {"capability", {{"privLiveStream", "1"}, {"qualities", "1:HD"}}},
        {"networkConfig",
         {{"localIp", "127.0.0.1"},
          {"localDirectProbeUrl",
           "http://127.0.0.1:" + std::to_string(camera.probePort) + "/probe"}}}}));
    // Complete, as after a device-list refresh: views that wait for a ready
    // camera start it.
    record->applyReadinessRule();
  }
  registry.setDevicesArray(ids);
}

// The test-bed P2P server and one camera-sim per camera, each playing its
// clip as quality 1 and serving its LAN probe, filled into the registry.
// The programs stop when this is destroyed.
class ClipCameras {
 public:
  struct Camera {
    std::string did;
    std::string accessKey;
    std::string clip;  // raw H.264 file
  };

  // False (with the program's transcript on standard error) when the
  // server or a camera did not come up.
  bool start(const std::vector<Camera>& cameras) {
    server_ = benchtestbed::start("p2p-server", {"--listen", devicetest::kServerList}, "ready");
    if (!server_) return false;
    std::vector<BenchCamera> records;
    for (const Camera& camera : cameras) {
      const BenchCamera record{camera.did, camera.accessKey, fixtures::unusedLoopbackPort()};
      keys_.push_back(std::make_unique<devicetest::SecretFile>(record.accessKey));
      auto program = benchtestbed::start(
          "camera-sim",
          {"--did", record.did, "--servers", devicetest::kServerList, "--access-key-file",
           keys_.back()->path(), "--video", "1=" + camera.clip, "--probe-listen",
           "127.0.0.1:" + std::to_string(record.probePort)},
          "online");
      if (!program) return false;
      cameras_.push_back(std::move(program));
      records.push_back(record);
    }
    fillRegistry(records);
    return true;
  }
  ~ClipCameras() {
    for (auto& camera : cameras_) camera->stop();
    if (server_) server_->stop();
  }

 private:
  std::unique_ptr<testbed::ChildProgram> server_;
  std::vector<std::unique_ptr<devicetest::SecretFile>> keys_;
  std::vector<std::unique_ptr<testbed::ChildProgram>> cameras_;
};

// Loads the registry's cameras into the process's connection manager and
// connects each; `wait(done, ms)` runs the event loop until done or the
// time is up. The first camera that did not connect, if any.
inline std::optional<std::string> connectAll(
    const std::vector<std::string>& dids,
    const std::function<bool(const std::function<bool()>&, int)>& wait) {
  auto& manager = camclient::session::KRConnectionManager::shareInstance();
  manager.loadCameras();
  for (const std::string& did : dids) manager.connectWithCameraID(did);
  for (const std::string& did : dids) {
    const bool connected = wait(
        [&] {
          return manager.statusForCamera(did) ==
                 camclient::session::CameraConnectionStatusConnected;
        },
        60000);
    if (!connected) return did;
  }
  return std::nullopt;
}

inline double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(
      values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
  return values[index];
}

}  // namespace benchtestbed
