// The session layer's ways to a session: a device's server list, the
// client connect, and the device-side listen.
#include <cstdio>
#include <cstring>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Connect.h"
#include "sdk/pppp/PPPP_Listen.h"
#include "sdk/pppp/PPPP_ServerInfo.h"
#include "sdk/tz/TZ_API.h"

int TZ_SetServInfo(const char* did, const char* serverList, const char* /*unused*/) {
  if (did == nullptr || serverList == nullptr) return TZ_ERROR_INVALID_PARAMETER;
  // Checked before formatting, so snprintf never cuts the list: 251 characters plus "p=", ";" and
  // the NUL take 255 of the 256 bytes. A cut text would lose its closing semicolon.
  if (std::strlen(serverList) > TZ_MAX_SERVER_LIST) return TZ_ERROR_INVALID_PARAMETER;
  char text[256];
  std::snprintf(text, sizeof text, "p=%s;", serverList);
  return PPPP_SetServInfo(did, text);
}

int TZ_Connect(const char* did, uint16_t localPort, int timeoutSec, int connectFlags,
               const char* localIpOfDev) {
  return PPPP_Connect(did, localPort, timeoutSec, static_cast<uint32_t>(connectFlags),
                      localIpOfDev);
}

int TZ_ConnectBreak(const char* did) { return PPPP_Connect_Break(did); }

int TZ_Listen(const char* did, uint16_t port, int32_t timeoutAndFlags) {
  // Time-out and flags share one word, which goes on unsplit and ahead of the port; the cast keeps
  // its bits.
  return PPPP_Listen(did, static_cast<uint32_t>(timeoutAndFlags), port, 1, "smart");
}
