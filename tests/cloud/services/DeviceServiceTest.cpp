// The device service client against the simulated cloud: the meta and data
// of every operation, sent to the camera's gateway host; what happens for a
// camera the registry does not know and for gateway addresses that are not
// to be trusted; requests signed on several threads at once.

#include <array>
#include <atomic>
#include <thread>

#include "cloud/registry/CameraCloudTest.h"
#include "cloud/registry/LogCapture.h"
#include "cloud/services/DeviceNetManager.h"
#include "fixtures/https/HttpsServer.h"
#include "platform/dispatch.h"

namespace camclient::cloud::testing {
namespace {

using nlohmann::json;
using Done = std::function<void(std::optional<ErrorModel>)>;

DeviceNetManager& devices() { return DeviceNetManager::sharedInstance(); }

template <class M>
ModelCompletion<M> modelDone(Done done) {
  return [done = std::move(done)](std::shared_ptr<M>, std::optional<ErrorModel> error) {
    done(std::move(error));
  };
}

const std::vector<std::string> kDays = {"Mon", "Tue"};
const std::vector<std::string> kWeekend = {"Sat", "Sun"};
const std::vector<std::string> kNoDays = {};

// One operation: how to start it for a camera, where it goes, what it sends.
struct Operation {
  const char* path;
  std::function<void(const std::string& id, Done)> start;
  bool metaDeviceId;
  std::function<json(const std::string& id)> data;
};

json schedules(bool respondMode, bool format) {
  json policies = json::array();
  const std::array<
      std::tuple<const char*, const char*, const char*, std::vector<std::string>, const char*>, 3>
      rows = {{{"1", "0000", "2359", kDays, "f0"},
               {"2", "0800", "1200", kWeekend, "f1"},
               {"3", "1300", "1800", kNoDays, "f2"}}};
  for (const auto& [no, start, end, days, fmt] : rows) {
    json p = {{"no", no},
              {"enable", std::string(no) == "2" ? "0" : "1"},
              {"startTime", start},
              {"endTime", end},
              {"weekDays", days}};
    if (respondMode) p["respondMode"] = "0";
    if (format) p["format"] = fmt;
    policies.push_back(p);
  }
  return policies;
}

std::vector<Operation> operations() {
  auto& d = devices();
  return {
      {"v1/live-sec-token",
       [&](const std::string& id, Done done) {
         d.getSecToken_reqType_quality_complete(id, "3", "2", modelDone<model::LiveSecToken>(done));
       },
       true,
       [](const std::string&) {
         return json{{"reqType", "3"}, {"quality", "2"}};
       }},
      {"v1/ptz-control",
       [&](const std::string& id, Done done) { d.ptzControl_action_complete(id, "10", done); },
       true,
       [](const std::string&) {
         return json{{"action", "10"}};
       }},
      {"v1/view-angle-removal",
       [&](const std::string& id, Done done) {
         const std::vector<std::string> angles = {"1", "2"};
         d.viewAngleRemove_viewAngles_complete(id, angles, done);
       },
       true,
       [](const std::string&) {
         return json{{"viewAngles", {"1", "2"}}};
       }},
      {"v1/view-angle-turn",
       [&](const std::string& id, Done done) { d.viewAngleTurn_viewAngle_complete(id, "2", done); },
       true,
       [](const std::string&) {
         return json{{"viewAngle", "2"}};
       }},
      {"v1/alias-name",
       [&](const std::string& id, Done done) {
         d.setAliasNameWithDeviceId_aliasName_complete(id, "Front", done);
       },
       false,
       [](const std::string& id) {
         return json{{"aliasName", "Front"}, {"deviceId", id}};
       }},
      {"v1/move-monitor-config",
       [&](const std::string& id, Done done) {
         d.setMoveMonitorSetting_enable_susceptiveness_wholeDayEnable_wholeStartTime_wholeEndTime_wholeWeekDays_enable1_startTime1_endTime1_weekDays1_enable2_startTime2_endTime2_weekDays2_complete(
             id, "1", "3", "1", "0000", "2359", kDays, "0", "0800", "1200", kWeekend, "1", "1300",
             "1800", kNoDays, done);
       },
       true,
       [](const std::string&) {
         return json{
             {"enable", "1"}, {"susceptiveness", "3"}, {"policies", schedules(true, false)}};
       }},
      {"v1/night-vision-config",
       [&](const std::string& id, Done done) {
         d.nightVisionSetting_nightMode_complete(id, "2", done);
       },
       true,
       [](const std::string&) {
         return json{{"nightMode", "2"}};
       }},
      {"v1/audio-config",
       [&](const std::string& id, Done done) {
         d.microphoneSetting_micEnable_speakerVolume_complete(id, "1", "70", done);
       },
       true,
       [](const std::string&) {
         return json{{"micEnable", "1"}, {"speakerVolume", "70"}};
       }},
      {"v1/orientation-config",
       [&](const std::string& id, Done done) {
         d.orientationSetting_orientationValue_complete(id, "180", done);
       },
       true,
       [](const std::string&) {
         return json{{"orientationValue", "180"}};
       }},
      {"v1/local-stor-config",
       [&](const std::string& id, Done done) {
         d.localStorageSetting_enable_nasPath_playUrlRoot_quality_storageType_triggerMode_writeMode_wholeDayEnable_wholeStartTime_wholeEndTime_wholeWeekDays_wholeFormat_enable1_startTime1_endTime1_weekDays1_format1_enable2_startTime2_endTime2_weekDays2_format2_complete(
             id, "1", "/nas", "rtsp://nas", "2", "tf", "motion", "loop", "1", "0000", "2359", kDays,
             "f0", "0", "0800", "1200", kWeekend, "f1", "1", "1300", "1800", kNoDays, "f2", done);
       },
       true,
       [](const std::string&) {
         return json{{"enable", "1"},
                     {"nasPath", "/nas"},
                     {"playUrlRoot", "rtsp://nas"},
                     {"quality", "2"},
                     {"storageType", "tf"},
                     {"triggerMode", "motion"},
                     {"writeMode", "loop"},
                     {"policies", schedules(true, true)}};
       }},
      {"v1/cloud-stor-config",
       [&](const std::string& id, Done done) {
         d.cloudStorageSetting_enable_wholeDayEnable_wholeStartTime_wholeEndTime_wholeWeekDays_enable1_startTime1_endTime1_weekDays1_enable2_startTime2_endTime2_weekDays2_complete(
             id, "1", "1", "0000", "2359", kDays, "0", "0800", "1200", kWeekend, "1", "1300",
             "1800", kNoDays, done);
       },
       true,
       [](const std::string&) {
         return json{{"enable", "1"}, {"policies", schedules(false, false)}};
       }},
      {"v1/snapshot",
       [&](const std::string& id, Done done) { d.setCameraSnapshot_complete(id, done); }, true,
       [](const std::string& id) {
         return json{{"deviceId", id}};
       }},
      {"v1/upload-token",
       [&](const std::string& id, Done done) {
         d.getUploadToken_resourceType_complete(id, "snapshot",
                                                modelDone<model::RscUploadTokenModel>(done));
       },
       true,
       [](const std::string&) {
         return json{{"resourceType", "snapshot"}, {"storageMode", "b2"}};
       }},
      {"v1/upload-notify",
       [&](const std::string& id, Done done) {
         d.uploadNotify_resourceType_resourceId_fileName_viewAngle_complete(id, "snapshot", "r-1",
                                                                            "a.jpg", "2", done);
       },
       true,
       [](const std::string&) {
         return json{{"resourceType", "snapshot"},
                     {"resourceId", "r-1"},
                     {"storageMode", "b2"},
                     {"fileName", "a.jpg"},
                     {"viewAngle", "2"}};
       }},
      {"v1/remove", [&](const std::string& id, Done done) { d.removeCamera_complete(id, done); },
       true, [](const std::string&) { return json::object(); }},
      {"v1/restart", [&](const std::string& id, Done done) { d.restartCamera_complete(id, done); },
       true, [](const std::string&) { return json::object(); }},
      {"v1/reset", [&](const std::string& id, Done done) { d.resetCamera_complete(id, done); },
       true, [](const std::string&) { return json::object(); }},
      {"v1/time-config",
       [&](const std::string& id, Done done) {
         d.setTimezone_tzName_tzValue_autoAdjust_complete(id, "Europe/Berlin", "60", "1",
                                                          modelDone<model::TimeConfigModel>(done));
       },
       true,
       [](const std::string&) {
         return json{{"tzName", "Europe/Berlin"}, {"tzValue", "60"}, {"autoAdjust", "1"}};
       }},
      {"v1/upgrade-confirm",
       [&](const std::string& id, Done done) {
         d.firmwareUpgrade_version_complete(id, "2.2.0",
                                            modelDone<model::FwVersionUpgradeModel>(done));
       },
       true,
       [](const std::string&) {
         return json{{"version", "2.2.0"}};
       }},
      {"v1/cloud-stor-plan",
       [&](const std::string& id, Done done) {
         d.syncCloudStorPlan_params_complete(
             id, json{{"sku", "plan-30d"}, {"days", 30}, {"auto", true}}, done);
       },
       true,
       [](const std::string&) {
         return json{{"sku", "plan-30d"}, {"days", 30}, {"auto", true}};
       }},
      {"v1/tfcard-format",
       [&](const std::string& id, Done done) { d.formatTfCardWithDeviceId_complete(id, done); },
       true, [](const std::string&) { return json::object(); }},
      {"v1/resource-reauth",
       [&](const std::string& id, Done done) {
         d.snapshotResourceReauthWithDeviceId_snapshotUrl_resourceType_storageMode_complete(
             id, "https://img.invalid/1.jpg", "snapshot", "b2",
             modelDone<model::SnapshotUrlReauthModel>(done));
       },
       true,
       [](const std::string& id) {
         return json{{"did", id},
                     {"url", "https://img.invalid/1.jpg"},
                     {"resourceType", "snapshot"},
                     {"storageMode", "b2"}};
       }},
      {"v1/sub-pairing-mode",
       [&](const std::string& id, Done done) { d.subsetPairingMode_complete(id, done); }, true,
       [](const std::string&) { return json::object(); }},
  };
}

class DeviceServiceTest : public CameraCloudTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(signIn(), std::nullopt);
    refresh(completeRefreshReports());
    sim_.clearRequests();
  }
  std::string eastHost() const {
    const auto url =
        *registry().cameraSummary("KRC-CAM-0001")->gatewayUrl;  // https://127.0.0.2:port/api
    return url.substr(8, url.size() - 8 - 4);
  }
};

