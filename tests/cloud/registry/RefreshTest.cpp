// The device-list refresh against the simulated cloud: what the caller hears
// and in which order, what the registry holds afterwards, and what goes to
// which gateway host.

#include <algorithm>
#include <set>

#include "cloud/registry/CameraCloudTest.h"
#include "model/app/AppConstants.h"

namespace camclient::cloud::testing {
namespace {

using Ids = std::vector<std::string>;
using nlohmann::json;

const std::string kList(model::fetchDeviceListTag);
const Ids kEastIds = {"KRC-CAM-0001", "KRC-GW-0001", "KRC-BAT-0001", "KRC-BELL-0001"};
const Ids kWestIds = {"KRC-CAM-0002", "KRC-CAM-0003", "KRC-CAM-0004"};
const Ids kInformed = {"KRC-CAM-0001", "KRC-GW-0001",  "KRC-BAT-0001",
                       "KRC-CAM-0002", "KRC-CAM-0003", "KRC-CAM-0004"};

std::set<std::string> tagsOf(const std::vector<Report>& reports, std::size_t from = 0) {
  std::set<std::string> tags;
  for (std::size_t i = from; i < reports.size(); ++i) tags.insert(reports[i].tag);
  return tags;
}

Ids idsOf(const json& fetchInfosEntry) {
  Ids ids;
  for (const auto& d : fetchInfosEntry["body"]["data"]["devices"]) ids.push_back(d["did"]);
  return ids;
}

class RefreshTest : public CameraCloudTest {
 protected:
  void SetUp() override { ASSERT_EQ(signIn(), std::nullopt); }

  std::vector<Report> fullRefresh() { return refresh(completeRefreshReports()); }
};

TEST_F(RefreshTest, FillsTheRegistryFromTwoGatewayHosts) {
  const auto reports = fullRefresh();
  ASSERT_EQ(reports.size(), kInformed.size() + 1);
  EXPECT_EQ(reports[0].tag, kList);
  for (const auto& r : reports) EXPECT_EQ(r.error, std::nullopt) << r.tag;
  EXPECT_EQ(tagsOf(reports, 1), std::set<std::string>(kInformed.begin(), kInformed.end()));

  EXPECT_EQ(registry().devicesArray(),
            (Ids{"KRC-CAM-0001", "KRC-GW-0001", "KRC-BAT-0001", "KRC-CAM-0002", "KRC-CAM-0003",
                 "KRC-CAM-0004", "KRC-BELL-0001"}));
  EXPECT_EQ(registry().camerasArray(),
            (Ids{"KRC-CAM-0001", "KRC-CAM-0002", "KRC-CAM-0003", "KRC-CAM-0004"}));
  EXPECT_EQ(registry().hostCamerasArray(), (Ids{"KRC-CAM-0001", "KRC-CAM-0002", "KRC-CAM-0003"}));
  EXPECT_EQ(registry().sharedCamerasArray(), Ids{"KRC-CAM-0004"});
  EXPECT_EQ(registry().gatewayArray(), Ids{"KRC-GW-0001"});
  for (const auto& id : kInformed) {
    EXPECT_EQ(registry().cameraInfomation(id)->state(), model::DeviceStateReady) << id;
  }
  // The doorbell has no configuration: the answer leaves it out, so it is
  // neither reported nor decided.
  EXPECT_EQ(registry().cameraInfomation("KRC-BELL-0001")->state(), model::DeviceStateUnknown);

  // The battery camera serves through its gateway's address but keeps its
  // own P2P servers.
  const auto hub = registry().cameraSummary("KRC-GW-0001");
  const auto battery = registry().cameraSummary("KRC-BAT-0001");
  ASSERT_TRUE(hub && battery && hub->gatewayUrl);
  EXPECT_EQ(battery->gatewayUrl, hub->gatewayUrl);
  EXPECT_EQ(battery->devGatewayUrl, hub->devGatewayUrl);
  EXPECT_EQ(battery->stunServers, "p2p-battery-own.sim.invalid");
  EXPECT_EQ(battery->deviceId, "KRC-BAT-0001");

  // One configuration request for every device, with its type.
  const auto config = sim_.requests("v1/dev-config");
  ASSERT_EQ(config.size(), 1u);
  const auto& sent = config[0]["body"]["data"]["devices"];
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(sent[1], (json{{"deviceId", "KRC-GW-0001"}, {"deviceType", "8"}}));
  EXPECT_EQ(sent[2], (json{{"deviceId", "KRC-BAT-0001"}, {"deviceType", "3"}}));
  EXPECT_FALSE(config[0]["body"]["meta"].contains("deviceId"));

  // One information request per gateway address, each to its own host,
  // with the ids in answer order.
  const auto infos = requestsByHost("v1/fetch-infos");
  ASSERT_EQ(infos.size(), 2u);
  std::map<std::string, Ids> byHost;
  for (const auto& [host, entry] : infos) {
    byHost[host.substr(0, host.find(':'))] = idsOf(entry);
    EXPECT_FALSE(entry["body"]["meta"].contains("deviceId"));
  }
  EXPECT_EQ(byHost["127.0.0.2"], kEastIds);
  EXPECT_EQ(byHost["127.0.0.3"], kWestIds);
  const auto& entries = infos[0].second["body"]["data"]["devices"];
  for (const auto& e : entries) {
    EXPECT_EQ(e["scopes"], json::array());
    EXPECT_EQ(e["isShare"], e["did"] == "KRC-CAM-0004");
  }
}

TEST_F(RefreshTest, FailedListIsReportedOnceAndChangesNothing) {
  fullRefresh();
  const auto devicesBefore = registry().devicesArray();
  sim_.clearRequests();
  sim_.addFault({{"path", "v2/device-list"}, {"code", 2100}, {"message", "list unavailable"}});
  const auto reports = refresh(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].tag, kList);
  ASSERT_TRUE(reports[0].error);
  EXPECT_EQ(reports[0].error->eCode, 2100);
  EXPECT_EQ(reports[0].error->eMessage, "list unavailable");
  EXPECT_EQ(registry().devicesArray(), devicesBefore);
  EXPECT_EQ(registry().gatewayArray(), Ids{"KRC-GW-0001"});
  EXPECT_TRUE(sim_.requests("v1/dev-config").empty());
}

TEST_F(RefreshTest, FailedConfigurationMarksDevicesByWhatTheyHold) {
  sim_.addFault({{"path", "v1/dev-config"}, {"code", 2200}, {"message", "config unavailable"}});
  auto reports = refresh(2);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].tag, kList);
  EXPECT_EQ(reports[0].error, std::nullopt);
  EXPECT_EQ(reports[1].tag, kList);
  ASSERT_TRUE(reports[1].error);
  EXPECT_EQ(reports[1].error->eMessage, "config unavailable");
  EXPECT_TRUE(sim_.requests("v1/fetch-infos").empty());
  for (const auto& id : registry().devicesArray()) {
    EXPECT_EQ(registry().cameraInfomation(id)->state(), model::DeviceStateIncomplete) << id;
  }

  // A record that kept its summary and configuration from an earlier
  // refresh is still ready after a failed configuration step.
  sim_.clearFaults();
  fullRefresh();
  sim_.addFault({{"path", "v1/dev-config"}, {"code", 2200}});
  reports = refresh(2);
  EXPECT_TRUE(reports.at(1).error);
  EXPECT_EQ(registry().cameraInfomation("KRC-CAM-0001")->state(), model::DeviceStateReady);
}

