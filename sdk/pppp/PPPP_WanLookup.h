// Asks an outside WAN-address lookup service (plain HTTP on port 80) for this
// machine's public address, for the P2P self-test. The service's host is a
// setting; with none set, no lookup is made. The answer page carries the
// address right after the bytes 0xBC 0x9A, ended by "<" or "/".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

// The lookup service's host name (null or empty: no lookup). Safe to call
// from any thread; the text is copied.
void PPPP_SetWanLookupHost(const char* host);
std::string PPPP_WanLookupHost();

inline constexpr const char* PPPP_WAN_LOOKUP_PORT = "80";

// One lookup over `family` (AF_INET or AF_INET6): the address text the
// service reported, or nothing (no host set, no socket, no address, no
// connection, nothing sent or received, no marker). Each outcome goes to
// the debug print ("wan_ip=%s" on success). Waits at most about 2 s for the
// connection and 2 s for the answer.
std::optional<std::string> PPPP_LookupWanAddress(int family);

// The address text in the first 512 bytes of an answer page: what follows
// the first 0xBC 0x9A, up to "<" or "/" or the end of the page, at most 40
// characters; nothing without the marker.
std::optional<std::string> PPPP_WanAddressInPage(std::span<const char> page);
