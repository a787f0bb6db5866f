// An owned IPv4 UDP socket, for the test-bed programs and for the tests and
// benchmarks that use it as a peer capturing or crafting raw datagrams.
// Needs nothing from GoogleTest.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace testbed {

// One datagram as it arrived, and who sent it.
struct UdpDatagram {
  std::vector<uint8_t> bytes;
  sockaddr_in from{};
};

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // A socket bound to `at` (port 0: any free port). None, with `error` set, on failure.
  static std::optional<UdpSocket> bind(const sockaddr_in& at, std::string& error);

  int fd() const { return fd_; }
  // The address the socket is bound to, and its port.
  const sockaddr_in& local() const { return local_; }
  sockaddr_in address() const { return local_; }
  uint16_t port() const { return ntohs(local_.sin_port); }

  // Sends one datagram; true when the whole datagram was handed to the system.
  bool sendTo(const sockaddr_in& to, std::span<const uint8_t> bytes) const;
  // One datagram within `timeoutMs`, or nothing.
  std::optional<UdpDatagram> receive(int timeoutMs) const;
  // Every datagram that arrives until `quietMs` pass without one.
  std::vector<UdpDatagram> drain(int quietMs) const;

 private:
  int fd_ = -1;
  sockaddr_in local_{};
};

}  // namespace testbed
