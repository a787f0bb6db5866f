/*
 * Keeps a record per camera and drives its connection: connect, deadline, delayed retry and close.
 * A connect runs from connectWithCameraID through connectStep to startConnect, which calls the SDK
 * from a background queue; the answer returns through JMReceiveMsgDataWithSN to
 * handleConnectState, which sets the status and posts the notifications that lead to a close or a
 * retry. mutex_ guards the records and is released before SDK calls, notifications and observers;
 * where connectGate_ is needed too, it is taken first. Connects and deadlines carry a record's
 * serial and attempt number, so outdated ones are recognised.
 */
#include "session/KRConnectionManager.h"

#include <algorithm>
#include <any>

#include "cloud/facade/PlayViewDataManager.h"
#include "model/registry/CamerasManager.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "sdk/device/APP_API.h"
#include "session/CameraInfoBridge.h"
#include "session/DeviceMessages.h"

namespace camclient::session {
namespace {

constexpr std::string_view kTag = "connection";

cloud::PlayViewDataManager& facade() { return cloud::PlayViewDataManager::sharedInstance(); }

bool cameraIsOnline(const std::string& id) { return facade().cameraIsOnline(id) == 2; }
bool cameraIsHibernate(const std::string& id) { return facade().cameraIsOnline(id) == 8; }

// True only for a shared device whose share is no longer valid; a camera without a device object
// counts as not deleted, so connectStep goes on with it.
bool cameraIsShareDeleted(const std::string& id) {
  const auto device = model::CamerasManager::sharedInstance().cameraInfomation(id)->conDevice();
  return device && device->isShareDevice() && !device->isShareVaild();
}

bool connectionDeviceIsShared(const std::string& id) {
  const auto device = model::CamerasManager::sharedInstance().cameraInfomation(id)->conDevice();
  return device && device->isShareDevice();
}

// A notification whose object is not a std::string gives an empty id, which both
// disConnectedWithCamID and connectWithCameraID ignore.
std::string idOf(const platform::Notification& n) {
  if (const auto* text = std::any_cast<std::string>(&n.object)) return *text;
  return {};
}

}  // namespace

KRConnectionManager& KRConnectionManager::shareInstance() {
  static KRConnectionManager instance;
  return instance;
}

KRConnectionManager::KRConnectionManager() {
  connectionManager_.setDelegate(this);
  connectionManager_.setPlayUrlSink(
      [this](const std::string& id, bool inLan, const std::string& url) {
        updateLocalPlayUrl_isInLAN_localUrl(id, inLan, url);
      });
  auto& center = platform::NotificationCenter::defaultCenter();
  // The notification is posted from inside the SDK's status callback, so the close is put off to
  // the main queue instead of calling back into the SDK from there.
  observed_.push_back(center.addObserver(kDisconnectionKey, [this](
                                                                const platform::Notification& n) {
    const std::string id = idOf(n);
    platform::mainQueue().asyncAfter(kDisconnectDelay, [this, id] { disConnectedWithCamID(id); });
  }));
  observed_.push_back(center.addObserver(
      kReconnectionKey, [this](const platform::Notification& n) { scheduleReconnect(idOf(n)); }));
  observed_.push_back(
      center.addObserver(kForceReconnectKey, [this](const platform::Notification& n) {
        const std::string id = idOf(n);
        platform::mainQueue().async([this, id] {
          disConnectedWithCamID(id);
          // While the flag is off, a retry timer that fires during the wait does nothing. The
          // connect at the end of the wait turns the flag on again, except for type 4, which then
          // only gets its server list.
          setAutoReconnect(id, false);
          platform::mainQueue().asyncAfter(kForceReconnectDelay,
                                           [this, id] { connectWithCameraID(id); });
        });
      }));
  loadCameras();
}

KRConnectionManager::~KRConnectionManager() {
  for (const auto token : observed_)
    platform::NotificationCenter::defaultCenter().removeObserver(token);
  connectionManager_.setDelegate(nullptr);
}

// The caller must hold mutex_. The pointer goes into a vector, so it is good only until the lock
// is released or a record is added or erased. An empty id is a valid key: it finds the gateway
// record.
CameraConnectionModel* KRConnectionManager::findLocked(const std::string& cameraId) {
  const auto found =
      std::find_if(cameraList_.begin(), cameraList_.end(),
                   [&](const CameraConnectionModel& m) { return m.cameraID == cameraId; });
  return found == cameraList_.end() ? nullptr : &*found;
}

const CameraConnectionModel* KRConnectionManager::findLocked(const std::string& cameraId) const {
  return const_cast<KRConnectionManager*>(this)->findLocked(cameraId);
}

// Finds one particular record, not just a camera: a camera that was removed and added again has
// the same id but a new serial, so work begun for the old record no longer matches.
CameraConnectionModel* KRConnectionManager::findSerialLocked(uint64_t serial) {
  const auto found =
      std::find_if(cameraList_.begin(), cameraList_.end(),
                   [&](const CameraConnectionModel& m) { return m.serial == serial; });
  return found == cameraList_.end() ? nullptr : &*found;
}

// Only the empty id can qualify, and it does so as long as the registry still has at least one
// shared battery camera to be reached through the gateway record.
bool KRConnectionManager::isTheSuperDevOfCurrentBcam(const std::string& cameraId) const {
  if (!cameraId.empty()) return false;
  for (const auto& id : model::CamerasManager::sharedInstance().devicesArray()) {
    if (CameraInfoBridge::isBatteryCam(id) && connectionDeviceIsShared(id)) return true;
  }
  return false;
}

// Brings the list in line with the registry: records of cameras still present are kept with their
// status and counters, vanished ones are erased, and new ones get a fresh serial. The gateway
// record is not in the registry, so it needs its own test to survive.
void KRConnectionManager::loadCameras() {
  const std::vector<std::string> devices = model::CamerasManager::sharedInstance().devicesArray();
  std::vector<std::string> removed;
  // Decided before taking the lock: the registry has a lock of its own.
  const bool keepGateway = isTheSuperDevOfCurrentBcam("");
  {
    std::lock_guard lock(mutex_);
    std::erase_if(cameraList_, [&](const CameraConnectionModel& m) {
      if (std::find(devices.begin(), devices.end(), m.cameraID) != devices.end()) return false;
      if (m.cameraID.empty() && m.isSharedBatteryGateway && keepGateway) return false;
      removed.push_back(m.cameraID);
      return true;
    });
    for (const auto& id : devices) {
      if (findLocked(id) != nullptr) continue;
      CameraConnectionModel record;
      record.cameraID = id;
      record.serial = nextSerial_++;
      cameraList_.push_back(std::move(record));
    }
  }
  for (const auto& id : removed) {
    if (id.empty()) continue;
    // The record is already erased when this close runs, so unless the camera has been added again
    // the resulting status event finds nothing to update and starts no retry.
    platform::mainQueue().asyncAfter(kRemovedCloseDelay, [this, id] { disConnectedWithCamID(id); });
  }
}

// Chooses the record to connect and then leaves the rest to connectStep. A camera held by the
// manual flag, an empty id or an unknown camera ends here. Type "3" cameras are reached through
// the record with the empty id, and a type 4 camera goes on only if its reconnect flag is already
// on.
void KRConnectionManager::connectWithCameraID(const std::string& cameraId) {
  {
    std::lock_guard lock(mutex_);
    if (!manualFlag_.empty() && manualFlag_ == cameraId) return;
    if (cameraId.empty() || findLocked(cameraId) == nullptr) return;
  }
  // Read before taking the lock: the registry has a lock of its own.
  const int type = CameraInfoBridge::CameraType(cameraId);
  std::string target = cameraId;
  {
    std::lock_guard lock(mutex_);
    auto* record = findLocked(cameraId);
    if (record == nullptr) return;
    // Any connect request switches automatic reconnection on again, even after DisconnectAllcam
    // turned it off; a delayed retry must therefore check the flag before it calls this method.
    if (type != 4) record->autoReconnectEnable = true;
  }
  if (facade().cameraType(cameraId) == "3") {
    const bool shared = connectionDeviceIsShared(cameraId);
    std::lock_guard lock(mutex_);
    auto* gateway = findLocked("");
    if (shared && gateway == nullptr) {
      CameraConnectionModel record;
      record.serial = nextSerial_++;
      cameraList_.push_back(std::move(record));
      // The push may move the whole vector, so the pointer is taken from the new last element and
      // not from an earlier lookup.
      gateway = &cameraList_.back();
    }
    if (gateway == nullptr) return;
    if (shared) {
      gateway->isSharedBatteryGateway = true;
      // The gateway record has no camera id of its own; it remembers the camera it serves, whose
      // online state and server list connectStep uses. The latest shared camera asked for replaces
      // the one before.
      gateway->subDevID = cameraId;
    }
    target.clear();
  } else if (type == 4) {
    bool autoReconnect = false;
    {
      std::lock_guard lock(mutex_);
      auto* record = findLocked(cameraId);
      if (record == nullptr) return;
      autoReconnect = record->autoReconnectEnable;
      if (!autoReconnect) record->autoReconnectEnable = false;
    }
    if (!autoReconnect) {
      // A doorbell is only handed its server list.
      connectionManager_.setSvervInfo(cameraId, facade().getP2PServerUrl(cameraId).value_or(""));
      return;
    }
  }
  connectStep(target);
}

// Works on a copy of the status, because the facade is asked without the lock; startConnect looks
// the record up again.
void KRConnectionManager::connectStep(const std::string& recordId) {
  std::unique_lock lock(mutex_);
  auto* record = findLocked(recordId);
  if (record == nullptr) return;
  if (record->isSharedBatteryGateway && recordId.empty()) {
    const std::string sub = record->subDevID;
    const int status = record->status;
    lock.unlock();
    if (cameraIsOnline(sub) && status != CameraConnectionStatusConnecting &&
        status != CameraConnectionStatusConnected) {
      startConnect(recordId, recordId, sub);
    }
    return;
  }
  const int status = record->status;
  lock.unlock();
  if (cameraIsShareDeleted(recordId)) return;
  if (status == CameraConnectionStatusConnected) {
    // Sub-devices have no connection of their own here, so asking for an already connected gateway
    // repeats the connected event for each of them and brings their records up to date.
    if (facade().cameraType(recordId) == "8") {
      for (const auto& sub : facade().GateWaySubDevices(recordId))
        handleConnectState(E_CONN_STATUS_CONNECTED, sub);
    }
    return;
  }
  // An attempt under way is left alone, so several retries for one camera do not start several
  // connects; the attempt's own deadline ends it if no answer comes.
  if (status == CameraConnectionStatusConnecting) return;
  int newStatus = 0;
  // Code 8 would fail the online test as well; asking for it first is what gives a hibernating
  // camera Failed rather than Offline. Neither case starts a connect or a retry.
  if (cameraIsHibernate(recordId)) {
    newStatus = CameraConnectionStatusFailed;
  } else if (cameraIsOnline(recordId)) {
    startConnect(recordId, recordId, recordId);
    return;
  } else {
    newStatus = CameraConnectionStatusOffline;
  }
  {
    std::lock_guard relock(mutex_);
    if (auto* again = findLocked(recordId)) again->status = newStatus;
  }
  post(kShouldUpdateOnlineStatusKey, recordId);
}

// Marks the record as connecting, numbers the attempt, arms its deadline and then hands the
// connect to a background queue. recordId names the record, deviceId goes to the SDK, and serverOf
// is the camera whose server list is used; for the gateway record the first two are empty and the
// last is its sub-device.
void KRConnectionManager::startConnect(const std::string& recordId, const std::string& deviceId,
                                       const std::string& serverOf) {
  uint64_t serial = 0;
  uint64_t attempt = 0;
  std::chrono::milliseconds deadline{};
  {
    std::lock_guard lock(mutex_);
    auto* record = findLocked(recordId);
    if (record == nullptr) return;
    record->status = CameraConnectionStatusConnecting;
    record->attempt += 1;
    serial = record->serial;
    attempt = record->attempt;
    deadline = connectDeadline_;
  }
  platform::mainQueue().asyncAfter(
      deadline, [this, serial, attempt] { connectDeadlinePassed(serial, attempt); });
  platform::globalQueue(platform::QueuePriority::High)
      .async([this, deviceId, serverOf, serial, attempt] {
        const std::string servers = facade().getP2PServerUrl(serverOf).value_or("");
        connectionManager_.connectWithDeviceId(
            deviceId, servers, [this, serial, attempt](const std::function<void()>& connect) {
              // Holding the gate from the check to the end of the call keeps resetConnection from
              // slipping in between: it either runs first, and the changed attempt number stops
              // this connect, or runs afterwards and closes it.
              std::lock_guard gate(connectGate_);
              {
                // This lock covers only the check. It is released before connect(), so that a
                // status reported during the call can take it in handleConnectState.
                std::lock_guard lock(mutex_);
                const auto* record = findSerialLocked(serial);
                if (record == nullptr || record->attempt != attempt ||
                    record->status != CameraConnectionStatusConnecting) {
                  return false;
                }
              }
              connect();
              return true;
            });
      });
}

// Does nothing if the camera answered or a newer attempt began. For example, attempt 3 still
// connecting becomes not connected with number 4, so a gate call that still carries 3 returns
// false.
void KRConnectionManager::connectDeadlinePassed(uint64_t serial, uint64_t attempt) {
  std::string id;
  bool retry = false;
  {
    std::lock_guard lock(mutex_);
    auto* record = findSerialLocked(serial);
    if (record == nullptr || record->attempt != attempt ||
        record->status != CameraConnectionStatusConnecting)
      return;
    record->status = CameraConnectionStatusNotConnected;
    record->attempt += 1;  // a late completion of this attempt no longer counts as wanted
    id = record->cameraID;
    retry = record->autoReconnectEnable;
  }
  platform::log::warning(kTag, "connect of ", id,
                         " reported nothing in time; marked not connected");
  disConnectedWithCamID(id);
  post(kShouldUpdateOnlineStatusKey, id);
  if (retry) post(kReconnectionKey, id);
}

// Each call counts one more failure, which lengthens or shortens the wait only as the policy says;
// handleConnectState sets the count back to 0 on success. Nothing happens for an unknown camera or
// one with the flag off.
void KRConnectionManager::scheduleReconnect(const std::string& cameraId) {
  uint64_t serial = 0;
  std::chrono::milliseconds delay{};
  {
    std::lock_guard lock(mutex_);
    auto* record = findLocked(cameraId);
    if (record == nullptr || !record->autoReconnectEnable) return;
    record->failures += 1;
    serial = record->serial;
    delay = reconnectDelay(policy_, record->failures, jitterDraw());
  }
  platform::log::info(kTag, "reconnect of ", cameraId, " in ", delay.count(), " ms");
  platform::mainQueue().asyncAfter(delay, [this, serial, cameraId] {
    {
      std::lock_guard lock(mutex_);
      const auto* record = findSerialLocked(serial);
      // Removed from the account, signed out or switched off meanwhile.
      if (record == nullptr || !record->autoReconnectEnable) return;
    }
    connectWithCameraID(cameraId);
  });
}

std::optional<CameraConnectionModel> KRConnectionManager::modelFoeCameraID(
    const std::string& cameraId) const {
  std::lock_guard lock(mutex_);
  const auto* record = findLocked(cameraId);
  if (record == nullptr) return std::nullopt;
  return *record;
}

// Returns None for an unknown camera, so callers cannot mistake it for one that is merely
// disconnected. The value is a snapshot and may be outdated as soon as the lock is released.
int KRConnectionManager::statusForCamera(const std::string& cameraId) const {
  std::lock_guard lock(mutex_);
  const auto* record = findLocked(cameraId);
  return record == nullptr ? CameraConnectionStatusNone : record->status;
}

std::vector<CameraConnectionModel> KRConnectionManager::cameraList() const {
  std::lock_guard lock(mutex_);
  return cameraList_;
}

void KRConnectionManager::addMsgObserver(const ObserverOwner& observer, MsgBlock callback) {
  blockMsgTable_.add(observer, std::move(callback));
}

void KRConnectionManager::addAVObserver(const ObserverOwner& observer, AVBlock callback) {
  blockAVTable_.add(observer, std::move(callback));
}

void KRConnectionManager::removeDataCallBack(const ObserverOwner& observer) {
  removeAVObserver(observer);
  removeObserverMsg(observer);
}

void KRConnectionManager::removeAVObserver(const ObserverOwner& observer) {
  blockAVTable_.remove(observer);
}
void KRConnectionManager::removeObserverMsg(const ObserverOwner& observer) {
  blockMsgTable_.remove(observer);
}
bool KRConnectionManager::hasAVObserver(const ObserverOwner& observer) const {
  return blockAVTable_.contains(observer);
}

// A command for an unknown or unconnected camera is dropped silently: nothing is queued for later
// and the caller gets no error.
bool KRConnectionManager::passesWhenConnected(const std::string& cameraId) const {
  return statusForCamera(cameraId) == CameraConnectionStatusConnected;
}

void KRConnectionManager::playPrivateStreamWithCameraID_resution(const std::string& cameraId,
                                                                 const std::string& resolution) {
  if (!passesWhenConnected(cameraId)) return;
  int value = -1;
  if (!resolution.empty()) {
    // std::stoi reads leading digits, so "720p" gives 720. Text without a number, or a number too
    // large for int, throws and leaves -1, as does an empty string.
    try {
      value = std::stoi(resolution);
    } catch (const std::exception&) {
      value = -1;
    }
  }
  connectionManager_.playVideoDeviceId(cameraId, value);
}

void KRConnectionManager::stopPlayPrivateStreamWithCameraID(const std::string& cameraId) {
  if (passesWhenConnected(cameraId)) connectionManager_.stopPlayVideoDeviceId(cameraId);
}

void KRConnectionManager::startAudio(const std::string& cameraId) {
  if (passesWhenConnected(cameraId)) connectionManager_.startPlayAudioWithDeviceId(cameraId);
}

void KRConnectionManager::stopAudio(const std::string& cameraId) {
  if (passesWhenConnected(cameraId)) connectionManager_.stopPlayAudioWithDeviceId(cameraId);
}

// Unlike the play and audio commands, this one is sent whatever the connection status is, and
// unreadable or empty text becomes quality 0.
void KRConnectionManager::changeResolution_Quilt(const std::string& cameraId,
                                                 const std::string& quality) {
  int value = 0;
  try {
    value = std::stoi(quality);
  } catch (const std::exception&) {
    value = 0;
  }
  connectionManager_.changeVideoWithCameraID(cameraId, value);
}

void KRConnectionManager::DisconnectAllcam() {
  std::vector<std::string> toClose;
  {
    std::lock_guard lock(mutex_);
    for (auto& record : cameraList_) {
      // The flag goes off for all records before the first close, so the disconnect events that
      // follow read it as false and post no reconnect.
      record.autoReconnectEnable = false;
      if (record.status != CameraConnectionStatusDisconnected) toClose.push_back(record.cameraID);
    }
  }
  for (const auto& id : toClose) disConnectedWithCamID(id);
}

// Takes only records whose status is exactly Disconnected; failed, offline and never connected
// cameras are left out, whereas reConnection tries every record.
void KRConnectionManager::connctAllCAm() {
  std::vector<std::string> toConnect;
  {
    std::lock_guard lock(mutex_);
    for (const auto& record : cameraList_) {
      if (record.status == CameraConnectionStatusDisconnected) toConnect.push_back(record.cameraID);
    }
  }
  for (const auto& id : toConnect) connectWithCameraID(id);
}

// The ids are copied first because connectWithCameraID takes mutex_ itself and may add the gateway
// record, which would disturb a loop over the list.
void KRConnectionManager::reConnection() {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(mutex_);
    for (const auto& record : cameraList_) ids.push_back(record.cameraID);
  }
  for (const auto& id : ids) connectWithCameraID(id);
}

