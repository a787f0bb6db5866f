// Socket pieces shared by the local TCP relays: an owned descriptor, a
// non-blocking TCP listener on the loopback address, a wake-up event for
// threads waiting in poll(), and the millisecond clock of session numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace camclient::session {

// An owned file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Makes a socket non-blocking: its status flags plus O_NONBLOCK, or
// O_NONBLOCK alone when the flags cannot be read. 0, or -1.
int makeNonBlocking(int fd);

// A TCP listener bound to 127.0.0.1 on a port the system picks (port 0
// bound directly, then read back, so no other program can take it in
// between), non-blocking, listening with `backlog`.
struct LoopbackListener {
  UniqueFd socket;
  uint16_t port = 0;
};
std::optional<LoopbackListener> listenOnLoopback(int backlog, std::string* error = nullptr);

// An eventfd that wakes a thread waiting in poll() on it.
class WakeEvent {
 public:
  WakeEvent();
  int fd() const { return fd_.get(); }
  void signal();
  void drain();

 private:
  UniqueFd fd_;
};

// The monotonic clock in milliseconds as an unsigned 32-bit number (0 when
// the clock cannot be read).
uint32_t monotonicMilliseconds32();

}  // namespace camclient::session
