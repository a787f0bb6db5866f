#pragma once
// Configuration of the simulated cloud: a JSON file (--config) and command-line
// options, the options applied after the file. See README.md for the keys.

#include <optional>
#include <string>
#include <vector>

#include "testbed/cloud-sim/AccountService.h"
#include "testbed/cloud-sim/FaultPlan.h"
#include "testbed/cloud-sim/SimServer.h"

namespace cloudsim {

struct SimConfig {
  ServerOptions server;
  std::optional<std::string> portFile;     // the chosen port is written here
  std::optional<std::string> requestLog;   // JSON lines, one per request
  std::optional<std::string> camerasFile;  // accounts and devices (CameraSet.h)
  TokenLifetimes lifetimes;
  std::vector<UserAccount> users;
  std::vector<FaultRule> faults;
  // Extra members of the configuration file that later services read
  // (their own section each), kept as given.
  nlohmann::json extra = nlohmann::json::object();
};

struct CommandLine {
  SimConfig config;
  bool helpRequested = false;
};

// Throws std::invalid_argument with a message fit for the user.
CommandLine parseCommandLine(int argc, const char* const* argv);
// Reads a configuration file; relative paths in it are taken from its folder.
void applyConfigFile(const std::string& path, SimConfig& config);

const char* usageText();

}  // namespace cloudsim
