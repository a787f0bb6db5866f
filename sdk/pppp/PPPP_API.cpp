/*
 * Runs the library's start and end and the callers' operations on the session table. Writes gather
 * in a staging buffer per channel and move to the send queue as full packets; reads drain a staged
 * packet first and then the ordered receive queue. gSessionMutex guards the records, and a
 * generation number, raised whenever a slot is cleared here, tells a waiting read or close that
 * its session is gone. A close drains the send queues, stops the session's threads and only then
 * clears the record. Session calls fail until PPPP_Initialize has succeeded.
 */
#include "sdk/pppp/PPPP_API.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "sdk/pppp/PPPP_DRW.h"
#include "sdk/pppp/PPPP_ProtoSend.h"
#include "sdk/pppp/PPPP_Session.h"

namespace {

// Start and end of the library are serialised with each other.
std::mutex gInitMutex;

bool initialized() { return gPPPP.bInitialized.load(); }

bool validHandle(int handle) { return handle >= 0 && handle < PPPP_MAX_SESSIONS; }

// The failure flags of a session that is in use, in the order callers see
// them; 0 when none is set. Under gSessionMutex.
int failureOf(const st_PPPP_Session& s, bool withRemoteFailures) {
  if (s.bClosed_Local) {
    return ERROR_PPPP_SESSION_CLOSED_LOCAL;
  }
  if (s.bClosed_NoMemory) {
    return ERROR_PPPP_SESSION_CLOSED_NO_MEMORY;
  }
  // PPPP_ChannelRead passes false here, because packets that arrived before the time-out or the
  // remote close can still be delivered.
  if (withRemoteFailures && s.bClosed_Timeout) {
    return ERROR_PPPP_SESSION_CLOSED_TIMEOUT;
  }
  if (withRemoteFailures && s.bClosed_Remote) {
    return ERROR_PPPP_SESSION_CLOSED_REMOTE;
  }
  return 0;
}

// Handle and slot checks, then the failure flags. Under gSessionMutex.
int checkSession(int handle, bool withRemoteFailures) {
  // The range test must stay on the left, as it guards the array access. A socket of -1 marks a
  // free slot.
  if (!validHandle(handle) || gSession[handle].Skt == -1) {
    return ERROR_PPPP_INVALID_SESSION_HANDLE;
  }
  return failureOf(gSession[handle], withRemoteFailures);
}

// A session can be closed once its socket is open. On success `generation`
// names the session the slot holds now, so that a close cannot reach a later
// session in the same slot. `force` also stops the session's threads at once.
int claimForClose(int handle, bool force, uint32_t& generation) {
  if (!initialized()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  if (!validHandle(handle)) {
    return ERROR_PPPP_INVALID_SESSION_HANDLE;
  }
  std::lock_guard lock(gSessionMutex);
  st_PPPP_Session& s = gSession[handle];
  if (s.Skt < 0) {
    return ERROR_PPPP_INVALID_SESSION_HANDLE;
  }
  // With bExit_DRW already set, the drain loop in closeSession does not wait for the send queues.
  if (force) {
    s.bClosed_Local = 1;
    s.bExit_DRW = 1;
  }
  // Read under the same lock as the socket test, so both describe the same session.
  generation = s.nGeneration;
  return 0;
}

int closeSession(int handle, uint32_t generation);

// One bit per channel: four channels give (1 << 4) - 1 = 15, binary 1111.
constexpr uint32_t kAllChannels = (1u << PPPP_CHANNELS) - 1;

// A packet counts until it has left the last of the four stages, so sent data still waiting for
// its acknowledgement keeps the result false. The caller holds gSessionMutex.
bool sendQueuesEmpty(const st_PPPP_Session& s) {
  for (int ch = 0; ch < PPPP_CHANNELS; ++ch) {
    if (s.nWriteBufSize[ch] != 0 || s.LL_Write[ch].count != 0 || s.LL_ToSend[ch].count != 0 ||
        s.LL_Sent[ch].count != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

uint32_t PPPP_GetAPIVersion() { return PPPP_API_VERSION; }

int PPPP_Initialize(const char* initText) {
  if (initText == nullptr) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  std::lock_guard initLock(gInitMutex);
  if (initialized()) {
    return 0;
  }
  // Made before any shared state is touched, so a failed allocation leaves the library as it was.
  StrMap* serverMap = StrMap_New();
  if (serverMap == nullptr) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  {
    std::lock_guard lock(gSessionMutex);
    gPPPP.tLastNetworkDetect = 0;
    gPPPP.tLastLogin = 0;
    gPPPP.bListenBreak = 0;
    gPPPP.nListenCounter = 0;
    gPPPP.bConnectBreakAll = 0;
    gPPPP.nRelayService = 0;
    gPPPP.nSuperDeviceState = 0;
    gPPPP.pServerMap = serverMap;
    for (st_PPPP_Session& s : gSession) {
      PPPP_Session_ResetRecord(s);
      // A generation remembered from before this start no longer matches the slot.
      ++s.nGeneration;
    }
  }
  {
    std::lock_guard lock(gNetworkMutex);
    std::snprintf(gNetInfo.MyLanIP, sizeof(gNetInfo.MyLanIP), "0.0.0.0");
    std::snprintf(gNetInfo.MyWanIP, sizeof(gNetInfo.MyWanIP), "0.0.0.0");
  }
  // Set last: other calls test this flag without gInitMutex and must find the table already reset
  // once it is true.
  gPPPP.bInitialized = true;
  return 0;
}

int PPPP_DeInitialize() {
  std::lock_guard initLock(gInitMutex);
  if (!initialized()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  // Runs while the library still counts as initialised, because PPPP_Close refuses to work once
  // the flag is down.
  for (int h = 0; h < PPPP_MAX_SESSIONS; ++h) {
    if (gSession[h].Skt >= 0) {
      PPPP_Close(h);
    }
  }
  gPPPP.bInitialized = false;
  {
    std::lock_guard relayLock(gPPPP.relayMutex);
    // The stop state has to be stored before the join, which otherwise could wait for a relay
    // thread that was never told to end.
    gPPPP.nSuperDeviceState = 3;
    if (gPPPP.hthread_SuperDevice.joinable()) {
      gPPPP.hthread_SuperDevice.join();
    }
    gPPPP.nSuperDeviceState = 0;
  }
  std::lock_guard lock(gSessionMutex);
  // The values go first, while the map that leads to them still exists. The pointer is cleared
  // under the mutex that server lookups hold.
  StrMap_FreeValues(gPPPP.pServerMap);
  StrMap_Free(gPPPP.pServerMap);
  gPPPP.pServerMap = nullptr;
  return 0;
}

int PPPP_Close(int handle) {
  uint32_t generation = 0;
  if (const int rc = claimForClose(handle, false, generation); rc != 0) {
    return rc;
  }
  return closeSession(handle, generation);
}

int PPPP_ForceClose(int handle) {
  uint32_t generation = 0;
  // If a plain close of the same session is still waiting for its queues, the exit flag set by
  // this claim ends that wait. This call then blocks on closeMutex until the slot has been freed.
  if (const int rc = claimForClose(handle, true, generation); rc != 0) {
    return rc;
  }
  // Another close that got there first has done the work.
  const int rc = closeSession(handle, generation);
  return rc == ERROR_PPPP_INVALID_SESSION_HANDLE ? 0 : rc;
}

namespace {

int closeSession(int handle, uint32_t generation) {
  st_PPPP_Session& s = gSession[handle];
  // A second close of the same session waits for the first and then finds the slot free.
  std::lock_guard closeLock(s.closeMutex);
  {
    std::lock_guard lock(gSessionMutex);
    // Checked again because the slot may have been freed, or taken by a new session, between the
    // claim and this lock.
    if (s.Skt < 0 || s.nGeneration != generation) {
      return ERROR_PPPP_INVALID_SESSION_HANDLE;
    }
    s.bClosed_Local = 1;
  }
  // Blocked readers see bClosed_Local at once instead of sleeping out their turn.
  PPPP_Session_WakeReaders(s, kAllChannels);

  // Let the send thread flush and send what was written, and the peer
  // acknowledge it, unless the session stops first.
  const bool threadsRun = s.hthread_send_DRW.joinable();
  // Without a send thread the queues could never empty, so the wait is skipped. The mutex is held
  // only for the look at the queues and is free during the sleep, which lets the session's threads
  // make progress.
  while (threadsRun && !s.bExit_DRW) {
    {
      std::lock_guard lock(gSessionMutex);
      if (sendQueuesEmpty(s)) {
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  sockaddr_in remote;
  int skt;
  {
    std::lock_guard lock(gSessionMutex);
    remote = s.RemoteAddr;
    skt = s.Skt;
  }
  // Sent from copies, outside the mutex, and before the record is cleared, since clearing closes
  // the socket.
  PPPP_Proto_Send_Close(skt, &remote);

  // Both threads must have ended before the record is cleared under them. The joins run without
  // gSessionMutex, so a thread that needs it can still finish.
  s.bExit_DRW = 1;
  if (s.hthread_recv_DRW.joinable()) {
    s.hthread_recv_DRW.join();
  }
  if (s.hthread_send_DRW.joinable()) {
    s.hthread_send_DRW.join();
  }
  {
    // Clearing the record closes its socket, with Skt freed in the same step.
    std::lock_guard lock(gSessionMutex);
    PPPP_Session_ResetRecord(s);
    // Reads and closes that began with the old session compare this number and give up, even if
    // the slot is taken again at once.
    ++s.nGeneration;
  }
  PPPP_Session_WakeReaders(s, kAllChannels);
  return 0;
}

}  // namespace

int PPPP_GetSessionInfo(int handle, st_PPPP_SessionInfo* info) {
  if (!initialized()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  if (info == nullptr) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  std::lock_guard lock(gSessionMutex);
  const int rc = checkSession(handle, true);
  if (rc != 0) {
    return rc;
  }
  const st_PPPP_Session& s = gSession[handle];
  std::memset(info, 0, sizeof(*info));
  info->Skt = s.Skt;
  info->RemoteAddr = s.RemoteAddr;
  info->MyLocalAddr = s.MyLocalAddr;
  info->MyWanAddr = s.MyWanAddr;
  // The record keeps the moment of set-up and the caller gets the age: set up at second 1000 and
  // asked at 1090 gives 90.
  info->ConnectTime = PPPP_NowSec() - s.ConnectTime;
  std::memcpy(info->DID, s.DID, sizeof(info->DID));
  info->bCorD = s.bCorD;
  info->bMode = s.bMode;
  return 0;
}

int PPPP_ChannelWrite(int handle, uint8_t channel, const char* data, int length) {
  if (!initialized()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  if (channel >= PPPP_CHANNELS || data == nullptr || length < 1) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  std::lock_guard lock(gSessionMutex);
  const int rc = checkSession(handle, true);
  if (rc != 0) {
    return rc;
  }
  st_PPPP_Session& s = gSession[handle];
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  const uint32_t total = static_cast<uint32_t>(length);
  const uint32_t staged = s.nWriteBufSize[channel];
  // An exactly full buffer stays staged: 1000 staged bytes plus 24 make 1024 and queue nothing
  // here. The next write then has a fill of 0 and sends the full buffer on first.
  if (staged + total <= PPPP_DRW_PACKET_DATA) {
    std::memcpy(s.WriteBuf[channel] + staged, bytes, total);
    s.nWriteBufSize[channel] = static_cast<uint16_t>(staged + total);
    return length;
  }
  // Fill the staging buffer into a packet, then whole packets straight from
  // the data, and stage the rest.
  const uint32_t fill = PPPP_DRW_PACKET_DATA - staged;
  std::memcpy(s.WriteBuf[channel] + staged, bytes, fill);
  bool ok = drwWriteBlock(s, channel, s.WriteBuf[channel], PPPP_DRW_PACKET_DATA) >= 0;
  uint32_t done = fill;
  // With 1000 bytes staged and 3000 to write, 24 complete the first packet, two whole packets take
  // 2048 more, and the last 928 are staged.
  while (ok && total - done >= PPPP_DRW_PACKET_DATA) {
    ok = drwWriteBlock(s, channel, bytes + done, PPPP_DRW_PACKET_DATA) >= 0;
    done += PPPP_DRW_PACKET_DATA;
  }
  // Some packets may already be queued, so the write cannot be taken back and the byte stream
  // could not continue without a hole. The whole session is therefore marked as failed, and its
  // readers are woken to see it.
  if (!ok) {
    s.bExit_DRW = 1;
    s.bClosed_NoMemory = 1;
    PPPP_Session_WakeReaders(s, kAllChannels);
    return ERROR_PPPP_SESSION_CLOSED_NO_MEMORY;
  }
  s.nWriteBufSize[channel] = static_cast<uint16_t>(total - done);
  std::memcpy(s.WriteBuf[channel], bytes + done, total - done);
  return length;
}

int PPPP_ChannelRead(int handle, uint8_t channel, char* buffer, int* length, uint32_t timeoutMs) {
  if (!initialized()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  if (channel >= PPPP_CHANNELS || buffer == nullptr || length == nullptr || *length < 1) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  const uint32_t wanted = static_cast<uint32_t>(*length);
  uint32_t copied = 0;

  std::unique_lock lock(gSessionMutex);
  int rc = checkSession(handle, false);
  // From here on a failure reports 0 bytes, while the argument checks above leave *length as the
  // caller set it.
  if (rc != 0) {
    *length = 0;
    return rc;
  }
  st_PPPP_Session& s = gSession[handle];
  // Waiting releases the mutex, so the slot can change hands during the read. The reference stays
  // usable because the slot itself remains, and this number tells whether it is still the same
  // session.
  const uint32_t generation = s.nGeneration;

  // Served from the staged packet when it holds enough.
  const uint32_t staged = static_cast<uint32_t>(s.nReadBufSize[channel] - s.nReadBufPos[channel]);
  const uint32_t fromStage = std::min(staged, wanted);
  if (fromStage > 0) {
    std::memcpy(out, s.ReadBuf[channel] + s.nReadBufPos[channel], fromStage);
    s.nReadBufPos[channel] = static_cast<uint16_t>(s.nReadBufPos[channel] + fromStage);
    s.tGapStart[channel] = 0;
    copied = fromStage;
    if (copied == wanted) {
      *length = static_cast<int>(copied);
      return 0;
    }
  }

  // Then packets in order. The wait is the caller's time-out (at least one
  // 10 ms turn), spent in turns of at most 10 ms that end early when a packet
  // or a close flag arrives for this channel. A time-out of 0 takes what is
  // in order and stops at the first wait.
  const Clock::time_point deadline =
      start + std::chrono::milliseconds(std::max<uint32_t>(timeoutMs, 10));
  bool timeRanOut = false;
  bool stoppedAtGap = false;
  while (copied < wanted) {
    if (s.nGeneration != generation) {
      break;  // closed and freed meanwhile
    }
    // Noted before the turn, which may take packets off the queue.
    bool waiting = s.LL_Recv[channel].first != nullptr;
    const ReadTurn turn =
        PPPP_Session_ReadTurn(s, channel, out + copied, wanted - copied, copied, drwTimeNow().sec);
    if (s.bClosed_Local || s.bClosed_NoMemory) {
      break;
    }
    if (turn == ReadTurn::GapTimedOut) {
      stoppedAtGap = true;
      break;
    }
    if (turn == ReadTurn::Took) {
      continue;
    }
    // True when packets are queued but the next one in order is missing. Once the session has
    // timed out or the peer has closed it, that packet is not waited for. An empty queue does not
    // count as such a gap.
    waiting = waiting && turn == ReadTurn::Gap;
    if (waiting && (s.bClosed_Timeout || s.bClosed_Remote)) {
      stoppedAtGap = true;
      break;
    }
    const Clock::time_point now = Clock::now();
    // Reached only when nothing could be taken in this turn, so a time-out of 0 still collects
    // what was ready.
    if (timeoutMs == 0 || now >= deadline) {
      timeRanOut = true;
      break;
    }
    // Releases the mutex while waiting, so packets can be queued and a close can proceed. A
    // time-out of 25 ms is spent in turns ending at about 10, 20 and 25 ms unless a wake comes
    // earlier.
    s.recvReady[channel].wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(10)));
  }
  *length = static_cast<int>(copied);
  // Running out of time after part of the data is a success with a short count. In the failure
  // cases below *length also keeps the bytes copied before the failure.
  if (timeRanOut) {
    return copied == 0 ? ERROR_PPPP_TIME_OUT : 0;
  }
  // Tested before the flags, which now belong to a cleared record or to the slot's next session.
  if (s.nGeneration != generation) {
    return ERROR_PPPP_SESSION_CLOSED_LOCAL;
  }
  if (stoppedAtGap && s.bClosed_Timeout) {
    return ERROR_PPPP_SESSION_CLOSED_TIMEOUT;
  }
  if (stoppedAtGap && s.bClosed_Remote) {
    return ERROR_PPPP_SESSION_CLOSED_REMOTE;
  }
  if (s.bClosed_Local) {
    return ERROR_PPPP_SESSION_CLOSED_LOCAL;
  }
  if (s.bClosed_NoMemory) {
    return ERROR_PPPP_SESSION_CLOSED_NO_MEMORY;
  }
  return 0;
}

int PPPP_ChannelBufferSize(int handle, uint8_t channel, uint32_t* writeSize, uint32_t* readSize) {
  if (!initialized()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  if (channel >= PPPP_CHANNELS) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  std::lock_guard lock(gSessionMutex);
  const int rc = checkSession(handle, true);
  if (rc != 0) {
    return rc;
  }
  const st_PPPP_Session& s = gSession[handle];
  if (writeSize != nullptr) {
    *writeSize = s.LL_Write[channel].bytes + s.LL_ToSend[channel].bytes + s.LL_Sent[channel].bytes;
  }
  // Adds the unread rest of the staged packet to the queue: 2048 queued bytes and a 1024-byte
  // packet read up to 24 give 3048.
  if (readSize != nullptr) {
    *readSize = s.LL_Recv[channel].bytes + s.nReadBufSize[channel] - s.nReadBufPos[channel];
  }
  return 0;
}

int PPPP_ResetBuffer(int handle, uint8_t channel) {
  if (!initialized()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  if (channel == 0 || channel >= PPPP_CHANNELS) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  if (!validHandle(handle) || gSession[handle].Skt == -1) {
    return ERROR_PPPP_INVALID_SESSION_HANDLE;
  }
  std::printf("PPPP_ResetBuffer SessionHandle=%d nChannel=%d\n", handle, channel);
  std::lock_guard lock(gSessionMutex);
  PPPP_Session_ResetChannelQueues(gSession[handle], channel);
  return 0;
}

int PPPP_LoginStatus_Check(uint8_t* loggedIn) {
  if (!initialized()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  if (loggedIn == nullptr) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  // Copied once, so both tests see the same value. Zero, as set at start, means no login yet; an
  // age of 60 seconds still counts and 61 does not.
  const int32_t last = gPPPP.tLastLogin;
  *loggedIn = last != 0 && PPPP_NowSec() - last < 61 ? 1 : 0;
  return 0;
}

int PPPP_Listen_Break() {
  if (!initialized()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  gPPPP.bListenBreak = 1;
  gPPPP.nListenCounter = 0;
  return 0;
}

int PPPP_Connect_BreakAll() {
  if (!initialized()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  // Running connects look at this flag on each tick. The next PPPP_Connect_Do clears it, so the
  // break does not carry over to later connects.
  gPPPP.bConnectBreakAll = 1;
  return 0;
}

int PPPP_SetRelayService(int on) {
  if (!initialized()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  std::lock_guard relayLock(gPPPP.relayMutex);
  gPPPP.nRelayService = on;
  // A running service is stopped whichever value was stored, and none is started here. relayMutex
  // keeps two callers from joining the same thread.
  if (gPPPP.hthread_SuperDevice.joinable()) {
    gPPPP.nSuperDeviceState = 3;
    gPPPP.hthread_SuperDevice.join();
    gPPPP.nSuperDeviceState = 0;  // also when the service had ended by itself
  }
  return 0;
}

int PPPP_SetUDPPortRange(uint16_t low, uint16_t high) {
  // From port 5000, an upper end of 5063 is refused (difference 63) and 5064 is accepted.
  if (static_cast<uint16_t>(high - low) < 64) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  std::lock_guard lock(gPPPP.portMutex);
  gPPPP.nPortLow = low;
  gPPPP.nPortHigh = high;
  // Restarts at the low end, since the old position may lie outside the new range. The three
  // values change under one lock.
  gPPPP.nPortNext = low;
  return 0;
}
