#pragma once
// The log of every request the simulated cloud received, as tests read it
// (GET /sim/requests) and, optionally, as JSON lines in a file. Secrets never
// enter it: sealed passwords, nonces and tokens in a body are replaced by
// their length and a short fingerprint, and tokens are named by the numbers
// the account service gave them.

#include <cstdint>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cloudsim {

class RequestLog {
 public:
  // Opens the JSON-lines file when a path is given; throws when it cannot.
  explicit RequestLog(const std::optional<std::string>& path = std::nullopt);

  std::uint64_t nextSequence();
  void append(nlohmann::json entry);
  nlohmann::json entries() const;
  void clear();

  // A copy of a request body with every secret member replaced by
  // {"length": n, "fingerprint": first 12 hex digits of its SHA-256}; empty
  // texts stay empty texts so that tests can see them.
  static nlohmann::json redacted(const nlohmann::json& body);
  static nlohmann::json fingerprint(const std::string& secret);

 private:
  mutable std::mutex mutex_;
  std::uint64_t sequence_ = 0;
  std::vector<nlohmann::json> entries_;
  std::ofstream file_;
};

}  // namespace cloudsim
