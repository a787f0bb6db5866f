/*
 * Ties one camera id to its registry record and derives the row's status from both.
 * initWithCameraId builds the object and fills it through initDATA; updateCameraStatus later
 * fetches the record again. Both end in loadCameraStatus, which gathers the inputs for the
 * derivation.
 */
#include "home/CameraViewModel.h"

#include "cloud/facade/PlayViewDataManager.h"
#include "home/CameraDisplayStatus.h"
#include "model/registry/CamerasManager.h"

namespace camclient::home {

std::shared_ptr<CameraViewModel> CameraViewModel::initWithCameraId(const std::string& cameraId,
                                                                   ConnectionStatusOf statusOf) {
  auto model = std::make_shared<CameraViewModel>(cameraId, std::move(statusOf));
  model->initDATA();
  return model;
}

CameraViewModel::CameraViewModel(std::string cameraId, ConnectionStatusOf statusOf)
    : cameraID_(std::move(cameraId)), statusOf_(std::move(statusOf)) {}

void CameraViewModel::initDATA() {
  isSelected_ = false;
  cameraInfo_ = model::CamerasManager::sharedInstance().cameraInfomation(cameraID_);
  // A record without an alias gives an empty name. Status updates leave the name alone.
  cameraName_ = cameraInfo_->devAliasName().value_or(std::string());
  loadCameraStatus();
}

void CameraViewModel::updateCameraStatus() {
  cameraInfo_ = model::CamerasManager::sharedInstance().cameraInfomation(cameraID_);
  loadCameraStatus();
}

void CameraViewModel::loadCameraStatus() {
  DisplayStatusInputs in;
  in.hasCameraConfiguration = cameraInfo_ && cameraInfo_->camera() != nullptr;
  if (in.hasCameraConfiguration) {
    in.cloudOnlineState = cloud::PlayViewDataManager::sharedInstance().cameraIsOnline(cameraID_);
    // Only an online camera's connection state matters.
    if (in.cloudOnlineState == kCloudOnline && statusOf_)
      in.connectionStatus = statusOf_(cameraID_);
    if (const auto device = cameraInfo_->conDevice()) {
      in.isShareDevice = device->isShareDevice();
      in.isShareValid = device->isShareVaild();
    }
  }
  // The old status goes in too, since some inputs decide nothing: a row at 1 whose camera starts
  // hibernating stays at 1 while its share holds.
  status_ = deriveDisplayStatus(in, status_);
}

}  // namespace camclient::home
