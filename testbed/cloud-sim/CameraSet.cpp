/*
 * Turns a camera-set file into accounts with devices and answers the simulator's device requests
 * from them. fromJson reads the gateways first, because parseDevice checks a device's gateway name
 * against them, and it throws on the first mistake, so no half-read set gets out. Once the servers
 * listen, setOwnBase and setGatewayBase supply the addresses that the start-up answer and the
 * summaries fill in at request time. Answers are JSON copies built under mutex_; helpers ending in
 * Locked, and withBase, run with it already held.
 */
#include "testbed/cloud-sim/CameraSet.h"

#include <fstream>
#include <set>
#include <stdexcept>

namespace cloudsim {
namespace {

using nlohmann::json;

const char* const kListEntryKeys[] = {"deviceId", "mac",       "deviceType", "aliasName",
                                      "conType",  "conStatus", "conTs"};

void merge(json& into, const json& more, const std::string& where) {
  if (!more.is_object()) throw std::invalid_argument(where + " must be an object");
  // A shallow overwrite: an object member replaces the earlier one whole, and a null is stored as
  // null.
  for (const auto& [key, value] : more.items()) into[key] = value;
}

// Members set to null in the file are removed from the answer.
json withoutNulls(json object) {
  for (auto it = object.begin(); it != object.end();) {
    // erase returns the iterator after the removed member, so the loop must not advance again.
    // Only the top level is searched; nulls deeper down stay.
    it = it->is_null() ? object.erase(it) : std::next(it);
  }
  return object;
}

std::string text(const json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  // find gives end() on a non-object too, so an account that is not an object fails here with the
  // same message.
  if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) {
    throw std::invalid_argument(where + " needs a text \"" + key + "\"");
  }
  return it->get<std::string>();
}

SimDevice parseDevice(const json& entry, const std::map<std::string, std::string>& gateways,
                      const std::string& where) {
  if (!entry.is_object()) throw std::invalid_argument(where + " must be an object");
  SimDevice device;
  device.deviceId = text(entry, "deviceId", where);
  const std::string at = where + " (" + device.deviceId + ")";
  device.conDevice = json::object();
  for (const char* key : kListEntryKeys) {
    if (entry.contains(key)) device.conDevice[key] = entry[key];
  }
  device.general = {{"deviceId", device.deviceId}};
  if (entry.contains("deviceType")) device.general["deviceType"] = entry["deviceType"];
  // The file's own members are merged last, so "general" can override the deviceType set above.
  if (entry.contains("general")) merge(device.general, entry["general"], at + " general");
  if (entry.contains("invite")) {
    device.invite = json{{"deviceId", device.deviceId}};
    merge(*device.invite, entry["invite"], at + " invite");
  }
  if (entry.contains("gateway")) {
    device.gateway = text(entry, "gateway", at);
    if (!gateways.contains(device.gateway))
      throw std::invalid_argument(at + " names an unknown gateway");
  }
  if (entry.contains("stunServers")) device.stunServers = text(entry, "stunServers", at);
  const auto summary = entry.find("summary");
  // An absent summary or true gives the default one, an object is merged over it, and false leaves
  // device.summary unset. Any other kind, null included, passes this test and is then refused by
  // merge.
  if (summary == entry.end() || !summary->is_boolean() || summary->get<bool>()) {
    device.summary = json{{"deviceId", device.deviceId}};
    if (!device.stunServers.empty()) (*device.summary)["stunServers"] = device.stunServers;
    if (summary != entry.end() && !summary->is_boolean())
      merge(*device.summary, *summary, at + " summary");
  }
  if (entry.contains("info")) {
    if (!entry["info"].is_object() && !entry["info"].is_null()) {
      throw std::invalid_argument(at + " info must be an object or null");
    }
    // A null in the file is stored as a present JSON null, which infosAnswer tells apart from an
    // unset info.
    device.info = entry["info"];
  }
  if (entry.contains("liveSecToken"))
    merge(device.liveSecToken, entry["liveSecToken"], at + " liveSecToken");
  return device;
}

void replaceBase(json& value, const std::string& base) {
  if (value.is_string()) {
    std::string s = value.get<std::string>();
    // The search resumes behind the inserted text, so a base that itself contained "{base}" could
    // not loop forever. The 6 is the length of "{base}": with base "B", "{base}/docs/cloud.htm"
    // becomes "B/docs/cloud.htm".
    for (auto at = s.find("{base}"); at != std::string::npos;
         at = s.find("{base}", at + base.size())) {
      s.replace(at, 6, base);
    }
    value = s;
  } else if (value.is_structured()) {
    // Iterating an object yields its values, so member names are left untouched.
    for (auto& member : value) replaceBase(member, base);
  }
}

}  // namespace

