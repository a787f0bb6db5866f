#pragma once
// The process-wide, in-memory registry of the signed-in account's devices:
// one record per device id and the ids in five ordered lists by kind and
// ownership. Nothing of it is written to disk; it is rebuilt after every
// sign-in by the device-list refresh, which lives with the cloud client and
// fills the registry through the operations below.
//
// The refresh writes the registry on the main thread while the camera-session
// layer reads it (through the camera data facade) from background work, and
// a lookup of an unknown id inserts a record. One registry-wide mutex guards
// every operation, the lists, the map and the fields of every record the
// registry made; it is held for one lookup, insert or list update, never
// across a call into the cloud client or into a completion.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/registry/CameraInfomation.h"

namespace camclient::model {

class CamerasManager {
 public:
  // The single registry, made on first use.
  static CamerasManager& sharedInstance();

  CamerasManager();
  CamerasManager(const CamerasManager&) = delete;
  CamerasManager& operator=(const CamerasManager&) = delete;

  // The lists are copied in both directions.
  std::vector<std::string> camerasArray() const;
  void setCamerasArray(std::vector<std::string> ids);
  std::vector<std::string> gatewayArray() const;
  void setGatewayArray(std::vector<std::string> ids);
  std::vector<std::string> devicesArray() const;
  void setDevicesArray(std::vector<std::string> ids);
  std::vector<std::string> hostCamerasArray() const;
  void setHostCamerasArray(std::vector<std::string> ids);
  std::vector<std::string> sharedCamerasArray() const;
  void setSharedCamerasArray(std::vector<std::string> ids);
  // A snapshot of the map; the records themselves are shared.
  std::map<std::string, CameraInfomationRef> cameraInfomationDic() const;
  bool setNickname() const;
  void setSetNickname(bool value);

  // Lookups through the record of the id; each creates an empty record for
  // an id the map does not hold.
  std::shared_ptr<const CameraSummaryModel> cameraSummary(std::string_view deviceId);
  std::shared_ptr<const DevGeneralModel> devGeneralInfo(std::string_view deviceId);
  std::shared_ptr<const ConDeviceModel> conDeviceInfo(std::string_view deviceId);
  std::shared_ptr<const CameraModel> cameraInfo(std::string_view deviceId);
  std::shared_ptr<const UserInviteModel> userInvite(std::string_view deviceId);
  // The record of the id, never none.
  CameraInfomationRef cameraInfomation(std::string_view deviceId);

  // Removes the id from the lists (and its record when it is listed in
  // devicesArray); gives devicesArray afterwards.
  std::vector<std::string> removeDeviceId(std::string_view deviceId);
  // Files the id into the kind lists by its type and ownership.
  void classifyDevice(std::string_view deviceId, ConDeviceType type);
  // Sign-out: empties every list and the record map, so that nothing of the
  // previous account is seen by the next one.
  void clearAccountCameras();

  // The registry's share of the device-list refresh, each one operation
  // under the lock.

  // Rebuilds the five lists from a device-list answer (none: the lists end
  // empty) and stores each device's list entry, general data and share
  // invitations in its record. The first entry of a repeated id wins.
  void replaceDeviceList(const DevicesModel* answer);
  // Gives each child device listed by a gateway's general data the
  // gateway's service addresses, keeping the child's own id and P2P
  // servers; a child without a summary of its own gets none.
  void copyGatewayAddressesToChildren();
  // The readiness rule for the record of every id, in order.
  void applyReadinessRule(const std::vector<std::string>& deviceIds);

 private:
  using List = std::vector<std::string>;
  List readList(const List CamerasManager::*list) const;
  void writeList(List CamerasManager::*list, List ids);
  CameraInfomationRef recordLocked(std::string_view deviceId);
  // One field of the id's record (made when missing), under the lock.
  template <class T>
  T recordField(std::string_view deviceId, T CameraInfomation::Fields::*field) {
    std::lock_guard lock(*mutex_);
    return recordLocked(deviceId)->fields_.*field;
  }
  void classifyLocked(const std::string& deviceId, ConDeviceType type);

  std::shared_ptr<std::mutex> mutex_;  // also guards every record made here
  std::vector<std::string> camerasArray_;
  std::vector<std::string> gatewayArray_;
  std::vector<std::string> devicesArray_;
  std::vector<std::string> hostCamerasArray_;
  std::vector<std::string> sharedCamerasArray_;
  std::map<std::string, CameraInfomationRef, std::less<>> cameraInfomationDic_;
  bool setNickname_ = true;
};

}  // namespace camclient::model
