/*
 * Builds the texts that sign a request and two of its other parts, the language header and the URL
 * query. The signing steps feed each other in order: canonicalRequest, stringToSign,
 * requestSignature, signatureHeaderValue. The same stamp must go into stringToSign and
 * signatureHeaderValue, or the header names another time than the one signed. The functions keep
 * no state.
 */
#include "cloud/RequestSigning.h"

#include <algorithm>
#include <charconv>

#include "model/helpers/UrlText.h"
#include "platform/crypto.h"

namespace camclient::cloud {
namespace {

std::string hexSha256(std::string_view text) {
  return platform::crypto::toHex(platform::crypto::sha256(text));
}

// The shortest decimal that reads back to the same double, always with a
// fraction ("1.0", "0.9").
std::string shortestDecimal(double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // A whole number comes out of to_chars without a fraction, so "1" becomes "1.0"; text with a
  // point or exponent stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string canonicalQuery(const QueryMap& query) {
  std::string line;
  for (const auto& [key, value] : query) {  // std::map: ascending key order
    if (!line.empty()) line.push_back('&');
    line += model::percentEncodeQueryValue(key);
    line.push_back('=');
    line += model::percentEncodeQueryValue(value);
  }
  return line;
}

std::string canonicalRequest(std::string_view path, const std::optional<std::string>& body,
                             const QueryMap* query) {
  // Presence decides, not length: an empty body still makes a POST line and gets its hash line.
  std::string canonical = body ? "POST\n" : "GET\n";
  canonical += "/api/";
  canonical.append(path);
  canonical.push_back('\n');
  // A null query adds no line, while an empty map adds a blank one, so the two sign differently.
  if (query) canonical += canonicalQuery(*query) + "\n";
  if (body) canonical += hexSha256(*body) + "\n";
  return canonical;
}

std::string stringToSign(std::string_view stamp, std::string_view canonical) {
  std::string text = "HMAC-SHA256\n";
  text.append(stamp);
  text.push_back('\n');
  text += hexSha256(canonical);
  return text;
}

std::string requestSignature(std::string_view signToken, std::string_view toSign) {
  const auto mac = platform::crypto::hmacSha256(signToken, toSign);
  return model::makeBase64UrlSafe(platform::crypto::base64Encode(mac));
}

std::string signatureHeaderValue(std::string_view stamp, std::string_view signature) {
  std::string value = "UAC1-HMAC-SHA256;";
  value.append(stamp);
  value.push_back(';');
  value.append(signature);
  return value;
}

std::string acceptLanguageValue(std::span<const std::string> languages) {
  std::string value;
  // The cap keeps the weights positive: the sixth language, i = 5, gets 0.5.
  const std::size_t count = std::min<std::size_t>(languages.size(), 6);
  for (std::size_t i = 0; i < count; ++i) {
    if (i) value += ", ";
    value += languages[i] + ";q=" + shortestDecimal(1.0 - 0.1 * static_cast<double>(i));
  }
  return value;
}

std::string urlQuery(const QueryMap& query) {
  std::string q;
  for (const auto& [key, value] : query) {
    if (!q.empty()) q.push_back('&');
    // This encoder is not the one canonicalQuery uses, so a change to one leaves the other as it
    // was.
    q += percentEncodeUnreserved(key) + "=" + percentEncodeUnreserved(value);
  }
  return q;
}

}  // namespace camclient::cloud
