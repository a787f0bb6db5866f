/*
 * Turns each call into one or more P2P protocol datagrams and hands them to UDP. A typical sender
 * creates a DatagramBuilder on its own stack with the message type, appends the payload fields in
 * wire order and passes the builder to deliver, which checks the destination, has the header
 * completed, sends and logs. Messages that share a layout go through small helpers such as sendDid
 * or sendResult, so their public functions only pick the type, the padding and the zero-address
 * policy. Senders with variable-length input check it before they build, because the builder
 * relies on its callers for size limits. The broadcast search bypasses the builder and writes a
 * bare header itself. The code here keeps no state between calls.
 */
#include "sdk/pppp/PPPP_ProtoSend.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "sdk/pppp/PPPP_Interfaces.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_Udp.h"
#include "sdk/src/PPPP_DebugPrint.h"

using namespace pppp;

namespace {

// Builds one datagram in a zeroed buffer: the header first, the payload
// fields appended in order; the header's size is written on finish.
class DatagramBuilder {
 public:
  explicit DatagramBuilder(uint8_t type) : type_(type) {}

  // The append methods write at len_ and then advance it, so the call order is the byte order on
  // the wire. They do not compare len_ with the buffer size: the caller must keep the whole
  // datagram within PPPP_MAX_PACKET_SIZE, which is why senders with variable-length input test it
  // first. Each method returns the builder itself so that calls can be chained.
  DatagramBuilder& u8(uint8_t v) {
    buf_[len_++] = v;
    return *this;
  }
  DatagramBuilder& be16(uint16_t v) {
    writeBE16(&buf_[len_], v);
    len_ += 2;
    return *this;
  }
  DatagramBuilder& be32(uint32_t v) {
    writeBE32(&buf_[len_], v);
    len_ += 4;
    return *this;
  }
  DatagramBuilder& le32(uint32_t v) {
    writeLE32(&buf_[len_], v);
    len_ += 4;
    return *this;
  }
  // Only moves the length forward. The bytes skipped are already zero because buf_ is zeroed at
  // construction and nothing is written beyond len_ in advance.
  DatagramBuilder& zeros(size_t n) {
    len_ += n;
    return *this;
  }
  // At most width - 1 characters of a text (none for null), NUL-padded to width.
  DatagramBuilder& text(const char* s, size_t width) { return textUpTo(s, width, width - 1); }
  // Copies at most maxChars characters and advances by the full width, so a short or null text
  // leaves the rest of the field zero. maxChars must not exceed width, or the copy would run into
  // the next field. When the two are equal, a text that fills the field has no terminating NUL: 64
  // characters in a width of 64 leave no room for one.
  DatagramBuilder& textUpTo(const char* s, size_t width, size_t maxChars) {
    if (s != nullptr) {
      // strnlen stops at maxChars, so a source without a NUL in its first maxChars bytes is not
      // read further.
      std::memcpy(&buf_[len_], s, strnlen(s, maxChars));
    }
    len_ += width;
    return *this;
  }
  // Converts into a local wire struct and copies that in, so the field may start at any offset in
  // the buffer without regard to the struct's alignment. Each address adds 16 bytes, the figure
  // the size check in PPPP_Proto_Send_ListReqAck depends on.
  DatagramBuilder& addr(const sockaddr_in* a) {
    st_PPPP_SockAddr wire;
    htonAddr(a, &wire);
    std::memcpy(&buf_[len_], &wire, sizeof(wire));
    len_ += sizeof(wire);
    return *this;
  }
  DatagramBuilder& did(const char* prefix, uint32_t sn, const char* checkCode) {
    st_PPPP_DID wire;
    PPPP_DID_Write(&wire, prefix, sn, checkCode);
    std::memcpy(&buf_[len_], &wire, sizeof(wire));
    len_ += sizeof(wire);
    return *this;
  }
  DatagramBuilder& bytes(const uint8_t* data, size_t n) {
    // Senders may pass a null pointer with a length of 0, and memcpy must not be given a null
    // pointer even for zero bytes.
    if (n > 0) {
      std::memcpy(&buf_[len_], data, n);
    }
    len_ += n;
    return *this;
  }
  size_t room() const { return buf_.size() - len_; }

