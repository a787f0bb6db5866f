/*
 * Translates between raw P2P datagrams and typed values. A received datagram passes through
 * PPPP_Proto_Recv_ALL3 and parseDatagram, which check magic and length; the caller then picks the
 * parser that fits the message type. Every payload parser tests its bounds through has(), directly
 * or through another parser, before it reads. Numbers and texts are copied out, but the payload
 * and data spans only point into the input buffer, which must outlive them. No state is kept
 * between calls.
 */
#include "sdk/pppp/PPPP_Proto.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "sdk/pppp/PPPP_Udp.h"

using namespace pppp;

void PPPP_Proto_Write_Header(uint8_t* buf, uint8_t type, uint16_t payloadSize) {
  buf[0] = PPPP_MAGIC;
  buf[1] = type;
  writeBE16(buf + 2, payloadSize);
}

// On a wrong magic the outputs stay untouched, so callers must not use them after -1.
int PPPP_Proto_Read_Header(const uint8_t* buf, uint8_t* type, uint16_t* payloadSize) {
  if (buf[0] != PPPP_MAGIC) {
    return -1;
  }
  *type = buf[1];
  *payloadSize = readBE16(buf + 2);
  return 0;
}

void PPPP_DRW_Write_Header(uint8_t* buf, uint8_t channel, uint16_t index) {
  buf[0] = PPPP_DRW_HEAD_MAGIC;
  buf[1] = channel;
  writeBE16(buf + 2, index);
}

int PPPP_DRW_Read_Header(const uint8_t* buf, uint8_t* channel, uint16_t* index) {
  if (buf[0] != PPPP_DRW_HEAD_MAGIC) {
    return -1;
  }
  *channel = buf[1];
  *index = readBE16(buf + 2);
  return 0;
}

// Both DRW heads share one layout; an acknowledgement carries its index count where a data packet
// carries its own index.
void PPPP_DRWAck_Write_Header(uint8_t* buf, uint8_t channel, uint16_t count) {
  PPPP_DRW_Write_Header(buf, channel, count);
}

int PPPP_DRWAck_Read_Header(const uint8_t* buf, uint8_t* channel, uint16_t* count) {
  return PPPP_DRW_Read_Header(buf, channel, count);
}

void htonAddr(const sockaddr_in* in, st_PPPP_SockAddr* out) {
  std::memset(out, 0, sizeof(*out));
  writeBE16(out->family, AF_INET);
  writeLE16(out->port, ntohs(in->sin_port));
  writeLE32(out->addr, ntohl(in->sin_addr.s_addr));
}

void ntohAddr(const st_PPPP_SockAddr* in, sockaddr_in* out) {
  std::memset(out, 0, sizeof(*out));
  out->sin_family = AF_INET;
  out->sin_port = htons(readLE16(in->port));
  out->sin_addr.s_addr = htonl(readLE32(in->addr));
}

// Copying at most size-1 characters into the zeroed block leaves at least one NUL in each text
// field; longer texts are cut silently.
void PPPP_DID_Write(st_PPPP_DID* out, const char* prefix, uint32_t sn, const char* checkCode) {
  std::memset(out, 0, sizeof(*out));
  if (prefix != nullptr) {
    std::memcpy(out->Prefix, prefix, strnlen(prefix, sizeof(out->Prefix) - 1));
  }
  writeBE32(out->SN, sn);
  if (checkCode != nullptr) {
    std::memcpy(out->CheckCode, checkCode, strnlen(checkCode, sizeof(out->CheckCode) - 1));
  }
}

namespace {

// Copies a fixed-width text field and terminates it.
void copyText(char* out, const void* field, size_t width) {
  std::memcpy(out, field, width);
  out[width] = '\0';
}

// Subtracting after the first test avoids the wrap-around that offset + length could suffer. For a
// payload of 80, offset 76 and length 16, only 4 bytes remain and the answer is false.
bool has(std::span<const uint8_t> payload, size_t offset, size_t length) {
  return offset <= payload.size() && length <= payload.size() - offset;
}

}  // namespace

