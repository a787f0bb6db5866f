/*
 * Builds the cloud's description of the test cameras, signs in against it, then starts the P2P
 * servers and one process per simulated camera. A camera's probe address is fixed before its
 * process exists: the forwarder's port goes into the cloud data, and startCamera() later aims that
 * forwarder at the port the process reports. A camera can therefore be stopped and started without
 * the cloud data changing. Waiting is done by running the main queue, so that work the client
 * posts there can proceed while a test waits.
 */
#include "session/support/SessionTestBed.h"

#include <thread>

#include "fixtures/media/MediaClips.h"
#include "platform/dispatch.h"
#include "session/support/OwnNetwork.h"

namespace sessiontest {

using nlohmann::json;

std::vector<TestCamera> defaultCameras() {
  // Fields left out keep the defaults of TestCamera, such as type "1", onlineStatus 2 and a
  // private stream.
  return {
      {.did = "SESS-000001-AAAAA", .cloudKey = "ak-one-1111", .width = 160, .height = 120},
      {.did = "SESS-000002-BBBBB", .cloudKey = "ak-two-2222", .width = 176, .height = 144},
      {.did = "SESS-000003-CCCCC", .cloudKey = "ak-three-3333", .width = 320, .height = 240},
      {.did = "SESS-000004-DDDDD",
       .privateStream = false,
       .cloudKey = "ak-four-4444",
       .width = 352,
       .height = 288},
      {.did = "SESS-000005-EEEEE", .onlineStatus = 1, .cloudKey = "ak-off", .simulated = false},
      {.did = "SESS-000006-FFFFF", .onlineStatus = 8, .cloudKey = "ak-sleep", .simulated = false},
      {.did = "SESS-000007-GGGGG", .type = "4", .cloudKey = "ak-bell", .simulated = false},
  };
}

PlannedCameras::PlannedCameras(std::vector<TestCamera> cameras, std::string user)
    : testCameras_(std::move(cameras)), user_(std::move(user)) {
  json devices = json::array();
  for (const auto& c : testCameras_) {
    // The forwarder has to exist before the JSON below is built, since its port becomes part of
    // localDirectProbeUrl.
    auto& forwarder = probeForwarders_[c.did];
    forwarder = std::make_unique<fixtures::HttpForwarder>();
    const int port = forwarder->port();
    json capability = {{"qualities", "1:HD,2:SD"}, {"mic", true}};
    // A camera without private stream lacks the key altogether instead of carrying a "0".
    if (c.privateStream) capability["privLiveStream"] = "1";
    devices.push_back(
        {{"deviceId", c.did},
         {"deviceType", c.type},
         {"conType", "0"},
         {"aliasName", c.did},
         {"gateway", "east"},
         {"stunServers", devicetest::kServerList},
         {"info",
          {{"base",
            {{"deviceId", c.did},
             {"onlineStatus", c.onlineStatus},
             {"accessKey", c.cloudKey},
             {"remoteAddr", c.wanIp}}},
           {"livePolicy", {{"upnp", c.upnp ? "1" : "0"}}},
           {"capability", capability},
           {"networkConfig",
            {{"localIp", "127.0.0.1"},
             {"localDirectProbeUrl", "http://127.0.0.1:" + std::to_string(port) + "/probe"}}}}}});
  }
  cameraSet_ = {{"gateways", {{"east", "127.0.0.2"}}},
                {"accounts", json::array({{{"username", user_},
                                           {"password", camclient::cloud::testing::kPassword},
                                           {"devices", devices}}})}};
}

// Base classes are built in the order the class lists them, so PlannedCameras has filled
// cameraSet_ by the time CameraCloudTest receives it. Swapping the bases would hand over a set
// that is not constructed yet.
SessionTestBed::SessionTestBed(std::vector<TestCamera> cameras, std::string user)
    : PlannedCameras(std::move(cameras), std::move(user)),
      camclient::cloud::testing::CameraCloudTest(cameraSet_) {}

SessionTestBed::~SessionTestBed() = default;

void SessionTestBed::SetUp() {
  // A skip returns from SetUp() here, but GoogleTest still calls TearDown(), which must cope with
  // no server and no cameras.
  SESSION_REQUIRE_OWN_NETWORK();
  ASSERT_EQ(signIn(user_), std::nullopt);
  refresh(completeRefreshReports(cameraSet_));
  server_ = testbed::startServer(devicetest::kServers);
  for (const auto& planned : testCameras_) {
    if (!planned.simulated) continue;
    Running running;
    // Kept so that startCamera() can start the same camera again from its did alone.
    running.setup = planned;
    // A cameraKey that differs from cloudKey gives a camera that checks another key than the one
    // the client was told.
    running.keyFile = std::make_unique<devicetest::SecretFile>(
        planned.cameraKey.empty() ? planned.cloudKey : planned.cameraKey);
    // The entry must be in the map first, because startCamera() looks it up there.
    cameras_.emplace(planned.did, std::move(running));
    startCamera(planned.did);
  }
}

void SessionTestBed::TearDown() {
  // The manager lets go of its cameras while their processes still run, and the servers stop last.
  manager().Clean();
  // Delayed closes and reconnects still queued belong to this test.
  waitFor([] { return false; }, std::chrono::milliseconds(400));
  for (auto& [did, running] : cameras_) {
    if (running.process) running.process->stop();
  }
  cameras_.clear();
  if (server_) server_->stop();
}

// The condition is tested before the clock, so one that comes true during the last 20 ms slice
// still counts as success. The inner predicate is never true, which makes each runUntil() call use
// up its slice.
bool SessionTestBed::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    platform::mainQueue().runUntil([] { return false; }, std::chrono::milliseconds(20));
  }
  return true;
}

