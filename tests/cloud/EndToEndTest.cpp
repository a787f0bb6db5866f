// The whole road of a session against the simulated cloud over HTTPS, as
// the application walks it: sign-in, start-up configuration, the device-list
// refresh started from its completion (device list, configurations, device
// information from two gateway hosts), the facade's answers, a play token
// asked for from the session layer's background work, a PTZ move, a token
// refresh that requests wait for when the access token runs out, and a
// refresh answered "signed in elsewhere", which ends the session.

#include <atomic>
#include <set>
#include <thread>

#include "cloud/Login.h"
#include "cloud/NetAPI.h"
#include "cloud/UACNetManager.h"
#include "cloud/facade/PlayViewDataManager.h"
#include "cloud/registry/CameraCloudTest.h"
#include "cloud/services/SDCNetManager.h"
#include "model/app/AppConstants.h"
#include "platform/dispatch.h"

namespace camclient::cloud::testing {
namespace {

using Text = std::optional<std::string>;

PlayViewDataManager& facade() { return PlayViewDataManager::sharedInstance(); }

class EndToEndTest : public CameraCloudTest {
 protected:
  // Start-up configuration, then the refresh from its completion, as the
  // main window does after sign-in; runs until every device has reported.
  std::vector<Report> startUpAndRefresh() {
    auto reports = std::make_shared<std::vector<Report>>();
    bool startedUp = false;
    SDCNetManager::sharedInstance().appStartUpWithComplete(
        [&, reports](std::shared_ptr<model::StartUpModel> answer, std::optional<ErrorModel> error) {
          EXPECT_TRUE(answer);
          EXPECT_EQ(error, std::nullopt);
          startedUp = true;
          fetchCamerasListWithComplete(
              registry(), [reports](const std::string& tag, const std::optional<ErrorModel>& e) {
                reports->push_back({tag, e});
              });
        });
    EXPECT_TRUE(runUntil([&] { return startedUp && reports->size() >= completeRefreshReports(); }));
    return *reports;
  }

