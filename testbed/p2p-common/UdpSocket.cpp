#include "testbed/p2p-common/UdpSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "testbed/p2p-common/Endpoint.h"

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), local_(other.local_) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    local_ = other.local_;
  }
  return *this;
}

std::optional<UdpSocket> UdpSocket::bind(const sockaddr_in& at, std::string& error) {
  UdpSocket s;
  s.fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s.fd_ < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (::bind(s.fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    error = "bind " + endpointText(at) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  socklen_t len = sizeof s.local_;
  ::getsockname(s.fd_, reinterpret_cast<sockaddr*>(&s.local_), &len);
  return s;
}
