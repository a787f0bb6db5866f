// Network detection against servers that answer MSG_HELLO as each case
// needs: the NAT types, the addresses learned, and what it will not take.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/net/NetNamespace.h"
#include "fixtures/net/UdpSocket.h"
#include "fixtures/p2p/P2PTestBed.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_NatType.h"
#include "sdk/pppp/PPPP_NetDetect.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_ProtoSend.h"
#include "sdk/pppp/PPPP_Session.h"

namespace {

using namespace testbed;
using testnet::ipv4Address;
using testnet::UdpSocket;
using Clock = std::chrono::steady_clock;

// How one fake server answers MSG_HELLO.
struct Answer {
  // Observed reports the sender's address as the socket saw it, and Crafted reports ip and port
  // instead. OtherPort also reports the observed address but sends from the port above
  // PPPP_SERVER_PORT. Silent sends nothing.
  enum Kind { Silent, Observed, Crafted, OtherPort } kind = Observed;
  const char* ip = nullptr;  // Crafted: the address to report
  uint16_t port = 0;         // Crafted: the port to report
};

// Three servers on 127.0.0.1..3:60722 answering on a thread of their own;
// optionally a stranger at 127.0.0.9 that answers too, with its own claim.
class FakeServers {
 public:
  // answers must hold three entries, since serve picks the answer by the index of the socket. The
  // thread starts last, when the sockets it reads are in place.
  FakeServers(std::vector<Answer> answers, bool stranger = false)
      : answers_(std::move(answers)), stranger_(stranger) {
    for (int i = 0; i < 3; ++i) {
      const std::string ip = "127.0.0." + std::to_string(i + 1);
      sockets_.push_back(std::make_unique<UdpSocket>(ip.c_str(), PPPP_SERVER_PORT));
      otherPort_.push_back(std::make_unique<UdpSocket>(ip.c_str(), PPPP_SERVER_PORT + 1));
    }
    forger_ = std::make_unique<UdpSocket>("127.0.0.9");
    thread_ = std::thread([this] { serve(); });
  }
  // The thread must be joined here, before the members are destroyed, because serve uses the
  // sockets until it sees stop_.
  ~FakeServers() {
    stop_ = true;
    thread_.join();
  }
  static sockaddr_in address(int i) {
    return ipv4Address(("127.0.0." + std::to_string(i + 1)).c_str(), PPPP_SERVER_PORT);
  }

 private:
  void serve() {
    while (!stop_) {
      for (size_t i = 0; i < sockets_.size(); ++i) {
        // A short wait per socket lets one thread serve all three in turn and look at stop_ once a
        // round. Byte 1 of a datagram is its message type.
        auto d = sockets_[i]->receive(5);
        if (!d || d->bytes.size() < 2 || d->bytes[1] != MSG_HELLO) continue;
        // The stranger answers before the real server does, and even when that server is silent,
        // so a detection that took any answer would meet this claim first.
        if (stranger_) {
          const sockaddr_in claim = ipv4Address("203.0.113.9", 9);
          PPPP_Proto_Send_HelloAck(forger_->fd(), &d->from, &claim);
        }
        const Answer& a = answers_[i];
        sockaddr_in seen = d->from;
        int fd = sockets_[i]->fd();
        if (a.kind == Answer::Silent) continue;
        // Only the reported address changes. The answer still goes to d->from, so it reaches the
        // detection whatever it claims.
        if (a.kind == Answer::Crafted) seen = ipv4Address(a.ip, a.port);
        if (a.kind == Answer::OtherPort) fd = otherPort_[i]->fd();
        PPPP_Proto_Send_HelloAck(fd, &d->from, &seen);
      }
    }
  }

