#pragma once
// Independent check of a signed request: the simulator rebuilds the canonical
// request from what it received (method, path, query, the body bytes as they
// arrived) and compares the HMAC-SHA256 under the caller's sign token.
//
//   canonical  = METHOD "\n" PATH "\n" [CANONICAL-QUERY "\n"] [HEX(SHA256(body)) "\n"]
//   to sign    = "HMAC-SHA256" "\n" STAMP "\n" HEX(SHA256(canonical))
//   header     = "UAC1-HMAC-SHA256;" STAMP ";" BASE64URL-NOPAD(HMAC(signToken, to sign))
// METHOD is "POST" with a body and "GET" without one (then there is no hash line).

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace cloudsim {

struct SignatureHeader {
  std::string stamp;      // milliseconds since 1970, decimal
  std::string signature;  // URL-safe Base64 without padding
};

std::optional<SignatureHeader> parseSignatureHeader(std::string_view value);

// RFC 3986 query-component encoding with the sub-delimiters, ":", "@", "/"
// and "?" kept, upper-case escapes of the UTF-8 bytes.
std::string percentEncodeQueryValue(std::string_view text);

// `query` is none when the URL had no query at all.
std::string canonicalRequest(std::string_view path,
                             const std::optional<std::multimap<std::string, std::string>>& query,
                             std::string_view body);

std::string expectedSignature(std::string_view signToken, std::string_view stamp,
                              std::string_view canonical);

}  // namespace cloudsim