  // Call this after the last field: the header holds the payload size, which is the total length
  // less the header, and is known only then. The returned span points into this builder's own
  // buffer, so the builder must outlive every use of it.
  std::span<const uint8_t> finish() {
    PPPP_Proto_Write_Header(buf_.data(), type_, static_cast<uint16_t>(len_ - PPPP_HEADER_SIZE));
    return {buf_.data(), len_};
  }

 private:
  uint8_t type_;
  // The zero fill is part of the wire format: padding, unused text space and null texts are sent
  // as these untouched bytes.
  std::array<uint8_t, PPPP_MAX_PACKET_SIZE> buf_{};
  // Starts past the header, leaving its space free until finish fills it in.
  size_t len_ = PPPP_HEADER_SIZE;
};

enum class Zero { Send, Refuse };

// The common last step of the senders that use a builder. The destination is dereferenced for the
// check and for the log, so it must not be null. The name serves the log only; the type on the
// wire comes from the builder. The result of PPPP_SendTo is returned unchanged.
int deliver(const char* name, int skt, const sockaddr_in* to, DatagramBuilder& datagram,
            Zero zero = Zero::Send) {
  if (zero == Zero::Refuse && to->sin_addr.s_addr == htonl(INADDR_ANY)) {
    PPPP_DebugPrint(1, "%s to 0.0.0.0 refused", name);
    return -1;
  }
  // The builder belongs to the caller and stays alive through the send, which keeps this view
  // valid.
  const std::span<const uint8_t> bytes = datagram.finish();
  const int rc = PPPP_SendTo(bytes.data(), bytes.size(), skt, to);
  PPPP_DebugPrint(1, "%s to %08x:%u -> %d", name, ntohl(to->sin_addr.s_addr), ntohs(to->sin_port),
                  rc);
  return rc;
}

// With no fields appended, the length is still the header size and finish writes a payload size of
// 0.
int sendEmpty(const char* name, uint8_t type, int skt, const sockaddr_in* to,
              Zero zero = Zero::Send) {
  DatagramBuilder d(type);
  return deliver(name, skt, to, d, zero);
}

// Here size is the whole payload including the value byte, so it must be at least 1, or size - 1
// would wrap around. A size of 4 gives the value followed by three zero bytes.
int sendResult(const char* name, uint8_t type, size_t size, int skt, const sockaddr_in* to,
               uint8_t value) {
  DatagramBuilder d(type);
  d.u8(value).zeros(size - 1);
  return deliver(name, skt, to, d);
}

// The payload is the device ID, optionally followed by zero padding. The zero-address policy has
// no default here, so each caller has to state it.
int sendDid(const char* name, uint8_t type, int skt, const sockaddr_in* to, const char* prefix,
            uint32_t sn, const char* checkCode, Zero zero, size_t trailingZeros = 0) {
  DatagramBuilder d(type);
  d.did(prefix, sn, checkCode).zeros(trailingZeros);
  return deliver(name, skt, to, d, zero);
}

// The 88-byte form: the device ID, the algorithm byte, 11 zero bytes.
int sendDidAlgo(const char* name, uint8_t type, int skt, const sockaddr_in* to, const char* prefix,
                uint32_t sn, const char* checkCode, uint8_t nDRWAlgo, Zero zero) {
  DatagramBuilder d(type);
  d.did(prefix, sn, checkCode).u8(nDRWAlgo).zeros(11);
  return deliver(name, skt, to, d, zero);
}

// Shared by both login forms, which differ in their type and in trailingZeros: 0 for the plain
// form, 4 for the CRC form. The NAT type and the three version numbers take one byte each, between
// the device ID and the local address.
int sendDevLgn(const char* name, uint8_t type, size_t trailingZeros, int skt, const sockaddr_in* to,
               const char* prefix, uint32_t sn, const char* checkCode, uint8_t natType,
               uint8_t major, uint8_t minor, uint8_t patch, const sockaddr_in* localAddr) {
  DatagramBuilder d(type);
  d.did(prefix, sn, checkCode)
      .u8(natType)
      .u8(major)
      .u8(minor)
      .u8(patch)
      .addr(localAddr)
      .zeros(trailingZeros);
  return deliver(name, skt, to, d);
}

}  // namespace