  std::vector<Answer> answers_;
  bool stranger_;
  std::vector<std::unique_ptr<UdpSocket>> sockets_;
  std::vector<std::unique_ptr<UdpSocket>> otherPort_;
  std::unique_ptr<UdpSocket> forger_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The servers are passed in index order, so the entry at position i of the answers describes the
// i-th address. Tests give a port only when they need to know where the detection listens.
int detectAgainstThree(st_PPPP_NetInfo& info, uint16_t port = 0) {
  const sockaddr_in a = FakeServers::address(0), b = FakeServers::address(1),
                    c = FakeServers::address(2);
  return PPPP__DoNetWorkDetect(&info, port, &a, &b, &c);
}

// Two agreeing answers are enough for PPPP_NAT_SAME_PORT, while one alone leaves the type unknown.
// With the address held equal, reported ports 1000, 2000, 1000 give a port per server. With the
// port held equal, addresses ending in 1, 2, 1 give a changed address.
TEST(NetDetect, NatTypesFromTheServersAnswers) {
  const Answer observed{Answer::Observed};
  const Answer silent{Answer::Silent};
  struct Row {
    const char* what;
    std::vector<Answer> answers;
    uint8_t nat;
    const char* wan;  // null: the observed 127.0.0.1
  } rows[] = {
      {"one public port towards all", {observed, observed, observed}, PPPP_NAT_SAME_PORT, nullptr},
      {"two answer, one never", {observed, observed, silent}, PPPP_NAT_SAME_PORT, nullptr},
      {"a port per server",
       {{Answer::Crafted, "198.51.100.1", 1000},
        {Answer::Crafted, "198.51.100.1", 2000},
        {Answer::Crafted, "198.51.100.1", 1000}},
       PPPP_NAT_PORT_PER_SERVER,
       "198.51.100.1"},
      {"different public addresses",
       {{Answer::Crafted, "198.51.100.1", 1000},
        {Answer::Crafted, "198.51.100.2", 1000},
        {Answer::Crafted, "198.51.100.1", 1000}},
       PPPP_NAT_ADDRESS_CHANGED,
       nullptr},
      {"an answer from another port",
       {{Answer::OtherPort}, silent, silent},
       PPPP_NAT_OTHER_PORT_ANSWER,
       nullptr},
      {"a single answer", {observed, silent, silent}, PPPP_NAT_UNKNOWN, nullptr},
  };
  for (const Row& r : rows) {
    // A new network and library for a row keep gNetInfo from carrying the previous row's result
    // into the checks below.
    testbed::inOwnNetworkWithLibrary([&] {
      FakeServers servers(r.answers);
      st_PPPP_NetInfo info{};
      ASSERT_EQ(detectAgainstThree(info), 0) << r.what;
      EXPECT_EQ(info.NATType, r.nat) << r.what;
      EXPECT_EQ(info.bFlagDetectRun, 1) << r.what;
      EXPECT_EQ(info.bFlagHelloAck, 1) << r.what;
      EXPECT_EQ(info.bFlagServerHello, 1) << r.what;
      // When the servers report different public addresses there is no single right one, so
      // MyWanIP is left unchecked in that row.
      if (r.nat != PPPP_NAT_ADDRESS_CHANGED) {
        EXPECT_STREQ(info.MyWanIP, r.wan != nullptr ? r.wan : "127.0.0.1") << r.what;
      }
      EXPECT_STREQ(info.MyLanIP, "127.0.0.1") << r.what;
      // gNetInfo is shared state guarded by gNetworkMutex. It must receive the type and the LAN
      // address, just as the caller's own copy does.
      std::lock_guard lock(gNetworkMutex);
      EXPECT_EQ(gNetInfo.NATType, r.nat) << r.what;
      EXPECT_STREQ(gNetInfo.MyLanIP, "127.0.0.1") << r.what;
      // Detection never learns the public address for new sessions.
      EXPECT_STREQ(gNetInfo.MyWanIP, "0.0.0.0") << r.what;
    });
  }
}

TEST(NetDetect, AnAnswerFromAnAddressThatIsNoServerIsIgnored) {
  testbed::inOwnNetworkWithLibrary([] {
    FakeServers servers({{Answer::Observed}, {Answer::Observed}, {Answer::Observed}},
                        /*stranger=*/true);
    st_PPPP_NetInfo info{};
    ASSERT_EQ(detectAgainstThree(info), 0);
    EXPECT_EQ(info.NATType, PPPP_NAT_SAME_PORT);
    EXPECT_STREQ(info.MyWanIP, "127.0.0.1");
  });
}

TEST(NetDetect, NoAnswerWithinTheBudgetStillSucceeds) {
  testbed::inOwnNetworkWithLibrary([] {
    FakeServers servers({{Answer::Silent}, {Answer::Silent}, {Answer::Silent}});
    st_PPPP_NetInfo info{};
    const auto start = Clock::now();
    // Silence is not an error: the call returns 0, and a caller has to look at NATType or
    // bFlagServerHello to learn that nothing was heard.
    ASSERT_EQ(detectAgainstThree(info), 0);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // The bounds lie around the 3.5 s budget, so giving up early fails the test as well as waiting
    // too long.
    EXPECT_GT(took, 3.0);
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(info.NATType, PPPP_NAT_UNKNOWN);
    EXPECT_EQ(info.bFlagServerHello, 0);
    EXPECT_STREQ(info.MyWanIP, "0.0.0.0");
    EXPECT_STREQ(info.MyLanIP, "0.0.0.0");
    // The time of the detection is recorded even when no server answered.
    EXPECT_NE(gPPPP.tLastNetworkDetect.load(), 0);
  });
}

TEST(NetDetect, AStreamOfOtherDatagramsDoesNotKeepItWaiting) {
  testbed::inOwnNetworkWithLibrary([] {
    FakeServers servers({{Answer::Silent}, {Answer::Silent}, {Answer::Silent}});
    std::atomic<bool> stop{false};
    std::thread flood([&] {
      UdpSocket noise("127.0.0.1");
      // The flood needs to know its target in advance, which is why the detection below is given
      // port 23457.
      const sockaddr_in to = ipv4Address("127.0.0.1", 23457);
      while (!stop) {
        PPPP_Proto_Send_Alive(noise.fd(), &to);
        // At 2 ms apart, a wait that started over with every datagram would never run out. The
        // detection has to measure its budget from the start.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    st_PPPP_NetInfo info{};
    auto detection =
        std::async(std::launch::async, [&] { return detectAgainstThree(info, 23457); });
    // Well past the 3.5 s budget; the flood stops either way so the
    // detection can end and the test can finish.
    EXPECT_EQ(detection.wait_for(std::chrono::seconds(6)), std::future_status::ready)
        << "detection kept waiting while datagrams kept coming";
    // The flood must be stopped and joined on the failing path too, since destroying a running
    // std::thread ends the process. That is why the check above is an EXPECT, which carries on,
    // and not an ASSERT.
    stop = true;
    flood.join();
    EXPECT_EQ(detection.get(), 0);
  });
}

TEST(NetDetect, AGivenPortThatIsTakenFails) {
  testbed::inOwnNetworkWithLibrary([] {
    // Holds the port until the end of the block. A port the caller asked for is not replaced by
    // another: the call fails.
    UdpSocket taken("0.0.0.0", 23458);
    st_PPPP_NetInfo info{};
    EXPECT_EQ(detectAgainstThree(info, 23458), ERROR_PPPP_BIND_FAILED);
  });
}

TEST(NetDetect, TowardsARegisteredDevicesServers) {
  st_PPPP_NetInfo info{};
  // Runs outside inOwnNetworkWithLibrary, so the library is not initialized yet.
  EXPECT_EQ(PPPP_NetworkDetect(&info, 0, "DEV"), ERROR_PPPP_NOT_INITIALIZED);
  testbed::inOwnNetworkWithLibrary([] {
    st_PPPP_NetInfo info{};
    EXPECT_EQ(PPPP_NetworkDetect(nullptr, 0, "DEV"), ERROR_PPPP_INVALID_PARAMETER);
    // The id has no registered servers at this point, and that gives -3. The same call succeeds
    // once registerServers has run.
    EXPECT_EQ(PPPP_NetworkDetect(&info, 0, "DEV"), -3);
    // Only the first two servers are registered for the id. The third entry is there because
    // FakeServers needs three, and two observed answers already settle the type.
    FakeServers servers({{Answer::Observed}, {Answer::Observed}, {Answer::Silent}});
    registerServers("DEV", {"127.0.0.1", "127.0.0.2"});
    EXPECT_EQ(PPPP_NetworkDetect(&info, 0, "DEV"), 0);
    EXPECT_EQ(info.NATType, PPPP_NAT_SAME_PORT);
  });
}

}  // namespace
