/*
 * Fixes the JSON and percent-encoding settings that outgoing requests share.
 */
#include "Framework/NetRequest.h"

#include "model/helpers/UrlText.h"

namespace camclient::cloud {

std::string serializeBody(const nlohmann::json& body) {
  // Indent -1 means no whitespace; the replace handler keeps dump from throwing on invalid UTF-8.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string percentEncodeUnreserved(std::string_view text) {
  return model::percentEncode(text, model::kUnreservedPunctuation);
}

}  // namespace camclient::cloud
