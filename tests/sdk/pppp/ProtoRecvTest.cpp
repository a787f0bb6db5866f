// The receive functions on real loopback sockets: every result code, the
// sender, the payload, and descriptors above 1023.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include "fixtures/net/UdpSocket.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_Udp.h"
#include "tests/sdk/pppp/WireBytes.h"

using namespace wire;
using testnet::UdpSocket;

namespace {

// Waits up to two seconds for a datagram to be queued on the socket, without reading it. ASSERT_EQ
// returns from this helper only, so a caller runs on after a failure here.
void waitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
}

struct Received {
  int rc = 99;
  uint8_t type = 0;
  uint16_t size = 0;
  sockaddr_in from{};
  Bytes payload;
};

// The buffer is filled with 0xEE first and keeps its full size, so bytes the call did not write
// stay visible behind a short message. Compare only the first `size` bytes with what was sent.
Received recvAll(int skt, size_t bufSize, uint32_t timeoutMs = 2000) {
  Received r;
  r.payload.assign(bufSize, 0xEE);
  r.rc = PPPP_Proto_Recv_ALL(skt, &r.from, timeoutMs, &r.type, &r.size, r.payload.data(), bufSize);
  return r;
}

class ProtoRecvTest : public ::testing::Test {
 protected:
  UdpSocket receiver;
  UdpSocket peer;
  void send(const Bytes& bytes) { ASSERT_TRUE(peer.sendTo(receiver.address(), bytes)); }
};

