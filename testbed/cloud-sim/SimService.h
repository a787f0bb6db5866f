#pragma once
// What a service of the simulated cloud is made of: routes that take one
// parsed request and give one answer in the cloud's envelope. A new service
// (start-up, device list, device service...) is a SimService subclass whose
// routes the server mounts under "/api/".

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cloudsim {

using nlohmann::json;

// Error codes the simulated cloud answers with on its own (faults may script
// any other code).
enum SimCode : int {
  kMalformedRequest = 1001,   // body not JSON, meta/data or a field missing
  kBadCredentials = 1003,     // unknown user, wrong password, box does not open
  kUnknownApi = 1004,         // no such path
  kBadSignature = 1005,       // X-UAC-Signature missing, malformed or wrong
  kStaleTimestamp = 1006,     // signature stamp outside the clock window
  kTokenInvalid = 1008,       // access or refresh token unknown, expired or retired
  kSignedInElsewhere = 1011,  // the session was replaced by a sign-in on another device
};

// One answer: an HTTP status, a body and its content type.
struct Answer {
  int httpStatus = 200;
  std::string body;
  std::string contentType = "application/json";

  static Answer ok(const nlohmann::json& result);  // {"status":"ok","result":result}
  static Answer okWithoutResult();                 // {"status":"ok"}
  static Answer error(int code, const std::string& message);
  static Answer jsonBody(int httpStatus, const nlohmann::json& body);
};

// The signed-in account behind a signed request.
struct Caller {
  std::string username;
  std::uint64_t accessTokenId = 0;
};

// One request as a route handler sees it. The body has been parsed and its
// "meta" and "data" objects checked; `notes` is copied into the request log.
struct SimRequest {
  std::string path;  // the service path, such as "v1/signin"
  const nlohmann::json& meta;
  const nlohmann::json& data;
  std::optional<Caller> caller;  // set on routes that require a signature
  nlohmann::json notes = nlohmann::json::object();
};

struct Route {
  std::string path;
  bool requiresSignature = false;
  std::function<Answer(SimRequest&)> handle;
};

class SimService {
 public:
  virtual ~SimService() = default;
  virtual std::vector<Route> routes() = 0;
};

// Reads a text member of a JSON object; none when missing or not a text.
std::optional<std::string> textMember(const nlohmann::json& object, const char* key);

}  // namespace cloudsim
