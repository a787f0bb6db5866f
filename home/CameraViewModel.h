// The model of one camera row: the camera's registry record, its display
// name as it was when the row was made, and its display status (see
// CameraDisplayStatus.h). Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/registry/CameraInfomation.h"

namespace camclient::home {

// The connection status of a camera (the connection manager's record
// status; 0 when it has no record).
using ConnectionStatusOf = std::function<int(const std::string& cameraId)>;

class CameraViewModel {
 public:
  // Reads the camera's record and derives its status; `statusOf` is asked
  // for the connection status at every derivation.
  static std::shared_ptr<CameraViewModel> initWithCameraId(const std::string& cameraId,
                                                           ConnectionStatusOf statusOf);

  // Re-reads the record from the registry, then derives the status again.
  void updateCameraStatus();
  void loadCameraStatus();

  const model::CameraInfomationRef& cameraInfo() const { return cameraInfo_; }
  const std::string& cameraName() const { return cameraName_; }
  const std::string& cameraID() const { return cameraID_; }
  std::uint64_t status() const { return status_; }
  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool selected) { isSelected_ = selected; }

  CameraViewModel(std::string cameraId, ConnectionStatusOf statusOf);

 private:
  void initDATA();

  model::CameraInfomationRef cameraInfo_;
  std::string cameraName_;
  std::string cameraID_;
  std::uint64_t status_ = 0;
  bool isSelected_ = false;
  ConnectionStatusOf statusOf_;
};

using CameraViewModelRef = std::shared_ptr<CameraViewModel>;

}  // namespace camclient::home
