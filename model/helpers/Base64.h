#pragma once
// Standard Base64 (RFC 4648, with "=" padding) of a byte buffer; together
// with makeBase64UrlSafe it gives the URL-safe form of a signature.

#include <cstdint>
#include <span>
#include <string>

namespace camclient::model {

std::string base64Encode(std::span<const std::uint8_t> bytes);

}  // namespace camclient::model
