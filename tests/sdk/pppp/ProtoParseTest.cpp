// The bounded payload parsers: each layout read back field by field, and
// every layout refused one byte short.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>

#include "sdk/pppp/PPPP_Proto.h"
#include "tests/sdk/pppp/WireBytes.h"

using namespace wire;
using namespace pppp;

namespace {

// Builds payloads byte by byte with the wire helpers, hands them to the parsers and compares what
// comes out. The two addresses and the device id are shared fixtures, and expectAddr and expectDid
// know their expected values. The field tests show where a value sits and in which byte order, and
// the table at the end shows the exact length at which a layout starts to be accepted. Parsers
// report through their return value and fill an output argument.
const Bytes kWireA = sockAddr(192, 168, 1, 20, 60722);
const Bytes kWireB = sockAddr(10, 0, 0, 5, 32108);
const Bytes kDid = did("vrl", 0x01020304, "ABCD-000042-XY");

// The span does not own its bytes. Where a parsed result is read through its own span afterwards,
// as with ok and drw, the bytes must be a named variable: a temporary is gone at the end of the
// statement.
std::span<const uint8_t> span(const Bytes& b) { return {b.data(), b.size()}; }

void expectAddr(const sockaddr_in& a, const char* ip, uint16_t port) {
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof(text));
  EXPECT_STREQ(text, ip);
  // sin_port is kept in network order, so it has to be converted before it is compared with a
  // plain number.
  EXPECT_EQ(ntohs(a.sin_port), port);
  EXPECT_EQ(a.sin_family, AF_INET);
}

void expectDid(const DeviceId& d) {
  EXPECT_STREQ(d.prefix, "vrl");
  // The four bytes of the serial number all differ, so a wrong byte order cannot pass.
  EXPECT_EQ(d.sn, 0x01020304u);
  EXPECT_STREQ(d.checkCode, "ABCD-000042-XY");
}

TEST(ProtoParse, DatagramHeaderAndSize) {
  Datagram d;
  const Bytes ok = cat({header(0x01, 16), kWireA});
  ASSERT_EQ(parseDatagram(span(ok), d), 0);
  EXPECT_EQ(d.type, 0x01);
  // The size is the payload length given in the header. The 4 header bytes are not counted, though
  // the datagram is 20 bytes long.
  EXPECT_EQ(d.size, 16);
  EXPECT_EQ(d.payload.size(), 16u);

  EXPECT_EQ(parseDatagram(span(cat({{0xF0, 0x01, 0x00, 0x00}})), d), -3);
  // An empty datagram counts as one with a wrong first byte, -3, and not as one of the wrong
  // length, -4.
  EXPECT_EQ(parseDatagram({}, d), -3);
  EXPECT_EQ(parseDatagram(span(Bytes{0xF1, 0x01}), d), -4);  // shorter than a header
  // The length must match exactly: with 16 announced, 17 payload bytes are refused just as 15 are.
  EXPECT_EQ(parseDatagram(span(cat({header(0x01, 16), zeros(17)})), d), -4);
  EXPECT_EQ(parseDatagram(span(cat({header(0x01, 16), zeros(15)})), d), -4);
}

TEST(ProtoParse, DevicePayloadsAndTheirAlgorithmByte) {
  DidPayload p;
  const Bytes shortForm = kDid;
  ASSERT_TRUE(parseDidPayload(span(shortForm), p));
  expectDid(p.did);
  EXPECT_EQ(p.nDRWAlgo, 0);  // the 76-byte form has no algorithm byte

  // 76 bytes of id, the algorithm byte and 11 zeros make the 88-byte form. The same p is used
  // again, so the 1 has to replace the 0 from before.
  const Bytes longForm = cat({kDid, {1}, zeros(11)});
  ASSERT_TRUE(parseDidPayload(span(longForm), p));
  EXPECT_EQ(p.nDRWAlgo, 1);
  EXPECT_TRUE(p.did.sameDevice(p.did.raw.Prefix, 0x01020304, p.did.raw.CheckCode));
  // A serial number that differs by one is another device, even with the same prefix and check
  // code.
  EXPECT_FALSE(p.did.sameDevice(p.did.raw.Prefix, 0x01020305, p.did.raw.CheckCode));
}

