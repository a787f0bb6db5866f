// The signed-in account of a multi-screen test: its name in the session
// state and its devices in the registry, as a device-list answer leaves them.
#pragma once

#include <string>
#include <vector>

namespace camclient::multiscreen::testing {

struct AccountDevice {
  std::string id;
  std::string name;
  std::string type = "1";     // device type code
  std::string conType = "0";  // "1": shared to this account
  bool shareValid = true;
};

// Signs in as `user` (the name only) and fills the registry with the devices.
void becomeAccount(const std::string& user, const std::vector<AccountDevice>& devices);
// The account's groups removed from the application's settings.
void forgetGroups(const std::string& user);

}  // namespace camclient::multiscreen::testing
