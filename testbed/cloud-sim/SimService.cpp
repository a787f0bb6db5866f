/*
 * Builds the JSON envelopes that services answer with, all through jsonBody, and reads optional
 * text members without throwing.
 */
#include "testbed/cloud-sim/SimService.h"

namespace cloudsim {

Answer Answer::ok(const nlohmann::json& result) {
  return jsonBody(200, {{"status", "ok"}, {"result", result}});
}

Answer Answer::okWithoutResult() { return jsonBody(200, {{"status", "ok"}}); }

// The failure shows in the envelope, not in the HTTP status: code 1005 still travels with 200
// unless the caller changes httpStatus afterwards.
Answer Answer::error(int code, const std::string& message) {
  return jsonBody(200, {{"status", "error"}, {"code", code}, {"message", message}});
}

Answer Answer::jsonBody(int httpStatus, const nlohmann::json& body) {
  return Answer{httpStatus, body.dump(), "application/json"};
}

std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace cloudsim
