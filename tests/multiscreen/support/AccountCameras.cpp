/*
 * Puts the process into the state of a signed-in account without a device-list request: the
 * devices are written as the JSON of an answer, decoded by the model mapper and handed to the
 * registry. Groups are kept per user in the standard settings, so they outlast a change of account
 * until they are removed by name.
 */
#include "tests/multiscreen/support/AccountCameras.h"

#include <nlohmann/json.hpp>

#include "cloud/Login.h"
#include "home/QuadGroupStore.h"
#include "model/device/DeviceListModels.h"
#include "model/mapper/ModelMapper.h"
#include "model/registry/CamerasManager.h"
#include "platform/user_defaults.h"

namespace camclient::multiscreen::testing {

void becomeAccount(const std::string& user, const std::vector<AccountDevice>& devices) {
  cloud::Login::doLogin_password(user, "unused");
  nlohmann::json conDevices = nlohmann::json::array();
  for (const auto& d : devices)
    conDevices.push_back({{"deviceId", d.id},
                          {"aliasName", d.name},
                          {"deviceType", d.type},
                          {"conType", d.conType},
                          {"conStatus", d.shareValid}});
  auto answer = model::decodeModel<model::DevicesModel>(nlohmann::json{{"conDevices", conDevices}});
  auto& registry = model::CamerasManager::sharedInstance();
  // Cleared before the new list goes in, so that no camera of the account before is left.
  registry.clearAccountCameras();
  registry.replaceDeviceList(answer.get());
}

void forgetGroups(const std::string& user) {
  platform::UserDefaults::standard().remove(home::QuadGroupStore::storeKey(user));
}

}  // namespace camclient::multiscreen::testing
