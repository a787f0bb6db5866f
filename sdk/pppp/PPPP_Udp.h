// UDP sockets and addresses of the P2P library: a send and receives that
// know the library's IPv4 / IPv6 mode, the local address towards a
// destination, and IPv4-mapped IPv6 addresses. Everything above this file
// carries endpoints as IPv4 socket addresses; this is the only place that
// knows about IPv6.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// -1 until the first server list is set, then 0 (IPv4 mode) or 1 (IPv6 mode).
// Written by the server-list code under the network mutex, read here.
extern std::atomic<int> g_isIPV6;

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
int PPPP_RecvFrom3(int skt1, int skt2, int skt3, int* readSkt, void* buf, size_t len,
                   sockaddr_in* from, uint32_t timeoutMs);

// Numeric text of an IPv4 or IPv6 raw address; null for any other family.
const char* PPPP_AddrToText(int family, const void* rawAddr, char* text, size_t size);

// Text of the local address the system would use towards `dest` (IPv4 or
// IPv6); null (and "unknown.(fa=%d)" in the buffer) for another family.
const char* PPPP_GetLocalIPFor(const sockaddr* dest, char* text, size_t size);

// IPv4 form of the same: fills `local` (may be null) and writes the dotted
// text; null when the address cannot be found.
const char* PPPP_GetLocalIPToward(const sockaddr_in* dest, sockaddr_in* local, char* text,
                                  size_t size);

// ::ffff:a.b.c.d of an IPv4 address, and the reverse (false when `in` is not mapped).
void PPPP_V4MappedAddr(const sockaddr_in* in, sockaddr_in6* out);
bool PPPP_V4FromMapped(const sockaddr_in6* in, sockaddr_in* out);
// In IPv6 mode sends to the IPv4-mapped form of `to`; otherwise as PPPP_SendTo.
int PPPP_SendToV4Mapped(const void* datagram, size_t len, int skt, const sockaddr_in* to);
