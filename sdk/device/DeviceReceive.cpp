// The device layer's single receive thread: it visits every connection in
// turn, reads what channel 0 holds and hands every frame to the callbacks.
#include <cstring>
#include <string>

#include "sdk/device/DeviceLayer.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/tz/TZ_API.h"

namespace tz::device {
namespace {

constexpr auto kIdleSleep = std::chrono::milliseconds(10);

// The receive thread's 10 ms rest, cut short when one of `sessions` (a bit
// per handle) receives bytes.
void rest(uint64_t sessions) {
  DeviceLayer& l = layer();
  std::unique_lock lock(l.wakeMutex);
  l.wake.wait_for(lock, kIdleSleep, [&] { return (l.readable & sessions) != 0 || !l.recvRun; });
}

uint64_t handleBit(int32_t handle) {
  return handle >= 0 && handle < 64 ? uint64_t{1} << handle : 0;
}

// Buffer-query results that mean the session is gone for good.
bool sessionFailed(int code) {
  switch (code) {
    case ERROR_PPPP_SESSION_CLOSED_NO_MEMORY:
    case ERROR_PPPP_SESSION_CLOSED_LOCAL:
    case ERROR_PPPP_SESSION_CLOSED_TIMEOUT:
    case ERROR_PPPP_SESSION_CLOSED_REMOTE:
    case ERROR_PPPP_INVALID_SESSION_HANDLE:
    case ERROR_PPPP_INVALID_PREFIX:
    case ERROR_PPPP_INVALID_PARAMETER:
    case ERROR_PPPP_INVALID_ID:
      return true;
    default:
      return false;
  }
}

// Delivers what the parser finds on one connection.
class ConnectionSink : public StreamSink {
 public:
  explicit ConnectionSink(tagAPP_CONNECT& conn) : conn_(conn), env_(layer().env) {}

  bool keepParsing() override { return layer().recvRun && conn_.hSessionHandle >= 0; }

  void onMessage(const ReceivedMessage& m) override {
    if (m.type == E_MSG_CONN_TOKEN_RESP) {
      if (m.size < 1) return reject();
      conn_.signWait = SignWait::Answered;
      const int32_t status =
          m.payload[0] == 0 ? E_CONN_STATUS_CONNECTED : E_CONN_STATUS_WRONG_TOKEN;
      reportStatus(conn_.szDID, status, conn_.nConnMode, env_.pMsgUserData);
      return;
    }
    if (m.type == E_MSG_CONN_STATUS) {
      if (m.size < sizeof(int32_t)) return reject();
      int32_t status = 0;
      std::memcpy(&status, m.payload, sizeof status);
      reportStatus(conn_.szDID, status, conn_.nConnMode, env_.pMsgUserData);
      return;
    }
    if (env_.pCbMsg != nullptr) {
      env_.pCbMsg(conn_.szDID, m.type, m.payload, m.size, m.subDevId, m.subDevIndex,
                  env_.pMsgUserData);
    }
  }

  void onAvFrame(const uint8_t* frame, uint32_t size) override {
    if (env_.pCbAv != nullptr) env_.pCbAv(conn_.szDID, frame, size, env_.pAvUserData, 127);
  }

  void onBlock(const uint8_t* data, uint32_t length, uint8_t type) override {
    if (env_.pCbAv != nullptr) env_.pCbAv(conn_.szDID, data, length, env_.pAvUserData, type);
  }

 private:
  // A status message too short to hold what is read from it.
  void reject() { ++conn_.stats.headsRejected; }

