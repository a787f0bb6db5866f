// The process-wide owner of the P2P connections to the account's cameras:
// one connection record per device of the registry, connect / reconnect /
// status, the connection notifications, and the observer tables that fan
// every device message and A/V packet out.
//
// Threads: the operations may be called from any thread (the main window
// calls them on the main queue); the status mapping, its notifications and
// every observer block run on the SDK thread that delivered the event or
// packet. One mutex guards the record list and the records; it is never held
// while calling the SDK, a notification or an observer.
//
// Reconnects of a failed camera follow a capped exponential back-off that is
// reset when the camera connects and stops when the camera leaves the
// account or the user signs out. A connect attempt that reports nothing
// within the connect deadline is marked not connected (5) and may be retried.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/notification_center.h"
#include "session/CameraConnectionModel.h"
#include "session/JMManagement.h"
#include "session/ObserverTable.h"
#include "session/ReconnectBackoff.h"

namespace camclient::session {

inline constexpr const char* kDisconnectionKey = "DisconnectionKey";
inline constexpr const char* kReconnectionKey = "KreconnectionKey";
inline constexpr const char* kForceReconnectKey = "KForceReconnectKey";
inline constexpr const char* kShouldUpdateOnlineStatusKey = "kShouldUpdateOnlineStatusKey";

class KRConnectionManager final : public JMManagementProtocol {
 public:
  using MsgBlock =
      std::function<void(const char* did, uint32_t msgType, const uint8_t* msg, uint32_t msgSize,
                         const char* subDevId, uint32_t subDevIndex)>;
  using AVBlock = std::function<void(const char* did, const uint8_t* data, uint32_t dataSize)>;

  static constexpr std::chrono::milliseconds kDisconnectDelay{300};
  static constexpr std::chrono::milliseconds kRemovedCloseDelay{100};
  static constexpr std::chrono::milliseconds kForceReconnectDelay{300};
  static constexpr std::chrono::milliseconds kDefaultConnectDeadline{60000};
  static constexpr std::chrono::milliseconds kReconnectAllDelay{1000};
  static constexpr std::chrono::milliseconds kManualFlagTime{2000};

  static KRConnectionManager& shareInstance();

  KRConnectionManager(const KRConnectionManager&) = delete;
  KRConnectionManager& operator=(const KRConnectionManager&) = delete;

  // Reconciles the records with the registry's device list.
  void loadCameras();
  void connectWithCameraID(const std::string& cameraId);
  std::optional<CameraConnectionModel> modelFoeCameraID(const std::string& cameraId) const;
  int statusForCamera(const std::string& cameraId) const;
  std::vector<CameraConnectionModel> cameraList() const;

  void addMsgObserver(const ObserverOwner& observer, MsgBlock callback);
  void addAVObserver(const ObserverOwner& observer, AVBlock callback);
  void removeDataCallBack(const ObserverOwner& observer);
  void removeAVObserver(const ObserverOwner& observer);
  void removeObserverMsg(const ObserverOwner& observer);
  // Whether the owner's A/V block is registered; sign-out (Clean) empties the tables.
  bool hasAVObserver(const ObserverOwner& observer) const;

  // Stream and audio requests pass only while the camera is connected (2).
  void playPrivateStreamWithCameraID_resution(const std::string& cameraId,
                                              const std::string& resolution);
  void stopPlayPrivateStreamWithCameraID(const std::string& cameraId);
  void startAudio(const std::string& cameraId);
  void stopAudio(const std::string& cameraId);
  // Sent whatever the status.
  void changeResolution_Quilt(const std::string& cameraId, const std::string& quality);

  void DisconnectAllcam();
  void connctAllCAm();
  void setNetworkChange(bool changed);
  // Sign-out: every connection closed, the records and both tables emptied.
  void Clean();
  void disConnectedWithCamID(const std::string& cameraId);
  // The record goes to not connected (5) without closing the P2P link (the
  // retry of a live view).
  void disConnectRecord(const std::string& cameraId);
  void updateLocalPlayUrl_isInLAN_localUrl(const std::string& cameraId, bool isInLAN,
                                           const std::string& localUrl);

  // Connects every record in turn.
  void reConnection();
  // Network down, then every record connected again 1 s later.
  void networkChangeAction();
  void autoReconnected(const std::string& cameraId);
  // Reconnects on and the connect step / reconnects off and closed.
  void batterySingleConnectWithCmaeraId(const std::string& cameraId);
  void batterySingleDisconenct(const std::string& cameraId);
  // connectWithCameraID skips this camera for the next 2 s.
  void tempFlagTrigleCameraID(const std::string& cameraId);

