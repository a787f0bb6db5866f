#pragma once
// Texts of the request signature and of URLs.

#include <string>
#include <string_view>

namespace camclient::model {

// Base64 text made URL-safe: every "+" becomes "-", every "/" becomes "_",
// every "=" is removed. Nothing else changes; the input is not validated.
std::string makeBase64UrlSafe(std::string_view base64);

// Percent-encoding: ASCII letters and digits and the characters of `kept`
// stay; every other byte becomes %XX with upper-case hex digits. Any bytes
// are taken; the forms below say which characters they keep.
std::string percentEncode(std::string_view text, std::string_view kept);

// The punctuation that RFC 3986 leaves unreserved.
inline constexpr std::string_view kUnreservedPunctuation = "-._~";
// The punctuation a URL query component may hold as it is.
inline constexpr std::string_view kQueryValuePunctuation = "@-._~!$&'()*+,;=:/?";

// Percent-encoding for a URL query component: ASCII letters, digits and
// @ - . _ ~ ! $ & ' ( ) * + , ; = : / ? stay; every other byte of the UTF-8
// text becomes %XX with upper-case hex digits. "" when the text is not valid
// UTF-8 (it cannot be encoded).
std::string percentEncodeQueryValue(std::string_view text);

// Percent-escapes decoded; "" when an escape is malformed or the result is
// not valid UTF-8.
std::string percentDecode(std::string_view text);

}  // namespace camclient::model