TEST_F(RefreshTest, FailedInformationRequestReportsEachDeviceOfItsGroup) {
  // The first information request fails, whichever gateway it went to.
  sim_.addFault({{"path", "v1/fetch-infos"}, {"code", 2300}, {"message", "gateway busy"}});
  const auto reports = refresh(1 + 3 + 3);
  std::set<std::string> failed, succeeded;
  for (std::size_t i = 1; i < reports.size(); ++i) {
    if (reports[i].error) {
      EXPECT_EQ(reports[i].error->eMessage, "gateway busy");
      failed.insert(reports[i].tag);
    } else {
      succeeded.insert(reports[i].tag);
    }
  }
  const std::set<std::string> east(kEastIds.begin(), kEastIds.end()),
      west(kWestIds.begin(), kWestIds.end());
  ASSERT_TRUE(failed == east || failed == west) << "the failed ids are not one gateway's group";
  // The group that failed reports every requested id (the doorbell too);
  // the other one reports the devices its answer carries.
  const std::set<std::string> eastInformed = {"KRC-CAM-0001", "KRC-GW-0001", "KRC-BAT-0001"};
  EXPECT_EQ(succeeded, failed == east ? west : eastInformed);
  EXPECT_EQ(reports.size(), 1 + failed.size() + succeeded.size());
  for (const auto& id : failed) {
    EXPECT_EQ(registry().cameraInfomation(id)->state(), model::DeviceStateIncomplete) << id;
  }
}

// The answer carries no list of device information at all: every device of
// the group hears of it with an error instead of never hearing anything.
TEST_F(RefreshTest, InformationAnswerWithoutListIsReportedAsAnError) {
  sim_.addFault({{"path", "v1/fetch-infos"},
                 {"times", 0},
                 {"json", {{"status", "ok"}, {"result", json::object()}}}});
  const auto reports = refresh(1 + 7);
  ASSERT_EQ(reports.size(), 8u);
  for (std::size_t i = 1; i < reports.size(); ++i) {
    ASSERT_TRUE(reports[i].error) << reports[i].tag;
    EXPECT_EQ(reports[i].error->eMessage, "answer without device information");
    EXPECT_EQ(registry().cameraInfomation(reports[i].tag)->state(), model::DeviceStateIncomplete);
  }
}

TEST_F(RefreshTest, InformationAnswerWithoutResultReportsWithoutError) {
  sim_.addFault({{"path", "v1/fetch-infos"}, {"times", 0}, {"json", {{"status", "ok"}}}});
  const auto reports = refresh(1 + 7);
  ASSERT_EQ(reports.size(), 8u);
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].error, std::nullopt) << reports[i].tag;
    EXPECT_EQ(registry().cameraInfomation(reports[i].tag)->state(), model::DeviceStateIncomplete);
  }
}

