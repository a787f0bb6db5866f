/*
 * Reads fault rules from JSON, arms them, and decides for each counted call which of them strike.
 * add stores how many calls the rule's path has had so far, and onCall measures the rule's window
 * from that baseline. The rules and counters share one mutex, while parsing and printing a single
 * rule touch no shared state.
 */
#include "testbed/cloud-sim/FaultPlan.h"

#include <stdexcept>

namespace cloudsim {
namespace {

// Zero is accepted despite the name, and a missing key gives the fallback. Parsed text such as 3
// is unsigned, while -1 and 3.0 are not and throw.
std::uint64_t positive(const nlohmann::json& j, const char* key, std::uint64_t fallback) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  if (!it->is_number_unsigned()) {
    throw std::invalid_argument(std::string("fault \"") + key + "\" must be a whole number >= 0");
  }
  return it->get<std::uint64_t>();
}

// Each part ends in a semicolon and the last one is cut off: a delay of 200 with code 5 gives
// "delay 200ms;code 5". A rule without effect gives an empty text, on which pop_back must not be
// called.
std::string describe(const FaultRule& r) {
  std::string d;
  if (r.delayMs) d += "delay " + std::to_string(r.delayMs) + "ms;";
  if (r.drop) d += "drop;";
  if (r.httpStatus) d += "http " + std::to_string(*r.httpStatus) + ";";
  if (r.code) d += "code " + std::to_string(*r.code) + ";";
  if (r.rawBody) d += "raw body;";
  if (r.jsonBody) d += "json body;";
  if (!d.empty()) d.pop_back();
  return d;
}

}  // namespace

FaultRule FaultRule::fromJson(const nlohmann::json& j) {
  if (!j.is_object()) throw std::invalid_argument("a fault must be a JSON object");
  // A key missing from this list is refused, so a new rule member must be added here as well as
  // parsed below.
  static const char* const kKnown[] = {"path", "onCall",      "times",   "delayMs",
                                       "drop", "code",        "message", "httpStatus",
                                       "body", "contentType", "json"};
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (const char* k : kKnown) known = known || key == k;
    if (!known) throw std::invalid_argument("unknown fault key \"" + key + "\"");
  }
  FaultRule r;
  if (j.contains("path")) {
    if (!j["path"].is_string()) throw std::invalid_argument("fault \"path\" must be a text");
    r.path = j["path"].get<std::string>();
  }
  r.onCall = positive(j, "onCall", 1);
  // Calls are numbered from 1, so with 0 and the default times of 1 the window would be over
  // before the first call.
  if (r.onCall == 0) throw std::invalid_argument("fault \"onCall\" counts from 1");
  r.times = positive(j, "times", 1);
  r.delayMs = positive(j, "delayMs", 0);
  if (j.contains("drop")) {
    if (!j["drop"].is_boolean())
      throw std::invalid_argument("fault \"drop\" must be true or false");
    r.drop = j["drop"].get<bool>();
  }
  if (j.contains("code")) {
    if (!j["code"].is_number_integer())
      throw std::invalid_argument("fault \"code\" must be an integer");
    r.code = j["code"].get<int>();
  }
  if (j.contains("message")) {
    if (!j["message"].is_string()) throw std::invalid_argument("fault \"message\" must be a text");
    r.message = j["message"].get<std::string>();
  }
  if (j.contains("httpStatus")) {
    // The type is tested first, since get<int> on a text would throw the JSON library's own
    // exception instead.
    if (!j["httpStatus"].is_number_integer() || j["httpStatus"].get<int>() < 100 ||
        j["httpStatus"].get<int>() > 599) {
      throw std::invalid_argument("fault \"httpStatus\" must be an HTTP status code");
    }
    r.httpStatus = j["httpStatus"].get<int>();
  }
  if (j.contains("body")) {
    if (!j["body"].is_string()) throw std::invalid_argument("fault \"body\" must be a text");
    r.rawBody = j["body"].get<std::string>();
  }
  if (j.contains("contentType")) {
    if (!j["contentType"].is_string())
      throw std::invalid_argument("fault \"contentType\" must be a text");
    r.contentType = j["contentType"].get<std::string>();
  }
  if (j.contains("json")) r.jsonBody = j["json"];
  // Counts the bodies given: "code" with "json" makes 2 and is refused. "httpStatus" is left out
  // because it may accompany any of them.
  if (int(r.code.has_value()) + int(r.rawBody.has_value()) + int(r.jsonBody.has_value()) > 1) {
    throw std::invalid_argument("a fault answers with at most one of \"code\", \"body\", \"json\"");
  }
  // A delay may still go with a drop.
  if (r.drop && (r.code || r.rawBody || r.jsonBody || r.httpStatus)) {
    throw std::invalid_argument("a dropping fault gives no answer");
  }
  return r;
}

// Optional members appear only when set, and contentType only beside a raw body, the one place it
// is written. The keys are those fromJson knows.
nlohmann::json FaultRule::toJson() const {
  nlohmann::json j = {{"path", path}, {"onCall", onCall}, {"times", times}};
  if (delayMs) j["delayMs"] = delayMs;
  if (drop) j["drop"] = true;
  if (code) j["code"] = *code;
  if (message) j["message"] = *message;
  if (httpStatus) j["httpStatus"] = *httpStatus;
  if (rawBody) {
    j["body"] = *rawBody;
    j["contentType"] = contentType;
  }
  if (jsonBody) j["json"] = *jsonBody;
  return j;
}

// A message or a content type alone does not make a rule answer.
bool FaultRule::answers() const { return drop || code || httpStatus || rawBody || jsonBody; }

void FaultPlan::add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  // Read before the rule is moved away. If its path has had 4 calls, the baseline is 4 and onCall
  // 1 means the fifth.
  const std::uint64_t baseline = callsLocked(rule.path);
  rules_.push_back({std::move(rule), baseline});
}

void FaultPlan::clear() {
  std::lock_guard lock(mutex_);
  // The call counters stay, so call numbers go on and later rules get correct baselines.
  rules_.clear();
}

nlohmann::json FaultPlan::toJson() const {
  std::lock_guard lock(mutex_);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& armed : rules_) list.push_back(armed.rule.toJson());
  return list;
}

// The caller must hold mutex_, which cannot be locked twice by one thread. A path not yet called
// counts as 0 and is not inserted.
std::uint64_t FaultPlan::callsLocked(const std::string& path) const {
  if (path == "*") return allCalls_;
  auto it = calls_.find(path);
  return it == calls_.end() ? 0 : it->second;
}

std::pair<std::uint64_t, FaultHit> FaultPlan::onCall(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Counted before the rules are looked at, so the current call is part of n below.
  const std::uint64_t call = ++calls_[path];
  ++allCalls_;
  FaultHit hit;
  for (const auto& armed : rules_) {
    if (armed.rule.path != "*" && armed.rule.path != path) continue;
    // With baseline 4, onCall 2 and times 3, the calls 6, 7 and 8 give n = 2, 3 and 4 and are hit;
    // call 9 gives 5, which is past the window.
    const std::uint64_t n = callsLocked(armed.rule.path) - armed.baseline;
    if (n < armed.rule.onCall) continue;
    if (armed.rule.times != 0 && n >= armed.rule.onCall + armed.rule.times) continue;
    hit.delayMs += armed.rule.delayMs;
    hit.applied.push_back(describe(armed.rule));
    // The first answering rule wins; later ones may still add their delay.
    if (armed.rule.answers() && !hit.answering) hit.answering = armed.rule;
  }
  return {call, hit};
}

}  // namespace cloudsim
