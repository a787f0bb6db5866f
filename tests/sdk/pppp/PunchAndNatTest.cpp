// Where punch packets go, and how detection's findings map to a NAT type.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/net/UdpSocket.h"
#include "sdk/pppp/PPPP_NatType.h"
#include "sdk/pppp/PPPP_PunchTargets.h"

namespace {

using testnet::ipv4Address;
std::vector<int> portsOf(const std::vector<sockaddr_in>& targets) {
  std::vector<int> ports;
  for (const auto& t : targets) ports.push_back(ntohs(t.sin_port));
  return ports;
}

TEST(PunchTargets, ThreeRoundsOverSevenPortsAroundThePeer) {
  const auto targets =
      PPPP_PunchTargets(ipv4Address("10.0.0.5", 40000), ipv4Address("10.9.9.9", 1234));
  ASSERT_EQ(targets.size(), 22u);
  // The list opens with the peer's exact port, then repeats the window three times from three
  // below to three above. That makes 1 + 3 * 7 = 22 entries, and 40000 appears four times.
  std::vector<int> expected{40000};
  for (int round = 0; round < 3; ++round) {
    for (int p = 39997; p <= 40003; ++p) expected.push_back(p);
  }
  EXPECT_EQ(portsOf(targets), expected);
  for (const auto& t : targets)
    EXPECT_EQ(t.sin_addr.s_addr, ipv4Address("10.0.0.5", 0).sin_addr.s_addr);
}

TEST(PunchTargets, TheWindowStopsAtTheEndsOfThePortRange) {
  const auto high =
      portsOf(PPPP_PunchTargets(ipv4Address("10.0.0.5", 65534), ipv4Address("10.9.9.9", 1)));
  // 65534 - 3 gives 65531, and the window is cut at 65535 instead of wrapping to 0, so each round
  // has five ports and the list has 16.
  EXPECT_EQ(high, (std::vector<int>{65534, 65531, 65532, 65533, 65534, 65535, 65531, 65532, 65533,
                                    65534, 65535, 65531, 65532, 65533, 65534, 65535}));
  const auto low =
      portsOf(PPPP_PunchTargets(ipv4Address("10.0.0.5", 2), ipv4Address("10.9.9.9", 1)));
  ASSERT_EQ(low.size(), 1u + 3 * 6);
  // Around port 2 the window would start at -1. It is cut to 0..5, so index 1 is the first port of
  // round one and index 6 its last. Port 0 itself stays in the list.
  EXPECT_EQ(low[1], 0);
  EXPECT_EQ(low[6], 5);
}

TEST(PunchTargets, BehindTheSamePublicAddressOnlyTheExactEndpoint) {
  const sockaddr_in peer = ipv4Address("203.0.113.7", 5555);
  // Only the addresses match here; the ports 5555 and 9999 differ, so the address alone drops the
  // neighbouring ports.
  const auto targets = PPPP_PunchTargets(peer, ipv4Address("203.0.113.7", 9999));
  ASSERT_EQ(targets.size(), 4u);
  for (const auto& t : targets) {
    EXPECT_EQ(t.sin_port, peer.sin_port);
    EXPECT_EQ(t.sin_addr.s_addr, peer.sin_addr.s_addr);
  }
}

TEST(NatType, FromDetectionFindings) {
  struct Row {
    bool changed, otherPort;
    int answered;
    uint16_t ports[3];
    uint8_t nat;
  } rows[] = {
      {false, false, 3, {4000, 4000, 4000}, PPPP_NAT_SAME_PORT},
      {false, false, 2, {4000, 4000, 0}, PPPP_NAT_SAME_PORT},
      {false, false, 2, {4000, 0, 4001}, PPPP_NAT_PORT_PER_SERVER},
      {false, false, 3, {4000, 4000, 4002}, PPPP_NAT_PORT_PER_SERVER},
      {false, false, 1, {4000, 0, 0}, PPPP_NAT_UNKNOWN},
      {false, false, 0, {0, 0, 0}, PPPP_NAT_UNKNOWN},
      {false, true, 1, {4000, 0, 0}, PPPP_NAT_OTHER_PORT_ANSWER},
      {true, true, 2, {4000, 5000, 0}, PPPP_NAT_ADDRESS_CHANGED},
      {true, false, 1, {4000, 0, 0}, PPPP_NAT_ADDRESS_CHANGED},
  };
  // The rows also fix the precedence. A changed address wins over an answer from another port, and
  // that answer wins over the count, since one answer alone would give PPPP_NAT_UNKNOWN. A zero
  // port marks a server without an answer and is not compared: {4000, 4000, 0} still counts as the
  // same port.
  for (const Row& r : rows) {
    PPPP_DetectFindings f;
    f.publicAddressChanged = r.changed;
    f.answerFromOtherPort = r.otherPort;
    f.serversAnswered = r.answered;
    for (int i = 0; i < 3; ++i) f.publicPort[i] = r.ports[i];
    EXPECT_EQ(PPPP_ClassifyNAT(f), r.nat) << "answered " << r.answered << " ports " << r.ports[0]
                                          << "/" << r.ports[1] << "/" << r.ports[2];
  }
}

}  // namespace
