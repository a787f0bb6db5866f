/*
 * Runs the device side of a connection set-up in the caller's thread while a protocol thread
 * receives on the same session socket. PPPP_Listen_Do copies the server addresses, takes a session
 * slot, prepares its socket and starts the protocol thread. It then ticks, sending logins and
 * announcements, until the session is ready, the login is refused, a break is asked for or the
 * ticks run out. The two threads meet in the session's atomic fields bSessionReady, LoginResult
 * and bExit_recv_proto. The LAN-search listener is a separate loop that answers from a session's
 * socket.
 */
#include "sdk/pppp/PPPP_Listen.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Interfaces.h"
#include "sdk/pppp/PPPP_NetDetect.h"
#include "sdk/pppp/PPPP_OwnedSocket.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_ProtoSend.h"
#include "sdk/pppp/PPPP_ProtoThread.h"
#include "sdk/pppp/PPPP_Resolve.h"
#include "sdk/pppp/PPPP_ServerInfo.h"
#include "sdk/pppp/PPPP_Session.h"
#include "sdk/pppp/PPPP_SessionSetup.h"
#include "sdk/pppp/PPPP_Udp.h"

namespace {

constexpr const char* kDevicePrefix = "vrl";
constexpr uint8_t kOwnDrwAlgo = 1;
constexpr uint8_t kVersion[3] = {3, 0, 3};
constexpr uint32_t kLanSearchWaitMs = 50;

void sendLogins(const st_PPPP_Session& s, int skt, const sockaddr_in servers[3]) {
  sockaddr_in local{};
  {
    std::lock_guard lock(gSessionMutex);
    local = s.MyLocalAddr;
  }
  uint8_t natType = 0;
  {
    std::lock_guard lock(gNetworkMutex);
    natType = gNetInfo.NATType;
  }
  for (int i = 0; i < 3; ++i) {
    if (servers[i].sin_addr.s_addr != INADDR_ANY) {
      PPPP_Proto_Send_DevLgnCrc(skt, &servers[i], s.Prefix, s.SN, s.DID, natType, kVersion[0],
                                kVersion[1], kVersion[2], &local);
    }
  }
}

}  // namespace

int PPPP_Listen(const char* did, uint32_t timeoutAndFlags, uint16_t port, char login,
                const char* text) {
  if (did == nullptr) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  return PPPP_Listen_Do(kDevicePrefix, 0, did, timeoutAndFlags, port, login, text);
}

