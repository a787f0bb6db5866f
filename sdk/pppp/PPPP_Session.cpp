/*
 * Keeps the fixed table of sessions and takes a slot through its life: acquiring clears a free
 * slot and reserves it, the set-up hands it a socket, and releasing clears it again. Clearing is
 * layered, from the whole record down to its channels and then to one channel's queues. Received
 * packets leave LL_Recv strictly by index through the read turn, which parks what the reader did
 * not want in ReadBuf.
 */
#include "sdk/pppp/PPPP_Session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "sdk/pppp/PPPP_Errors.h"

st_PPPP_Session gSession[PPPP_MAX_SESSIONS];
std::mutex gSessionMutex;
std::mutex gNetworkMutex;
st_PPPP_NetInfo gNetInfo = {0, 0, 0, 0, "0.0.0.0", "0.0.0.0"};
st_PPPP_Library gPPPP;

void PPPP_Session_ResetChannels(st_PPPP_Session& s) {
  for (uint8_t ch = 0; ch < PPPP_CHANNELS; ++ch) {
    PPPP_Session_ResetChannelQueues(s, ch);
    s.nWriteIndex[ch] = 0;
    s.SlidWindowSizeOffSet[ch] = 0;
    s.tGapStart[ch] = 0;
  }
  std::memset(s.ReadBuf, 0, sizeof(s.ReadBuf));
}

void PPPP_Session_ClearCloseFlags(st_PPPP_Session& s) {
  s.bExit_DRW = 0;
  s.bClosed_Timeout = 0;
  s.bClosed_Remote = 0;
  s.bClosed_Local = 0;
  s.bClosed_NoMemory = 0;
}

// The added 1 matters when the steady clock still reads 0 seconds, since 0 stands for "not set" in
// the time fields.
int32_t PPPP_NowSec() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count()) + 1;
}

uint16_t PPPP_NextUDPPort() {
  std::lock_guard lock(gPPPP.portMutex);
  if (gPPPP.nPortLow == 0 && gPPPP.nPortHigh == 0) {
    return 0;
  }
  const uint16_t port = gPPPP.nPortNext;
  // The wrap tests for equality, so nPortNext has to lie within the range already; a high port of
  // 65535 wraps to the low one before port + 1 can overflow.
  gPPPP.nPortNext = port == gPPPP.nPortHigh ? gPPPP.nPortLow : static_cast<uint16_t>(port + 1);
  return port;
}

void PPPP_Session_ResetChannelQueues(st_PPPP_Session& s, uint8_t ch) {
  LL_Init(&s.LL_Recv[ch], PPPP_INDEX_SPACE);
  LL_Init(&s.LL_Sent[ch], PPPP_INDEX_SPACE);
  LL_Init(&s.LL_ToSend[ch], PPPP_INDEX_SPACE);
  LL_Init(&s.LL_Write[ch], PPPP_INDEX_SPACE);
  s.nReadIndex[ch] = 0;
  s.nReadBufPos[ch] = 0;
  s.nReadBufSize[ch] = 0;
  s.nAckCount[ch] = 0;
  s.nWriteBufSize[ch] = 0;
  std::memset(s.AckIndex[ch], 0, sizeof(s.AckIndex[ch]));
  std::memset(s.WriteBuf[ch], 0, sizeof(s.WriteBuf[ch]));
}

void PPPP_Session_ResetRecord(st_PPPP_Session& s) {
  s.RemoteAddr = {};
  s.MyLocalAddr = {};
  s.MyWanAddr = {};
  s.ownedSkt.reset();
  s.Skt = -1;
  s.ConnectTime = 0;
  s.bCorD = 0;
  s.bMode = 0;
  s.bExit_recv_proto = 0;
  PPPP_Session_ClearCloseFlags(s);
  s.bSessionReady = 0;
  s.bNeedRelayServer = 0;
  s.bConnectBreak = 0;
  s.nDRWAlgoRemote = 0;
  s.tmRlyPortAck = 0;
  s.nSendInterval_ms = 0;
  s.nLastSend_ms = 0;
  s.P2PAddr1 = s.P2PAddr2 = s.P2PAddr3 = s.RLYAddr = {};
  s.P2PReqResult = 1;
  s.LoginResult = 1;
  s.RLYReqResult = 0;
  std::memset(s.Prefix, 0, sizeof(s.Prefix));
  std::memset(s.DID, 0, sizeof(s.DID));
  s.SN = 0;
  s.MagicWord = 0;
  PPPP_Session_ResetChannels(s);
  s.drops.nForeign = 0;
  s.drops.nMalformed = 0;
  s.drops.nUnacked = 0;
  s.allocatePacket = nullptr;
}

