#pragma once
// Byte buffers as texts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace camclient::model {

// The bytes as UTF-8 text; none when they are not valid UTF-8.
std::optional<std::string> utf8String(std::span<const std::uint8_t> bytes);

// Each byte as two lower-case hex digits, no separators; "" for no bytes.
std::string hexString(std::span<const std::uint8_t> bytes);

}  // namespace camclient::model
