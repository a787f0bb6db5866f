// The timing of a client connect and of a device-side listen, as pure
// functions of the tick number and the set-up state: which requests go out
// on a tick, and how the relay steps move the relay state. The connect and
// listen loops (PPPP_Connect.cpp, PPPP_Listen.cpp) feed them the session's
// values and carry the actions out; tests step them with a fake clock.
#pragma once

#include <cstdint>

// Connect flag bits.
inline constexpr uint32_t PPPP_FLAG_LAN_SEARCH = 0x1;
inline constexpr uint32_t PPPP_FLAG_P2P = 0x2;
inline constexpr uint32_t PPPP_FLAG_RELAY = 0x4;
inline constexpr uint32_t PPPP_FLAG_FAST = 0x1000000;
inline constexpr uint32_t PPPP_FLAG_MULTICAST = 0x2000000;

// Both connect strategies run ticks 0..PPPP_CONNECT_LAST_TICK, 10 ms apart.
inline constexpr int PPPP_CONNECT_LAST_TICK = 1200;
inline constexpr int PPPP_CONNECT_TICK_MS = 10;

// The relay-state values the protocol thread and the strategies walk through.
inline constexpr int8_t PPPP_RLY_LIST_REQUESTED = -5;
inline constexpr int8_t PPPP_RLY_HELLOS_SENT = -4;
inline constexpr int8_t PPPP_RLY_RELAY_CHOSEN = -3;
inline constexpr int8_t PPPP_RLY_REQUEST_SENT = -2;
inline constexpr int8_t PPPP_RLY_REQUEST_ACKED = -1;
inline constexpr int8_t PPPP_RLY_READY = 1;

// What the session holds that a tick looks at or changes.
struct PPPP_ConnectSessionView {
  int8_t P2PReqResult = 1;
  int8_t RLYReqResult = 0;
  uint8_t bNeedRelayServer = 0;
  uint32_t tmRlyPortAck = 0;  // millisecond clock of the relay port answer, 0 none
};

// What one tick sends. The relay-state changes are applied to the view in place.
struct PPPP_ConnectTickActions {
  bool multicastSearch = false;  // MSG_LAN_SEARCH_MULTICAST to 239.0.0.200:32107
  bool p2pRequest = false;       // MSG_P2P_REQ to each server
  bool lanSearch = false;        // MSG_LAN_SEARCH to 32108 (broadcast or the hint)
  bool listRequest = false;      // MSG_LIST_REQ1 to each server
  int relayRequests = 0;         // rounds of MSG_RLY_REQ to each server (0..2)

  bool any() const {
    return multicastSearch || p2pRequest || lanSearch || listRequest || relayRequests > 0;
  }
};

// The counters one connect attempt keeps between its ticks.
class PPPP_ConnectPlan {
 public:
  // `wantRelayServer` false asks for relay lists without wanting a relay
  // server (bNeedRelayServer 0); this library always wants one.
  explicit PPPP_ConnectPlan(uint32_t flags, bool wantRelayServer = true)
      : flags_(flags), needRelayServer_(wantRelayServer ? 1 : 0) {}

  bool fast() const { return (flags_ & PPPP_FLAG_FAST) != 0; }

  // The actions of tick `tick` (0..1200), with the millisecond clock `nowMs`.
  // Ticks must be given in rising order, each once. Relay-state changes
  // (RLYReqResult, bNeedRelayServer, tmRlyPortAck) are written into `view`.
  PPPP_ConnectTickActions tick(int tick, uint32_t nowMs, PPPP_ConnectSessionView& view);

 private:
  PPPP_ConnectTickActions fastTick(int tick, uint32_t nowMs, PPPP_ConnectSessionView& view);
  PPPP_ConnectTickActions normalTick(int tick, PPPP_ConnectSessionView& view);
  bool p2pRequestDue(int tick);

  void requestRelayList(PPPP_ConnectSessionView& view) const;

  uint32_t flags_;
  uint8_t needRelayServer_;
  int nP2PCounter_ = 0;
  int nRelayCounter_ = 0;
  int bRelayStart_ = 0;
  int ticksSinceAccepted_ = -1;  // -1 until a server accepted the P2P request
};

// Whether a strategy stops before a tick (the session's own break, the
// library-wide break, a ready session, or a server that refused the ID).
bool PPPP_ConnectShouldStop(bool connectBreak, bool breakAll, bool sessionReady,
                            int8_t p2pReqResult);

// The result of a finished connect attempt. A ready session is always
// returned as ready: a server's earlier "not online" or a break that came too
// late does not throw away a live session.
int PPPP_ConnectResult(int handle, bool sessionReady, int8_t p2pReqResult, bool connectBreak,
                       bool breakAll);

// Listen time-out and flags packed in one value: the low 24 bits are seconds.
inline constexpr uint32_t PPPP_LISTEN_MAX_TIMEOUT_SEC = 86400;

struct PPPP_ListenTickActions {
  bool multicastAnnounce = false;  // MSG_LAN_SEARCH_MULTICAST to 239.0.0.200:32106
  bool login = false;              // MSG_DEV_LGN_CRC to each server
};

// The listen's tick length in ms and its number of ticks for the given
// time-out-and-flags value.
int PPPP_ListenTickMs(uint32_t timeoutAndFlags);
int64_t PPPP_ListenTickCount(uint32_t timeoutAndFlags);

// The actions of listen tick `tick`. `announce` is set when multicast
// announcements are on for this listen (flag bit 25 and an even listen count).
PPPP_ListenTickActions PPPP_ListenTick(uint32_t timeoutAndFlags, int64_t tick, bool announce,
                                       bool login);

// The result of a finished listen: the handle when ready, else the code of
// the login refusal, the break or the time-out.
int PPPP_ListenResult(int handle, bool sessionReady, int8_t loginResult, bool listenBreak);
