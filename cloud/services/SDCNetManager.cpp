/*
 * Builds signed requests for the start-up service and hands the decoded answers to the caller's
 * completion. Each request takes its base address from the shared NetAPI object. The start-up
 * answer also changes that object: its addresses are filtered and stored there first, and only
 * then does the caller hear of the answer.
 */
#include "cloud/services/SDCNetManager.h"

#include "cloud/NetAPI.h"
#include "cloud/services/ServiceAddress.h"
#include "model/app/AppConstants.h"
#include "model/registry/CamerasManager.h"
#include "platform/log.h"

namespace camclient::cloud {

SDCNetManager& SDCNetManager::sharedInstance() {
  // Built on first use, and C++ guarantees a single construction even when several threads arrive
  // together.
  static SDCNetManager instance;
  return instance;
}

NetRequest SDCNetManager::signedRequest(std::string_view path, const nlohmann::json& data) const {
  return getRequestURL_apiString_body_query(NetAPI::sharedInstance().sdcUrl(), path,
                                            basicParams(data), std::nullopt);
}

void SDCNetManager::fetchCameraSummaryWithDeviceIds_complete(
    const std::vector<std::string>& deviceIds,
    ModelCompletion<model::CamerasSummaryModel> complete) {
  auto& registry = model::CamerasManager::sharedInstance();
  auto devices = nlohmann::json::array();
  for (const auto& id : deviceIds) {
    // The device type is read from the registry at call time, so the registry has to be filled
    // before this request is made.
    const auto type = registry.cameraInfomation(id)->conDeviceType();
    // Entries keep the order of the ids, and a repeated id gives a repeated entry. The type is
    // sent as its raw value, not as the enum.
    devices.push_back({{"deviceId", id}, {"deviceType", model::kConDeviceTypes.rawValue(type)}});
  }
  postRequest<model::CamerasSummaryModel>(signedRequest("v1/dev-config", {{"devices", devices}}),
                                          std::move(complete));
}

void SDCNetManager::appStartUpWithComplete(ModelCompletion<model::StartUpModel> complete) {
  // The lambda captures only the completion and not this object, since applyServerUrls is static.
  postRequest<model::StartUpModel>(
      signedRequest("v1/app-startup", {{"appVendorCode", model::kAppVendorCode}}),
      [complete = std::move(complete)](std::shared_ptr<model::StartUpModel> answer,
                                       std::optional<ErrorModel> error) {
        // A failed request or an answer without a configuration changes no address, yet the
        // completion below still runs with whatever arrived.
        if (answer && answer->appConfig) applyServerUrls(*answer->appConfig);
        if (complete) complete(std::move(answer), std::move(error));
      });
}

void SDCNetManager::wipeDataWithDeviceIds_complete(const std::vector<std::string>& deviceIds,
                                                   PlainCompletion complete) {
  postRequest(signedRequest("v1/wipe-data", {{"dids", deviceIds}}), std::move(complete));
}

std::vector<std::string> SDCNetManager::applyServerUrls(const model::ServerUrlsModel& urls) {
  auto& api = NetAPI::sharedInstance();
  std::vector<std::string> refused;
  struct Address {
    const char* name;
    // A reference into the caller's model, valid because the table lives only during this call.
    const model::OptionalText& value;
    void (NetAPI::*set)(std::string);
    // Must be true for any new field whose address is used as a service base, because only those
    // rows are checked before being stored.
    bool serviceBase;  // receives signed requests
  };
  const Address addresses[] = {
      {"uacUrl", urls.uacUrl, &NetAPI::setUacUrl, true},
      {"agreementUrl", urls.agreementUrl, &NetAPI::setAgreementUrl, false},
      {"privacyUrl", urls.privacyUrl, &NetAPI::setPrivacyUrl, false},
      {"cloudStorAgreementUrl", urls.cloudStorAgreementUrl, &NetAPI::setCloudStorAgreementUrl,
       false},
      {"capUrl", urls.capUrl, &NetAPI::setCapUrl, true},
      {"emcPortalUrl", urls.emcPortalUrl, &NetAPI::setEmcPortalUrl, true},
      {"storePortalUrl", urls.storePortalUrl, &NetAPI::setStorePortalUrl, true},
      {"wanIp", urls.wanIp, &NetAPI::setWanIP, false},
  };
  for (const auto& address : addresses) {
    // An absent field leaves the current address as it is and does not count as refused.
    if (!address.value) continue;
    if (address.serviceBase && !isTrustedServiceAddress(*address.value)) {
      platform::log::warning("cloud", "start-up answer: ", address.name, " ",
                             addressForLog(*address.value),
                             " is not an https address; the current one is kept");
      refused.emplace_back(address.name);
      // One refused address does not stop the rest, so an answer can be applied in part.
      continue;
    }
    (api.*address.set)(*address.value);
  }
  return refused;
}

}  // namespace camclient::cloud
