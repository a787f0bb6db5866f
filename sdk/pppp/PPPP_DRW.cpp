/*
 * Carries channel data over UDP with indexes, acknowledgements and resends, using one receive and
 * one send thread per session. Written data goes from WriteBuf to LL_Write, then LL_ToSend, and
 * after sending waits in LL_Sent until it is acknowledged or moved back as lost; arriving data is
 * queued in LL_Recv and its readers are woken. Both loops change the session under gSessionMutex
 * and run until bExit_DRW is set. Two algorithms share the lists but differ in window, pacing and
 * resend rules, and PPPP_Session_StartDRW must prepare the session before either thread starts.
 */
#include "sdk/pppp/PPPP_DRW.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "sdk/pppp/PPPP_Clock.h"
#include "sdk/pppp/PPPP_Errors.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_ProtoSend.h"

using namespace pppp;

namespace {

constexpr uint32_t kAllChannels = (1u << PPPP_CHANNELS) - 1;

// Like the two below, keeps the reason for the end apart from bExit_DRW, which makes both loops
// leave at their next test.
void markClosedRemote(st_PPPP_Session& s) {
  s.bClosed_Remote = 1;
  s.bExit_DRW = 1;
}

void markNoMemory(st_PPPP_Session& s) {
  s.bClosed_NoMemory = 1;
  s.bExit_DRW = 1;
}

void markTimedOut(st_PPPP_Session& s) {
  s.bClosed_Timeout = 1;
  s.bExit_DRW = 1;
}

void sendPacket(st_PPPP_Session& s, uint8_t ch, const st_PPPP_Packet* p) {
  PPPP_Proto_Send_DRW(s.Skt, &s.RemoteAddr, ch, static_cast<uint16_t>(p->index), p->data, p->size);
}

// Writes out whatever WriteBuf holds as one packet; false when no packet could be made.
bool flushWriteBuf(st_PPPP_Session& s, uint8_t ch) {
  // An empty buffer must not become a packet: handleDrw leaves packets without data
  // unacknowledged, so a peer working the same way would have it resent without end.
  if (s.nWriteBufSize[ch] == 0) {
    return true;
  }
  if (drwWriteBlock(s, ch, s.WriteBuf[ch], s.nWriteBufSize[ch]) < 0) {
    markNoMemory(s);
    return false;
  }
  s.nWriteBufSize[ch] = 0;
  return true;
}

// Takes packets from LL_Write while fewer than `limit` are queued or in flight.
void takeWritten(st_PPPP_Session& s, uint8_t ch, uint32_t limit) {
  while (s.LL_ToSend[ch].count + s.LL_Sent[ch].count < limit && s.LL_Write[ch].first != nullptr) {
    LL_Put(&s.LL_ToSend[ch], LL_RemoveAt(&s.LL_Write[ch], 0));
  }
}

// Moves packets from the front of LL_Sent back to LL_ToSend: after each move
// the budget drops by 1 when the moved index is one more than the new first
// one, otherwise it is halved. Returns the packets moved.
int resendFromFront(st_PPPP_Session& s, uint8_t ch, int budget) {
  int moved = 0;
  // With 5, 6 and 7 at the front and a budget of 3, moving 5 halves the budget to 1 and moving 6
  // halves it to 0, so two packets go back and 7 stays.
  while (budget > 0 && s.LL_Sent[ch].first != nullptr) {
    st_PPPP_Packet* p = LL_RemoveAt(&s.LL_Sent[ch], 0);
    const int32_t index = p->index;
    LL_Put(&s.LL_ToSend[ch], p);
    ++moved;
    if (s.LL_Sent[ch].first == nullptr) {
      break;
    }
    if (index == ((s.LL_Sent[ch].first->index + 1) & 0xFFFF)) {
      budget -= 1;
    } else {
      budget /= 2;
    }
  }
  return moved;
}

// Algorithm 1 learns its send period from the quickest acknowledgement.
void learnInterval(st_PPPP_Session& s, const st_PPPP_Packet* p, DrwTime now) {
  // After a second send nobody can tell which copy the acknowledgement answers, so the time
  // measured would be meaningless.
  if (p->sendTime == PPPP_SENT_MORE_THAN_ONCE) {
    return;
  }
  // Sent at 1000 and acknowledged at 1004 gives 5; the added 1 keeps the period above zero. The
  // period is only ever lowered here.
  const uint32_t elapsed = now.ms - p->sendTime + 1;
  if (elapsed < static_cast<uint32_t>(s.nSendInterval_ms)) {
    s.nSendInterval_ms = static_cast<int32_t>(elapsed);
  }
}

void acknowledge(st_PPPP_Session& s, uint8_t ch, uint16_t k, bool algo1, DrwTime now) {
  // The packet may already be back in LL_ToSend when a late acknowledgement arrives; removing it
  // there saves a needless resend. A repeated acknowledgement finds nothing to remove in either
  // list.
  for (st_PPPP_PacketList* list : {&s.LL_Sent[ch], &s.LL_ToSend[ch]}) {
    if (st_PPPP_Packet* p = LL_Remove(list, k)) {
      if (algo1) {
        learnInterval(s, p, now);
      }
      LL_FreePacket(p);
    }
  }
  // Everything sent before an acknowledged packet is presumed lost.
  while (s.LL_Sent[ch].first != nullptr && drwOrder(k, s.LL_Sent[ch].first->index) >= 0) {
    LL_Put(&s.LL_ToSend[ch], LL_RemoveAt(&s.LL_Sent[ch], 0));
    if (algo1 && s.SlidWindowSizeOffSet[ch] > 0) {
      --s.SlidWindowSizeOffSet[ch];
    }
  }
}

uint32_t handleDrw(st_PPPP_Session& s, std::span<const uint8_t> payload, bool algo1) {
  DrwPayload drw;
  if (!parseDrw(payload, drw)) {
    ++s.drops.nMalformed;
    return 0;
  }
  // The channel comes from the network and indexes the session's arrays below, so it has to be
  // checked first.
  if (drw.channel >= PPPP_CHANNELS) {
    markClosedRemote(s);
    return 0;
  }
  const uint8_t ch = drw.channel;
  // Even over the limit, the packet the reader needs next is let in; refusing it would leave a
  // full list that could never drain.
  const bool roomInList =
      s.LL_Recv[ch].bytes <= PPPP_RECV_LIST_LIMIT || drwOrder(drw.index, s.nReadIndex[ch]) < 1;
  if (drw.data.empty() || !roomInList || s.nAckCount[ch] >= PPPP_ACK_QUEUE) {
    ++s.drops.nUnacked;  // the sender sends it again
    return 0;
  }
  // Noted before the already-read test, because a repeat can mean that the earlier acknowledgement
  // was lost and the sender is still waiting for one.
  s.AckIndex[ch][s.nAckCount[ch]++] = drw.index;
  // Smaller batches are not held back for long: the next send turn flushes them.
  if (s.nAckCount[ch] == (algo1 ? DRW_ACK_BATCH_ALGO1 : DRW_ACK_BATCH_ORIGIN)) {
    drwFlushAcks(s, ch);
  }
  if (drwOrder(s.nReadIndex[ch], drw.index) >= 1) {
    return 0;  // already read: acknowledged again, not kept
  }
  st_PPPP_Packet* p = LL_NewPacket(drw.index, drw.data.data(),
                                   static_cast<uint32_t>(drw.data.size()), s.allocatePacket);
  if (p == nullptr) {
    markNoMemory(s);
    return 0;
  }
  return LL_Put(&s.LL_Recv[ch], p) == 1 ? 1u << ch : 0;
}

void handleDrwAck(st_PPPP_Session& s, std::span<const uint8_t> payload, bool algo1, DrwTime now) {
  DrwAckHead head;
  if (!parseDrwAckHead(payload, head)) {
    ++s.drops.nMalformed;
    return;
  }
  if (head.channel >= PPPP_CHANNELS || head.count >= PPPP_ACK_QUEUE) {
    markClosedRemote(s);
    return;
  }
  // The announced count must fit the payload before any index is read from it.
  if (!drwAckCarriesIndexes(payload, head.count)) {
    ++s.drops.nMalformed;
    return;
  }
  const uint8_t ch = head.channel;
  uint16_t& offset = s.SlidWindowSizeOffSet[ch];
  // A well-filled acknowledgement widens the first algorithm's window by 1.2.
  if (!algo1 && head.count * 10u > (offset + 10u) * 7u) {
    offset =
        static_cast<uint16_t>(std::min<uint32_t>(offset * 12u / 10u + 1u, PPPP_WINDOW_OFFSET_MAX));
  }
  for (size_t i = 0; i < head.count; ++i) {
    acknowledge(s, ch, drwAckIndexAt(payload, i), algo1, now);
  }
}

// Receives one datagram from the peer within `waitMs`. Datagrams from other
// addresses and malformed ones are dropped without restarting the wait, so
// that they can neither postpone the time-out count nor stand in for the peer.
int receiveFromPeer(st_PPPP_Session& s, int skt, const sockaddr_in& peer, uint32_t waitMs,
                    uint8_t& type, uint16_t& size, uint8_t* buf, size_t bufSize) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  uint32_t remaining = waitMs;
  for (;;) {
    sockaddr_in from{};
    const int rc = PPPP_Proto_Recv_ALL(skt, &from, remaining, &type, &size, buf, bufSize);
    if (rc == PPPP_RECV_TIMEOUT || rc == PPPP_RECV_SOCKET_ERROR) {
      return rc;
    }
    if (rc == PPPP_RECV_OK && sameEndpoint(from, peer)) {
      return rc;
    }
    if (rc == PPPP_RECV_OK) {
      ++s.drops.nForeign;
    } else {
      ++s.drops.nMalformed;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      return PPPP_RECV_TIMEOUT;
    }
    // Rounded up, since rounding down could give waits of 0 ms and a busy loop just before the
    // deadline.
    remaining =
        static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
  }
}

