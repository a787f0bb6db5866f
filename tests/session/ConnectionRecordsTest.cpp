// The connection manager's records without a network: reconciliation with
// the registry's device list, and the mapping of SDK status events to
// record status and notifications.
#include <gtest/gtest.h>

#include <any>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "model/mapper/ModelMapper.h"
#include "model/registry/CamerasManager.h"
#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "session/KRConnectionManager.h"

namespace camclient::session {
namespace {

// Both are process-wide instances, so whatever a test leaves in them is seen by the next one.
auto& registry() { return model::CamerasManager::sharedInstance(); }
auto& manager() { return KRConnectionManager::shareInstance(); }

// Keeps the order of cameraList(), which the reconciliation test compares too.
std::vector<std::string> recordIds() {
  std::vector<std::string> ids;
  for (const auto& record : manager().cameraList()) ids.push_back(record.cameraID);
  return ids;
}

class ConnectionRecordsTest : public ::testing::Test {
 protected:
  // Runs even after a failed ASSERT, so records, account cameras and device list are emptied
  // before the next test in any case.
  void TearDown() override {
    manager().Clean();
    registry().clearAccountCameras();
    registry().setDevicesArray({});
  }
};

// Each step changes the device list and loads again: first filling, no change, one added, one
// removed.
TEST_F(ConnectionRecordsTest, ReconcilesWithTheDeviceList) {
  registry().setDevicesArray({"REC-A", "REC-B"});
  manager().loadCameras();
  EXPECT_EQ(recordIds(), (std::vector<std::string>{"REC-A", "REC-B"}));
  for (const auto& record : manager().cameraList())
    EXPECT_EQ(record.status, CameraConnectionStatusNotConnected);
  manager().loadCameras();  // unchanged list: nothing
  EXPECT_EQ(recordIds().size(), 2u);
  registry().setDevicesArray({"REC-A", "REC-B", "REC-C"});
  manager().loadCameras();
  EXPECT_EQ(recordIds(), (std::vector<std::string>{"REC-A", "REC-B", "REC-C"}));
  registry().setDevicesArray({"REC-C", "REC-A"});
  manager().loadCameras();
  // The list came as C, A but the records read A, C: surviving records keep their place, and only
  // REC-B is taken out.
  EXPECT_EQ(recordIds(), (std::vector<std::string>{"REC-A", "REC-C"}));
  EXPECT_EQ(manager().statusForCamera("REC-B"), CameraConnectionStatusNone);
}

// Calls the SDK's message callback directly, as if a camera had reported. The buffer is 56 bytes
// whatever size says, so a smaller size imitates a short report without reading beyond memory; a
// larger one must not be passed.
void sendStatus(const std::string& did, int32_t status, uint32_t size = 56) {
  std::vector<uint8_t> payload(56, 0);
  std::memcpy(payload.data(), &status, 4);
  JMManagement::cb_recv_msg(did.c_str(), 153, payload.data(), size, nullptr, 127, nullptr);
}

// Runs a list of events through one record and checks the status and both notifications after
// each.
TEST_F(ConnectionRecordsTest, StatusEventsSetTheRecordAndPostTheirNotifications) {
  const std::string id = "REC-EVENTS";
  registry().setDevicesArray({id});
  manager().loadCameras();
  // The cloud has no configuration for it: offline (4), reconnects on.
  manager().connectWithCameraID(id);
  EXPECT_EQ(manager().statusForCamera(id), CameraConnectionStatusOffline);
  // The rows below expect reconnect notifications, so the test stops here if reconnection is off.
  ASSERT_TRUE(manager().modelFoeCameraID(id)->autoReconnectEnable);

  std::mutex mutex;
  std::vector<std::string> posted;
  auto& center = platform::NotificationCenter::defaultCenter();
  std::vector<platform::ObserverToken> tokens;
  for (const char* name : {kDisconnectionKey, kReconnectionKey}) {
    // name is captured by value because the loop variable changes and ends, while the block runs
    // later.
    tokens.push_back(center.addObserver(name, [&, name](const platform::Notification& n) {
      if (std::any_cast<std::string>(n.object) != id) return;
      std::lock_guard lock(mutex);
      posted.push_back(name);
    }));
  }
  // Rows share one record and run in order, so each starts from the status the row before left.
  // Events 0, 2, 3 and 5 all end in status 3, but 0 posts no disconnection; 1 and 10 post nothing.
  struct Case {
    int32_t event;
    int status;
    bool disconnect;
    bool reconnect;
  };
  const Case cases[] = {
      {1, 1, false, false},  {10, 2, false, false}, {0, 3, false, true},  {2, 3, true, true},
      {10, 2, false, false}, {3, 3, true, true},    {5, 3, true, true},   {4, 4, true, true},
      {6, 6, true, true},    {7, 6, false, true},   {-1, 6, false, true}, {11, 6, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    {
      std::lock_guard lock(mutex);
      // Cleared for each row, so a count of 1 means that this event posted exactly once.
      posted.clear();
    }
    sendStatus(id, c.event);
    // Read without waiting: the callback has to update the record and post its notifications
    // before it returns.
    EXPECT_EQ(manager().statusForCamera(id), c.status);
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), std::string(kDisconnectionKey)),
              c.disconnect ? 1 : 0);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), std::string(kReconnectionKey)),
              c.reconnect ? 1 : 0);
  }
  // Event 10 would set status 2 if it were accepted. The record instead keeps the 6 left by the
  // last row, so the size was checked before the value was used.
  sendStatus(id, 10, 4);  // a short report is dropped
  EXPECT_EQ(manager().statusForCamera(id), CameraConnectionStatusDisconnected);
  // A report must not create a record for a camera that is not in the device list.
  sendStatus("REC-UNKNOWN", 10);
  EXPECT_EQ(manager().statusForCamera("REC-UNKNOWN"), CameraConnectionStatusNone);

  // The retry of a live view marks the record not connected; stream
  // requests then pass no more.
  sendStatus(id, 10);
  manager().disConnectRecord(id);
  EXPECT_EQ(manager().statusForCamera(id), CameraConnectionStatusNotConnected);
  for (const auto token : tokens) center.removeObserver(token);
}

