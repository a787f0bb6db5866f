/*
 * Numbers requests and keeps their entries in memory and, if a path was given, as lines in a file.
 * One mutex guards the counter, the list and the file. append stores an entry as it comes, so a
 * caller must pass bodies through redacted first.
 */
#include "testbed/cloud-sim/RequestLog.h"

#include <array>
#include <stdexcept>

#include "testbed/cloud-sim/SimCrypto.h"

namespace cloudsim {
namespace {

bool isSecretKey(const std::string& key) {
  static const std::array<const char*, 8> kSecret = {"password",     "newPassword",    "nonce",
                                                     "refreshToken", "accessToken",    "signToken",
                                                     "clientSecret", "clientSecretKey"};
  for (const char* k : kSecret) {
    if (key == k) return true;
  }
  return false;
}

}  // namespace

RequestLog::RequestLog(const std::optional<std::string>& path) {
  if (path) {
    // Append mode keeps the lines of earlier runs.
    file_.open(*path, std::ios::out | std::ios::app);
    if (!file_) throw std::runtime_error("cannot open request log " + *path);
  }
}

std::uint64_t RequestLog::nextSequence() {
  std::lock_guard lock(mutex_);
  // Starts at 1. Number and entry are taken under separate locks, so entries can arrive out of
  // number order.
  return ++sequence_;
}

void RequestLog::append(nlohmann::json entry) {
  std::lock_guard lock(mutex_);
  if (file_.is_open()) {
    file_ << entry.dump() << '\n';
    // Lets a reader of the file see the entry at once.
    file_.flush();
  }
  entries_.push_back(std::move(entry));
}

nlohmann::json RequestLog::entries() const {
  std::lock_guard lock(mutex_);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : entries_) list.push_back(e);
  return list;
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  // The file and the sequence number are left alone.
  entries_.clear();
}

nlohmann::json RequestLog::fingerprint(const std::string& secret) {
  return {{"length", secret.size()}, {"fingerprint", sha256Hex(secret).substr(0, 12)}};
}

nlohmann::json RequestLog::redacted(const nlohmann::json& body) {
  if (body.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& v : body) out.push_back(redacted(v));
    return out;
  }
  if (!body.is_object()) return body;
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : body.items()) {
    // A secret key holding an object or a list is not fingerprinted whole but searched further.
    if (isSecretKey(key) && value.is_string() && !value.get_ref<const std::string&>().empty()) {
      out[key] = fingerprint(value.get<std::string>());
    } else {
      out[key] = redacted(value);
    }
  }
  return out;
}

}  // namespace cloudsim