int PPPP_Proto_Send_Hello(int skt, const sockaddr_in* to) {
  return sendEmpty("MSG_HELLO", MSG_HELLO, skt, to, Zero::Refuse);
}
int PPPP_Proto_Send_RlyHello(int skt, const sockaddr_in* to) {
  return sendEmpty("MSG_RLY_HELLO", MSG_RLY_HELLO, skt, to, Zero::Refuse);
}
int PPPP_Proto_Send_RlyHelloAck(int skt, const sockaddr_in* to) {
  return sendEmpty("MSG_RLY_HELLO_ACK", MSG_RLY_HELLO_ACK, skt, to);
}
int PPPP_Proto_Send_RlyPort(int skt, const sockaddr_in* to) {
  return sendEmpty("MSG_RLY_PORT", MSG_RLY_PORT, skt, to);
}
int PPPP_Proto_Send_ListReq(int skt, const sockaddr_in* to) {
  return sendEmpty("MSG_LIST_REQ", MSG_LIST_REQ, skt, to);
}
int PPPP_Proto_Send_Alive(int skt, const sockaddr_in* to) {
  return sendEmpty("MSG_ALIVE", MSG_ALIVE, skt, to);
}
int PPPP_Proto_Send_AliveAck(int skt, const sockaddr_in* to) {
  return sendEmpty("MSG_ALIVE_ACK", MSG_ALIVE_ACK, skt, to);
}
int PPPP_Proto_Send_Close(int skt, const sockaddr_in* to) {
  return sendEmpty("MSG_CLOSE", MSG_CLOSE, skt, to);
}
int PPPP_Proto_Send_SDevRun(int skt, const sockaddr_in* to) {
  return sendEmpty("MSG_SDEV_RUN", MSG_SDEV_RUN, skt, to);
}
int PPPP_Proto_Send_HelloToAck(int skt, const sockaddr_in* to) {
  return sendEmpty("MSG_HELLO_TO_ACK", MSG_HELLO_TO_ACK, skt, to);
}
int PPPP_Proto_Send_MgmDumpLoginDid(int skt, const sockaddr_in* to) {
  return sendEmpty("MSG_MGM_DUMP_LOGIN_DID", MSG_MGM_DUMP_LOGIN_DID, skt, to);
}
int PPPP_Proto_Send_MgmDumpLoginDidDetail(int skt, const sockaddr_in* to) {
  return sendEmpty("MSG_MGM_DUMP_LOGIN_DID_DETAIL", MSG_MGM_DUMP_LOGIN_DID_DETAIL, skt, to);
}

int PPPP_Proto_Send_HelloAck(int skt, const sockaddr_in* to, const sockaddr_in* addr) {
  DatagramBuilder d(MSG_HELLO_ACK);
  d.addr(addr);
  return deliver("MSG_HELLO_ACK", skt, to, d, Zero::Refuse);
}
int PPPP_Proto_Send_PunchTo(int skt, const sockaddr_in* to, const sockaddr_in* addr) {
  DatagramBuilder d(MSG_PUNCH_TO);
  d.addr(addr);
  return deliver("MSG_PUNCH_TO", skt, to, d);
}
int PPPP_Proto_Send_SDevLgnAck(int skt, const sockaddr_in* to, const sockaddr_in* addr) {
  DatagramBuilder d(MSG_SDEV_LGN_ACK);
  d.addr(addr);
  return deliver("MSG_SDEV_LGN_ACK", skt, to, d);
}
int PPPP_Proto_Send_SDevLgnAckCrc(int skt, const sockaddr_in* to, const sockaddr_in* addr) {
  DatagramBuilder d(MSG_SDEV_LGN_ACK_CRC);
  // Same layout as MSG_SDEV_LGN_ACK, with four zero bytes after the address.
  d.addr(addr).zeros(4);
  return deliver("MSG_SDEV_LGN_ACK_CRC", skt, to, d);
}
int PPPP_Proto_Send_HelloTo(int skt, const sockaddr_in* to, const sockaddr_in* first,
                            const sockaddr_in* second) {
  DatagramBuilder d(MSG_HELLO_TO);
  d.addr(first).addr(second);
  return deliver("MSG_HELLO_TO", skt, to, d);
}

