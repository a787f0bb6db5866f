// The P2P datagram format: the 4-byte header in front of every datagram, the
// 16-byte address form and the 76-byte device-ID block used inside payloads,
// the message codes, the DRW heads, a bounded parser for every payload
// layout, and the receive functions.
//
// Byte order is mixed and fixed: the header's size and the u16 / u32 numbers
// of payloads are big-endian; the port and IPv4 address inside
// st_PPPP_SockAddr (and the SN of MSG_LAN_SEARCH_MULTICAST) are
// little-endian; the address family of st_PPPP_SockAddr is big-endian.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <span>

// Message codes.
enum : uint8_t {
  MSG_HELLO = 0x00,
  MSG_HELLO_ACK = 0x01,
  MSG_HELLO_TO = 0x02,
  MSG_HELLO_TO_ACK = 0x03,
  MSG_QUERY_DID = 0x08,
  MSG_QUERY_DID_ACK = 0x09,
  MSG_DEV_LGN = 0x10,
  MSG_DEV_LGN_ACK = 0x11,
  MSG_DEV_LGN_CRC = 0x12,
  MSG_DEV_LGN_ACK_CRC = 0x13,
  MSG_P2P_REQ = 0x20,
  MSG_P2P_REQ_ACK = 0x21,
  MSG_LAN_SEARCH = 0x30,
  MSG_LAN_SEARCH_MULTICAST = 0x32,
  MSG_PUNCH_TO = 0x40,
  MSG_PUNCH_PKT = 0x41,
  MSG_P2P_RDY = 0x42,
  MSG_PUNCH_PKT_DMCAST = 0x43,
  MSG_RS_LGN = 0x60,
  MSG_RS_LGN_ACK = 0x61,
  MSG_LIST_REQ1 = 0x67,
  MSG_LIST_REQ = 0x68,
  MSG_LIST_REQ_ACK = 0x69,
  MSG_RLY_HELLO = 0x70,
  MSG_RLY_HELLO_ACK = 0x71,
  MSG_RLY_PORT = 0x72,
  MSG_RLY_PORT_ACK = 0x73,
  MSG_RLY_BYTE_COUNT = 0x78,
  MSG_RLY_REQ = 0x80,
  MSG_RLY_REQ_ACK = 0x81,
  MSG_RLY_TO = 0x82,
  MSG_RLY_PKT = 0x83,
  MSG_RLY_RDY = 0x84,
  MSG_SDEV_RUN = 0x90,
  MSG_SDEV_LGN = 0x91,          // relay-service device -> server, 76 bytes
  MSG_SDEV_LGN_ACK = 0x91,      // server -> relay-service device, 16 bytes
  MSG_SDEV_LGN_CRC = 0x92,      // relay-service device -> server, 80 bytes
  MSG_SDEV_LGN_ACK_CRC = 0x92,  // server -> relay-service device, 20 bytes
  MSG_DRW = 0xD0,
  MSG_DRW_ACK = 0xD1,
  MSG_ALIVE = 0xE0,
  MSG_ALIVE_ACK = 0xE1,
  MSG_CLOSE = 0xF0,
  MSG_MGM_DUMP_LOGIN_DID = 0xF4,
  MSG_MGM_DUMP_LOGIN_DID_DETAIL = 0xF5,
  MSG_MGM_DUMP_LOGIN_DID_1 = 0xF6,
  MSG_MGM_LOG_CONTROL = 0xF7,
  MSG_MGM_REMOTE_MANAGEMENT = 0xF8,
  MSG_MGM_DUMP_SDEV_LIST = 0xF9,
};