// Sessions on the old network are closed first and everything is tried again after a pause. The
// later connects also restore the reconnect flag that the closing turned off, except for type 4.
void KRConnectionManager::networkChangeAction() {
  DisconnectAllcam();
  platform::mainQueue().asyncAfter(kReconnectAllDelay, [this] { reConnection(); });
}

void KRConnectionManager::autoReconnected(const std::string& cameraId) {
  platform::mainQueue().asyncAfter(kReconnectAllDelay,
                                   [this, cameraId] { connectWithCameraID(cameraId); });
}

// Returns whether the record exists, which the two battery methods below use to skip unknown
// cameras.
bool KRConnectionManager::setAutoReconnect(const std::string& cameraId, bool on) {
  std::lock_guard lock(mutex_);
  auto* record = findLocked(cameraId);
  if (record != nullptr) record->autoReconnectEnable = on;
  return record != nullptr;
}

// Goes straight to the camera's own record, so neither the manual flag nor the detour through the
// gateway record in connectWithCameraID applies.
void KRConnectionManager::batterySingleConnectWithCmaeraId(const std::string& cameraId) {
  if (setAutoReconnect(cameraId, true)) connectStep(cameraId);
}

void KRConnectionManager::batterySingleDisconenct(const std::string& cameraId) {
  // The flag is cleared before the close, so the disconnect event does not bring the camera back.
  if (setAutoReconnect(cameraId, false)) disConnectedWithCamID(cameraId);
}

