#pragma once
// The accounts and devices of the simulated cloud, read from a camera-set
// file (--cameras FILE). Every device service of the simulator answers from
// this one set: the device list, the per-device configuration (service
// addresses) and, at each device's gateway host, its device information,
// play tokens, PTZ moves and view angles.
//
// File format (a JSON object):
//   "gateways": {"east": "127.0.0.2", "west": "127.0.0.3"}  gateway name -> listen host
//   "startUp":  {"appConfig": {...}, "appVersion": {...}}   optional; "{base}" in a
//               text becomes the simulator's own base ("https://127.0.0.1:<port>/api")
//   "accounts": [{"username", "password", "devices": [device, ...]}]
// A device:
//   "deviceId", "deviceType", "aliasName", "conType", "conStatus", "mac", "conTs"
//                the device-list entry
//   "gateway"    the gateway name that serves it (its summary's gatewayUrl)
//   "stunServers" its P2P server list
//   "general"    more members of its general data ("deviceMode", "slaves", ...)
//   "invite"     its share invitations (members of a user-invite entry)
//   "summary"    more members of its summary, or false: v1/dev-config leaves it out
//   "info"       its configuration (a camera model); absent: v1/fetch-infos leaves
//                it out; null: answered without "info"
//   "liveSecToken" members replacing those of the play-token answer (null removes)

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cloudsim {

// Error code of a request naming a device the caller's account does not
// have, or one that another gateway serves.
inline constexpr int kNoSuchDevice = 2004;

struct SimDevice {
  std::string deviceId;
  nlohmann::json conDevice;  // the device-list entry
  nlohmann::json general;    // the general data
  std::optional<nlohmann::json> invite;
  std::optional<nlohmann::json> summary;  // none: not in v1/dev-config answers
  std::optional<nlohmann::json> info;     // none: not in v1/fetch-infos answers
  nlohmann::json liveSecToken = nlohmann::json::object();
  std::string gateway;
  std::string stunServers;
};

struct SimAccount {
  std::string username;
  std::string password;
  std::vector<SimDevice> devices;
};

// Where a device request landed.
enum class DeviceLookup { Found, NoSuchDevice, OtherGateway };

class CameraSet {
 public:
  CameraSet() = default;
  // Throws std::invalid_argument naming what is wrong.
  static CameraSet fromJson(const nlohmann::json& file);
  static CameraSet load(const std::string& path);

  CameraSet(CameraSet&& other) noexcept;
  CameraSet& operator=(CameraSet&&) = delete;

  // Gateway names and the host each listens on.
  std::map<std::string, std::string> gatewayHosts() const;
  std::vector<std::pair<std::string, std::string>> users() const;

  // Set once the servers listen.
  void setOwnBase(std::string base);
  void setGatewayBase(const std::string& gateway, std::string base);

  // v1/app-startup: the configured answer, or one pointing every service
  // at the simulator itself.
  nlohmann::json startUpAnswer() const;
  // v2/device-list of the account.
  nlohmann::json deviceListAnswer(const std::string& username) const;
  // v1/dev-config: the summaries of the requested ids the account has.
  nlohmann::json summariesAnswer(const std::string& username,
                                 const std::vector<std::string>& deviceIds) const;
  // v1/fetch-infos at one gateway: the configurations of the requested ids
  // that the account has and that this gateway serves.
  nlohmann::json infosAnswer(const std::string& username, const std::string& gateway,
                             const std::vector<std::string>& deviceIds) const;

  // v1/capability: the capability section of the account's device of that
  // id, else of its first device of that model; none when neither exists.
  std::optional<nlohmann::json> capabilityAnswer(
      const std::string& username, const std::optional<std::string>& deviceId,
      const std::optional<std::string>& deviceMode) const;

  // Runs `change` on the account's device under the set's lock when the
  // device is the account's and `gateway` (unless empty) serves it.
  template <class F>
  DeviceLookup withDevice(const std::string& username, const std::string& deviceId,
                          const std::string& gateway, F&& change) {
    std::lock_guard lock(mutex_);
    SimDevice* device = findLocked(username, deviceId);
    if (!device) return DeviceLookup::NoSuchDevice;
    if (!gateway.empty() && device->gateway != gateway) return DeviceLookup::OtherGateway;
    change(*device);
    return DeviceLookup::Found;
  }
  // Removes the device from the account; false when it has none of that id.
  bool removeDevice(const std::string& username, const std::string& deviceId);

 private:
  SimDevice* findLocked(const std::string& username, const std::string& deviceId);
  const SimDevice* findLocked(const std::string& username, const std::string& deviceId) const;
  nlohmann::json summaryLocked(const SimDevice& device) const;
  nlohmann::json withBase(const nlohmann::json& value) const;

  mutable std::mutex mutex_;
  std::map<std::string, std::string> gatewayHosts_;
  std::map<std::string, std::string> gatewayBases_;
  std::string ownBase_;
  nlohmann::json startUp_;
  std::vector<SimAccount> accounts_;
};

}  // namespace cloudsim
