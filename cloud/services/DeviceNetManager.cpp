/*
 * Turns each camera operation into a signed POST to that camera's own gateway. An operation builds
 * its JSON body and hands it to sendPlain or sendModel, depending on whether the answer carries a
 * model. Both go through prepare, which finds the gateway in the shared registry and gives either
 * a request to post or an error to complete with. The client keeps no camera data itself, so a
 * camera's summary must be in the registry before its operations can be sent.
 */
#include "cloud/services/DeviceNetManager.h"

#include "cloud/services/ServiceAddress.h"
#include "model/registry/CamerasManager.h"
#include "platform/log.h"

namespace camclient::cloud {

DeviceNetManager& DeviceNetManager::sharedInstance() {
  static DeviceNetManager instance;
  return instance;
}

ErrorModel DeviceNetManager::untrustedGatewayError() {
  return ErrorModel(kNoErrorCode, std::string(kUntrustedGatewayMessage));
}

nlohmann::json DeviceNetManager::deviceRequestBody(std::string_view deviceId,
                                                   const std::optional<nlohmann::json>& data) {
  auto meta = metaParams();
  meta["deviceId"] = deviceId;
  // Each inner pair starts with a string, so the JSON library reads the braces as an object and
  // not as an array.
  return {{"meta", std::move(meta)}, {"data", data.value_or(nlohmann::json::object())}};
}

std::variant<NetRequest, ErrorModel> DeviceNetManager::prepare(
    std::string_view deviceId, std::string_view path, const nlohmann::json& body,
    const std::optional<QueryMap>& query) const {
  // Looked up once, so the address checked below is the same one the request is built with, even
  // if a refresh stores a new summary meanwhile.
  const auto summary = model::CamerasManager::sharedInstance().cameraSummary(deviceId);
  if (!summary) return noSuchDeviceError();
  if (summary->gatewayUrl && !isTrustedServiceAddress(*summary->gatewayUrl)) {
    platform::log::warning("cloud", "device ", deviceId, ": gateway address ",
                           addressForLog(*summary->gatewayUrl),
                           " is not an https address; nothing is sent to it");
    return untrustedGatewayError();
  }
  return getRequestURL_apiString_body_query(summary->gatewayUrl.value_or(""), path, body, query);
}

std::optional<NetRequest> DeviceNetManager::deviceRequestUrl(
    std::string_view deviceId, std::string_view path, const nlohmann::json& body,
    const std::optional<QueryMap>& query) const {
  auto prepared = prepare(deviceId, path, body, query);
  // Both errors of prepare become none here, so this form cannot tell an unknown camera from a
  // refused address.
  if (auto* request = std::get_if<NetRequest>(&prepared)) return std::move(*request);
  return std::nullopt;
}

void DeviceNetManager::sendPlain(std::string_view deviceId, std::string_view path,
                                 const nlohmann::json& body, PlainCompletion complete) {
  auto prepared = prepare(deviceId, path, body);
  // This completion runs inside the call. A caller that holds a non-recursive lock which its
  // completion also takes would block itself.
  if (auto* error = std::get_if<ErrorModel>(&prepared)) {
    if (complete) complete(std::move(*error));
    return;
  }
  postRequest(std::move(std::get<NetRequest>(prepared)), std::move(complete));
}

void DeviceNetManager::devicePlain(std::string_view deviceId, std::string_view path,
                                   const std::optional<nlohmann::json>& data,
                                   PlainCompletion complete) {
  sendPlain(deviceId, path, deviceRequestBody(deviceId, data), std::move(complete));
}

void DeviceNetManager::fetchCamerasInfosWithDeviceIds_scopes_complete(
    Texts deviceIds, Texts scopes, ModelCompletion<model::CamerasModel> complete) {
  // The first id chooses the gateway further down, and front() on an empty span is undefined.
  if (deviceIds.empty()) return;
  auto& registry = model::CamerasManager::sharedInstance();
  auto devices = nlohmann::json::array();
  // Parentheses, not braces: a braced value could be taken as an array holding the list. No scopes
  // gives [].
  const nlohmann::json scopeList(std::vector<std::string>(scopes.begin(), scopes.end()));
  for (const auto& id : deviceIds) {
    // An id without a device-list entry is still asked for, as type "1" and not shared; an entry
    // without a type also sends "1".
    const auto entry = registry.cameraInfomation(id)->conDevice();
    devices.push_back({{"did", id},
                       {"dtype", entry ? entry->deviceType.value_or("1") : "1"},
                       {"scopes", scopeList},
                       {"isShare", entry ? entry->isShareDevice() : false}});
  }
  // The ids should share one gateway, since a single request carries them all. With a and b at one
  // address and c at another, two calls are needed, which is how the registry refresh groups them.
  // Only the first id needs a summary here.
  sendModel<model::CamerasModel>(deviceIds.front(), "v1/fetch-infos",
                                 basicParams(nlohmann::json{{"devices", devices}}),
                                 std::move(complete));
}

void DeviceNetManager::getSecToken_reqType_quality_complete(
    std::string_view deviceId, std::string_view reqType, std::string_view quality,
    ModelCompletion<model::LiveSecToken> complete) {
  sendModel<model::LiveSecToken>(
      deviceId, "v1/live-sec-token",
      deviceRequestBody(deviceId, nlohmann::json{{"reqType", reqType}, {"quality", quality}}),
      std::move(complete));
}

void DeviceNetManager::ptzControl_action_complete(std::string_view deviceId,
                                                  std::string_view action,
                                                  PlainCompletion complete) {
  devicePlain(deviceId, "v1/ptz-control", nlohmann::json{{"action", action}}, std::move(complete));
}

void DeviceNetManager::viewAngleRemove_viewAngles_complete(std::string_view deviceId,
                                                           Texts viewAngles,
                                                           PlainCompletion complete) {
  // The span is copied into the body before the call returns, so the caller's array need not live
  // until the answer.
  devicePlain(deviceId, "v1/view-angle-removal",
              nlohmann::json{
                  {"viewAngles", std::vector<std::string>(viewAngles.begin(), viewAngles.end())}},
              std::move(complete));
}

void DeviceNetManager::viewAngleTurn_viewAngle_complete(std::string_view deviceId,
                                                        std::string_view viewAngle,
                                                        PlainCompletion complete) {
  // For view angle "2" the body's data is {"viewAngle": "2"}, next to the meta with the device id.
  devicePlain(deviceId, "v1/view-angle-turn", nlohmann::json{{"viewAngle", viewAngle}},
              std::move(complete));
}

}  // namespace camclient::cloud
