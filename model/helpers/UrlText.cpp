/*
 * Rewrites texts byte by byte for use in URLs: Base64 into a URL-safe alphabet, and
 * percent-encoding in both directions. The query form checks for UTF-8 first and then calls the
 * general encoder with a fixed set of kept punctuation. Decoding checks at the end, because a
 * character's bytes may be spread over several escapes.
 */
#include "model/helpers/UrlText.h"

#include <optional>

#include "model/helpers/Utf8.h"

namespace camclient::model {

namespace {

bool isLetterOrDigit(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::optional<int> hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

std::string makeBase64UrlSafe(std::string_view base64) {
  std::string out;
  out.reserve(base64.size());
  for (char c : base64) {
    if (c == '+') {
      out.push_back('-');
    } else if (c == '/') {
      out.push_back('_');
    } else if (c != '=') {
      out.push_back(c);
    }
  }
  return out;
}

std::string percentEncode(std::string_view text, std::string_view kept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7F too: 0xE9
    // becomes %E9.
    const auto c = static_cast<unsigned char>(ch);
    if (isLetterOrDigit(c) || kept.find(ch) != std::string_view::npos) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string percentEncodeQueryValue(std::string_view text) {
  if (!utf8::isValid(text)) return {};
  return percentEncode(text, kQueryValuePunctuation);
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // An escape needs three bytes: in "a%4" only two are left at i = 1, so the result is empty.
    if (text.size() - i < 3) return {};
    const auto high = hexValue(text[i + 1]);
    const auto low = hexValue(text[i + 2]);
    if (!high || !low) return {};
    out.push_back(static_cast<char>((*high << 4) | *low));
    // Skips the two digits; the loop's own increment steps past the percent sign.
    i += 2;
  }
  if (!utf8::isValid(out)) return {};
  return out;
}

}  // namespace camclient::model
