// The connection manager's records without a network: reconciliation with
// the registry's device list, and the mapping of SDK status events to
// record status and notifications.
#include <gtest/gtest.h>

#include <any>
#include <cstring>
#include <mutex>

#include "model/registry/CamerasManager.h"
#include "platform/notification_center.h"
#include "session/KRConnectionManager.h"

namespace camclient::session {
namespace {

auto& registry() { return model::CamerasManager::sharedInstance(); }
auto& manager() { return KRConnectionManager::shareInstance(); }

std::vector<std::string> recordIds() {
  std::vector<std::string> ids;
  for (const auto& record : manager().cameraList()) ids.push_back(record.cameraID);
  return ids;
}

class ConnectionRecordsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    manager().Clean();
    registry().clearAccountCameras();
    registry().setDevicesArray({});
  }
};

TEST_F(ConnectionRecordsTest, ReconcilesWithTheDeviceList) {
  registry().setDevicesArray({"REC-A", "REC-B"});
  manager().loadCameras();
  EXPECT_EQ(recordIds(), (std::vector<std::string>{"REC-A", "REC-B"}));
  for (const auto& record : manager().cameraList()) EXPECT_EQ(record.status, CameraConnectionStatusNotConnected);
  manager().loadCameras();  // unchanged list: nothing
  EXPECT_EQ(recordIds().size(), 2u);
  registry().setDevicesArray({"REC-A", "REC-B", "REC-C"});
  manager().loadCameras();
  EXPECT_EQ(recordIds(), (std::vector<std::string>{"REC-A", "REC-B", "REC-C"}));
  registry().setDevicesArray({"REC-C", "REC-A"});
  manager().loadCameras();
  EXPECT_EQ(recordIds(), (std::vector<std::string>{"REC-A", "REC-C"}));
  EXPECT_EQ(manager().statusForCamera("REC-B"), CameraConnectionStatusNone);
}

void sendStatus(const std::string& did, int32_t status, uint32_t size = 56) {
  std::vector<uint8_t> payload(56, 0);
  std::memcpy(payload.data(), &status, 4);
  JMManagement::cb_recv_msg(did.c_str(), 153, payload.data(), size, nullptr, 127, nullptr);
}

TEST_F(ConnectionRecordsTest, StatusEventsSetTheRecordAndPostTheirNotifications) {
  const std::string id = "REC-EVENTS";
  registry().setDevicesArray({id});
  manager().loadCameras();
  // The cloud has no configuration for it: offline (4), reconnects on.
  manager().connectWithCameraID(id);
  EXPECT_EQ(manager().statusForCamera(id), CameraConnectionStatusOffline);
  ASSERT_TRUE(manager().modelFoeCameraID(id)->autoReconnectEnable);

  std::mutex mutex;
  std::vector<std::string> posted;
  auto& center = platform::NotificationCenter::defaultCenter();
  std::vector<platform::ObserverToken> tokens;
  for (const char* name : {kDisconnectionKey, kReconnectionKey}) {
    tokens.push_back(center.addObserver(name, [&, name](const platform::Notification& n) {
      if (std::any_cast<std::string>(n.object) != id) return;
      std::lock_guard lock(mutex);
      posted.push_back(name);
    }));
  }
  struct Case {
    int32_t event;
    int status;
    bool disconnect;
    bool reconnect;
  };
  const Case cases[] = {
      {1, 1, false, false}, {10, 2, false, false}, {0, 3, false, true}, {2, 3, true, true}, {10, 2, false, false},
      {3, 3, true, true},   {5, 3, true, true},    {4, 4, true, true},  {6, 6, true, true}, {7, 6, false, true},
      {-1, 6, false, true}, {11, 6, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    {
      std::lock_guard lock(mutex);
      posted.clear();
    }
    sendStatus(id, c.event);
    EXPECT_EQ(manager().statusForCamera(id), c.status);
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), std::string(kDisconnectionKey)), c.disconnect ? 1 : 0);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), std::string(kReconnectionKey)), c.reconnect ? 1 : 0);
  }
  sendStatus(id, 10, 4);  // a short report is dropped
  EXPECT_EQ(manager().statusForCamera(id), CameraConnectionStatusDisconnected);
  sendStatus("REC-UNKNOWN", 10);
  EXPECT_EQ(manager().statusForCamera("REC-UNKNOWN"), CameraConnectionStatusNone);

  // The retry of a live view marks the record not connected; stream
  // requests then pass no more.
  sendStatus(id, 10);
  manager().disConnectRecord(id);
  EXPECT_EQ(manager().statusForCamera(id), CameraConnectionStatusNotConnected);
  for (const auto token : tokens) center.removeObserver(token);
}

}  // namespace
}  // namespace camclient::session