// The cast keeps the bit pattern of a negative result: -1 goes out as 0xFF, and a receiver that
// reads the byte as signed gets -1 back. The other result senders do the same.
int PPPP_Proto_Send_DevLgnAck(int skt, const sockaddr_in* to, int8_t result) {
  return sendResult("MSG_DEV_LGN_ACK", MSG_DEV_LGN_ACK, 4, skt, to, static_cast<uint8_t>(result));
}
int PPPP_Proto_Send_DevLgnAckCrc(int skt, const sockaddr_in* to, int8_t result) {
  return sendResult("MSG_DEV_LGN_ACK_CRC", MSG_DEV_LGN_ACK_CRC, 8, skt, to,
                    static_cast<uint8_t>(result));
}
int PPPP_Proto_Send_P2PReqAck(int skt, const sockaddr_in* to, int8_t result) {
  return sendResult("MSG_P2P_REQ_ACK", MSG_P2P_REQ_ACK, 4, skt, to, static_cast<uint8_t>(result));
}
int PPPP_Proto_Send_RSLgnAck(int skt, const sockaddr_in* to, int8_t result) {
  return sendResult("MSG_RS_LGN_ACK", MSG_RS_LGN_ACK, 4, skt, to, static_cast<uint8_t>(result));
}
int PPPP_Proto_Send_RlyReqAck(int skt, const sockaddr_in* to, int8_t result) {
  return sendResult("MSG_RLY_REQ_ACK", MSG_RLY_REQ_ACK, 4, skt, to, static_cast<uint8_t>(result));
}
int PPPP_Proto_Send_MgmLogControl(int skt, const sockaddr_in* to, uint8_t value) {
  return sendResult("MSG_MGM_LOG_CONTROL", MSG_MGM_LOG_CONTROL, 4, skt, to, value);
}

int PPPP_Proto_Send_DevLgn(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                           const char* checkCode, uint8_t natType, uint8_t versionMajor,
                           uint8_t versionMinor, uint8_t versionPatch,
                           const sockaddr_in* localAddr) {
  return sendDevLgn("MSG_DEV_LGN", MSG_DEV_LGN, 0, skt, to, prefix, sn, checkCode, natType,
                    versionMajor, versionMinor, versionPatch, localAddr);
}
int PPPP_Proto_Send_DevLgnCrc(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                              const char* checkCode, uint8_t natType, uint8_t versionMajor,
                              uint8_t versionMinor, uint8_t versionPatch,
                              const sockaddr_in* localAddr) {
  return sendDevLgn("MSG_DEV_LGN_CRC", MSG_DEV_LGN_CRC, 4, skt, to, prefix, sn, checkCode, natType,
                    versionMajor, versionMinor, versionPatch, localAddr);
}
int PPPP_Proto_Send_P2PReq(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                           const char* checkCode, const sockaddr_in* localAddr) {
  DatagramBuilder d(MSG_P2P_REQ);
  d.did(prefix, sn, checkCode).addr(localAddr);
  return deliver("MSG_P2P_REQ", skt, to, d, Zero::Refuse);
}
int PPPP_Proto_Send_RSLgn(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                          const char* checkCode, uint32_t value1, uint32_t value2) {
  DatagramBuilder d(MSG_RS_LGN);
  d.did(prefix, sn, checkCode).be32(value1).be32(value2);
  return deliver("MSG_RS_LGN", skt, to, d);
}
int PPPP_Proto_Send_RlyReq(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                           const char* checkCode, const sockaddr_in* relay, uint32_t magicWord) {
  DatagramBuilder d(MSG_RLY_REQ);
  d.did(prefix, sn, checkCode).addr(relay).be32(magicWord);
  return deliver("MSG_RLY_REQ", skt, to, d, Zero::Refuse);
}
int PPPP_Proto_Send_RlyTo(int skt, const sockaddr_in* to, const sockaddr_in* relay,
                          uint32_t magicWord) {
  DatagramBuilder d(MSG_RLY_TO);
  d.addr(relay).be32(magicWord);
  return deliver("MSG_RLY_TO", skt, to, d);
}
int PPPP_Proto_Send_RlyPortAck(int skt, const sockaddr_in* to, uint32_t magicWord, uint16_t port) {
  DatagramBuilder d(MSG_RLY_PORT_ACK);
  // Four bytes of magic word, two of port and two of padding make an 8-byte payload.
  d.be32(magicWord).be16(port).zeros(2);
  return deliver("MSG_RLY_PORT_ACK", skt, to, d);
}
int PPPP_Proto_Send_RlyByteCount(int skt, const sockaddr_in* to, uint32_t count) {
  DatagramBuilder d(MSG_RLY_BYTE_COUNT);
  d.be32(count);
  return deliver("MSG_RLY_BYTE_COUNT", skt, to, d);
}
int PPPP_Proto_Send_RlyPkt(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                           const char* checkCode, uint8_t role, uint32_t magicWord,
                           uint8_t nDRWAlgo) {
  DatagramBuilder d(MSG_RLY_PKT);
  // The wire order differs from the parameter order: the magic word comes before the device ID,
  // while the role and the algorithm byte follow it.
  d.be32(magicWord).did(prefix, sn, checkCode).u8(role).u8(nDRWAlgo).zeros(2);
  return deliver("MSG_RLY_PKT", skt, to, d, Zero::Refuse);
}