bool SessionTestBed::waitForStatus(const std::string& did, int status,
                                   std::chrono::milliseconds timeout) {
  return waitFor([&] { return manager().statusForCamera(did) == status; }, timeout);
}

bool SessionTestBed::connectAndWait(const std::string& did) {
  manager().loadCameras();
  manager().connectWithCameraID(did);
  return waitForStatus(did, camclient::session::CameraConnectionStatusConnected);
}

void SessionTestBed::stopCamera(const std::string& did) {
  // Throws std::out_of_range for a camera that was planned with simulated = false, as SetUp()
  // makes no entry for it.
  auto& running = cameras_.at(did);
  if (running.process) running.process->stop();
  // From here until startCamera() runs again, camera(did) would dereference a null pointer.
  running.process.reset();
  probeForwarders_.at(did)->forwardTo(0);
}

void SessionTestBed::startCamera(const std::string& did) {
  auto& running = cameras_.at(did);
  camclient::test::VideoClipSpec clip;
  clip.width = running.setup.width;
  clip.height = running.setup.height;
  // 50 frames at 25 fps make a clip of 2 seconds, with a key frame every 10 frames, or 0.4
  // seconds.
  clip.fps = 25;
  clip.frames = 50;
  clip.keyInterval = 10;
  clip.filter = running.setup.videoFilter;
  const std::string video = camclient::test::MediaClips::shared().video(clip).string();
  // Port 0 lets the system pick a free port, which the camera reports in its "ready" event.
  std::vector<std::string> args{"--video", "1=" + video, "--probe-listen", "127.0.0.1:0"};
  args.insert(args.end(), running.setup.cameraArgs.begin(), running.setup.cameraArgs.end());
  running.process = devicetest::startCamera(*server_, did, *running.keyFile, std::move(args));
  const auto ready = running.process->waitForEvent("ready", 30000);
  // No event within 30 seconds, or one without the port, yields 0. The check below then fails the
  // test without ending it, and the camera's transcript shows what happened.
  const int probePort = ready ? ready->value("probePort", 0) : 0;
  EXPECT_GT(probePort, 0) << "the camera named no probe port\n" << running.process->transcript();
  probeForwarders_.at(did)->forwardTo(probePort);
}

std::string SessionTestBed::transcripts() const {
  std::string all;
  for (const auto& [did, running] : cameras_) {
    // A stopped camera has no process and so adds nothing.
    if (running.process) all += "--- " + did + "\n" + running.process->transcript();
  }
  return all;
}

}  // namespace sessiontest
