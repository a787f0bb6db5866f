/*
 * Implements the owned descriptor, loopback listener, eventfd wake-up and 32-bit clock that the
 * relays build on.
 */
#include "session/RelaySockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace camclient::session {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int makeNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  return ::fcntl(fd, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK) < 0 ? -1 : 0;
}

std::optional<LoopbackListener> listenOnLoopback(int backlog, std::string* error) {
  // Reads errno before the caller's UniqueFd is destroyed, since closing the socket could change
  // it.
  const auto fail = [error](const char* what) -> std::optional<LoopbackListener> {
    if (error != nullptr) *error = std::string(what) + ": " + std::strerror(errno);
    return std::nullopt;
  };
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fail("socket() error");
  if (makeNonBlocking(fd.get()) != 0) return fail("fcntl() error");
  const int yes = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return fail("bind() error");
  socklen_t length = sizeof address;
  // Overwrites the requested port 0 with the one bind() picked, in network byte order.
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail("getsockname() error");
  }
  if (::listen(fd.get(), backlog) != 0) return fail("listen() error");
  return LoopbackListener{std::move(fd), ntohs(address.sin_port)};
}

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

// Signals add up in the eventfd's counter, so one sent before the thread reaches poll() is not
// lost.
void WakeEvent::signal() {
  const uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(fd_.get(), &one, sizeof one);
}

// One read resets the counter to zero however many signals came; without it poll() would keep
// returning at once. With nothing signalled the non-blocking read just fails.
void WakeEvent::drain() {
  uint64_t count = 0;
  [[maybe_unused]] const auto read = ::read(fd_.get(), &count, sizeof count);
}

uint32_t monotonicMilliseconds32() {
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  // 5 s and 250000000 ns give 5250. The cast keeps the low 32 bits, so the value starts again from
  // 0 after about 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace camclient::session
