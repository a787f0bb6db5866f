#pragma once
// The device side of the simulated cloud, built from a camera set: the
// start-up, device-list and capability services on the simulator's own server, and one
// more HTTPS server per gateway host of the set, each with the device
// service of that gateway. The gateway servers share the account service
// (their requests are signed with the same sessions), the fault plan and
// the request log; the "Host" header of a logged request tells them apart.

#include <memory>
#include <thread>
#include <vector>

#include "testbed/cloud-sim/AccountDevicesService.h"
#include "testbed/cloud-sim/CameraSet.h"
#include "testbed/cloud-sim/DeviceService.h"
#include "testbed/cloud-sim/SimServer.h"
#include "testbed/cloud-sim/StartUpService.h"

namespace cloudsim {

class DeviceCloud {
 public:
  // Adds the set's accounts to the account service.
  DeviceCloud(CameraSet cameras, ServerOptions serverOptions, AccountService& accounts,
              FaultPlan& faults, RequestLog& log);
  ~DeviceCloud();
  DeviceCloud(const DeviceCloud&) = delete;
  DeviceCloud& operator=(const DeviceCloud&) = delete;

  // Mounts the start-up, device-list and capability services on the
  // simulator's server.
  void mountOn(SimServer& server);
  // Once the simulator's server has its port: binds every gateway server
  // (throws when one cannot listen) and starts serving on them.
  void start(int ownPort);
  void stop();

 private:
  struct Gateway {
    std::string name;
    std::string host;
    int port = 0;
    bool serving = false;
    std::unique_ptr<DeviceService> service;
    std::unique_ptr<SimServer> server;
    std::thread thread;
  };

  CameraSet cameras_;
  ServerOptions serverOptions_;
  AccountService& accounts_;
  FaultPlan& faults_;
  RequestLog& log_;
  StartUpService startUp_;
  CapabilityService capability_;
  AccountDevicesService accountDevices_;
  std::vector<Gateway> gateways_;
};

}  // namespace cloudsim
