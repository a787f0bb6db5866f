#pragma once
// One request as it goes out: method, URL, the body bytes and the headers
// made for it. A signed request also names what its signature covers, so the
// request frame can sign it anew (after a token refresh) with the same URL
// and body.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace camclient::cloud {

using HeaderMap = std::map<std::string, std::string>;
using QueryMap = std::map<std::string, std::string>;

struct NetRequest {
  std::string method = "POST";
  std::string url;
  std::optional<std::string> body;  // JSON bytes, exactly as sent; none: no body
  HeaderMap headers;

  struct SignedPart {
    std::string path;  // the service path, such as "v1/signin"
    std::optional<QueryMap> query;
  };
  std::optional<SignedPart> signature;  // set on signed requests
};

// The bytes of a JSON request body: compact, members in the object's order,
// slashes not escaped. Text that is not valid UTF-8 is replaced by U+FFFD, so
// a body can always be built and the bytes signed are the bytes sent.
std::string serializeBody(const nlohmann::json& body);

// Percent-encoding for a URL query or a form: only the unreserved characters
// (letters, digits, "-", ".", "_", "~") stay; every other byte becomes %XX.
std::string percentEncodeUnreserved(std::string_view text);

}  // namespace camclient::cloud
