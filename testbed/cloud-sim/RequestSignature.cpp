/*
 * Provides the steps for checking a signed request: split the header into stamp and signature,
 * bring the request into canonical text, and compute the signature expected for that text and
 * stamp. Comparing the two is left to the caller.
 */
#include "testbed/cloud-sim/RequestSignature.h"

#include <algorithm>
#include <vector>

#include "testbed/cloud-sim/SimCrypto.h"

namespace cloudsim {

std::optional<SignatureHeader> parseSignatureHeader(std::string_view value) {
  constexpr std::string_view kScheme = "UAC1-HMAC-SHA256;";
  if (!value.starts_with(kScheme)) return std::nullopt;
  value.remove_prefix(kScheme.size());
  const auto semi = value.find(';');
  // After the scheme, "1700;abc" gives stamp "1700" and signature "abc"; an empty stamp is
  // refused.
  if (semi == std::string_view::npos || semi == 0) return std::nullopt;
  SignatureHeader h{std::string(value.substr(0, semi)), std::string(value.substr(semi + 1))};
  // Eighteen digits fit a signed 64-bit integer.
  if (!std::all_of(h.stamp.begin(), h.stamp.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      h.stamp.size() > 18 || h.signature.empty()) {
    return std::nullopt;
  }
  return h;
}

std::string percentEncodeQueryValue(std::string_view text) {
  static constexpr std::string_view kKept = "-._~!$&'()*+,;=:@/?";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127. A space becomes "%20".
  for (unsigned char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
  return out;
}

std::string canonicalRequest(std::string_view path,
                             const std::optional<std::multimap<std::string, std::string>>& query,
                             std::string_view body) {
  // The method is derived from the body: an empty one means GET.
  std::string c = body.empty() ? "GET\n" : "POST\n";
  c.append(path).push_back('\n');
  // An absent query adds no line, but an empty one adds a blank line.
  if (query) {
    std::vector<std::pair<std::string, std::string>> entries(query->begin(), query->end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string line;
    for (const auto& [k, v] : entries) {
      if (!line.empty()) line.push_back('&');
      line += percentEncodeQueryValue(k) + "=" + percentEncodeQueryValue(v);
    }
    c += line + "\n";
  }
  if (!body.empty()) c += sha256Hex(body) + "\n";
  return c;
}

// The signed text is three lines: the algorithm, the stamp, and the canonical text's hash without
// a final newline.
std::string expectedSignature(std::string_view signToken, std::string_view stamp,
                              std::string_view canonical) {
  std::string toSign = "HMAC-SHA256\n";
  toSign.append(stamp);
  toSign.push_back('\n');
  toSign += sha256Hex(canonical);
  return base64Encode(hmacSha256(signToken, toSign), Base64Variant::UrlSafeNoPadding);
}

}  // namespace cloudsim
