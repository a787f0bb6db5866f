#pragma once
// The simulated account service's device requests: the device list
// (v2/device-list) from the camera set, renaming, unbinding, binding tokens
// and states, sharing and the share invitations, and the server-side sign-out
// (v1/signout). Changes (a new name, an unbound or unshared device) show in
// the next device list.

#include <mutex>
#include <set>
#include <string>

#include "testbed/cloud-sim/CameraSet.h"
#include "testbed/cloud-sim/SimService.h"

namespace cloudsim {

class AccountDevicesService final : public SimService {
 public:
  explicit AccountDevicesService(CameraSet& cameras) : cameras_(cameras) {}
  std::vector<Route> routes() override;

 private:
  // Runs a change on the caller's device named by data "deviceId".
  Answer onDevice(SimRequest& request, const std::function<void(SimDevice&)>& change,
                  const nlohmann::json& result = nlohmann::json::object());

  CameraSet& cameras_;
  std::mutex mutex_;
  std::set<std::string> bindTokens_;  // issued by v1/req-bind
};

}  // namespace cloudsim
