#pragma once
// The simulated start-up service at the fixed start-up address: the start-up
// configuration (v1/app-startup), each device's service addresses
// (v1/dev-config) and the data wipe of a list of devices (v1/wipe-data).

#include "testbed/cloud-sim/CameraSet.h"
#include "testbed/cloud-sim/SimService.h"

namespace cloudsim {

class StartUpService final : public SimService {
 public:
  explicit StartUpService(CameraSet& cameras) : cameras_(cameras) {}
  std::vector<Route> routes() override;

 private:
  Answer appStartUp(SimRequest& request);
  Answer devConfig(SimRequest& request);
  Answer wipeData(SimRequest& request);

  CameraSet& cameras_;
};

// The simulated capability service (v1/capability): a device's capability
// section, found by device id or device model.
class CapabilityService final : public SimService {
 public:
  explicit CapabilityService(CameraSet& cameras) : cameras_(cameras) {}
  std::vector<Route> routes() override;

 private:
  CameraSet& cameras_;
};

}  // namespace cloudsim