// Blocks connectWithCameraID for this one camera for a limited time. There is a single slot, so a
// second camera replaces the first, and the first one's timer then finds another id and leaves it
// in place.
void KRConnectionManager::tempFlagTrigleCameraID(const std::string& cameraId) {
  {
    std::lock_guard lock(mutex_);
    manualFlag_ = cameraId;
  }
  platform::mainQueue().asyncAfter(kManualFlagTime, [this, cameraId] {
    std::lock_guard lock(mutex_);
    if (manualFlag_ == cameraId) manualFlag_.clear();
  });
}

void KRConnectionManager::setNetworkChange(bool changed) {
  std::lock_guard lock(mutex_);
  networkChange_ = changed;
}

void KRConnectionManager::resetConnection() {
  // Waits for an SDK connect call in progress and holds back new ones. The gate's own check takes
  // the two locks in this same order; reversing it in one place could deadlock.
  std::lock_guard gate(connectGate_);
  std::vector<std::string> ids;
  {
    std::lock_guard lock(mutex_);
    for (auto& record : cameraList_) {
      record.type = 4;
      record.autoReconnectEnable = false;
      record.attempt += 1;  // connects still under way are no longer wanted
      ids.push_back(record.cameraID);
    }
  }
  // The SDK reports the close of a live session (6) before returning; the
  // reset's own status is set afterwards, so it is the one that stays.
  for (const auto& id : ids) disConnectedWithCamID(id);
  std::lock_guard lock(mutex_);
  for (auto& record : cameraList_) record.status = CameraConnectionStatusNotConnected;
}