// When the session ends, readers on every channel are woken, not just those with new data, so that
// none sleeps on.
void wakeOnExit(st_PPPP_Session& s, uint32_t& wake) {
  if (s.bExit_DRW) {
    wake = kAllChannels;
  }
}

void receiveLoop(int handle, bool algo1) {
  st_PPPP_Session& s = gSession[handle];
  int skt;
  sockaddr_in peer;
  {
    // Copied once: a later change of the session's socket or address does not reach this loop.
    std::lock_guard lock(gSessionMutex);
    skt = s.Skt;
    peer = s.RemoteAddr;
  }
  const uint32_t waitMs = algo1 ? DRW_RECV_WAIT_ALGO1_MS : DRW_RECV_WAIT_ORIGIN_MS;
  DrwRecvCounters counters;
  uint8_t buf[1600];
  while (!s.bExit_DRW) {
    uint8_t type = 0;
    uint16_t size = 0;
    const int rc = receiveFromPeer(s, skt, peer, waitMs, type, size, buf, sizeof(buf));
    uint32_t wake = 0;
    {
      std::lock_guard lock(gSessionMutex);
      const DrwTime now = drwTimeNow();
      // The receive thread shares the sending in algorithm 1, so packets keep leaving on time even
      // when the send thread wakes late.
      if (algo1 && drwSendStepDue(s, now)) {
        drwSendStepAlgo1(s, now);
      }
      if (rc == PPPP_RECV_OK) {
        wake = drwHandleMessage(s, counters, type, {buf, size}, now);
      }
      // Runs after the message is handled, so that an answer just received clears nAlive before
      // the time-out is tested.
      if (algo1) {
        drwPeriodicAlgo1(s, counters, rc, now);
      } else {
        drwPeriodicOrigin(s, counters, rc);
      }
      wakeOnExit(s, wake);
    }
    // Done after the lock is released, so a woken reader does not run straight into it.
    PPPP_Session_WakeReaders(s, wake);
  }
}