int PPPP_Proto_Send_PunchPkt(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                             const char* checkCode) {
  return sendDid("MSG_PUNCH_PKT", MSG_PUNCH_PKT, skt, to, prefix, sn, checkCode, Zero::Refuse);
}
int PPPP_Proto_Send_P2PRdy(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                           const char* checkCode) {
  return sendDid("MSG_P2P_RDY", MSG_P2P_RDY, skt, to, prefix, sn, checkCode, Zero::Refuse);
}
int PPPP_Proto_Send_ListReq1(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                             const char* checkCode) {
  return sendDid("MSG_LIST_REQ1", MSG_LIST_REQ1, skt, to, prefix, sn, checkCode, Zero::Refuse);
}
int PPPP_Proto_Send_RlyRdy(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                           const char* checkCode) {
  return sendDid("MSG_RLY_RDY", MSG_RLY_RDY, skt, to, prefix, sn, checkCode, Zero::Send);
}
int PPPP_Proto_Send_SDevLgn(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                            const char* checkCode) {
  return sendDid("MSG_SDEV_LGN", MSG_SDEV_LGN, skt, to, prefix, sn, checkCode, Zero::Send);
}
int PPPP_Proto_Send_SDevLgnCrc(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                               const char* checkCode) {
  return sendDid("MSG_SDEV_LGN_CRC", MSG_SDEV_LGN_CRC, skt, to, prefix, sn, checkCode, Zero::Send,
                 4);
}
int PPPP_Proto_Send_MgmDumpLoginDid1(int skt, const sockaddr_in* to, const char* prefix,
                                     uint32_t sn, const char* checkCode) {
  return sendDid("MSG_MGM_DUMP_LOGIN_DID_1", MSG_MGM_DUMP_LOGIN_DID_1, skt, to, prefix, sn,
                 checkCode, Zero::Send);
}

// Uses the same message type and log name as PPPP_Proto_Send_PunchPkt, so the two forms differ on
// the wire by the 12 bytes after the device ID and the payload size in the header. The P2PRdy1 and
// RlyRdy1 senders relate to their short forms in the same way, while the DMcast form has a type of
// its own.
int PPPP_Proto_Send_PunchPkt1(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                              const char* checkCode, uint8_t nDRWAlgo) {
  return sendDidAlgo("MSG_PUNCH_PKT", MSG_PUNCH_PKT, skt, to, prefix, sn, checkCode, nDRWAlgo,
                     Zero::Refuse);
}
int PPPP_Proto_Send_PunchPktDMcast(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                                   const char* checkCode, uint8_t nDRWAlgo) {
  return sendDidAlgo("MSG_PUNCH_PKT_DMCAST", MSG_PUNCH_PKT_DMCAST, skt, to, prefix, sn, checkCode,
                     nDRWAlgo, Zero::Refuse);
}
int PPPP_Proto_Send_P2PRdy1(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                            const char* checkCode, uint8_t nDRWAlgo) {
  return sendDidAlgo("MSG_P2P_RDY", MSG_P2P_RDY, skt, to, prefix, sn, checkCode, nDRWAlgo,
                     Zero::Refuse);
}
int PPPP_Proto_Send_RlyRdy1(int skt, const sockaddr_in* to, const char* prefix, uint32_t sn,
                            const char* checkCode, uint8_t nDRWAlgo) {
  return sendDidAlgo("MSG_RLY_RDY", MSG_RLY_RDY, skt, to, prefix, sn, checkCode, nDRWAlgo,
                     Zero::Send);
}