// The reset must come before the list is cleared, since it takes the ids to close from there. With
// the records gone, timers still pending find no serial and end without effect.
void KRConnectionManager::Clean() {
  resetConnection();
  {
    std::lock_guard lock(mutex_);
    cameraList_.clear();
  }
  blockMsgTable_.clear();
  blockAVTable_.clear();
}

// Closes the session but changes no record; the status follows from the event the SDK reports.
// Call it without mutex_, because that event can arrive before this returns and handleConnectState
// needs the lock.
void KRConnectionManager::disConnectedWithCamID(const std::string& cameraId) {
  if (cameraId.empty()) return;
  connectionManager_.disConnectWithDeviceID(cameraId);
}

// The counterpart of disConnectedWithCamID: it changes the status only and closes nothing.
void KRConnectionManager::disConnectRecord(const std::string& cameraId) {
  std::lock_guard lock(mutex_);
  if (auto* record = findLocked(cameraId)) record->status = CameraConnectionStatusNotConnected;
}

void KRConnectionManager::updateLocalPlayUrl_isInLAN_localUrl(const std::string& cameraId,
                                                              bool isInLAN,
                                                              const std::string& localUrl) {
  {
    std::lock_guard lock(mutex_);
    auto* record = findLocked(cameraId);
    if (record == nullptr) return;
    record->playUrl = localUrl;
    record->isInLAN = isInLAN;
  }
  // The connected status itself comes only from the camera's answer.
  if (isInLAN) post(kShouldUpdateOnlineStatusKey, cameraId);
}

