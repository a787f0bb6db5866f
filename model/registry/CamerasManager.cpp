/*
 * Keeps the device ids in ordered lists and their records in a map, all behind one mutex that the
 * records share. Public methods take the lock once and work through the helpers ending in Locked,
 * which expect it to be held; calling a public method of the registry or of one of its records
 * from inside would deadlock. A refresh first replaces the device list, then copies gateway
 * addresses into the children's summaries, which must be stored by then, and applies the readiness
 * rule to the result.
 */
#include "model/registry/CamerasManager.h"

#include <algorithm>

namespace camclient::model {

namespace {

// Removes one occurrence and keeps the order of the rest; an id that is not in the list changes
// nothing.
void eraseFirst(std::vector<std::string>& list, std::string_view id) {
  const auto it = std::find(list.begin(), list.end(), id);
  if (it != list.end()) list.erase(it);
}

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

CamerasManager& CamerasManager::sharedInstance() {
  static CamerasManager instance;
  return instance;
}

CamerasManager::CamerasManager() : mutex_(std::make_shared<std::mutex>()) {}

// The member pointer selects the list, so the five getters share one locked copy. The caller's
// copy does not follow later changes.
std::vector<std::string> CamerasManager::readList(const List CamerasManager::*list) const {
  std::lock_guard lock(*mutex_);
  return this->*list;
}

void CamerasManager::writeList(List CamerasManager::*list, List ids) {
  std::lock_guard lock(*mutex_);
  this->*list = std::move(ids);
}

std::vector<std::string> CamerasManager::camerasArray() const {
  return readList(&CamerasManager::camerasArray_);
}
void CamerasManager::setCamerasArray(List ids) {
  writeList(&CamerasManager::camerasArray_, std::move(ids));
}
std::vector<std::string> CamerasManager::gatewayArray() const {
  return readList(&CamerasManager::gatewayArray_);
}
void CamerasManager::setGatewayArray(List ids) {
  writeList(&CamerasManager::gatewayArray_, std::move(ids));
}
std::vector<std::string> CamerasManager::devicesArray() const {
  return readList(&CamerasManager::devicesArray_);
}
void CamerasManager::setDevicesArray(List ids) {
  writeList(&CamerasManager::devicesArray_, std::move(ids));
}
std::vector<std::string> CamerasManager::hostCamerasArray() const {
  return readList(&CamerasManager::hostCamerasArray_);
}
void CamerasManager::setHostCamerasArray(List ids) {
  writeList(&CamerasManager::hostCamerasArray_, std::move(ids));
}
std::vector<std::string> CamerasManager::sharedCamerasArray() const {
  return readList(&CamerasManager::sharedCamerasArray_);
}
void CamerasManager::setSharedCamerasArray(List ids) {
  writeList(&CamerasManager::sharedCamerasArray_, std::move(ids));
}

std::map<std::string, CameraInfomationRef> CamerasManager::cameraInfomationDic() const {
  std::lock_guard lock(*mutex_);
  // The stored map has a transparent comparator and so a different type from the returned one,
  // which is why it is copied by range. Only the pointers are copied.
  return {cameraInfomationDic_.begin(), cameraInfomationDic_.end()};
}

bool CamerasManager::setNickname() const {
  std::lock_guard lock(*mutex_);
  return setNickname_;
}

void CamerasManager::setSetNickname(bool value) {
  std::lock_guard lock(*mutex_);
  setNickname_ = value;
}

// The caller must hold *mutex_. An unknown id is inserted with an empty record, so even a plain
// lookup can grow the map; the id lists are not touched.
CameraInfomationRef CamerasManager::recordLocked(std::string_view deviceId) {
  const auto it = cameraInfomationDic_.find(deviceId);
  if (it != cameraInfomationDic_.end()) return it->second;
  // Passing the registry's mutex puts the record's own accessors under the same lock as the lists
  // and the map.
  auto record = std::make_shared<CameraInfomation>(mutex_);
  cameraInfomationDic_.emplace(std::string(deviceId), record);
  return record;
}

CameraInfomationRef CamerasManager::cameraInfomation(std::string_view deviceId) {
  std::lock_guard lock(*mutex_);
  return recordLocked(deviceId);
}

std::shared_ptr<const CameraSummaryModel> CamerasManager::cameraSummary(std::string_view deviceId) {
  return recordField(deviceId, &CameraInfomation::Fields::summary);
}

std::shared_ptr<const DevGeneralModel> CamerasManager::devGeneralInfo(std::string_view deviceId) {
  return recordField(deviceId, &CameraInfomation::Fields::devGeneral);
}

std::shared_ptr<const ConDeviceModel> CamerasManager::conDeviceInfo(std::string_view deviceId) {
  return recordField(deviceId, &CameraInfomation::Fields::conDevice);
}

std::shared_ptr<const CameraModel> CamerasManager::cameraInfo(std::string_view deviceId) {
  return recordField(deviceId, &CameraInfomation::Fields::camera);
}

std::shared_ptr<const UserInviteModel> CamerasManager::userInvite(std::string_view deviceId) {
  return recordField(deviceId, &CameraInfomation::Fields::userInvite);
}

std::vector<std::string> CamerasManager::removeDeviceId(std::string_view deviceId) {
  std::lock_guard lock(*mutex_);
  // The record goes only when devicesArray_ holds the id; a record made by a mere lookup stays in
  // the map.
  if (contains(devicesArray_, deviceId)) {
    eraseFirst(devicesArray_, deviceId);
    if (const auto it = cameraInfomationDic_.find(deviceId); it != cameraInfomationDic_.end()) {
      // This drops the registry's reference only. A reader still holding the record can go on
      // using it, as the record also shares ownership of the mutex.
      cameraInfomationDic_.erase(it);
    }
  }
  eraseFirst(camerasArray_, deviceId);
  eraseFirst(hostCamerasArray_, deviceId);
  eraseFirst(sharedCamerasArray_, deviceId);
  eraseFirst(gatewayArray_, deviceId);
  return devicesArray_;
}

// Appends without looking for duplicates, so filing the same id twice lists it twice. The caller
// must hold *mutex_ and should have stored the record's conDevice first, since ownership is read
// from there. For example, a Camera whose entry is Shared lands in camerasArray_ and
// sharedCamerasArray_, a Gateway in gatewayArray_ alone.
void CamerasManager::classifyLocked(const std::string& deviceId, ConDeviceType type) {
  switch (type) {
    case ConDeviceType::Gateway:
      gatewayArray_.push_back(deviceId);
      return;
    // These kinds go into none of the kind lists; after a refresh their ids are found in
    // devicesArray_ only.
    case ConDeviceType::Lock:
    case ConDeviceType::BatteryCamera:
    case ConDeviceType::Doorbell:
      return;
    case ConDeviceType::Camera:
      break;
  }
  camerasArray_.push_back(deviceId);
  const auto entry = recordLocked(deviceId)->fields_.conDevice;
  // Without a list entry the ownership is unknown, so the id stays in camerasArray_ alone.
  if (!entry) return;
  switch (entry->conAcountType()) {
    case ConAcountType::Bound:
      hostCamerasArray_.push_back(deviceId);
      break;
    case ConAcountType::Shared:
      sharedCamerasArray_.push_back(deviceId);
      break;
    // A child device is neither host nor shared, but is already in camerasArray_.
    case ConAcountType::ChildDevice:
      break;
  }
}

void CamerasManager::classifyDevice(std::string_view deviceId, ConDeviceType type) {
  std::lock_guard lock(*mutex_);
  classifyLocked(std::string(deviceId), type);
}

void CamerasManager::clearAccountCameras() {
  std::lock_guard lock(*mutex_);
  camerasArray_.clear();
  hostCamerasArray_.clear();
  sharedCamerasArray_.clear();
  devicesArray_.clear();
  gatewayArray_.clear();
  cameraInfomationDic_.clear();
}

void CamerasManager::replaceDeviceList(const DevicesModel* answer) {
  std::lock_guard lock(*mutex_);
  // The record map is kept, so a summary or configuration stored earlier survives the new list, as
  // do records of ids no longer listed.
  devicesArray_.clear();
  camerasArray_.clear();
  hostCamerasArray_.clear();
  sharedCamerasArray_.clear();
  gatewayArray_.clear();
  if (!answer) return;
  if (answer->conDevices) {
    for (const auto& entry : *answer->conDevices) {
      if (!entry || !entry->deviceId) continue;
      const std::string& id = *entry->deviceId;
      if (contains(devicesArray_, id)) continue;  // a repeat: the first entry wins
      devicesArray_.push_back(id);
      // Stored before classifying, because classifyLocked reads the account type from this entry.
      recordLocked(id)->fields_.conDevice = entry;
      classifyLocked(id, entry->conDeviceType());
    }
  }
  // Here and for the invitations below, a later entry of a repeated id overwrites the earlier one.
  // An id missing from the device entries gets a record but is in no list.
  if (answer->devGenerals) {
    for (const auto& entry : *answer->devGenerals) {
      if (entry && entry->deviceId) recordLocked(*entry->deviceId)->fields_.devGeneral = entry;
    }
  }
  if (answer->invites) {
    for (const auto& entry : *answer->invites) {
      if (entry && entry->deviceId) recordLocked(*entry->deviceId)->fields_.userInvite = entry;
    }
  }
}

void CamerasManager::copyGatewayAddressesToChildren() {
  std::lock_guard lock(*mutex_);
  for (const auto& gatewayId : gatewayArray_) {
    const auto gateway = recordLocked(gatewayId);
    const auto general = gateway->fields_.devGeneral;
    // A gateway without general data or children is skipped, leaving the summaries as they are.
    if (!general || !general->slaves || general->slaves->empty()) continue;
    const auto gatewaySummary = gateway->fields_.summary;
    for (const auto& childId : *general->slaves) {
      const auto child = recordLocked(childId);
      // There is no id or P2P server data to keep for such a child, so no summary is made up from
      // the gateway's addresses.
      if (!child->fields_.summary) continue;
      // A new summary rather than a change of the stored one: readers on
      // other threads may be holding it.
      auto merged = std::make_shared<CameraSummaryModel>(*child->fields_.summary);
      // When the gateway has no summary, the seven addresses are taken from a default-constructed
      // model, so the child's earlier ones are overwritten rather than kept.
      const CameraSummaryModel none;
      const CameraSummaryModel& from = gatewaySummary ? *gatewaySummary : none;
      merged->cloudStorUrl = from.cloudStorUrl;
      merged->devCloudStorUrl = from.devCloudStorUrl;
      merged->devEmcUrl = from.devEmcUrl;
      merged->devGatewayUrl = from.devGatewayUrl;
      merged->emcUrl = from.emcUrl;
      merged->gatewayUrl = from.gatewayUrl;
      merged->tunnelUrl = from.tunnelUrl;
      child->fields_.summary = std::move(merged);
    }
  }
}

void CamerasManager::applyReadinessRule(const std::vector<std::string>& deviceIds) {
  std::lock_guard lock(*mutex_);
  // Uses the Locked variant because each record shares the mutex held here. An id without a record
  // gets an empty one, which ends as DeviceStateIncomplete.
  for (const auto& id : deviceIds) recordLocked(id)->applyReadinessLocked();
}

}  // namespace camclient::model
