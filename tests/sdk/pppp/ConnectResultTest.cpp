// What a client connect returns in each situation that fails it, and the
// situations the connect must not turn into a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/net/NetNamespace.h"
#include "fixtures/net/UdpSocket.h"
#include "fixtures/p2p/P2PTestBed.h"
#include "fixtures/system/OpenDescriptors.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Connect.h"
#include "sdk/pppp/PPPP_Session.h"

namespace {

using namespace testbed;
using Clock = std::chrono::steady_clock;

// Different loopback addresses let one machine play three servers.
const std::vector<std::string> kServers = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};

// Slots taken by hand, as connects in progress hold them; given back at the end.
class HeldSlots {
 public:
  // Takes up to count slots and skips failed attempts, so a test that depends on the exact number
  // has to check size().
  explicit HeldSlots(int count) {
    for (int i = 0; i < count; ++i) {
      const int h = PPPP_Session_Acquire();
      if (h >= 0) handles_.push_back(h);
    }
  }
  // Declared after the P2PLibrary in the tests, so the slots are given back before the library
  // object is destroyed.
  ~HeldSlots() {
    for (int h : handles_) PPPP_Session_Release(h);
  }
  size_t size() const { return handles_.size(); }

 private:
  std::vector<int> handles_;
};

TEST(ConnectResult, BadArgumentsTouchNoSlot) {
  P2PLibrary library;
  EXPECT_EQ(PPPP_Connect(nullptr, 0, 15, 7, nullptr), ERROR_PPPP_INVALID_PARAMETER);
  EXPECT_EQ(PPPP_Connect("DEV", 0, 15, 0, nullptr), ERROR_PPPP_INVALID_PARAMETER);
  // With LAN search as the only flag, a null last argument is refused.
  EXPECT_EQ(PPPP_Connect("DEV", 0, 15, PPPP_FLAG_LAN_SEARCH, nullptr),
            ERROR_PPPP_INVALID_PARAMETER);
  EXPECT_EQ(PPPP_Connect("DEV", 0, 15, PPPP_FLAG_LAN_SEARCH, ""), ERROR_PPPP_INVALID_PARAMETER);
  EXPECT_TRUE(allSlotsFree());
}

TEST(ConnectResult, UnregisteredOrOverlongDeviceIds) {
  // Has to run before the library object exists; after that line the same kind of call fails on
  // the missing registration instead.
  EXPECT_EQ(PPPP_Connect("DEV", 0, 15, 7, nullptr), ERROR_PPPP_NOT_INITIALIZED);
  P2PLibrary library;
  EXPECT_EQ(PPPP_Connect("NEVER-REGISTERED", 0, 15, 7, nullptr), ERROR_PPPP_NO_SERVER_INFO);
  // This ID is not registered either, so getting ERROR_PPPP_INVALID_ID shows that the length is
  // checked before the lookup.
  EXPECT_EQ(PPPP_Connect(std::string(64, 'D').c_str(), 0, 15, 7, nullptr), ERROR_PPPP_INVALID_ID);
  EXPECT_EQ(PPPP_Connect_Do("LONGPREFIX", 0, "DEV", 0, 15, 7, nullptr), ERROR_PPPP_INVALID_ID);
  EXPECT_EQ(PPPP_Connect_Break("NEVER-REGISTERED"), ERROR_PPPP_NO_SERVER_INFO);
  EXPECT_TRUE(allSlotsFree());
}

TEST(ConnectResult, ServersRefusingTheDeviceEndTheAttemptAtOnce) {
  struct Row {
    std::vector<std::string> serverArgs;
    int result;
  } rows[] = {
      {{}, ERROR_PPPP_INVALID_ID},  // never logged in: unknown
      {{"--refuse", "-1"}, ERROR_PPPP_INVALID_ID},
      {{"--refuse", "-3"}, ERROR_PPPP_INVALID_PREFIX},
  };
  for (const Row& r : rows) {
    // Every row gets its own network, so each server can take the same address without meeting the
    // one from the row before.
    inOwnNetwork([&] {
      P2PLibrary library;
      auto server = startServer({"127.0.0.1"}, r.serverArgs);
      registerServers("REFUSED", {"127.0.0.1"});
      const auto start = Clock::now();
      EXPECT_EQ(PPPP_Connect("REFUSED", 0, 15, PPPP_FLAG_P2P, nullptr), r.result);
      // A connect that nobody answers takes more than 11 seconds in the silent-server test below,
      // so staying under 5 shows that the refusal ended the attempt.
      EXPECT_LT(secondsSince(start), 5.0);
      EXPECT_TRUE(allSlotsFree());
    });
  }
}

