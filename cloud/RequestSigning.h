#pragma once
// The request signature of the cloud, as pure functions:
//
//   canonical request   "POST\n" "/api/" path "\n" [canonical query "\n"] hex(SHA-256(body)) "\n"
//                       (without a body: "GET\n" "/api/" path "\n" [canonical query "\n"])
//   string to sign      "HMAC-SHA256\n" stamp "\n" hex(SHA-256(canonical request))
//   signature           URL-safe Base64, no padding, of HMAC-SHA256(sign token, string to sign)
//   header              "X-UAC-Signature: UAC1-HMAC-SHA256;" stamp ";" signature
//
// The body hashed is exactly the body sent (serializeBody), byte for byte.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Framework/NetRequest.h"

namespace camclient::cloud {

// Entries sorted by key, key and value percent-encoded, "k=v" joined by "&".
std::string canonicalQuery(const QueryMap& query);

// `body` none: the request has no body (a "GET" line and no hash line).
std::string canonicalRequest(std::string_view path, const std::optional<std::string>& body,
                             const QueryMap* query);

std::string stringToSign(std::string_view stamp, std::string_view canonicalRequest);

std::string requestSignature(std::string_view signToken, std::string_view stringToSign);

std::string signatureHeaderValue(std::string_view stamp, std::string_view signature);

// "en-US;q=1.0, de;q=0.9": at most six languages, weights 1 - 0.1 * i.
std::string acceptLanguageValue(std::span<const std::string> languages);

// A URL query built from the map in its order, values encoded so that only
// unreserved characters stay ("a b&c" -> "a%20b%26c").
std::string urlQuery(const QueryMap& query);

}  // namespace camclient::cloud
