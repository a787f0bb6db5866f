// The device service's settings, upload, firmware and maintenance
// operations. Every value is passed on as the caller gave it.

#include <array>

#include "cloud/services/DeviceNetManager.h"

namespace camclient::cloud {
namespace {

using nlohmann::json;

// Goes through a vector because nlohmann::json turns a vector of strings into a JSON array. An
// empty span therefore becomes an empty array, not null.
json textList(std::span<const std::string> texts) {
  return std::vector<std::string>(texts.begin(), texts.end());
}

}  // namespace

// Builds the "policies" array shared by the motion, local storage and cloud storage settings. The
// span's fixed extent of 3 makes the compiler reject a caller with any other number of schedules.
// The two flags choose which optional keys appear: a policy has five keys with neither flag, six
// with the respond mode, seven with both.
json DeviceNetManager::schedulePolicies(std::span<const SchedulePolicy, 3> schedules,
                                        bool withRespondMode, bool withFormat) {
  json policies = json::array();
  // Numbering starts at 1 and follows the caller's array order, so the whole-day schedule must
  // come first to be "1", with the two timed ones as "2" and "3". The number is sent as text, not
  // as a JSON number.
  int number = 1;
  for (const auto& schedule : schedules) {
    // Each inner pair starts with a string, which is what makes nlohmann::json read the braces as
    // an object. A single entry of another shape would turn the whole value into an array.
    json policy = {{"no", std::to_string(number++)},
                   {"enable", schedule.enable},
                   {"startTime", schedule.startTime},
                   {"endTime", schedule.endTime},
                   {"weekDays", textList(schedule.weekDays)}};
    if (withRespondMode) policy["respondMode"] = "0";
    // Callers that leave the format blank in their schedules must pass false here, otherwise the
    // blank value would be sent as a real key.
    if (withFormat) policy["format"] = schedule.format;
    policies.push_back(std::move(policy));
  }
  return policies;
}

// Uses sendPlain with basicParams where the other plain settings use devicePlain, so the id has to
// be put into the data by hand. Switching to devicePlain would change the shape of the request.
void DeviceNetManager::setAliasNameWithDeviceId_aliasName_complete(std::string_view deviceId,
                                                                   std::string_view aliasName,
                                                                   PlainCompletion complete) {
  // The id travels in "data"; the meta carries none.
  sendPlain(deviceId, "v1/alias-name",
            basicParams(json{{"aliasName", aliasName}, {"deviceId", deviceId}}),
            std::move(complete));
}

// The device id comes first although the name leaves it out; the remaining arguments follow the
// order of the name's parts. Nearly all are string views, so two swapped arguments still compile
// and send wrong settings.
void DeviceNetManager::
    setMoveMonitorSetting_enable_susceptiveness_wholeDayEnable_wholeStartTime_wholeEndTime_wholeWeekDays_enable1_startTime1_endTime1_weekDays1_enable2_startTime2_endTime2_weekDays2_complete(
        std::string_view deviceId, std::string_view enable, std::string_view susceptiveness,
        std::string_view wholeDayEnable, std::string_view wholeStartTime,
        std::string_view wholeEndTime, Texts wholeWeekDays, std::string_view enable1,
        std::string_view startTime1, std::string_view endTime1, Texts weekDays1,
        std::string_view enable2, std::string_view startTime2, std::string_view endTime2,
        Texts weekDays2, PlainCompletion complete) {
  // The order whole-day, first, second fixes the policy numbers 1, 2 and 3. The last member, the
  // format, stays blank because this request does not send it.
  const std::array<SchedulePolicy, 3> schedules = {
      {{wholeDayEnable, wholeStartTime, wholeEndTime, wholeWeekDays, {}},
       {enable1, startTime1, endTime1, weekDays1, {}},
       {enable2, startTime2, endTime2, weekDays2, {}}}};
  // The outer "enable" belongs to the setting as a whole and is independent of the "enable" inside
  // each policy. No combination of the two is checked here.
  devicePlain(deviceId, "v1/move-monitor-config",
              json{{"enable", enable},
                   {"susceptiveness", susceptiveness},
                   {"policies", schedulePolicies(schedules, true, false)}},
              std::move(complete));
}

void DeviceNetManager::nightVisionSetting_nightMode_complete(std::string_view deviceId,
                                                             std::string_view nightMode,
                                                             PlainCompletion complete) {
  // The mode is copied into the JSON object as text, so the caller's view need not outlive this
  // call for the object's sake.
  devicePlain(deviceId, "v1/night-vision-config", json{{"nightMode", nightMode}},
              std::move(complete));
}

void DeviceNetManager::microphoneSetting_micEnable_speakerVolume_complete(
    std::string_view deviceId, std::string_view micEnable, std::string_view speakerVolume,
    PlainCompletion complete) {
  // Both audio values travel in one request and neither can be left out. A caller changing only
  // the volume must also supply the microphone state it wants kept; an empty view is sent as an
  // empty string, not as an absent key.
  devicePlain(deviceId, "v1/audio-config",
              json{{"micEnable", micEnable}, {"speakerVolume", speakerVolume}},
              std::move(complete));
}

void DeviceNetManager::orientationSetting_orientationValue_complete(
    std::string_view deviceId, std::string_view orientationValue, PlainCompletion complete) {
  // The orientation goes out as a JSON string even when its text is a number, so "180" stays
  // quoted.
  devicePlain(deviceId, "v1/orientation-config", json{{"orientationValue", orientationValue}},
              std::move(complete));
}

// The arguments again follow the name after the device id: seven general values, then five for
// each of the three schedules. This is the one schedule setting whose schedules carry a format.
void DeviceNetManager::
    localStorageSetting_enable_nasPath_playUrlRoot_quality_storageType_triggerMode_writeMode_wholeDayEnable_wholeStartTime_wholeEndTime_wholeWeekDays_wholeFormat_enable1_startTime1_endTime1_weekDays1_format1_enable2_startTime2_endTime2_weekDays2_format2_complete(
        std::string_view deviceId, std::string_view enable, std::string_view nasPath,
        std::string_view playUrlRoot, std::string_view quality, std::string_view storageType,
        std::string_view triggerMode, std::string_view writeMode, std::string_view wholeDayEnable,
        std::string_view wholeStartTime, std::string_view wholeEndTime, Texts wholeWeekDays,
        std::string_view wholeFormat, std::string_view enable1, std::string_view startTime1,
        std::string_view endTime1, Texts weekDays1, std::string_view format1,
        std::string_view enable2, std::string_view startTime2, std::string_view endTime2,
        Texts weekDays2, std::string_view format2, PlainCompletion complete) {
  // Each schedule is paired with its own format, so a row must be changed as a whole to keep the
  // times and the format together.
  const std::array<SchedulePolicy, 3> schedules = {
      {{wholeDayEnable, wholeStartTime, wholeEndTime, wholeWeekDays, wholeFormat},
       {enable1, startTime1, endTime1, weekDays1, format1},
       {enable2, startTime2, endTime2, weekDays2, format2}}};
  // Both flags are true, giving every policy "respondMode" and "format" besides the five common
  // keys.
  devicePlain(deviceId, "v1/local-stor-config",
              json{{"enable", enable},
                   {"nasPath", nasPath},
                   {"playUrlRoot", playUrlRoot},
                   {"quality", quality},
                   {"storageType", storageType},
                   {"triggerMode", triggerMode},
                   {"writeMode", writeMode},
                   {"policies", schedulePolicies(schedules, true, true)}},
              std::move(complete));
}

void DeviceNetManager::
    cloudStorageSetting_enable_wholeDayEnable_wholeStartTime_wholeEndTime_wholeWeekDays_enable1_startTime1_endTime1_weekDays1_enable2_startTime2_endTime2_weekDays2_complete(
        std::string_view deviceId, std::string_view enable, std::string_view wholeDayEnable,
        std::string_view wholeStartTime, std::string_view wholeEndTime, Texts wholeWeekDays,
        std::string_view enable1, std::string_view startTime1, std::string_view endTime1,
        Texts weekDays1, std::string_view enable2, std::string_view startTime2,
        std::string_view endTime2, Texts weekDays2, PlainCompletion complete) {
  // Same row order as in the motion setting, so the whole-day schedule is again number 1. The
  // blank formats are never read into the request.
  const std::array<SchedulePolicy, 3> schedules = {
      {{wholeDayEnable, wholeStartTime, wholeEndTime, wholeWeekDays, {}},
       {enable1, startTime1, endTime1, weekDays1, {}},
       {enable2, startTime2, endTime2, weekDays2, {}}}};
  // With both flags false the policies hold just the five common keys. Passing true for the format
  // would send the blanks above.
  devicePlain(deviceId, "v1/cloud-stor-config",
              json{{"enable", enable}, {"policies", schedulePolicies(schedules, false, false)}},
              std::move(complete));
}

void DeviceNetManager::setCameraSnapshot_complete(std::string_view deviceId,
                                                  PlainCompletion complete) {
  // The id is repeated inside the request's own data as "deviceId", in addition to the one handed
  // to devicePlain. The maintenance commands below pass no data at all.
  devicePlain(deviceId, "v1/snapshot", json{{"deviceId", deviceId}}, std::move(complete));
}

void DeviceNetManager::getUploadToken_resourceType_complete(
    std::string_view deviceId, std::string_view resourceType,
    ModelCompletion<model::RscUploadTokenModel> complete) {
  // The template argument names the model the answer is decoded into and must match the
  // completion's type. The storage mode is fixed here and again in the upload notification, so a
  // change to one needs the same change in the other.
  sendModel<model::RscUploadTokenModel>(
      deviceId, "v1/upload-token",
      deviceRequestBody(deviceId, json{{"resourceType", resourceType}, {"storageMode", "b2"}}),
      std::move(complete));
}

void DeviceNetManager::uploadNotify_resourceType_resourceId_fileName_viewAngle_complete(
    std::string_view deviceId, std::string_view resourceType, std::string_view resourceId,
    std::string_view fileName, std::string_view viewAngle, PlainCompletion complete) {
  // The storage mode must stay equal to the one the upload token was requested with. The resource
  // type and id come from the caller, since nothing from the token answer is kept between the two
  // calls.
  devicePlain(deviceId, "v1/upload-notify",
              json{{"resourceType", resourceType},
                   {"resourceId", resourceId},
                   {"storageMode", "b2"},
                   {"fileName", fileName},
                   {"viewAngle", viewAngle}},
              std::move(complete));
}

void DeviceNetManager::removeCamera_complete(std::string_view deviceId, PlainCompletion complete) {
  // std::nullopt means the command has no data of its own, which is distinct from passing an empty
  // object. Removal, restart, reset, card formatting and sub-pairing are all sent this way, so the
  // path alone selects the action.
  devicePlain(deviceId, "v1/remove", std::nullopt, std::move(complete));
}

void DeviceNetManager::restartCamera_complete(std::string_view deviceId, PlainCompletion complete) {
  devicePlain(deviceId, "v1/restart", std::nullopt, std::move(complete));
}

void DeviceNetManager::resetCamera_complete(std::string_view deviceId, PlainCompletion complete) {
  // Differs from the restart and removal requests only in its path; a mistyped path would compile
  // and ask for something else.
  devicePlain(deviceId, "v1/reset", std::nullopt, std::move(complete));
}

void DeviceNetManager::setTimezone_tzName_tzValue_autoAdjust_complete(
    std::string_view deviceId, std::string_view tzName, std::string_view tzValue,
    std::string_view autoAdjust, ModelCompletion<model::TimeConfigModel> complete) {
  // All three time values are sent together, with the adjust flag as text, not a JSON boolean. The
  // answer comes back as a model, so the body is built with deviceRequestBody and sent through
  // sendModel instead of devicePlain.
  sendModel<model::TimeConfigModel>(
      deviceId, "v1/time-config",
      deviceRequestBody(deviceId,
                        json{{"tzName", tzName}, {"tzValue", tzValue}, {"autoAdjust", autoAdjust}}),
      std::move(complete));
}

void DeviceNetManager::firmwareUpgrade_version_complete(
    std::string_view deviceId, std::string_view version,
    ModelCompletion<model::FwVersionUpgradeModel> complete) {
  // The version is the caller's choice and is not compared with anything here, so the caller
  // decides beforehand whether an upgrade makes sense.
  sendModel<model::FwVersionUpgradeModel>(deviceId, "v1/upgrade-confirm",
                                          deviceRequestBody(deviceId, json{{"version", version}}),
                                          std::move(complete));
}

void DeviceNetManager::syncCloudStorPlan_params_complete(std::string_view deviceId,
                                                         const json& params,
                                                         PlainCompletion complete) {
  // Anything but an object, such as null or the array [1, 2], is replaced by an empty object, and
  // the request is still sent. An object is copied, so the caller's value is left unchanged.
  devicePlain(deviceId, "v1/cloud-stor-plan", params.is_object() ? params : json::object(),
              std::move(complete));
}

void DeviceNetManager::formatTfCardWithDeviceId_complete(std::string_view deviceId,
                                                         PlainCompletion complete) {
  // Sent at once with no confirmation step, so asking the user has to happen before this call.
  devicePlain(deviceId, "v1/tfcard-format", std::nullopt, std::move(complete));
}

void DeviceNetManager::
    snapshotResourceReauthWithDeviceId_snapshotUrl_resourceType_storageMode_complete(
        std::string_view deviceId, std::string_view snapshotUrl, std::string_view resourceType,
        std::string_view storageMode, ModelCompletion<model::SnapshotUrlReauthModel> complete) {
  // The data names the device under "did", not "deviceId" as the snapshot request does. The
  // storage mode comes from the caller here, unlike the fixed one in the upload calls, so it can
  // describe a resource stored in another way.
  sendModel<model::SnapshotUrlReauthModel>(
      deviceId, "v1/resource-reauth",
      deviceRequestBody(deviceId, json{{"did", deviceId},
                                       {"url", snapshotUrl},
                                       {"resourceType", resourceType},
                                       {"storageMode", storageMode}}),
      std::move(complete));
}

void DeviceNetManager::subsetPairingMode_complete(std::string_view deviceId,
                                                  PlainCompletion complete) {
  // Another command without data; the completion is moved on, so it must not be used here
  // afterwards.
  devicePlain(deviceId, "v1/sub-pairing-mode", std::nullopt, std::move(complete));
}

}  // namespace camclient::cloud