  // One-line forwarders to the facade.
  int startTalk(const std::string& id) { return connectionManager_.startTalkWithDeviceId(id); }
  int stopTalk(const std::string& id) { return connectionManager_.stopTalkWithDeviceId(id); }
  int wakeUpBCam(const std::string& id) { return connectionManager_.wakeUpBatteryCam(id); }
  int BcamSleep(const std::string& id) { return connectionManager_.camSleep(id); }
  int cameraPtzControlEnd(const std::string& id) {
    return connectionManager_.turnContinueStopDeviceId(id);
  }
  int FocusInStartDeviceId(const std::string& id) {
    return connectionManager_.FocusInStartDeviceId(id);
  }
  int FocusOutStartDeviceId(const std::string& id) {
    return connectionManager_.FocusOutStartDeviceId(id);
  }
  int ZoomInStartDeviceId(const std::string& id) {
    return connectionManager_.ZoomInStartDeviceId(id);
  }
  int ZoomOutStartDeviceId(const std::string& id) {
    return connectionManager_.ZoomOutStartDeviceId(id);
  }
  int ZoomFocusStopDeviceId(const std::string& id) {
    return connectionManager_.ZoomFocusStopDeviceId(id);
  }
  int batterySingleUpgagrade(const std::string& id) {
    return connectionManager_.batterySingleUpgade(id);
  }
  int batterySingleRefactory(const std::string& id) {
    return connectionManager_.batterySingleRefactory(id);
  }
  int batterySingleSnapshot(const std::string& id) {
    return connectionManager_.batterySingleSnapshot(id);
  }
  int remoteTFCardToggleWithCameraID(const std::string& id) {
    return connectionManager_.remoteTFCardToggleWithCameraID(id);
  }
  int openRemoteTFTcpConnection(const std::string& id) {
    return connectionManager_.openRemoteTFTcpConnection(id);
  }
  int closeRemoteTFTcpConnection(const std::string& id) {
    return connectionManager_.closeRemoteTFTcpConnection(id);
  }

  // The name of an SDK connection status.
  static const char* connectStatus(int status);

  JMManagement& connectionManager() { return connectionManager_; }

  // For tests and tuning: the back-off schedule and the connect deadline.
  void setReconnectPolicy(ReconnectPolicy policy);
  void setConnectDeadline(std::chrono::milliseconds deadline);

  // JMManagementProtocol.
  void JMReceiveMsgDataWithSN(const char* did, uint32_t msgType, const uint8_t* msg,
                              uint32_t msgSize, const char* subDevId,
                              uint32_t subDevIndex) override;
  void JMReceiveAVDataWithSN(const char* did, const uint8_t* data, uint32_t dataSize) override;

 private:
  KRConnectionManager();
  ~KRConnectionManager() override;

  CameraConnectionModel* findLocked(const std::string& cameraId);
  const CameraConnectionModel* findLocked(const std::string& cameraId) const;
  CameraConnectionModel* findSerialLocked(uint64_t serial);
  void connectStep(const std::string& recordId);
  void startConnect(const std::string& recordId, const std::string& deviceId,
                    const std::string& serverOf);
  void handleConnectState(int32_t event, const std::string& cameraId);
  void handlePlayStatus(const uint8_t* msg, uint32_t size, const std::string& cameraId);
  void scheduleReconnect(const std::string& cameraId);
  void connectDeadlinePassed(uint64_t serial, uint64_t attempt);
  void resetConnection();
  bool passesWhenConnected(const std::string& cameraId) const;
  // False when the camera has no record.
  bool setAutoReconnect(const std::string& cameraId, bool on);
  void post(const char* name, const std::string& cameraId);
  bool isTheSuperDevOfCurrentBcam(const std::string& cameraId) const;

  JMManagement connectionManager_;
  mutable std::mutex mutex_;
  std::vector<CameraConnectionModel> cameraList_;
  uint64_t nextSerial_ = 1;
  bool networkChange_ = false;
  std::string manualFlag_;
  ReconnectPolicy policy_;
  std::chrono::milliseconds connectDeadline_ = kDefaultConnectDeadline;
  // Held across "is this connect still wanted" and the SDK connect, and by
  // the reset, so a sign-out never leaves a connection started behind it.
  std::mutex connectGate_;
  ObserverTable<const char*, uint32_t, const uint8_t*, uint32_t, const char*, uint32_t>
      blockMsgTable_;
  ObserverTable<const char*, const uint8_t*, uint32_t> blockAVTable_;
  std::vector<platform::ObserverToken> observed_;
};

}  // namespace camclient::session
