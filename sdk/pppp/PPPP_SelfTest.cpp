/*
 * Runs the library through one fixed sequence on the calling thread: start, register servers,
 * connect, detect in both address modes, shut down, then look up the public addresses. A failed
 * step is at most printed and the run goes on, so stepCounter tells how far the run got, not what
 * succeeded. pppp_testStop shuts down once more and collects that count.
 */
#include "sdk/pppp/PPPP_SelfTest.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Connect.h"
#include "sdk/pppp/PPPP_NetDetect.h"
#include "sdk/pppp/PPPP_ServerInfo.h"
#include "sdk/pppp/PPPP_Session.h"
#include "sdk/pppp/PPPP_Udp.h"
#include "sdk/pppp/PPPP_WanLookup.h"
#include "sdk/src/PPPP_DebugPrint.h"

namespace {

std::atomic<int> stepCounter{0};

constexpr const char* kInitText = "0306";
constexpr int kConnectTimeoutSec = 15;
constexpr uint32_t kConnectFlags = 7;  // LAN search, P2P and relay, normal strategy
constexpr size_t kServerListText = 256;
constexpr size_t kMaxServerList = kServerListText - 5;  // what fits "p=%s;" with its terminator
constexpr auto kAfterConnect = std::chrono::milliseconds(500);
constexpr auto kAfterDetect = std::chrono::milliseconds(50);

// The library started as the session layer starts it: relay service off.
void startLibrary() {
  if (PPPP_Initialize(kInitText) == 0) {
    PPPP_SetRelayService(0);
  }
}

// Breaks every listen and connect, then ends the library.
int endLibrary() {
  PPPP_Listen_Break();
  PPPP_Connect_BreakAll();
  return PPPP_DeInitialize();
}

// The session layer's form of a server list: "p=<list>;" in 256 bytes.
int setServers(const char* did, const char* servers) {
  // The longest accepted list has 251 characters; with "p=", ";" and the terminator it takes 255
  // of the 256 bytes, so snprintf cannot cut off the ";" that the list parser requires.
  if (std::strlen(servers) > kMaxServerList) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  char text[kServerListText];
  std::snprintf(text, sizeof text, "p=%s;", servers);
  return PPPP_SetServInfo(did, text);
}

void detectInMode(int ipv6) {
  {
    std::lock_guard lock(gNetworkMutex);
    g_isIPV6.store(ipv6);
  }
  st_PPPP_NetInfo info{};
  const int r = PPPP_NetworkDetect(&info, 0, PPPP_SELFTEST_DID);
  PPPP_DebugPrint(1, "%s] detection (IPv%d mode) = %d, NAT type %u, LAN %s", "pppp_testStart",
                  ipv6 != 0 ? 6 : 4, r, info.NATType, info.MyLanIP);
}

}  // namespace

void pppp_testStart(const char* servers, const char* area) {
  const char* shown = servers != nullptr ? servers : "(null)";
  std::printf("1 pppp_testStart, pServArea=%s \n", shown);
  std::printf("2 pppp_testStart, pServArea=%s \n", shown);
  std::fflush(stdout);
  if (servers == nullptr || area == nullptr) {
    return;
  }

  startLibrary();
  const int servInfo = setServers(PPPP_SELFTEST_DID, servers);
  PPPP_DebugPrint(1, "%s] server list = %d", "pppp_testStart", servInfo);
  stepCounter.fetch_add(1);

  const int handle = PPPP_Connect(PPPP_SELFTEST_DID, 0, kConnectTimeoutSec, kConnectFlags, nullptr);
  PPPP_DebugPrint(1, "%s] connect = %d", "pppp_testStart", handle);
  if (servInfo == 0) {
    st_PPPP_SessionInfo info{};
    if (PPPP_GetSessionInfo(handle, &info) == 0) {
      PPPP_DebugPrint(1, "%s] session mode %u", "pppp_testStart", info.bMode);
    }
  }
  stepCounter.fetch_add(1);
  // The pause gives an established session half a second before it is torn down. Pending connects
  // are broken first, then the session is closed, if the connect returned a valid handle.
  if (servInfo == 0) {
    std::this_thread::sleep_for(kAfterConnect);
    PPPP_Connect_BreakAll();
    if (handle >= 0) {
      PPPP_ForceClose(handle);
    }
  }

  detectInMode(0);
  std::this_thread::sleep_for(kAfterDetect);
  stepCounter.fetch_add(1);
  detectInMode(1);
  stepCounter.fetch_add(1);

  endLibrary();

  PPPP_LookupWanAddress(AF_INET);
  stepCounter.fetch_add(1);
  PPPP_LookupWanAddress(AF_INET6);
  stepCounter.fetch_add(1);

  // detectInMode(1) switched the library to IPv6 mode. Without this reset, later name lookups
  // would keep building 64:ff9b:: addresses until the mode is chosen again.
  std::lock_guard lock(gNetworkMutex);
  g_isIPV6.store(0);
}

int pppp_testStop() {
  endLibrary();
  // Reading and clearing are one atomic operation, so a step counted by another thread at this
  // moment is either returned now or kept for the next call.
  return stepCounter.exchange(0);
}
