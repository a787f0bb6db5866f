// The test bed's P2P server: it answers what a client and a device of the
// P2P library send to their servers on UDP port 60722. One process may listen
// on several addresses (one per server of a device); every answer leaves from
// the socket the request came in on, so each address acts as one server
// while they share one device table.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testbed/p2p-common/DatagramLog.h"
#include "testbed/p2p-common/UdpSocket.h"
#include "testbed/p2p-server/RelayServices.h"

struct P2PServerConfig {
  std::vector<sockaddr_in> listen;  // addresses with their port (60722 by default)
  std::vector<sockaddr_in> relays;  // the relay list of MSG_LIST_REQ_ACK
  // Answer MSG_HELLO with this address instead of the one the request came from.
  std::optional<sockaddr_in> helloAckAddress;
  // Answer MSG_HELLO from this port of the listening address instead.
  std::optional<uint16_t> helloAnswerPort;
  bool punch = true;                          // send MSG_PUNCH_TO on an accepted MSG_P2P_REQ
  std::optional<int8_t> p2pResult;            // answer every MSG_P2P_REQ with this code
  int8_t loginResult = 0;                     // answer every device login with this code
  std::chrono::seconds onlineWindow{60};      // a login older than this reads "not online"
  std::vector<std::string> relayServiceDids;  // told to run the relay service when they log in
  bool log = false;
};

class P2PServer {
 public:
  explicit P2PServer(P2PServerConfig config);

  // Binds every socket: false with `error()` set when one cannot be bound.
  bool open();
  const std::string& error() const { return error_; }
  // Serves until SIGINT / SIGTERM.
  void run();

 private:
  struct Device {
    sockaddr_in publicAddr{};  // where its login came from
    sockaddr_in localAddr{};   // what it reported as its LAN address
    std::chrono::steady_clock::time_point lastLogin;
  };
  struct Listener {
    testbed::UdpSocket socket;
    int helloAnswerSocket = -1;  // index into answerSockets_, or -1
  };

  void serve(const Listener& at, int fd, const sockaddr_in& local);
  void handle(const Listener& at, int fd, const sockaddr_in& local, const sockaddr_in& from,
              uint8_t type, const uint8_t* payload, size_t size);
  void onHello(const Listener& at, int fd, const sockaddr_in& local, const sockaddr_in& from);
  void onLogin(int fd, const sockaddr_in& local, const sockaddr_in& from, const uint8_t* payload,
               size_t size, bool crcForm);
  void onP2PRequest(int fd, const sockaddr_in& local, const sockaddr_in& from,
                    const uint8_t* payload, size_t size);
  void onListRequest(int fd, const sockaddr_in& local, const sockaddr_in& from,
                     const uint8_t* payload, size_t size);
  void onRelayRequest(int fd, const sockaddr_in& local, const sockaddr_in& from,
                      const uint8_t* payload, size_t size);
  void onRelayServiceLogin(int fd, const sockaddr_in& local, const sockaddr_in& from, uint8_t type,
                           const uint8_t* payload, size_t size);
  // 0 online, -1 never logged in, -2 last login too old.
  int8_t deviceState(const std::string& key, const Device** device) const;
  void logSent(const sockaddr_in& local, const sockaddr_in& to, uint8_t type, size_t size,
               int result) const;

  P2PServerConfig config_;
  DatagramLog log_;
  std::vector<Listener> listeners_;
  std::vector<testbed::UdpSocket> answerSockets_;
  std::map<std::string, Device> devices_;
  RelayServices relayServices_;
  std::string error_;
};
