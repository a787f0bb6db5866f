// Helpers of the benchmarks that drive the test bed's cameras in the
// process's own network namespace: starting a test-bed program, a registry
// of private-stream cameras (no cloud needed to connect them), and the
// percentile of a set of figures.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/device/DeviceClient.h"
#include "model/mapper/ModelMapper.h"
#include "model/registry/CamerasManager.h"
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
  }
  registry.setDevicesArray(ids);
}

inline double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(
      values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
  return values[index];
}

}  // namespace benchtestbed
