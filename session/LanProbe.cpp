/*
 * Decides by text and byte checks alone where a probe may go and whether its answer counts. The
 * address check strips scheme, path and port from the URL and hands the bare host to an IPv4 or
 * IPv6 range test; nothing is resolved or sent here. The functions share no mutable state and do
 * not depend on a call order.
 */
#include "session/LanProbe.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace camclient::session {
namespace {

bool ipv4Allowed(const std::string& host) {
  in_addr addr{};
  if (inet_pton(AF_INET, host.c_str(), &addr) != 1) return false;
  const uint32_t a = ntohl(addr.s_addr);
  const auto in = [a](uint32_t net, int bits) {
    return (a >> (32 - bits)) == (net >> (32 - bits));
  };
  return in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0xA9FE0000, 16) ||
         in(0x7F000000, 8);
}

bool ipv6Allowed(const std::string& host) {
  in6_addr addr{};
  if (inet_pton(AF_INET6, host.c_str(), &addr) != 1) return false;
  const uint8_t* b = addr.s6_addr;
  static constexpr std::array<uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                     0, 0, 0, 0, 0, 0, 0, 1};
  if (std::equal(kLoopback.begin(), kLoopback.end(), b)) return true;
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;  // link-local
  // The mask drops the lowest bit, so first bytes 0xFC and 0xFD both match.
  return (b[0] & 0xFE) == 0xFC;                            // unique local
}

}  // namespace

bool probeAddressAllowed(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else if (url.starts_with("https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  const size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // Text before an '@' is credentials, and the cut at the first colon below would take it for the
  // host.
  if (authority.find('@') != std::string_view::npos) return false;  // no user part
  if (authority.starts_with("[")) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(":")) return false;
    return ipv6Allowed(std::string(authority.substr(1, close - 1)));
  }
  const size_t colon = authority.find(':');
  return ipv4Allowed(std::string(authority.substr(0, colon)));
}

std::string probeRequestBody(std::string_view accessKey) {
  const nlohmann::json body{{"meta", {{"locale", "zh"}, {"localtz", "480"}}},
                            {"data", {{"accessKey", std::string(accessKey)}}}};
  return body.dump();
}

bool probeAnswerNamesCamera(std::string_view body, std::string_view cameraId) {
  // With exceptions off, malformed text gives a discarded value, which is no object and so fails
  // the next check.
  const auto answer = nlohmann::json::parse(body, nullptr, false);
  if (!answer.is_object()) return false;
  const auto result = answer.find("result");
  if (result == answer.end() || !result->is_object()) return false;
  const auto id = result->find("deviceId");
  return id != result->end() && id->is_string() && id->get_ref<const std::string&>() == cameraId;
}

}  // namespace camclient::session