const char* KRConnectionManager::connectStatus(int status) {
  switch (status) {
    case E_CONN_STATUS_UNKNOWN:
      return "E_CONN_STATUS_UNKNOWN";
    case E_CONN_STATUS_CONNECTING:
      return "E_CONN_STATUS_CONNECTING";
    case E_CONN_STATUS_WRONG_TOKEN:
      return "E_CONN_STATUS_WRONG_TOKEN";
    case E_CONN_STATUS_EXCEED_MAX_USER:
      return "E_CONN_STATUS_EXCEED_MAX_USER";
    case E_CONN_STATUS_OFFLINE:
      return "E_CONN_STATUS_OFFLINE";
    case E_CONN_STATUS_TIMEOUT:
      return "E_CONN_STATUS_TIMEOUT";
    case E_CONN_STATUS_DISCONNECT:
      return "E_CONN_STATUS_DISCONNECT";
    case E_CONN_STATUS_CONNECTED:
      return "E_CONN_STATUS_CONNECTED";
    default:
      return "unknown";
  }
}

// Takes effect from the next scheduled retry; timers already running keep the delay they were
// given.
void KRConnectionManager::setReconnectPolicy(ReconnectPolicy policy) {
  std::lock_guard lock(mutex_);
  policy_ = policy;
}

