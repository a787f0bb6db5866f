// The DRW receive path fed with any sequence of messages from the peer,
// mixed with idle periods, send steps, writes and reads, in either
// algorithm. After every step the packet lists must be consistent: counts
// and byte totals right, links whole, indexes in order, sizes bounded.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sdk/pppp/PPPP_DRW.h"
#include "sdk/pppp/PPPP_Proto.h"

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void checkList(const st_PPPP_PacketList& list, bool ordered) {
  uint32_t count = 0, bytes = 0;
  const st_PPPP_Packet* previous = nullptr;
  for (const st_PPPP_Packet* p = list.first; p != nullptr; p = p->next) {
    check(p->prev == previous);
    check(p->index >= 0 && p->index < PPPP_INDEX_SPACE);
    check(p->size <= PPPP_DRW_MAX_RECV_DATA);
    if (ordered && previous != nullptr) {
      check(drwOrder(p->index, previous->index) > 0);
    }
    ++count;
    bytes += p->size;
    previous = p;
  }
  check(list.last == previous);
  check(count == list.count && bytes == list.bytes);
}

void checkSession(const st_PPPP_Session& s) {
  for (int ch = 0; ch < PPPP_CHANNELS; ++ch) {
    checkList(s.LL_Write[ch], false);
    checkList(s.LL_ToSend[ch], true);
    checkList(s.LL_Sent[ch], true);
    checkList(s.LL_Recv[ch], true);
    check(s.nAckCount[ch] < PPPP_ACK_QUEUE);
    check(s.nWriteBufSize[ch] <= PPPP_DRW_PACKET_DATA);
    check(s.nReadBufPos[ch] <= s.nReadBufSize[ch] && s.nReadBufSize[ch] <= PPPP_READ_BUF_SIZE);
    check(s.SlidWindowSizeOffSet[ch] <= PPPP_WINDOW_OFFSET_MAX);
    check(s.LL_ToSend[ch].count + s.LL_Sent[ch].count <= DRW_IN_FLIGHT_ORIGIN);
  }
}

// The session's datagrams go to a socket of our own on loopback that nobody reads.
struct Sockets {
  int own = -1, sink = -1;
  sockaddr_in sinkAddr{};
  Sockets() {
    own = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sink = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sinkAddr.sin_family = AF_INET;
    sinkAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sink, reinterpret_cast<sockaddr*>(&sinkAddr), sizeof(sinkAddr));
    socklen_t len = sizeof(sinkAddr);
    getsockname(sink, reinterpret_cast<sockaddr*>(&sinkAddr), &len);
  }
};

// Reads the input a byte or a few at a time; zeros once it runs out.
struct Input {
  const uint8_t* data;
  size_t size, pos = 0;
  bool more() const { return pos < size; }
  uint8_t u8() { return pos < size ? data[pos++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>((u8() << 8) | u8()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sockets sockets;
  static st_PPPP_Session s;
  PPPP_Session_ResetRecord(s);
  s.Skt = sockets.own;
  s.RemoteAddr = sockets.sinkAddr;
  Input in{data, size};
  s.nDRWAlgoRemote = in.u8() & 1;
  s.nSendInterval_ms = DRW_SEND_INTERVAL_ALGO1_MS;
  DrwRecvCounters counters;
  DrwTime now{1000, 10};
  static const uint8_t kTypes[] = {MSG_DRW,       MSG_DRW_ACK, MSG_ALIVE,
                                   MSG_ALIVE_ACK, MSG_CLOSE,   MSG_P2P_RDY};
  uint8_t payload[PPPP_RECV_DATAGRAM_SIZE];
  uint8_t readBuf[4096];
  while (in.more() && !s.bExit_DRW) {
    const uint8_t op = in.u8();
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {  // a message from the peer
        const uint8_t type = (op & 0x80) ? in.u8() : kTypes[(op >> 3) % sizeof(kTypes)];
        const size_t length =
            std::min<size_t>(in.u16() % (PPPP_RECV_DATAGRAM_SIZE - 3), in.size - in.pos);
        std::memcpy(payload, in.data + in.pos, length);
        in.pos += length;
        drwHandleMessage(s, counters, type, {payload, length}, now);
        break;
      }
      case 3:
        if (s.nDRWAlgoRemote != 0) {
          drwPeriodicAlgo1(s, counters, (op & 0x10) ? PPPP_RECV_SOCKET_ERROR : PPPP_RECV_TIMEOUT,
                           now);
        } else {
          drwPeriodicOrigin(s, counters, PPPP_RECV_TIMEOUT);
        }
        break;
      case 4:
        if (s.nDRWAlgoRemote != 0) {
          drwSendStepAlgo1(s, now);
        } else {
          drwSendTurnOrigin(s, now);
        }
        break;
      case 5: {  // the application writes
        const uint8_t ch = in.u8() % PPPP_CHANNELS;
        const uint16_t length = static_cast<uint16_t>(1 + in.u8() * 4);
        drwWriteBlock(s, ch, readBuf, length);
        break;
      }
      case 6: {  // the application reads what is in order
        const uint8_t ch = in.u8() % PPPP_CHANNELS;
        uint32_t copied = 0;
        s.nReadBufPos[ch] = s.nReadBufSize[ch];
        while (PPPP_Session_ReadTurn(s, ch, readBuf, sizeof(readBuf), copied, now.sec) ==
               ReadTurn::Took) {
          check(copied <= sizeof(readBuf));
          copied = 0;
          s.nReadBufPos[ch] = s.nReadBufSize[ch];
        }
        break;
      }
      case 7:  // time passes
        now.ms += in.u8();
        now.sec += in.u8() % 3;
        break;
    }
    checkSession(s);
  }
  return 0;
}
