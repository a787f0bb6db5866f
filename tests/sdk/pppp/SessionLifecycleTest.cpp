// Running sessions on loopback: data on every channel, a silent peer timing
// the session out, MSG_CLOSE, datagrams from strangers, close draining what
// was written, closes racing reads and each other, and the library's end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "fixtures/net/UdpSocket.h"
#include "fixtures/pppp/SessionPair.h"
#include "fixtures/pppp/StreamPattern.h"
#include "fixtures/system/OpenDescriptors.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_Session.h"
#include "tests/sdk/pppp/WireBytes.h"

using namespace pppptest;
using Clock = std::chrono::steady_clock;
using testnet::UdpSocket;
using wire::Bytes;

namespace {

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

Bytes drwDatagram(uint8_t ch, uint16_t index, const std::string& data) {
  Bytes b = wire::cat({wire::header(MSG_DRW, static_cast<uint16_t>(4 + data.size())),
                       {0xD1, ch, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)}});
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Reads exactly `n` bytes (or fails the test) within `seconds`.
std::vector<uint8_t> readExactly(int h, uint8_t ch, size_t n, double seconds = 20) {
  std::vector<uint8_t> all(n);
  size_t got = 0;
  const Clock::time_point start = Clock::now();
  while (got < n && secondsSince(start) < seconds) {
    int len = static_cast<int>(n - got);
    const int rc = PPPP_ChannelRead(h, ch, reinterpret_cast<char*>(all.data() + got), &len, 200);
    if (rc != 0 && rc != ERROR_PPPP_TIME_OUT) {
      ADD_FAILURE() << "read returned " << rc << " after " << got << " bytes";
      break;
    }
    got += static_cast<size_t>(len);
  }
  EXPECT_EQ(got, n);
  all.resize(got);
  return all;
}

// A peer that never answers but notes everything it is sent, reading all
// the while so that nothing is lost in its socket.
class SilentPeer {
 public:
  SilentPeer()
      : thread_([this] {
          while (!stop_) {
            if (auto d = socket_.receive(10); d && d->bytes.size() >= 2) {
              ++counts_[d->bytes[1]];
            }
          }
        }) {}
  ~SilentPeer() {
    stop_ = true;
    thread_.join();
  }
  sockaddr_in address() const { return socket_.address(); }
  int count(uint8_t type) const { return counts_[type]; }

