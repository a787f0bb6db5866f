#pragma once
// Answers of the device service's upload-token, time-zone, firmware-upgrade
// and snapshot-address operations.

#include <cstdint>

#include "model/ResultModel.h"

namespace camclient::model {

// Answer of v1/upgrade-confirm.
struct FwVersionUpgradeModel : ResultModel {
  bool success = false;
  CAMCLIENT_MODEL_FIELDS(FwVersionUpgradeModel, success)
};

// Answer of v1/upload-token: where and how to upload one resource.
struct RscUploadTokenModel : ResultModel {
  OptionalText resourceType;
  OptionalText resourceId;
  OptionalText storageMode;
  OptionalText context;
  OptionalText uploadToken;  // secret: never logged
  OptionalText uploadUrl;
  OptionalText viewAngle;
  std::optional<std::int64_t> uploadTokenExpire;
  CAMCLIENT_MODEL_FIELDS(RscUploadTokenModel, resourceType, resourceId, storageMode, context,
                         uploadToken, uploadUrl, viewAngle, uploadTokenExpire)
};

// Answer of v1/resource-reauth: a renewed address of a stored snapshot.
struct SnapshotUrlReauthModel : ResultModel {
  OptionalText url;
  OptionalText did;
  OptionalText resourceType;
  CAMCLIENT_MODEL_FIELDS(SnapshotUrlReauthModel, url, did, resourceType)
};

struct TimeZoneDataModel : ResultModel {
  OptionalText autoAdjust;
  OptionalText tzName;
  OptionalText tzValue;
  CAMCLIENT_MODEL_FIELDS(TimeZoneDataModel, autoAdjust, tzName, tzValue)
};

// Answer of v1/time-config.
struct TimeConfigModel : ResultModel {
  OptionalText value;
  ModelRef<TimeZoneDataModel> data;
  CAMCLIENT_MODEL_FIELDS(TimeConfigModel, value, data)
};

struct SuccessResultModel : ResultModel {
  std::optional<bool> value;
  CAMCLIENT_MODEL_FIELDS(SuccessResultModel, value)
};

}  // namespace camclient::model