// A refused connect has opened its session socket (and detection's) and
// gives every one of them back: repeated attempts leave as many descriptors
// open as before.
TEST(ConnectResult, FailedConnectsLeaveNoSocketOpen) {
  inOwnNetwork([] {
    P2PLibrary library;
    auto server = startServer({"127.0.0.1"}, {"--refuse", "-1"});
    registerServers("REFUSED", {"127.0.0.1"});
    // The first attempt also runs network detection and opens what the
    // library keeps for its lifetime.
    EXPECT_EQ(PPPP_Connect("REFUSED", 0, 15, PPPP_FLAG_P2P, nullptr), ERROR_PPPP_INVALID_ID);
    const int before = fixtures::openDescriptorCount();
    // Several attempts with an exact comparison at the end show even a single descriptor lost per
    // connect.
    for (int attempt = 0; attempt < 3; ++attempt) {
      EXPECT_EQ(PPPP_Connect("REFUSED", 0, 15, PPPP_FLAG_P2P, nullptr), ERROR_PPPP_INVALID_ID);
    }
    EXPECT_EQ(fixtures::openDescriptorCount(), before);
    EXPECT_TRUE(allSlotsFree());
  });
}

TEST(ConnectResult, ADeviceTheServersCallOfflineIsNotOnline) {
  inOwnNetwork([] {
    P2PLibrary library;
    auto server = startServer(kServers, {"--offline"});
    registerServers("OFFLINE", kServers);
    EXPECT_EQ(PPPP_Connect("OFFLINE", 0, 15, PPPP_FLAG_P2P | PPPP_FLAG_FAST, nullptr),
              ERROR_PPPP_DEVICE_NOT_ONLINE);
    EXPECT_TRUE(allSlotsFree());
  });
}

TEST(ConnectResult, NotOnlineFromOneServerAndAcceptedByAnotherTimesOut) {
  inOwnNetwork([] {
    P2PLibrary library;
    auto offline = startServer({"127.0.0.1"}, {"--offline"});
    auto accepting = startServer({"127.0.0.2", "127.0.0.3"}, {"--no-punch"});
    auto device = startDevice("HALF-OFFLINE", kServers);
    // The login has to be in before the connect starts. A server that does not know the device yet
    // would answer with an unknown ID, and that refusal ends the attempt instead of letting it
    // time out.
    ASSERT_TRUE(waitForLogin(*accepting, "HALF-OFFLINE"));
    registerServers("HALF-OFFLINE", kServers);
    // One acceptance outweighs the other server's "not online": the attempt goes on, no session
    // becomes ready, and the result is a time-out.
    EXPECT_EQ(PPPP_Connect("HALF-OFFLINE", 0, 15, PPPP_FLAG_P2P | PPPP_FLAG_FAST, nullptr),
              ERROR_PPPP_TIME_OUT);
  });
}

TEST(ConnectResult, NoAnswerAtAllTimesOutAfterItsTicks) {
  inOwnNetwork([] {
    P2PLibrary library;
    registerServers("SILENCE", kServers);  // nothing listens there
    const auto start = Clock::now();
    EXPECT_EQ(
        PPPP_Connect("SILENCE", 0, 15, PPPP_FLAG_P2P | PPPP_FLAG_RELAY | PPPP_FLAG_FAST, nullptr),
        ERROR_PPPP_TIME_OUT);
    // The lower bound matters here: silence must not end the attempt before its time is used up.
    EXPECT_GT(secondsSince(start), 11.0);
    EXPECT_TRUE(allSlotsFree());
  });
}

