// The network interfaces the LAN search speaks on: the list of IPv4
// interfaces that are up, their /24 broadcast addresses, and the LAN-search
// multicast group.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

// The LAN-search multicast group.
inline constexpr const char* PPPP_MREQ_GROUP_ADDR = "239.0.0.200";

// The interface list: at most 16 IPv4 interfaces that are up.
inline constexpr int PPPP_MAX_INTERFACES = 16;
struct PPPP_Interface {
  char name[16];
  char ip[16];
  in_addr addr;
};
// Fills the list; returns the count, 0 on failure.
int PPPP_GetInterfaces();
// Empties the list.
void PPPP_FreeInterfaces();
// Copies entry `i` of the list; false when there is none.
bool PPPP_InterfaceAt(int i, PPPP_Interface* out);
// Sends the datagram to the /24 broadcast address (last byte 255) of every
// listed interface but 127.0.0.1, on `port`, then empties the list. Returns
// the number of sends that succeeded.
int PPPP_BroadcastToInterfaces(const void* datagram, size_t len, int skt, uint16_t port);
// The destination PPPP_BroadcastToInterfaces uses for an interface address.
in_addr PPPP_BroadcastAddressOf(in_addr interfaceAddr);

// Joins 239.0.0.200 on the any-interface: 0, or -1.
int setMReqOpt(int skt);
