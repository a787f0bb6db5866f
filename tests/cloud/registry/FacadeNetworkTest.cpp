// The camera data facade's network operations against the simulated cloud:
// play parameters with their three attempts, PTZ and view angles, the record
// refresh, the token refresh that passes on only a sign-in elsewhere, the
// capability service; and the LAN probe against a server of the test's own.

#include <future>
#include <thread>

#include "cloud/facade/PlayViewDataManager.h"
#include "cloud/registry/CameraCloudTest.h"
#include "cloud/services/CapNetManager.h"
#include "fixtures/https/HttpsServer.h"
#include "model/app/AppVariable.h"
#include "platform/dispatch.h"
#include "platform/http.h"

namespace camclient::cloud::testing {
namespace {

using nlohmann::json;
using Text = std::optional<std::string>;

PlayViewDataManager& facade() { return PlayViewDataManager::sharedInstance(); }

const std::string kPorch = "KRC-CAM-0001";

// Holds the outcome of one play URL request. The completion captures this object's address, so it
// has to stay in place and alive until done is true.
struct UrlResult {
  bool done = false;
  // Both stay empty when an answer carries neither, so done is what tells "answered with nothing"
  // from "not answered yet".
  Text url, error;
  PlayViewDataManager::UrlCompletion completion() {
    return [this](Text u, Text e) {
      url = std::move(u);
      error = std::move(e);
      done = true;
    };
  }
};

class FacadeNetworkTest : public CameraCloudTest {
 protected:
  // Signs in first, then runs a full refresh so that the registry knows the simulated cameras. The
  // request log is cleared last, so the counts in each test start from zero and leave out this
  // traffic.
  void SetUp() override {
    ASSERT_EQ(signIn(), std::nullopt);
    refresh(completeRefreshReports());
    sim_.clearRequests();
  }
  // Makes the play token call numbered onCall fail, counting from 1. The error code follows the
  // number, so the second call fails with 4102, but the tests tell the attempts apart by the
  // message.
  void failPlayTokens(int onCall, int times, const std::string& message) {
    sim_.addFault({{"path", "v1/live-sec-token"},
                   {"onCall", onCall},
                   {"times", times},
                   {"code", 4100 + onCall},
                   {"message", message}});
  }
};

TEST_F(FacadeNetworkTest, PlayParametersByRequestType) {
  UrlResult local, upnp;
  facade().getLocalPlayUrl_quality_complete(kPorch, "2", local.completion());
  facade().getUPNPPlayUrl_quality_complete(kPorch, "1", upnp.completion());
  bool p2pDone = false;
  Text server, p2pLocal, p2pError;
  facade().getP2PserverStart_quality_complete(kPorch, "3", [&](Text s, Text l, Text e) {
    server = std::move(s);
    p2pLocal = std::move(l);
    p2pError = std::move(e);
    p2pDone = true;
  });
  // The three requests are in flight together and may finish in any sequence, so the wait is for
  // all of them before any result is read.
  ASSERT_TRUE(runUntil([&] { return local.done && upnp.done && p2pDone; }));
  EXPECT_EQ(local.url, "rtsp://192.0.2.10:554/live/KRC-CAM-0001/2");
  EXPECT_EQ(local.error, std::nullopt);
  EXPECT_EQ(upnp.url, "rtsp://198.51.100.10:10554/live/KRC-CAM-0001/1");
  EXPECT_EQ(server, "p2p-east-1.sim.invalid,p2p-east-2.sim.invalid,p2p-east-3.sim.invalid");
  EXPECT_EQ(p2pLocal, "rtsp://192.0.2.10:554/live/KRC-CAM-0001/3");
  EXPECT_EQ(p2pError, std::nullopt);
  // A multiset, because the arrival order is not fixed while a repeated request must still show.
  // Local sends type "1", UPnP "2" and P2P "3", and a retry would add a second copy of one of
  // them.
  std::multiset<std::string> types;
  for (const auto& entry : sim_.requests("v1/live-sec-token")) {
    types.insert(entry["body"]["data"]["reqType"].get<std::string>());
    EXPECT_EQ(entry["body"]["meta"]["deviceId"], kPorch);
  }
  EXPECT_EQ(types, (std::multiset<std::string>{"1", "2", "3"}));
}

// Attempts stop at the first success, so one failure costs two requests and two failures cost
// three. After a third failure the caller gets only the last message, "m3", and no URL.
TEST_F(FacadeNetworkTest, PlayTokenIsRetriedUpToThreeTimes) {
  struct Case {
    const char* what;
    std::vector<std::string> failures;  // messages of the failing attempts, in order
    Text url, error;
    std::size_t requests;
  } const cases[] = {
      {"first fails", {"busy"}, "rtsp://192.0.2.10:554/live/KRC-CAM-0001/2", std::nullopt, 2},
      {"two fail",
       {"busy", "still busy"},
       "rtsp://192.0.2.10:554/live/KRC-CAM-0001/2",
       std::nullopt,
       3},
      {"all three fail", {"m1", "m2", "m3"}, std::nullopt, "m3", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.clearRequests();
    // A fault left from the case before could fail a call of this one and spoil both the result
    // and the request count.
    sim_.clearFaults();
    // Faults count calls from when they are added.
    for (std::size_t i = 0; i < c.failures.size(); ++i)
      failPlayTokens(static_cast<int>(i) + 1, 1, c.failures[i]);
    UrlResult r;
    facade().getLocalPlayUrl_quality_complete(kPorch, "2", r.completion());
    ASSERT_TRUE(runUntil([&] { return r.done; }));
    // The completion has already run; the queue is kept going a little longer so that a surplus
    // attempt would reach the simulator and be counted below.
    runFor(std::chrono::milliseconds(200));
    EXPECT_EQ(r.url, c.url);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(sim_.requests("v1/live-sec-token").size(), c.requests);
  }
}

// An answer that arrives but lacks the address ends the request: the completion gets neither URL
// nor error, and the retry path for failures is not taken.
TEST_F(FacadeNetworkTest, PlayTokenAnswersWithoutTheFieldAreNotErrors) {
  // A stream without its UPnP address.
  sim_.addFault(
      {{"path", "v1/live-sec-token"},
       {"json", {{"status", "ok"}, {"result", {{"stream", {{"localUrl", "rtsp://x"}}}}}}}});
  UrlResult upnp;
  facade().getUPNPPlayUrl_quality_complete(kPorch, "2", upnp.completion());
  ASSERT_TRUE(runUntil([&] { return upnp.done; }));
  EXPECT_EQ(upnp.url, std::nullopt);
  EXPECT_EQ(upnp.error, std::nullopt);

  // "ok" without a result: nothing, no error, no further attempt.
  sim_.clearRequests();
  sim_.addFault({{"path", "v1/live-sec-token"}, {"json", {{"status", "ok"}}}});
  UrlResult local;
  facade().getLocalPlayUrl_quality_complete(kPorch, "2", local.completion());
  ASSERT_TRUE(runUntil([&] { return local.done; }));
  runFor(std::chrono::milliseconds(200));
  EXPECT_EQ(local.url, std::nullopt);
  EXPECT_EQ(local.error, std::nullopt);
  EXPECT_EQ(sim_.requests("v1/live-sec-token").size(), 1u);
}

// A camera the registry cannot resolve fails before the network is reached, so the attempts are
// used up inside the call itself and nothing is left for the queue to do.
TEST_F(FacadeNetworkTest, UnknownCameraFailsThreeTimesAtOnce) {
  UrlResult r;
  facade().getLocalPlayUrl_quality_complete("not-a-camera", "2", r.completion());
  ASSERT_TRUE(r.done) << "no request: the completion runs before the call returns";
  EXPECT_EQ(r.url, std::nullopt);
  EXPECT_EQ(r.error, "camera info error");
  runFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(sim_.requests("v1/live-sec-token").empty());
}

// The session layer asks for the P2P server from its background connect
// work; the answer still arrives on the main queue.
TEST_F(FacadeNetworkTest, P2PServerRequestedFromABackgroundThread) {
  // Atomic because it is the signal between threads. It is stored last in the completion, so the
  // plain variables written before it can be read once it is seen as true.
  std::atomic<bool> done{false};
  bool onMain = false;
  Text server, error;
  std::thread connectWork([&] {
    facade().getP2PserverStart_quality_complete("KRC-CAM-0004", "2", [&](Text s, Text, Text e) {
      onMain = platform::MainQueue::isMainThread();
      server = std::move(s);
      error = std::move(e);
      done = true;
    });
  });
  // The request has been issued once the thread is joined. Its completion still needs the main
  // queue, which runs in the wait that follows.
  connectWork.join();
  ASSERT_TRUE(runUntil([&] { return done.load(); }));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(server, "p2p-west-1.sim.invalid");
  EXPECT_EQ(error, std::nullopt);
}

TEST_F(FacadeNetworkTest, PtzMovesAndViewAngles) {
  for (const char* direction : {"10", "11", "8", "9"})
    facade().cameraPtzControl_direction(kPorch, direction);
  // An unknown camera has to send nothing. A request for it would add a second "10" to the actions
  // and carry a different device id.
  facade().cameraPtzControl_direction("unknown-camera", "10");
  // The PTZ call has no completion, so progress is read from the simulator's log. The test is "at
  // least four", and the extra run time afterwards gives an unwanted fifth request the chance to
  // show.
  ASSERT_TRUE(runUntilEventually([&] { return sim_.requests("v1/ptz-control").size() >= 4; }));
  runFor(std::chrono::milliseconds(200));
  std::multiset<std::string> actions;
  for (const auto& entry : sim_.requests("v1/ptz-control")) {
    EXPECT_EQ(entry["body"]["meta"]["deviceId"], kPorch);
    EXPECT_EQ(entry["body"]["data"].size(), 1u);  // "action" only
    actions.insert(entry["body"]["data"]["action"].get<std::string>());
  }
  EXPECT_EQ(actions, (std::multiset<std::string>{"10", "11", "8", "9"}));

  // Turning to an angle reports nothing back either, so its single request is checked in the
  // simulator's log further down, after the removal has completed.
  facade().cameraViewAngleTurn_viewAngle(kPorch, "2");
  bool removed = false;
  // Starts as text so that an empty value afterwards can only have been passed by the completion.
  Text error = "unset";
  const std::vector<std::string> angles = {"1"};
  facade().cameraViewAngleDele_viewAngles_complete(kPorch, angles, [&](Text e) {
    error = std::move(e);
    removed = true;
  });
  ASSERT_TRUE(runUntil([&] { return removed; }));
  EXPECT_EQ(error, std::nullopt);
  ASSERT_TRUE(runUntilEventually([&] { return sim_.requests("v1/view-angle-turn").size() == 1; }));

  // The record refresh brings the camera's information without the angle.
  std::vector<Text> reports;
  // Deleting angle "1" happened in the cloud; the local record is compared only after this refresh
  // has fetched the camera again. The reports go into a list because the completion may run more
  // than once.
  facade().updateCameraInfo_complete(kPorch, [&](Text e) { reports.push_back(std::move(e)); });
  ASSERT_TRUE(runUntil([&] { return !reports.empty(); }));
  EXPECT_EQ(reports[0], std::nullopt);
  // The angle query takes no camera id and reads the current camera, so that has to be set before
  // the call.
  model::AppVariable::sharedInstance().setCurrentCameraId(kPorch);
  const auto left = facade().getCurrentAngleList();
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ((*left)[0]->viewAngle, "2");
}

TEST_F(FacadeNetworkTest, RecordRefreshPassesOnEachReportsError) {
  sim_.addFault({{"path", "v1/dev-config"}, {"code", 4200}, {"message", "config down"}});
  std::vector<Text> reports;
  facade().updateCameraInfo_complete(kPorch, [&](Text e) { reports.push_back(std::move(e)); });
  ASSERT_TRUE(runUntil([&] { return !reports.empty(); }));
  runFor(std::chrono::milliseconds(200));
  // Comparing the whole list checks the count as well as the text: a failed configuration step
  // gives one report, with no second one from a later step.
  EXPECT_EQ(reports, std::vector<Text>{"config down"});
}

// Of the errors tried here only code 1011 reaches the caller. Codes 1009 and 5000 complete with an
// empty message, just as a success does, so the caller cannot tell them apart.
TEST_F(FacadeNetworkTest, TokenRefreshPassesOnOnlyASignInElsewhere) {
  struct Case {
    const char* what;
    json fault;  // empty: no fault
    Text message;
  } const cases[] = {
      {"success", json(), std::nullopt},
      {"signed in elsewhere",
       {{"code", 1011}, {"message", "your account was signed in on another device"}},
       "your account was signed in on another device"},
      {"refresh not needed", {{"code", 1009}, {"message", "not yet"}}, std::nullopt},
      {"other error", {{"code", 5000}, {"message", "boom"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.clearFaults();
    if (!c.fault.is_null()) {
      // The table is const, so the rule is a copy to which the path is added.
      json rule = c.fault;
      rule["path"] = "v1/refresh-token";
      sim_.addFault(rule);
    }
    bool done = false;
    Text message = "unset";
    facade().refreshTokenWithComplete([&](Text m) {
      message = std::move(m);
      done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(message, c.message);
  }
}

// Only the values given are sent: an absent id or mode leaves its key out instead of sending null,
// so with neither the data is an empty object.
TEST_F(FacadeNetworkTest, CapabilityOfADeviceModel) {
  struct Case {
    std::optional<std::string_view> id, mode;
    json data;
  } const cases[] = {
      {std::nullopt, std::nullopt, json::object()},
      {std::nullopt, "KR-P200", {{"deviceMode", "KR-P200"}}},
      {"KRC-CAM-0002", "KR-X", {{"deviceId", "KRC-CAM-0002"}, {"deviceMode", "KR-X"}}},
  };
  for (const auto& c : cases) {
    ModelResult<model::CapabilityModel> r;
    CapNetManager::sharedInstance().getCapability_deviceMode_complete(c.id, c.mode, r.completion());
    ASSERT_TRUE(runUntil([&] { return r.done; }));
    // The log is not cleared between cases, so the newest entry is the one that belongs to this
    // call.
    EXPECT_EQ(sim_.requests("v1/capability").back()["body"]["data"], c.data);
    EXPECT_EQ(sim_.requests("v1/capability").back()["auth"]["ok"], true);
    if (c.data.empty()) {
      ASSERT_TRUE(r.error);  // the simulator knows no device without a name
    } else {
      ASSERT_TRUE(r.model && r.model->capability) << c.data;
    }
  }
}

// The LAN probe, against an HTTPS server of the test's own standing in for
// the camera.
class ProbeTest : public ::testing::Test {
 protected:
  ProbeTest() : https_(certificates_) {
    // The digits in the path become the status, so /probe/404 answers 404 and one route serves
    // every status case.
    https_.server().Get(R"(/probe/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
    });
    https_.server().Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
      // Blocks until the fixture is torn down, or for 20 seconds at most. That is well beyond the
      // one-second probe time-out and the three seconds the test waits.
      silenceEnded_.wait_for(std::chrono::seconds(20));
      res.status = 200;
    });
    https_.start();
    // The shared client would otherwise reject the test server's certificate. The setting is
    // process-wide, so the destructor takes it back.
    platform::HttpClient::shared().setExtraCaFile(certificates_.caFile());
    model::CamerasManager::sharedInstance().clearAccountCameras();
  }
  ~ProbeTest() override {
    // Releases a handler still blocked in /silent before the members are destroyed, so that
    // stopping the server need not wait out its 20 seconds.
    endSilence_.set_value();
    facade().setLocalProbeTimeout(std::chrono::seconds(1));
    platform::HttpClient::shared().setExtraCaFile({});
    model::CamerasManager::sharedInstance().clearAccountCameras();
  }

  // Gives the camera a probe address and probes it: the answer, or none.
  std::optional<bool> probe(const std::optional<std::string>& url, std::chrono::milliseconds wait) {
    json camera = json::object();
    if (url) camera["networkConfig"] = {{"localDirectProbeUrl", *url}};
    model::CamerasManager::sharedInstance().cameraInfomation("cam")->setCamera(
        model::decodeModel<model::CameraModel>(camera));
    std::optional<bool> answer;
    facade().cameraIsInLocalNetwork_complete("cam", [&](bool reachable) { answer = reachable; });
    platform::mainQueue().runUntil([&] { return answer.has_value(); }, wait);
    return answer;
  }

  std::promise<void> endSilence_;
  // Taken from the promise, so it must be declared after it. Both come before the server and so
  // outlive it, since members are destroyed in reverse order and the handler uses this future.
  std::shared_future<void> silenceEnded_ = endSilence_.get_future().share();
  fixtures::TestCertificates certificates_;
  fixtures::HttpsServer https_;
};

TEST_F(ProbeTest, AnswersByStatusAndStaysSilentWithoutAnswer) {
  using namespace std::chrono_literals;
  // A loaded machine may take more than the product's second for the TLS
  // handshake: answers are awaited with a wide time-out.
  facade().setLocalProbeTimeout(15s);
  EXPECT_EQ(probe(https_.url("/probe/200"), 20s), true);
  EXPECT_EQ(probe(https_.url("/probe/204"), 20s), true);
  // A 401 counts as reachable although it refuses the request, while 404 and 500 give false. False
  // is therefore a real answer and differs from the silence tested below.
  EXPECT_EQ(probe(https_.url("/probe/401"), 20s), true);
  EXPECT_EQ(probe(https_.url("/probe/404"), 20s), false);
  EXPECT_EQ(probe(https_.url("/probe/500"), 20s), false);
  // No answer within the (product's) second: no completion at all.
  facade().setLocalProbeTimeout(1s);
  EXPECT_EQ(probe(https_.url("/silent"), 3s), std::nullopt);
  // Nothing listens on this port, so the connection itself fails. That too is met with silence and
  // not with false.
  EXPECT_EQ(probe("https://127.0.0.1:" + std::to_string(fixtures::unusedLoopbackPort()) + "/", 2s),
            std::nullopt);
  EXPECT_EQ(probe(std::nullopt, 500ms), std::nullopt);
}

}  // namespace
}  // namespace camclient::cloud::testing
