#pragma once
// Answers of the account service's binding and sharing requests.

#include <cstdint>

#include "model/ResultModel.h"

namespace camclient::model {

enum class BindStatus : std::int64_t { Success = 0, Binding = 1, BoundByOther = 7 };

// A case only for 0, 1 and 7.
constexpr std::optional<BindStatus> bindStatusFromRaw(std::int64_t raw) {
  return integerEnumFromRaw(raw,
                            {BindStatus::Success, BindStatus::Binding, BindStatus::BoundByOther});
}

// Answer of v1/req-bind.
struct DeviceTokenModel : ResultModel {
  OptionalText token;  // the bind token; secret: never logged
  std::optional<std::int64_t> expireSec;
  CAMCLIENT_MODEL_FIELDS(DeviceTokenModel, token, expireSec)
};

struct OriAccount : ResultModel {
  OptionalText uid;
  OptionalText username;
  CAMCLIENT_MODEL_FIELDS(OriAccount, uid, username)
};

// Answer of v1/bind-status and v1/check-bind.
struct DeviceBindStatus : ResultModel {
  OptionalText deviceId;
  ModelRef<OriAccount> oriAccount;
  std::optional<std::int64_t> retCode;  // BindStatus raw value
  CAMCLIENT_MODEL_FIELDS(DeviceBindStatus, deviceId, oriAccount, retCode)

  // Success for 0, BoundByOther for 7, Binding for anything else or none.
  BindStatus bindStatus() const;
  OptionalText username() const { return oriAccount ? oriAccount->username : std::nullopt; }
};

// Answer of v1/share-camera.
struct ShareCameraModel : ResultModel {
  OptionalText shareurl;
  CAMCLIENT_MODEL_FIELDS(ShareCameraModel, shareurl)
};

struct BindInviteCameraModel : ResultModel {
  OptionalText deviceId;
  CAMCLIENT_MODEL_FIELDS(BindInviteCameraModel, deviceId)
};

}  // namespace camclient::model
