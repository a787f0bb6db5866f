// The device-side listen: its results from the situations that cause them,
// what it sends to the servers and the LAN, and a client reaching it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/net/NetNamespace.h"
#include "fixtures/net/UdpSocket.h"
#include "fixtures/p2p/P2PTestBed.h"
#include "fixtures/p2p/SetupSlot.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Listen.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_Session.h"
#include "sdk/tz/TZ_Listen.h"
#include "testbed/p2p-common/ChannelEcho.h"

namespace {

using namespace testbed;
using Clock = std::chrono::steady_clock;

// Runs the device-side listen over loopback and checks its return code, the datagrams it sends and
// the slots it gives back. Tests that listen keep a P2PLibrary alive and register servers for kDid
// first, because without either the listen ends at once with an error. Most run inside
// inOwnNetwork, so the fixed ports of the servers and clients can be used again from one test to
// the next. A listen that another party has to end runs on a std::async thread while the test
// thread breaks it or starts a client.
constexpr const char* kDid = "LISTEN-DEV";

// A fast listen of `seconds` that does not log in.
int quietListen(uint32_t seconds) { return PPPP_Listen(kDid, seconds | PPPP_FLAG_FAST, 0, 0, ""); }

// The order of the calls matters: the first runs before the library object exists and the second
// quietListen before any server is registered, so one argument set meets two different errors.
TEST(Listen, ChecksItsArguments) {
  EXPECT_EQ(quietListen(1), ERROR_PPPP_NOT_INITIALIZED);
  P2PLibrary library;
  EXPECT_EQ(PPPP_Listen(nullptr, 1, 0, 0, ""), ERROR_PPPP_INVALID_PARAMETER);
  EXPECT_EQ(quietListen(1), ERROR_PPPP_NO_SERVER_INFO);
  registerServers(kDid, {"127.0.0.1"});
  EXPECT_EQ(quietListen(0), ERROR_PPPP_INVALID_PARAMETER);
  // 86400 seconds, one day, is the longest time-out accepted, so 86401 is the first value above
  // the range, as 0 is the first below it.
  EXPECT_EQ(quietListen(86401), ERROR_PPPP_INVALID_PARAMETER);
  EXPECT_EQ(TZ_Listen(kDid, 0, 0), ERROR_PPPP_INVALID_PARAMETER);
  // Only kDid was registered above, so another id still has no servers, even with a valid
  // time-out.
  EXPECT_EQ(TZ_Listen("UNKNOWN", 0, 5), ERROR_PPPP_NO_SERVER_INFO);
  EXPECT_TRUE(allSlotsFree());
}

TEST(Listen, TakesADayLongTimeOutAndEndsOnABreak) {
  inOwnNetwork([] {
    P2PLibrary library;
    registerServers(kDid, {"127.0.0.1"});
    auto listen = std::async(std::launch::async, [] { return quietListen(86400); });
    // Gives the other thread time to enter the listen, so that the break meets a wait that is
    // already running.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    EXPECT_EQ(PPPP_Listen_Break(), 0);
    EXPECT_EQ(listen.get(), ERROR_PPPP_USER_LISTEN_BREAK);
    // The listen was given a whole day, so returning within half a second can only come from the
    // break.
    EXPECT_LT(secondsSince(start), 0.5);
    EXPECT_TRUE(allSlotsFree());
  });
}

TEST(Listen, TimesOutWhenNoClientComes) {
  inOwnNetwork([] {
    P2PLibrary library;
    registerServers(kDid, {"127.0.0.1"});
    const auto start = Clock::now();
    EXPECT_EQ(quietListen(1), ERROR_PPPP_TIME_OUT);
    // The two bounds bracket the one-second time-out: it must not end early, and it may overrun
    // only by a limited amount.
    EXPECT_GT(secondsSince(start), 0.9);
    EXPECT_LT(secondsSince(start), 3.0);
    EXPECT_TRUE(allSlotsFree());
  });
}

TEST(Listen, RefusedLoginsEndTheListen) {
  struct Row {
    const char* code;
    int result;
  } rows[] = {{"-1", ERROR_PPPP_INVALID_ID},
              {"-2", ERROR_PPPP_ID_OUT_OF_DATE},
              {"-3", ERROR_PPPP_INVALID_PREFIX},
              {"-7", ERROR_PPPP_INVALID_ID}};
  // A row gets its own network and library, so neither the fake server's port nor the login state
  // of the row before can affect it.
  for (const Row& r : rows) {
    inOwnNetwork([&] {
      P2PLibrary library;
      auto server = startServer({"127.0.0.1"}, {"--login-result", r.code});
      registerServers(kDid, {"127.0.0.1"});
      const auto start = Clock::now();
      // The fourth argument is 1 here, where quietListen passes 0, and it turns the login on. With
      // 30 seconds allowed, an end within 2 shows that the refusal stopped the listen and not the
      // time-out.
      EXPECT_EQ(PPPP_Listen(kDid, 30 | PPPP_FLAG_FAST, 0, 1, ""), r.result) << r.code;
      EXPECT_LT(secondsSince(start), 2.0) << r.code;
      EXPECT_TRUE(allSlotsFree());
    });
  }
}

TEST(Listen, WithoutLoginNothingGoesToTheServers) {
  inOwnNetwork([] {
    P2PLibrary library;
    auto server = startServer({"127.0.0.1"});
    registerServers(kDid, {"127.0.0.1"});
    EXPECT_EQ(quietListen(1), ERROR_PPPP_TIME_OUT);
    // The proof is the absence of "recv " in the server's log, so this check depends on the
    // wording the server uses there.
    EXPECT_EQ(server->errors().find("recv "), std::string::npos) << server->errors();
  });
}

TEST(Listen, LogsInToEveryServer) {
  inOwnNetwork([] {
    P2PLibrary library;
    auto server = startServer({"127.0.0.1", "127.0.0.2", "127.0.0.3"});
    registerServers(kDid, {"127.0.0.1", "127.0.0.2", "127.0.0.3"});
    EXPECT_EQ(PPPP_Listen(kDid, 1 | PPPP_FLAG_FAST, 0, 1, ""), ERROR_PPPP_TIME_OUT);
    // The log is read after the listen has returned, when its logins have been sent.
    const std::string log = server->errors();
    for (const char* s : {"127.0.0.1:60722 MSG_DEV_LGN_CRC", "127.0.0.2:60722 MSG_DEV_LGN_CRC",
                          "127.0.0.3:60722 MSG_DEV_LGN_CRC"}) {
      EXPECT_NE(log.find(s), std::string::npos) << s << "\n" << log;
    }
    // Starts at 0 so that the 1 below must have been written by the call. The login status can
    // still be read after the listen has timed out.
    uint8_t loggedIn = 0;
    EXPECT_EQ(PPPP_LoginStatus_Check(&loggedIn), 0);
    EXPECT_EQ(loggedIn, 1);
  });
}

// Multicast announcements that reach a client's listening port.
size_t announcementsHeard(const testnet::UdpSocket& watcher) {
  size_t n = 0;
  // Draining also takes the messages of the listen just finished off the socket, so the next count
  // starts from nothing.
  for (const auto& m : drainMessages(watcher, 200)) {
    n += m.type == MSG_LAN_SEARCH_MULTICAST ? 1 : 0;
  }
  return n;
}

TEST(Listen, AnnouncesOnTheLanOnlyOnEverySecondListen) {
  inOwnNetwork([] {
    // The loopback interface does not carry multicast by default, and the private network has to
    // offer it before the group is joined and the listens start.
    testnet::enableLoopbackMulticast();
    P2PLibrary library;
    registerServers(kDid, {"127.0.0.1"});
    testnet::UdpSocket watcher("0.0.0.0", PPPP_MULTICAST_CLIENT_PORT);
    ip_mreq group{};
    // The rest of the zeroed ip_mreq leaves the choice of interface to the kernel. Without the
    // membership the socket would not be sent the group's datagrams.
    inet_pton(AF_INET, "239.0.0.200", &group.imr_multiaddr);
    ASSERT_EQ(setsockopt(watcher.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group), 0);
    const uint32_t announcing = 1 | PPPP_FLAG_FAST | PPPP_FLAG_MULTICAST;
    EXPECT_EQ(PPPP_Listen(kDid, announcing, 0, 0, ""), ERROR_PPPP_TIME_OUT);
    EXPECT_EQ(announcementsHeard(watcher), 0u) << "first listen";
    EXPECT_EQ(PPPP_Listen(kDid, announcing, 0, 0, ""), ERROR_PPPP_TIME_OUT);
    EXPECT_GE(announcementsHeard(watcher), 2u) << "second listen";
    // A listen break starts the count again.
    PPPP_Listen_Break();
    EXPECT_EQ(PPPP_Listen(kDid, announcing, 0, 0, ""), ERROR_PPPP_TIME_OUT);
    EXPECT_EQ(announcementsHeard(watcher), 0u) << "first listen after a break";
  });
}

// Uses up one resource at a time, first session slots, then ports, then descriptors. A block gives
// back what it took before the next starts, otherwise the earlier error would hide the later one.
TEST(Listen, NoFreeSlotNoPortNoSocket) {
  inOwnNetwork([] {
    P2PLibrary library;
    registerServers(kDid, {"127.0.0.1"});
    {
      std::vector<int> held;
      // Acquires until the first negative handle, which means that no slot is left. That last
      // value is not stored, so only real handles are released.
      for (int h; (h = PPPP_Session_Acquire()) >= 0;) held.push_back(h);
      EXPECT_EQ(quietListen(1), ERROR_PPPP_MAX_SESSION);
      for (int h : held) PPPP_Session_Release(h);
    }
    {
      ASSERT_EQ(PPPP_SetUDPPortRange(20000, 20064), 0);
      std::vector<std::unique_ptr<testnet::UdpSocket>> taken;
      // Both ends of the range are included, so 65 sockets are needed to leave the listen no port
      // to bind.
      for (uint16_t p = 20000; p <= 20064; ++p) {
        taken.push_back(std::make_unique<testnet::UdpSocket>("0.0.0.0", p));
      }
      EXPECT_EQ(quietListen(1), ERROR_PPPP_BIND_FAILED);
      PPPP_SetUDPPortRange(0, 0);
    }
    {
      // With no descriptor left to open, there is no socket.
      std::vector<int> filler;
      // dup fails once the process has reached its descriptor limit, and that ends the loop.
      for (int fd; (fd = dup(0)) >= 0;) filler.push_back(fd);
      const int result = quietListen(1);
      // The descriptors are closed before the result is checked, so that the rest of the test can
      // open files and sockets again.
      for (int fd : filler) close(fd);
      EXPECT_EQ(result, ERROR_PPPP_SOCKET_FAILED);
    }
    EXPECT_TRUE(allSlotsFree());
  });
}

TEST(Listen, AClientReachesTheListeningDevice) {
  inOwnNetwork([] {
    P2PLibrary library;
    auto server = startServer({"127.0.0.1", "127.0.0.2", "127.0.0.3"});
    registerServers(kDid, {"127.0.0.1", "127.0.0.2", "127.0.0.3"});
    auto listen = std::async(std::launch::async, [] { return PPPP_Listen(kDid, 30, 0, 1, ""); });
    // The client starts only when the device has logged in, because it finds the device through
    // these servers.
    ASSERT_TRUE(waitForLogin(*server, kDid));
    auto client = launch("p2p-cli", {"--did", kDid, "--servers", "127.0.0.1,127.0.0.2,127.0.0.3",
                                     "--flags", "2", "--echo", "100000"});
    // Zero or more is a session handle and a negative value is an error code, so the transcript is
    // printed only in the second case.
    const int h = listen.get();
    ASSERT_GE(h, 0) << client->transcript();
    st_PPPP_SessionInfo info{};
    ASSERT_EQ(PPPP_GetSessionInfo(h, &info), 0);
    EXPECT_EQ(info.bCorD, 1);
    EXPECT_EQ(info.bMode, 0);
    std::atomic<bool> stop{false};
    uint64_t echoed = 0;
    // The echo needs its own thread because this one waits for the client. stop stays false, so it
    // is the client's closing of the session that ends the echo.
    auto echo = std::async(std::launch::async, [&] { return serveEcho(h, stop, echoed); });
    EXPECT_EQ(client->wait(30000), 0) << client->transcript();
    const auto result = client->waitForEvent("connect", 1000);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["session"]["mode"], "P2P");
    for (const auto& ch : (*result)["echo"]) {
      EXPECT_TRUE(ch["matched"].get<bool>()) << ch.dump();
    }
    // get must come before echoed is read: the echo thread writes that variable by reference and
    // has finished once get returns.
    EXPECT_EQ(echo.get(), ERROR_PPPP_SESSION_CLOSED_REMOTE);
    // The client was told to echo 100000, and the total is four times that, 400000.
    EXPECT_EQ(echoed, 4u * 100000);
    PPPP_Close(h);
  });
}