TEST(ConnectResult, AReadySessionIsReturnedEvenAfterANotOnlineAnswer) {
  inOwnNetwork([] {
    P2PLibrary library;
    auto server = startServer({"127.0.0.1"}, {"--offline"});
    // The device does not log in, so the server cannot lead to it and the LAN search has to find
    // it.
    auto device = startDevice("READY-ANYWAY", {"127.0.0.1"}, {"--no-login", "--fast"});
    registerServers("READY-ANYWAY", {"127.0.0.1"});
    // The fast strategy asks the servers on tick 0 and searches the LAN only
    // on tick 50, so "not online" is in before the device answers.
    const int h = PPPP_Connect("READY-ANYWAY", 0, 15,
                               PPPP_FLAG_FAST | PPPP_FLAG_P2P | PPPP_FLAG_LAN_SEARCH, "127.0.0.1");
    // Leaves the lambda on failure, before a negative handle could be used as an index into
    // gSession.
    ASSERT_GE(h, 0);
    // The stored -2 proves that the "not online" answer did arrive and neither stopped the attempt
    // nor changed its result.
    EXPECT_EQ(gSession[h].P2PReqResult.load(), -2);
    expectEchoOnAllChannels(h, 64 * 1024);
    // A connect that succeeds leaves its slot in use, so the test closes the session itself.
    PPPP_Close(h);
  });
}

TEST(ConnectResult, NoFreeSlot) {
  inOwnNetwork([] {
    P2PLibrary library;
    registerServers("FULL", {"127.0.0.1"});
    HeldSlots all(PPPP_MAX_SESSIONS);
    // With even one slot left over, the connect would get past the check this test is about.
    ASSERT_EQ(all.size(), static_cast<size_t>(PPPP_MAX_SESSIONS));
    EXPECT_EQ(PPPP_Connect("FULL", 0, 15, 7, nullptr), ERROR_PPPP_MAX_SESSION);
  });
}

TEST(ConnectResult, APortThatCannotBeBound) {
  inOwnNetwork([] {
    P2PLibrary library;
    registerServers("BUSY-PORT", {"127.0.0.1"});
    // Holds the port on all addresses and must stay in scope for both connects. The first one uses
    // the fast strategy, which skips detection, so there the session's own bind fails.
    testnet::UdpSocket taken("0.0.0.0", 23456);
    EXPECT_EQ(PPPP_Connect("BUSY-PORT", 23456, 15, PPPP_FLAG_P2P | PPPP_FLAG_FAST, nullptr),
              ERROR_PPPP_BIND_FAILED);
    // Detection binds the given port first and fails the same way.
    EXPECT_EQ(PPPP_Connect("BUSY-PORT", 23456, 15, PPPP_FLAG_P2P, nullptr), ERROR_PPPP_BIND_FAILED);
    EXPECT_TRUE(allSlotsFree());
  });
}

TEST(ConnectResult, DetectionRunsFirstOnlyWhenTheLastIsOverADayOld) {
  inOwnNetwork([] {
    P2PLibrary library;
    auto server = startServer({"127.0.0.1"});  // the device is unknown: -4 at once
    registerServers("AGED", {"127.0.0.1"});
    const int32_t now = PPPP_NowSec();
    // The limit is strict: an age of exactly 86400 seconds leaves the stored time alone, while
    // 86401 triggers detection, which shows as a time of now or later.
    gPPPP.tLastNetworkDetect = now - 86400;
    EXPECT_EQ(PPPP_Connect("AGED", 0, 15, PPPP_FLAG_P2P, nullptr), ERROR_PPPP_INVALID_ID);
    EXPECT_EQ(gPPPP.tLastNetworkDetect.load(), now - 86400);
    gPPPP.tLastNetworkDetect = now - 86401;
    EXPECT_EQ(PPPP_Connect("AGED", 0, 15, PPPP_FLAG_P2P, nullptr), ERROR_PPPP_INVALID_ID);
    EXPECT_GE(gPPPP.tLastNetworkDetect.load(), now);
    // The fast strategy never detects.
    gPPPP.tLastNetworkDetect = 0;
    EXPECT_EQ(PPPP_Connect("AGED", 0, 15, PPPP_FLAG_P2P | PPPP_FLAG_FAST, nullptr),
              ERROR_PPPP_INVALID_ID);
    // Detection would have stored a new time, so the remaining 0 shows that it did not run.
    EXPECT_EQ(gPPPP.tLastNetworkDetect.load(), 0);
  });
}

