// A one-shot ICMP echo of the network detection, and its checksum.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

// Sends one 64-byte ICMP echo request to `dest` from an unprivileged ICMP socket.
void icmp_send(const sockaddr_in* dest, uint32_t identifier);
// The Internet checksum (RFC 1071) over `len` bytes.
uint16_t icmp_checksum(const void* data, size_t len);
