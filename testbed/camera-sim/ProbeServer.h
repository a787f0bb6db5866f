#pragma once
// The camera's LAN probe over HTTP on its own address: a POST whose JSON
// body carries the camera's access key ("data" -> "accessKey") is answered
// {"result": {"deviceId": <the camera's id>}}; a wrong or missing key gets
// 403 with {"result": {}}. Serves on its own thread until destroyed.

#include <memory>
#include <string>

namespace camsim {

class ProbeServer {
 public:
  // `listen` is HOST:PORT. Throws std::runtime_error when it cannot bind.
  ProbeServer(const std::string& listen, std::string did, std::string accessKey);
  ~ProbeServer();
  ProbeServer(const ProbeServer&) = delete;
  ProbeServer& operator=(const ProbeServer&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace camsim
