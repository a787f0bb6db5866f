// The LAN probe: which addresses may receive the camera's access key, which
// answers mean "on this network", and the probe itself against a local
// HTTP server standing in for the camera.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "model/mapper/ModelMapper.h"
#include "model/registry/CamerasManager.h"
#include "session/CameraInfoBridge.h"
#include "session/LanProbe.h"

namespace camclient::session {
namespace {

using nlohmann::json;

// The rules are tested first as plain functions: which URLs may be probed, which answers name the
// camera, and what the request contains. The later tests run the whole probe: storeCamera puts a
// camera into the shared manager, probe() starts the asynchronous check and waits for its
// callback, and ProbeCamera plays the camera and keeps what it received. The checks cover both the
// result and whether a request carrying the key was sent at all. The manager is shared by the
// process, so the tests that fill it also clear it.
TEST(LanProbeRules, AddressesThatMayReceiveTheKey) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"http://192.168.1.20/probe", true},
      {"https://192.168.1.20:8443/probe", true},
      {"http://10.0.0.7:80/x", true},
      {"http://172.16.0.1/x", true},
      {"http://172.31.255.254/x", true},
      {"http://172.32.0.1/x", false},
      {"http://169.254.3.4/x", true},
      {"http://127.0.0.1:8080/probe", true},
      {"http://[::1]:8080/probe", true},
      {"http://[fe80::1]/probe", true},
      {"http://[fd12:3456::1]/probe", true},
      {"http://[2001:db8::1]/probe", false},
      {"http://8.8.8.8/probe", false},
      {"https://203.0.113.5/probe", false},
      {"http://camera.local/probe", false},
      {"http://localhost:8080/probe", false},
      {"http://user@192.168.1.2/probe", false},
      {"ftp://192.168.1.2/probe", false},
      {"file:///etc/passwd", false},
      {"192.168.1.2/probe", false},
      {"", false},
      {"http://192.168.1.2.evil.example/probe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(probeAddressAllowed(c.url), c.allowed) << c.url;
}

TEST(LanProbeRules, AnswersThatNameTheCamera) {
  struct Case {
    const char* body;
    bool inLan;
  };
  const Case cases[] = {
      {R"({"result":{"deviceId":"CAM-1"}})", true},
      {R"({"result":{"deviceId":"CAM-2"}})", false},
      {R"({"result":{"deviceId":""}})", false},
      {R"({"result":{"deviceId":7}})", false},
      {R"({"result":{}})", false},
      {R"({"result":"CAM-1"})", false},
      {R"({"deviceId":"CAM-1"})", false},
      {R"([{"result":{"deviceId":"CAM-1"}}])", false},
      {"not json", false},
      {"", false},
  };
  // The id must be a string at result.deviceId and equal to the expected one; the right id in
  // another place is refused. Text that is not JSON gives false and does not throw.
  for (const auto& c : cases) EXPECT_EQ(probeAnswerNamesCamera(c.body, "CAM-1"), c.inLan) << c.body;
}

TEST(LanProbeRules, RequestBodyCarriesMetaAndKey) {
  // The quote inside the key shows that the key is escaped: pasted in raw, it would make the body
  // unparsable.
  const auto body = json::parse(probeRequestBody("k\"ey"));
  EXPECT_EQ(body, (json{{"meta", {{"locale", "zh"}, {"localtz", "480"}}},
                        {"data", {{"accessKey", "k\"ey"}}}}));
}

// A camera on 127.0.0.1 that answers the probe as the test says.
class ProbeCamera {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  explicit ProbeCamera(Handler handler) {
    server_.Post("/probe", [this, handler](const httplib::Request& req, httplib::Response& res) {
      {
        // Requests are handled on the server's threads while the test reads the lists. The lock is
        // released before the handler runs, so a handler that sleeps does not block bodies().
        std::lock_guard lock(mutex_);
        bodies_.push_back(req.body);
        contentTypes_.push_back(req.get_header_value("Content-Type"));
      }
      handler(req, res);
    });
    // The system picks a free port, so runs side by side do not collide. Binding happens before
    // the thread starts, so url() has the port as soon as the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~ProbeCamera() {
    // stop() makes the listening call return; without the join after it, destroying a running
    // std::thread would end the process.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + "/probe";
  }
  std::vector<std::string> bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  std::vector<std::string> contentTypes() const {
    std::lock_guard lock(mutex_);
    return contentTypes_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> bodies_;
  std::vector<std::string> contentTypes_;
};

void storeCamera(const std::string& id, const std::string& probeUrl, const std::string& key) {
  const json camera{
      {"base", {{"deviceId", id}, {"onlineStatus", 2}, {"accessKey", key}}},
      {"networkConfig", {{"localIp", "192.168.7.7"}, {"localDirectProbeUrl", probeUrl}}}};
  // The camera goes through the model's JSON decoder. Its localIp differs from the host in the
  // probe URL, so a test can tell which of the two the probe returns.
  model::CamerasManager::sharedInstance().cameraInfomation(id)->setCamera(
      model::decodeModel<model::CameraModel>(camera));
}

struct ProbeOutcome {
  bool arrived = false;
  std::optional<std::string> lanAddress;
  double seconds = 0;
};

ProbeOutcome probe(const std::string& id) {
  // std::function needs a callable that can be copied, and a promise can only be moved, so it is
  // shared. This also keeps it alive for a callback that comes after the wait below has given up.
  auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
  auto future = promise->get_future();
  const auto start = std::chrono::steady_clock::now();
  CameraInfoBridge::cameraIsInLan(
      id, [promise](std::optional<std::string> lan) { promise->set_value(std::move(lan)); });
  ProbeOutcome outcome;
  // A callback that does not come within 20 seconds is reported as arrived == false, so the test
  // fails and does not hang.
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return outcome;
  outcome.arrived = true;
  outcome.lanAddress = future.get();
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return outcome;
}

TEST(LanProbe, ProbesOnlyTheCamerasOwnLocalAddressAndAcceptsOnlyItsId) {
  const std::string id = "PROBE-CAM-1";
  const std::string key = "ak-probe-secret";
  struct Case {
    const char* name;
    std::string answerId;  // empty: answer after 3 s
    bool hostName;         // probe URL names the host instead of its address
    bool publicAddress;
    bool expectSent;
    bool expectInLan;
  };
  const Case cases[] = {
      {"right id", id, false, false, true, true},
      {"wrong id", "PROBE-CAM-2", false, false, true, false},
      {"time-out after 1 s", "", false, false, true, false},
      {"host name refused", id, true, false, false, false},
      {"public address refused", id, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeCamera camera([&](const httplib::Request&, httplib::Response& res) {
      // Sleeping for 3 s outlasts the probe's time-out of 1 s, so the probe has to give up by
      // itself.
      if (c.answerId.empty()) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return;
      }
      res.set_content(json{{"result", {{"deviceId", c.answerId}}}}.dump(), "application/json");
    });
    // The local server can be reached as "localhost" too, so an empty request list there means the
    // address rule refused the name, not that the connection failed.
    const std::string url = c.publicAddress ? "http://198.51.100.7:9/probe"
                                            : camera.url(c.hostName ? "localhost" : "127.0.0.1");
    storeCamera(id, url, key);
    const ProbeOutcome outcome = probe(id);
    ASSERT_TRUE(outcome.arrived) << "the probe never completed";
    // The address comes from the stored network settings, not from the URL or the answer.
    EXPECT_EQ(outcome.lanAddress.has_value(), c.expectInLan);
    if (c.expectInLan) {
      EXPECT_EQ(*outcome.lanAddress, "192.168.7.7");
    }
    const auto bodies = camera.bodies();
    // Exactly one request where one is allowed: a retry would fail here, and so would a key sent
    // to a refused host name.
    ASSERT_EQ(bodies.size(), c.expectSent ? 1u : 0u);
    if (c.expectSent) {
      EXPECT_EQ(json::parse(bodies[0])["data"]["accessKey"], key);
      EXPECT_EQ(camera.contentTypes()[0], "application/json");
    }
    if (c.answerId.empty()) {
      // The lower limit separates a real time-out from a probe that failed at once; 0.9 leaves
      // some slack for timing.
      EXPECT_GE(outcome.seconds, 0.9) << "gave up before its time-out";
    }
  }
  model::CamerasManager::sharedInstance().clearAccountCameras();
}

TEST(LanProbe, CameraWithoutAccessKeyIsNotProbed) {
  ProbeCamera camera([](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"result":{"deviceId":"PROBE-CAM-3"}})", "application/json");
  });
  // The server would answer with the right id, so the missing key alone keeps this camera from
  // being probed.
  storeCamera("PROBE-CAM-3", camera.url(), "");
  const ProbeOutcome outcome = probe("PROBE-CAM-3");
  ASSERT_TRUE(outcome.arrived);
  EXPECT_FALSE(outcome.lanAddress);
  EXPECT_TRUE(camera.bodies().empty());
  // An id the manager has no camera for must still complete with no address, or the caller would
  // wait for ever.
  const ProbeOutcome unknown = probe("NO-SUCH-CAMERA");
  ASSERT_TRUE(unknown.arrived);
  EXPECT_FALSE(unknown.lanAddress);
  model::CamerasManager::sharedInstance().clearAccountCameras();
}

}  // namespace
}  // namespace camclient::session