// One report for a gateway has to update the gateway and the devices named in its slaves list,
// each with its own notification.
TEST_F(ConnectionRecordsTest, GatewayEventsReachItsSubDevices) {
  const std::string gateway = "REC-GATEWAY";
  registry().cameraInfomation(gateway)->setConDevice(model::decodeModel<model::ConDeviceModel>(
      nlohmann::json{{"deviceId", gateway}, {"deviceType", "8"}}));
  registry().cameraInfomation(gateway)->setDevGeneral(model::decodeModel<model::DevGeneralModel>(
      nlohmann::json{{"slaves", {"REC-SUB-1", "REC-SUB-2"}}}));
  // The sub-devices are listed as well, because only listed devices get records that the gateway's
  // event can update.
  registry().setDevicesArray({gateway, "REC-SUB-1", "REC-SUB-2"});
  manager().loadCameras();
  std::mutex mutex;
  std::vector<std::string> updated;
  const auto token = platform::NotificationCenter::defaultCenter().addObserver(
      kShouldUpdateOnlineStatusKey, [&](const platform::Notification& n) {
        std::lock_guard lock(mutex);
        updated.push_back(std::any_cast<std::string>(n.object));
      });
  sendStatus(gateway, 10);
  for (const char* id : {"REC-GATEWAY", "REC-SUB-1", "REC-SUB-2"}) {
    EXPECT_EQ(manager().statusForCamera(id), CameraConnectionStatusConnected) << id;
  }
  {
    std::lock_guard lock(mutex);
    // Sorted because the order of the posts is not under test. Comparing the full list still
    // catches a missing or a doubled one.
    std::sort(updated.begin(), updated.end());
    EXPECT_EQ(updated, (std::vector<std::string>{"REC-GATEWAY", "REC-SUB-1", "REC-SUB-2"}));
  }
  platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ConnectionRecordsTest, ManualFlagSkipsTheCameraForAWhile) {
  registry().setDevicesArray({"REC-FLAG"});
  manager().loadCameras();
  manager().tempFlagTrigleCameraID("REC-FLAG");
  // Without the flag this camera would turn Offline at once, as it has no cloud configuration.
  // Staying NotConnected therefore shows that the call was skipped.
  manager().connectWithCameraID("REC-FLAG");
  EXPECT_EQ(manager().statusForCamera("REC-FLAG"), CameraConnectionStatusNotConnected)
      << "skipped while flagged";
  // The predicate tries the connect again on each pass, since a skipped call is not made up for
  // later. Offline is the sign that the flag has lapsed and the connect went through.
  EXPECT_TRUE(platform::mainQueue().runUntil(
      [] {
        manager().connectWithCameraID("REC-FLAG");
        return manager().statusForCamera("REC-FLAG") == CameraConnectionStatusOffline;
      },
      std::chrono::seconds(20)));
  // The pair is checked through autoReconnectEnable: the disconnect turns it off so that the
  // camera stays down, and the connect turns it on again.
  manager().batterySingleDisconenct("REC-FLAG");
  EXPECT_FALSE(manager().modelFoeCameraID("REC-FLAG")->autoReconnectEnable);
  manager().batterySingleConnectWithCmaeraId("REC-FLAG");
  EXPECT_TRUE(manager().modelFoeCameraID("REC-FLAG")->autoReconnectEnable);
}

}  // namespace
}  // namespace camclient::session
