#pragma once
// Base of the tests that drive the registry, the device services and the
// camera data facade against the simulated cloud with a camera set: the
// simulator starts with the set (its gateway hosts get servers of their
// own), the registry and the current camera start empty, and helpers run a
// refresh to its end and collect what the refresh reported.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/registry/CamerasManagerRefresh.h"
#include "cloud/support/CloudClientTest.h"
#include "fixtures/system/TempDir.h"
#include "model/registry/CamerasManager.h"

namespace camclient::cloud::testing {

// The camera set of the test bed: several cameras (online, offline,
// hibernating, shared), a gateway with a battery camera, a doorbell without
// configuration, behind gateway hosts 127.0.0.2 ("east") and 127.0.0.3
// ("west").
nlohmann::json exampleCameraSet();

// Writes the camera set before the simulator starts (a base that is built
// before the simulator's).
class CameraSetFile {
 protected:
  explicit CameraSetFile(const nlohmann::json& cameraSet);
  fixtures::CloudSim::Options simulatorOptions() const;

 private:
  fixtures::TempDir dir_;
  std::filesystem::path file_;
};

// One report of a refresh.
struct Report {
  std::string tag;
  std::optional<ErrorModel> error;
};

class CameraCloudTest : private CameraSetFile, public CloudClientTest {
 protected:
  explicit CameraCloudTest(const nlohmann::json& cameraSet = exampleCameraSet());
  ~CameraCloudTest() override;

  static model::CamerasManager& registry() { return model::CamerasManager::sharedInstance(); }

  // Starts a refresh and runs the main queue until `reports` reports have
  // arrived (then a little longer, to see that nothing more comes).
  std::vector<Report> refresh(std::size_t reports);
  // The devices a set gives information for, i.e. the reports a complete
  // refresh of the example set makes: the list, then one per such device.
  static std::size_t completeRefreshReports(const nlohmann::json& cameraSet = exampleCameraSet());

  // The logged requests of a path with the host ("127.0.0.2:port") each
  // was sent to.
  std::vector<std::pair<std::string, nlohmann::json>> requestsByHost(const std::string& path) const;
};

}  // namespace camclient::cloud::testing
