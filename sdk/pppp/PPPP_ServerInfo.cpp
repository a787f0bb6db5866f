#include "sdk/pppp/PPPP_ServerInfo.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_NetDetect.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_Resolve.h"
#include "sdk/pppp/PPPP_Session.h"
#include "sdk/pppp/PPPP_Udp.h"
#include "sdk/src/PPPP_DebugPrint.h"

namespace {

// Decides the address mode: IPv4 whenever it works, else IPv6 when that works.
void chooseAddressMode() {
  if (detect_IPV6_4(4) == 1) {
    g_isIPV6.store(0);
    return;
  }
  const bool ipv6 = detect_IPV6_4(6) == 1;
  g_isIPV6.store(ipv6 ? 1 : 0);
  PPPP_DebugPrint(1, "%s] %s", __func__, ipv6 ? "IPv6 available" : "IPv6 NOT available");
}

// A server address as the records keep it: IPv4, port 60722.
sockaddr_in serverAddress(in_addr addr) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(PPPP_SERVER_PORT);
  a.sin_addr = addr;
  return a;
}

}  // namespace

st_PPPP_ServerInfo* PPPP_FindServerInfo(const char* did) {
  void* value = nullptr;
  if (gPPPP.pServerMap == nullptr || StrMap_Get(gPPPP.pServerMap, did, &value) != 0) {
    return nullptr;
  }
  return static_cast<st_PPPP_ServerInfo*>(value);
}

int PPPP_SetServInfo(const char* did, const char* serverList) {
  if (!gPPPP.bInitialized.load()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  if (did == nullptr || serverList == nullptr || serverList[0] == '\0' || did[0] == '\0' ||
      std::strlen(did) >= PPPP_DID_RECORD_SIZE) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  char names[PPPP_SERVER_COUNT][PPPP_SERVER_NAME_SIZE];
  const int parsed = PPPP_ParseServerList(serverList, names);
  {
    std::lock_guard lock(gNetworkMutex);
    chooseAddressMode();
  }
  // Resolve before taking the session mutex: a slow name lookup must not
  // hold up every session's data threads.
  in_addr resolved[PPPP_SERVER_COUNT] = {};
  bool haveAddress[PPPP_SERVER_COUNT] = {};
  if (parsed == 0) {
    for (int i = 0; i < PPPP_SERVER_COUNT; ++i) {
      if (names[i][0] == '\0') {
        haveAddress[i] = true;  // an empty name is 0.0.0.0
        continue;
      }
      sockaddr_in a{};
      if (PPPP___ResolveHostName(names[i], &a) == 0) {
        resolved[i] = a.sin_addr;
        haveAddress[i] = true;
      } else {
        PPPP_DebugPrint(1, "[%s] PPPP___ResolveHostName p2p error", names[i]);
      }
    }
  }
  {
    std::lock_guard lock(gSessionMutex);
    st_PPPP_ServerInfo* record = PPPP_FindServerInfo(did);
    if (parsed != 0) {
      // Nothing is stored for a list that cannot be read.
      return parsed;
    }
    if (record == nullptr) {
      record = static_cast<st_PPPP_ServerInfo*>(std::calloc(1, sizeof(st_PPPP_ServerInfo)));
      if (record == nullptr) {
        return ERROR_PPPP_SESSION_CLOSED_NO_MEMORY;
      }
      std::strncpy(record->DID, did, PPPP_DID_RECORD_SIZE - 1);
      record->nConnectHandle = -1;
      for (auto& a : record->ServerAddr) {
        a = serverAddress(in_addr{});
      }
      if (StrMap_Put(gPPPP.pServerMap, record->DID, record) != 0) {
        std::free(record);
        return ERROR_PPPP_SESSION_CLOSED_NO_MEMORY;
      }
    }
    for (int i = 0; i < PPPP_SERVER_COUNT; ++i) {
      std::memcpy(record->ServerName[i], names[i], PPPP_SERVER_NAME_SIZE);
      if (haveAddress[i]) {
        // A name that did not resolve keeps the address it had.
        record->ServerAddr[i] = serverAddress(resolved[i]);
      }
    }
  }
  std::lock_guard lock(gNetworkMutex);
  if (g_isIPV6.load() == 1) {
    st_PPPP_NetInfo info{};
    PPPP_NetworkDetectLocked(&info, 0, did);
    // The next connect detects again, in whatever mode this leaves.
    gPPPP.tLastNetworkDetect.store(0);
    if (info.bFlagServerHello == 0) {
      PPPP_DebugPrint(1, "IPv6 available, but no ack is received.");
      g_isIPV6.store(0);
    }
  }
  return 0;
}
