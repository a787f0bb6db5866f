#pragma once
// The cloud-recording subscription and memory-card sections of a camera's
// configuration, and the models of cloud recordings.

#include "model/ResultModel.h"
#include "model/helpers/Date.h"

namespace camclient::model {

struct CloudStorPlan : ResultModel {
  OptionalText sku;  // product code; a plan without one is not valid
  OptionalText level;
  OptionalText validTsStart;
  OptionalText validTsEnd;  // end of validity, milliseconds since 1970
  OptionalText keepDays;
  std::optional<bool> alarmVideo;
  std::optional<bool> fullDay;
  OptionalText lastStoreTs;
  OptionalText expireViewAt;
  OptionalText uid;
  OptionalText orderId;
  CAMCLIENT_MODEL_FIELDS(CloudStorPlan, sku, level, validTsStart, validTsEnd, keepDays, alarmVideo,
                         fullDay, lastStoreTs, expireViewAt, uid, orderId)

  // A non-blank `sku` and an end of validity strictly after `now` (to the
  // millisecond); an end that is absent or no number counts as 0.
  bool serviceIsVaild(Date now = Date::now()) const;
};

enum class TFStatus { NoCard, Normal, Error, Deleting, Formatting };
inline constexpr auto kTFStatuses = makeTextEnum<TFStatus>({
    {TFStatus::NoCard, "1"},
    {TFStatus::Normal, "2"},
    {TFStatus::Error, "3"},
    {TFStatus::Deleting, "4"},
    {TFStatus::Formatting, "5"},
});

struct TfCardConfig : ResultModel {
  OptionalText status;  // TFStatus raw value
  OptionalText label;
  OptionalText serialNo;
  OptionalText manufacturerId;
  OptionalText manufactureDate;
  OptionalText oemId;
  OptionalText hwReversion;
  OptionalText fwReversion;
  OptionalText capacityBytes;
  OptionalText freespaceBytes;
  CAMCLIENT_MODEL_FIELDS(TfCardConfig, status, label, serialNo, manufacturerId, manufactureDate,
                         oemId, hwReversion, fwReversion, capacityBytes, freespaceBytes)

  // `status` ("1" when none); NoCard for an unknown code.
  TFStatus tfStatus() const;
};

struct CloudStorageModel : ResultModel {
  OptionalText intraPicture;
  OptionalText m3u8Url;
  OptionalText fps;
  OptionalText encryptMode;
  OptionalText sessionKey;  // secret: never logged
  OptionalText tsStart;
  OptionalText tsEnd;
  OptionalText expireViewAt;
  OptionalText groupId;
  CAMCLIENT_MODEL_FIELDS(CloudStorageModel, intraPicture, m3u8Url, fps, encryptMode, sessionKey,
                         tsStart, tsEnd, expireViewAt, groupId)
};

struct CloudStorageGroupModel : ResultModel {
  ModelList<CloudStorageModel> groups;
  CAMCLIENT_MODEL_FIELDS(CloudStorageGroupModel, groups)
};

struct GroupCalendarModel : ResultModel {
  OptionalTextList cdates;  // the dates that hold recordings
  CAMCLIENT_MODEL_FIELDS(GroupCalendarModel, cdates)
};

// Recordings to delete; the numbers keep the kind they arrived in.
struct CloudStorageDeleModel : ResultModel {
  OptionalText groupId;
  std::optional<JsonNumber> tsStart;
  std::optional<JsonNumber> tsEnd;
  std::optional<JsonNumber> delIndex;
  CAMCLIENT_MODEL_FIELDS(CloudStorageDeleModel, groupId, tsStart, tsEnd, delIndex)
};

struct CloudStorageDeleRealDayModel : ResultModel {
  std::optional<JsonNumber> dayStartTs;
  std::optional<JsonNumber> dayEndTs;
  CAMCLIENT_MODEL_FIELDS(CloudStorageDeleRealDayModel, dayStartTs, dayEndTs)
};

}  // namespace camclient::model