CameraSet CameraSet::fromJson(const json& file) {
  if (!file.is_object()) throw std::invalid_argument("a camera set must be a JSON object");
  CameraSet set;
  if (file.contains("gateways")) {
    for (const auto& [name, host] : file["gateways"].items()) {
      if (!host.is_string()) throw std::invalid_argument("gateway " + name + " needs a host text");
      set.gatewayHosts_[name] = host.get<std::string>();
    }
  }
  if (file.contains("startUp")) {
    if (!file["startUp"].is_object()) throw std::invalid_argument("startUp must be an object");
    set.startUp_ = file["startUp"];
  }
  if (file.contains("accounts")) {
    for (const auto& a : file["accounts"]) {
      SimAccount account;
      account.username = text(a, "username", "an account");
      account.password = text(a, "password", "account " + account.username);
      std::set<std::string> ids;
      for (const auto& d : a.value("devices", json::array())) {
        auto device = parseDevice(d, set.gatewayHosts_, "a device of " + account.username);
        // Ids must be unique within one account; two accounts may list the same id, each with its
        // own copy of the device.
        if (!ids.insert(device.deviceId).second) {
          throw std::invalid_argument("device " + device.deviceId + " is listed twice for " +
                                      account.username);
        }
        account.devices.push_back(std::move(device));
      }
      set.accounts_.push_back(std::move(account));
    }
  }
  return set;
}

CameraSet CameraSet::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("cannot read the camera set " + path);
  // With exceptions off, parse reports bad input as a discarded value, so load can fail with
  // std::invalid_argument as fromJson does.
  const auto j = json::parse(in, nullptr, false);
  if (j.is_discarded()) throw std::invalid_argument(path + " is not JSON");
  return fromJson(j);
}

// A mutex cannot be moved, so the new set gets its own; other is not locked, so no other thread
// may use it during the move.
CameraSet::CameraSet(CameraSet&& other) noexcept
    : gatewayHosts_(std::move(other.gatewayHosts_)),
      gatewayBases_(std::move(other.gatewayBases_)),
      ownBase_(std::move(other.ownBase_)),
      startUp_(std::move(other.startUp_)),
      accounts_(std::move(other.accounts_)) {}

std::map<std::string, std::string> CameraSet::gatewayHosts() const {
  std::lock_guard lock(mutex_);
  return gatewayHosts_;
}

std::vector<std::pair<std::string, std::string>> CameraSet::users() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::string>> users;
  for (const auto& a : accounts_) users.emplace_back(a.username, a.password);
  return users;
}

void CameraSet::setOwnBase(std::string base) {
  std::lock_guard lock(mutex_);
  ownBase_ = std::move(base);
}

void CameraSet::setGatewayBase(const std::string& gateway, std::string base) {
  std::lock_guard lock(mutex_);
  gatewayBases_[gateway] = std::move(base);
}

// Takes no lock: startUpAnswer calls it with mutex_ held, and one thread must not lock a
// std::mutex twice.
json CameraSet::withBase(const json& value) const {
  json copy = value;
  replaceBase(copy, ownBase_);
  return copy;
}

json CameraSet::startUpAnswer() const {
  std::lock_guard lock(mutex_);
  // startUp_ stays null unless the file had the section; a configured answer replaces the default
  // whole, without merging.
  if (!startUp_.is_null()) return withBase(startUp_);
  return withBase({{"appConfig",
                    {{"uacUrl", "{base}"},
                     {"capUrl", "{base}"},
                     {"emcPortalUrl", "{base}"},
                     {"storePortalUrl", "{base}"},
                     {"agreementUrl", "{base}/docs/agreement.htm"},
                     {"privacyUrl", "{base}/docs/privacy.htm"},
                     {"cloudStorAgreementUrl", "{base}/docs/cloud.htm"},
                     {"wanIp", "127.0.0.1"}}},
                   {"appVersion",
                    {{"appName", "kestrova"}, {"appVendorCode", "KRC"}, {"apps", json::array()}}}});
}

