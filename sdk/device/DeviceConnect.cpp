// Filing, connecting and closing the connections of the device layer.
#include <cstring>
#include <string>
#include <system_error>

#include "sdk/device/DeviceLayer.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/tz/TZ_API.h"

namespace tz::device {
namespace {

// Starts a detached thread; false when the system cannot make one.
template <typename Body>
bool startThread(Body&& body) {
  try {
    std::thread(std::forward<Body>(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void setKeyAndSign(tagAPP_CONNECT& conn, const uint8_t* key, int keyLen, const tagAPP_SIGN& sign,
                   int flags, const char* localIp) {
  std::memset(conn.szLocalIpOfDev, 0, sizeof conn.szLocalIpOfDev);
  if (localIp != nullptr) std::memcpy(conn.szLocalIpOfDev, localIp, std::strlen(localIp));
  conn.stSign = sign;
  std::memset(conn.Key, 0, sizeof conn.Key);
  if (key != nullptr && keyLen > 0) {
    std::memcpy(conn.Key, key, static_cast<size_t>(keyLen));
    conn.nKeyLen = keyLen;
  } else {
    conn.nKeyLen = 0;
  }
  conn.nConnectFlags = flags;
}

std::unique_ptr<tagAPP_CONNECT> newConnection(const char* did) {
  auto conn = std::make_unique<tagAPP_CONNECT>();
  conn->pBufAV = std::make_unique<uint8_t[]>(MAX_AV_BUF);
  conn->pRC4SendBuf = std::make_unique<uint8_t[]>(APP_RC4_BUF_SIZE);
  conn->pRC4RecvBuf = std::make_unique<uint8_t[]>(APP_RC4_BUF_SIZE);
  conn->nEncryMethodOfMsg = layer().env.nEncryMethodOfMsg;
  conn->nEncryMethodOfAV = layer().env.nEncryMethodOfAV;
  std::memcpy(conn->szDID, did, std::strlen(did));
  return conn;
}

// Starts the receive thread once per initialisation; false when it cannot
// be started (it is tried again by the next connect). Table mutex held.
bool ensureReceiveThread(DeviceLayer& l) {
  if (l.recvStarted) return true;
  l.recvRun = true;
  l.recvState = 0;
  if (!startThread([] { ThreadRecv(); })) {
    l.recvRun = false;
    l.recvState = 255;
    return false;
  }
  l.recvStarted = true;
  return true;
}

// What the connect thread reads of its record, taken under the table mutex
// so that a refresh by APP_connect never races with it.
struct ConnectOrder {
  std::string did;
  std::string localIp;
  int flags = 0;
  tagAPP_SIGN sign{};
};

}  // namespace

namespace {

// One connect attempt of the record, reporting its outcome.
void runConnectAttempt(tagAPP_CONNECT* conn) {
  DeviceLayer& l = layer();
  {
    std::lock_guard connecting(conn->mtxConnect);
    ConnectOrder order;
    {
      std::lock_guard lock(l.tableMutex);
      order.did = conn->szDID;
      order.localIp = conn->szLocalIpOfDev;
      order.flags = conn->nConnectFlags;
      order.sign = conn->stSign;
    }
    if (l.recvRun && conn->hSessionHandle < 0) {
      reportStatus(order.did.c_str(), E_CONN_STATUS_CONNECTING, 0, l.env.pMsgUserData);
      const int handle =
          TZ_Connect(order.did.c_str(), 0, kConnectTimeoutSec, order.flags, order.localIp.c_str());
      if (handle < 0) {
        const int32_t status =
            handle == ERROR_PPPP_DEVICE_NOT_ONLINE ? E_CONN_STATUS_OFFLINE : E_CONN_STATUS_TIMEOUT;
        {
          // A connect asked for once the failure is known is a new attempt.
          std::lock_guard lock(l.tableMutex);
          conn->bAttemptOver = true;
        }
        reportStatus(order.did.c_str(), status, conn->nConnMode, l.env.pMsgUserData);
      } else {
        st_TZ_SessionInfo info{};
        TZ_CheckSessionInfo(handle, &info);
        conn->nConnMode = info.bMode == 1 ? 2 : 1;
        std::lock_guard lock(l.tableMutex);
        if (order.sign.nSignFlag != 0) {
          conn->signDeadline = std::chrono::steady_clock::now() + kSignAnswerTimeout;
          conn->signWait = SignWait::Waiting;
        }
        conn->hSessionHandle = handle;
        if (order.sign.nSignFlag != 0) {
          // The status stays "connecting" until the camera answers (or does not).
          sendMessage(conn, nullptr, E_MSG_CONN_TOKEN, &order.sign, sizeof order.sign);
        }
      }
      if (handle >= 0 && order.sign.nSignFlag == 0) {
        reportStatus(order.did.c_str(), E_CONN_STATUS_CONNECTED, conn->nConnMode,
                     l.env.pMsgUserData);
      }
    }
  }
}

// Whether a connect came after the attempt had failed, while the record is
// still filed (a closed record is not connected again). Table mutex held.
bool takeConnectAgain(tagAPP_CONNECT* conn) {
  const bool again = conn->bConnectAgain && findConnection(conn->szDID) == conn;
  conn->bConnectAgain = false;
  conn->bAttemptOver = false;
  return again;
}

}  // namespace

void ThreadConnect1(tagAPP_CONNECT* conn) {
  DeviceLayer& l = layer();
  bool again = true;
  while (again) {
    runConnectAttempt(conn);
    std::lock_guard lock(l.tableMutex);
    again = takeConnectAgain(conn);
  }
  // The last touch of the record: a closer waiting for this may free it at once.
  conn->bConnecting = 0;
  std::lock_guard lock(l.tableMutex);
  --l.connectThreads;
  l.connectThreadsEnded.notify_all();
}

int closeConnection(const char* did, void* userData) {
  DeviceLayer& l = layer();
  tagAPP_CONNECT* conn = nullptr;
  {
    // Out of the table first: from here on nothing finds it (sends get -204,
    // a second close too, a new connect files a new record), while this
    // closer alone owns it.
    std::lock_guard lock(l.tableMutex);
    conn = findConnection(did);
    if (conn == nullptr) return APP_ERR_NO_SUCH_DEVICE;
    StrMap_Remove(l.table, conn->szDID);
  }
  std::unique_ptr<tagAPP_CONNECT> owned(conn);
  const std::string id = conn->szDID;

  // Break a running connect and wait for its thread. The break is repeated
  // so that a connect that reaches the P2P library after the first one is
  // broken too.
  while (conn->bConnecting) {
    TZ_ConnectBreak(id.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  int32_t handle = -1;
  {
    std::unique_lock lock(l.tableMutex);
    l.served.wait(lock, [&] { return l.serving != conn; });
    handle = conn->hSessionHandle.exchange(-1);
  }
  if (handle >= 0) TZ_ForceClose(handle);
  owned.reset();
  if (handle >= 0) reportStatus(id.c_str(), E_CONN_STATUS_DISCONNECT, 0, userData);
  return 0;
}

}  // namespace tz::device

using namespace tz::device;

int APP_connect(const char* pDID, const uint8_t* pKey, int nKeyLen, const tagAPP_SIGN* pSign,
                int nConnectFlags, const char* pLocalIpOfDev) {
  DeviceLayer& l = layer();
  if (!l.initialised) return APP_ERR_NOT_INITIALIZED;
  if (pSign == nullptr || nKeyLen > APP_MAX_KEY_LENGTH || nKeyLen < 0 || pDID == nullptr ||
      strnlen(pDID, APP_MAX_DID_LENGTH + 1) > APP_MAX_DID_LENGTH ||
      (pLocalIpOfDev != nullptr &&
       strnlen(pLocalIpOfDev, APP_MAX_LOCAL_IP_LENGTH + 1) > APP_MAX_LOCAL_IP_LENGTH)) {
    return APP_ERR_INVALID_PARAMETER;
  }

  int result = 0;
  bool reportFailure = false;
  {
    std::lock_guard lock(l.tableMutex);
    const bool receiving = ensureReceiveThread(l);
    tagAPP_CONNECT* conn = findConnection(pDID);
    if (conn == nullptr) {
      std::unique_ptr<tagAPP_CONNECT> made = newConnection(pDID);
      setKeyAndSign(*made, pKey, nKeyLen, *pSign, nConnectFlags, pLocalIpOfDev);
      if (StrMap_Put(l.table, made->szDID, made.get()) != 0)
        return ERROR_PPPP_SESSION_CLOSED_NO_MEMORY;
      conn = made.release();
    } else if (conn->hSessionHandle >= 0) {
      return APP_ERR_ALREADY_CONNECTED;
    } else {
      setKeyAndSign(*conn, pKey, nKeyLen, *pSign, nConnectFlags, pLocalIpOfDev);
    }

    if (!receiving) {
      // Without a receive thread no connection can work: the connect fails
      // at once, and the next APP_connect tries to start the thread again.
      result = ERROR_PPPP_FAIL_TO_CREATE_THREAD;
      reportFailure = true;
    } else if (conn->bConnecting) {
      // A running attempt covers this connect, unless it has already failed:
      // then its thread makes one more attempt with the refreshed record.
      if (conn->bAttemptOver) conn->bConnectAgain = true;
    } else {
      conn->bConnecting = 1;
      ++l.connectThreads;
      if (!startThread([conn] { ThreadConnect1(conn); })) {
        conn->bConnecting = 0;
        --l.connectThreads;
        result = ERROR_PPPP_FAIL_TO_CREATE_THREAD;
        reportFailure = true;
      }
    }
  }
  if (reportFailure) reportStatus(pDID, E_CONN_STATUS_TIMEOUT, 0, l.env.pMsgUserData);
  return result;
}

int APP_disconnect(const char* pDID) {
  if (!layer().initialised) return APP_ERR_NOT_INITIALIZED;
  if (pDID == nullptr) return APP_ERR_INVALID_PARAMETER;
  return closeConnection(pDID, layer().env.pMsgUserData);
}