TEST(ConnectBreak, EndsTheConnectOfThatDeviceWithinATick) {
  inOwnNetwork([] {
    P2PLibrary library;
    // "Not online" does not stop an attempt, so the connect is still waiting when the break
    // arrives, and the break then decides the result.
    auto server = startServer({"127.0.0.1"}, {"--offline"});
    registerServers("BROKEN", {"127.0.0.1"});
    auto connect = std::async(std::launch::async, [] {
      return PPPP_Connect("BROKEN", 0, 15, PPPP_FLAG_P2P | PPPP_FLAG_FAST, nullptr);
    });
    // Gives the other thread time to get into its connect, so that there is an attempt to break.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    EXPECT_EQ(PPPP_Connect_Break("BROKEN"), 0);
    EXPECT_EQ(connect.get(), ERROR_PPPP_CONNECT_BREAK);
    // Half a second leaves room for the current tick and the clean-up, yet is far less than the
    // time-out would take.
    EXPECT_LT(secondsSince(start), 0.5);
    EXPECT_TRUE(allSlotsFree());
  });
}

TEST(ConnectBreak, BreakAllEndsEveryConnect) {
  inOwnNetwork([] {
    P2PLibrary library;
    // No server answers (a "not online" answer would be reported instead).
    registerServers("ALL-A", {"127.0.0.1"});
    registerServers("ALL-B", {"127.0.0.1"});
    auto a = std::async(std::launch::async, [] {
      return PPPP_Connect("ALL-A", 0, 15, PPPP_FLAG_P2P | PPPP_FLAG_FAST, nullptr);
    });
    auto b = std::async(std::launch::async, [] {
      return PPPP_Connect("ALL-B", 0, 15, PPPP_FLAG_P2P | PPPP_FLAG_FAST, nullptr);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // One call has to end both attempts, which run on separate threads and in separate slots.
    EXPECT_EQ(PPPP_Connect_BreakAll(), 0);
    EXPECT_EQ(a.get(), ERROR_PPPP_CONNECT_BREAK);
    EXPECT_EQ(b.get(), ERROR_PPPP_CONNECT_BREAK);
  });
}

TEST(ConnectBreak, ABreakOfAFinishedConnectDoesNotReachTheNextSessionInItsSlot) {
  inOwnNetwork([] {
    P2PLibrary library;
    auto server = startServer({"127.0.0.1"}, {"--offline"});
    auto unknown = startServer({"127.0.0.2"});
    // The server at this address does not know the device, so the first connect fails at once and
    // frees the only slot left for the second.
    registerServers("FIRST-CAMERA", {"127.0.0.2"});
    registerServers("SECOND-CAMERA", {"127.0.0.1"});
    // With all other slots held, both connects take the same slot.
    HeldSlots others(PPPP_MAX_SESSIONS - 1);
    ASSERT_EQ(PPPP_Connect("FIRST-CAMERA", 0, 15, PPPP_FLAG_P2P | PPPP_FLAG_FAST, nullptr),
              ERROR_PPPP_INVALID_ID);
    auto second = std::async(std::launch::async, [] {
      return PPPP_Connect("SECOND-CAMERA", 0, 15, PPPP_FLAG_P2P | PPPP_FLAG_FAST, nullptr);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Breaking a registered device returns 0 even when no connect of it is running.
    EXPECT_EQ(PPPP_Connect_Break("FIRST-CAMERA"), 0);
    // A time-out of this wait is the wanted outcome: the second connect is still running half a
    // second later, the limit within which a break of its own device takes effect above.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
        << "the first camera's break ended the second camera's connect";
    // Ends the second connect by its own name. Otherwise the future would block until the attempt
    // timed out.
    EXPECT_EQ(PPPP_Connect_Break("SECOND-CAMERA"), 0);
    EXPECT_EQ(second.get(), ERROR_PPPP_CONNECT_BREAK);
  });
}

}  // namespace
