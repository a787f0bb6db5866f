// The TCP relay set-up of the play-URL search. Its operations do nothing:
// no relay is ever set up through it, so the search's relay step never
// reports (neither block is called).
#pragma once

#include <functional>
#include <string>

namespace camclient::session {

class KRP2PHelper {
 public:
  int tcpRelayInitWithDeviceID(const std::string& /*deviceId*/, const std::string& /*p2pServerIP*/,
                               const std::string& /*relayServerIP*/, int /*port*/) {
    return 0;
  }
  void tcpRelayInitWithDeviceID(const std::string& /*deviceId*/, const std::string& /*p2pServerIP*/,
                                const std::string& /*relayServerIP*/, int /*port*/,
                                const std::function<void(const std::string& channel)>& /*success*/,
                                const std::function<void()>& /*fail*/) {}
  void tcpRelayDeinit(int /*channel*/) {}
};

}  // namespace camclient::session
