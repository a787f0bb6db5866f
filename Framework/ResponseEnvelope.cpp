/*
 * Applies the envelope rule: an HttpAnswer goes in, and an Envelope with an error, a result or
 * neither comes out. modelOutcome and listOutcome then map that result, and both return the error
 * first if there is one.
 */
#include "Framework/ResponseEnvelope.h"

namespace camclient::cloud {

ErrorModel unmappableResultError() {
  return ErrorModel(kNoErrorCode, std::string(kServerModelIsNil));
}

Envelope Envelope::from(const HttpAnswer& answer) {
  if (const auto* failure = std::get_if<HttpFailure>(&answer.body)) {
    return {ErrorModel(failure->code, failure->description), std::nullopt};
  }
  const auto& json = std::get<nlohmann::json>(answer.body);
  if (!json.is_object())
    return {ErrorModel(kNoErrorCode, std::string(kServerModelIsNil)), std::nullopt};

  const auto status = json.find("status");
  if (status != json.end() && status->is_string() &&
      status->get_ref<const std::string&>() == "ok") {
    const auto result = json.find("result");
    // An "ok" answer without a result is no error: both members stay empty.
    if (result == json.end()) return {};
    return {std::nullopt, *result};
  }

  // The error fields sit at the top level here: {"status":"fail","code":12,"message":"m"} gives
  // code 12 and text "m".
  return {errorFromObject(json), std::nullopt};
}

ErrorModel errorFromObject(const nlohmann::json& json) {
  std::optional<std::int64_t> code;
  if (const auto c = json.find("code"); c != json.end()) {
    // Must come before the is_number_integer test, which is also true for unsigned values. A code
    // above INT64_MAX, such as 9223372036854775808, is dropped rather than wrapped to a negative
    // number and ends as -1.
    if (c->is_number_unsigned()) {
      const auto v = c->get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(INT64_MAX)) code = static_cast<std::int64_t>(v);
    } else if (c->is_number_integer()) {
      code = c->get<std::int64_t>();
    }
  }
  std::optional<std::string> message;
  if (const auto m = json.find("message"); m != json.end() && m->is_string())
    message = m->get<std::string>();
  return ErrorModel(code, std::move(message));
}

}  // namespace camclient::cloud
