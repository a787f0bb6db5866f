// One line per datagram on standard error, when the program was asked to log
// ("--log"): direction, the two endpoints, the message name and its size.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The message's name ("MSG_PUNCH_TO"); codes that carry two messages are told
// apart by payload size; unknown codes read "MSG_0xNN".
std::string messageName(uint8_t type, size_t payloadSize);

class DatagramLog {
 public:
  explicit DatagramLog(bool enabled) : enabled_(enabled) {}
  bool enabled() const { return enabled_; }

  void received(const sockaddr_in& from, const sockaddr_in& at, uint8_t type, size_t size) const;
  // A received datagram that is not a well-formed P2P message.
  void malformed(const sockaddr_in& from, const sockaddr_in& at, size_t length, int why) const;
  // `result` is the sender's result (bytes sent, or negative).
  void sent(const sockaddr_in& from, const sockaddr_in& to, uint8_t type, size_t size,
            int result) const;
  // Raw bytes forwarded or dropped by the relay.
  void forwarded(const sockaddr_in& from, const sockaddr_in& to, size_t length,
                 const char* what) const;

 private:
  bool enabled_;
};