TEST(Listen, TheLanSearchListenerAnswersFromTheSessionSocket) {
  inOwnNetwork([] {
    P2PLibrary library;
    testnet::UdpSocket server("127.0.0.2");
    SetupSlot slot(false, {server.address()}, testnet::ipv4Address("127.0.0.1", 1));
    std::thread listener(PPPP_thread_recv_LanSearch, slot.handle());
    testnet::UdpSocket searcher("127.0.0.1");
    // Sends the search again on each call, since a datagram sent before the listener thread has
    // opened its port is lost.
    const auto answered = [&] {
      searcher.sendTo(testnet::ipv4Address("127.0.0.1", PPPP_LAN_SEARCH_PORT),
                      std::vector<uint8_t>{0xF1, MSG_LAN_SEARCH, 0, 0});
      return ofType(drainMessages(searcher, 100), MSG_PUNCH_PKT);
    };
    std::vector<Message> punches;
    ASSERT_TRUE(SetupSlot::waitFor([&] { return !(punches = answered()).empty(); }));
    // The search went to PPPP_LAN_SEARCH_PORT, but the answer must come from the session's own
    // address, which is where the searcher will send next.
    EXPECT_TRUE(pppp::sameEndpoint(punches[0].from, slot.address()));
    // 88 is the long device-id payload: 76 bytes of id, the algorithm byte and 11 more.
    EXPECT_EQ(punches[0].payload.size(), 88u);
    // This flag ends the listener's loop. The join has to follow before slot goes out of scope,
    // because the thread works on that slot's handle.
    slot.session().bExit_recv_proto = 1;
    listener.join();
  });
}

}  // namespace
