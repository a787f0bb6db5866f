// Socket and address utilities of the P2P library: clocks, random numbers,
// UDP sockets, a send and receives that know the library's IPv4 / IPv6 mode,
// the local address towards a destination, the interface list with its /24
// broadcast addresses, the LAN-search multicast group and a one-shot ICMP
// echo. Everything above this file carries endpoints as IPv4 socket
// addresses; this is the only place that knows about IPv6.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// -1 until the first server list is set, then 0 (IPv4 mode) or 1 (IPv6 mode).
// Written by the server-list code under the network mutex, read here.
extern std::atomic<int> g_isIPV6;

// The LAN-search multicast group.
inline constexpr const char* PPPP_MREQ_GROUP_ADDR = "239.0.0.200";

// Monotonic clock in milliseconds / microseconds, cut to 32 bits; 0 when the
// clock cannot be read.
uint32_t PPPP_TickMs();
uint32_t PPPP_TickUs();

// The standard pseudo-random generator.
void PPPP_Srand(unsigned seed);
int PPPP_Rand();

// Every diagnostic line of the P2P library goes here; it is discarded.
void PPPP_DebugPrint(int levelMask, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Where PPPP_DebugPrint lines go instead of nowhere (null: discarded again),
// for a diagnostic tool that shows the library's datagrams. The lines name
// messages, addresses and device IDs, never keys or signs.
void PPPP_SetDebugSink(void (*sink)(const char* line));

// A UDP socket of the IPv6 family in IPv6 mode, else of the IPv4 family; -1 on failure.
int PPPP_CreateUDPSocket();

// Port 0: -1 and no bind. Otherwise binds the any-address on the port and
// returns the port, or -1. `out` (may be null) becomes IPv4, that port, 0.0.0.0.
int PPPP_BindPort(int skt, uint16_t port, sockaddr_in* out);

// A socket with address reuse and broadcast on, bound to the port: the
// socket; -1 no socket, -2 an option refused, -3 bind failed (closed on -2, -3).
int setup_listen_port(uint16_t port);

// Sends one datagram to an IPv4 peer (mapped to IPv6 in IPv6 mode); the
// system's send result.
int PPPP_SendTo(const void* datagram, size_t len, int skt, const sockaddr_in* to);

// Waits up to `timeoutMs` and reads one datagram: its length; 0 when nothing
// came in time; -1 when the wait or the read fails. The sender is handed up
// as an IPv4 address (the last four bytes of an IPv6 sender).
int PPPP_RecvFrom(int skt, void* buf, size_t len, sockaddr_in* from, uint32_t timeoutMs);

// As PPPP_RecvFrom over up to three sockets (negative = absent); reads the
// first ready one in argument order and reports it in `readSkt` (-1 none).
int PPPP_RecvFrom3(int skt1, int skt2, int skt3, int* readSkt, void* buf, size_t len, sockaddr_in* from,
                   uint32_t timeoutMs);

// Numeric text of an IPv4 or IPv6 raw address; null for any other family.
const char* PPPP_AddrToText(int family, const void* rawAddr, char* text, size_t size);

// Text of the local address the system would use towards `dest` (IPv4 or
// IPv6); null (and "unknown.(fa=%d)" in the buffer) for another family.
const char* PPPP_GetLocalIPFor(const sockaddr* dest, char* text, size_t size);

// IPv4 form of the same: fills `local` (may be null) and writes the dotted
// text; null when the address cannot be found.
const char* PPPP_GetLocalIPToward(const sockaddr_in* dest, sockaddr_in* local, char* text, size_t size);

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

// Sends one 64-byte ICMP echo request to `dest` from an unprivileged ICMP socket.
void icmp_send(const sockaddr_in* dest, uint32_t identifier);
// The Internet checksum (RFC 1071) over `len` bytes.
uint16_t icmp_checksum(const void* data, size_t len);

// Resolves `host` for `family` and copies its addresses into `out`, the last
// one winning: 0, or -1.
int PPPP_ResolveFirst(const char* host, int family, sockaddr_storage* out);
// ::ffff:a.b.c.d of an IPv4 address, and the reverse (false when `in` is not mapped).
void PPPP_V4MappedAddr(const sockaddr_in* in, sockaddr_in6* out);
bool PPPP_V4FromMapped(const sockaddr_in6* in, sockaddr_in* out);
// In IPv6 mode sends to the IPv4-mapped form of `to`; otherwise as PPPP_SendTo.
int PPPP_SendToV4Mapped(const void* datagram, size_t len, int skt, const sockaddr_in* to);
// The IPv6 address the system offers for an IPv4 peer (NAT64 where present):
// 0, or -1 when the resolution fails.
int PPPP_MapToIPv6(const sockaddr_in* in, sockaddr_in6* out);