// Applies to attempts started afterwards, since startConnect copies the value when it arms the
// timer.
void KRConnectionManager::setConnectDeadline(std::chrono::milliseconds deadline) {
  std::lock_guard lock(mutex_);
  connectDeadline_ = deadline;
}

void KRConnectionManager::post(const char* name, const std::string& cameraId) {
  platform::NotificationCenter::defaultCenter().post(name, std::any(cameraId));
}

// Updates the record under the lock but only notes what is to be posted, because the handlers of
// those notifications take mutex_ themselves. The event is then passed on to sub-devices by
// recursion, so each has its own status, flag and failure count.
void KRConnectionManager::handleConnectState(int32_t event, const std::string& cameraId) {
  bool reconnect = false;
  bool disconnect = false;
  bool gatewayRecord = false;
  std::string subDevID;
  {
    std::lock_guard lock(mutex_);
    auto* record = findLocked(cameraId);
    if (record == nullptr) return;
    gatewayRecord = record->isSharedBatteryGateway && cameraId.empty();
    subDevID = record->subDevID;
    if (event == E_CONN_STATUS_CONNECTING) {
      record->status = CameraConnectionStatusConnecting;
    } else if (event == E_CONN_STATUS_CONNECTED) {
      record->status = CameraConnectionStatusConnected;
      record->failures = 0;  // the back-off starts again from its first step
    } else {
      // Every event other than connecting and connected asks for a retry if the flag is on,
      // including codes the switch does not know, which leave the status unchanged.
      reconnect = record->autoReconnectEnable;
      switch (event) {
        // This is the one failure listed here that does not ask for a close. A wrong token, by
        // contrast, gives Failed and a close, plus a retry if the flag is on.
        case E_CONN_STATUS_UNKNOWN:
          record->status = CameraConnectionStatusFailed;
          break;
        case E_CONN_STATUS_WRONG_TOKEN:
        case E_CONN_STATUS_EXCEED_MAX_USER:
        case E_CONN_STATUS_TIMEOUT:
          record->status = CameraConnectionStatusFailed;
          disconnect = true;
          break;
        case E_CONN_STATUS_OFFLINE:
          record->status = CameraConnectionStatusOffline;
          disconnect = true;
          break;
        case E_CONN_STATUS_DISCONNECT:
          record->status = CameraConnectionStatusDisconnected;
          disconnect = true;
          break;
        default:
          break;
      }
    }
  }
  platform::log::info(kTag, "camera ", cameraId, ": ", connectStatus(event));
  if (reconnect) post(kReconnectionKey, cameraId);
  if (disconnect) post(kDisconnectionKey, cameraId);
  if (cameraId.empty() && !gatewayRecord) return;
  if (gatewayRecord || facade().cameraType(cameraId) != "3") {
    if (gatewayRecord) {
      // The sub-device's record is updated before its notification goes out, so a listener that
      // asks for the status sees the new one. If its flag is on, its retry leads
      // connectWithCameraID back to the gateway record.
      handleConnectState(event, subDevID);
      post(kShouldUpdateOnlineStatusKey, subDevID);
    } else {
      post(kShouldUpdateOnlineStatusKey, cameraId);
    }
  }
  if (!cameraId.empty() && facade().cameraType(cameraId) == "8") {
    for (const auto& sub : facade().GateWaySubDevices(cameraId)) handleConnectState(event, sub);
  }
}

