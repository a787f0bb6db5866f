/*
 * Encodes parameters as form text, passes the request to the shared HttpSession and reduces the
 * answer to a RequestResult. getRequest and postRequest differ in where the encoded text goes, the
 * URL or the body, and both end in the private send. There the answer is logged and run through
 * handle before the completion gets it. The encoding and the answer rule are static and use no
 * state of the instance.
 */
#include "Framework/NetClient.h"

#include <map>

#include "Framework/DebugLog.h"
#include "Framework/HttpSession.h"

namespace camclient::cloud {
namespace {

// Strings are taken without JSON quotes, true and false become 1 and 0, and null becomes empty
// text; numbers keep their JSON spelling.
std::string scalarText(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
  if (v.is_null()) return "";
  return v.dump();
}

// Walks the value depth first, growing the key on the way down, and adds one pair per scalar.
// {"b":[1,true],"a":{"x":"y z"}} gives the pairs a[x]=y z, b[]=1 and b[]=1 before encoding. An
// empty object or array adds no pair, so its key vanishes from the output.
void encodeInto(const std::string& key, const nlohmann::json& value,
                std::vector<std::string>& pairs) {
  if (value.is_object()) {
    // Holds pointers into `value`, which stays alive and unchanged through the recursion, so
    // nested values are not copied.
    std::map<std::string, const nlohmann::json*> sorted;
    for (const auto& [k, v] : value.items()) sorted.emplace(k, &v);
    for (const auto& [k, v] : sorted) encodeInto(key.empty() ? k : key + "[" + k + "]", *v, pairs);
  } else if (value.is_array()) {
    for (const auto& v : value) encodeInto(key + "[]", v, pairs);
  } else {
    // The key is encoded as a whole, so the brackets added above are escaped as well.
    pairs.push_back(percentEncodeUnreserved(key) + "=" +
                    percentEncodeUnreserved(scalarText(value)));
  }
}

}  // namespace

NetClient::NetClient() : afManager_(std::make_shared<HttpSession>()) {}
NetClient::~NetClient() = default;

std::string NetClient::formEncode(const nlohmann::json& parameters) {
  std::vector<std::string> pairs;
  // Anything but an object has no keys to send and encodes to empty text.
  if (parameters.is_object()) encodeInto("", parameters, pairs);
  std::string out;
  for (const auto& p : pairs) {
    if (!out.empty()) out.push_back('&');
    out += p;
  }
  return out;
}

RequestResult NetClient::handle(const HttpAnswer& answer) {
  if (const auto* failure = std::get_if<HttpFailure>(&answer.body)) {
    return {ErrorModel(failure->code, failure->description)};
  }
  const auto& json = std::get<nlohmann::json>(answer.body);
  if (json.is_object()) {
    const auto status = json.find("status");
    // The type is tested first because get_ref throws on a value that is not a string. An "ok"
    // status wins over an "error" member in the same answer.
    if (status != json.end() && status->is_string() &&
        status->get_ref<const std::string&>() == "ok") {
      const auto result = json.find("result");
      return {result == json.end() ? std::optional<nlohmann::json>()
                                   : std::optional<nlohmann::json>(*result)};
    }
    const auto error = json.find("error");
    if (error != json.end() && error->is_object()) {
      return {errorFromObject(*error)};
    }
  }
  // Reached by arrays and scalars, and by objects with neither an "ok" status nor an "error"
  // object. {"code":7} therefore succeeds here, while Envelope::from makes it an error with code
  // 7.
  return {std::optional<nlohmann::json>(json)};
}

void NetClient::getRequest(const std::string& url, const std::optional<nlohmann::json>& parameters,
                           Completion completion) {
  const std::string query = parameters ? formEncode(*parameters) : std::string();
  // A URL that already has a query is extended: "u?a=1" with {"b":2} becomes "u?a=1&b=2".
  const char* joiner = url.find('?') == std::string::npos ? "?" : "&";
  send("GET", query.empty() ? url : url + joiner + query, std::nullopt, std::move(completion));
}

void NetClient::postRequest(const std::string& url, const std::optional<nlohmann::json>& parameters,
                            Completion completion) {
  // Without parameters the body is empty text rather than absent, so send still sets the form
  // Content-Type.
  send("POST", url, parameters ? formEncode(*parameters) : std::string(), std::move(completion));
}

void NetClient::send(std::string method, std::string url, std::optional<std::string> body,
                     Completion completion) {
  NetRequest request;
  request.method = method;
  request.url = url;
  request.body = std::move(body);
  if (request.body) request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  std::string line = method + " " + url;
  // The callback captures no `this`, so the client may be destroyed before the answer arrives.
  afManager_->send(std::move(request),
                   [line = std::move(line), completion = std::move(completion)](HttpAnswer answer) {
                     if (const auto* failure = std::get_if<HttpFailure>(&answer.body)) {
                       CAMCLIENT_DEBUG_LOG(line + " failed: " + std::to_string(failure->code) +
                                           " \"" + failure->description + "\"");
                     } else {
                       CAMCLIENT_DEBUG_LOG(line);
                     }
                     completion(handle(answer));
                   });
}

}  // namespace camclient::cloud
