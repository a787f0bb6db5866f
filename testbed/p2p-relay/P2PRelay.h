// The test bed's relay server. A client says MSG_RLY_HELLO and MSG_RLY_PORT
// to the relay's control address; each MSG_RLY_PORT opens a relay port of its
// own with a fresh MagicWord. The client and the device then present
// themselves on that port with MSG_RLY_PKT; once both have, the relay sends
// them MSG_RLY_RDY and forwards every datagram between them, impaired as
// configured, until both fall silent (the idle close, with MSG_CLOSE to both).
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <list>
#include <optional>
#include <random>
#include <string>

#include "sdk/pppp/PPPP_Proto.h"
#include "testbed/p2p-common/DatagramLog.h"
#include "testbed/p2p-common/UdpSocket.h"
#include "testbed/p2p-relay/LinkImpairment.h"

struct P2PRelayConfig {
  sockaddr_in listen{};  // the control address
  ImpairmentRates rates;
  uint32_t seed = 1;
  std::chrono::milliseconds idleClose{5100};
  bool log = false;
};

class P2PRelay {
 public:
  explicit P2PRelay(P2PRelayConfig config);

  bool open();
  const std::string& error() const { return error_; }
  // Serves until SIGINT / SIGTERM.
  void run();

 private:
  using Clock = std::chrono::steady_clock;
  struct Pair {
    testbed::UdpSocket socket;
    uint32_t magicWord = 0;
    std::optional<sockaddr_in> client;
    std::optional<sockaddr_in> device;
    pppp::DeviceId clientId;
    bool relaying = false;
    bool heardClient = false;
    bool heardDevice = false;
    Clock::time_point lastActivity;
    Clock::time_point lastReadyResend;
    LinkImpairment toDevice;
    LinkImpairment toClient;
    uint64_t forwarded = 0;
  };

  void serveControl();
  void servePair(Pair& pair);
  void gather(Pair& pair, const sockaddr_in& from, const pppp::Datagram& d);
  void relay(Pair& pair, const sockaddr_in& from, const uint8_t* raw, size_t length);
  void sendReady(Pair& pair, const sockaddr_in& to);
  // Idle work of one pair; false when the pair has closed.
  bool tend(Pair& pair, Clock::time_point now);
  void close(Pair& pair);

  P2PRelayConfig config_;
  DatagramLog log_;
  std::optional<testbed::UdpSocket> control_;
  std::list<Pair> pairs_;
  std::mt19937 random_;
  std::string error_;
};
