/*
 * Carries a session slot from reserved to running, or gives it back. Preparation stores the
 * identity, may run network detection, then opens, adopts and binds the socket and records the
 * addresses; the caller's protocol thread works after that, and completion joins it and starts the
 * data threads. Failures in these steps go through PPPP_AbandonSetup, which frees the slot, so a
 * caller must not use the handle after a negative result. The helpers take gSessionMutex
 * themselves and must be called without it.
 */
#include "sdk/pppp/PPPP_SessionSetup.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Clock.h"
#include "sdk/pppp/PPPP_DRW.h"
#include "sdk/pppp/PPPP_NetDetect.h"
#include "sdk/pppp/PPPP_OwnedSocket.h"
#include "sdk/pppp/PPPP_Random.h"
#include "sdk/pppp/PPPP_Udp.h"
#include "sdk/src/PPPP_DebugPrint.h"

namespace {

constexpr int kRandomPortBase = 10000;
constexpr int kRandomPortSpan = 20000;

void seedPortDrawOnce() {
  static std::once_flag seeded;
  // Seeding again on a later draw would restart the sequence, so it happens once per process, at
  // the first draw without a configured range.
  std::call_once(seeded, [] { PPPP_Srand(PPPP_TickUs()); });
}

uint16_t drawPort() {
  const uint16_t fromRange = PPPP_NextUDPPort();
  if (fromRange != 0) {
    return fromRange;
  }
  seedPortDrawOnce();
  // Draws fall in 10000 to 29999: a random 45678 leaves 5678 and gives port 15678.
  return static_cast<uint16_t>(kRandomPortBase + PPPP_Rand() % kRandomPortSpan);
}

// MyLocalAddr and MyWanAddr from gNetInfo and the bound port.
void fillOwnAddresses(st_PPPP_Session& s, uint16_t boundPort) {
  char lan[16];
  char wan[16];
  // Both texts are fetched before gSessionMutex is taken, so the lock covers just the two
  // assignments.
  PPPP_NetInfo_LanIP(lan);
  PPPP_NetInfo_WanIP(wan);
  std::lock_guard lock(gSessionMutex);
  s.MyLocalAddr = PPPP_IPv4(lan, boundPort);
  s.MyWanAddr = PPPP_IPv4(wan, boundPort);
}

}  // namespace

sockaddr_in PPPP_IPv4(const char* dotted, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, dotted, &a.sin_addr);
  return a;
}

int PPPP_PrepareSetup(int handle, const char* prefix, const char* did, uint8_t bCorD,
                      const sockaddr_in servers[3], const PPPP_SetupSocket& how) {
  st_PPPP_Session& s = gSession[handle];
  {
    std::lock_guard lock(gSessionMutex);
    // At most 7 and 63 characters are copied, and strncpy adds no NUL when it fills that room. The
    // terminator comes from PPPP_Session_Acquire having zeroed both arrays.
    std::strncpy(s.Prefix, prefix, sizeof s.Prefix - 1);
    std::strncpy(s.DID, did, sizeof s.DID - 1);
    s.SN = 0;
    s.bCorD = bCorD;
  }
  // Detection runs before the session socket exists and outside the mutex, so a failure here has
  // just the slot to give back.
  if (how.detectFirst && PPPP_NetworkDetectDue(PPPP_NowSec())) {
    st_PPPP_NetInfo info{};
    const int rc =
        PPPP__DoNetWorkDetect(&info, how.detectPort, &servers[0], &servers[1], &servers[2]);
    if (rc != 0) {
      PPPP_AbandonSetup(handle);
      return rc;
    }
  }
  pppp::OwnedSocket owned = PPPP_OpenSessionSocket(how.reuseAddress);
  const int skt = owned.fd();
  if (skt < 0) {
    PPPP_AbandonSetup(handle);
    return how.noSocketResult;
  }
  {
    std::lock_guard lock(gSessionMutex);
    // From here the record owns the socket, so the bind failure below needs no close of its own;
    // `skt` stays usable as a plain number.
    PPPP_Session_AdoptSocket(s, std::move(owned));
  }
  const int bound = PPPP_BindSetupPort(skt, how.bindPort, how.stopOnListenBreak);
  if (bound < 0) {
    PPPP_AbandonSetup(handle);
    return ERROR_PPPP_BIND_FAILED;
  }
  // This call locks gSessionMutex itself, so it has to come before the lock below: the mutex is
  // not recursive.
  fillOwnAddresses(s, static_cast<uint16_t>(bound));
  std::lock_guard lock(gSessionMutex);
  s.P2PAddr1 = servers[0];
  s.P2PAddr2 = servers[1];
  s.P2PAddr3 = servers[2];
  return bound;
}

