/*
 * Decodes UTF-8 strictly, one code point at a time. Both walkers advance by the length that
 * decodeAt reports, which is at least 1, so they end on any input; one collects every code point,
 * the other stops at the first invalid one.
 */
#include "model/helpers/Utf8.h"

namespace camclient::model::utf8 {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

CodePoint decodeAt(std::string_view text, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  // Length 1 makes a walker resume at the very next byte, so a valid character after a broken
  // sequence is still found.
  const CodePoint invalid{0xFFFD, offset, 1, false};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    return {lead, offset, 1, true};
  } else if ((lead & 0xE0) == 0xC0) {
    // The minimum is the smallest value that needs this many bytes: C0 80 decodes to 0, below
    // 0x80, and is rejected.
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return invalid;
  }
  if (text.size() - offset < length) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[offset + i]);
    if (!isContinuation(b)) return invalid;
    // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    value = (value << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return invalid;
  return {value, offset, length, true};
}

std::vector<CodePoint> codePoints(std::string_view text) {
  std::vector<CodePoint> out;
  out.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const auto cp = decodeAt(text, offset);
    out.push_back(cp);
    offset += cp.length;
  }
  return out;
}

bool isValid(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const auto cp = decodeAt(text, offset);
    if (!cp.valid) return false;
    offset += cp.length;
  }
  return true;
}

}  // namespace camclient::model::utf8
