/*
 * Decides tick by tick which requests a connect attempt or a listen sends, and turns the final
 * state into a return code. It touches no socket, lock or clock: the caller passes in the tick,
 * the time and the set-up state, then carries out the returned actions. The connect side keeps
 * counters in the plan object and moves the relay state in the caller's view, so an attempt needs
 * an object of its own; the listen side keeps nothing between calls.
 */
#include "sdk/pppp/PPPP_ConnectPlan.h"

#include "sdk/pppp/PPPP_API.h"

namespace {

constexpr int kMaxP2PRequests = 5;
// The fast strategy asks again with a relay request when the relay port
// answer is at most this old, otherwise it starts over with the relay list.
constexpr uint32_t kRelayPortAnswerFreshMs = 3500;
// The normal strategy starts the relay steps this many ticks after a server
// accepted the P2P request.
constexpr int kRelayStartDelayTicks = 250;

bool has(uint32_t flags, uint32_t bit) { return (flags & bit) != 0; }

}  // namespace

// Sets the view to "relay list requested", as both strategies do when they
// send MSG_LIST_REQ1.
void PPPP_ConnectPlan::requestRelayList(PPPP_ConnectSessionView& view) const {
  view.RLYReqResult = PPPP_RLY_LIST_REQUESTED;
  view.bNeedRelayServer = needRelayServer_;
}

bool PPPP_ConnectPlan::p2pRequestDue(int tick) {
  if (!has(flags_, PPPP_FLAG_P2P) || tick % 100 != 0 || nP2PCounter_ >= kMaxP2PRequests) {
    return false;
  }
  ++nP2PCounter_;
  return true;
}

PPPP_ConnectTickActions PPPP_ConnectPlan::tick(int tick, uint32_t nowMs,
                                               PPPP_ConnectSessionView& view) {
  return fast() ? fastTick(tick, nowMs, view) : normalTick(tick, view);
}

PPPP_ConnectTickActions PPPP_ConnectPlan::fastTick(int tick, uint32_t nowMs,
                                                   PPPP_ConnectSessionView& view) {
  PPPP_ConnectTickActions act;
  act.multicastSearch = has(flags_, PPPP_FLAG_MULTICAST) && (tick == 2 || tick == 7);
  act.p2pRequest = p2pRequestDue(tick);
  act.lanSearch = has(flags_, PPPP_FLAG_LAN_SEARCH) && (tick == 50 || tick == 100);
  if (has(flags_, PPPP_FLAG_RELAY) && tick % 100 == 0) {
    // Rounds are 1 s apart, and every fourth one, at ticks 0, 400, 800 and 1200, chooses the route
    // again; those between only repeat the relay request.
    if (nRelayCounter_ % 4 == 0) {
      const uint32_t sincePortAck = nowMs - view.tmRlyPortAck;
      if (view.tmRlyPortAck != 0 && sincePortAck > 0 && sincePortAck <= kRelayPortAnswerFreshMs) {
        view.RLYReqResult = PPPP_RLY_REQUEST_SENT;
        // The test below passes as well after this state change, so a fresh answer gives two
        // rounds of requests in one tick.
        ++act.relayRequests;
      } else {
        requestRelayList(view);
        view.tmRlyPortAck = 0;
        act.listRequest = true;
      }
    }
    ++nRelayCounter_;
    if (view.RLYReqResult >= PPPP_RLY_REQUEST_SENT) {
      ++act.relayRequests;
    }
  }
  return act;
}

