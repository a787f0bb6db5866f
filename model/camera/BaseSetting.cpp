#include "model/camera/BaseSetting.h"

#include "model/camera/FirmwareVersion.h"

namespace camclient::model {

CameraStatus BaseSetting::status() const {
  return cameraStatusFromRaw(onlineStatus).value_or(CameraStatusOffline);
}

bool BaseSetting::fwHaveNewVersion() const {
  if (status() != CameraStatusOnline) return false;
  if (!newFwVersion || !fwVersion) return false;
  // Numeric, not text order: an installed 1.9.0 is older than an offered 1.10.0.
  return compareVersions(*fwVersion, *newFwVersion) < 0;
}

}  // namespace camclient::model
