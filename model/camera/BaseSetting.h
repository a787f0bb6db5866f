#pragma once
// The `base` section of a camera's configuration: identity, firmware, the
// cloud's online state and the access key of the P2P connection; and the
// `newFwversion` section describing an offered firmware.

#include <cstdint>

#include "model/ResultModel.h"

namespace camclient::model {

// The cloud's online state of a camera in typed form.
enum CameraStatus : std::int64_t {
  CameraStatusOffline = 1,
  CameraStatusOnline = 2,
  CameraStatusUpgrading = 4,
};

// A case only for 1, 2 and 4.
constexpr std::optional<CameraStatus> cameraStatusFromRaw(std::int64_t raw) {
  return integerEnumFromRaw(raw, {CameraStatusOffline, CameraStatusOnline, CameraStatusUpgrading});
}

struct BaseSetting : ResultModel {
  OptionalText whiteBalance;
  OptionalText freqValue;
  OptionalText nightMode;
  OptionalText orientationValue;
  OptionalText aliasName;
  OptionalText deviceId;
  OptionalText deviceMode;  // model name
  OptionalText endpoint;
  OptionalText fwVersion;     // installed firmware
  OptionalText newFwVersion;  // newest firmware offered
  OptionalText onlineModified;
  // 1 offline, 2 online, 4 upgrading, 8 hibernating; others read as offline.
  std::int64_t onlineStatus = 1;
  OptionalText remoteAddr;  // the camera's public address
  OptionalText tunnelSyncTime;
  OptionalText vendorCode;
  OptionalText snapshotTs;
  OptionalText snapshotUrl;
  OptionalText accessKey;  // secret: the key of the P2P connection, never logged
  CAMCLIENT_MODEL_FIELDS(BaseSetting, whiteBalance, freqValue, nightMode, orientationValue,
                         aliasName, deviceId, deviceMode, endpoint, fwVersion, newFwVersion,
                         onlineModified, onlineStatus, remoteAddr, tunnelSyncTime, vendorCode,
                         snapshotTs, snapshotUrl, accessKey)

  // `onlineStatus` as a CameraStatus; Offline for every value without a case.
  CameraStatus status() const;
  // Whether an online camera is offered a firmware newer than its own,
  // comparing the versions numerically part by part.
  bool fwHaveNewVersion() const;
};

struct NewFwversionModel : ResultModel {
  OptionalText version;
  OptionalText priority;
  OptionalText downloadUrl;
  OptionalText releaseNoteUrl;
  CAMCLIENT_MODEL_FIELDS(NewFwversionModel, version, priority, downloadUrl, releaseNoteUrl)
};

}  // namespace camclient::model
