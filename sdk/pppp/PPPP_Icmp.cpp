/*
 * Builds one ICMP echo request, sends it and returns without waiting for a reply. The socket lives
 * for a single call, while the sequence counter is shared by all calls and is atomic, so
 * concurrent senders get different numbers until it wraps at 16 bits.
 */
#include "sdk/pppp/PPPP_Icmp.h"

#include <netinet/ip_icmp.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sdk/pppp/PPPP_Clock.h"
#include "sdk/pppp/PPPP_OwnedSocket.h"

namespace {

std::atomic<uint16_t> icmpSequence{0};

}  // namespace

uint16_t icmp_checksum(const void* data, size_t len) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < len; i += 2) {
    // Words are summed in the host's byte order and the result is stored back in the same order,
    // so no byte swapping is needed.
    uint16_t word;
    std::memcpy(&word, bytes + i, 2);
    sum += word;
  }
  if (i < len) {
    // An odd last byte is summed as if a zero byte followed it.
    uint16_t last = 0;
    std::memcpy(&last, bytes + i, 1);
    sum += last;
  }
  // Two folds are needed because the first can carry again: 0x1FFFF becomes 0x10000, then 0x10001,
  // whose low half 0x0001 is inverted to 0xFFFE.
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<uint16_t>(~sum);
}

void icmp_send(const sockaddr_in* dest, uint32_t identifier) {
  const pppp::OwnedSocket owned(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  const int skt = owned.fd();
  if (skt < 0) {
    std::printf("failed to icmp_send. errno=%d \n", errno);
    return;
  }
  const auto id = static_cast<uint16_t>(identifier);
  // An unprivileged ICMP socket writes its bound "port" as the echo
  // identifier; binding it keeps the identifier the caller asked for.
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_port = id;
  (void)bind(skt, reinterpret_cast<const sockaddr*>(&self), sizeof(self));

  std::array<uint8_t, 64> packet{};
  const uint16_t sequence = static_cast<uint16_t>(icmpSequence.fetch_add(1) + 1);
  const uint32_t stamp = PPPP_TickUs();
  packet[0] = ICMP_ECHO;
  packet[1] = 0;
  std::memcpy(&packet[4], &id, 2);
  std::memcpy(&packet[6], &sequence, 2);
  std::memcpy(&packet[8], &stamp, 4);
  // The checksum covers the whole packet with its own field still zero, so it has to come after
  // every other field is filled.
  const uint16_t sum = icmp_checksum(packet.data(), packet.size());
  std::memcpy(&packet[2], &sum, 2);

  sockaddr_in to = *dest;
  to.sin_family = AF_INET;
  const ssize_t n = sendto(skt, packet.data(), packet.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  if (n >= 0) {
    std::printf("icmp_send %d \n", static_cast<int>(n));
  } else {
    std::fprintf(stderr, "icmp_send error: %s\n", std::strerror(errno));
  }
}
