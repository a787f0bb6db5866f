#pragma once
// The client of the cloud device service. Each camera is served at its own
// gateway address (the gatewayUrl of its summary in the registry); every
// operation is a signed POST there with the body {"meta": meta with
// "deviceId", "data": ...} (v1/fetch-infos and v1/alias-name send the meta
// without "deviceId").
//
// A camera without a summary in the registry completes at once, on the
// calling thread, with noSuchDeviceError and sends nothing. A gateway
// address that is not trusted (ServiceAddress.h) is never contacted: the
// bearer token and signature would go to it; the operation completes at once
// with untrustedGatewayError and the address is reported in the log.
//
// Operations may start on any thread; each request carries the headers
// signed for it. Completions of sent requests run on the main queue.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cloud/NetManager.h"
#include "model/camera/CameraModels.h"
#include "model/camera/LiveStreamModels.h"
#include "model/service/DeviceServiceModels.h"

namespace camclient::cloud {

inline constexpr std::string_view kUntrustedGatewayMessage = "gateway address refused";

// One schedule of a settings operation; `format` only for local storage.
struct SchedulePolicy {
  std::string_view enable;
  std::string_view startTime;
  std::string_view endTime;
  std::span<const std::string> weekDays;
  std::string_view format;
};

class DeviceNetManager final : public NetManager {
 public:
  static DeviceNetManager& sharedInstance();

  using Texts = std::span<const std::string>;

  // Device information of the ids, all sent to the first id's gateway. An
  // empty id list sends nothing and never completes.
  void fetchCamerasInfosWithDeviceIds_scopes_complete(
      Texts deviceIds, Texts scopes, ModelCompletion<model::CamerasModel> complete);
  void getSecToken_reqType_quality_complete(std::string_view deviceId, std::string_view reqType,
                                            std::string_view quality,
                                            ModelCompletion<model::LiveSecToken> complete);
  void ptzControl_action_complete(std::string_view deviceId, std::string_view action,
                                  PlainCompletion complete);
  void viewAngleRemove_viewAngles_complete(std::string_view deviceId, Texts viewAngles,
                                           PlainCompletion complete);
  void viewAngleTurn_viewAngle_complete(std::string_view deviceId, std::string_view viewAngle,
                                        PlainCompletion complete);

