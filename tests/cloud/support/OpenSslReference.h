#pragma once
// The digests of the request signature computed with OpenSSL, apart from the
// client's and the simulator's own code, for tests to compare against.

#include <string>

namespace camclient::cloud::testing {

// Lower-case hexadecimal SHA-256.
std::string opensslSha256Hex(const std::string& text);
// HMAC-SHA256 in standard Base64, then "+" -> "-", "/" -> "_", padding dropped.
std::string opensslUrlSafeHmac(const std::string& key, const std::string& message);

}  // namespace camclient::cloud::testing
