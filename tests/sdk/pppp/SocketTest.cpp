// Socket and address utilities on real sockets. Interface lists, broadcast,
// multicast, ICMP and the IPv6 mode run in a network namespace of their own,
// so that nothing they send can leave the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "fixtures/net/NetNamespace.h"
#include "fixtures/net/UdpSocket.h"
#include "fixtures/system/MustRun.h"
#include "fixtures/system/OpenDescriptors.h"
#include "sdk/pppp/PPPP_AddrInfo.h"
#include "sdk/pppp/PPPP_Clock.h"
#include "sdk/pppp/PPPP_Icmp.h"
#include "sdk/pppp/PPPP_Interfaces.h"
#include "sdk/pppp/PPPP_Random.h"
#include "sdk/pppp/PPPP_Udp.h"

using fixtures::mustRun;
using fixtures::openDescriptorCount;
using testnet::ipv4Address;
using testnet::loopbackAddress;
using testnet::UdpSocket;

namespace {

// The probe exists just long enough to learn a port number and gives it up when it goes out of
// scope on return. The number is therefore not reserved, and a caller should bind it straight
// away.
uint16_t freeUdpPort() {
  UdpSocket probe;
  return probe.port();
}

std::string ipText(in_addr a) {
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &a, text, sizeof(text));
  return text;
}

TEST(Socket, ClocksAdvanceTogether) {
  const uint32_t ms0 = PPPP_TickMs();
  const uint32_t us0 = PPPP_TickUs();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // Unsigned subtraction keeps the difference right even if a counter wraps during the sleep: from
  // 0xFFFFFFF0 to 0x0000002C is still 60. The microsecond count needs this more, since 32 bits of
  // microseconds last only about 71 minutes.
  const uint32_t ms = PPPP_TickMs() - ms0;
  const uint32_t us = PPPP_TickUs() - us0;
  EXPECT_GE(ms, 60u);
  EXPECT_GE(us, 60000u);
  // The 5 ms of slack covers rounding to whole milliseconds and the short delay between reading
  // one clock and the other.
  EXPECT_NEAR(static_cast<double>(us) / 1000.0, static_cast<double>(ms), 5.0);
}

TEST(Socket, TheStandardGeneratorIsSeeded) {
  PPPP_Srand(1234);
  const int a = PPPP_Rand(), b = PPPP_Rand();
  PPPP_Srand(1234);
  EXPECT_EQ(PPPP_Rand(), a);
  EXPECT_EQ(PPPP_Rand(), b);
}

TEST(Socket, BindPortZeroBindsNothing) {
  const int skt = PPPP_CreateUDPSocket();
  ASSERT_GE(skt, 0);
  sockaddr_in out{};
  // A plain bind to port 0 would let the kernel pick a port. This call has to refuse instead, and
  // the getsockname below proves that no port was assigned behind the error.
  EXPECT_EQ(PPPP_BindPort(skt, 0, &out), -1);
  sockaddr_in bound{};
  socklen_t len = sizeof(bound);
  ASSERT_EQ(getsockname(skt, reinterpret_cast<sockaddr*>(&bound), &len), 0);
  EXPECT_EQ(bound.sin_port, 0);  // still unbound
  close(skt);
}

TEST(Socket, BindPortBindsTheAnyAddressAndReportsIt) {
  const uint16_t port = freeUdpPort();
  const int skt = PPPP_CreateUDPSocket();
  sockaddr_in out;
  // The garbage fill makes the checks below meaningful: INADDR_ANY is zero, so in a zeroed
  // structure the address would look right even if the call had never written it.
  std::memset(&out, 0x5A, sizeof(out));
  ASSERT_EQ(PPPP_BindPort(skt, port, &out), port);
  EXPECT_EQ(out.sin_family, AF_INET);
  EXPECT_EQ(ntohs(out.sin_port), port);
  EXPECT_EQ(out.sin_addr.s_addr, htonl(INADDR_ANY));
  // The first socket must still be open here, as it is what makes the port taken. A null output
  // address is accepted, and after the failed bind the descriptor still belongs to the caller, who
  // closes it.
  const int other = PPPP_CreateUDPSocket();
  EXPECT_EQ(PPPP_BindPort(other, port, nullptr), -1);  // taken
  close(other);
  close(skt);
}

