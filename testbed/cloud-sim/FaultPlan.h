#pragma once
// Scripted faults: "answer path P on its n-th call (and the next k-1 calls)
// with X". X is an envelope error code, an HTTP error, a raw (non-JSON) body,
// a delay before the normal answer, or a dropped connection.

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cloudsim {

struct FaultRule {
  std::string path = "*";     // a service path such as "v1/refresh-token", or "*" for any
  std::uint64_t onCall = 1;   // first call (1-based, counted from when the rule was added)
  std::uint64_t times = 1;    // how many calls it covers; 0 = every call from onCall on
  std::uint64_t delayMs = 0;  // wait this long first
  bool drop = false;          // then close the connection without a complete answer
  std::optional<int> code;    // answer an error envelope with this code...
  std::optional<std::string> message;
  std::optional<int> httpStatus;       // ...with this HTTP status (default 200)
  std::optional<std::string> rawBody;  // or answer this body as it is
  std::string contentType = "text/plain";
  std::optional<nlohmann::json> jsonBody;  // or this JSON body as it is

  // Parses one rule; throws std::invalid_argument naming what is wrong.
  static FaultRule fromJson(const nlohmann::json& j);
  nlohmann::json toJson() const;
  // Whether the rule replaces the normal answer (anything beyond a delay).
  bool answers() const;
};

// What a call has to suffer: the combined delay, and the rule that answers.
struct FaultHit {
  std::uint64_t delayMs = 0;
  std::optional<FaultRule> answering;
  std::vector<std::string> applied;  // descriptions, for the request log
};

class FaultPlan {
 public:
  void add(FaultRule rule);
  void clear();
  nlohmann::json toJson() const;

  // Counts one call of `path` and returns its number (1-based) together with
  // what the rules say about it.
  std::pair<std::uint64_t, FaultHit> onCall(const std::string& path);

 private:
  struct Armed {
    FaultRule rule;
    std::uint64_t baseline = 0;  // calls of the rule's path already made when it was added
  };
  std::uint64_t callsLocked(const std::string& path) const;

  mutable std::mutex mutex_;
  std::vector<Armed> rules_;
  std::map<std::string, std::uint64_t> calls_;
  std::uint64_t allCalls_ = 0;
};

}  // namespace cloudsim