TEST(ProtoParse, TextsComeOutTerminatedWhateverTheDatagramHolds) {
  // Fills the 8-byte prefix and the 64-byte check code completely, so neither has a terminator on
  // the wire and the parser must add one.
  const Bytes full = cat({Bytes(8, 'P'), be32(9), Bytes(64, 'C')});
  DidPayload p;
  ASSERT_TRUE(parseDidPayload(span(full), p));
  EXPECT_EQ(std::string(p.did.prefix), std::string(8, 'P'));
  EXPECT_EQ(std::string(p.did.checkCode), std::string(64, 'C'));
  char text[65];
  ASSERT_TRUE(parseText(span(Bytes(64, 'Q')), 64, text, sizeof(text)));
  EXPECT_EQ(std::string(text), std::string(64, 'Q'));
  // 64 characters need 65 bytes with the terminator. A smaller buffer makes the call fail; the
  // text is not cut short.
  EXPECT_FALSE(parseText(span(Bytes(64, 'Q')), 64, text, 64));  // no room for the terminator
}

TEST(ProtoParse, EveryLayoutReadsItsFields) {
  {
    sockaddr_in a, b;
    ASSERT_TRUE(parseHelloTo(span(cat({kWireA, kWireB})), a, b));
    expectAddr(a, "192.168.1.20", 60722);
    expectAddr(b, "10.0.0.5", 32108);
  }
  {
    DevLgnPayload p;
    // After the 76-byte id come the NAT type, three version bytes and the address, 96 in all. The
    // 4 zeros behind them are accepted and not needed.
    ASSERT_TRUE(parseDevLgn(span(cat({kDid, {2, 3, 0, 3}, kWireB, zeros(4)})), p));
    expectDid(p.did);
    EXPECT_EQ(p.natType, 2);
    EXPECT_EQ(p.version[0], 3);
    EXPECT_EQ(p.version[1], 0);
    EXPECT_EQ(p.version[2], 3);
    expectAddr(p.localAddr, "10.0.0.5", 32108);
  }
  {
    P2PReqPayload p;
    ASSERT_TRUE(parseP2PReq(span(cat({kDid, kWireA})), p));
    expectDid(p.did);
    expectAddr(p.localAddr, "192.168.1.20", 60722);
  }
  {
    RSLgnPayload p;
    ASSERT_TRUE(parseRSLgn(span(cat({kDid, be32(0x0A0B0C0D), be32(0x11223344)})), p));
    EXPECT_EQ(p.value1, 0x0A0B0C0Du);
    EXPECT_EQ(p.value2, 0x11223344u);
  }
  {
    RlyPortAckPayload p;
    ASSERT_TRUE(parseRlyPortAck(span(cat({be32(0xCAFEBABE), be16(60722), zeros(2)})), p));
    EXPECT_EQ(p.magicWord, 0xCAFEBABEu);
    EXPECT_EQ(p.port, 60722);
  }
  {
    RlyReqPayload p;
    ASSERT_TRUE(parseRlyReq(span(cat({kDid, kWireA, be32(0x12345678)})), p));
    expectDid(p.did);
    expectAddr(p.relay, "192.168.1.20", 60722);
    EXPECT_EQ(p.magicWord, 0x12345678u);
  }
  {
    RlyToPayload p;
    ASSERT_TRUE(parseRlyTo(span(cat({kWireB, be32(0x87654321)})), p));
    expectAddr(p.relay, "10.0.0.5", 32108);
    EXPECT_EQ(p.magicWord, 0x87654321u);
  }
  {
    RlyPktPayload p;
    // The id is spelled out field by field here, 8 + 4 + 64 bytes. With the magic word in front
    // and the role, the algorithm byte and two spare bytes behind, that makes 84.
    ASSERT_TRUE(parseRlyPkt(span(cat({be32(0xCAFEBABE),
                                      field("vrl", 8),
                                      be32(0x01020304),
                                      field("ABCD-000042-XY", 64),
                                      {1, 1},
                                      zeros(2)})),
                            p));
    EXPECT_EQ(p.magicWord, 0xCAFEBABEu);
    expectDid(p.did);
    EXPECT_EQ(p.role, 1);
    EXPECT_EQ(p.nDRWAlgo, 1);
  }
  {
    LanSearchMulticastPayload p;
    // The order differs from the usual device id: the algorithm byte and three spare bytes stand
    // between the serial number and the check code, 80 bytes in all.
    ASSERT_TRUE(parseLanSearchMulticast(
        span(cat({field("vrl", 8), le32(0x01020304), {1}, zeros(3), field("ABCD-000042-XY", 64)})),
        p));
    EXPECT_STREQ(p.prefix, "vrl");
    EXPECT_EQ(p.sn, 0x01020304u);  // little-endian in this message only
    EXPECT_EQ(p.nDRWAlgo, 1);
    EXPECT_STREQ(p.checkCode, "ABCD-000042-XY");
  }
  {
    uint32_t count = 0;
    ASSERT_TRUE(parseRlyByteCount(span(be32(0x00ABCDEF)), count));
    EXPECT_EQ(count, 0x00ABCDEFu);
  }
  {
    int8_t result = 0;
    // The byte is signed: 0xFE is 254 unsigned and -2 here. Reading it unsigned would turn an
    // error code into a positive number.
    ASSERT_TRUE(parseResultByte(span(Bytes{0xFE, 0, 0, 0}), result));
    EXPECT_EQ(result, -2);
  }
  {
    DrwPayload p;
    // Bytes 2 and 3 are the packet index, high byte first, so FF FE is 65534. What follows the
    // 4-byte head is data.
    const Bytes drw = {0xD1, 3, 0xFF, 0xFE, 'x'};
    ASSERT_TRUE(parseDrw(span(drw), p));
    EXPECT_EQ(p.channel, 3);
    EXPECT_EQ(p.index, 0xFFFE);
    ASSERT_EQ(p.data.size(), 1u);
    EXPECT_EQ(p.data[0], 'x');
    EXPECT_FALSE(
        parseDrw(span(Bytes{0xD0, 3, 0, 1, 'x'}), p));  // the DRW head begins with 0xD1 too
  }
  {
    // A 4-byte head with the count 3, then three 2-byte indexes, high byte first: 4 + 3 * 2 = 10
    // bytes.
    const Bytes ack = {0xD1, 2, 0x00, 0x03, 0x00, 0x07, 0x12, 0x34, 0xFF, 0xFF};
    DrwAckHead head;
    ASSERT_TRUE(parseDrwAckHead(span(ack), head));
    EXPECT_EQ(head.channel, 2);
    EXPECT_EQ(head.count, 3);
    // The head parser accepts a count without comparing it with the length, so this check has to
    // come before any index is read. A count of 4 would need 12 bytes and is refused below.
    ASSERT_TRUE(drwAckCarriesIndexes(span(ack), head.count));
    EXPECT_EQ(drwAckIndexAt(span(ack), 0), 7);
    EXPECT_EQ(drwAckIndexAt(span(ack), 1), 0x1234);
    EXPECT_EQ(drwAckIndexAt(span(ack), 2), 0xFFFF);
    EXPECT_FALSE(drwAckCarriesIndexes(span(ack), 4));
  }
  {
    MgmChunk c;
    // The second byte on the wire is valueB and the third valueA. The last two bytes of the 8-byte
    // head are the data length, high byte first.
    const Bytes chunk = {0xF1, 6, 5, 0, 1, 2, 0, 2, 'h', 'i'};
    ASSERT_TRUE(parseMgmChunk(span(chunk), c));
    EXPECT_EQ(c.valueA, 5);
    EXPECT_EQ(c.valueB, 6);
    EXPECT_EQ(c.chunkIndex, 1);
    EXPECT_EQ(c.chunkCount, 2);
    EXPECT_EQ(c.data.size(), 2u);
    EXPECT_FALSE(
        parseMgmChunk(span(Bytes{0xF1, 6, 5, 0, 1, 2, 0, 3, 'h', 'i'}), c));  // length past the end
  }
}