TEST(Socket, ListenPortSetsItsOptionsAndClosesOnFailure) {
  const int skt = setup_listen_port(freeUdpPort());
  ASSERT_GE(skt, 0);
  int on = 0;
  socklen_t len = sizeof(on);
  ASSERT_EQ(getsockopt(skt, SOL_SOCKET, SO_REUSEADDR, &on, &len), 0);
  EXPECT_EQ(on, 1);
  ASSERT_EQ(getsockopt(skt, SOL_SOCKET, SO_BROADCAST, &on, &len), 0);
  EXPECT_EQ(on, 1);
  close(skt);

  UdpSocket holder;  // bound without address reuse: nobody else may bind its port
  // Counted after the holder is open, so its descriptor is in both totals. Equal totals then mean
  // that both failing calls below closed the socket they had created, which the caller could not
  // do because it only gets -3.
  const int before = openDescriptorCount();
  EXPECT_EQ(setup_listen_port(holder.port()), -3);
  EXPECT_EQ(setup_listen_port(0), -3);
  EXPECT_EQ(openDescriptorCount(), before);
}

TEST(Socket, ReceiveWaitsForTheWholeTimeOut) {
  UdpSocket receiver;
  char buf[16];
  sockaddr_in from{};
  const auto start = std::chrono::steady_clock::now();
  // 1500 ms has both a whole second and a fraction. A conversion that dropped one of them would
  // return after 500 or 1000 ms, and either falls short of the lower bound. The upper bound is
  // loose so that a busy machine does not fail the test.
  EXPECT_EQ(PPPP_RecvFrom(receiver.fd(), buf, sizeof(buf), &from, 1500), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_LT(waited, std::chrono::milliseconds(10000));
}

TEST(Socket, SendAndReceiveOneDatagram) {
  UdpSocket receiver;
  const int skt = PPPP_CreateUDPSocket();
  sockaddr_in to = receiver.address();
  to.sin_family = 0;  // the send puts the IPv4 family in itself
  const char text[] = "datagram";
  // sizeof counts the terminating zero, so nine bytes travel for the eight letters, and the
  // received buffer can be compared as a string.
  EXPECT_EQ(PPPP_SendTo(text, sizeof(text), skt, &to), static_cast<int>(sizeof(text)));
  char buf[64];
  // Filled with a non-zero byte so that the zero expected at index 9, just past the nine received
  // bytes, can only come from the receive call.
  std::memset(buf, 'x', sizeof(buf));
  sockaddr_in from{};
  ASSERT_EQ(PPPP_RecvFrom(receiver.fd(), buf, sizeof(buf), &from, 2000),
            static_cast<int>(sizeof(text)));
  EXPECT_STREQ(buf, "datagram");
  EXPECT_EQ(buf[sizeof(text)], 0);  // the buffer was cleared before the read
  EXPECT_EQ(from.sin_family, AF_INET);
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  close(skt);

  // Starts at a value that is neither -1 nor a descriptor passed in, so the -1 expected afterwards
  // must have been written by the call. With no socket to wait on, the result is -1, not the 0 of
  // a time-out.
  int readSkt = 7;
  EXPECT_EQ(PPPP_RecvFrom3(-1, -1, -1, &readSkt, buf, sizeof(buf), &from, 10), -1);
  EXPECT_EQ(readSkt, -1);
}

TEST(Socket, AddressTexts) {
  char text[64];
  in_addr four{};
  inet_pton(AF_INET, "10.0.0.5", &four);
  EXPECT_STREQ(PPPP_AddrToText(AF_INET, &four, text, sizeof(text)), "10.0.0.5");
  in6_addr six{};
  inet_pton(AF_INET6, "64:ff9b::a00:5", &six);
  EXPECT_STREQ(PPPP_AddrToText(AF_INET6, &six, text, sizeof(text)), "64:ff9b::a00:5");
  EXPECT_EQ(PPPP_AddrToText(AF_UNIX, &four, text, sizeof(text)), nullptr);

  // An unsupported family returns null yet still leaves a text in the buffer, where AF_UNIX shows
  // as 1. Callers must test the returned pointer, since a filled buffer does not mean an address
  // was found.
  sockaddr unknown{};
  unknown.sa_family = AF_UNIX;
  EXPECT_EQ(PPPP_GetLocalIPFor(&unknown, text, sizeof(text)), nullptr);
  EXPECT_STREQ(text, "unknown.(fa=1)");
}

TEST(Socket, MappedAddressesAndResolution) {
  const sockaddr_in four = ipv4Address("10.0.0.5", 32108);
  sockaddr_in6 mapped;
  PPPP_V4MappedAddr(&four, &mapped);
  char text[64];
  EXPECT_STREQ(PPPP_AddrToText(AF_INET6, &mapped.sin6_addr, text, sizeof(text)), "::ffff:10.0.0.5");
  sockaddr_in back{};
  ASSERT_TRUE(PPPP_V4FromMapped(&mapped, &back));
  EXPECT_EQ(back.sin_addr.s_addr, four.sin_addr.s_addr);
  EXPECT_EQ(back.sin_port, four.sin_port);
  // ::1 lacks the ::ffff: prefix of a mapped address, so there is no IPv4 address to take out and
  // the conversion must say so.
  mapped.sin6_addr = in6addr_loopback;
  EXPECT_FALSE(PPPP_V4FromMapped(&mapped, &back));

  // A sockaddr_storage can hold an address of either family. The host is a numeric literal, so the
  // test does not depend on a name server.
  sockaddr_storage resolved{};
  ASSERT_EQ(PPPP_ResolveFirst("192.168.1.20", AF_INET, &resolved), 0);
  EXPECT_EQ(ipText(reinterpret_cast<sockaddr_in*>(&resolved)->sin_addr), "192.168.1.20");
  EXPECT_EQ(PPPP_ResolveFirst(nullptr, AF_INET, &resolved), -1);
}

TEST(Socket, InternetChecksum) {
  // The worked example of RFC 1071: words 0001 f203 f4f5 f6f7, checksum 220d.
  const uint8_t data[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
  // The words add up to 0x2DDF0; folding the carry gives 0xDDF0 + 2 = 0xDDF2, whose complement is
  // 0x220D. The result is compared byte by byte as it lies in memory, so the check holds on hosts
  // of either byte order.
  const uint16_t sum = icmp_checksum(data, sizeof(data));
  uint8_t wire[2];
  std::memcpy(wire, &sum, 2);
  EXPECT_EQ(wire[0], 0x22);
  EXPECT_EQ(wire[1], 0x0D);
  // Data followed by its own checksum sums to zero; an odd trailing byte counts alone.
  uint8_t withSum[10];
  std::memcpy(withSum, data, 8);
  std::memcpy(withSum + 8, &sum, 2);
  EXPECT_EQ(icmp_checksum(withSum, sizeof(withSum)), 0);
  // The last byte is taken as the high half of a word padded with zero: 0x0001 + 0xF200 = 0xF201,
  // so the checksum is 0x0DFE.
  const uint8_t odd[] = {0x00, 0x01, 0xF2};
  const uint16_t oddSum = icmp_checksum(odd, sizeof(odd));
  std::memcpy(wire, &oddSum, 2);
  EXPECT_EQ((wire[0] << 8) | wire[1], 0xFFFF - 0xF201);
}

TEST(SocketNamespace, LocalAddressTowardADestination) {
  std::string why;
  // When the body could not be run in a new namespace, the result is false and the reason is in
  // why; the test is then skipped, not failed. An ASSERT inside the lambda leaves only the lambda.
  const bool ran = testnet::runInNewNetNamespace(
      [] {
        mustRun({"ip", "addr", "add", "10.77.0.1/24", "dev", "lo"});
        char text[64] = {};
        const sockaddr_in dest = ipv4Address("10.77.0.9", 60722);
        sockaddr_in local{};
        EXPECT_STREQ(PPPP_GetLocalIPToward(&dest, &local, text, sizeof(text)), "10.77.0.1");
        EXPECT_EQ(ipText(local.sin_addr), "10.77.0.1");
        const sockaddr_in loop = loopbackAddress(9);
        EXPECT_STREQ(
            PPPP_GetLocalIPFor(reinterpret_cast<const sockaddr*>(&loop), text, sizeof(text)),
            "127.0.0.1");
        sockaddr_in6 six{};
        six.sin6_family = AF_INET6;
        six.sin6_addr = in6addr_loopback;
        six.sin6_port = htons(9);
        EXPECT_STREQ(
            PPPP_GetLocalIPFor(reinterpret_cast<const sockaddr*>(&six), text, sizeof(text)), "::1");
        const sockaddr_in unreachable = ipv4Address("10.99.0.1", 9);  // no route in this namespace
        EXPECT_EQ(PPPP_GetLocalIPToward(&unreachable, &local, text, sizeof(text)), nullptr);
      },
      &why);
  if (!ran) GTEST_SKIP() << why;
}

// The list keeps IPv4 interfaces that are up, cuts alias labels, skips a
// repeated name; the broadcast goes to the /24 broadcast of each interface but
// loopback, whatever the netmask.
TEST(SocketNamespace, InterfaceListAndSlash24Broadcast) {
  std::string why;
  const bool ran = testnet::runInNewNetNamespace(
      [] {
        mustRun({"ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"});
        mustRun({"ip", "addr", "add", "192.168.7.31/16", "dev", "v0"});
        mustRun({"ip", "addr", "add", "192.168.8.1/24", "dev", "v0", "label", "v0:1"});
        // Both ends are brought up because a veth end has no carrier while its peer is down. v1
        // has no IPv4 address, so it stays out of the list.
        mustRun({"ip", "link", "set", "v0", "up"});
        mustRun({"ip", "link", "set", "v1", "up"});
        mustRun({"ip", "link", "add", "v2", "type", "veth", "peer", "name", "v3"});
        mustRun({"ip", "addr", "add", "10.9.0.1/24", "dev", "v2"});  // left down
        // The /24 broadcast of v0 is made a local address, so what the
        // broadcast sends there comes back to a socket of this namespace.
        mustRun({"ip", "addr", "add", "192.168.7.255/32", "dev", "lo"});

        ASSERT_EQ(PPPP_GetInterfaces(), 2);
        PPPP_Interface first{}, second{}, none{};
        ASSERT_TRUE(PPPP_InterfaceAt(0, &first));
        ASSERT_TRUE(PPPP_InterfaceAt(1, &second));
        EXPECT_FALSE(PPPP_InterfaceAt(2, &none));
        EXPECT_STREQ(first.name, "lo");
        EXPECT_STREQ(first.ip, "127.0.0.1");
        EXPECT_STREQ(second.name, "v0");
        EXPECT_STREQ(second.ip, "192.168.7.31");
        EXPECT_EQ(ipText(PPPP_BroadcastAddressOf(second.addr)), "192.168.7.255");

        UdpSocket capture("0.0.0.0");
        const int skt = PPPP_CreateUDPSocket();
        const uint8_t datagram[] = {0xF1, 0x30, 0x00, 0x00};
        EXPECT_EQ(PPPP_BroadcastToInterfaces(datagram, sizeof(datagram), skt, capture.port()), 1);
        // Draining for the full 200 ms, instead of taking the first datagram, lets an unwanted
        // second one show up in the count.
        const auto got = capture.drain(200);
        ASSERT_EQ(got.size(), 1u);  // not to 127.0.0.255
        EXPECT_EQ(got[0].bytes.size(), 4u);
        // Index 0 was valid before the broadcast and no longer is. Entries needed afterwards must
        // be copied out first, as was done with first and second.
        EXPECT_FALSE(PPPP_InterfaceAt(0, &none));  // the list was freed

        close(skt);
      },
      &why);
  if (!ran) GTEST_SKIP() << why;
}

TEST(SocketNamespace, LanSearchMulticastGroupIsJoined) {
  std::string why;
  const bool ran = testnet::runInNewNetNamespace(
      [] {
        UdpSocket member("0.0.0.0");
        EXPECT_EQ(setMReqOpt(member.fd()), -1);  // no multicast route yet
        EXPECT_EQ(setMReqOpt(-1), -1);
        testnet::enableLoopbackMulticast();
        ASSERT_EQ(setMReqOpt(member.fd()), 0);
        UdpSocket sender;
        // Joining the group is not enough for delivery; the destination port must also be the one
        // the member is bound to.
        const sockaddr_in group = ipv4Address(PPPP_MREQ_GROUP_ADDR, member.port());
        const uint8_t datagram[] = {0xF1, 0x32, 0x00, 0x00};
        ASSERT_TRUE(sender.sendTo(group, datagram));
        const auto got = member.receive(2000);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->bytes.size(), 4u);
      },
      &why);
  if (!ran) GTEST_SKIP() << why;
}

TEST(SocketNamespace, IcmpEchoRequest) {
  std::string why;
  const bool ran = testnet::runInNewNetNamespace(
      [] {
        const sockaddr_in dest = loopbackAddress(0);
        // A fresh namespace allows no unprivileged ICMP sockets: the send reports and gives up.
        testing::internal::CaptureStdout();
        icmp_send(&dest, 7);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("failed to icmp_send. errno="),
                  std::string::npos);

        // Opens ICMP datagram sockets to group ids 0 to 2147483647. The temporary stream is
        // destroyed at the end of the statement, which flushes the text to the kernel before the
        // next send.
        std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "0 2147483647";
        // Opened before the sends, since a raw socket gets only what arrives while it exists. It
        // receives requests and replies alike, each with its IPv4 header in front.
        const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        ASSERT_GE(raw, 0);
        testing::internal::CaptureStdout();
        icmp_send(&dest, 0x12345);
        icmp_send(&dest, 0x12345);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("icmp_send 64"), std::string::npos);

        int seen = 0;
        uint16_t firstSequence = 0;
        // On loopback two requests normally bring two replies, so eight reads leave room for other
        // ICMP traffic, while the bound and the poll time-out keep a missing request from hanging
        // the test.
        for (int i = 0; i < 8 && seen < 2; ++i) {
          pollfd p{raw, POLLIN, 0};
          ASSERT_EQ(poll(&p, 1, 2000), 1);
          uint8_t packet[256];
          const ssize_t n = recv(raw, packet, sizeof(packet), 0);
          ASSERT_GT(n, 20);
          // The low four bits give the header length in 32-bit words: 5 means 20 bytes, so an
          // 84-byte packet holds a 64-byte ICMP message.
          const size_t ihl = static_cast<size_t>(packet[0] & 0x0F) * 4;
          const uint8_t* icmp = packet + ihl;
          if (icmp[0] != ICMP_ECHO) {
            continue;  // the replies
          }
          EXPECT_EQ(static_cast<size_t>(n) - ihl, 64u);
          EXPECT_EQ(icmp[1], 0);
          uint16_t id, sequence;
          std::memcpy(&id, icmp + 4, 2);
          std::memcpy(&sequence, icmp + 6, 2);
          EXPECT_EQ(id, 0x2345);  // the low 16 bits, in host order
          EXPECT_EQ(icmp_checksum(icmp, 64), 0);
          if (seen == 0) {
            firstSequence = sequence;
          } else {
            // Just the step between the two requests is checked, not the starting number. The cast
            // keeps the comparison right when the sequence wraps from 65535 to 0.
            EXPECT_EQ(sequence, static_cast<uint16_t>(firstSequence + 1));
          }
          ++seen;
        }
        EXPECT_EQ(seen, 2);
        close(raw);
      },
      &why);
  if (!ran) GTEST_SKIP() << why;
}