void sleepMs(int32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 1)));
}

}  // namespace

DrwTime drwTimeNow() {
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  DrwTime t;
  t.ms = PPPP_TickMs();
  t.sec = static_cast<int32_t>(ns / 1000000000) + 1;
  return t;
}

int drwWriteBlock(st_PPPP_Session& s, uint8_t ch, const uint8_t* data, uint32_t length) {
  st_PPPP_Packet* p = LL_NewPacket(s.nWriteIndex[ch], data, length, s.allocatePacket);
  if (p == nullptr) {
    return -1;
  }
  // The write queue is first in, first out: a queue longer than a third of
  // the index space keeps every packet.
  LL_Append(&s.LL_Write[ch], p);
  // The index moves on only after the packet is queued; a number spent on a failed allocation
  // would leave a gap in the peer's sequence.
  ++s.nWriteIndex[ch];
  return static_cast<int>(length);
}

// Takes no lock itself: the caller must hold gSessionMutex, since the send loops empty the same
// queue under it. Returns the length, or -1 for bad arguments or when no packet could be made.
int PPPP_Write_Block(int handle, uint8_t ch, const uint8_t* data, uint32_t length) {
  if (handle < 0 || handle >= PPPP_MAX_SESSIONS || ch >= PPPP_CHANNELS) {
    return -1;
  }
  return drwWriteBlock(gSession[handle], ch, data, length);
}