inline constexpr uint8_t PPPP_MAGIC = 0xF1;
inline constexpr uint8_t PPPP_DRW_HEAD_MAGIC = 0xD1;  // both DRW heads begin with it
// No sender builds a datagram longer than this, header included.
inline constexpr size_t PPPP_MAX_PACKET_SIZE = 1280;
// Receivers read one datagram of at most this many bytes.
inline constexpr size_t PPPP_RECV_DATAGRAM_SIZE = 1440;
inline constexpr size_t PPPP_HEADER_SIZE = 4;
inline constexpr size_t PPPP_DRW_HEAD_SIZE = 4;
// Largest data a MSG_DRW sender puts behind the DRW head, and largest index count of a MSG_DRW_ACK.
inline constexpr size_t PPPP_DRW_MAX_SEND_DATA =
    PPPP_MAX_PACKET_SIZE - PPPP_HEADER_SIZE - PPPP_DRW_HEAD_SIZE;
inline constexpr size_t PPPP_DRW_ACK_MAX_SEND_COUNT =
    (PPPP_MAX_PACKET_SIZE - PPPP_HEADER_SIZE - PPPP_DRW_HEAD_SIZE) / 2;
// Largest data a received MSG_DRW can carry.
inline constexpr size_t PPPP_DRW_MAX_RECV_DATA =
    PPPP_RECV_DATAGRAM_SIZE - PPPP_HEADER_SIZE - PPPP_DRW_HEAD_SIZE;
// Data bytes of one management chunk.
inline constexpr size_t PPPP_MGM_CHUNK_DATA = 1268;

inline constexpr uint16_t PPPP_SERVER_PORT = 60722;
inline constexpr uint16_t PPPP_LAN_SEARCH_PORT = 32108;
inline constexpr uint16_t PPPP_MULTICAST_SEARCH_PORT = 32107;
inline constexpr uint16_t PPPP_MULTICAST_CLIENT_PORT = 32106;

// Every datagram: magic 0xF1, type, payload size (big-endian).
struct st_PPPP_SessionHeader {
  uint8_t magic;
  uint8_t type;
  uint8_t size[2];
};
static_assert(sizeof(st_PPPP_SessionHeader) == 4);

// An IPv4 endpoint inside a payload: family big-endian (00 02), port and
// address little-endian, eight zero bytes.
struct st_PPPP_SockAddr {
  uint8_t family[2];
  uint8_t port[2];
  uint8_t addr[4];
  uint8_t zero[8];
};
static_assert(sizeof(st_PPPP_SockAddr) == 16);

// A device ID: prefix (at most 7 characters, NUL-padded), serial number
// (big-endian), check code (at most 63 characters, NUL-padded).
struct st_PPPP_DID {
  char Prefix[8];
  uint8_t SN[4];
  char CheckCode[64];
};
static_assert(sizeof(st_PPPP_DID) == 76);

// Header and DRW-head readers and writers. Readers need the 4 bytes of the
// head to be there: callers check the length first (the parsers below do).
void PPPP_Proto_Write_Header(uint8_t* buf, uint8_t type, uint16_t payloadSize);
int PPPP_Proto_Read_Header(const uint8_t* buf, uint8_t* type, uint16_t* payloadSize);
void PPPP_DRW_Write_Header(uint8_t* buf, uint8_t channel, uint16_t index);
int PPPP_DRW_Read_Header(const uint8_t* buf, uint8_t* channel, uint16_t* index);
void PPPP_DRWAck_Write_Header(uint8_t* buf, uint8_t channel, uint16_t count);
int PPPP_DRWAck_Read_Header(const uint8_t* buf, uint8_t* channel, uint16_t* count);

// In-memory IPv4 socket address <-> st_PPPP_SockAddr. The reader ignores the
// family: every payload address is IPv4.
void htonAddr(const sockaddr_in* in, st_PPPP_SockAddr* out);
void ntohAddr(const st_PPPP_SockAddr* in, sockaddr_in* out);

// Writes a device-ID block (at most 7 / 63 characters, the rest zero; a null
// text writes nothing).
void PPPP_DID_Write(st_PPPP_DID* out, const char* prefix, uint32_t sn, const char* checkCode);

// PPPP_Proto_Recv_ALL results.
enum : int {
  PPPP_RECV_OK = 0,
  PPPP_RECV_TIMEOUT = -1,
  PPPP_RECV_SOCKET_ERROR = -2,
  PPPP_RECV_BAD_MAGIC = -3,
  PPPP_RECV_BAD_SIZE = -4,
  PPPP_RECV_BUFFER_SMALL = -5,
};

