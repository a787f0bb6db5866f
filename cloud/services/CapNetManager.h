#pragma once
// The client of the capability service: what a device model can do.

#include <optional>
#include <string_view>

#include "cloud/NetManager.h"
#include "model/camera/Capability.h"

namespace camclient::cloud {

class CapNetManager final : public NetManager {
 public:
  static CapNetManager& sharedInstance();

  // Signed POST "v1/capability" to the capability service with "deviceId"
  // and "deviceMode", each only when given.
  void getCapability_deviceMode_complete(std::optional<std::string_view> deviceId,
                                         std::optional<std::string_view> deviceMode,
                                         ModelCompletion<model::CapabilityModel> complete);

 private:
  CapNetManager() = default;
};

}  // namespace camclient::cloud