// IPv6 mode: sockets are IPv6, peers stay IPv4 addresses; a sender's address
// comes up as the last four bytes of its IPv6 address.
TEST(SocketNamespace, Ipv6ModeReducesSendersToIpv4) {
  std::string why;
  const bool ran = testnet::runInNewNetNamespace(
      [] {
        mustRun({"ip", "-6", "addr", "add", "64:ff9b::a00:5/128", "dev", "lo", "nodad"});
        // Must be set before the socket is created, because it decides the family that
        // PPPP_CreateUDPSocket uses; the SO_DOMAIN check confirms it.
        g_isIPV6 = 1;
        const int skt = PPPP_CreateUDPSocket();
        ASSERT_GE(skt, 0);
        int domain = 0;
        socklen_t len = sizeof(domain);
        getsockopt(skt, SOL_SOCKET, SO_DOMAIN, &domain, &len);
        EXPECT_EQ(domain, AF_INET6);
        const uint16_t port = freeUdpPort();
        sockaddr_in bound{};
        ASSERT_EQ(PPPP_BindPort(skt, port, &bound), port);
        // The caller sees an IPv4 address even though the socket underneath is IPv6.
        EXPECT_EQ(bound.sin_family, AF_INET);

        // From 64:ff9b::a00:5 (the NAT64 form of 10.0.0.5).
        const int six = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 from6{};
        from6.sin6_family = AF_INET6;
        inet_pton(AF_INET6, "64:ff9b::a00:5", &from6.sin6_addr);
        ASSERT_EQ(bind(six, reinterpret_cast<sockaddr*>(&from6), sizeof(from6)), 0);
        sockaddr_in6 to6{};
        to6.sin6_family = AF_INET6;
        to6.sin6_addr = in6addr_loopback;
        to6.sin6_port = htons(port);
        ASSERT_EQ(sendto(six, "x", 1, 0, reinterpret_cast<sockaddr*>(&to6), sizeof(to6)), 1);
        char buf[16];
        sockaddr_in from{};
        ASSERT_EQ(PPPP_RecvFrom(skt, buf, sizeof(buf), &from, 2000), 1);
        // The last four bytes of the sender's address, 0a 00 00 05, become 10.0.0.5.
        EXPECT_EQ(from.sin_family, AF_INET);
        EXPECT_EQ(ipText(from.sin_addr), "10.0.0.5");

        // From an IPv4 socket: the IPv4-mapped sender ::ffff:127.0.0.1.
        UdpSocket four;
        ASSERT_TRUE(four.sendTo(loopbackAddress(port), std::vector<uint8_t>{1, 2}));
        ASSERT_EQ(PPPP_RecvFrom(skt, buf, sizeof(buf), &from, 2000), 2);
        EXPECT_EQ(ipText(from.sin_addr), "127.0.0.1");
        // The port has to survive the reduction as well, because from serves as the destination of
        // both sends below.
        EXPECT_EQ(ntohs(from.sin_port), four.port());

        // The IPv4-mapped send reaches an IPv4 peer.
        EXPECT_EQ(PPPP_SendToV4Mapped("hi", 2, skt, &from), 2);
        // Taking this datagram off the queue matters for the last check: anything received there
        // could only come from the plain send.
        EXPECT_TRUE(four.receive(2000).has_value());
        // The plain send asks the resolver for an IPv6 form of the IPv4 peer;
        // without NAT64 there is none and the send fails rather than going elsewhere.
        EXPECT_LT(PPPP_SendTo("hi", 2, skt, &from), 0);
        EXPECT_FALSE(four.receive(100).has_value());

        close(six);
        close(skt);
        // The switch is a global that outlives the sockets made under it, so it is taken back from
        // 1 once they are closed.
        g_isIPV6 = -1;
      },
      &why);
  if (!ran) GTEST_SKIP() << why;
}

}  // namespace
