// The timing of the two connect strategies and of the listen, stepped tick
// by tick with a fake clock, and the mapping of what an attempt recorded to
// its result.
#include <gtest/gtest.h>

#include <vector>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_ConnectPlan.h"

namespace {

struct Sent {
  std::vector<int> multicast, p2p, lan, list, relay;
};

// Runs a strategy over ticks [0, last], with the session view changed by
// `onTick` before each tick (standing in for the protocol thread).
template <typename OnTick>
Sent runTicks(uint32_t flags, int last, PPPP_ConnectSessionView& view, OnTick onTick) {
  PPPP_ConnectPlan plan(flags);
  Sent sent;
  for (int tick = 0; tick <= last; ++tick) {
    onTick(tick, view);
    const PPPP_ConnectTickActions a = plan.tick(tick, 100000 + 10u * tick, view);
    if (a.multicastSearch) sent.multicast.push_back(tick);
    if (a.p2pRequest) sent.p2p.push_back(tick);
    if (a.lanSearch) sent.lan.push_back(tick);
    if (a.listRequest) sent.list.push_back(tick);
    for (int r = 0; r < a.relayRequests; ++r) sent.relay.push_back(tick);
  }
  return sent;
}

Sent runTicks(uint32_t flags, int last, PPPP_ConnectSessionView view = {}) {
  return runTicks(flags, last, view, [](int, PPPP_ConnectSessionView&) {});
}

using Ticks = std::vector<int>;

TEST(ConnectPlan, NormalConnectAsksServersFiveTimesAndSearchesTheLanThrice) {
  const Sent s = runTicks(PPPP_FLAG_LAN_SEARCH | PPPP_FLAG_P2P | PPPP_FLAG_RELAY, 1200);
  EXPECT_EQ(s.p2p, (Ticks{0, 100, 200, 300, 400}));
  EXPECT_EQ(s.lan, (Ticks{0, 100, 200}));
  EXPECT_TRUE(s.multicast.empty());
  // No server accepted: the relay steps never start.
  EXPECT_TRUE(s.list.empty());
  EXPECT_TRUE(s.relay.empty());
}

TEST(ConnectPlan, NormalConnectStartsRelayStepsTwoAndAHalfSecondsAfterAcceptance) {
  PPPP_ConnectSessionView view;
  const Sent s = runTicks(PPPP_FLAG_P2P | PPPP_FLAG_RELAY, 1200, view,
                          [](int tick, PPPP_ConnectSessionView& v) {
                            if (tick == 20) v.P2PReqResult = 0;  // a server accepts
                          });
  // Counted from tick 20, the relay starts after 250 ticks (tick 270) and
  // acts first at tick 280; the relay list is asked for on that first action
  // and on every tenth after it (actions come 3 per 90 ticks).
  EXPECT_EQ(s.list, (Ticks{280, 570, 860, 1180}));
}

TEST(ConnectPlan, RelayActionsComeThreeTimesEveryNineHundredMilliseconds) {
  PPPP_ConnectSessionView view;
  view.RLYReqResult = PPPP_RLY_REQUEST_ACKED;  // so every action also sends a relay request
  const Sent s = runTicks(PPPP_FLAG_RELAY, 400, view, [](int, PPPP_ConnectSessionView& v) {
    if (v.RLYReqResult == PPPP_RLY_LIST_REQUESTED) v.RLYReqResult = PPPP_RLY_REQUEST_ACKED;
  });
  // Without the P2P bit the relay starts at once: actions at values 3, 5, 7
  // of a counter stepped every 10 ticks from 2, wrapping at 10 to 1, so
  // three actions 200 ms apart in every 900 ms. The first and the eleventh
  // action ask for the relay list (and send no relay request).
  EXPECT_EQ(s.list, (Ticks{0, 290}));
  EXPECT_EQ(s.relay, (Ticks{20, 40, 90, 110, 130, 180, 200, 220, 270, 310, 360, 380, 400}));
}

TEST(ConnectPlan, FastRelayOnlyConnectAsksForRelaysOnTickZeroAndNothingElse) {
  const Sent s = runTicks(PPPP_FLAG_FAST | PPPP_FLAG_RELAY, 1200);
  EXPECT_TRUE(s.p2p.empty());
  EXPECT_TRUE(s.lan.empty());
  EXPECT_TRUE(s.multicast.empty());
  // Every fourth relay step starts over while no relay port has answered.
  EXPECT_EQ(s.list, (Ticks{0, 400, 800, 1200}));
  EXPECT_TRUE(s.relay.empty());
}

TEST(ConnectPlan, FastConnectRepeatsTheRelayRequestWhileThePortAnswerIsFresh) {
  PPPP_ConnectSessionView view;
  const Sent s = runTicks(PPPP_FLAG_FAST | PPPP_FLAG_RELAY, 800, view,
                          [](int tick, PPPP_ConnectSessionView& v) {
                            if (tick == 50) {  // the relay answered its port at clock 100500
                              v.RLYReqResult = PPPP_RLY_REQUEST_SENT;
                              v.tmRlyPortAck = 100000 + 10 * 50;
                            }
                          });
  // Ticks 100, 200, 300 (counter 1..3): again while the state is -2 or
  // above. Tick 400 (counter 4): 3500 ms since the answer, still fresh: the
  // state is set back to -2 and the request goes out twice. Tick 800: stale,
  // so the relay list is asked for again.
  EXPECT_EQ(s.relay, (Ticks{100, 200, 300, 400, 400, 500, 600, 700}));
  EXPECT_EQ(s.list, (Ticks{0, 800}));
}

TEST(ConnectPlan, FastConnectSearchesTheLanAtHalfAndOneSecond) {
  const Sent s =
      runTicks(PPPP_FLAG_FAST | PPPP_FLAG_LAN_SEARCH | PPPP_FLAG_P2P | PPPP_FLAG_MULTICAST, 1200);
  EXPECT_EQ(s.lan, (Ticks{50, 100}));
  EXPECT_EQ(s.multicast, (Ticks{2, 7}));
  EXPECT_EQ(s.p2p, (Ticks{0, 100, 200, 300, 400}));
}

TEST(ConnectPlan, AStrategyStopsOnBreaksReadinessAndRefusals) {
  struct Row {
    bool connectBreak, breakAll, ready;
    int8_t p2p;
    bool stops;
  } rows[] = {
      {false, false, false, 1, false},  {false, false, false, 0, false},
      {false, false, false, -2, false}, {false, false, false, -4, false},
      {false, false, false, -1, true},  {false, false, false, -3, true},
      {true, false, false, 1, true},    {false, true, false, 1, true},
      {false, false, true, 1, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PPPP_ConnectShouldStop(r.connectBreak, r.breakAll, r.ready, r.p2p), r.stops)
        << "p2p " << int(r.p2p) << " break " << r.connectBreak << " all " << r.breakAll << " ready "
        << r.ready;
  }
}

TEST(ConnectPlan, ResultOfAnAttempt) {
  constexpr int kHandle = 7;
  struct Row {
    bool ready;
    int8_t p2p;
    bool connectBreak, breakAll;
    int result;
  } rows[] = {
      {true, 0, false, false, kHandle},
      // A ready session is returned as ready whatever a server said earlier.
      {true, -2, false, false, kHandle},
      {true, -1, false, false, kHandle},
      {true, 1, true, false, kHandle},
      {false, 1, false, false, ERROR_PPPP_TIME_OUT},
      {false, 0, false, false, ERROR_PPPP_TIME_OUT},
      {false, 0, true, false, ERROR_PPPP_CONNECT_BREAK},
      {false, 1, false, true, ERROR_PPPP_CONNECT_BREAK},
      {false, -2, true, false, ERROR_PPPP_CONNECT_BREAK},
      {false, -1, false, false, ERROR_PPPP_INVALID_ID},
      {false, -3, false, false, ERROR_PPPP_INVALID_PREFIX},
      {false, -2, false, false, ERROR_PPPP_DEVICE_NOT_ONLINE},
      {false, -4, false, false, ERROR_PPPP_DEVICE_NOT_ONLINE},
      {false, -9, false, true, ERROR_PPPP_DEVICE_NOT_ONLINE},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PPPP_ConnectResult(kHandle, r.ready, r.p2p, r.connectBreak, r.breakAll), r.result)
        << "ready " << r.ready << " p2p " << int(r.p2p) << " break " << r.connectBreak << " all "
        << r.breakAll;
  }
}