 private:
  UdpSocket socket_;
  std::atomic<bool> stop_{false};
  std::atomic<int> counts_[256] = {};
  std::thread thread_;
};

// Waits up to `seconds` for the session to fail: the failure code, or 0.
int waitForFailure(int h, double seconds) {
  const Clock::time_point start = Clock::now();
  uint32_t size = 0;
  int rc;
  while ((rc = PPPP_ChannelBufferSize(h, 0, &size, &size)) == 0 && secondsSince(start) < seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return rc;
}

int countType(const std::vector<testnet::Datagram>& all, uint8_t type) {
  int n = 0;
  for (const auto& d : all) {
    n += d.bytes.size() >= 4 && d.bytes[1] == type ? 1 : 0;
  }
  return n;
}

class Lifecycle : public ::testing::TestWithParam<uint8_t> {
 protected:
  void SetUp() override { ASSERT_EQ(PPPP_Initialize("test"), 0); }
  void TearDown() override { PPPP_DeInitialize(); }
};

TEST_P(Lifecycle, EveryChannelCarriesDataBothWays) {
  SessionPair pair(GetParam());
  for (uint8_t ch = 0; ch < 4; ++ch) {
    SCOPED_TRACE(static_cast<int>(ch));
    std::vector<uint8_t> there(5000 + ch), back(3000 + ch);
    fillPattern(ch, 0, there.data(), there.size());
    fillPattern(ch + 10, 0, back.data(), back.size());
    EXPECT_EQ(PPPP_ChannelWrite(pair.client, ch, reinterpret_cast<char*>(there.data()), 5000 + ch),
              5000 + ch);
    EXPECT_EQ(PPPP_ChannelWrite(pair.device, ch, reinterpret_cast<char*>(back.data()), 3000 + ch),
              3000 + ch);
    EXPECT_EQ(readExactly(pair.device, ch, there.size()), there);
    EXPECT_EQ(readExactly(pair.client, ch, back.size()), back);
  }
}

// A peer that never answers: keep-alives, then the session times out (first
// algorithm: four keep-alives about 2 s apart, out after about 6 s;
// algorithm 1: seven about 1 s apart, out after about 7 s). A stranger
// sending all the while does not keep it alive, and a close meanwhile waits
// for the time-out since nothing is acknowledged.
TEST_P(Lifecycle, ASilentPeerTimesTheSessionOut) {
  SilentPeer silent;
  UdpSocket stranger;
  const int h = startSession(openSessionSocket(), silent.address(), GetParam());
  const sockaddr_in target = socketAddress(gSession[h].Skt);
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    while (!stop) {
      stranger.sendTo(target, wire::header(MSG_ALIVE_ACK, 0));
      stranger.sendTo(target, drwDatagram(0, 0, "not from the peer"));
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(PPPP_ChannelWrite(h, 0, "unanswered", 10), 10);
  std::atomic<double> closedAfter{0};
  std::thread closer([&] {
    EXPECT_EQ(PPPP_Close(h), 0);  // waits: nothing is acknowledged
    closedAfter = secondsSince(start);
  });
  while (closedAfter == 0 && secondsSince(start) < 15) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (closedAfter == 0) {
    ADD_FAILURE() << "the session never timed out";
    stop = true;
    PPPP_ForceClose(h);  // end the waiting close
  }
  closer.join();
  stop = true;
  flood.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  if (GetParam() == 0) {
    EXPECT_GT(closedAfter, 5.5);
    EXPECT_EQ(silent.count(MSG_ALIVE), 4);
  } else {
    EXPECT_GT(closedAfter, 6.5);
    EXPECT_EQ(silent.count(MSG_ALIVE), 7);
  }
  EXPECT_LT(closedAfter, 15.0);
  EXPECT_GT(silent.count(MSG_DRW), 0);    // the data went out (and out again)
  EXPECT_EQ(silent.count(MSG_CLOSE), 1);  // and the close at the end
  EXPECT_EQ(gSession[h].Skt, -1);
}

TEST_P(Lifecycle, TheSessionReportsTheTimeOut) {
  SilentPeer silent;
  const int h = startSession(openSessionSocket(), silent.address(), GetParam());
  EXPECT_EQ(waitForFailure(h, 15), -13);
  EXPECT_EQ(PPPP_ChannelWrite(h, 0, "x", 1), -13);
  EXPECT_EQ(gSession[h].bExit_DRW, 1);
  EXPECT_EQ(PPPP_ForceClose(h), 0);
}

TEST_P(Lifecycle, MsgCloseFromThePeerClosesTheSessionAndFromAStrangerDoesNot) {
  UdpSocket peer;
  UdpSocket stranger;
  const int h = startSession(openSessionSocket(), peer.address(), GetParam());
  const sockaddr_in target = socketAddress(gSession[h].Skt);

  ASSERT_TRUE(stranger.sendTo(target, wire::header(MSG_CLOSE, 0)));
  ASSERT_TRUE(stranger.sendTo(target, drwDatagram(7, 0, "bad channel")));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(PPPP_ChannelWrite(h, 1, "still up", 8), 8);
  EXPECT_GE(gSession[h].drops.nForeign, 2u);

  // Data the peer sent arrives; its close then ends the session.
  ASSERT_TRUE(peer.sendTo(target, drwDatagram(2, 0, "last words")));
  ASSERT_TRUE(peer.sendTo(target, wire::header(MSG_CLOSE, 0)));
  EXPECT_EQ(waitForFailure(h, 5), -12);
  EXPECT_EQ(PPPP_ChannelWrite(h, 0, "x", 1), -12);
  char buf[32];
  int len = sizeof(buf);
  EXPECT_EQ(PPPP_ChannelRead(h, 2, buf, &len, 0),
            0);  // what arrived before the close stays readable
  EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "last words");
  EXPECT_EQ(PPPP_Close(h), 0);  // returns at once: the threads already ended
}

TEST_P(Lifecycle, StrangersCannotFeedAChannel) {
  UdpSocket peer;
  UdpSocket stranger;
  const int h = startSession(openSessionSocket(), peer.address(), GetParam());
  const sockaddr_in target = socketAddress(gSession[h].Skt);
  ASSERT_TRUE(stranger.sendTo(target, drwDatagram(0, 0, "injected")));
  ASSERT_TRUE(peer.sendTo(target, drwDatagram(0, 0, "genuine")));
  char buf[7];
  int len = sizeof(buf);
  ASSERT_EQ(PPPP_ChannelRead(h, 0, buf, &len, 2000), 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "genuine");
  EXPECT_EQ(gSession[h].drops.nForeign, 1u);
  // The peer's bad channel is an abnormal packet: a remote close.
  ASSERT_TRUE(peer.sendTo(target, drwDatagram(4, 1, "x")));
  EXPECT_EQ(waitForFailure(h, 5), -12);
}

// Close waits until everything written has been sent and acknowledged.
TEST_P(Lifecycle, CloseDrainsWhatWasWritten) {
  SessionPair pair(GetParam());
  const size_t big = GetParam() == 0 ? 300000 : 2000000;
  std::vector<uint8_t> data(big), small(777);
  fillPattern(1, 0, data.data(), data.size());
  fillPattern(2, 0, small.data(), small.size());
  std::vector<uint8_t> got0, got3;
  std::thread reader([&] {
    got0 = readExactly(pair.device, 0, data.size(), 60);
    got3 = readExactly(pair.device, 3, small.size(), 60);
  });
  ASSERT_EQ(PPPP_ChannelWrite(pair.client, 0, reinterpret_cast<char*>(data.data()),
                              static_cast<int>(big)),
            static_cast<int>(big));
  ASSERT_EQ(PPPP_ChannelWrite(pair.client, 3, reinterpret_cast<char*>(small.data()), 777),
            777);  // staged only
  EXPECT_EQ(PPPP_Close(pair.client), 0);
  reader.join();
  EXPECT_EQ(got0, data);
  EXPECT_EQ(got3, small);
  EXPECT_EQ(waitForFailure(pair.device, 5), -12);
}

TEST_P(Lifecycle, ForceCloseDoesNotWait) {
  SilentPeer silent;
  const int h = startSession(openSessionSocket(), silent.address(), GetParam());
  std::vector<char> data(100000, 'f');
  PPPP_ChannelWrite(h, 0, data.data(), static_cast<int>(data.size()));
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(PPPP_ForceClose(h), 0);
  EXPECT_LT(secondsSince(start), 2.0);
  EXPECT_EQ(gSession[h].Skt, -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(silent.count(MSG_CLOSE), 1);
  EXPECT_EQ(PPPP_ForceClose(h), -11);
}

TEST_P(Lifecycle, ACloseEndsAWaitingRead) {
  UdpSocket peer;
  const int h = startSession(openSessionSocket(), peer.address(), GetParam());
  std::atomic<int> result{1};
  std::atomic<int> length{-1};
  std::thread reader([&] {
    char buf[16];
    int len = sizeof(buf);
    result = PPPP_ChannelRead(h, 1, buf, &len, 20000);
    length = len;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(PPPP_ForceClose(h), 0);
  reader.join();
  EXPECT_LT(secondsSince(start), 2.0);
  EXPECT_EQ(result, -14);
  EXPECT_EQ(length, 0);
}

// The two closes are let go together so that they overlap as often as the
// scheduler allows. Either may find the session already closed by the other
// (-11), but one of them closes it, and neither reports anything else.
TEST_P(Lifecycle, TwoClosesAtOnce) {
  for (int round = 0; round < 5; ++round) {
    SessionPair pair(GetParam());
    PPPP_ChannelWrite(pair.client, 0, "bye", 3);
    std::atomic<int> a{1}, b{1};
    std::atomic<int> ready{0};
    const auto startTogether = [&ready] {
      ++ready;
      while (ready < 2) {
        std::this_thread::yield();
      }
    };
    std::thread first([&] {
      startTogether();
      a = PPPP_Close(pair.client);
    });
    std::thread second([&] {
      startTogether();
      b = PPPP_ForceClose(pair.client);
    });
    first.join();
    second.join();
    EXPECT_TRUE(a == 0 || a == -11) << a;
    EXPECT_TRUE(b == 0 || b == -11) << b;
    EXPECT_TRUE(a == 0 || b == 0) << "neither close closed the session: " << a << ", " << b;
    EXPECT_EQ(gSession[pair.client].Skt, -1);
  }
}

// A packet lost for good: the reader waits at the gap, and after 6 seconds
// (whole seconds: 5 to 6) the session is marked timed out. The peer keeps the
// session alive meanwhile, so only the gap can end it.
TEST_P(Lifecycle, AGapThatNeverClosesTimesTheReaderOut) {
  UdpSocket peer;
  const int h = startSession(openSessionSocket(), peer.address(), GetParam());
  const sockaddr_in target = socketAddress(gSession[h].Skt);
  std::atomic<bool> stop{false};
  std::thread answer([&] {
    while (!stop) {
      if (auto d = peer.receive(20); d && d->bytes.size() >= 2 && d->bytes[1] == MSG_ALIVE) {
        peer.sendTo(target, wire::header(MSG_ALIVE_ACK, 0));
      }
    }
  });
  ASSERT_TRUE(peer.sendTo(target, drwDatagram(0, 1, "after the gap")));  // index 0 never comes
  char buf[64];
  int len = sizeof(buf);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(PPPP_ChannelRead(h, 0, buf, &len, 20000), -13);
  const double waited = secondsSince(start);
  stop = true;
  answer.join();
  EXPECT_EQ(len, 0);
  EXPECT_GT(waited, 4.5);
  EXPECT_LT(waited, 7.5);
  EXPECT_EQ(PPPP_ChannelWrite(h, 0, "x", 1), -13);
}

TEST_P(Lifecycle, DeInitializeClosesEverySession) {
  UdpSocket peerA, peerB;
  const int a = startSession(openSessionSocket(), peerA.address(), GetParam());
  const int b = startSession(openSessionSocket(), peerB.address(), GetParam());
  const int fdA = gSession[a].Skt, fdB = gSession[b].Skt;
  EXPECT_EQ(PPPP_DeInitialize(), 0);
  EXPECT_EQ(countType(peerA.drain(50), MSG_CLOSE), 1);
  EXPECT_EQ(countType(peerB.drain(50), MSG_CLOSE), 1);
  EXPECT_EQ(gSession[a].Skt, -1);
  EXPECT_EQ(gSession[b].Skt, -1);
  EXPECT_FALSE(gSession[a].hthread_recv_DRW.joinable());
  EXPECT_FALSE(gSession[b].hthread_send_DRW.joinable());
  EXPECT_EQ(fcntl(fdA, F_GETFD), -1);
  EXPECT_EQ(fcntl(fdB, F_GETFD), -1);
  EXPECT_EQ(PPPP_Initialize("test"), 0);  // for TearDown
}

// However a session ends, its socket is closed with it, and only then: the
// descriptor that takes the freed number next survives whatever the library
// does with the slot afterwards (a second close, every slot taken and given
// back, the library's end and a new start).
TEST_P(Lifecycle, ASessionsSocketIsClosedOnceWhenTheSessionEnds) {
  enum class End { Close, ForceClose, DeInitialize };
  for (const End end : {End::Close, End::ForceClose, End::DeInitialize}) {
    SCOPED_TRACE(static_cast<int>(end));
    UdpSocket peer;
    const int before = fixtures::openDescriptorCount();
    const int h = startSession(openSessionSocket(), peer.address(), GetParam());
    const int fd = gSession[h].Skt;
    switch (end) {
      case End::Close:
        EXPECT_EQ(PPPP_Close(h), 0);
        break;
      case End::ForceClose:
        EXPECT_EQ(PPPP_ForceClose(h), 0);
        break;
      case End::DeInitialize:
        EXPECT_EQ(PPPP_DeInitialize(), 0);
        ASSERT_EQ(PPPP_Initialize("test"), 0);
        break;
    }
    EXPECT_EQ(fixtures::openDescriptorCount(), before);

    const int reused = openSessionSocket();  // the lowest free number: the session's
    EXPECT_EQ(reused, fd);
    EXPECT_EQ(PPPP_Close(h), ERROR_PPPP_INVALID_SESSION_HANDLE);
    std::vector<int> slots;
    for (int slot; (slot = PPPP_Session_Acquire()) >= 0;) {
      slots.push_back(slot);
    }
    for (const int slot : slots) {
      PPPP_Session_Release(slot);
    }
    EXPECT_EQ(PPPP_DeInitialize(), 0);
    ASSERT_EQ(PPPP_Initialize("test"), 0);
    EXPECT_NE(fcntl(reused, F_GETFD), -1) << "the session's socket was closed a second time";
    close(reused);
  }
}

INSTANTIATE_TEST_SUITE_P(BothAlgorithms, Lifecycle, ::testing::Values<uint8_t>(0, 1),
                         [](const auto& info) {
                           return info.param == 0 ? "FirstAlgorithm" : "Algorithm1";
                         });

}  // namespace