int PPPP_BindSetupPort(int skt, uint16_t port, bool stopOnListenBreak) {
  if (port != 0) {
    // A fixed port gets one attempt, and the listen break is not looked at.
    return PPPP_BindPort(skt, port, nullptr) == port ? port : -1;
  }
  for (int attempt = 0; attempt < PPPP_BIND_ATTEMPTS; ++attempt) {
    // Checked before each attempt, so a break raised during a long run of occupied ports also ends
    // it.
    if (stopOnListenBreak && gPPPP.bListenBreak.load() != 0) {
      return -1;
    }
    const uint16_t candidate = drawPort();
    if (candidate != 0 && PPPP_BindPort(skt, candidate, nullptr) == candidate) {
      return candidate;
    }
  }
  return -1;
}

pppp::OwnedSocket PPPP_OpenSessionSocket(bool reuseAddress) {
  pppp::OwnedSocket owned(PPPP_CreateUDPSocket());
  const int skt = owned.fd();
  if (skt < 0) {
    return owned;
  }
  const int on = 1;
  // Address reuse has to be set before the bind to affect it. If either option fails the socket is
  // given up, so callers need to test just the descriptor.
  if (setsockopt(skt, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      (reuseAddress && setsockopt(skt, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)) {
    owned.reset();
  }
  return owned;
}

void PPPP_AbandonSetup(int handle) {
  st_PPPP_Session& s = gSession[handle];
  // The flag must be raised before the join, which otherwise waits for a thread nobody told to
  // stop. The release comes last because it clears the record that thread uses.
  s.bExit_recv_proto.store(1);
  if (s.hthread_recv_proto.joinable()) {
    s.hthread_recv_proto.join();
  }
  PPPP_Session_Release(handle);
}

int PPPP_CompleteSetup(int handle) {
  st_PPPP_Session& s = gSession[handle];
  // No exit flag is raised here, so this waits until the protocol thread ends by itself.
  if (s.hthread_recv_proto.joinable()) {
    s.hthread_recv_proto.join();
  }
  PPPP_DumpSession(handle);
  const int rc = PPPP_Session_StartDRW(handle);
  if (rc != 0) {
    PPPP_AbandonSetup(handle);
    return rc;
  }
  return handle;
}

void PPPP_DumpSession(int handle) {
  const st_PPPP_Session& s = gSession[handle];
  char remote[INET_ADDRSTRLEN] = {};
  char local[INET_ADDRSTRLEN] = {};
  char wan[INET_ADDRSTRLEN] = {};
  std::lock_guard lock(gSessionMutex);
  inet_ntop(AF_INET, &s.RemoteAddr.sin_addr, remote, sizeof remote);
  inet_ntop(AF_INET, &s.MyLocalAddr.sin_addr, local, sizeof local);
  inet_ntop(AF_INET, &s.MyWanAddr.sin_addr, wan, sizeof wan);
  // The debug sink runs inside this call with gSessionMutex held, so a sink that takes that mutex
  // would deadlock.
  PPPP_DebugPrint(1,
                  "%s] handle=%d Skt=%d DID=%s CorD=%u Mode=%u Remote=%s:%u Local=%s:%u Wan=%s:%u "
                  "DRWAlgoRemote=%u",
                  __func__, handle, s.Skt.load(), s.DID, s.bCorD, s.bMode, remote,
                  ntohs(s.RemoteAddr.sin_port), local, ntohs(s.MyLocalAddr.sin_port), wan,
                  ntohs(s.MyWanAddr.sin_port), s.nDRWAlgoRemote.load());
}

namespace {

const char* setupResultText(int result) {
  switch (result) {
    case ERROR_PPPP_CONNECT_BREAK:
      return "PPPP_Connect_Break is called";
    case ERROR_PPPP_USER_LISTEN_BREAK:
      return "User break listen";
    case ERROR_PPPP_TIME_OUT:
      return "Time Out";
    case ERROR_PPPP_INVALID_ID:
      return "Invalid ID";
    case ERROR_PPPP_INVALID_PREFIX:
      return "Invalid prefix of DID";
    case ERROR_PPPP_DEVICE_NOT_ONLINE:
      return "ID is not online";
    case ERROR_PPPP_ID_OUT_OF_DATE:
      return "ID is Out of date";
    default:
      // Non-negative results are session handles; a negative code without a text of its own reads
      // "failed".
      return result >= 0 ? "Session is Ready" : "failed";
  }
}

}  // namespace

void PPPP_LogSetupResult(const char* who, const char* did, int result) {
  PPPP_DebugPrint(1, "%s] DID=%s result=%d %s", who, did, result, setupResultText(result));
}