int PPPP_Proto_Recv_ALL(int skt, sockaddr_in* from, uint32_t timeoutMs, uint8_t* type,
                        uint16_t* size, uint8_t* buf, size_t bufSize) {
  return PPPP_Proto_Recv_ALL3(skt, -1, -1, nullptr, from, timeoutMs, type, size, buf, bufSize);
}

// `type` and `size` are set only for a well-formed datagram, which includes the
// PPPP_RECV_BUFFER_SMALL case. There `size` is still the full payload size, larger than what was
// copied, so it must not be used as the length of `buf`.
int PPPP_Proto_Recv_ALL3(int skt1, int skt2, int skt3, int* readSkt, sockaddr_in* from,
                         uint32_t timeoutMs, uint8_t* type, uint16_t* size, uint8_t* buf,
                         size_t bufSize) {
  uint8_t raw[PPPP_RECV_DATAGRAM_SIZE];
  const int n = PPPP_RecvFrom3(skt1, skt2, skt3, readSkt, raw, sizeof(raw), from, timeoutMs);
  if (n == 0) {
    return PPPP_RECV_TIMEOUT;
  }
  if (n < 0) {
    return PPPP_RECV_SOCKET_ERROR;
  }
  Datagram datagram;
  const int rc = parseDatagram(std::span<const uint8_t>(raw, static_cast<size_t>(n)), datagram);
  if (rc != 0) {
    return rc;
  }
  *type = datagram.type;
  *size = datagram.size;
  const size_t copied = std::min(bufSize, datagram.payload.size());
  // Skips memcpy for an empty payload or a zero bufSize, when `buf` may be null.
  if (copied > 0) {
    std::memcpy(buf, datagram.payload.data(), copied);
  }
  return copied < datagram.payload.size() ? PPPP_RECV_BUFFER_SMALL : PPPP_RECV_OK;
}

