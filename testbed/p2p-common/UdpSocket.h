// An owned IPv4 UDP socket of the test-bed programs.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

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
  // The address the socket is bound to.
  const sockaddr_in& local() const { return local_; }

 private:
  int fd_ = -1;
  sockaddr_in local_{};
};
