// The session layer's way to a device: its server list and the connect.
#include <cstdio>
#include <cstring>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Connect.h"
#include "sdk/pppp/PPPP_ServerInfo.h"
#include "sdk/tz/TZ_API.h"

int TZ_SetServInfo(const char* did, const char* serverList, const char* /*unused*/) {
  if (did == nullptr || serverList == nullptr) return TZ_ERROR_INVALID_PARAMETER;
  if (std::strlen(serverList) > TZ_MAX_SERVER_LIST) return TZ_ERROR_INVALID_PARAMETER;
  char text[256];
  std::snprintf(text, sizeof text, "p=%s;", serverList);
  return PPPP_SetServInfo(did, text);
}

int TZ_Connect(const char* did, uint16_t localPort, int timeoutSec, int connectFlags,
               const char* localIpOfDev) {
  return PPPP_Connect(did, localPort, timeoutSec, static_cast<uint32_t>(connectFlags), localIpOfDev);
}

int TZ_ConnectBreak(const char* did) { return PPPP_Connect_Break(did); }

