#pragma once
// Inside the device layer: the connection record, the one process-wide layer
// state, and the steps the entry points share. Not for callers of the SDK.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/device/APP_API.h"
#include "sdk/device/DeviceCipher.h"
#include "sdk/device/DeviceStreamParser.h"
#include "sdk/src/StrMap.h"

namespace tz::device {

// How long a connection with a sign waits for the camera's answer before the
// connect ends with status 5.
inline constexpr auto kSignAnswerTimeout = std::chrono::seconds(10);
inline constexpr int kConnectTimeoutSec = 15;

enum class SignWait : uint8_t { None, Waiting, Answered };

}  // namespace tz::device

// One camera's connection, owned by the connection table.
struct tagAPP_CONNECT {
  char szDID[20] = {};  // also the table key (the table points at this field)
  int32_t nKeyLen = 0;
  char szLocalIpOfDev[32] = {};
  tagAPP_SIGN stSign = {};
  uint8_t Key[256] = {};
  // Read by the receive thread and the connect thread outside the table
  // mutex, written under it.
  std::atomic<int32_t> hSessionHandle{-1};
  int32_t nConnectFlags = 0;
  std::atomic<uint8_t> nConnMode{0};
  uint8_t nEncryMethodOfMsg = 0;
  uint8_t nEncryMethodOfAV = 0;
  std::atomic<uint8_t> bConnecting{0};
  // Under the table mutex: the running connect has failed and is reporting
  // it, and a connect asked for since then, which that thread runs next.
  bool bAttemptOver = false;
  bool bConnectAgain = false;
  int32_t nBufAV_curPos = 0;
  std::unique_ptr<uint8_t[]> pBufAV;
  std::unique_ptr<uint8_t[]> pRC4SendBuf;
  std::unique_ptr<uint8_t[]> pRC4RecvBuf;
  std::mutex mtxConnect;

  // Waiting for the camera's answer to the sign, and until when.
  std::atomic<tz::device::SignWait> signWait{tz::device::SignWait::None};
  std::chrono::steady_clock::time_point signDeadline{};
  tz::device::StreamStats stats;

  bool hasKey() const { return nKeyLen > 0 && Key[0] != 0; }
};

namespace tz::device {

struct DeviceLayer {
  std::atomic<bool> initialised{false};
  tagAPP_ENV env{};
  StrMap* table = nullptr;
  std::mutex tableMutex;
  std::mutex rc4Mutex;
  std::mutex scratchMutex;
  Rc4State sendRc4{};
  Rc4State recvRc4{};
  std::atomic<bool> recvRun{false};
  bool recvStarted = false;
  std::atomic<uint8_t> recvState{255};  // 255 never started, 0 running, 1 exited
  std::thread::id recvThreadId;
  std::vector<uint8_t> scratch;  // 512 KiB, grows for long channel-1 blocks
  std::vector<uint8_t> sendBuf;  // 2048 bytes, grows for long messages

  // The record the receive thread serves outside the table mutex; closing
  // waits (on `served`, with the table mutex) until it is done with it.
  tagAPP_CONNECT* serving = nullptr;
  std::condition_variable served;
  // Connect threads still running; APP_deInit waits for them.
  int connectThreads = 0;
  std::condition_variable connectThreadsEnded;
  // A bit per session handle that received bytes since the receive thread
  // last visited it: the thread's rests end early while one of its own
  // sessions has such a bit.
  std::mutex wakeMutex;
  std::condition_variable wake;
  std::atomic<uint64_t> readable{0};
};

DeviceLayer& layer();

// Looks a device up; the table mutex must be held.
tagAPP_CONNECT* findConnection(const char* did);
// Reports a connection status through the message callback (when the layer
// is initialised and a callback is set).
void reportStatus(const char* did, int32_t status, uint8_t mode, void* userData);
// Closes a connection: ends its connect, waits for the connect thread and the
// receive thread to be done with it, closes its session, frees it, and
// reports status 6 when it had a session. 0, or -204 when it is not in the table.
int closeConnection(const char* did, void* userData);
// Sends a command message on a connection; the table mutex must be held.
int sendMessage(tagAPP_CONNECT* conn, const char* subDevId, uint16_t type, const void* payload,
                int length);
int APP_sendFrame(tagAPP_CONNECT* conn, uint8_t* frame, int length, uint8_t* rc4Scratch,
                  const char* magic, uint8_t mode);
// The receive thread's steps for one connection with a session.
int recvAndHandleP2PData(tagAPP_CONNECT* conn);
void parsePacket(tagAPP_CONNECT* conn, uint8_t* buffer);
void ThreadRecv();
// Called by the P2P library when a session received bytes.
void onSessionReadable(int handle);
void ThreadConnect1(tagAPP_CONNECT* conn);

}  // namespace tz::device