TEST(ProtoParse, RelayListCountIsSignedAndBoundedByThePayload) {
  ListReqAckPayload p;
  ASSERT_TRUE(parseListReqAck(span(cat({{2, 0, 0, 0}, kWireA, kWireB})), p));
  EXPECT_EQ(p.count, 2);
  expectAddr(p.relays[0], "192.168.1.20", 60722);
  expectAddr(p.relays[1], "10.0.0.5", 32108);

  // announcedCount keeps what the sender claimed, and count is the number of relays really
  // present. Loops over the relays must use count, or they would read entries that were not filled
  // in.
  ASSERT_TRUE(parseListReqAck(span(cat({{9, 0, 0, 0}, kWireA})), p));  // announces 9, carries 1
  EXPECT_EQ(p.announcedCount, 9);
  EXPECT_EQ(p.count, 1);

  ASSERT_TRUE(parseListReqAck(span(cat({{0xFF, 0, 0, 0}, kWireA})), p));  // -1 read as signed
  EXPECT_EQ(p.announcedCount, -1);
  // A negative announcement yields no relays, but the payload itself is still accepted.
  EXPECT_EQ(p.count, 0);

  // 100 still fits a signed byte, and all 100 addresses are present, so neither the sign nor the
  // payload length limits the count. What remains is the cap of PPPP_LIST_MAX_RELAYS.
  Bytes many = {100, 0, 0, 0};
  for (int i = 0; i < 100; ++i) {
    many = cat({many, kWireA});
  }
  ASSERT_TRUE(parseListReqAck(span(many), p));
  EXPECT_EQ(p.count, PPPP_LIST_MAX_RELAYS);
}

