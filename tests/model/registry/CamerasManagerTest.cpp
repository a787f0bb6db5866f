/*
 * Exercises the device registry, which keeps a map of shared records by device id beside ordered
 * lists of ids. Most tests push a decoded device list through replaceDeviceList, which rebuilds
 * the lists and fills the records, and then read both back. Lists and records live for different
 * times: a new device list replaces the lists but keeps old records, while clearAccountCameras
 * drops both. Looking up an id inserts a record for it, so absence has to be checked through
 * cameraInfomationDic. The last test runs such inserting lookups on several threads against a
 * thread that keeps refreshing the registry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "model/registry/CamerasManager.h"

namespace camclient::model {
namespace {

using Ids = std::vector<std::string>;

std::shared_ptr<DevicesModel> deviceList(const char* json) {
  return decodeModel<DevicesModel>(nlohmann::json::parse(json));
}

// A device list of every kind: own, shared and child cameras, a lock, a
// battery camera, a doorbell, a gateway and a camera of an unknown
// ownership code.
constexpr const char* kMixedAccount = R"({
  "conDevices": [
    {"deviceId": "cam-own", "deviceType": "1", "conType": "0", "aliasName": "Porch"},
    {"deviceId": "cam-shared", "deviceType": "1", "conType": "1"},
    {"deviceId": "cam-child", "deviceType": "1", "conType": "2"},
    {"deviceId": "lock", "deviceType": "2"},
    {"deviceId": "battery", "deviceType": "3", "conType": "2"},
    {"deviceId": "bell", "deviceType": "4"},
    {"deviceId": "hub", "deviceType": "8"},
    {"deviceId": "cam-odd", "conType": "7"},
    {"deviceId": "cam-own", "deviceType": "8", "aliasName": "repeat"},
    {"aliasName": "no id"}
  ],
  "devGenerals": [
    {"deviceId": "hub", "deviceType": "8", "slaves": ["battery"]},
    {"deviceId": "cam-own", "deviceMode": "first"},
    {"deviceId": "cam-own", "deviceMode": "second"},
    {"deviceId": "unlisted", "deviceMode": "general only"}
  ],
  "invites": [{"deviceId": "cam-own", "uid": "u1"}, {"deviceId": "unlisted-too"}]
})";

TEST(CamerasManager, NewRegistryIsEmpty) {
  const CamerasManager registry;
  EXPECT_TRUE(registry.camerasArray().empty());
  EXPECT_TRUE(registry.gatewayArray().empty());
  EXPECT_TRUE(registry.devicesArray().empty());
  EXPECT_TRUE(registry.hostCamerasArray().empty());
  EXPECT_TRUE(registry.sharedCamerasArray().empty());
  EXPECT_TRUE(registry.cameraInfomationDic().empty());
  EXPECT_TRUE(registry.setNickname());
  // Both calls must give the same object. The other tests build registries of their own, so
  // nothing they store reaches the shared one or another test.
  EXPECT_EQ(&CamerasManager::sharedInstance(), &CamerasManager::sharedInstance());
}

TEST(CamerasManager, LookupOfAnUnknownIdLeavesAnEmptyRecord) {
  CamerasManager registry;
  EXPECT_FALSE(registry.cameraSummary("never-seen"));
  EXPECT_FALSE(registry.cameraInfo("also-unknown"));
  const auto map = registry.cameraInfomationDic();
  // Both queries answered null, yet each left a record behind, so two lookups make two entries.
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("never-seen")->state(), DeviceStateUnknown);
  // The same shared record on every lookup: a change through one reference
  // is seen through all.
  const auto record = registry.cameraInfomation("never-seen");
  EXPECT_EQ(record, map.at("never-seen"));
  record->setSummary(std::make_shared<CameraSummaryModel>());
  EXPECT_TRUE(registry.cameraSummary("never-seen"));
}

TEST(CamerasManager, ClassifyFilesByKindAndOwnership) {
  struct Case {
    const char* entry;  // none: the record has no list entry
    ConDeviceType type;
    // Expected lists after the id "d" is filed. Ownership splits cameras only: "0" and the unknown
    // "9" go to host, "1" goes to shared, and "2" or a missing entry goes to neither. A gateway
    // with "0" is still not a host camera.
    Ids cameras, gateways, host, shared;
  } const cases[] = {
      {R"({"conType":"0"})", ConDeviceType::Camera, {"d"}, {}, {"d"}, {}},
      {R"({"conType":"1"})", ConDeviceType::Camera, {"d"}, {}, {}, {"d"}},
      {R"({"conType":"2"})", ConDeviceType::Camera, {"d"}, {}, {}, {}},
      {R"({"conType":"9"})", ConDeviceType::Camera, {"d"}, {}, {"d"}, {}},
      {nullptr, ConDeviceType::Camera, {"d"}, {}, {}, {}},
      {R"({"conType":"0"})", ConDeviceType::Gateway, {}, {"d"}, {}, {}},
      {R"({"conType":"0"})", ConDeviceType::BatteryCamera, {}, {}, {}, {}},
      {R"({"conType":"0"})", ConDeviceType::Doorbell, {}, {}, {}, {}},
      {R"({"conType":"1"})", ConDeviceType::Lock, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.entry ? c.entry : "no entry") << " type "
                                    << kConDeviceTypes.rawValue(c.type));
    CamerasManager registry;
    // The entries carry no deviceType, so the kind can come only from the argument of
    // classifyDevice. Ownership is read from the record, which is why the entry has to be set
    // first.
    if (c.entry)
      registry.cameraInfomation("d")->setConDevice(
          decodeModel<ConDeviceModel>(nlohmann::json::parse(c.entry)));
    registry.classifyDevice("d", c.type);
    EXPECT_EQ(registry.camerasArray(), c.cameras);
    EXPECT_EQ(registry.gatewayArray(), c.gateways);
    EXPECT_EQ(registry.hostCamerasArray(), c.host);
    EXPECT_EQ(registry.sharedCamerasArray(), c.shared);
    // Filing an id does not list it as a device; replaceDeviceList has to fill devicesArray
    // itself.
    EXPECT_TRUE(registry.devicesArray().empty());
  }
}

TEST(CamerasManager, RemoveDeviceId) {
  CamerasManager registry;
  // The raw pointer comes from a temporary that dies at the end of this statement, so whatever the
  // registry keeps must not depend on the list object staying alive.
  registry.replaceDeviceList(deviceList(kMixedAccount).get());
  const auto before = registry.cameraInfomationDic().size();

  // Listed in devicesArray: gone from every list, and its record too.
  EXPECT_EQ(registry.removeDeviceId("cam-shared"),
            (Ids{"cam-own", "cam-child", "lock", "battery", "bell", "hub", "cam-odd"}));
  EXPECT_EQ(registry.sharedCamerasArray(), Ids{});
  // Removal closes the gap and keeps the order of the remaining ids.
  EXPECT_EQ(registry.camerasArray(), (Ids{"cam-own", "cam-child", "cam-odd"}));
  EXPECT_EQ(registry.cameraInfomationDic().size(), before - 1);
  EXPECT_FALSE(registry.cameraInfomationDic().contains("cam-shared"));

  // Only in camerasArray: removed from it, but its record stays.
  registry.setCamerasArray({"extra", "cam-own"});
  // The lookup gives "extra" a record, so that the check below can tell a record that was kept
  // from one that was never made.
  registry.cameraInfomation("extra");
  registry.removeDeviceId("extra");
  EXPECT_EQ(registry.camerasArray(), Ids{"cam-own"});
  EXPECT_TRUE(registry.cameraInfomationDic().contains("extra"));

  // Only the first occurrence goes.
  registry.setGatewayArray({"hub", "hub"});
  registry.removeDeviceId("hub");
  // One "hub" of the two remains, although the id was also in devicesArray and so is no longer a
  // listed device.
  EXPECT_EQ(registry.gatewayArray(), Ids{"hub"});
}

TEST(CamerasManager, DeviceListRebuildsTheLists) {
  CamerasManager registry;
  registry.replaceDeviceList(deviceList(kMixedAccount).get());
  // Ten entries give eight ids: the second "cam-own" and the entry without an id are dropped, and
  // the rest keep the order of the answer.
  EXPECT_EQ(registry.devicesArray(), (Ids{"cam-own", "cam-shared", "cam-child", "lock", "battery",
                                          "bell", "hub", "cam-odd"}));
  // The lock, battery camera and doorbell appear in devicesArray but in none of the lists by kind.
  // "cam-odd" has no deviceType, so it counts as a camera, and its unknown ownership code makes it
  // a host camera.
  EXPECT_EQ(registry.camerasArray(), (Ids{"cam-own", "cam-shared", "cam-child", "cam-odd"}));
  EXPECT_EQ(registry.hostCamerasArray(), (Ids{"cam-own", "cam-odd"}));
  EXPECT_EQ(registry.sharedCamerasArray(), Ids{"cam-shared"});
  // The repeated "cam-own" entry has the gateway type "8". Filing it would put a second id here.
  EXPECT_EQ(registry.gatewayArray(), Ids{"hub"});

  // The first entry of a repeated id wins; a later general entry replaces
  // an earlier one.
  const auto own = registry.cameraInfomation("cam-own");
  EXPECT_EQ(own->devAliasName(), "Porch");
  EXPECT_EQ(own->conDeviceType(), ConDeviceType::Camera);
  EXPECT_EQ(own->devGeneral()->deviceMode, "second");
  EXPECT_EQ(own->userInvite()->uid, "u1");
  EXPECT_EQ(registry.devGeneralInfo("hub")->slaves, Ids{"battery"});

  // General data and invitations of unlisted ids are stored but listed nowhere.
  EXPECT_EQ(registry.devGeneralInfo("unlisted")->deviceMode, "general only");
  EXPECT_TRUE(registry.userInvite("unlisted-too"));
  EXPECT_FALSE(registry.conDeviceInfo("unlisted"));
  // One named copy, so that both iterators passed to std::count belong to the same container.
  const auto devices = registry.devicesArray();
  EXPECT_EQ(std::count(devices.begin(), devices.end(), "unlisted"), 0);
}

TEST(CamerasManager, LaterDeviceListKeepsRecordsOfDevicesThatLeft) {
  CamerasManager registry;
  registry.replaceDeviceList(deviceList(kMixedAccount).get());
  // Held across the refresh to compare identity: the same pointer afterwards means the record was
  // kept, not built again with equal contents.
  const auto oldRecord = registry.cameraInfomation("cam-shared");
  registry.replaceDeviceList(
      deviceList(R"({"conDevices": [{"deviceId": "cam-own", "deviceType": "1"}]})").get());
  EXPECT_EQ(registry.devicesArray(), Ids{"cam-own"});
  EXPECT_EQ(registry.sharedCamerasArray(), Ids{});
  EXPECT_EQ(registry.gatewayArray(), Ids{});
  EXPECT_EQ(registry.cameraInfomation("cam-shared"), oldRecord);
  // The record keeps its list entry too, so having a conDevice does not prove that a device is
  // still listed. Only the lists tell that.
  EXPECT_TRUE(oldRecord->conDevice());

  // An answer without a model empties the lists.
  registry.replaceDeviceList(nullptr);
  EXPECT_TRUE(registry.devicesArray().empty());
  EXPECT_TRUE(registry.camerasArray().empty());
  EXPECT_TRUE(registry.cameraInfomationDic().contains("cam-own"));
}

// Sign-out must leave nothing of the account behind: the next account's
// screens read devicesArray and the gateway list before its own refresh.
TEST(CamerasManager, ClearAccountCamerasForgetsTheWholeAccount) {
  CamerasManager registry;
  registry.replaceDeviceList(deviceList(kMixedAccount).get());
  // Holding the old record keeps its memory in use, so the record made after the clearing cannot
  // land at the same address and defeat the EXPECT_NE below.
  const auto oldHub = registry.cameraInfomation("hub");
  registry.clearAccountCameras();
  EXPECT_TRUE(registry.devicesArray().empty());
  EXPECT_TRUE(registry.gatewayArray().empty());
  EXPECT_TRUE(registry.camerasArray().empty());
  EXPECT_TRUE(registry.hostCamerasArray().empty());
  EXPECT_TRUE(registry.sharedCamerasArray().empty());
  EXPECT_TRUE(registry.cameraInfomationDic().empty());
  // This lookup inserts a fresh record, so it has to come after the check that the map is empty.
  const auto hub = registry.cameraInfomation("hub");
  EXPECT_NE(hub, oldHub);
  EXPECT_FALSE(hub->devGeneral());
}

TEST(CamerasManager, GatewayChildrenTakeTheGatewayAddresses) {
  CamerasManager registry;
  registry.replaceDeviceList(deviceList(R"({
    "conDevices": [{"deviceId": "hub", "deviceType": "8"}, {"deviceId": "bare-hub", "deviceType": "8"},
                   {"deviceId": "lone-hub", "deviceType": "8"}],
    "devGenerals": [{"deviceId": "hub", "slaves": ["bat", "no-summary"]},
                    {"deviceId": "bare-hub", "slaves": ["orphan"]},
                    {"deviceId": "lone-hub", "slaves": []}]
  })")
                                 .get());
  const auto summary = [](const char* json) {
    return decodeModel<CameraSummaryModel>(nlohmann::json::parse(json));
  };
  // The hub has seven addresses to hand down, and a stunServers value of its own that must not
  // travel with them.
  registry.cameraInfomation("hub")->setSummary(summary(R"({
    "deviceId": "hub", "gatewayUrl": "https://gw.example/api", "tunnelUrl": "t", "cloudStorUrl": "c",
    "devCloudStorUrl": "dc", "devEmcUrl": "de", "devGatewayUrl": "dg", "emcUrl": "e", "stunServers": "hub-p2p"})"));
  const auto batOwn = summary(R"({"deviceId": "bat", "gatewayUrl": "https://own.example/api",
                                  "emcUrl": "own", "stunServers": "bat-p2p"})");
  // The child holds this very object, and batOwn keeps it reachable to show later that copying
  // puts a new summary in the record instead of editing the shared one.
  registry.cameraInfomation("bat")->setSummary(batOwn);
  registry.cameraInfomation("orphan")->setSummary(
      summary(R"({"deviceId": "orphan", "gatewayUrl": "x",
                                                              "stunServers": "orphan-p2p"})"));

  // Needs the slaves from the device list and the summaries set above, so it runs after both.
  registry.copyGatewayAddressesToChildren();

  const auto bat = registry.cameraSummary("bat");
  EXPECT_EQ(bat->deviceId, "bat");
  // Only the addresses are taken over. The child's id and stunServers still describe the child
  // itself.
  EXPECT_EQ(bat->stunServers, "bat-p2p");
  EXPECT_EQ(bat->gatewayUrl, "https://gw.example/api");
  EXPECT_EQ(bat->tunnelUrl, "t");
  EXPECT_EQ(bat->cloudStorUrl, "c");
  EXPECT_EQ(bat->devCloudStorUrl, "dc");
  EXPECT_EQ(bat->devEmcUrl, "de");
  EXPECT_EQ(bat->devGatewayUrl, "dg");
  EXPECT_EQ(bat->emcUrl, "e");
  // The summary handed out before stays as it was (a reader may hold it).
  EXPECT_EQ(batOwn->gatewayUrl, "https://own.example/api");
  // A child without a summary of its own gets none.
  EXPECT_FALSE(registry.cameraSummary("no-summary"));
  // A gateway without a summary gives its children no addresses.
  const auto orphan = registry.cameraSummary("orphan");
  // The child's earlier "x" is gone: a missing gateway summary overwrites the address with nothing
  // rather than leaving the old value in place.
  EXPECT_EQ(orphan->gatewayUrl, std::nullopt);
  EXPECT_EQ(orphan->stunServers, "orphan-p2p");
}

TEST(CamerasManager, ReadinessOfListedIds) {
  CamerasManager registry;
  registry.replaceDeviceList(
      deviceList(R"({"conDevices": [{"deviceId": "a"}, {"deviceId": "b"}]})").get());
  for (const char* id : {"a", "b"}) {
    registry.cameraInfomation(id)->setSummary(std::make_shared<CameraSummaryModel>());
  }
  registry.cameraInfomation("a")->setCamera(std::make_shared<CameraModel>());
  // "a" has all three models and "b" lacks the camera. "c" was never listed and has none.
  registry.applyReadinessRule({"a", "b", "c"});
  EXPECT_EQ(registry.cameraInfomation("a")->state(), DeviceStateReady);
  EXPECT_EQ(registry.cameraInfomation("b")->state(), DeviceStateIncomplete);
  // Had the rule skipped the unlisted id, this lookup would insert a fresh record and answer
  // DeviceStateUnknown instead.
  EXPECT_EQ(registry.cameraInfomation("c")->state(), DeviceStateIncomplete);
}

// Background readers look up ids the map does not hold (each lookup inserts)
// while the main thread rebuilds the lists and writes records. Every insert
// must survive, and readers racing for the same new id must all get the one
// record stored for it.
TEST(CamerasManager, ConcurrentLookupsAndRefreshWritesStayConsistent) {
  CamerasManager registry;
  const auto list = deviceList(kMixedAccount);
  constexpr int kReaders = 6;
  constexpr int kIds = 3000;
  std::atomic<bool> stop{false};
  // A starting gate: each reader counts itself in and waits for all six, so that they reach the
  // common ids at nearly the same time.
  std::atomic<int> ready{0};
  std::thread writer([&] {
    while (!stop.load()) {
      registry.replaceDeviceList(list.get());
      registry.copyGatewayAddressesToChildren();
      // Replaces a summary that copyGatewayAddressesToChildren reads in the next round and that
      // readers could be fetching from the same record.
      registry.cameraInfomation("hub")->setSummary(std::make_shared<CameraSummaryModel>());
      registry.applyReadinessRule(registry.devicesArray());
    }
  });
  std::vector<std::thread> readers;
  // Sized before the threads start, and each reader appends only to its own inner vector, so the
  // results need no lock.
  std::vector<std::vector<CameraInfomationRef>> own(kReaders), common(kReaders);
  for (int r = 0; r < kReaders; ++r) {
    // The index is captured by value because the loop changes it while the threads are already
    // running; the rest is shared by reference.
    readers.emplace_back([&, r] {
      ++ready;
      while (ready.load() < kReaders) std::this_thread::yield();
      for (int i = 0; i < kIds; ++i) {
        // This first lookup inserts the record. The next one must return that same record, even
        // with other inserts going on.
        EXPECT_FALSE(registry.cameraSummary("r" + std::to_string(r) + "-" + std::to_string(i)));
        own[r].push_back(
            registry.cameraInfomation("r" + std::to_string(r) + "-" + std::to_string(i)));
        common[r].push_back(registry.cameraInfomation("common-" + std::to_string(i)));
        (void)registry.cameraInfomation("cam-own")->conDevice();
        // Empty is allowed, since the writer may not have filed the hub yet. Two entries would
        // mean that two rebuilds had been mixed.
        EXPECT_LE(registry.gatewayArray().size(), 1u);
      }
    });
  }
  // The readers are joined before the writer is told to stop, so refreshes compete with them for
  // their whole run. The map is read once no thread is left.
  for (auto& t : readers) t.join();
  stop = true;
  writer.join();

  const auto map = registry.cameraInfomationDic();
  for (int i = 0; i < kIds; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const std::string commonId = "common-" + std::to_string(i);
    ASSERT_TRUE(map.contains(commonId)) << commonId;
    for (int r = 0; r < kReaders; ++r) {
      const std::string id = "r" + std::to_string(r) + "-" + std::to_string(i);
      ASSERT_TRUE(map.contains(id)) << id;
      // Compares pointers: an insert that was lost and made again would leave a different record
      // in the map than the reader received.
      ASSERT_EQ(map.at(id), own[r][index]) << id;
      ASSERT_EQ(map.at(commonId), common[r][index]) << commonId;
    }
  }
  // The 21000 ids looked up (6 x 3000 own and 3000 common) got records but did not become listed
  // devices.
  EXPECT_EQ(registry.devicesArray().size(), 8u);
}

}  // namespace
}  // namespace camclient::model