// Waits up to `timeoutMs` for one datagram: 0 with type, size, sender and
// `size` payload bytes in `buf`; -1 nothing in time (or an empty datagram);
// -2 the wait or read failed; -3 bad magic; -4 length is not 4 + size; -5 the
// buffer is too small (its first `bufSize` payload bytes were copied).
int PPPP_Proto_Recv_ALL(int skt, sockaddr_in* from, uint32_t timeoutMs, uint8_t* type,
                        uint16_t* size, uint8_t* buf, size_t bufSize);
// The same over up to three sockets (negative = left out); `readSkt` tells which one was read.
int PPPP_Proto_Recv_ALL3(int skt1, int skt2, int skt3, int* readSkt, sockaddr_in* from,
                         uint32_t timeoutMs, uint8_t* type, uint16_t* size, uint8_t* buf,
                         size_t bufSize);

namespace pppp {

// Bounded parsers. Each checks every length against the bytes it is given
// before it reads, and returns false for a payload too short for its layout.
// Texts come out NUL-terminated whatever the datagram holds; the raw
// fixed-width fields are kept for comparisons.

struct Datagram {
  uint8_t type = 0;
  uint16_t size = 0;
  std::span<const uint8_t> payload;
};
// A whole received datagram: 0, -3 (bad magic or shorter than a header), -4 (length is not 4 +
// size).
int parseDatagram(std::span<const uint8_t> raw, Datagram& out);

struct DeviceId {
  st_PPPP_DID raw{};
  char prefix[9] = {};
  uint32_t sn = 0;
  char checkCode[65] = {};
  // Same device: prefix (8 bytes), check code (64 bytes) and serial number all equal.
  bool sameDevice(const char* prefix8, uint32_t sn, const char* checkCode64) const;
};
// A device-ID block at `offset`.
bool parseDeviceId(std::span<const uint8_t> payload, size_t offset, DeviceId& out);

// The 76- or 88-byte form of MSG_PUNCH_PKT, MSG_P2P_RDY, MSG_PUNCH_PKT_DMCAST
// and MSG_RLY_RDY, and the 76-byte MSG_LIST_REQ1, MSG_SDEV_LGN(_CRC) and
// MSG_MGM_DUMP_LOGIN_DID_1. nDRWAlgo is 0 unless the payload reaches byte 76.
struct DidPayload {
  DeviceId did;
  uint8_t nDRWAlgo = 0;
};
bool parseDidPayload(std::span<const uint8_t> payload, DidPayload& out);

// Signed result (or value) byte at 0 (the *_ACK results, MSG_MGM_LOG_CONTROL).
bool parseResultByte(std::span<const uint8_t> payload, int8_t& out);

// One address at `offset` (MSG_HELLO_ACK, MSG_PUNCH_TO, MSG_SDEV_LGN_ACK(_CRC)).
bool parseAddress(std::span<const uint8_t> payload, size_t offset, sockaddr_in& out);

// MSG_HELLO_TO.
bool parseHelloTo(std::span<const uint8_t> payload, sockaddr_in& first, sockaddr_in& second);

// MSG_DEV_LGN and MSG_DEV_LGN_CRC.
struct DevLgnPayload {
  DeviceId did;
  uint8_t natType = 0;
  uint8_t version[3] = {};
  sockaddr_in localAddr{};
};
bool parseDevLgn(std::span<const uint8_t> payload, DevLgnPayload& out);

// MSG_P2P_REQ.
struct P2PReqPayload {
  DeviceId did;
  sockaddr_in localAddr{};
};
bool parseP2PReq(std::span<const uint8_t> payload, P2PReqPayload& out);

// MSG_RS_LGN.
struct RSLgnPayload {
  DeviceId did;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
};
bool parseRSLgn(std::span<const uint8_t> payload, RSLgnPayload& out);

// MSG_LIST_REQ_ACK: the count byte read as signed, never more addresses than the payload carries.
inline constexpr int PPPP_LIST_MAX_RELAYS =
    static_cast<int>((PPPP_RECV_DATAGRAM_SIZE - PPPP_HEADER_SIZE - 4) / 16);
struct ListReqAckPayload {
  int8_t announcedCount = 0;
  int count = 0;  // addresses actually read
  sockaddr_in relays[PPPP_LIST_MAX_RELAYS] = {};
};
bool parseListReqAck(std::span<const uint8_t> payload, ListReqAckPayload& out);

// MSG_RLY_PORT_ACK.
struct RlyPortAckPayload {
  uint32_t magicWord = 0;
  uint16_t port = 0;
};
bool parseRlyPortAck(std::span<const uint8_t> payload, RlyPortAckPayload& out);

// MSG_RLY_REQ.
struct RlyReqPayload {
  DeviceId did;
  sockaddr_in relay{};
  uint32_t magicWord = 0;
};
bool parseRlyReq(std::span<const uint8_t> payload, RlyReqPayload& out);

// MSG_RLY_TO.
struct RlyToPayload {
  sockaddr_in relay{};
  uint32_t magicWord = 0;
};
bool parseRlyTo(std::span<const uint8_t> payload, RlyToPayload& out);

// MSG_RLY_PKT.
struct RlyPktPayload {
  uint32_t magicWord = 0;
  DeviceId did;
  uint8_t role = 0;  // 0 client, 1 device
  uint8_t nDRWAlgo = 0;
};
bool parseRlyPkt(std::span<const uint8_t> payload, RlyPktPayload& out);

// MSG_LAN_SEARCH_MULTICAST (its SN is little-endian).
struct LanSearchMulticastPayload {
  char prefix[9] = {};
  char rawPrefix[8] = {};
  uint32_t sn = 0;
  uint8_t nDRWAlgo = 0;
  char checkCode[65] = {};
  char rawCheckCode[64] = {};
};
bool parseLanSearchMulticast(std::span<const uint8_t> payload, LanSearchMulticastPayload& out);

// MSG_RLY_BYTE_COUNT.
bool parseRlyByteCount(std::span<const uint8_t> payload, uint32_t& count);

// A fixed-width text at offset 0 (MSG_QUERY_DID(_ACK): 64, MSG_MGM_DUMP_SDEV_LIST: 15 + value byte
// at 15).
bool parseText(std::span<const uint8_t> payload, size_t width, char* out, size_t outSize);

// MSG_DRW: head, then the data.
struct DrwPayload {
  uint8_t channel = 0;
  uint16_t index = 0;
  std::span<const uint8_t> data;
};
// False for fewer than 4 bytes or a head that does not begin with 0xD1.
bool parseDrw(std::span<const uint8_t> payload, DrwPayload& out);

// MSG_DRW_ACK: head, then `count` big-endian indexes.
struct DrwAckHead {
  uint8_t channel = 0;
  uint16_t count = 0;
};
// False for fewer than 4 bytes or a head that does not begin with 0xD1.
bool parseDrwAckHead(std::span<const uint8_t> payload, DrwAckHead& out);
// Whether the payload carries all `count` indexes the head announces.
bool drwAckCarriesIndexes(std::span<const uint8_t> payload, uint16_t count);
// Index i of an acknowledgement whose length was checked.
uint16_t drwAckIndexAt(std::span<const uint8_t> payload, size_t i);

// MSG_MGM_REMOTE_MANAGEMENT chunk head and its data.
struct MgmChunk {
  uint8_t valueA = 0;
  uint8_t valueB = 0;
  uint8_t chunkIndex = 0;
  uint8_t chunkCount = 0;
  std::span<const uint8_t> data;
};
bool parseMgmChunk(std::span<const uint8_t> payload, MgmChunk& out);

// Fixed-width byte readers and writers of the wire's two byte orders.
inline uint16_t readBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t readBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint16_t readLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readLE32(const uint8_t* p) {
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void writeBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void writeBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline void writeLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void writeLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Same IPv4 address and port.
inline bool sameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace pppp