  std::set<std::string> hostsOf(const std::string& path) const {
    std::set<std::string> hosts;
    for (const auto& [host, entry] : requestsByHost(path))
      hosts.insert(host.substr(0, host.find(':')));
    return hosts;
  }
};

TEST_F(EndToEndTest, SessionFromSignInToSignedInElsewhere) {
  // Sign-in and start-up.
  ASSERT_EQ(signIn(), std::nullopt);
  const auto reports = startUpAndRefresh();
  ASSERT_EQ(reports.size(), completeRefreshReports());
  EXPECT_EQ(reports.front().tag, std::string(model::fetchDeviceListTag));
  for (const auto& r : reports) EXPECT_EQ(r.error, std::nullopt) << r.tag;
  EXPECT_EQ(facade().getAppWanIP(), "127.0.0.1");
  EXPECT_EQ(hostsOf("v1/fetch-infos"), (std::set<std::string>{"127.0.0.2", "127.0.0.3"}));

  // What the screens and the session layer ask.
  EXPECT_EQ(facade().cameraIsOnline("KRC-CAM-0001"), 2);
  EXPECT_EQ(facade().cameraIsOnline("KRC-CAM-0002"), 1);
  EXPECT_EQ(facade().cameraIsOnline("KRC-CAM-0003"), 8);
  EXPECT_EQ(facade().cameraIsOnline("KRC-CAM-0004"), 2);
  EXPECT_EQ(facade().cameraIsOnline("KRC-BELL-0001"), 1);  // no configuration
  EXPECT_EQ(facade().cameraStatusIsOK("KRC-CAM-0001"), 1);
  EXPECT_EQ(facade().cameraStatusIsOK("KRC-BELL-0001"), 0);
  EXPECT_EQ(facade().getCameraAccessKey("KRC-CAM-0001"), "ak-porch-4f1c");
  EXPECT_EQ(facade().getCameraAccessKey("KRC-BAT-0001"), "ak-battery-19c3");
  EXPECT_EQ(facade().getP2PServerUrl("KRC-CAM-0002"),
            "p2p-west-1.sim.invalid,p2p-west-2.sim.invalid");
  EXPECT_EQ(facade().getP2PServerUrl("KRC-BAT-0001"),
            "p2p-hub-1.sim.invalid,p2p-hub-2.sim.invalid");
  EXPECT_EQ(facade().GateWaySubDevices("KRC-GW-0001"), std::vector<std::string>{"KRC-BAT-0001"});
  EXPECT_EQ(facade().cameraType("KRC-BAT-0001"), "3");
  EXPECT_EQ(facade().getCameraName("KRC-CAM-0004"), "Shop (shared)");
  EXPECT_TRUE(registry().cameraInfomation("KRC-CAM-0004")->conDevice()->isShareDevice());
  const auto qualities = facade().getCameraReslutionArray("KRC-CAM-0001");
  ASSERT_TRUE(qualities);
  EXPECT_EQ(qualities->size(), 3u);
  EXPECT_EQ(facade().getDefaultCameraReslutionNum("KRC-CAM-0001"), "2");
  EXPECT_EQ(facade().getDefaultCameraReslutionNum("KRC-CAM-0003"), "2");
  EXPECT_EQ(facade().cameraIsSupportPtz("KRC-CAM-0001"), "1");
  EXPECT_TRUE(facade().cameraIsSupportPrivLiveStream("KRC-CAM-0001"));
  EXPECT_FALSE(facade().cameraIsSupportMic("KRC-BAT-0001"));

  // A play token from the session layer's connect work, for the battery
  // camera, which is served through its gateway.
  std::atomic<bool> played{false};
  Text server, localUrl, playError;
  std::thread connectWork([&] {
    const auto quality = facade().getDefaultCameraReslutionNum("KRC-BAT-0001").value_or("1");
    facade().getP2PserverStart_quality_complete("KRC-BAT-0001", quality,
                                                [&](Text s, Text l, Text e) {
                                                  server = std::move(s);
                                                  localUrl = std::move(l);
                                                  playError = std::move(e);
                                                  played = true;
                                                });
  });
  connectWork.join();
  ASSERT_TRUE(runUntil([&] { return played.load(); }));
  EXPECT_EQ(playError, std::nullopt);
  EXPECT_EQ(server, "p2p-battery-own.sim.invalid");
  EXPECT_EQ(localUrl, "rtsp://192.0.2.10:554/live/KRC-BAT-0001/2");
  EXPECT_EQ(hostsOf("v1/live-sec-token"), std::set<std::string>{"127.0.0.2"});

  // A PTZ move on the shared camera behind the other gateway.
  facade().cameraPtzControl_direction("KRC-CAM-0004", "8");
  ASSERT_TRUE(runUntilEventually([&] { return !sim_.requests("v1/ptz-control").empty(); }));
  EXPECT_EQ(sim_.requests("v1/ptz-control")[0]["body"]["data"]["action"], "8");
  EXPECT_EQ(hostsOf("v1/ptz-control"), std::set<std::string>{"127.0.0.3"});

  // Short-lived tokens: once the access token counts as run out, the next
  // requests wait for one shared refresh and then succeed.
  sim_.setTokenLifetimes(4, 3600);
  ASSERT_EQ(signIn(), std::nullopt);
  const auto tokenBefore = UACNetManager::sharedInstance().accessToken();
  runFor(std::chrono::milliseconds(4200));  // past three quarters of the lifetime, in whole seconds
  ASSERT_TRUE(NetManager().isAccessTokenExpired());
  sim_.clearRequests();
  auto again = std::make_shared<std::vector<Report>>();
  fetchCamerasListWithComplete(registry(),
                               [again](const std::string& tag, const std::optional<ErrorModel>& e) {
                                 again->push_back({tag, e});
                               });
  int tokensOk = 0;
  for (const char* id : {"KRC-CAM-0001", "KRC-CAM-0004"}) {
    facade().getLocalPlayUrl_quality_complete(id, "1", [&](Text url, Text error) {
      EXPECT_TRUE(url);
      EXPECT_EQ(error, std::nullopt);
      ++tokensOk;
    });
  }
  ASSERT_TRUE(runUntil([&] { return again->size() >= completeRefreshReports() && tokensOk == 2; }));
  for (const auto& r : *again) EXPECT_EQ(r.error, std::nullopt) << r.tag;
  EXPECT_EQ(sim_.requests("v1/refresh-token").size(), 1u);
  EXPECT_NE(UACNetManager::sharedInstance().accessToken(), tokenBefore);
  for (const auto& entry : sim_.requests()) {
    if (entry["path"] != "v1/refresh-token") {
      EXPECT_EQ(entry["auth"]["ok"], true) << entry["path"];
    }
  }

  // The application's periodic refresh is answered "signed in elsewhere":
  // the facade hands over the message, and the application signs out.
  sim_.addFault({{"path", "v1/refresh-token"},
                 {"code", 1011},
                 {"message", "your account was signed in on another device"}});
  bool told = false;
  Text message;
  facade().refreshTokenWithComplete([&](Text m) {
    message = std::move(m);
    told = true;
  });
  ASSERT_TRUE(runUntil([&] { return told; }));
  EXPECT_EQ(message, "your account was signed in on another device");
  Login::doLogout();
  registry().clearAccountCameras();
  EXPECT_FALSE(Login::isLogin());
  EXPECT_TRUE(registry().devicesArray().empty());
  EXPECT_TRUE(registry().gatewayArray().empty());
  EXPECT_EQ(facade().getCameraAccessKey("KRC-CAM-0001"), std::nullopt);
}

}  // namespace
}  // namespace camclient::cloud::testing
