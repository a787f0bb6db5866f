/*
 * Splits an address into scheme, authority and host, then either decides whether credentials may
 * go there or shortens it for the log. Both public functions use the same split, so they agree on
 * what counts as an address. Nothing is resolved or contacted; the decision rests on the text
 * alone.
 */
#include "cloud/services/ServiceAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace camclient::cloud {
namespace {

struct Parts {
  std::string scheme;     // lower case
  std::string authority;  // without user information
  std::string host;       // without brackets and port
};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // The casts matter because std::tolower is undefined for negative char values.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

std::optional<Parts> split(std::string_view url) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f) return std::nullopt;
  }
  Parts parts;
  std::string_view rest;
  if (startsWithNoCase(url, "https://")) {
    parts.scheme = "https";
    rest = url.substr(8);
  } else if (startsWithNoCase(url, "http://")) {
    parts.scheme = "http";
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  // Without a path, query or fragment find_first_of gives npos, and substr then keeps the whole
  // rest.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Cuts at the last '@', so in "a@b@host" only "host" is left as the authority.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  parts.authority = std::string(authority);
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Takes the text between the brackets: "[::1]:8080" gives "::1", while the authority keeps the
    // port.
    parts.host = std::string(authority.substr(1, close - 1));
  } else {
    parts.host = std::string(authority.substr(0, authority.find(':')));
  }
  if (parts.host.empty()) return std::nullopt;
  return parts;
}

bool isLoopbackHost(const std::string& host) {
  std::string lower(host);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace

bool isTrustedServiceAddress(std::string_view url) {
  const auto parts = split(url);
  if (!parts) return false;
  return parts->scheme == "https" || isLoopbackHost(parts->host);
}

std::string addressForLog(std::string_view url) {
  const auto parts = split(url);
  // A fixed text is logged so that the unparsed input never reaches the log.
  if (!parts) return "<not an http address>";
  return parts->scheme + "://" + parts->authority;
}

}  // namespace camclient::cloud