int PPPP_Listen_Do(const char* prefix, int /*ignored*/, const char* did, uint32_t timeoutAndFlags,
                   uint16_t port, char login, const char* /*text*/) {
  if (!gPPPP.bInitialized.load()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  // The low 24 bits are the seconds and the flags sit above them: 0x0100003C is 60 seconds with
  // PPPP_FLAG_FAST.
  const uint32_t timeoutSec = timeoutAndFlags & 0xFFFFFF;
  // The lengths are compared with >= so that the terminating NUL still fits in the session's
  // fields.
  if (timeoutSec == 0 || timeoutSec > PPPP_LISTEN_MAX_TIMEOUT_SEC || prefix == nullptr ||
      did == nullptr || std::strlen(prefix) >= sizeof(st_PPPP_Session::Prefix) ||
      std::strlen(did) >= sizeof(st_PPPP_Session::DID)) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  const bool fast = (timeoutAndFlags & PPPP_FLAG_FAST) != 0;
  sockaddr_in servers[3];
  {
    std::lock_guard lock(gSessionMutex);
    const st_PPPP_ServerInfo* record = PPPP_FindServerInfo(did);
    if (record == nullptr) {
      return ERROR_PPPP_NO_SERVER_INFO;
    }
    // The record is read only under gSessionMutex; the copy lets the rest of the call use the
    // addresses without the lock.
    std::memcpy(servers, record->ServerAddr, sizeof servers);
  }
  const int handle = PPPP_Session_Acquire();
  if (handle < 0) {
    return ERROR_PPPP_MAX_SESSION;
  }
  st_PPPP_Session& s = gSession[handle];
  // Clears a break left from an earlier call, which would otherwise end the wait on its first
  // pass. The flag is global, not per session, so it reaches every listen that is waiting.
  gPPPP.bListenBreak.store(0);
  const PPPP_SetupSocket how{!fast, port, true, 0, true, ERROR_PPPP_SOCKET_FAILED};
  if (const int bound = PPPP_PrepareSetup(handle, prefix, did, 1, servers, how); bound < 0) {
    return bound;
  }
  const int skt = s.Skt.load();

  sockaddr_in multicast = PPPP_IPv4("0.0.0.0", PPPP_MULTICAST_CLIENT_PORT);
  // If the group address cannot be resolved, the listen goes on without announcements instead of
  // failing.
  const bool wantsMulticast = (timeoutAndFlags & PPPP_FLAG_MULTICAST) != 0 &&
                              PPPP___ResolveHostName(PPPP_MREQ_GROUP_ADDR, &multicast) == 0;
  // Announcements go out only on every second listen.
  const uint32_t count = gPPPP.nListenCounter.fetch_add(1) + 1;
  const bool announce = wantsMulticast && count % 2 == 0;
  const auto sendAnnouncement = [&](const sockaddr_in& to) {
    PPPP_Proto_Send_LanSearchMulticast(skt, &to, s.Prefix, s.SN, s.DID, kOwnDrwAlgo);
  };
  if (announce) {
    sendAnnouncement(multicast);
    sendAnnouncement(PPPP_IPv4("255.255.255.255", PPPP_MULTICAST_CLIENT_PORT));
  }
  // From here on the protocol thread shares the session, so later failures have to stop and join
  // it before the slot is given up.
  if (PPPP_StartProtoThread(handle) != 0) {
    PPPP_AbandonSetup(handle);
    return ERROR_PPPP_FAIL_TO_CREATE_THREAD;
  }
  if (login != 0) {
    for (const auto& server : servers) {
      PPPP_Proto_Send_Hello(skt, &server);
    }
  }
  s.LoginResult.store(1);

  const int tickMs = PPPP_ListenTickMs(timeoutAndFlags);
  const int64_t ticks = PPPP_ListenTickCount(timeoutAndFlags);
  for (int64_t tick = 0; tick < ticks; ++tick) {
    // A negative LoginResult is a refusal by the servers. These flags are read once per tick, so a
    // change is noticed after at most about one tickMs sleep.
    if (gPPPP.bListenBreak.load() != 0 || s.bSessionReady.load() != 0 || s.LoginResult.load() < 0) {
      break;
    }
    // The tick plan decides from the tick number alone which messages are due, so this loop keeps
    // no send timers.
    const PPPP_ListenTickActions act = PPPP_ListenTick(timeoutAndFlags, tick, announce, login != 0);
    if (act.multicastAnnounce) {
      sendAnnouncement(multicast);
    }
    if (act.login) {
      sendLogins(s, skt, servers);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(tickMs));
  }
  // Stop the protocol thread first, so that a session it makes ready in its
  // last moment is returned rather than thrown away.
  s.bExit_recv_proto.store(1);
  s.hthread_recv_proto.join();
  // The flags are read again after the join, when the protocol thread can no longer change them,
  // and not taken from the check that ended the loop.
  const int result = PPPP_ListenResult(handle, s.bSessionReady.load() != 0, s.LoginResult.load(),
                                       gPPPP.bListenBreak.load() != 0);
  PPPP_LogSetupResult(__func__, did, result);
  if (result < 0) {
    PPPP_AbandonSetup(handle);
    return result;
  }
  return PPPP_CompleteSetup(handle);
}

// The listening socket belongs to this function and closes on return. The session must stay
// allocated while the loop runs, because its exit flag, socket and ID fields are read on each pass
// or answer.
void PPPP_thread_recv_LanSearch(int handle) {
  if (handle < 0 || handle >= PPPP_MAX_SESSIONS) {
    return;
  }
  const pppp::OwnedSocket owned(setup_listen_port(PPPP_LAN_SEARCH_PORT));
  const int listen = owned.fd();
  if (listen < 0) {
    return;
  }
  st_PPPP_Session& s = gSession[handle];
  uint8_t buf[1280];
  while (s.bExit_recv_proto.load() == 0) {
    sockaddr_in from{};
    uint8_t type = 0;
    uint16_t size = 0;
    // The short wait bounds how long the loop takes to notice bExit_recv_proto when no datagrams
    // arrive.
    const int rc =
        PPPP_Proto_Recv_ALL(listen, &from, kLanSearchWaitMs, &type, &size, buf, sizeof buf);
    if (rc == PPPP_RECV_OK && type == MSG_LAN_SEARCH) {
      // The reply leaves through the session's socket, not the listening one, so the searching
      // client learns the port on which the session can be reached.
      PPPP_Proto_Send_PunchPkt1(s.Skt.load(), &from, s.Prefix, s.SN, s.DID, kOwnDrwAlgo);
    }
  }
}