  tagAPP_CONNECT& conn_;
  const tagAPP_ENV& env_;
};

// A camera that never answers the sign: the connect ends with status 5, the
// session is closed and the record stays, as after a failed connect.
// Receive thread only, while serving the record.
void endUnansweredSign(tagAPP_CONNECT& conn) {
  if (conn.signWait != SignWait::Waiting || std::chrono::steady_clock::now() < conn.signDeadline)
    return;
  DeviceLayer& l = layer();
  int32_t handle = -1;
  {
    std::lock_guard lock(l.tableMutex);
    conn.signWait = SignWait::None;
    handle = conn.hSessionHandle.exchange(-1);
    conn.nBufAV_curPos = 0;
  }
  TZ_ForceClose(handle);
  reportStatus(conn.szDID, E_CONN_STATUS_TIMEOUT, conn.nConnMode, l.env.pMsgUserData);
}

}  // namespace

void parsePacket(tagAPP_CONNECT* conn, uint8_t* buffer) {
  StreamRules rules;
  rules.headsOnly = conn->stSign.nSignFlag != 0;
  rules.decryptMessages = conn->nEncryMethodOfMsg == 1;
  rules.decryptAv = conn->nEncryMethodOfAV == 1;
  if (conn->hasKey()) rules.key = {conn->Key, static_cast<size_t>(conn->nKeyLen)};
  ConnectionSink sink(*conn);
  parseHeldStream(buffer, conn->nBufAV_curPos, rules, layer().recvRc4,
                  {conn->pRC4RecvBuf.get(), APP_RC4_BUF_SIZE}, sink, conn->stats);
}

int recvAndHandleP2PData(tagAPP_CONNECT* conn) {
  const int32_t handle = conn->hSessionHandle;
  const int waiting = TZ_GetP2PBufSizeUsed(handle, 1);
  if (waiting <= 0) return 0;
  if (conn->nBufAV_curPos < 0) conn->nBufAV_curPos = 0;
  int length = std::min(waiting, MAX_AV_BUF - conn->nBufAV_curPos);
  TZ_RecvRaw(handle, conn->pBufAV.get() + conn->nBufAV_curPos, &length, 0);
  conn->nBufAV_curPos += std::max(length, 0);
  if (conn->nBufAV_curPos >= 4) parsePacket(conn, conn->pBufAV.get());
  return 0;
}

void onSessionReadable(int handle) {
  DeviceLayer& l = layer();
  {
    std::lock_guard lock(l.wakeMutex);
    l.readable |= handleBit(handle);
  }
  l.wake.notify_one();
}

void ThreadRecv() {
  DeviceLayer& l = layer();
  {
    std::lock_guard lock(l.tableMutex);
    l.recvThreadId = std::this_thread::get_id();
  }
  int cursor = 0;
  bool hadData = false;
  uint64_t sessions = 0;     // handles of the connections seen in the last whole pass
  uint64_t sessionsNow = 0;  // and in this one
  while (l.recvRun) {
    if (cursor == 0) {
      hadData = false;
      sessions = sessionsNow;
      sessionsNow = 0;
    }
    tagAPP_CONNECT* conn = nullptr;
    {
      std::lock_guard lock(l.tableMutex);
      int position = cursor;
      void* value = nullptr;
      if (StrMap_Next(l.table, &position, &value) == 0) {
        conn = static_cast<tagAPP_CONNECT*>(value);
        cursor = position + 1;
        l.serving = conn;
      } else {
        cursor = 0;
      }
    }

    std::string failedDid;
    if (conn != nullptr) {
      if (conn->hSessionHandle >= 0) endUnansweredSign(*conn);
      const int32_t handle = conn->hSessionHandle;
      if (handle >= 0) {
        sessionsNow |= handleBit(handle);
        sessions |= handleBit(handle);
        l.readable &= ~handleBit(handle);
        const int waiting = TZ_GetP2PBufSizeUsed(handle, 1);
        if (waiting > 0) {
          hadData = true;
          recvAndHandleP2PData(conn);
        } else if (waiting < 0 && sessionFailed(waiting)) {
          failedDid = conn->szDID;  // the record is about to be freed
        }
      }
      std::lock_guard lock(l.tableMutex);
      l.serving = nullptr;
      l.served.notify_all();
    }
    if (!failedDid.empty()) closeConnection(failedDid.c_str(), l.env.pMsgUserData);
    if (!hadData) rest(sessions);
  }
  l.recvState = static_cast<uint8_t>(l.recvState + 1);
}

}  // namespace tz::device