int PPPP_Session_Acquire() {
  std::lock_guard lock(gSessionMutex);
  for (int i = 1; i <= PPPP_MAX_SESSIONS; ++i) {
    // With nLastTakenSlot at 63 the search begins at (63 + 1) % 64 = 0 and tries slot 63 last.
    const int slot = (gPPPP.nLastTakenSlot + i) % PPPP_MAX_SESSIONS;
    st_PPPP_Session& s = gSession[slot];
    if (s.Skt != -1) {
      continue;
    }
    PPPP_Session_ResetRecord(s);
    // The reset leaves Skt at -1, so the reservation must follow it. Both happen under one lock,
    // so no second caller finds the slot free.
    s.Skt = -2;
    ++s.nGeneration;
    gPPPP.nLastTakenSlot = slot;
    return slot;
  }
  return ERROR_PPPP_MAX_SESSION;
}

void PPPP_Session_Release(int handle) {
  if (handle < 0 || handle >= PPPP_MAX_SESSIONS) {
    return;
  }
  std::lock_guard lock(gSessionMutex);
  PPPP_Session_ResetRecord(gSession[handle]);
  ++gSession[handle].nGeneration;
}

void PPPP_Session_AdoptSocket(st_PPPP_Session& s, pppp::OwnedSocket skt) {
  // The descriptor is read before the move, after which `skt` no longer owns it.
  s.Skt.store(skt.fd());
  s.ownedSkt = std::move(skt);
}

// ReadBuf of the channel must be drained before this call, because taking a packet overwrites it.
// `out` is not advanced for the caller; `copied` grows by the bytes delivered.
ReadTurn PPPP_Session_ReadTurn(st_PPPP_Session& s, uint8_t ch, uint8_t* out, uint32_t wanted,
                               uint32_t& copied, int32_t nowSec) {
  st_PPPP_PacketList& list = s.LL_Recv[ch];
  if (list.first == nullptr) {
    s.tGapStart[ch] = 0;
    return ReadTurn::Empty;
  }
  if (list.first->index != s.nReadIndex[ch]) {
    // The gap is timed per channel: a gap met earlier on another channel
    // says nothing about this one.
    if (s.tGapStart[ch] == 0) {
      // A gap first met at second 100 still reports Gap at 105 and times out at 106.
      s.tGapStart[ch] = nowSec;
    } else if (nowSec - s.tGapStart[ch] >= PPPP_GAP_TIMEOUT_SEC) {
      s.bClosed_Timeout = 1;
      return ReadTurn::GapTimedOut;
    }
    return ReadTurn::Gap;
  }
  st_PPPP_Packet* p = LL_RemoveAt(&list, 0);
  ++s.nReadIndex[ch];
  s.tGapStart[ch] = 0;
  // What the reader wants goes straight to it; the rest waits in ReadBuf.
  const uint32_t now = std::min(wanted, p->size);
  std::memcpy(out, p->data, now);
  copied += now;
  // A 1024-byte packet with 100 bytes wanted puts 100 into `out` and leaves 924 here.
  const uint32_t rest = std::min<uint32_t>(p->size - now, PPPP_READ_BUF_SIZE);
  std::memcpy(s.ReadBuf[ch], p->data + now, rest);
  s.nReadBufPos[ch] = 0;
  s.nReadBufSize[ch] = static_cast<uint16_t>(rest);
  LL_FreePacket(p);
  return ReadTurn::Took;
}

namespace {
std::atomic<void (*)(int)> readableHook{nullptr};
}  // namespace

void PPPP_SetReadableHook(void (*hook)(int handle)) { readableHook.store(hook); }

void PPPP_Session_WakeReaders(st_PPPP_Session& s, uint32_t mask) {
  for (int ch = 0; ch < PPPP_CHANNELS; ++ch) {
    if ((mask & (1u << ch)) != 0) {
      s.recvReady[ch].notify_all();
    }
  }
  if (void (*hook)(int) = readableHook.load(); mask != 0 && hook != nullptr) {
    // The handle is the distance from the table's start, so `s` must be an element of gSession.
    hook(static_cast<int>(&s - gSession));
  }
}