int PPPP_Proto_Send_LanSearchMulticast(int skt, const sockaddr_in* to, const char* prefix,
                                       uint32_t sn, const char* checkCode, uint8_t nDRWAlgo) {
  DatagramBuilder d(MSG_LAN_SEARCH_MULTICAST);
  // This payload is laid out field by field instead of through did(), and sn is little-endian,
  // unlike the values other senders append with be32. The fields add up to 8 + 4 + 1 + 3 + 64 = 80
  // bytes. The prefix is cut to 7 characters and the check code to 63, so both keep a terminating
  // NUL.
  d.text(prefix, 8).le32(sn).u8(nDRWAlgo).zeros(3).text(checkCode, 64);
  return deliver("MSG_LAN_SEARCH_MULTICAST", skt, to, d);
}

int PPPP_Proto_Send_ListReqAck(int skt, const sockaddr_in* to, int count,
                               const sockaddr_in* relays) {
  // Negative counts must be rejected before the cast to size_t below, which would turn them into
  // huge values. A count of 0 is valid, even with a null array, and sends an empty list.
  if (count < 0 || (count > 0 && relays == nullptr)) {
    return -1;
  }
  // The 8 stands for the header plus the count byte and its three padding bytes; each relay adds
  // 16, so three relays make 56 bytes. This test keeps the loop below inside the builder's buffer.
  // It also guards the one-byte count, as long as PPPP_MAX_PACKET_SIZE stays below 8 + 16 * 256 =
  // 4104.
  if (8 + 16 * static_cast<size_t>(count) > PPPP_MAX_PACKET_SIZE) {
    PPPP_DebugPrint(1, "[Error!!] Send Packet Size large than PPPP_MAX_PACKET_SIZE");
    return -2;
  }
  DatagramBuilder d(MSG_LIST_REQ_ACK);
  d.u8(static_cast<uint8_t>(count)).zeros(3);
  for (int i = 0; i < count; ++i) {
    d.addr(&relays[i]);
  }
  return deliver("MSG_LIST_REQ_ACK", skt, to, d);
}

int PPPP_Proto_Send_QueryDid(int skt, const sockaddr_in* to, const char* text) {
  DatagramBuilder d(MSG_QUERY_DID);
  // A text of 64 characters or more fills the field with no NUL, so a receiver has to limit its
  // read to 64 bytes.
  d.textUpTo(text, 64, 64);
  return deliver("MSG_QUERY_DID", skt, to, d);
}
int PPPP_Proto_Send_QueryDidAck(int skt, const sockaddr_in* to, const char* text) {
  DatagramBuilder d(MSG_QUERY_DID_ACK);
  d.textUpTo(text, 64, 64);
  return deliver("MSG_QUERY_DID_ACK", skt, to, d);
}
int PPPP_Proto_Send_MgmDumpSDevList(int skt, const sockaddr_in* to, const char* text,
                                    uint8_t value) {
  DatagramBuilder d(MSG_MGM_DUMP_SDEV_LIST);
  // The value byte always sits at payload offset 15. After a text of 15 characters it follows
  // directly, with no NUL between them.
  d.textUpTo(text, 15, 15).u8(value);
  return deliver("MSG_MGM_DUMP_SDEV_LIST", skt, to, d);
}

int PPPP_Proto_Send_DRW(int skt, const sockaddr_in* to, uint8_t channel, uint16_t index,
                        const uint8_t* data, size_t length) {
  // Checked before building, since bytes() would copy any length it is given. An empty message is
  // allowed, with or without a data pointer, and sends just the four-byte DRW head.
  if (length > PPPP_DRW_MAX_SEND_DATA || (length > 0 && data == nullptr)) {
    return -1;
  }
  DatagramBuilder d(MSG_DRW);
  d.u8(PPPP_DRW_HEAD_MAGIC).u8(channel).be16(index).bytes(data, length);
  return deliver("MSG_DRW", skt, to, d);
}