TEST(ListenPlan, TicksAndCounts) {
  EXPECT_EQ(PPPP_ListenTickMs(30), 100);
  EXPECT_EQ(PPPP_ListenTickCount(30), 300);
  EXPECT_EQ(PPPP_ListenTickMs(30 | PPPP_FLAG_FAST), 10);
  EXPECT_EQ(PPPP_ListenTickCount(30 | PPPP_FLAG_FAST), 3000);
  EXPECT_EQ(PPPP_ListenTickCount(86400 | PPPP_FLAG_FAST), 8640000);
}

TEST(ListenPlan, LoginsAndAnnouncements) {
  const auto ticksOf = [](uint32_t flags, bool announce, bool login, int last, bool wantLogin) {
    std::vector<int> ticks;
    for (int t = 0; t <= last; ++t) {
      const PPPP_ListenTickActions a = PPPP_ListenTick(flags, t, announce, login);
      if (wantLogin ? a.login : a.multicastAnnounce) ticks.push_back(t);
    }
    return ticks;
  };
  EXPECT_EQ(ticksOf(600, true, true, 1200, true), (Ticks{0, 30, 400, 800, 1200}));
  EXPECT_EQ(ticksOf(600, true, true, 1200, false), (Ticks{0, 1}));
  EXPECT_EQ(ticksOf(600 | PPPP_FLAG_FAST, true, true, 4000, true),
            (Ticks{0, 100, 300, 2000, 4000}));
  EXPECT_EQ(ticksOf(600 | PPPP_FLAG_FAST, true, true, 4000, false), (Ticks{0, 5}));
  EXPECT_TRUE(ticksOf(600, false, false, 1200, true).empty());
  EXPECT_TRUE(ticksOf(600, false, false, 1200, false).empty());
}

TEST(ListenPlan, ResultOfAListen) {
  constexpr int kHandle = 3;
  struct Row {
    bool ready;
    int8_t login;
    bool listenBreak;
    int result;
  } rows[] = {
      {true, 0, false, kHandle},
      // A device a client reached (on the LAN, say) is ready even when its
      // servers refused the login.
      {true, -2, false, kHandle},
      {true, 1, true, kHandle},
      {false, 0, false, ERROR_PPPP_TIME_OUT},
      {false, 1, false, ERROR_PPPP_TIME_OUT},
      {false, 0, true, ERROR_PPPP_USER_LISTEN_BREAK},
      {false, -1, false, ERROR_PPPP_INVALID_ID},
      {false, -2, false, ERROR_PPPP_ID_OUT_OF_DATE},
      {false, -3, false, ERROR_PPPP_INVALID_PREFIX},
      {false, -7, false, ERROR_PPPP_INVALID_ID},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PPPP_ListenResult(kHandle, r.ready, r.login, r.listenBreak), r.result)
        << "ready " << r.ready << " login " << int(r.login) << " break " << r.listenBreak;
  }
}

}  // namespace
