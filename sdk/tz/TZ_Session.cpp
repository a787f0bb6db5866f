/*
 * Carries framed blocks and raw bytes between callers and the P2P library's channels. A framed
 * write sends a 4-byte head and then the data under one mutex; a framed read polls until a head is
 * buffered, takes it and then collects the length it announces. Each framed read relies on the
 * channel standing at the start of a head, so a plain read that takes part of a block would upset
 * the next one.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/tz/TZ_API.h"
#include "sdk/tz/TZ_BlockHead.h"

namespace {

// Keeps a block head and its data together on channel 0 of every session.
std::mutex gWriteMutex;

constexpr const char* kInitText = "0306";
constexpr uint32_t kHeadReadTimeoutMs = 400;
constexpr uint32_t kBodyReadTimeoutMs = 100;
constexpr auto kHeadPoll = std::chrono::milliseconds(50);
constexpr auto kBodyPause = std::chrono::milliseconds(50);

// Reads and throws away `length` bytes of a block the caller had no room for,
// with the time budget of a block body (`waits` reads that may time out), so
// that the channel stays at a block boundary.
void discardBlock(int handle, uint8_t channel, uint32_t length, int waits) {
  char sink[1024];
  uint32_t left = length;
  while (left > 0 && waits > 0) {
    int want = static_cast<int>(std::min<uint32_t>(left, sizeof sink));
    const int r = PPPP_ChannelRead(handle, channel, sink, &want, kBodyReadTimeoutMs);
    if (r != 0 && r != ERROR_PPPP_TIME_OUT) return;
    // A full read costs nothing from the budget; only a timed-out or short one does. A buffered
    // block of 3000 bytes goes in reads of 1024, 1024 and 952.
    if (r == ERROR_PPPP_TIME_OUT ||
        static_cast<uint32_t>(want) < std::min<uint32_t>(left, sizeof sink)) {
      --waits;
    }
    left -= static_cast<uint32_t>(want);
  }
}

// The framed read: waits for a whole block head, then reads the block.
int priTZRecv(int handle, uint8_t channel, char* buffer, int* length, int timeoutMs,
              uint8_t* type) {
  if (buffer == nullptr || length == nullptr) {
    if (length != nullptr) *length = 0;
    return TZ_ERROR_INVALID_PARAMETER;
  }
  // One poll for every 50 ms, and at least one: 1000 gives 20 polls, while 0 gives one, still
  // followed by a 50 ms sleep before the time-out is reported.
  const int headTries = std::max(1, timeoutMs / 50);
  for (int attempt = 0;; ++attempt) {
    if (attempt == headTries) {
      *length = 0;
      return TZ_ERROR_TIME_OUT;
    }
    uint32_t waiting = 0;
    const int r = PPPP_ChannelBufferSize(handle, channel, nullptr, &waiting);
    if (r < 0) {
      *length = 0;
      return r;
    }
    // The head stays in the channel until all 4 bytes are there, so a time-out in this loop
    // consumes nothing and the next call can start on the same head.
    if (waiting >= APPT_HEAD_SIZE) break;
    std::this_thread::sleep_for(kHeadPoll);
  }

  APPT_HEAD head = 0;
  int headSize = APPT_HEAD_SIZE;
  const int r = PPPP_ChannelRead(handle, channel, reinterpret_cast<char*>(&head), &headSize,
                                 kHeadReadTimeoutMs);
  if (r < 0 || headSize != APPT_HEAD_SIZE) {
    *length = 0;
    return r < 0 ? r : TZ_ERROR_TIME_OUT;
  }
  const uint32_t blockLength = apptHeadLength(head);
  const int bodyReads = std::max(1, timeoutMs / 100);
  // A negative capacity counts as 0, since as an unsigned number it would pass for a huge buffer.
  // The head is already consumed here, so the body must be drained too, or its bytes would be read
  // as the next head.
  if (static_cast<uint32_t>(std::max(*length, 0)) < blockLength) {
    discardBlock(handle, channel, blockLength, bodyReads);
    *length = 0;
    return TZ_ERROR_BUFFER_TOO_SMALL;
  }

  uint32_t got = 0;
  int lastRead = 0;
  for (int i = 0; i < bodyReads && got < blockLength; ++i) {
    lastRead = static_cast<int>(blockLength - got);
    const int rr = PPPP_ChannelRead(handle, channel, buffer + got, &lastRead, kBodyReadTimeoutMs);
    // Bytes that arrived before the time-out still count, so the next read continues behind them.
    if (rr == ERROR_PPPP_TIME_OUT) {
      got += static_cast<uint32_t>(lastRead);
      std::this_thread::sleep_for(kBodyPause);
    } else if (rr < 0) {
      std::printf("\t %s] Read(.)=%d nNEED_RECV_SIZE=%u, nReadSize=%d nRemainSize=%u\n",
                  "priTZRecv", rr, blockLength, lastRead, blockLength - got);
      *length = 0;
      return rr;
    } else {
      got += static_cast<uint32_t>(lastRead);
    }
  }
  if (type != nullptr) *type = apptHeadType(head);
  *length = static_cast<int>(got);
  return 0;
}

}  // namespace

uint32_t TZ_GetAPIVersion() { return PPPP_GetAPIVersion(); }

int TZ_Initialize() {
  const int r = PPPP_Initialize(kInitText);
  // The relay switch is set only once the library has started; a failed start just returns its
  // code.
  if (r == 0) PPPP_SetRelayService(0);
  return r;
}

int TZ_DeInitialize() {
  PPPP_Listen_Break();
  PPPP_Connect_BreakAll();
  return PPPP_DeInitialize();
}

int TZ_ListenBreak() { return PPPP_Listen_Break(); }

int TZ_CheckSessionInfo(int handle, st_TZ_SessionInfo* info) {
  if (info == nullptr) return TZ_ERROR_INVALID_PARAMETER;
  st_PPPP_SessionInfo library{};
  // The result is returned only after `info` has been filled, so `info` is overwritten even when
  // this call fails.
  const int r = PPPP_GetSessionInfo(handle, &library);
  *info = st_TZ_SessionInfo{};
  info->Skt = library.Skt;
  info->bCorD = library.bCorD;
  info->bMode = library.bMode;
  info->ConnectTime = library.ConnectTime;
  info->RemoteAddr = library.RemoteAddr;
  info->MyLocalAddr = library.MyLocalAddr;
  info->MyWanAddr = library.MyWanAddr;
  // At most 39 bytes go into the 40 zeroed above, so the last one stays NUL.
  std::memcpy(info->DID, library.DID, strnlen(library.DID, sizeof info->DID - 1));
  return r;
}

int TZ_Send(int handle, const void* data, int length, uint8_t mode) {
  if (mode != 0 && mode != 1) {
    return PPPP_ChannelWrite(handle, 0, static_cast<const char*>(data), length);
  }
  if (length < 0 || static_cast<uint32_t>(length) > APPT_MAX_BLOCK ||
      (length > 0 && data == nullptr)) {
    return TZ_ERROR_INVALID_PARAMETER;
  }
  // Head and data are two writes; without the lock another thread's block could fall between them
  // and be read as this block's data. Five bytes in mode 1 get the head 0x01000005, sent as 05 00
  // 00 01.
  std::lock_guard lock(gWriteMutex);
  const APPT_HEAD head = makeApptHead(static_cast<uint32_t>(length), mode);
  const int r = PPPP_ChannelWrite(handle, 0, reinterpret_cast<const char*>(&head), sizeof head);
  if (r < 0 || length == 0) return r < 0 ? r : 0;
  return PPPP_ChannelWrite(handle, 0, static_cast<const char*>(data), length);
}

int TZ_SendChannel(int handle, uint8_t channel, const void* data, int length) {
  if (channel == 0) return TZ_ERROR_INVALID_PARAMETER;
  return PPPP_ChannelWrite(handle, channel, static_cast<const char*>(data), length);
}

int TZ_GetP2PBufSizeUsed(int handle, int which) {
  uint32_t writeSize = 0;
  uint32_t readSize = 0;
  const int r = PPPP_ChannelBufferSize(handle, 0, &writeSize, &readSize);
  if (r < 0) return r;
  return static_cast<int>(which != 0 ? readSize : writeSize);
}

int TZ_CheckBufferSize(int handle, uint8_t channel, int which) {
  if (channel == 0 || channel >= 5) return TZ_ERROR_INVALID_PARAMETER;
  uint32_t writeSize = 0;
  uint32_t readSize = 0;
  const int r = PPPP_ChannelBufferSize(handle, channel, &writeSize, &readSize);
  if (r < 0) return r;
  return static_cast<int>(which != 0 ? readSize : writeSize);
}

int TZ_RecvChannel(int handle, uint8_t channel, void* buffer, int* length, int timeoutMs,
                   uint8_t* type) {
  if (channel == 0) return TZ_ERROR_INVALID_PARAMETER;
  // The type comes from the block head, so asking for it selects the framed read even with a
  // time-out of 0.
  if (timeoutMs > 0 || type != nullptr) {
    return priTZRecv(handle, channel, static_cast<char*>(buffer), length, timeoutMs, type);
  }
  return PPPP_ChannelRead(handle, channel, static_cast<char*>(buffer), length, 0);
}

int TZ_Recv(int handle, void* buffer, int* length, int timeoutSec, uint8_t* type) {
  return priTZRecv(handle, 0, static_cast<char*>(buffer), length, timeoutSec * 1000, type);
}

int TZ_RecvRaw(int handle, void* buffer, int* length, int timeoutMs) {
  // A negative time-out becomes 0; cast directly it would turn into a very long wait.
  return PPPP_ChannelRead(handle, 0, static_cast<char*>(buffer), length,
                          static_cast<uint32_t>(std::max(timeoutMs, 0)));
}

int TZ_ForceClose(int handle) { return handle >= 0 ? PPPP_ForceClose(handle) : 0; }