  // Settings and maintenance.
  void setAliasNameWithDeviceId_aliasName_complete(std::string_view deviceId,
                                                   std::string_view aliasName,
                                                   PlainCompletion complete);
  void
  setMoveMonitorSetting_enable_susceptiveness_wholeDayEnable_wholeStartTime_wholeEndTime_wholeWeekDays_enable1_startTime1_endTime1_weekDays1_enable2_startTime2_endTime2_weekDays2_complete(
      std::string_view deviceId, std::string_view enable, std::string_view susceptiveness,
      std::string_view wholeDayEnable, std::string_view wholeStartTime,
      std::string_view wholeEndTime, Texts wholeWeekDays, std::string_view enable1,
      std::string_view startTime1, std::string_view endTime1, Texts weekDays1,
      std::string_view enable2, std::string_view startTime2, std::string_view endTime2,
      Texts weekDays2, PlainCompletion complete);
  void nightVisionSetting_nightMode_complete(std::string_view deviceId, std::string_view nightMode,
                                             PlainCompletion complete);
  void microphoneSetting_micEnable_speakerVolume_complete(std::string_view deviceId,
                                                          std::string_view micEnable,
                                                          std::string_view speakerVolume,
                                                          PlainCompletion complete);
  void orientationSetting_orientationValue_complete(std::string_view deviceId,
                                                    std::string_view orientationValue,
                                                    PlainCompletion complete);
  void
  localStorageSetting_enable_nasPath_playUrlRoot_quality_storageType_triggerMode_writeMode_wholeDayEnable_wholeStartTime_wholeEndTime_wholeWeekDays_wholeFormat_enable1_startTime1_endTime1_weekDays1_format1_enable2_startTime2_endTime2_weekDays2_format2_complete(
      std::string_view deviceId, std::string_view enable, std::string_view nasPath,
      std::string_view playUrlRoot, std::string_view quality, std::string_view storageType,
      std::string_view triggerMode, std::string_view writeMode, std::string_view wholeDayEnable,
      std::string_view wholeStartTime, std::string_view wholeEndTime, Texts wholeWeekDays,
      std::string_view wholeFormat, std::string_view enable1, std::string_view startTime1,
      std::string_view endTime1, Texts weekDays1, std::string_view format1,
      std::string_view enable2, std::string_view startTime2, std::string_view endTime2,
      Texts weekDays2, std::string_view format2, PlainCompletion complete);
  void
  cloudStorageSetting_enable_wholeDayEnable_wholeStartTime_wholeEndTime_wholeWeekDays_enable1_startTime1_endTime1_weekDays1_enable2_startTime2_endTime2_weekDays2_complete(
      std::string_view deviceId, std::string_view enable, std::string_view wholeDayEnable,
      std::string_view wholeStartTime, std::string_view wholeEndTime, Texts wholeWeekDays,
      std::string_view enable1, std::string_view startTime1, std::string_view endTime1,
      Texts weekDays1, std::string_view enable2, std::string_view startTime2,
      std::string_view endTime2, Texts weekDays2, PlainCompletion complete);
  void setCameraSnapshot_complete(std::string_view deviceId, PlainCompletion complete);
  void getUploadToken_resourceType_complete(std::string_view deviceId,
                                            std::string_view resourceType,
                                            ModelCompletion<model::RscUploadTokenModel> complete);
  void uploadNotify_resourceType_resourceId_fileName_viewAngle_complete(
      std::string_view deviceId, std::string_view resourceType, std::string_view resourceId,
      std::string_view fileName, std::string_view viewAngle, PlainCompletion complete);
  void removeCamera_complete(std::string_view deviceId, PlainCompletion complete);
  void restartCamera_complete(std::string_view deviceId, PlainCompletion complete);
  void resetCamera_complete(std::string_view deviceId, PlainCompletion complete);
  void setTimezone_tzName_tzValue_autoAdjust_complete(
      std::string_view deviceId, std::string_view tzName, std::string_view tzValue,
      std::string_view autoAdjust, ModelCompletion<model::TimeConfigModel> complete);
  void firmwareUpgrade_version_complete(std::string_view deviceId, std::string_view version,
                                        ModelCompletion<model::FwVersionUpgradeModel> complete);
  // `params` is sent as the "data" object itself.
  void syncCloudStorPlan_params_complete(std::string_view deviceId, const nlohmann::json& params,
                                         PlainCompletion complete);
  void formatTfCardWithDeviceId_complete(std::string_view deviceId, PlainCompletion complete);
  void snapshotResourceReauthWithDeviceId_snapshotUrl_resourceType_storageMode_complete(
      std::string_view deviceId, std::string_view snapshotUrl, std::string_view resourceType,
      std::string_view storageMode, ModelCompletion<model::SnapshotUrlReauthModel> complete);
  void subsetPairingMode_complete(std::string_view deviceId, PlainCompletion complete);

  // The signed request of one camera at its gateway, or none when the
  // registry holds no summary for it (or its gateway address is refused).
  std::optional<NetRequest> deviceRequestUrl(
      std::string_view deviceId, std::string_view path, const nlohmann::json& body,
      const std::optional<QueryMap>& query = std::nullopt) const;
  // {"meta": meta with "deviceId", "data": data or an empty object}.
  static nlohmann::json deviceRequestBody(std::string_view deviceId,
                                          const std::optional<nlohmann::json>& data);

  static ErrorModel untrustedGatewayError();
  // The schedule objects of a settings operation, numbered "1" to "3".
  static nlohmann::json schedulePolicies(std::span<const SchedulePolicy, 3> schedules,
                                         bool withRespondMode, bool withFormat);

 private:
  DeviceNetManager() = default;

  // The request for the camera, or the error to complete with at once.
  std::variant<NetRequest, ErrorModel> prepare(
      std::string_view deviceId, std::string_view path, const nlohmann::json& body,
      const std::optional<QueryMap>& query = std::nullopt) const;
  void sendPlain(std::string_view deviceId, std::string_view path, const nlohmann::json& body,
                 PlainCompletion complete);
  template <model::Model M>
  void sendModel(std::string_view deviceId, std::string_view path, const nlohmann::json& body,
                 ModelCompletion<M> complete);
  // The common case: the data object with meta "deviceId".
  void devicePlain(std::string_view deviceId, std::string_view path,
                   const std::optional<nlohmann::json>& data, PlainCompletion complete);
};

template <model::Model M>
void DeviceNetManager::sendModel(std::string_view deviceId, std::string_view path,
                                 const nlohmann::json& body, ModelCompletion<M> complete) {
  auto prepared = prepare(deviceId, path, body);
  if (auto* error = std::get_if<ErrorModel>(&prepared)) {
    if (complete) complete(nullptr, std::move(*error));
    return;
  }
  postRequest<M>(std::move(std::get<NetRequest>(prepared)), std::move(complete));
}

}  // namespace camclient::cloud