void drwFlushAcks(st_PPPP_Session& s, uint8_t ch) {
  if (s.nAckCount[ch] == 0) {
    return;
  }
  PPPP_Proto_Send_DRWAck(s.Skt, &s.RemoteAddr, ch, s.AckIndex[ch], s.nAckCount[ch]);
  s.nAckCount[ch] = 0;
}

// Called with gSessionMutex held. Returns one bit per channel whose readers should be woken, for
// the caller to act on after unlocking.
uint32_t drwHandleMessage(st_PPPP_Session& s, DrwRecvCounters& counters, uint8_t type,
                          std::span<const uint8_t> payload, DrwTime now) {
  const bool algo1 = drwUsesAlgo1(s);
  switch (type) {
    case MSG_P2P_RDY:
      // A late ready message of the set-up: the device is waiting to hear from the client.
      if (s.bCorD == 0) {
        PPPP_Proto_Send_Alive(s.Skt, &s.RemoteAddr);
      }
      return 0;
    case MSG_DRW:
      counters.nTimeout = 0;
      counters.nAlive = 0;
      return handleDrw(s, payload, algo1);
    case MSG_DRW_ACK:
      counters.nTimeout = 0;
      counters.nAlive = 0;
      handleDrwAck(s, payload, algo1, now);
      return 0;
    case MSG_ALIVE:
      counters.nAlive = 0;
      PPPP_Proto_Send_AliveAck(s.Skt, &s.RemoteAddr);
      if (!algo1) {
        // The last packets of a burst have no later acknowledgement to reveal their loss, and the
        // original algorithm has no resend timer; the peer's keep-alive is what brings them back.
        for (uint8_t ch = 0; ch < PPPP_CHANNELS; ++ch) {
          resendFromFront(s, ch, 3);
        }
      }
      return 0;
    case MSG_ALIVE_ACK:
      counters.nAlive = 0;
      return 0;
    case MSG_CLOSE:
      markClosedRemote(s);
      return 0;
    default:
      return 0;
  }
}

void drwPeriodicOrigin(st_PPPP_Session& s, DrwRecvCounters& counters, int recvResult) {
  if (recvResult != PPPP_RECV_TIMEOUT && recvResult != PPPP_RECV_SOCKET_ERROR) {
    return;
  }
  // With 40 ms waits: a keep-alive about every 2 s of silence, time-out at the fourth.
  if (counters.nTimeout % 50 == 0) {
    PPPP_Proto_Send_Alive(s.Skt, &s.RemoteAddr);
    if (++counters.nAlive > 3) {
      markTimedOut(s);
    }
  }
  ++counters.nTimeout;
}

void drwPeriodicAlgo1(st_PPPP_Session& s, DrwRecvCounters& counters, int recvResult, DrwTime now) {
  const bool idle = recvResult == PPPP_RECV_TIMEOUT || recvResult == PPPP_RECV_SOCKET_ERROR;
  // Under steady traffic no wait ever runs out, so the work is also done once the second count has
  // risen by two: last run in second 10, next in second 12.
  if (!idle && now.sec <= counters.nLastRunSec + 1) {
    return;
  }
  if (recvResult != PPPP_RECV_SOCKET_ERROR) {
    for (uint8_t ch = 0; ch < PPPP_CHANNELS; ++ch) {
      // A budget of 1 moves a single packet per channel, whichever way the budget drops.
      resendFromFront(s, ch, 1);
    }
  }
  // With 5 ms waits: a keep-alive about once a second of silence, time-out at the seventh.
  if (counters.nRuns % 200 == 199) {
    PPPP_Proto_Send_Alive(s.Skt, &s.RemoteAddr);
    if (++counters.nAlive > 6) {
      markTimedOut(s);
    }
  }
  ++counters.nRuns;
  counters.nLastRunSec = now.sec;
}

