/*
 * Owns an IPv4 UDP socket, created by bind() and closed by the destructor. Moving hands over the
 * descriptor and leaves -1 behind, so it is closed only once. Receiving waits in poll first, and
 * drain() repeats receive() until nothing more comes.
 */
#include "testbed/p2p-common/UdpSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "testbed/p2p-common/Endpoint.h"

namespace testbed {

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), local_(other.local_) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far must be closed before it is overwritten, or it would leak.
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
    // Leaving here destroys `s`, which closes the socket.
    return std::nullopt;
  }
  // Binding to port 0 lets the system choose, so the real port is read back into local_.
  socklen_t len = sizeof s.local_;
  ::getsockname(s.fd_, reinterpret_cast<sockaddr*>(&s.local_), &len);
  return s;
}

bool UdpSocket::sendTo(const sockaddr_in& to, std::span<const uint8_t> bytes) const {
  const ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), 0,
                             reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  return n == static_cast<ssize_t>(bytes.size());
}

std::optional<UdpDatagram> UdpSocket::receive(int timeoutMs) const {
  pollfd p{fd_, POLLIN, 0};
  // Covers both a timeout (0) and a poll error (-1).
  if (::poll(&p, 1, timeoutMs) <= 0) {
    return std::nullopt;
  }
  UdpDatagram d;
  // Larger than any UDP payload over IPv4, so nothing is cut off.
  d.bytes.resize(65536);
  socklen_t len = sizeof(d.from);
  const ssize_t n = ::recvfrom(fd_, d.bytes.data(), d.bytes.size(), 0,
                               reinterpret_cast<sockaddr*>(&d.from), &len);
  // Zero is no failure: an empty datagram is returned with no bytes.
  if (n < 0) {
    return std::nullopt;
  }
  d.bytes.resize(static_cast<size_t>(n));
  return d;
}

std::vector<UdpDatagram> UdpSocket::drain(int quietMs) const {
  std::vector<UdpDatagram> all;
  // The wait starts afresh after each datagram, so `quietMs` limits the gap between datagrams and
  // not the total time.
  while (auto d = receive(quietMs)) {
    all.push_back(std::move(*d));
  }
  return all;
}

}  // namespace testbed
