#pragma once
// cloud-cli's device commands: fill the registry from the cloud (the
// device-list refresh) and print it, ask for a camera's play parameters,
// send a PTZ move. Access keys, tokens and session keys are never printed;
// a device says only whether it has an access key.

#include <string>
#include <string_view>

#include "testbed/cloud-cli/CliOutput.h"

namespace cloudcli {

struct DeviceOptions {
  std::string deviceId;
  std::string quality;           // empty: the camera's default quality
  std::string playType = "p2p";  // local, upnp or p2p
  std::string direction;         // PTZ action: 10 up, 11 down, 8 left, 9 right
  int timeoutSeconds = 60;
  // How long the registry fill waits on once nothing has arrived, for
  // devices that have not reported yet (a device without information never
  // does). A busy machine or cloud answers slower; tests widen it.
  int settleSeconds = 5;
};

bool isDeviceCommand(std::string_view command);
// Exit status as main's: 0 done, 1 the cloud refused or did not answer, 2 bad usage.
int runDeviceCommand(std::string_view command, const DeviceOptions& options, ResultStream& out);

}  // namespace cloudcli
