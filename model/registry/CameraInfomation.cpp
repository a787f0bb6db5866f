/*
 * Holds one device's data and hands out each field as a copy taken under the record's mutex. The
 * accessors go through read and write, which lock for a single field, so two calls in a row may
 * see values from before and after a write. The mutex is not recursive: code that already holds
 * it, such as the registry sharing it, must use fields_ or applyReadinessLocked rather than the
 * public methods.
 */
#include "model/registry/CameraInfomation.h"

namespace camclient::model {

// Delegates with a fresh mutex, so a standalone record never waits on the registry's lock.
CameraInfomation::CameraInfomation() : CameraInfomation(std::make_shared<std::mutex>()) {}

CameraInfomation::CameraInfomation(std::shared_ptr<std::mutex> sharedMutex)
    : mutex_(std::move(sharedMutex)) {}

std::shared_ptr<const CameraSummaryModel> CameraInfomation::summary() const {
  return read(&Fields::summary);
}
void CameraInfomation::setSummary(std::shared_ptr<const CameraSummaryModel> value) {
  write(&Fields::summary, std::move(value));
}

std::shared_ptr<const CameraModel> CameraInfomation::camera() const {
  return read(&Fields::camera);
}
void CameraInfomation::setCamera(std::shared_ptr<const CameraModel> value) {
  write(&Fields::camera, std::move(value));
}

std::shared_ptr<const ConDeviceModel> CameraInfomation::conDevice() const {
  return read(&Fields::conDevice);
}
void CameraInfomation::setConDevice(std::shared_ptr<const ConDeviceModel> value) {
  write(&Fields::conDevice, std::move(value));
}

std::shared_ptr<const DevGeneralModel> CameraInfomation::devGeneral() const {
  return read(&Fields::devGeneral);
}
void CameraInfomation::setDevGeneral(std::shared_ptr<const DevGeneralModel> value) {
  write(&Fields::devGeneral, std::move(value));
}

DeviceState CameraInfomation::state() const { return read(&Fields::state); }
void CameraInfomation::setState(DeviceState value) { write(&Fields::state, value); }

std::shared_ptr<const UserInviteModel> CameraInfomation::userInvite() const {
  return read(&Fields::userInvite);
}
void CameraInfomation::setUserInvite(std::shared_ptr<const UserInviteModel> value) {
  write(&Fields::userInvite, std::move(value));
}

bool CameraInfomation::setPushSetting() const { return read(&Fields::setPushSetting); }
void CameraInfomation::setSetPushSetting(bool value) { write(&Fields::setPushSetting, value); }

bool CameraInfomation::refreshSnapshot() const { return read(&Fields::refreshSnapshot); }
void CameraInfomation::setRefreshSnapshot(bool value) { write(&Fields::refreshSnapshot, value); }

ConDeviceType CameraInfomation::conDeviceType() const {
  // The lock ends when conDevice() returns; the copied pointer keeps the entry alive even if a
  // writer replaces it meanwhile.
  const auto entry = conDevice();
  return entry ? entry->conDeviceType() : ConDeviceType::Camera;
}

std::optional<std::string> CameraInfomation::devAliasName() const {
  const auto entry = conDevice();
  if (!entry) return std::nullopt;
  return entry->aliasName;
}

DeviceState CameraInfomation::applyReadinessRule() {
  std::lock_guard lock(*mutex_);
  return applyReadinessLocked();
}

// The caller must hold *mutex_. Storing a summary, camera or conDevice leaves the state as it was,
// so the rule has to run again afterwards.
DeviceState CameraInfomation::applyReadinessLocked() {
  const bool ready = fields_.summary && fields_.camera && fields_.conDevice;
  fields_.state = ready ? DeviceStateReady : DeviceStateIncomplete;
  return fields_.state;
}

}  // namespace camclient::model
