#pragma once
// The camera's LAN probe over HTTP on its own address: a POST whose JSON
// body carries the camera's access key ("data" -> "accessKey") is answered
// {"result": {"deviceId": <the camera's id>}}; a wrong or missing key gets
// 403 with {"result": {}}. Serves on its own thread until destroyed. Port 0
// binds a free port, which port() tells, so that the caller never has to
// pick one that something else may take first.

#include <memory>
#include <string>

namespace camsim {

class ProbeServer {
 public:
  // `listen` is HOST:PORT (PORT 0: any free port). Throws
  // std::runtime_error when it is malformed or cannot be bound.
  ProbeServer(const std::string& listen, std::string did, std::string accessKey);
  ~ProbeServer();
  ProbeServer(const ProbeServer&) = delete;
  ProbeServer& operator=(const ProbeServer&) = delete;

  // The port it listens on.
  int port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace camsim
