/*
 * Starts a simulated cloud with a given camera set, runs registry refreshes against it and
 * collects their reports and the requests they caused. The set is written to a file first, because
 * the simulator takes its path as a start argument. The registry is shared by the whole process,
 * so it is emptied before and after each test. A test can work out from the same set how many
 * reports to wait for.
 */
#include "cloud/registry/CameraCloudTest.h"

#include <fstream>

#include "model/app/AppVariable.h"

namespace camclient::cloud::testing {

nlohmann::json exampleCameraSet() {
  std::ifstream in(std::string(CAMCLIENT_SOURCE_DIR) + "/testbed/cloud-sim/example-cameras.json");
  return nlohmann::json::parse(in);
}

CameraSetFile::CameraSetFile(const nlohmann::json& cameraSet)
    : file_(dir_.path() / "cameras.json") {
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the simulator reads it.
  std::ofstream(file_) << cameraSet.dump(2);
}

fixtures::CloudSim::Options CameraSetFile::simulatorOptions() const {
  fixtures::CloudSim::Options options;
  options.users = {};  // the camera set brings its accounts
  options.arguments = {"--cameras", file_.string()};
  return options;
}

// Bases are built in the order the class lists them, so file_ is already set when
// simulatorOptions() uses it for the second base.
CameraCloudTest::CameraCloudTest(const nlohmann::json& cameraSet)
    : CameraSetFile(cameraSet), CloudClientTest(simulatorOptions()) {
  registry().clearAccountCameras();
  model::AppVariable::sharedInstance().setCurrentCameraId(std::nullopt);
}

CameraCloudTest::~CameraCloudTest() {
  // Completions still queued refer to this test's state.
  runFor(std::chrono::milliseconds(50));
  registry().clearAccountCameras();
}

// Waits for at least the given number of reports, then runs on for 300 ms. A surplus report
// therefore lands in the returned list, where a check of its size can catch it.
std::vector<Report> CameraCloudTest::refresh(std::size_t reports) {
  // Shared with the completion, which may outlive this call.
  auto seen = std::make_shared<std::vector<Report>>();
  fetchCamerasListWithComplete(
      registry(), [seen](const std::string& tag, const std::optional<ErrorModel>& error) {
        seen->push_back({tag, error});
      });
  EXPECT_TRUE(runUntil([&] { return seen->size() >= reports; }))
      << "only " << seen->size() << " reports";
  runFor(std::chrono::milliseconds(300));
  return *seen;
}

std::size_t CameraCloudTest::completeRefreshReports(const nlohmann::json& cameraSet) {
  // Starts at 1 for the report of the list itself. A set whose account has two listed devices with
  // gateway and info, and a third with "summary": false, gives 1 + 2 = 3.
  std::size_t reports = 1;
  for (const auto& account : cameraSet["accounts"]) {
    if (account["username"] != kUser) continue;
    for (const auto& device : account["devices"]) {
      const bool listed = !device.contains("summary") || device["summary"] != false;
      if (listed && device.contains("gateway") && device.contains("info")) ++reports;
    }
  }
  return reports;
}

std::vector<std::pair<std::string, nlohmann::json>> CameraCloudTest::requestsByHost(
    const std::string& path) const {
  std::vector<std::pair<std::string, nlohmann::json>> found;
  for (const auto& entry : sim_.requests(path)) {
    // A request logged without a Host header is kept, with an empty host.
    found.emplace_back(entry["headers"].value("Host", ""), entry);
  }
  return found;
}

}  // namespace camclient::cloud::testing
