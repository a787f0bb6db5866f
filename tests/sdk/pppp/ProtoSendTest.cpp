// Every message sender, byte for byte on a real loopback socket: code, size,
// field offsets and the mixed byte order, and the senders' refusals.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "fixtures/net/UdpSocket.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_ProtoSend.h"
#include "sdk/pppp/PPPP_Udp.h"
#include "tests/sdk/pppp/WireBytes.h"

using namespace wire;
using testnet::hex;
using testnet::ipv4Address;
using testnet::UdpSocket;

namespace {

// Distinctive values, so that a swapped byte order is visible.
const std::string kPrefix = "ABCDEFG";
// Four different bytes: big-endian gives 01 02 03 04 and little-endian 04 03 02 01.
// LanSearchMulticast is expected to write the second form, RlyPkt the first.
constexpr uint32_t kSN = 0x01020304;
const std::string kCheck = "ABCDEF-123456-XYZ";
constexpr uint32_t kMagic = 0xCAFEBABE;
// Port 60722 is 0xED32 and goes out as 32 ED, and the address goes out last octet first, but the
// family keeps its high byte in front as 00 02.
const sockaddr_in kAddrA = ipv4Address("192.168.1.20", 60722);  // 00 02 32 ED 14 01 A8 C0 ...
const sockaddr_in kAddrB = ipv4Address("10.0.0.5", 32108);      // 00 02 6C 7D 05 00 00 0A ...
// Built from the octets and the port rather than by converting kAddrA, so an error in the
// conversion under test cannot creep into the expected bytes.
const Bytes kWireA = sockAddr(192, 168, 1, 20, 60722);
const Bytes kWireB = sockAddr(10, 0, 0, 5, 32108);
// 76 bytes, the whole payload of messages such as PunchPkt: 8 for the prefix, 4 for the number and
// 64 for the check text.
const Bytes kDid = did(kPrefix, kSN, kCheck);

using Sender = std::function<int(int skt, const sockaddr_in* to)>;

// One call and the complete datagram it must produce. The name is more than a label: the
// zero-address test looks rows up by it, so renaming a row means changing the list there too.
struct GoldenRow {
  const char* name;
  // The destination is a parameter so that the same row can be sent to the capture socket and to
  // 0.0.0.0.
  Sender send;
  // Header and payload together, so its length is also the value the sender must return.
  Bytes expected;
};

// Being at namespace scope, these can be used in the lambdas without a capture. They point into
// the strings above and must stay below them, since objects in one source file are initialised in
// the order they are written.
const char* P = kPrefix.c_str();
const char* C = kCheck.c_str();

// Builds the table anew on each call. In every row the second argument of header() is the payload
// length without the 4 header bytes, so it must equal the sum of the parts that follow it; a
// changed field size has to be changed in both places.
std::vector<GoldenRow> goldenRows() {
  // These arrays end with this function, while the lambdas live on in the returned rows. The rows
  // that use them therefore capture them by value, which copies the whole array; a capture by
  // reference would dangle.
  const uint8_t drwData[] = {'a', 'b', 'c'};
  // Given in host order. The DRWAck row expects them big-endian, so 0xABCD becomes AB CD.
  const uint16_t ackIndexes[] = {1, 0xABCD};
  const uint8_t mgmData[] = {9, 8, 7};
  return {
      {"Hello", [](int s, auto to) { return PPPP_Proto_Send_Hello(s, to); }, header(0x00, 0)},
      {"RlyHello", [](int s, auto to) { return PPPP_Proto_Send_RlyHello(s, to); }, header(0x70, 0)},
      {"RlyHelloAck", [](int s, auto to) { return PPPP_Proto_Send_RlyHelloAck(s, to); },
       header(0x71, 0)},
      {"RlyPort", [](int s, auto to) { return PPPP_Proto_Send_RlyPort(s, to); }, header(0x72, 0)},
      {"ListReq", [](int s, auto to) { return PPPP_Proto_Send_ListReq(s, to); }, header(0x68, 0)},
      {"Alive", [](int s, auto to) { return PPPP_Proto_Send_Alive(s, to); }, header(0xE0, 0)},
      {"AliveAck", [](int s, auto to) { return PPPP_Proto_Send_AliveAck(s, to); }, header(0xE1, 0)},
      {"Close", [](int s, auto to) { return PPPP_Proto_Send_Close(s, to); }, header(0xF0, 0)},
      {"SDevRun", [](int s, auto to) { return PPPP_Proto_Send_SDevRun(s, to); }, header(0x90, 0)},
      {"HelloToAck", [](int s, auto to) { return PPPP_Proto_Send_HelloToAck(s, to); },
       header(0x03, 0)},
      {"MgmDumpLoginDid", [](int s, auto to) { return PPPP_Proto_Send_MgmDumpLoginDid(s, to); },
       header(0xF4, 0)},
      {"MgmDumpLoginDidDetail",
       [](int s, auto to) { return PPPP_Proto_Send_MgmDumpLoginDidDetail(s, to); },
       header(0xF5, 0)},

      {"HelloAck", [](int s, auto to) { return PPPP_Proto_Send_HelloAck(s, to, &kAddrA); },
       cat({header(0x01, 16), kWireA})},
      {"PunchTo", [](int s, auto to) { return PPPP_Proto_Send_PunchTo(s, to, &kAddrB); },
       cat({header(0x40, 16), kWireB})},
      {"SDevLgnAck", [](int s, auto to) { return PPPP_Proto_Send_SDevLgnAck(s, to, &kAddrA); },
       cat({header(0x91, 16), kWireA})},
      {"SDevLgnAckCrc",
       [](int s, auto to) { return PPPP_Proto_Send_SDevLgnAckCrc(s, to, &kAddrA); },
       cat({header(0x92, 20), kWireA, zeros(4)})},
      {"HelloTo", [](int s, auto to) { return PPPP_Proto_Send_HelloTo(s, to, &kAddrA, &kAddrB); },
       cat({header(0x02, 32), kWireA, kWireB})},

      {"DevLgnAck", [](int s, auto to) { return PPPP_Proto_Send_DevLgnAck(s, to, -2); },
       cat({header(0x11, 4), {0xFE, 0, 0, 0}})},
      {"DevLgnAckCrc", [](int s, auto to) { return PPPP_Proto_Send_DevLgnAckCrc(s, to, -3); },
       cat({header(0x13, 8), {0xFD}, zeros(7)})},
      {"P2PReqAck", [](int s, auto to) { return PPPP_Proto_Send_P2PReqAck(s, to, -1); },
       cat({header(0x21, 4), {0xFF, 0, 0, 0}})},
      {"RSLgnAck", [](int s, auto to) { return PPPP_Proto_Send_RSLgnAck(s, to, 0); },
       cat({header(0x61, 4), {0, 0, 0, 0}})},
      {"RlyReqAck", [](int s, auto to) { return PPPP_Proto_Send_RlyReqAck(s, to, 5); },
       cat({header(0x81, 4), {5, 0, 0, 0}})},
      {"MgmLogControl", [](int s, auto to) { return PPPP_Proto_Send_MgmLogControl(s, to, 0x7F); },
       cat({header(0xF7, 4), {0x7F, 0, 0, 0}})},

      {"DevLgn",
       [](int s, auto to) { return PPPP_Proto_Send_DevLgn(s, to, P, kSN, C, 3, 3, 0, 3, &kAddrA); },
       cat({header(0x10, 96), kDid, {3, 3, 0, 3}, kWireA})},
      {"DevLgnCrc",
       [](int s, auto to) {
         // The same layout as DevLgn with four more bytes at the end, expected to be zero: 76 + 4
         // + 16 + 4 = 100. The small numbers differ from those of DevLgn, so a swap of the first
         // two shows here.
         return PPPP_Proto_Send_DevLgnCrc(s, to, P, kSN, C, 2, 3, 0, 3, &kAddrB);
       },
       cat({header(0x12, 100), kDid, {2, 3, 0, 3}, kWireB, zeros(4)})},
      {"P2PReq", [](int s, auto to) { return PPPP_Proto_Send_P2PReq(s, to, P, kSN, C, &kAddrB); },
       cat({header(0x20, 92), kDid, kWireB})},
      {"RSLgn",
       [](int s, auto to) {
         // Both numbers are written most significant byte first behind the 76 identity bytes,
         // which makes 76 + 4 + 4 = 84.
         return PPPP_Proto_Send_RSLgn(s, to, P, kSN, C, 0x0A0B0C0D, 0x11223344);
       },
       cat({header(0x60, 84), kDid, be32(0x0A0B0C0D), be32(0x11223344)})},
      {"RlyReq",
       [](int s, auto to) { return PPPP_Proto_Send_RlyReq(s, to, P, kSN, C, &kAddrA, kMagic); },
       cat({header(0x80, 96), kDid, kWireA, {0xCA, 0xFE, 0xBA, 0xBE}})},
      {"RlyTo", [](int s, auto to) { return PPPP_Proto_Send_RlyTo(s, to, &kAddrB, kMagic); },
       cat({header(0x82, 20), kWireB, be32(kMagic)})},
      {"RlyPortAck",
       [](int s, auto to) { return PPPP_Proto_Send_RlyPortAck(s, to, kMagic, 60722); },
       cat({header(0x73, 8), be32(kMagic), {0xED, 0x32}, zeros(2)})},
      {"RlyByteCount",
       [](int s, auto to) { return PPPP_Proto_Send_RlyByteCount(s, to, 0x00ABCDEF); },
       cat({header(0x78, 4), {0x00, 0xAB, 0xCD, 0xEF}})},
      {"RlyPkt",
       [](int s, auto to) { return PPPP_Proto_Send_RlyPkt(s, to, P, kSN, C, 1, kMagic, 1); },
       cat({header(0x83, 84),
            be32(kMagic),
            field(kPrefix, 8),
            be32(kSN),
            field(kCheck, 64),
            {1, 1},
            zeros(2)})},

      {"PunchPkt", [](int s, auto to) { return PPPP_Proto_Send_PunchPkt(s, to, P, kSN, C); },
       cat({header(0x41, 76), kDid})},
      {"P2PRdy", [](int s, auto to) { return PPPP_Proto_Send_P2PRdy(s, to, P, kSN, C); },
       cat({header(0x42, 76), kDid})},
      {"ListReq1", [](int s, auto to) { return PPPP_Proto_Send_ListReq1(s, to, P, kSN, C); },
       cat({header(0x67, 76), kDid})},
      {"RlyRdy", [](int s, auto to) { return PPPP_Proto_Send_RlyRdy(s, to, P, kSN, C); },
       cat({header(0x84, 76), kDid})},
      {"SDevLgn", [](int s, auto to) { return PPPP_Proto_Send_SDevLgn(s, to, P, kSN, C); },
       cat({header(0x91, 76), kDid})},
      {"SDevLgnCrc", [](int s, auto to) { return PPPP_Proto_Send_SDevLgnCrc(s, to, P, kSN, C); },
       cat({header(0x92, 80), kDid, zeros(4)})},
      {"MgmDumpLoginDid1",
       [](int s, auto to) { return PPPP_Proto_Send_MgmDumpLoginDid1(s, to, P, kSN, C); },
       cat({header(0xF6, 76), kDid})},

      {"PunchPkt1", [](int s, auto to) { return PPPP_Proto_Send_PunchPkt1(s, to, P, kSN, C, 1); },
       cat({header(0x41, 88), kDid, {1}, zeros(11)})},
      {"PunchPktDMcast",
       [](int s, auto to) { return PPPP_Proto_Send_PunchPktDMcast(s, to, P, kSN, C, 1); },
       cat({header(0x43, 88), kDid, {1}, zeros(11)})},
      {"P2PRdy1", [](int s, auto to) { return PPPP_Proto_Send_P2PRdy1(s, to, P, kSN, C, 2); },
       cat({header(0x42, 88), kDid, {2}, zeros(11)})},
      {"RlyRdy1", [](int s, auto to) { return PPPP_Proto_Send_RlyRdy1(s, to, P, kSN, C, 1); },
       cat({header(0x84, 88), kDid, {1}, zeros(11)})},

      {"LanSearchMulticast",
       [](int s, auto to) { return PPPP_Proto_Send_LanSearchMulticast(s, to, P, kSN, C, 1); },
       cat({header(0x32, 80),
            field(kPrefix, 8),
            {0x04, 0x03, 0x02, 0x01},
            {1},
            zeros(3),
            field(kCheck, 64)})},
      {"LanSearchMulticast without texts",
       [](int s, auto to) {
         // Null texts are allowed and leave their fields zero while the length stays 80. The 7 is
         // written as 07 00 00 00, as this message has its number in little-endian order.
         return PPPP_Proto_Send_LanSearchMulticast(s, to, nullptr, 7, nullptr, 1);
       },
       cat({header(0x32, 80), zeros(8), le32(7), {1}, zeros(3), zeros(64)})},

      {"ListReqAck",
       [](int s, auto to) {
         // The first payload byte is the count, three zero bytes follow, and then 16 bytes for
         // each address: 4 + 2 * 16 = 36. With a count of 0 the pointer may be null and four zero
         // bytes remain.
         const sockaddr_in relays[] = {kAddrA, kAddrB};
         return PPPP_Proto_Send_ListReqAck(s, to, 2, relays);
       },
       cat({header(0x69, 36), {2, 0, 0, 0}, kWireA, kWireB})},
      {"ListReqAck empty",
       [](int s, auto to) { return PPPP_Proto_Send_ListReqAck(s, to, 0, nullptr); },
       cat({header(0x69, 4), zeros(4)})},

      {"QueryDid (64 characters, no terminator)",
       [](int s, auto to) { return PPPP_Proto_Send_QueryDid(s, to, std::string(70, 'Q').c_str()); },
       cat({header(0x08, 64), Bytes(64, 'Q')})},
      {"QueryDidAck", [](int s, auto to) { return PPPP_Proto_Send_QueryDidAck(s, to, "hello"); },
       cat({header(0x09, 64), field("hello", 64)})},
      {"MgmDumpSDevList",
       [](int s, auto to) {
         // The 18 characters are cut to 15, and the number 9 follows in the sixteenth byte. A
         // full-length text therefore has no terminator between it and the number.
         return PPPP_Proto_Send_MgmDumpSDevList(s, to, "0123456789ABCDEFGH", 9);
       },
       cat({header(0xF9, 16), field("0123456789ABCDE", 15), {9}})},

      {"DRW",
       [drwData](int s, auto to) {
         // Four bytes come before the data: D1, the 2, and 0x1234 in big-endian order. The length
         // in the header counts them, 4 + 3 = 7. sizeof gives 3 here because the capture keeps the
         // array type.
         return PPPP_Proto_Send_DRW(s, to, 2, 0x1234, drwData, sizeof(drwData));
       },
       cat({header(0xD0, 7), {0xD1, 0x02, 0x12, 0x34, 'a', 'b', 'c'}})},
      {"DRWAck",
       [ackIndexes](int s, auto to) { return PPPP_Proto_Send_DRWAck(s, to, 3, ackIndexes, 2); },
       cat({header(0xD1, 8), {0xD1, 0x03, 0x00, 0x02, 0x00, 0x01, 0xAB, 0xCD}})},
      {"MgmRemoteManagement",
       [mgmData](int s, auto to) {
         // The two numbers change places on the wire: 5 is passed first but written after 6.
         // Behind them come a zero, chunk 0 of 1, and the data length 3 as 00 03.
         return PPPP_Proto_Send_MgmRemoteManagement(s, to, 5, 6, mgmData, 3);
       },
       cat({header(0xF8, 11), {0xF1, 6, 5, 0, 0, 1, 0x00, 0x03, 9, 8, 7}})},

      {"texts cut to 7 and 63 characters",
       [](int s, auto to) {
         // Each text field keeps a zero at its end: 13 characters become 7 in a field of 8, and 70
         // become 63 in a field of 64. QueryDid differs, as it fills all 64 bytes. The temporary
         // string lives until the call returns, so its c_str() is valid throughout.
         return PPPP_Proto_Send_PunchPkt(s, to, "TOOLONGPREFIX", 0, std::string(70, 'x').c_str());
       },
       cat({header(0x41, 76), field("TOOLONG", 8), zeros(4), field(std::string(63, 'x'), 64)})},
  };
}

// Each test gets its own pair of sockets, so a datagram left unread by one test cannot reach the
// next.
class ProtoSendTest : public ::testing::Test {
 protected:
  UdpSocket sender;
  UdpSocket capture;
  // Must stay below `capture`, since members are initialised in the order of their declaration and
  // this one asks the socket for its address.
  sockaddr_in to = capture.address();
};

TEST_F(ProtoSendTest, EverySenderWritesItsExactBytes) {
  for (const GoldenRow& row : goldenRows()) {
    SCOPED_TRACE(row.name);
    const int rc = row.send(sender.fd(), &to);
    // Senders return the length of the whole datagram, header included: 4 for Hello, 100 for
    // DevLgn.
    EXPECT_EQ(rc, static_cast<int>(row.expected.size()));
    // Each datagram is read before the next row sends, so a failure belongs to the row named in
    // the trace.
    auto got = capture.receive(2000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(hex(got->bytes), hex(row.expected));
    // The source port shows that the datagram left through the socket that was passed in.
    EXPECT_EQ(ntohs(got->from.sin_port), sender.port());
  }
}

TEST_F(ProtoSendTest, AddressFormMatchesTheDocumentedExamples) {
  st_PPPP_SockAddr wireA;
  htonAddr(&kAddrA, &wireA);
  // Looking at raw bytes checks the layout in memory, which is what goes on the wire: family at
  // offset 0, port at 2, address at 4, then eight zero bytes.
  const auto* a = reinterpret_cast<const uint8_t*>(&wireA);
  EXPECT_EQ(hex({a + 2, 2}), "32 ed");        // port 60722
  EXPECT_EQ(hex({a + 4, 4}), "14 01 a8 c0");  // 192.168.1.20
  st_PPPP_SockAddr wireB;
  htonAddr(&kAddrB, &wireB);
  EXPECT_EQ(hex({reinterpret_cast<const uint8_t*>(&wireB), 16}),
            "00 02 6c 7d 05 00 00 0a 00 00 00 00 00 00 00 00");
  // Left uninitialised on purpose of the check: ntohAddr has to set the family, port and address
  // itself.
  sockaddr_in back;
  ntohAddr(&wireB, &back);
  EXPECT_EQ(back.sin_family, AF_INET);
  EXPECT_EQ(back.sin_port, kAddrB.sin_port);
  EXPECT_EQ(back.sin_addr.s_addr, kAddrB.sin_addr.s_addr);
}

TEST_F(ProtoSendTest, LanSearchUnicastGoesToTheGivenAddressAndPort) {
  // The target comes from the port in host order and the address as text. The result 4 is the bare
  // header, as this search has no payload.
  EXPECT_EQ(PPPP_Proto_Send_LanSearchUnicast(sender.fd(), capture.port(), "127.0.0.1"), 4);
  auto got = capture.receive(2000);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(hex(got->bytes), "f1 30 00 00");
  // Text that is not an IPv4 address gives -1.
  EXPECT_EQ(PPPP_Proto_Send_LanSearchUnicast(sender.fd(), capture.port(), "not-an-address"), -1);
}

TEST_F(ProtoSendTest, ManagementMessagesAreCutIntoChunksOf1268Bytes) {
  // 2546 bytes: two full chunks and a remainder of 10.
  std::vector<uint8_t> data(1268 + 1268 + 10);
  for (size_t i = 0; i < data.size(); ++i) {
    // The pattern repeats every 256 bytes, and 1268 is no multiple of that, so the chunks start
    // with different values: 0x00, 0xAC and 0x58. A chunk copied from the wrong offset would not
    // match.
    data[i] = static_cast<uint8_t>(i * 7);
  }
  const int rc =
      PPPP_Proto_Send_MgmRemoteManagement(sender.fd(), &to, 0xAA, 0xBB, data.data(), data.size());
  // The result is the sum over all datagrams with their 4 header and 8 chunk bytes: 2 * 1280 + 22
  // = 2582.
  EXPECT_EQ(rc, static_cast<int>(2 * (4 + 8 + 1268) + (4 + 8 + 10)));
  const size_t lengths[] = {1268, 1268, 10};
  // A one-byte counter, because it goes into the expected bytes as the chunk number, where a wider
  // variable would be a narrowing conversion.
  for (uint8_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto got = capture.receive(2000);
    ASSERT_TRUE(got.has_value());
    // The length stands in two places: the header counts the 8 chunk bytes and the data, 1276 for
    // a full chunk, while the last field counts the data alone, 1268.
    const Bytes head = cat({header(0xF8, static_cast<uint16_t>(8 + lengths[i])),
                            {0xF1, 0xBB, 0xAA, 0, i, 3},
                            be16(static_cast<uint16_t>(lengths[i]))});
    ASSERT_EQ(got->bytes.size(), head.size() + lengths[i]);
    EXPECT_EQ(hex({got->bytes.data(), head.size()}), hex(head));
    EXPECT_TRUE(std::equal(got->bytes.begin() + static_cast<long>(head.size()), got->bytes.end(),
                           data.begin() + static_cast<long>(i * 1268)));
  }
  // An empty message is one chunk of length 0.
  EXPECT_EQ(PPPP_Proto_Send_MgmRemoteManagement(sender.fd(), &to, 1, 2, nullptr, 0), 12);
  auto empty = capture.receive(2000);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(hex(empty->bytes), hex(cat({header(0xF8, 8), {0xF1, 2, 1, 0, 0, 1, 0, 0}})));
}

// Senders that must not address 0.0.0.0 send nothing; the others hand the
// datagram to the socket (on Linux 0.0.0.0 reaches the local host, so the
// capture socket sees it). A marker sent after each attempt proves what came.
TEST_F(ProtoSendTest, SendersRefuseTheZeroAddressExactlyWhereTheyShould) {
  // The port stays that of the capture socket, so a datagram that does go out arrives there.
  sockaddr_in zero = to;
  zero.sin_addr.s_addr = htonl(INADDR_ANY);
  const std::vector<std::string> refusing = {"Hello",
                                             "RlyHello",
                                             "HelloAck",
                                             "P2PReq",
                                             "RlyReq",
                                             "RlyPkt",
                                             "PunchPkt",
                                             "P2PRdy",
                                             "ListReq1",
                                             "PunchPkt1",
                                             "PunchPktDMcast",
                                             "P2PRdy1",
                                             "texts cut to 7 and 63 characters"};
  // It does not start with 0xF1 as the messages do, so it cannot be mistaken for one.
  const Bytes marker = {0x4D, 0x41, 0x52, 0x4B};
  for (const GoldenRow& row : goldenRows()) {
    SCOPED_TRACE(row.name);
    const bool refuses = std::find(refusing.begin(), refusing.end(), row.name) != refusing.end();
    const int rc = row.send(sender.fd(), &zero);
    // Sent to the real address after the attempt. If the marker is the first thing to arrive,
    // nothing was sent before it, and there is no need to wait for a timeout on every refusing
    // row.
    ASSERT_TRUE(sender.sendTo(to, marker));
    auto first = capture.receive(2000);
    ASSERT_TRUE(first.has_value());
    if (refuses) {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(first->bytes, marker);
    } else {
      EXPECT_EQ(rc, static_cast<int>(row.expected.size()));
      EXPECT_EQ(hex(first->bytes), hex(row.expected));
      // The marker coming next proves that the attempt sent exactly one datagram. It also empties
      // the socket for the following row.
      auto second = capture.receive(2000);
      ASSERT_TRUE(second.has_value());
      EXPECT_EQ(second->bytes, marker);
    }
  }
}

TEST_F(ProtoSendTest, SizeLimitsAreKeptWithoutSending) {
  std::vector<sockaddr_in> relays(80, kAddrA);
  // With 79 relays the datagram is 8 + 16 * 79 = 1272 bytes; one more would make it 1288, beyond
  // the 1280 that the largest messages below reach. This limit has its own code, -2, where the
  // others give -1.
  EXPECT_EQ(PPPP_Proto_Send_ListReqAck(sender.fd(), &to, 80, relays.data()), -2);
  EXPECT_EQ(PPPP_Proto_Send_ListReqAck(sender.fd(), &to, 79, relays.data()), 8 + 16 * 79);

  // One byte over the limit is refused and the limit itself is sent. 1280 bytes less 4 for the
  // header and 4 in front of the data leave 1272 for data.
  std::vector<uint8_t> data(PPPP_DRW_MAX_SEND_DATA + 1, 0x55);
  EXPECT_EQ(PPPP_Proto_Send_DRW(sender.fd(), &to, 0, 1, data.data(), data.size()), -1);
  EXPECT_EQ(PPPP_Proto_Send_DRW(sender.fd(), &to, 0, 1, data.data(), data.size() - 1), 1280);

  // Each index takes two bytes, so the full 1280 bytes hold (1280 - 8) / 2 = 636 of them.
  std::vector<uint16_t> indexes(PPPP_DRW_ACK_MAX_SEND_COUNT + 1, 7);
  EXPECT_EQ(PPPP_Proto_Send_DRWAck(sender.fd(), &to, 0, indexes.data(), indexes.size()), -1);
  EXPECT_EQ(PPPP_Proto_Send_DRWAck(sender.fd(), &to, 0, indexes.data(), indexes.size() - 1), 1280);

  // One byte more than 255 full chunks would need a 256th, and the chunk count is a single byte.
  // The call fails before sending even the first chunk.
  std::vector<uint8_t> huge(255 * PPPP_MGM_CHUNK_DATA + 1);
  EXPECT_EQ(PPPP_Proto_Send_MgmRemoteManagement(sender.fd(), &to, 0, 0, huge.data(), huge.size()),
            -1);

  // Seven calls were made, and only the three accepted ones may show up, in the order they were
  // made.
  const std::vector<testnet::Datagram> sent = capture.drain(200);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].bytes.size(), 8u + 16 * 79);
  EXPECT_EQ(sent[1].bytes.size(), 1280u);
  EXPECT_EQ(sent[2].bytes.size(), 1280u);
}

TEST_F(ProtoSendTest, AFailedSendIsReturned) {
  const int closed = dup(sender.fd());
  close(closed);
  // The address is a good one, so the failure comes from the descriptor. Only the sign is checked,
  // as no particular code is expected here.
  EXPECT_LT(PPPP_Proto_Send_Alive(closed, &to), 0);
  EXPECT_LT(PPPP_Proto_Send_Hello(-1, &to), 0);
}

}  // namespace