int PPPP_Proto_Send_DRWAck(int skt, const sockaddr_in* to, uint8_t channel, const uint16_t* indexes,
                           size_t count) {
  if (count > PPPP_DRW_ACK_MAX_SEND_COUNT || (count > 0 && indexes == nullptr)) {
    return -1;
  }
  DatagramBuilder d(MSG_DRW_ACK);
  // The number of indexes takes the place that the packet index has in MSG_DRW. Acknowledging 5
  // and 6 gives, after the magic and channel bytes, 00 02 00 05 00 06.
  d.u8(PPPP_DRW_HEAD_MAGIC).u8(channel).be16(static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) {
    d.be16(indexes[i]);
  }
  return deliver("MSG_DRW_ACK", skt, to, d);
}

int PPPP_Proto_Send_MgmRemoteManagement(int skt, const sockaddr_in* to, uint8_t valueA,
                                        uint8_t valueB, const uint8_t* data, size_t length) {
  // Rounds up, and an empty message still takes one chunk. With 1268 data bytes per chunk, 3000
  // bytes give (3000 + 1267) / 1268 = 3 chunks.
  const size_t chunks = length == 0 ? 1 : (length + PPPP_MGM_CHUNK_DATA - 1) / PPPP_MGM_CHUNK_DATA;
  // The chunk number and the chunk count each travel in one byte, so 255 chunks, or 323340 data
  // bytes, is the most one message can hold.
  if (chunks > 255 || (length > 0 && data == nullptr)) {
    return -1;
  }
  int total = 0;
  for (size_t i = 0; i < chunks; ++i) {
    const size_t offset = i * PPPP_MGM_CHUNK_DATA;
    // Full chunks except for the remainder in the last one: 3000 bytes split into 1268, 1268 and
    // 464. The inner min keeps the unsigned subtraction from wrapping below zero.
    const size_t chunkLength = std::min(PPPP_MGM_CHUNK_DATA, length - std::min(length, offset));
    // A fresh builder for each chunk restarts the length and gives a zeroed buffer again.
    DatagramBuilder d(MSG_MGM_REMOTE_MANAGEMENT);
    // valueB goes before valueA on the wire, the reverse of the parameter order.
    d.u8(PPPP_MAGIC)
        .u8(valueB)
        .u8(valueA)
        .u8(0)
        .u8(static_cast<uint8_t>(i))
        .u8(static_cast<uint8_t>(chunks));
    d.be16(static_cast<uint16_t>(chunkLength))
        .bytes(chunkLength > 0 ? data + offset : nullptr, chunkLength);
    const int rc = deliver("MSG_MGM_REMOTE_MANAGEMENT", skt, to, d);
    // Stops at the first failure. Chunks already sent are not taken back, and the caller gets the
    // error without learning how many went out.
    if (rc < 0) {
      return rc;
    }
    // Counts the bytes of whole datagrams, so the total exceeds length by the header and the
    // 8-byte chunk head of every chunk.
    total += rc;
  }
  return total;
}

int PPPP_Proto_Send_LanSearchBroadcast(int skt, uint16_t port) {
  uint8_t datagram[PPPP_HEADER_SIZE];
  PPPP_Proto_Write_Header(datagram, MSG_LAN_SEARCH, 0);
  // Keep this ahead of the broadcast, which receives no interface list as an argument.
  PPPP_GetInterfaces();
  return PPPP_BroadcastToInterfaces(datagram, sizeof(datagram), skt, port);
}

int PPPP_Proto_Send_LanSearchUnicast(int skt, uint16_t port, const char* ipText) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // inet_pton returns 1 only for a valid dotted IPv4 address; host names and malformed text give 0
  // and end here with -1. It stores the address in network byte order, so no further conversion is
  // needed. The null test has to come first, as inet_pton would read the text.
  if (ipText == nullptr || inet_pton(AF_INET, ipText, &to.sin_addr) != 1) {
    return -1;
  }
  DatagramBuilder d(MSG_LAN_SEARCH);
  return deliver("MSG_LAN_SEARCH", skt, &to, d);
}