TEST_F(DeviceServiceTest, EveryOperationSendsItsDataToTheCamerasGateway) {
  const std::string id = "KRC-CAM-0001";
  for (const auto& op : operations()) {
    SCOPED_TRACE(op.path);
    bool done = false;
    std::optional<ErrorModel> error;
    op.start(id, [&](std::optional<ErrorModel> e) {
      error = std::move(e);
      done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(error, std::nullopt);
    const auto sent = sim_.requests(op.path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["headers"]["Host"], eastHost());
    EXPECT_EQ(sent[0]["auth"]["ok"], true);
    const auto& body = sent[0]["body"];
    EXPECT_EQ(body["data"], op.data(id));
    EXPECT_EQ(body["meta"].contains("deviceId"), op.metaDeviceId);
    if (op.metaDeviceId) {
      EXPECT_EQ(body["meta"]["deviceId"], id);
    }
    EXPECT_EQ(body["meta"]["appVendorCode"], "KRC");
  }
}

TEST_F(DeviceServiceTest, UnknownCameraFailsAtOnceAndSendsNothing) {
  for (const auto& op : operations()) {
    SCOPED_TRACE(op.path);
    const std::string id = std::string("ghost-") + op.path;
    std::optional<ErrorModel> error;
    bool done = false;
    op.start(id, [&](std::optional<ErrorModel> e) {
      error = std::move(e);
      done = true;
    });
    ASSERT_TRUE(done) << "the completion must run before the call returns";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->eCode, -1);
    EXPECT_EQ(error->eMessage, "camera info error");
    EXPECT_TRUE(registry().cameraInfomationDic().contains(id));
  }
  runFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(sim_.requests().empty());
}

TEST_F(DeviceServiceTest, GatewayAddressesThatAreNotTrustedAreNeverContacted) {
  LogCapture log;
  struct Case {
    std::optional<std::string> gatewayUrl;
    std::optional<std::string> message;  // none: sent, and the transport fails
  } const cases[] = {
      {"http://198.51.100.7/api", std::string(kUntrustedGatewayMessage)},
      {"ftp://127.0.0.2/api", std::string(kUntrustedGatewayMessage)},
      {"http://127.0.0.1:" + std::to_string(fixtures::unusedLoopbackPort()) + "/api", std::nullopt},
      {std::nullopt, std::nullopt},  // no address: the bare path, which cannot be sent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gatewayUrl.value_or("(none)"));
    auto summary = std::make_shared<model::CameraSummaryModel>();
    summary->gatewayUrl = c.gatewayUrl;
    registry().cameraInfomation("redirected")->setSummary(summary);
    std::optional<ErrorModel> error;
    bool done = false;
    devices().ptzControl_action_complete("redirected", "9", [&](std::optional<ErrorModel> e) {
      error = std::move(e);
      done = true;
    });
    if (c.message) {
      ASSERT_TRUE(done) << "a refused address fails at once";
      ASSERT_TRUE(error);
      EXPECT_EQ(error->eMessage, *c.message);
    } else {
      ASSERT_TRUE(runUntil([&] { return done; }));
      ASSERT_TRUE(error) << "a transport failure";
      EXPECT_NE(error->eMessage, std::string(kUntrustedGatewayMessage));
    }
  }
  EXPECT_EQ(log.linesWith("gateway address").size(), 2u);
  EXPECT_EQ(log.linesWith("http://198.51.100.7").size(), 1u);
  EXPECT_TRUE(sim_.requests("v1/ptz-control").empty());
}

TEST_F(DeviceServiceTest, DeviceInformationGoesToTheFirstDevicesGateway) {
  // Empty: nothing is sent and nothing is reported.
  bool called = false;
  devices().fetchCamerasInfosWithDeviceIds_scopes_complete(
      {}, {},
      [&](std::shared_ptr<model::CamerasModel>, std::optional<ErrorModel>) { called = true; });
  runFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(called);
  EXPECT_TRUE(sim_.requests("v1/fetch-infos").empty());

  const std::vector<std::string> ids = {"KRC-CAM-0002", "KRC-CAM-0001", "unlisted"};
  const std::vector<std::string> scopes = {"base", "capability"};
  ModelResult<model::CamerasModel> r;
  devices().fetchCamerasInfosWithDeviceIds_scopes_complete(ids, scopes, r.completion());
  ASSERT_TRUE(runUntil([&] { return r.done; }));
  const auto sent = sim_.requests("v1/fetch-infos");
  ASSERT_EQ(sent.size(), 1u);
  const auto west = *registry().cameraSummary("KRC-CAM-0002")->gatewayUrl;
  EXPECT_EQ("https://" + sent[0]["headers"]["Host"].get<std::string>() + "/api", west);
  EXPECT_FALSE(sent[0]["body"]["meta"].contains("deviceId"));
  const auto& entries = sent[0]["body"]["data"]["devices"];
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(
      entries[0],
      (json{{"did", "KRC-CAM-0002"}, {"dtype", "1"}, {"scopes", scopes}, {"isShare", false}}));
  EXPECT_EQ(entries[2],
            (json{{"did", "unlisted"}, {"dtype", "1"}, {"scopes", scopes}, {"isShare", false}}));
  // The west gateway answers for its own device only.
  ASSERT_TRUE(r.model && r.model->infos);
  ASSERT_EQ(r.model->infos->size(), 1u);
  EXPECT_EQ((*r.model->infos)[0]->did, "KRC-CAM-0002");
}

// The session layer asks for play tokens from its own threads while the
// main thread sends too; every request must leave with its own signature
// (the simulator checks each one).
TEST_F(DeviceServiceTest, RequestsStartedOnSeveralThreadsCarryTheirOwnSignatures) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 6;
  std::atomic<int> ok{0}, failed{0};
  auto ask = [&](const std::string& id) {
    devices().getSecToken_reqType_quality_complete(
        id, "3", "2",
        [&](std::shared_ptr<model::LiveSecToken> token, std::optional<ErrorModel> error) {
          EXPECT_TRUE(platform::MainQueue::isMainThread());
          (token && !error ? ok : failed)++;
        });
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) ask(t % 2 ? "KRC-CAM-0001" : "KRC-CAM-0002");
    });
  }
  for (int i = 0; i < kPerThread; ++i) ask("KRC-CAM-0004");
  for (auto& t : threads) t.join();
  ASSERT_TRUE(runUntil([&] { return ok + failed == (kThreads + 1) * kPerThread; }));
  EXPECT_EQ(failed, 0);
  for (const auto& entry : sim_.requests("v1/live-sec-token")) EXPECT_EQ(entry["auth"]["ok"], true);
}

}  // namespace
}  // namespace camclient::cloud::testing