void drwSendTurnOrigin(st_PPPP_Session& s, DrwTime /*now*/) {
  for (uint8_t ch = 0; ch < PPPP_CHANNELS; ++ch) {
    flushWriteBuf(s, ch);
    takeWritten(s, ch, DRW_IN_FLIGHT_ORIGIN);
    uint16_t& offset = s.SlidWindowSizeOffSet[ch];
    bool sentOne = false;
    int32_t lastSent = 0;
    // One run of consecutive indexes per turn, within the window.
    while (s.LL_ToSend[ch].first != nullptr) {
      const int32_t n = s.LL_ToSend[ch].first->index;
      const bool continuesRun = sentOne && lastSent + 1 == n;
      if (s.LL_Sent[ch].first != nullptr) {
        const int32_t f = s.LL_Sent[ch].first->index;
        // Distance across the index wrap: n = 3 and f = 65530 give 9.
        const int32_t forward = n >= f ? n - f : n + PPPP_INDEX_SPACE - f;
        // A gap ends the turn in either case; one lying beyond the window also narrows the window
        // by a fifth, for example from offset 10 to 8.
        if (drwOrder(n, f) == 1 && forward > offset + 10 && sentOne && !continuesRun) {
          if (offset > 0) {
            offset = static_cast<uint16_t>(offset * 8 / 10);
          }
          break;
        }
      }
      if (sentOne && !continuesRun) {
        break;
      }
      st_PPPP_Packet* p = LL_RemoveAt(&s.LL_ToSend[ch], 0);
      sendPacket(s, ch, p);
      LL_Put(&s.LL_Sent[ch], p);
      lastSent = n;
      sentOne = true;
      // Tested after sending, so each turn gets at least one waiting packet out even when the
      // window is full, and a resend cannot be blocked by it.
      if (s.LL_Sent[ch].count > offset + 10u) {
        break;
      }
    }
    drwFlushAcks(s, ch);
  }
}

// Runs from both threads, with gSessionMutex held. The window grows by one per step, and
// acknowledge takes one back for each packet presumed lost.
void drwSendStepAlgo1(st_PPPP_Session& s, DrwTime now) {
  for (uint8_t ch = 0; ch < PPPP_CHANNELS; ++ch) {
    uint16_t& offset = s.SlidWindowSizeOffSet[ch];
    offset = std::min<uint16_t>(offset + 1, PPPP_WINDOW_OFFSET_MAX);
    flushWriteBuf(s, ch);
    takeWritten(s, ch, DRW_IN_FLIGHT_ALGO1);
    const int32_t window = offset + 10;
    while (s.LL_ToSend[ch].first != nullptr) {
      const int32_t n = s.LL_ToSend[ch].first->index;
      if (s.LL_Sent[ch].first != nullptr) {
        const int32_t f = s.LL_Sent[ch].first->index;
        const int32_t l = s.LL_Sent[ch].last->index;
        // The waiting packet may be new and lie past l, or be a resend from before f, so its
        // distance to both ends counts.
        if (drwSpan(n, f) > window || drwSpan(n, l) > window || drwSpan(f, l) > window) {
          break;
        }
      }
      st_PPPP_Packet* p = LL_RemoveAt(&s.LL_ToSend[ch], 0);
      // Zero means not yet sent. Any further send replaces the time with the marker that
      // learnInterval skips.
      p->sendTime = p->sendTime != 0 ? PPPP_SENT_MORE_THAN_ONCE : now.ms;
      sendPacket(s, ch, p);
      LL_Put(&s.LL_Sent[ch], p);
    }
    drwFlushAcks(s, ch);
  }
  s.nLastSend_ms = now.ms;
}

bool drwSendStepDue(const st_PPPP_Session& s, DrwTime now) {
  // A step by either thread restarts this interval, so the receive thread does not repeat what the
  // send thread has just done. The unsigned difference stays right when the millisecond clock
  // wraps.
  return now.ms - s.nLastSend_ms >= static_cast<uint32_t>(s.nSendInterval_ms);
}

