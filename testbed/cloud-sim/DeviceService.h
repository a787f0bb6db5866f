#pragma once
// The simulated device service of one gateway host. Every device of the
// camera set is served by the gateway its entry names; a request for a
// device of another gateway, or of another account, is refused with
// kNoSuchDevice. Routes: device information (v1/fetch-infos, answering for
// the requested devices this gateway serves), play tokens, PTZ moves, view
// angles (a removal shows in the next device information), and the settings
// and maintenance operations, each checked for the members it must carry.

#include <string>

#include "testbed/cloud-sim/CameraSet.h"
#include "testbed/cloud-sim/SimService.h"

namespace cloudsim {

class DeviceService final : public SimService {
 public:
  DeviceService(CameraSet& cameras, std::string gateway)
      : cameras_(cameras), gateway_(std::move(gateway)) {}
  std::vector<Route> routes() override;

 private:
  Answer fetchInfos(SimRequest& request);
  Answer liveSecToken(SimRequest& request, SimDevice& device);
  // Looks up the device of meta "deviceId" (or data "deviceId" when
  // `idInData`) and runs `handle` on it.
  Answer onDevice(SimRequest& request, bool idInData,
                  const std::function<Answer(SimDevice&)>& handle);

  CameraSet& cameras_;
  const std::string gateway_;
};

}  // namespace cloudsim
