// For the tests of the application shell against the simulated cloud: a
// cloud-sim with one account, its deployment installed (service bases and the
// trusted authority), and the session and the login window's settings
// cleared before and after, so every test starts signed out with nothing
// remembered.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "fixtures/cloud/CloudSim.h"

namespace camclient::app::testing {

inline const std::string kUser = "ann@example.com";
inline const std::string kPassword = "correct horse";

class ShellCloud {
 public:
  explicit ShellCloud(fixtures::CloudSim::Options options = {});
  ~ShellCloud();
  ShellCloud(const ShellCloud&) = delete;
  ShellCloud& operator=(const ShellCloud&) = delete;

  fixtures::CloudSim& sim() { return sim_; }
  // Requests of that path the simulator has logged so far.
  std::size_t requestCount(const std::string& path) const { return sim_.requests(path).size(); }

 private:
  fixtures::CloudSim sim_;
};

// Signed-out state, no remembered accounts or passwords, no login settings.
void resetShellState();

// Runs the event loop (and with it the main queue) until `done` holds,
// testing it every 50 ms (for costly tests such as asking the simulator).
bool waitEventually(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace camclient::app::testing