void recvDRWbyOriginAlgorithm(int handle) { receiveLoop(handle, false); }

void recvDRWbyAlgo_1(int handle) { receiveLoop(handle, true); }

void sendDRWbyOriginAlgorithm(int handle) {
  st_PPPP_Session& s = gSession[handle];
  while (!s.bExit_DRW) {
    // Sleeps before locking, as sleeping with the lock held would stall the receive thread.
    sleepMs(DRW_SEND_PERIOD_ORIGIN_MS);
    std::lock_guard lock(gSessionMutex);
    drwSendTurnOrigin(s, drwTimeNow());
  }
}

// One step only, without a lock or loop of its own, unlike sendDRWbyOriginAlgorithm: the caller
// must hold gSessionMutex.
void sendDRWbyAlgo_1(int handle) { drwSendStepAlgo1(gSession[handle], drwTimeNow()); }

void PPPP_thread_recv_DRW(int handle) {
  if (drwUsesAlgo1(gSession[handle])) {
    recvDRWbyAlgo_1(handle);
  } else {
    recvDRWbyOriginAlgorithm(handle);
  }
}

void PPPP_thread_send_DRW(int handle) {
  st_PPPP_Session& s = gSession[handle];
  if (!drwUsesAlgo1(s)) {
    sendDRWbyOriginAlgorithm(handle);
    return;
  }
  // Algorithm 1 starts with an 8 ms period and a full window; the session's
  // start sets both before either thread runs, as the receive thread may run
  // the send step first.
  int32_t interval;
  {
    std::lock_guard lock(gSessionMutex);
    interval = s.nSendInterval_ms;
  }
  while (!s.bExit_DRW) {
    sleepMs(interval);
    std::lock_guard lock(gSessionMutex);
    sendDRWbyAlgo_1(handle);
    // Read again after each step, because acknowledgements may have shortened the period.
    interval = s.nSendInterval_ms;
  }
}

namespace {

// Socket buffers large enough for a full window on every channel: a burst
// that overflows the receive buffer is lost before DRW ever sees it. The
// system caps the request at its own maximum.
constexpr int kSessionSocketBuffer = 4 * 1024 * 1024;

}  // namespace

int PPPP_Session_StartDRW(int handle) {
  if (handle < 0 || handle >= PPPP_MAX_SESSIONS) {
    return ERROR_PPPP_INVALID_SESSION_HANDLE;
  }
  st_PPPP_Session& s = gSession[handle];
  {
    std::lock_guard lock(gSessionMutex);
    // A finished thread stays joinable until it is joined, and assigning over it would end the
    // process, so earlier threads must be joined before a restart.
    if (s.Skt < 0 || s.hthread_recv_DRW.joinable() || s.hthread_send_DRW.joinable()) {
      return ERROR_PPPP_INVALID_SESSION_HANDLE;
    }
    // Must come before the threads start: a bExit_DRW left from an earlier run would end them at
    // once.
    PPPP_Session_ClearCloseFlags(s);
    PPPP_Session_ResetChannels(s);
    if (drwUsesAlgo1(s)) {
      s.nSendInterval_ms = DRW_SEND_INTERVAL_ALGO1_MS;
      std::fill(std::begin(s.SlidWindowSizeOffSet), std::end(s.SlidWindowSizeOffSet),
                PPPP_WINDOW_OFFSET_MAX);
    }
    s.nLastSend_ms = drwTimeNow().ms;
    const int size = kSessionSocketBuffer;
    // The results are ignored: if the system refuses, the session runs with the buffers it has.
    setsockopt(s.Skt, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    setsockopt(s.Skt, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
  }
  try {
    s.hthread_recv_DRW = std::thread(PPPP_thread_recv_DRW, handle);
    s.hthread_send_DRW = std::thread(PPPP_thread_send_DRW, handle);
  } catch (const std::system_error&) {
    // The receive thread may already be running when the second creation fails. It is told to
    // leave and joined here, outside gSessionMutex, because its loop needs that lock to finish a
    // round.
    s.bExit_DRW = 1;
    if (s.hthread_recv_DRW.joinable()) {
      s.hthread_recv_DRW.join();
    }
    return ERROR_PPPP_FAIL_TO_CREATE_THREAD;
  }
  return 0;
}
