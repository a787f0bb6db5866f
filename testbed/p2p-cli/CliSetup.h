// What the connect and listen commands of p2p-cli share: the options they
// both take and the library set-up they both need.
#pragma once

#include <string>
#include <vector>

#include "testbed/p2p-common/TestbedOptions.h"

struct CliCommon {
  std::string did;
  std::vector<std::string> servers;
  std::string probeV4 = "127.0.0.1";
  std::string probeV6 = "::1";
  int portLow = 0;
  int portHigh = 0;
  long long port = 0;
  long long timeoutSec = 0;
  bool log = false;
};

// Initialises the library, points the reachability probe at the configured
// addresses and registers the device's servers. False (after printing why) on failure.
bool setUpLibrary(const CliCommon& common);
// The "ready" facts of a session as JSON members: mode, remote and local addresses.
std::string sessionFacts(int session);

int runConnect(const CliCommon& common, TestbedOptions& opts);
int runListen(const CliCommon& common, TestbedOptions& opts);
// The device layer on top: connects to a camera with its access key and counts video frames.
int runCamera(const CliCommon& common, TestbedOptions& opts);
