/*
 * Asks the system resolver for datagram addresses and copies the answer into the caller's
 * structure, cut to its size.
 */
#include "sdk/pppp/PPPP_AddrInfo.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cstring>

int PPPP_MapToIPv6(const sockaddr_in* in, sockaddr_in6* out) {
  std::memset(out, 0, sizeof(*out));
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) == nullptr) {
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* result = nullptr;
  // The IPv4 address goes in as text with an IPv6 family, which lets the resolver build the mapped
  // address where the network offers one.
  if (getaddrinfo(text, nullptr, &hints, &result) != 0 || result == nullptr) {
    return -1;
  }
  std::memcpy(out, result->ai_addr, std::min<size_t>(result->ai_addrlen, sizeof(*out)));
  freeaddrinfo(result);
  // Must follow the copy: no service was asked for, so the resolver's address carries no port and
  // would overwrite this one.
  out->sin6_port = in->sin_port;
  return 0;
}

int PPPP_ResolveFirst(const char* host, int family, sockaddr_storage* out) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  if (host == nullptr || getaddrinfo(host, nullptr, &hints, &result) != 0) {
    return -1;
  }
  int rc = -1;
  for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
    // Cleared on each turn, so a shorter address keeps no bytes of the one before.
    std::memset(out, 0, sizeof(*out));
    std::memcpy(out, ai->ai_addr, std::min<size_t>(ai->ai_addrlen, sizeof(*out)));
    rc = 0;
  }
  freeaddrinfo(result);
  return rc;
}
