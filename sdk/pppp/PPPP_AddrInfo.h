// Name and address resolution through the system resolver, for the address
// mode code and the IPv6 send.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

// Resolves `host` for `family` and copies its addresses into `out`, the last
// one winning: 0, or -1.
int PPPP_ResolveFirst(const char* host, int family, sockaddr_storage* out);
// The IPv6 address the system offers for an IPv4 peer (NAT64 where present):
// 0, or -1 when the resolution fails.
int PPPP_MapToIPv6(const sockaddr_in* in, sockaddr_in6* out);
