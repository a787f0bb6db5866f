/*
 * Asks the capability service what a device or device model can do: the given values are wrapped
 * with the basic parameters, signed into a request and posted, and the completion receives the
 * decoded model.
 */
#include "cloud/services/CapNetManager.h"

#include "cloud/NetAPI.h"

namespace camclient::cloud {

CapNetManager& CapNetManager::sharedInstance() {
  static CapNetManager instance;
  return instance;
}

void CapNetManager::getCapability_deviceMode_complete(
    std::optional<std::string_view> deviceId, std::optional<std::string_view> deviceMode,
    ModelCompletion<model::CapabilityModel> complete) {
  auto data = nlohmann::json::object();
  // An absent value leaves its key out instead of sending null or an empty string; with neither
  // value given the data is {}.
  if (deviceId) data["deviceId"] = *deviceId;
  if (deviceMode) data["deviceMode"] = *deviceMode;
  postRequest<model::CapabilityModel>(
      getRequestURL_apiString_body_query(NetAPI::sharedInstance().capUrl(), "v1/capability",
                                         basicParams(data), std::nullopt),
      std::move(complete));
}

}  // namespace camclient::cloud
