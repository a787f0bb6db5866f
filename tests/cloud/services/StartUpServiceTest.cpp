// The start-up service client against the simulated cloud: which addresses
// the start-up answer replaces, when, and which it refuses; the bodies of
// the device configuration and data wipe.

#include "cloud/NetAPI.h"
#include "cloud/UACNetManager.h"
#include "cloud/registry/CameraCloudTest.h"
#include "cloud/registry/LogCapture.h"
#include "cloud/services/SDCNetManager.h"

namespace camclient::cloud::testing {
namespace {

using nlohmann::json;

struct Addresses {
  std::string uac, cap, emc, store, agreement, privacy, cloudAgreement, wan, sdc;
  static Addresses now() {
    const auto& a = NetAPI::sharedInstance();
    return {a.uacUrl(),       a.capUrl(),     a.emcPortalUrl(),          a.storePortalUrl(),
            a.agreementUrl(), a.privacyUrl(), a.cloudStorAgreementUrl(), a.wanIP(),
            a.sdcUrl()};
  }
  friend bool operator==(const Addresses&, const Addresses&) = default;
};

class StartUpServiceTest : public CameraCloudTest {
 protected:
  void SetUp() override { ASSERT_EQ(signIn(), std::nullopt); }

  ModelResult<model::StartUpModel> startUp() {
    ModelResult<model::StartUpModel> r;
    SDCNetManager::sharedInstance().appStartUpWithComplete(r.completion());
    EXPECT_TRUE(runUntil([&] { return r.done; }));
    return r;
  }
  void scriptStartUp(const json& result) {
    sim_.addFault({{"path", "v1/app-startup"}, {"json", {{"status", "ok"}, {"result", result}}}});
  }
};

TEST_F(StartUpServiceTest, AddressesAreInPlaceWhenTheCompletionRuns) {
  // Another name of the same simulator, so that the switch can be seen.
  const std::string before = "https://localhost:" + std::to_string(sim_.port()) + "/api";
  NetAPI::sharedInstance().setUacUrl(before);
  ASSERT_EQ(NetAPI::sharedInstance().wanIP(), "");

  bool done = false;
  std::string uacSeen, wanSeen;
  bool listDone = false;
  SDCNetManager::sharedInstance().appStartUpWithComplete(
      [&](std::shared_ptr<model::StartUpModel> answer, std::optional<ErrorModel> error) {
        EXPECT_TRUE(answer);
        EXPECT_EQ(error, std::nullopt);
        uacSeen = NetAPI::sharedInstance().uacUrl();
        wanSeen = NetAPI::sharedInstance().wanIP();
        // What the main window starts from here already uses the new address.
        UACNetManager::sharedInstance().fetchDeviceList(
            [&](std::shared_ptr<model::DevicesModel>, std::optional<ErrorModel> e) {
              EXPECT_EQ(e, std::nullopt);
              listDone = true;
            });
        done = true;
      });
  ASSERT_TRUE(runUntil([&] { return done && listDone; }));
  EXPECT_EQ(uacSeen, base());
  EXPECT_EQ(wanSeen, "127.0.0.1");
  EXPECT_EQ(NetAPI::sharedInstance().agreementUrl(), base() + "/docs/agreement.htm");
  const auto list = sim_.requests("v2/device-list");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["headers"]["Host"], "127.0.0.1:" + std::to_string(sim_.port()));
  EXPECT_EQ(sim_.requests("v1/app-startup")[0]["body"]["data"], (json{{"appVendorCode", "KRC"}}));
}

TEST_F(StartUpServiceTest, OnlyTheAddressesTheAnswerCarriesChange) {
  const auto before = Addresses::now();
  scriptStartUp({{"appConfig", {{"uacUrl", "https://uac.invalid/api"}}}});
  const auto r = startUp();
  ASSERT_TRUE(r.model);
  auto expected = before;
  expected.uac = "https://uac.invalid/api";
  EXPECT_EQ(Addresses::now(), expected);
}

TEST_F(StartUpServiceTest, AnswersWithoutAddressesChangeNothing) {
  const auto before = Addresses::now();
  struct Case {
    const char* what;
    json body;
    bool model, error;
  } const cases[] = {
      {"ok without result", {{"status", "ok"}}, false, false},
      {"result without appConfig",
       {{"status", "ok"}, {"result", {{"appVersion", json::object()}}}},
       true,
       false},
      {"error answer", {{"status", "error"}, {"code", 3001}, {"message", "no"}}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.addFault({{"path", "v1/app-startup"}, {"json", c.body}});
    const auto r = startUp();
    EXPECT_EQ(bool(r.model), c.model);
    EXPECT_EQ(r.error.has_value(), c.error);
    EXPECT_EQ(Addresses::now(), before);
  }
}

TEST_F(StartUpServiceTest, UntrustedServiceBasesAreRefusedAndReported) {
  const auto before = Addresses::now();
  LogCapture log;
  scriptStartUp({{"appConfig",
                  {{"uacUrl", "http://198.51.100.7/api"},
                   {"capUrl", "http://127.0.0.1:9/api"},
                   {"emcPortalUrl", ""},
                   {"storePortalUrl", "https://store.invalid/api"},
                   {"privacyUrl", "https://docs.invalid/privacy"},
                   {"wanIp", "203.0.113.5"}}}});
  ASSERT_TRUE(startUp().model);
  auto expected = before;
  expected.cap = "http://127.0.0.1:9/api";  // plain http, but to this machine
  expected.store = "https://store.invalid/api";
  expected.privacy = "https://docs.invalid/privacy";
  expected.wan = "203.0.113.5";
  EXPECT_EQ(Addresses::now(), expected);
  EXPECT_EQ(log.linesWith("uacUrl").size(), 1u);
  EXPECT_EQ(log.linesWith("http://198.51.100.7").size(), 1u);
  EXPECT_EQ(log.linesWith("emcPortalUrl").size(), 1u);
  EXPECT_TRUE(log.linesWith("capUrl").empty());

  model::ServerUrlsModel urls;
  urls.uacUrl = "ftp://uac.invalid";
  urls.capUrl = "https://cap.invalid/api";
  EXPECT_EQ(SDCNetManager::applyServerUrls(urls), std::vector<std::string>{"uacUrl"});
}

TEST_F(StartUpServiceTest, DeviceConfigurationAndWipeBodies) {
  ModelResult<model::CamerasSummaryModel> none;
  SDCNetManager::sharedInstance().fetchCameraSummaryWithDeviceIds_complete({}, none.completion());
  ASSERT_TRUE(runUntil([&] { return none.done; }));
  EXPECT_EQ(sim_.requests("v1/dev-config").at(0)["body"]["data"],
            (json{{"devices", json::array()}}));

  // An id the registry does not hold goes out as a camera and leaves a record.
  registry()
      .cameraInfomation("KRC-GW-0001")
      ->setConDevice(model::decodeModel<model::ConDeviceModel>(json{{"deviceType", "8"}}));
  ModelResult<model::CamerasSummaryModel> some;
  SDCNetManager::sharedInstance().fetchCameraSummaryWithDeviceIds_complete(
      {"KRC-GW-0001", "stranger"}, some.completion());
  ASSERT_TRUE(runUntil([&] { return some.done; }));
  EXPECT_EQ(sim_.requests("v1/dev-config").at(1)["body"]["data"]["devices"],
            (json{{{"deviceId", "KRC-GW-0001"}, {"deviceType", "8"}},
                  {{"deviceId", "stranger"}, {"deviceType", "1"}}}));
  EXPECT_TRUE(registry().cameraInfomationDic().contains("stranger"));
  ASSERT_TRUE(some.model && some.model->devices);
  ASSERT_EQ(some.model->devices->size(), 1u);  // the simulator knows only the account's own
  EXPECT_EQ((*some.model->devices)[0]->deviceId, "KRC-GW-0001");

  PlainResult wipe;
  SDCNetManager::sharedInstance().wipeDataWithDeviceIds_complete({"KRC-CAM-0001"},
                                                                 wipe.completion());
  ASSERT_TRUE(runUntil([&] { return wipe.done; }));
  EXPECT_EQ(wipe.error, std::nullopt);
  const auto wiped = sim_.requests("v1/wipe-data").at(0)["body"];
  EXPECT_EQ(wiped["data"], (json{{"dids", {"KRC-CAM-0001"}}}));
  EXPECT_FALSE(wiped["meta"].contains("deviceId"));
}

}  // namespace
}  // namespace camclient::cloud::testing
