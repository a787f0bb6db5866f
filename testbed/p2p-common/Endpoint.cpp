/*
 * Converts between IPv4 endpoint text and sockaddr_in, whose port is kept in network byte order.
 */
#include "testbed/p2p-common/Endpoint.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

std::optional<uint16_t> parsePort(std::string_view text) {
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars accepts no spaces or signs. "80x" stops before the end, "70000" fails the range
  // check, and empty text gives an error code.
  if (ec != std::errc{} || end != text.data() + text.size() || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

std::optional<sockaddr_in> parseEndpoint(std::string_view text, uint16_t defaultPort) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  std::string_view host = text;
  uint16_t port = defaultPort;
  if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    const auto written = parsePort(text.substr(colon + 1));
    // A colon with nothing valid after it is an error; the default port applies only when there is
    // no colon.
    if (!written) return std::nullopt;
    port = *written;
  }
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string hostText(host);
  if (inet_pton(AF_INET, hostText.c_str(), &addr.sin_addr) != 1) {
    return std::nullopt;
  }
  addr.sin_port = htons(port);
  return addr;
}

std::string endpointText(const sockaddr_in& addr) {
  char ip[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(addr.sin_port));
}
