// The device layer's start, end and shared steps.
#include "sdk/device/DeviceLayer.h"

#include <cstdio>
#include <cstring>

#include "sdk/pppp/PPPP_Session.h"
#include "sdk/src/md5.h"
#include "sdk/tz/TZ_API.h"

namespace tz::device {

DeviceLayer& layer() {
  static DeviceLayer state;
  return state;
}

tagAPP_CONNECT* findConnection(const char* did) {
  void* value = nullptr;
  if (layer().table == nullptr || StrMap_Get(layer().table, did, &value) != 0) return nullptr;
  return static_cast<tagAPP_CONNECT*>(value);
}

void reportStatus(const char* did, int32_t status, uint8_t mode, void* userData) {
  DeviceLayer& l = layer();
  if (!l.initialised || l.env.pCbMsg == nullptr) return;
  tagMSG_CONN_STATUS report{};
  report.nStatus = status;
  report.nConnMode = mode;
  l.env.pCbMsg(did, E_MSG_CONN_STATUS, reinterpret_cast<const unsigned char*>(&report),
               sizeof report, nullptr, APP_SUBDEV_INDEX_NONE, userData);
}

namespace {

void freeAllConnections(DeviceLayer& l) {
  for (int position = 0;; ++position) {
    void* value = nullptr;
    if (StrMap_Next(l.table, &position, &value) != 0) break;
    auto* conn = static_cast<tagAPP_CONNECT*>(value);
    StrMap_Remove(l.table, conn->szDID);
    delete conn;
  }
  StrMap_Free(l.table);
  l.table = nullptr;
}

}  // namespace
}  // namespace tz::device

using namespace tz::device;

uint32_t APP_getVersion() {
  std::printf("TZ_P2PSDK v%08X \n", TZ_GetAPIVersion());
  return APP_VERSION;
}

int APP_init(const tagAPP_ENV* env) {
  DeviceLayer& l = layer();
  if (l.initialised) return 0;
  {
    std::lock_guard lock(l.tableMutex);
    l.env = env != nullptr ? *env : tagAPP_ENV{};
    l.table = StrMap_New();
    l.sendRc4 = {};
    l.recvRc4 = {};
    l.recvRun = false;
    l.recvStarted = false;
    l.recvState = 255;
    l.serving = nullptr;
    l.connectThreads = 0;
    l.scratch.assign(MAX_AV_BUF, 0);
    l.sendBuf.assign(APP_RC4_BUF_SIZE, 0);
  }
  TZ_Initialize();
  PPPP_SetReadableHook(onSessionReadable);
  l.initialised = true;
  return 0;
}

void APP_deInit() {
  DeviceLayer& l = layer();
  if (!l.initialised.exchange(false)) return;

  // The receive thread ends within one pass once its run flag is clear.
  l.recvRun = false;
  l.wake.notify_one();
  while (l.recvStarted && l.recvState == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  l.recvStarted = false;

  // Running connects are broken and waited for, so that none of them is
  // left with a freed record. A connect that has not yet reached the P2P
  // library when the first break goes out is caught by the next one.
  std::unique_lock lock(l.tableMutex);
  while (l.connectThreads > 0) {
    std::vector<std::string> connecting;
    for (int position = 0;; ++position) {
      void* value = nullptr;
      if (StrMap_Next(l.table, &position, &value) != 0) break;
      auto* conn = static_cast<tagAPP_CONNECT*>(value);
      if (conn->bConnecting) connecting.emplace_back(conn->szDID);
    }
    lock.unlock();
    for (const std::string& did : connecting) TZ_ConnectBreak(did.c_str());
    lock.lock();
    l.connectThreadsEnded.wait_for(lock, std::chrono::milliseconds(10));
  }
  freeAllConnections(l);
  lock.unlock();

  PPPP_SetReadableHook(nullptr);
  TZ_DeInitialize();  // closes every open session without a report
  l.scratch = {};
  l.sendBuf = {};
}

int APP_setServInfo(const char* pDID, const char* pServerList) {
  if (!layer().initialised) return APP_ERR_NOT_INITIALIZED;
  return TZ_SetServInfo(pDID, pServerList, nullptr);
}

int APP_md5(const void* pData, uint32_t nLen, uint8_t* pDigest16) {
  if (pData == nullptr || pDigest16 == nullptr) return -1;
  MD5Buffer(pData, nLen, pDigest16);
  return 0;
}
