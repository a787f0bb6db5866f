#pragma once
// One device's record in the camera registry: the pieces the three cloud
// answers of a refresh deliver separately (device-list entry and general
// data, service addresses, configuration), the share invitations and the
// readiness state. The record holds no id; the registry's key is the id.
//
// Records are shared: every reader holds the same object. The refresh writes
// them on the main thread while the camera-session layer reads them from its
// connect work, so every field access takes a lock. A record made by the
// registry shares the registry's one mutex; a record built on its own has a
// mutex of its own. The models a record hands out are never changed after
// they are stored: a writer stores a new model instead.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "model/camera/CameraModels.h"
#include "model/device/DeviceListModels.h"
#include "model/registry/DeviceState.h"

namespace camclient::model {

class CamerasManager;

class CameraInfomation {
 public:
  CameraInfomation();
  explicit CameraInfomation(std::shared_ptr<std::mutex> sharedMutex);
  CameraInfomation(const CameraInfomation&) = delete;
  CameraInfomation& operator=(const CameraInfomation&) = delete;

  std::shared_ptr<const CameraSummaryModel> summary() const;
  void setSummary(std::shared_ptr<const CameraSummaryModel> value);

  std::shared_ptr<const CameraModel> camera() const;
  void setCamera(std::shared_ptr<const CameraModel> value);

  std::shared_ptr<const ConDeviceModel> conDevice() const;
  void setConDevice(std::shared_ptr<const ConDeviceModel> value);

  std::shared_ptr<const DevGeneralModel> devGeneral() const;
  void setDevGeneral(std::shared_ptr<const DevGeneralModel> value);

  DeviceState state() const;
  void setState(DeviceState value);

  std::shared_ptr<const UserInviteModel> userInvite() const;
  void setUserInvite(std::shared_ptr<const UserInviteModel> value);

  bool setPushSetting() const;
  void setSetPushSetting(bool value);

  bool refreshSnapshot() const;
  void setRefreshSnapshot(bool value);

  // The device-list entry's type; Camera without an entry.
  ConDeviceType conDeviceType() const;
  // The device-list entry's alias name; none without an entry or name.
  std::optional<std::string> devAliasName() const;

  // The readiness rule: Ready when summary, camera and conDevice are all
  // present, Incomplete otherwise. Gives the new state.
  DeviceState applyReadinessRule();

 private:
  friend class CamerasManager;

  struct Fields {
    std::shared_ptr<const CameraSummaryModel> summary;
    std::shared_ptr<const CameraModel> camera;
    std::shared_ptr<const ConDeviceModel> conDevice;
    std::shared_ptr<const DevGeneralModel> devGeneral;
    DeviceState state = DeviceStateUnknown;
    std::shared_ptr<const UserInviteModel> userInvite;
    bool setPushSetting = false;
    bool refreshSnapshot = false;
  };

  DeviceState applyReadinessLocked();

  template <class T>
  T read(T Fields::*field) const {
    std::lock_guard lock(*mutex_);
    return fields_.*field;
  }
  template <class T>
  void write(T Fields::*field, T value) {
    std::lock_guard lock(*mutex_);
    fields_.*field = std::move(value);
  }

  std::shared_ptr<std::mutex> mutex_;
  Fields fields_;  // guarded by *mutex_
};

using CameraInfomationRef = std::shared_ptr<CameraInfomation>;

}  // namespace camclient::model
