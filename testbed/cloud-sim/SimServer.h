#pragma once
// The HTTPS front of the simulated cloud. Cloud requests arrive as POST
// /api/<service path>; each is counted, logged, put through the fault plan,
// parsed and checked ({"meta": {...}, "data": {...}}), authenticated and its
// signature verified when its route requires that, then answered by the
// service that mounted the route. /sim/... are the control routes tests use.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "testbed/cloud-sim/AccountService.h"
#include "testbed/cloud-sim/FaultPlan.h"
#include "testbed/cloud-sim/RequestLog.h"
#include "testbed/cloud-sim/SimService.h"

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace cloudsim {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::string certFile;
  std::string keyFile;
  std::int64_t clockWindowMs = 5 * 60 * 1000;  // accepted drift of a signature stamp
  std::size_t threads = 32;
};

class SimServer {
 public:
  SimServer(ServerOptions options, AccountService& accounts, FaultPlan& faults, RequestLog& log);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Adds a service's routes; throws std::logic_error when a path is taken.
  void mount(SimService& service);
  // Binds the listening socket; returns the port. Throws when it cannot.
  int bind();
  // Serves until stop() is called.
  void run();
  void stop();

 private:
  void handleApi(const httplib::Request& req, httplib::Response& res);
  void handleControl(const httplib::Request& req, httplib::Response& res);
  // Checks bearer token and signature; fills the caller or gives the failure.
  std::optional<Answer> verifySigned(const httplib::Request& req, SimRequest& request,
                                     nlohmann::json& entry);

  ServerOptions options_;
  AccountService& accounts_;
  FaultPlan& faults_;
  RequestLog& log_;
  std::map<std::string, Route> routes_;
  std::unique_ptr<httplib::SSLServer> server_;
};

}  // namespace cloudsim