// Every layout, one byte short of what it needs, is refused.
TEST(ProtoParse, EveryLayoutRefusesAShortPayload) {
  struct Row {
    const char* name;
    // The smallest length the parser accepts. Since it is tested together with the length just
    // below it, a wrong number fails in either direction.
    size_t needed;
    std::function<bool(std::span<const uint8_t>)> parse;
  };
  const std::vector<Row> rows = {
      {"device id", 76,
       [](auto s) {
         DidPayload p;
         return parseDidPayload(s, p);
       }},
      {"result byte", 1,
       [](auto s) {
         // The outputs in these lambdas are left unset because only the return value is looked at.
         int8_t r;
         return parseResultByte(s, r);
       }},
      {"address", 16,
       [](auto s) {
         sockaddr_in a;
         return parseAddress(s, 0, a);
       }},
      {"address at 4", 20,
       [](auto s) {
         sockaddr_in a;
         // The offset counts towards the length: 4 + 16 = 20.
         return parseAddress(s, 4, a);
       }},
      {"hello to", 32,
       [](auto s) {
         sockaddr_in a, b;
         return parseHelloTo(s, a, b);
       }},
      {"device login", 96,
       [](auto s) {
         DevLgnPayload p;
         return parseDevLgn(s, p);
       }},
      {"p2p request", 92,
       [](auto s) {
         P2PReqPayload p;
         return parseP2PReq(s, p);
       }},
      {"relay-server login", 84,
       [](auto s) {
         RSLgnPayload p;
         return parseRSLgn(s, p);
       }},
      {"relay list", 4,
       [](auto s) {
         ListReqAckPayload p;
         // 4 bytes are enough because the count may come out as zero. The first byte is set to
         // 0xD1 below, which is -47 as a signed byte and so announces no relays.
         return parseListReqAck(s, p);
       }},
      {"relay port", 8,
       [](auto s) {
         RlyPortAckPayload p;
         return parseRlyPortAck(s, p);
       }},
      {"relay request", 96,
       [](auto s) {
         RlyReqPayload p;
         return parseRlyReq(s, p);
       }},
      {"relay to", 20,
       [](auto s) {
         RlyToPayload p;
         return parseRlyTo(s, p);
       }},
      {"relay packet", 84,
       [](auto s) {
         RlyPktPayload p;
         return parseRlyPkt(s, p);
       }},
      {"multicast search", 80,
       [](auto s) {
         LanSearchMulticastPayload p;
         return parseLanSearchMulticast(s, p);
       }},
      {"byte count", 4,
       [](auto s) {
         uint32_t c;
         return parseRlyByteCount(s, c);
       }},
      {"text", 64,
       [](auto s) {
         char t[65];
         return parseText(s, 64, t, sizeof(t));
       }},
      {"drw", 4,
       [](auto s) {
         DrwPayload p;
         return parseDrw(s, p);
       }},
      {"drw ack", 4,
       [](auto s) {
         DrwAckHead h;
         return parseDrwAckHead(s, h);
       }},
      {"management chunk", 8,
       [](auto s) {
         MgmChunk c;
         return parseMgmChunk(s, c);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes payload(row.needed, 0);
    // The other bytes stay zero, which gives a DRW payload without data and an ack without
    // indexes, both valid at 4 bytes.
    payload[0] = 0xD1;  // a valid DRW head start
    // Comparing with a std::string compares the characters. Two plain char pointers would be
    // compared by address.
    if (row.name == std::string("management chunk")) {
      payload[0] = 0xF1;
    }
    EXPECT_TRUE(row.parse(span(payload)));
    // The full length must be tried first, so that the refusal below can only come from the
    // missing byte.
    payload.pop_back();
    EXPECT_FALSE(row.parse(span(payload)));
  }
}

}  // namespace