TEST_F(RefreshTest, DeviceThatLeftTheAccountKeepsItsRecord) {
  fullRefresh();
  const auto garage = registry().cameraInfomation("KRC-CAM-0002");
  sim_.addFault(
      {{"path", "v2/device-list"},
       {"json",
        {{"status", "ok"},
         {"result",
          {{"conDevices", json::array({{{"deviceId", "KRC-CAM-0001"}, {"deviceType", "1"}}})}}}}}});
  refresh(2);
  EXPECT_EQ(registry().devicesArray(), Ids{"KRC-CAM-0001"});
  EXPECT_EQ(registry().gatewayArray(), Ids{});
  EXPECT_EQ(registry().cameraInfomation("KRC-CAM-0002"), garage);
  EXPECT_EQ(garage->state(), model::DeviceStateReady);
}

// A gateway child left out of the configuration answer is in no
// information group, but the summary its record kept still receives the
// gateway's addresses.
TEST_F(RefreshTest, UnlistedGatewayChildKeepsItsSummaryWithTheGatewayAddresses) {
  fullRefresh();
  auto config = sim_.requests("v1/dev-config");
  ASSERT_EQ(config.size(), 1u);
  const auto hub = registry().cameraSummary("KRC-GW-0001");
  const auto camera = registry().cameraSummary("KRC-CAM-0001");
  json hubSummary = model::encodeModel(*hub);
  hubSummary["tunnelUrl"] = "https://tunnel.invalid/moved";
  const json answer = {
      {"status", "ok"},
      {"result", {{"devices", json::array({model::encodeModel(*camera), hubSummary})}}}};
  sim_.addFault({{"path", "v1/dev-config"}, {"json", answer}});
  sim_.clearRequests();
  refresh(1 + 2);
  const auto battery = registry().cameraSummary("KRC-BAT-0001");
  ASSERT_TRUE(battery);
  EXPECT_EQ(battery->tunnelUrl, "https://tunnel.invalid/moved");
  EXPECT_EQ(battery->stunServers, "p2p-battery-own.sim.invalid");
  const auto infos = sim_.requests("v1/fetch-infos");
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(idsOf(infos[0]), (Ids{"KRC-CAM-0001", "KRC-GW-0001"}));
}

// A configuration answer that names a gateway in clear text: nothing is sent
// there (the bearer token and signature would travel with it), and its
// devices are reported with the refusal.
class UntrustedGatewayRefreshTest : public CameraCloudTest {
 protected:
  static json setWithClearTextGateway() {
    json set = exampleCameraSet();
    for (auto& device : set["accounts"][0]["devices"]) {
      if (device["deviceId"] == "KRC-CAM-0002")
        device["summary"] = {{"gatewayUrl", "http://198.51.100.7/api"}};
    }
    return set;
  }
  UntrustedGatewayRefreshTest() : CameraCloudTest(setWithClearTextGateway()) {}
};

TEST_F(UntrustedGatewayRefreshTest, DevicesBehindAClearTextGatewayAreReportedNotContacted) {
  ASSERT_EQ(signIn(), std::nullopt);
  const auto reports = refresh(completeRefreshReports());
  std::map<std::string, std::optional<ErrorModel>> byDevice;
  for (std::size_t i = 1; i < reports.size(); ++i) byDevice[reports[i].tag] = reports[i].error;
  ASSERT_TRUE(byDevice.contains("KRC-CAM-0002"));
  ASSERT_TRUE(byDevice["KRC-CAM-0002"]);
  EXPECT_EQ(byDevice["KRC-CAM-0002"]->eMessage, "gateway address refused");
  EXPECT_EQ(registry().cameraInfomation("KRC-CAM-0002")->state(), model::DeviceStateIncomplete);
  EXPECT_EQ(byDevice["KRC-CAM-0003"], std::nullopt);
  EXPECT_EQ(byDevice["KRC-CAM-0001"], std::nullopt);
  EXPECT_EQ(sim_.requests("v1/fetch-infos").size(),
            2u);  // east and west; nothing to the clear-text one
}

class EmptyAccountRefreshTest : public CameraCloudTest {
 protected:
  static json setWithEmptyAccount() {
    json set = exampleCameraSet();
    set["accounts"].push_back({{"username", "bob@example.com"},
                               {"password", "battery staple"},
                               {"devices", json::array()}});
    return set;
  }
  EmptyAccountRefreshTest() : CameraCloudTest(setWithEmptyAccount()) {}
};

TEST_F(EmptyAccountRefreshTest, AccountWithoutDevicesReportsOnceAndAsksNothingMore) {
  ASSERT_EQ(signIn("bob@example.com", "battery staple"), std::nullopt);
  registry().setDevicesArray({"stale"});
  const auto reports = refresh(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].tag, kList);
  EXPECT_EQ(reports[0].error, std::nullopt);
  EXPECT_TRUE(registry().devicesArray().empty());
  EXPECT_TRUE(sim_.requests("v1/dev-config").empty());
}

}  // namespace
}  // namespace camclient::cloud::testing