void KRConnectionManager::handlePlayStatus(const uint8_t* msg, uint32_t size,
                                           const std::string& cameraId) {
  const auto resp = readVideoStartResp({msg, size});
  // A payload that cannot be read and a refused start are treated alike: the record stays as it
  // was.
  if (!resp || resp->result != 0) return;
  std::lock_guard lock(mutex_);
  if (auto* record = findLocked(cameraId)) record->isPlaying = true;
}

void KRConnectionManager::JMReceiveMsgDataWithSN(const char* did, uint32_t msgType,
                                                 const uint8_t* msg, uint32_t msgSize,
                                                 const char* subDevId, uint32_t subDevIndex) {
  // A null id becomes the empty id, so such a status message reaches the gateway record if there
  // is one.
  const std::string id = did != nullptr ? did : "";
  if (msgType == E_MSG_CONN_STATUS) {
    if (const auto event = readConnStatus({msg, msgSize})) handleConnectState(*event, id);
  } else if (msgType == E_MSG_VIDEO_START_RESP) {
    handlePlayStatus(msg, msgSize, id);
  }
  // Observers are told last, so one that asks for the camera's status during its callback already
  // sees the effect of this message. They get every message type, including the two handled above.
  blockMsgTable_.deliver(did, msgType, msg, msgSize, subDevId, subDevIndex);
}

void KRConnectionManager::JMReceiveAVDataWithSN(const char* did, const uint8_t* data,
                                                uint32_t dataSize) {
  blockAVTable_.deliver(did, data, dataSize);
}

}  // namespace camclient::session