json CameraSet::deviceListAnswer(const std::string& username) const {
  std::lock_guard lock(mutex_);
  json answer = {{"conDevices", json::array()},
                 {"devGenerals", json::array()},
                 {"regions", json::array()},
                 {"invites", json::array()}};
  for (const auto& account : accounts_) {
    if (account.username != username) continue;
    for (const auto& device : account.devices) {
      // conDevices and devGenerals are filled in step, so equal positions mean the same device;
      // invites has entries just for devices with one. An unknown user gets four empty lists.
      answer["conDevices"].push_back(device.conDevice);
      answer["devGenerals"].push_back(device.general);
      if (device.invite) answer["invites"].push_back(*device.invite);
    }
  }
  return answer;
}

json CameraSet::summaryLocked(const SimDevice& device) const {
  json summary = *device.summary;
  if (!device.gateway.empty()) {
    const auto base = gatewayBases_.find(device.gateway);
    const std::string url = base == gatewayBases_.end() ? std::string() : base->second;
    // A URL from the file wins, and a null there counts as present: it keeps the gateway's address
    // out, and withoutNulls then removes the member. Until setGatewayBase has run for the gateway,
    // the URL filled in is empty.
    if (!summary.contains("gatewayUrl")) summary["gatewayUrl"] = url;
    if (!summary.contains("devGatewayUrl")) summary["devGatewayUrl"] = url;
  }
  return withoutNulls(std::move(summary));
}

json CameraSet::summariesAnswer(const std::string& username,
                                const std::vector<std::string>& deviceIds) const {
  std::lock_guard lock(mutex_);
  json devices = json::array();
  // Answers follow the order of the request; unknown ids and devices without a summary are skipped
  // silently, and an id asked twice is answered twice.
  for (const auto& id : deviceIds) {
    const SimDevice* device = findLocked(username, id);
    if (device && device->summary) devices.push_back(summaryLocked(*device));
  }
  return {{"devices", devices}};
}

json CameraSet::infosAnswer(const std::string& username, const std::string& gateway,
                            const std::vector<std::string>& deviceIds) const {
  std::lock_guard lock(mutex_);
  json infos = json::array();
  for (const auto& id : deviceIds) {
    const SimDevice* device = findLocked(username, id);
    if (!device || device->gateway != gateway || !device->info) continue;
    json entry = {{"did", id}};
    if (!device->info->is_null()) entry["info"] = *device->info;
    infos.push_back(std::move(entry));
  }
  return {{"infos", infos}};
}

std::optional<json> CameraSet::capabilityAnswer(
    const std::string& username, const std::optional<std::string>& deviceId,
    const std::optional<std::string>& deviceMode) const {
  std::lock_guard lock(mutex_);
  for (const auto& account : accounts_) {
    if (account.username != username) continue;
    for (const auto& device : account.devices) {
      const bool byId = deviceId && device.deviceId == *deviceId;
      // A given id decides alone: the model is not tried when no device has that id.
      const bool byModel =
          !deviceId && deviceMode && device.general.value("deviceMode", "") == *deviceMode;
      if (!byId && !byModel) continue;
      json answer = {{"deviceMode", device.general.value("deviceMode", "")}, {"vendorCode", "KRC"}};
      if (device.info && device.info->is_object() && device.info->contains("capability")) {
        answer["capability"] = (*device.info)["capability"];
      }
      return answer;
    }
  }
  return std::nullopt;
}

bool CameraSet::removeDevice(const std::string& username, const std::string& deviceId) {
  std::lock_guard lock(mutex_);
  for (auto& account : accounts_) {
    if (account.username != username) continue;
    for (auto it = account.devices.begin(); it != account.devices.end(); ++it) {
      if (it->deviceId == deviceId) {
        // Erasing invalidates the iterator and may invalidate pointers findLocked gave out, so the
        // search ends here.
        account.devices.erase(it);
        return true;
      }
    }
  }
  return false;
}

SimDevice* CameraSet::findLocked(const std::string& username, const std::string& deviceId) {
  // Reuses the const search. Casting const away is allowed because this overload runs on a
  // non-const set, whose devices are not const either.
  return const_cast<SimDevice*>(std::as_const(*this).findLocked(username, deviceId));
}

const SimDevice* CameraSet::findLocked(const std::string& username,
                                       const std::string& deviceId) const {
  for (const auto& account : accounts_) {
    if (account.username != username) continue;
    for (const auto& device : account.devices) {
      // The pointer leads into the devices vector, so it may be used only while mutex_ stays
      // locked.
      if (device.deviceId == deviceId) return &device;
    }
  }
  return nullptr;
}

}  // namespace cloudsim
