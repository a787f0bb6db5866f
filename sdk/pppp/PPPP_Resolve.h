// Server name resolution of the P2P library and the IPv4 / IPv6
// reachability probe that decides the library's address mode.
//
// Servers are always kept as IPv4 addresses. In IPv6 mode (behind NAT64) a
// server a.b.c.d is resolved as the well-known NAT64 address 64:ff9b::a.b.c.d
// and stored as a.b.c.d again; the send maps it back (PPPP_Socket).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

// The UDP port the reachability probe sends its one byte to.
inline constexpr const char* PPPP_PROBE_SERVICE = "32200";

// Where the reachability probe sends: a host name or address per family.
// By default a public DNS server's address of each family; tests and the
// test bed point it at an address of this machine. A null text keeps the
// current value. Safe to call from any thread.
void PPPP_SetReachabilityProbe(const char* ipv4Host, const char* ipv6Host);

// 1 when one datagram ("H") could be sent towards the probe address of IPv
// `version` (4 or 6) on port 32200; 0 when none could (or no socket); -1 when
// the probe address cannot be resolved. No answer is awaited.
int detect_IPV6_4(int version);

// Resolves a server name for the current address mode: a name that is not a
// dotted IPv4 address is first looked up as an IPv4 host; in IPv6 mode the
// dotted text becomes 64:ff9b::a.b.c.d. 0 with the first result in `out`;
// -1 when a lookup fails, -2 when it has no result.
int PPPP_ResolveName(const char* name, sockaddr_storage* out);

// PPPP_ResolveName reduced to the IPv4 address (the last four bytes of an
// IPv6 result): 0, -1 (lookup failed), -2 (no result).
int get_ipv4addr_byname(const char* name, in_addr* out);

// Fills the address part of `out` from `name`: 0, or -7.
int PPPP___ResolveHostName(const char* name, sockaddr_in* out);