namespace pppp {

// One to three bytes that start with the right magic give PPPP_RECV_BAD_SIZE, not
// PPPP_RECV_BAD_MAGIC.
int parseDatagram(std::span<const uint8_t> raw, Datagram& out) {
  if (raw.empty() || raw[0] != PPPP_MAGIC) {
    return PPPP_RECV_BAD_MAGIC;
  }
  if (raw.size() < PPPP_HEADER_SIZE) {
    return PPPP_RECV_BAD_SIZE;
  }
  uint8_t type = 0;
  uint16_t size = 0;
  // The result can be ignored, since the magic and the four header bytes were checked above.
  PPPP_Proto_Read_Header(raw.data(), &type, &size);
  // The match must be exact: a size field of 76 needs 80 bytes in all, and trailing bytes are
  // refused as well as missing ones.
  if (raw.size() != PPPP_HEADER_SIZE + size) {
    return PPPP_RECV_BAD_SIZE;
  }
  out.type = type;
  out.size = size;
  out.payload = raw.subspan(PPPP_HEADER_SIZE, size);
  return PPPP_RECV_OK;
}

// Compares the full fixed widths, bytes after the first NUL included, so the arguments must be
// zero-padded buffers of 8 and 64 readable bytes rather than short strings.
bool DeviceId::sameDevice(const char* prefix8, uint32_t otherSn, const char* checkCode64) const {
  return std::memcmp(raw.Prefix, prefix8, sizeof(raw.Prefix)) == 0 &&
         std::memcmp(raw.CheckCode, checkCode64, sizeof(raw.CheckCode)) == 0 && sn == otherSn;
}

// Leaves `out` untouched on failure; on success it holds copies and no longer depends on the
// payload.
bool parseDeviceId(std::span<const uint8_t> payload, size_t offset, DeviceId& out) {
  if (!has(payload, offset, sizeof(st_PPPP_DID))) {
    return false;
  }
  std::memcpy(&out.raw, payload.data() + offset, sizeof(st_PPPP_DID));
  copyText(out.prefix, out.raw.Prefix, sizeof(out.raw.Prefix));
  out.sn = readBE32(out.raw.SN);
  copyText(out.checkCode, out.raw.CheckCode, sizeof(out.raw.CheckCode));
  return true;
}

bool parseDidPayload(std::span<const uint8_t> payload, DidPayload& out) {
  if (!parseDeviceId(payload, 0, out.did)) {
    return false;
  }
  out.nDRWAlgo = payload.size() > sizeof(st_PPPP_DID) ? payload[sizeof(st_PPPP_DID)] : 0;
  return true;
}

// The cast keeps the sign, so a byte of 0xFF comes out as -1.
bool parseResultByte(std::span<const uint8_t> payload, int8_t& out) {
  if (payload.empty()) {
    return false;
  }
  out = static_cast<int8_t>(payload[0]);
  return true;
}

bool parseAddress(std::span<const uint8_t> payload, size_t offset, sockaddr_in& out) {
  if (!has(payload, offset, sizeof(st_PPPP_SockAddr))) {
    return false;
  }
  st_PPPP_SockAddr wire;
  std::memcpy(&wire, payload.data() + offset, sizeof(wire));
  ntohAddr(&wire, &out);
  return true;
}

// Needs 32 bytes. A payload of 16 to 31 bytes fills `first` and still returns false, so outputs
// count only after true.
bool parseHelloTo(std::span<const uint8_t> payload, sockaddr_in& first, sockaddr_in& second) {
  return parseAddress(payload, 0, first) && parseAddress(payload, 16, second);
}

// The layout is the ID in 0..75, NAT type at 76, version in 77..79 and address in 80..95. Testing
// all 96 bytes up front keeps `out` from being half filled.
bool parseDevLgn(std::span<const uint8_t> payload, DevLgnPayload& out) {
  if (!has(payload, 0, 96) || !parseDeviceId(payload, 0, out.did)) {
    return false;
  }
  out.natType = payload[76];
  std::memcpy(out.version, payload.data() + 77, 3);
  return parseAddress(payload, 80, out.localAddr);
}

// Without a test of the whole length, a payload that ends between 76 and 91 bytes sets `did`
// before the address fails.
bool parseP2PReq(std::span<const uint8_t> payload, P2PReqPayload& out) {
  return parseDeviceId(payload, 0, out.did) && parseAddress(payload, 76, out.localAddr);
}

bool parseRSLgn(std::span<const uint8_t> payload, RSLgnPayload& out) {
  if (!has(payload, 0, 84) || !parseDeviceId(payload, 0, out.did)) {
    return false;
  }
  out.value1 = readBE32(payload.data() + 76);
  out.value2 = readBE32(payload.data() + 80);
  return true;
}

bool parseListReqAck(std::span<const uint8_t> payload, ListReqAckPayload& out) {
  if (!has(payload, 0, 4)) {
    return false;
  }
  out.announcedCount = static_cast<int8_t>(payload[0]);
  const int carried = static_cast<int>((payload.size() - 4) / sizeof(st_PPPP_SockAddr));
  // The count is limited by the announcement, by the addresses present and by the array. With 52
  // bytes, (52-4)/16 = 3 are carried, so announcing 5 gives 3, and a count byte of 0xFF reads as
  // -1 and gives 0.
  out.count = std::clamp<int>(out.announcedCount, 0, std::min(carried, PPPP_LIST_MAX_RELAYS));
  for (int i = 0; i < out.count; ++i) {
    // Cannot fail, because count was held to the addresses the payload carries; entries past count
    // are not written.
    parseAddress(payload, 4 + static_cast<size_t>(i) * 16, out.relays[i]);
  }
  return true;
}

// Requires the full 8 bytes although only the first 6 are read.
bool parseRlyPortAck(std::span<const uint8_t> payload, RlyPortAckPayload& out) {
  if (!has(payload, 0, 8)) {
    return false;
  }
  out.magicWord = readBE32(payload.data());
  out.port = readBE16(payload.data() + 4);
  return true;
}

bool parseRlyReq(std::span<const uint8_t> payload, RlyReqPayload& out) {
  if (!has(payload, 0, 96) || !parseDeviceId(payload, 0, out.did) ||
      !parseAddress(payload, 76, out.relay)) {
    return false;
  }
  out.magicWord = readBE32(payload.data() + 92);
  return true;
}

bool parseRlyTo(std::span<const uint8_t> payload, RlyToPayload& out) {
  if (!has(payload, 0, 20) || !parseAddress(payload, 0, out.relay)) {
    return false;
  }
  out.magicWord = readBE32(payload.data() + 16);
  return true;
}

// Here the magic word comes first, which shifts the device ID to offset 4 and puts the role at 80.
bool parseRlyPkt(std::span<const uint8_t> payload, RlyPktPayload& out) {
  if (!has(payload, 0, 84) || !parseDeviceId(payload, 4, out.did)) {
    return false;
  }
  out.magicWord = readBE32(payload.data());
  out.role = payload[80];
  out.nDRWAlgo = payload[81];
  return true;
}

// This layout is not a st_PPPP_DID block: nDRWAlgo and three unread bytes sit between the serial
// number and the check code, which starts at 16, so parseDeviceId cannot be used.
bool parseLanSearchMulticast(std::span<const uint8_t> payload, LanSearchMulticastPayload& out) {
  if (!has(payload, 0, 80)) {
    return false;
  }
  std::memcpy(out.rawPrefix, payload.data(), 8);
  copyText(out.prefix, out.rawPrefix, 8);
  out.sn = readLE32(payload.data() + 8);
  out.nDRWAlgo = payload[12];
  std::memcpy(out.rawCheckCode, payload.data() + 16, 64);
  copyText(out.checkCode, out.rawCheckCode, 64);
  return true;
}

bool parseRlyByteCount(std::span<const uint8_t> payload, uint32_t& count) {
  if (!has(payload, 0, 4)) {
    return false;
  }
  count = readBE32(payload.data());
  return true;
}

// Also returns false when `out` has no room for the terminator: a width of 64 needs an outSize of
// at least 65.
bool parseText(std::span<const uint8_t> payload, size_t width, char* out, size_t outSize) {
  if (!has(payload, 0, width) || outSize <= width) {
    return false;
  }
  copyText(out, payload.data(), width);
  return true;
}

// A payload of just the 4-byte head is accepted and yields empty data.
bool parseDrw(std::span<const uint8_t> payload, DrwPayload& out) {
  if (!has(payload, 0, PPPP_DRW_HEAD_SIZE) ||
      PPPP_DRW_Read_Header(payload.data(), &out.channel, &out.index) != 0) {
    return false;
  }
  out.data = payload.subspan(PPPP_DRW_HEAD_SIZE);
  return true;
}

bool parseDrwAckHead(std::span<const uint8_t> payload, DrwAckHead& out) {
  return has(payload, 0, PPPP_DRW_HEAD_SIZE) &&
         PPPP_DRWAck_Read_Header(payload.data(), &out.channel, &out.count) == 0;
}

// Call this after parseDrwAckHead and before drwAckIndexAt, which does no bounds check of its own.
// A count of 3 needs 4 + 6 = 10 bytes; extra bytes are tolerated.
bool drwAckCarriesIndexes(std::span<const uint8_t> payload, uint16_t count) {
  return has(payload, PPPP_DRW_HEAD_SIZE, static_cast<size_t>(count) * 2);
}

uint16_t drwAckIndexAt(std::span<const uint8_t> payload, size_t i) {
  return readBE16(payload.data() + PPPP_DRW_HEAD_SIZE + 2 * i);
}

// The chunk has its own 8-byte head inside the payload, with the length in bytes 6 and 7. Bytes
// beyond 8 + length are accepted but left out of `data`.
bool parseMgmChunk(std::span<const uint8_t> payload, MgmChunk& out) {
  if (!has(payload, 0, 8) || payload[0] != PPPP_MAGIC) {
    return false;
  }
  const uint16_t length = readBE16(payload.data() + 6);
  if (!has(payload, 8, length)) {
    return false;
  }
  // On the wire valueB comes before valueA, the reverse of their order in MgmChunk.
  out.valueB = payload[1];
  out.valueA = payload[2];
  out.chunkIndex = payload[4];
  out.chunkCount = payload[5];
  out.data = payload.subspan(8, length);
  return true;
}

}  // namespace pppp
