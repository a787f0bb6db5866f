/*
 * Copies raw bytes into text, either unchanged after a UTF-8 check or as hex digits.
 */
#include "model/helpers/ByteText.h"

#include <string_view>

#include "model/helpers/Utf8.h"

namespace camclient::model {

std::optional<std::string> utf8String(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.begin(), bytes.end());
  if (!utf8::isValid(text)) return std::nullopt;
  return text;
}

std::string hexString(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    // The high half goes first, so 0x0A becomes "0a".
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

}  // namespace camclient::model
