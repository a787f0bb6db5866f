#pragma once
// UTF-8 walking for the text helpers: code points with their byte offsets,
// validity, and the length in UTF-16 units that the system's string ranges
// count in.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace camclient::model::utf8 {

struct CodePoint {
  char32_t value;      // U+FFFD for a byte that starts no valid sequence
  std::size_t offset;  // byte offset in the text
  std::size_t length;  // bytes of the sequence (1 for an invalid byte)
  bool valid;
};

// Decodes one code point at `offset` (which must be < text.size()).
CodePoint decodeAt(std::string_view text, std::size_t offset);

std::vector<CodePoint> codePoints(std::string_view text);

bool isValid(std::string_view text);

// 1 for a code point of the basic plane, 2 for one that needs a surrogate pair.
constexpr std::size_t utf16Units(char32_t c) { return c >= 0x10000 ? 2 : 1; }

}  // namespace camclient::model::utf8
