/*
 * Runs one HTTPS server per gateway host of a camera set, each on its own thread, and mounts the
 * set's other services on a server handed in. start first binds every gateway and records its
 * address in the camera set, and only then begins to serve. stop ends the threads, and the
 * destructor calls it.
 */
#include "testbed/cloud-sim/DeviceCloud.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace cloudsim {

namespace {

// Waits until the server answers its health route: only a server that is
// serving can be stopped (a stop before that would be lost).
void waitUntilServing(const std::string& host, int port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    httplib::SSLClient probe(host, port);
    probe.enable_server_certificate_verification(false);
    probe.set_connection_timeout(1, 0);
    // A failed connection gives an empty result and counts as not ready yet, as does a status
    // other than 200.
    if (const auto r = probe.Get("/sim/health"); r && r->status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  throw std::runtime_error("the gateway server on " + host + " did not start");
}

std::string baseUrl(const std::string& host, int port) {
  return "https://" + host + ":" + std::to_string(port) + "/api";
}

}  // namespace

DeviceCloud::DeviceCloud(CameraSet cameras, ServerOptions serverOptions, AccountService& accounts,
                         FaultPlan& faults, RequestLog& log)
    : cameras_(std::move(cameras)),
      serverOptions_(std::move(serverOptions)),
      accounts_(accounts),
      faults_(faults),
      log_(log),
      startUp_(cameras_),
      capability_(cameras_),
      accountDevices_(cameras_) {
  // Reads the member, because the parameter has already been moved from.
  for (const auto& [username, password] : cameras_.users()) accounts_.addUser({username, password});
}

DeviceCloud::~DeviceCloud() { stop(); }

void DeviceCloud::mountOn(SimServer& server) {
  server.mount(startUp_);
  server.mount(capability_);
  server.mount(accountDevices_);
}

void DeviceCloud::start(int ownPort) {
  cameras_.setOwnBase(baseUrl(serverOptions_.host, ownPort));
  for (const auto& [name, host] : cameras_.gatewayHosts()) {
    ServerOptions options = serverOptions_;
    options.host = host;
    // Port 0 asks for a free port, so the real number is known only once bind returns it.
    options.port = 0;
    Gateway gateway;
    gateway.name = name;
    gateway.service = std::make_unique<DeviceService>(cameras_, name);
    gateway.server = std::make_unique<SimServer>(options, accounts_, faults_, log_);
    gateway.server->mount(*gateway.service);
    gateway.port = gateway.server->bind();
    gateway.host = host;
    cameras_.setGatewayBase(name, baseUrl(host, gateway.port));
    gateways_.push_back(std::move(gateway));
  }
  // A second loop, so that every gateway's base is recorded before one of them serves, and a throw
  // from bind leaves no gateway thread behind.
  for (auto& gateway : gateways_) {
    gateway.thread = std::thread([server = gateway.server.get()] { server->run(); });
    waitUntilServing(gateway.host, gateway.port);
    // Set only after the health check; if that throws, the flag stays false and stop does not wait
    // for the thread.
    gateway.serving = true;
  }
}

void DeviceCloud::stop() {
  for (auto& gateway : gateways_) {
    // Skips gateways that were never started and those already joined, which lets the destructor
    // follow an explicit stop.
    if (!gateway.thread.joinable()) continue;
    if (gateway.serving) {
      gateway.server->stop();
      gateway.thread.join();
    } else {
      gateway.thread.detach();  // never came up; the program is failing anyway
    }
  }
}

}  // namespace cloudsim