PPPP_ConnectTickActions PPPP_ConnectPlan::normalTick(int tick, PPPP_ConnectSessionView& view) {
  PPPP_ConnectTickActions act;
  act.multicastSearch = has(flags_, PPPP_FLAG_MULTICAST) && (tick == 2 || tick == 7);
  if (has(flags_, PPPP_FLAG_P2P)) {
    act.p2pRequest = p2pRequestDue(tick);
    // Latched once: the count runs on whatever P2PReqResult becomes later. Accepted at tick 40, it
    // is 1 there and 251 at tick 290, when the relay steps start.
    if (ticksSinceAccepted_ < 0 && view.P2PReqResult == 0) {
      ticksSinceAccepted_ = 0;
    }
    if (ticksSinceAccepted_ >= 0 && ++ticksSinceAccepted_ > kRelayStartDelayTicks &&
        bRelayStart_ == 0) {
      bRelayStart_ = 1;
    }
  } else if (bRelayStart_ == 0) {
    // Without P2P there is no acceptance to wait for; starting at 2 puts the first relay step on
    // tick 0.
    bRelayStart_ = 2;
  }
  if (tick % 10 != 0) {
    return act;
  }
  act.lanSearch = has(flags_, PPPP_FLAG_LAN_SEARCH) && (tick == 0 || tick == 100 || tick == 200);
  if (has(flags_, PPPP_FLAG_RELAY) && bRelayStart_ > 0) {
    // Steps are 10 ticks apart and the value cycles from 1 to 10, acting at 3, 5 and 7. Without
    // P2P that means ticks 0, 20 and 40, then 90, 110 and 130; the eleventh action, at tick 290,
    // asks for the list again.
    ++bRelayStart_;
    if (bRelayStart_ == 3 || bRelayStart_ == 5 || bRelayStart_ == 7) {
      ++nRelayCounter_;
      if (nRelayCounter_ % 10 == 1) {
        requestRelayList(view);
        act.listRequest = true;
      }
      if (view.RLYReqResult >= PPPP_RLY_REQUEST_SENT) {
        ++act.relayRequests;
      }
    } else if (bRelayStart_ == 10) {
      bRelayStart_ = 1;
    }
  }
  return act;
}

bool PPPP_ConnectShouldStop(bool connectBreak, bool breakAll, bool sessionReady,
                            int8_t p2pReqResult) {
  // Other negative results do not stop the attempt, as a LAN answer can still make the session
  // ready.
  return connectBreak || breakAll || sessionReady || p2pReqResult == -1 || p2pReqResult == -3;
}

int PPPP_ConnectResult(int handle, bool sessionReady, int8_t p2pReqResult, bool connectBreak,
                       bool breakAll) {
  if (sessionReady) {
    return handle;
  }
  if (connectBreak) {
    return ERROR_PPPP_CONNECT_BREAK;
  }
  if (p2pReqResult >= 0) {
    return breakAll ? ERROR_PPPP_CONNECT_BREAK : ERROR_PPPP_TIME_OUT;
  }
  switch (p2pReqResult) {
    case -1:
      return ERROR_PPPP_INVALID_ID;
    case -3:
      return ERROR_PPPP_INVALID_PREFIX;
    default:
      return ERROR_PPPP_DEVICE_NOT_ONLINE;
  }
}

int PPPP_ListenTickMs(uint32_t timeoutAndFlags) {
  return has(timeoutAndFlags, PPPP_FLAG_FAST) ? 10 : 100;
}

int64_t PPPP_ListenTickCount(uint32_t timeoutAndFlags) {
  const int64_t seconds = timeoutAndFlags & 0xFFFFFF;
  // 30 seconds give 3000 ticks in fast mode and 300 otherwise.
  return seconds * (1000 / PPPP_ListenTickMs(timeoutAndFlags));
}

PPPP_ListenTickActions PPPP_ListenTick(uint32_t timeoutAndFlags, int64_t tick, bool announce,
                                       bool login) {
  PPPP_ListenTickActions act;
  if (has(timeoutAndFlags, PPPP_FLAG_FAST)) {
    act.multicastAnnounce = announce && (tick == 0 || tick == 5);
    // Tick 0 logs in too, since 0 % 2000 is 0: the sends fall at 0, 1, 3, 20 and 40 seconds.
    act.login = login && (tick == 100 || tick == 300 || tick % 2000 == 0);
  } else {
    act.multicastAnnounce = announce && (tick == 0 || tick == 1);
    act.login = login && (tick == 30 || tick % 400 == 0);
  }
  return act;
}

int PPPP_ListenResult(int handle, bool sessionReady, int8_t loginResult, bool listenBreak) {
  if (sessionReady) {
    return handle;
  }
  if (loginResult >= 0) {
    return listenBreak ? ERROR_PPPP_USER_LISTEN_BREAK : ERROR_PPPP_TIME_OUT;
  }
  switch (loginResult) {
    case -2:
      return ERROR_PPPP_ID_OUT_OF_DATE;
    case -3:
      return ERROR_PPPP_INVALID_PREFIX;
    default:
      // -1, and any other refusal the servers may send: the ID was not accepted.
      return ERROR_PPPP_INVALID_ID;
  }
}