TEST_F(ProtoRecvTest, AWellFormedMessageGivesTypeSizeSenderAndPayload) {
  const Bytes payload = sockAddr(192, 168, 1, 20, 60722);
  send(cat({header(MSG_HELLO_ACK, 16), payload}));
  const Received r = recvAll(receiver.fd(), 1280);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.type, MSG_HELLO_ACK);
  EXPECT_EQ(r.size, 16);
  // Only the first 16 of the 1280 bytes belong to the message.
  EXPECT_EQ(Bytes(r.payload.begin(), r.payload.begin() + 16), payload);
  EXPECT_EQ(r.from.sin_family, AF_INET);
  EXPECT_EQ(ntohs(r.from.sin_port), peer.port());
  EXPECT_EQ(r.from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST_F(ProtoRecvTest, ResultCodes) {
  struct Row {
    const char* name;
    Bytes datagram;
    size_t bufSize;
    int expected;
  };
  // Each byte holds its own index, so a truncated copy can be checked for which bytes it kept.
  Bytes hundred(100);
  for (size_t i = 0; i < hundred.size(); ++i) {
    hundred[i] = static_cast<uint8_t>(i);
  }
  // A header is 4 bytes, so one that says 16 needs a datagram of exactly 20: both 21 and 10 fail.
  // At the upper end 4 + 1496 = 1500 bytes arrive cut to 1440 and no longer match, while 4 + 1436
  // = 1440 just fits.
  const std::vector<Row> rows = {
      {"empty message", header(MSG_ALIVE, 0), 16, 0},
      {"datagram of length 0", {}, 16, -1},
      {"bad magic", {0xF0, MSG_ALIVE, 0, 0}, 16, -3},
      {"header says 16, datagram is 21 bytes", cat({header(MSG_HELLO_ACK, 16), zeros(17)}), 64, -4},
      {"header says 16, datagram is 10 bytes", cat({header(MSG_HELLO_ACK, 16), zeros(6)}), 64, -4},
      {"shorter than a header", {0xF1, MSG_ALIVE}, 16, -4},
      {"one magic byte", {0xF1}, 16, -4},
      {"longer than 1440 bytes is cut, then fails the size check",
       cat({header(MSG_DRW, 1496), zeros(1496)}), 1600, -4},
      {"exactly 1440 bytes", cat({header(MSG_DRW, 1436), zeros(1436)}), 1600, 0},
      {"100-byte payload into an 80-byte buffer", cat({header(MSG_DRW, 100), hundred}), 80, -5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    send(row.datagram);
    // All rows share one socket, so a refused datagram must be consumed too, or the next row would
    // read it.
    const Received r = recvAll(receiver.fd(), row.bufSize, 500);
    EXPECT_EQ(r.rc, row.expected);
    // On -5 the size is still the full 100, while the buffer holds bytes 0 to 79. A caller can
    // therefore tell how much was lost.
    if (row.expected == -5) {
      EXPECT_EQ(r.size, 100);
      EXPECT_EQ(r.payload, Bytes(hundred.begin(), hundred.begin() + 80));
    }
  }
}

TEST_F(ProtoRecvTest, NothingInTimeIsMinusOne) {
  // The code is the same as for a datagram of length 0, so -1 alone does not tell the two apart.
  const Received r = recvAll(receiver.fd(), 64, 30);
  EXPECT_EQ(r.rc, -1);
}

TEST_F(ProtoRecvTest, AFailedWaitIsMinusTwo) {
  // Duplicating and closing gives a number that was just valid and no longer is, while the
  // fixture's own descriptor stays open.
  const int closed = dup(receiver.fd());
  close(closed);
  EXPECT_EQ(recvAll(closed, 64, 100).rc, -2);
}

// poll() has no descriptor limit: a socket numbered above 1023 works.
TEST_F(ProtoRecvTest, DescriptorsAbove1023Work) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Only the soft limit is raised, and only if the hard limit allows it. The new limit holds for
  // the rest of the test process.
  if (limit.rlim_cur < 1600 && limit.rlim_max >= 1600) {
    limit.rlim_cur = 1600;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  if (limit.rlim_cur < 1600) {
    GTEST_SKIP() << "descriptor limit below 1600";
  }
  const int high = 1500;
  // Descriptor 1500 now refers to the receiver's socket, so whatever is sent to the receiver's
  // address can be read through it.
  ASSERT_EQ(dup2(receiver.fd(), high), high);
  send(header(MSG_CLOSE, 0));
  Received r = recvAll(high, 16);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.type, MSG_CLOSE);
  int which = -2;
  send(header(MSG_ALIVE, 0));
  uint8_t type = 0;
  uint16_t size = 0;
  uint8_t buf[16];
  sockaddr_in from{};
  EXPECT_EQ(PPPP_Proto_Recv_ALL3(-1, high, -1, &which, &from, 2000, &type, &size, buf, sizeof(buf)),
            0);
  // The call reports the number it was given, 1500, and not the receiver's own descriptor for the
  // same socket.
  EXPECT_EQ(which, high);
  close(high);
}

TEST(ProtoRecvAll3, ReadsTheFirstReadySocketInArgumentOrder) {
  UdpSocket a, b, c, peer;
  uint8_t type = 0;
  uint16_t size = 0;
  uint8_t buf[64];
  sockaddr_in from{};
  // Neither a descriptor nor the -1 of a timeout, so a call that leaves it unset is noticed.
  int which = -2;

  ASSERT_TRUE(peer.sendTo(b.address(), header(MSG_PUNCH_PKT, 0)));
  ASSERT_EQ(PPPP_Proto_Recv_ALL3(a.fd(), b.fd(), c.fd(), &which, &from, 2000, &type, &size, buf,
                                 sizeof(buf)),
            0);
  EXPECT_EQ(which, b.fd());
  EXPECT_EQ(type, MSG_PUNCH_PKT);

  // With datagrams waiting on the first and the third, the first is read.
  ASSERT_TRUE(peer.sendTo(c.address(), header(MSG_P2P_RDY, 0)));
  ASSERT_TRUE(peer.sendTo(a.address(), header(MSG_HELLO, 0)));
  // Both datagrams must be queued before the call. Otherwise the one for c, sent first, could be
  // the only one ready and would rightly be read.
  waitReadable(a.fd());
  waitReadable(c.fd());
  ASSERT_EQ(
      PPPP_Proto_Recv_ALL3(a.fd(), -1, c.fd(), &which, &from, 2000, &type, &size, buf, sizeof(buf)),
      0);
  EXPECT_EQ(which, a.fd());
  EXPECT_EQ(type, MSG_HELLO);

  // A socket left out (negative) is not waited on.
  ASSERT_EQ(
      PPPP_Proto_Recv_ALL3(-1, -1, c.fd(), &which, &from, 2000, &type, &size, buf, sizeof(buf)), 0);
  // This datagram was left over from the step before, which shows that one call reads one datagram
  // and leaves the other sockets alone.
  EXPECT_EQ(which, c.fd());
  EXPECT_EQ(type, MSG_P2P_RDY);

  EXPECT_EQ(PPPP_Proto_Recv_ALL3(a.fd(), b.fd(), c.fd(), &which, &from, 20, &type, &size, buf,
                                 sizeof(buf)),
            -1);
  EXPECT_EQ(which, -1);
}

}  // namespace
