// The whole test bed of the camera session tests, inside the test binary's
// own network namespace: the simulated cloud with an account whose cameras
// point at the test-bed P2P servers, the servers themselves, and one
// simulated camera process per camera that serves its LAN probe on
// 127.0.0.1. The registry is filled by a real sign-in and device-list
// refresh; the connection manager is the process's own, emptied after each test.
//
// The cloud names each camera's probe address before any camera runs, and
// a camera started again must be found at the same address: the address is
// a forwarder's, held by the test bed from the start, and each camera
// process takes a free port of its own, which the forwarder is pointed at
// once the camera names it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/registry/CameraCloudTest.h"
#include "fixtures/device/DeviceClient.h"
#include "fixtures/https/HttpForwarder.h"
#include "fixtures/p2p/P2PTestBed.h"
#include "session/KRConnectionManager.h"

namespace sessiontest {

struct TestCamera {
  std::string did = {};
  std::string type = "1";
  int onlineStatus = 2;
  bool privateStream = true;
  std::string cloudKey = {};   // the key the cloud gives the client
  std::string cameraKey = {};  // the key the camera checks; the cloud's when empty
  int width = 160;             // of the camera's video
  int height = 120;
  bool simulated = true;                     // a camera-sim process plays it
  bool upnp = false;                         // the cloud says it supports UPnP viewing
  std::string wanIp = "198.51.100.20";       // its public address as the cloud saw it
  std::string videoFilter = {};              // ffmpeg filters behind the clip's test source
  std::vector<std::string> cameraArgs = {};  // more camera-sim options (more qualities, audio)
};

// The cameras of the default account: four online cameras with distinct
// picture sizes (one without private stream), an offline and a hibernating
// camera, and a doorbell.
std::vector<TestCamera> defaultCameras();

// The cameras with the probe address each gets and the cloud's camera set
// for them; made before the simulated cloud, which starts with the set.
struct PlannedCameras {
  PlannedCameras(std::vector<TestCamera> cameras, std::string user);
  std::vector<TestCamera> testCameras_;
  std::string user_;  // the account they belong to
  std::map<std::string, std::unique_ptr<fixtures::HttpForwarder>> probeForwarders_;
  nlohmann::json cameraSet_;
};

class SessionTestBed : private PlannedCameras, public camclient::cloud::testing::CameraCloudTest {
 protected:
  // A user of its own keeps the per-user folders apart from those of tests
  // that run beside this one under the same home folder.
  explicit SessionTestBed(std::vector<TestCamera> cameras = defaultCameras(),
                          std::string user = camclient::cloud::testing::kUser);
  ~SessionTestBed() override;

  // Skips without a namespace; signs in, refreshes the registry, starts the
  // P2P servers and the simulated cameras.
  void SetUp() override;
  void TearDown() override;

  static camclient::session::KRConnectionManager& manager() {
    return camclient::session::KRConnectionManager::shareInstance();
  }
  // Runs the main queue until `done` (checked every 20 ms) or the time is up.
  static bool waitFor(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Generous: a first connect that stalls on a busy machine is given up and
  // tried again by the connection manager only after its own deadline.
  bool waitForStatus(const std::string& did, int status,
                     std::chrono::milliseconds timeout = std::chrono::seconds(90));
  // Loads the registry's cameras into the manager and connects one; true
  // once it is connected.
  bool connectAndWait(const std::string& did);

  testbed::TestbedProcess& camera(const std::string& did) { return *cameras_.at(did).process; }
  // Stops the camera's process / starts it again.
  void stopCamera(const std::string& did);
  void startCamera(const std::string& did);
  const std::vector<TestCamera>& testCameras() const { return testCameras_; }
  std::string transcripts() const;

  std::unique_ptr<testbed::TestbedProcess> server_;

 private:
  struct Running {
    TestCamera setup;
    std::unique_ptr<devicetest::SecretFile> keyFile;
    std::unique_ptr<testbed::TestbedProcess> process;
  };
  std::map<std::string, Running> cameras_;
};

}  // namespace sessiontest
