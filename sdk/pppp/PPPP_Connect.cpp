/*
 * Connects to a device by its id: finds the device's servers, takes a session slot, prepares a
 * socket and starts a protocol thread, then sends searches and requests tick by tick until the
 * session is ready or the attempt must stop. The sending loop and the protocol thread meet only in
 * the session record, with the relay state guarded by gSessionMutex. The thread is joined before
 * the outcome is read, and the set-up is then completed or abandoned. A claim in the server record
 * lets PPPP_Connect_Break find the attempt from another thread.
 */
#include "sdk/pppp/PPPP_Connect.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Clock.h"
#include "sdk/pppp/PPPP_Interfaces.h"
#include "sdk/pppp/PPPP_NetDetect.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_ProtoSend.h"
#include "sdk/pppp/PPPP_ProtoThread.h"
#include "sdk/pppp/PPPP_Resolve.h"
#include "sdk/pppp/PPPP_ServerInfo.h"
#include "sdk/pppp/PPPP_Session.h"
#include "sdk/pppp/PPPP_SessionSetup.h"
#include "sdk/src/PPPP_DebugPrint.h"

namespace {

constexpr const char* kClientPrefix = "vrl";
constexpr uint8_t kOwnDrwAlgo = 1;

// The record's claim on the slot of the connect in progress, given back when
// the connect ends however it ends, so that a later break of this device
// cannot reach whatever session holds the slot next.
class ConnectClaim {
 public:
  ConnectClaim(const char* did, int handle) : did_(did), handle_(handle) {
    std::lock_guard lock(gSessionMutex);
    if (st_PPPP_ServerInfo* record = PPPP_FindServerInfo(did_)) {
      // Handle and generation are stored under one lock, the same one PPPP_Connect_Break holds
      // while it compares them.
      generation_ = gSession[handle].nGeneration.load();
      record->nConnectHandle = static_cast<int16_t>(handle);
      record->nConnectGeneration = generation_;
    }
  }
  ~ConnectClaim() {
    std::lock_guard lock(gSessionMutex);
    // Looked up again instead of keeping a pointer, because the mutex was free during the whole
    // connect.
    st_PPPP_ServerInfo* record = PPPP_FindServerInfo(did_);
    // Another connect to the same device may have put its own slot here meanwhile; that claim must
    // stay.
    if (record != nullptr && record->nConnectHandle == handle_ &&
        record->nConnectGeneration == generation_) {
      record->nConnectHandle = -1;
    }
  }
  ConnectClaim(const ConnectClaim&) = delete;
  ConnectClaim& operator=(const ConnectClaim&) = delete;

 private:
  // Not copied, so the id string has to outlive the claim.
  const char* did_;
  int handle_;
  uint32_t generation_ = 0;
};

void runStrategy(int handle, const sockaddr_in* const servers[3], const sockaddr_in* multicast,
                 uint8_t relayListOnly, uint32_t flags, const char* localIpOfDev) {
  st_PPPP_Session& s = gSession[handle];
  const int skt = s.Skt.load();
  const bool unicastHint = localIpOfDev != nullptr && localIpOfDev[0] != '\0';
  PPPP_ConnectPlan plan(flags, relayListOnly == 0);
  for (int tick = 0; tick <= PPPP_CONNECT_LAST_TICK; ++tick) {
    if (PPPP_ConnectShouldStop(s.bConnectBreak.load() != 0, gPPPP.bConnectBreakAll.load() != 0,
                               s.bSessionReady.load() != 0, s.P2PReqResult.load())) {
      break;
    }
    PPPP_ConnectTickActions act;
    sockaddr_in local{};
    sockaddr_in relay{};
    uint32_t magic = 0;
    {
      // The relay state moves under the session mutex, as the protocol
      // thread's relay steps do.
      std::lock_guard lock(gSessionMutex);
      // The plan works on a copy that is written back before the mutex is released, so no relay
      // step of the protocol thread can fall in between and be lost. The addresses and the magic
      // word are copied as well, which lets the sends below run without the lock.
      PPPP_ConnectSessionView view{s.P2PReqResult.load(), s.RLYReqResult.load(),
                                   s.bNeedRelayServer.load(), s.tmRlyPortAck.load()};
      act = plan.tick(tick, PPPP_TickMs(), view);
      s.RLYReqResult.store(view.RLYReqResult);
      s.bNeedRelayServer.store(view.bNeedRelayServer);
      s.tmRlyPortAck.store(view.tmRlyPortAck);
      local = s.MyLocalAddr;
      relay = s.RLYAddr;
      magic = s.MagicWord.load();
    }
    if (act.multicastSearch && multicast != nullptr) {
      PPPP_Proto_Send_LanSearchMulticast(skt, multicast, s.Prefix, s.SN, s.DID, kOwnDrwAlgo);
    }
    if (act.lanSearch) {
      // A known device address replaces the broadcast with a search sent straight to it.
      if (unicastHint) {
        PPPP_Proto_Send_LanSearchUnicast(skt, PPPP_LAN_SEARCH_PORT, localIpOfDev);
      } else {
        PPPP_Proto_Send_LanSearchBroadcast(skt, PPPP_LAN_SEARCH_PORT);
      }
    }
    for (int i = 0; i < 3; ++i) {
      const sockaddr_in* server = servers[i];
      if (act.p2pRequest) {
        PPPP_Proto_Send_P2PReq(skt, server, s.Prefix, s.SN, s.DID, &local);
      }
      if (act.listRequest) {
        PPPP_Proto_Send_ListReq1(skt, server, s.Prefix, s.SN, s.DID);
      }
      // The count applies to each server, so 2 means six relay requests in this tick.
      for (int r = 0; r < act.relayRequests; ++r) {
        PPPP_Proto_Send_RlyReq(skt, server, s.Prefix, s.SN, s.DID, &relay, magic);
      }
    }
    // Also follows the last tick, which leaves replies to its requests one more turn to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(PPPP_CONNECT_TICK_MS));
  }
}

}  // namespace

namespace {

// Both strategies share one tick loop; `fast` picks the timing.
void runNamedStrategy(const char* name, bool fast, int handle, int timeoutSec,
                      const sockaddr_in* server1, const sockaddr_in* server2,
                      const sockaddr_in* server3, const sockaddr_in* multicast,
                      uint8_t relayListOnly, uint32_t flags, const char* localIpOfDev) {
  PPPP_DebugPrint(1, "%s] handle=%d timeout=%d flags=0x%x", name, handle, timeoutSec, flags);
  const sockaddr_in* const servers[3] = {server1, server2, server3};
  // The flag is forced to match the chosen strategy: PPPP_FLAG_FAST handed to P2PandRelayConnect
  // is removed, and P2PandRelayFastConnect adds it when absent.
  runStrategy(handle, servers, multicast, relayListOnly,
              fast ? flags | PPPP_FLAG_FAST : flags & ~PPPP_FLAG_FAST, localIpOfDev);
}

}  // namespace

void P2PandRelayFastConnect(int handle, int timeoutSec, const sockaddr_in* server1,
                            const sockaddr_in* server2, const sockaddr_in* server3,
                            const sockaddr_in* multicast, uint8_t relayListOnly, uint32_t flags,
                            const char* localIpOfDev) {
  runNamedStrategy(__func__, true, handle, timeoutSec, server1, server2, server3, multicast,
                   relayListOnly, flags, localIpOfDev);
}

void P2PandRelayConnect(int handle, int timeoutSec, const sockaddr_in* server1,
                        const sockaddr_in* server2, const sockaddr_in* server3,
                        const sockaddr_in* multicast, uint8_t relayListOnly, uint32_t flags,
                        const char* localIpOfDev) {
  runNamedStrategy(__func__, false, handle, timeoutSec, server1, server2, server3, multicast,
                   relayListOnly, flags, localIpOfDev);
}

int PPPP_Connect(const char* did, uint16_t port, int timeoutSec, uint32_t flags,
                 const char* localIpOfDev) {
  // A LAN search as the only method needs a device address to aim at. Together with any other flag
  // the address is optional.
  if (did == nullptr || flags == 0 ||
      (flags == PPPP_FLAG_LAN_SEARCH && (localIpOfDev == nullptr || localIpOfDev[0] == '\0'))) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  return PPPP_Connect_Do(kClientPrefix, 0, did, port, timeoutSec, flags, localIpOfDev);
}

int PPPP_Connect_Do(const char* prefix, int /*ignored*/, const char* did, uint16_t port,
                    int timeoutSec, uint32_t flags, const char* localIpOfDev) {
  if (!gPPPP.bInitialized.load()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  // Equal length is refused too, because the record's fields also hold the terminating NUL.
  if (prefix == nullptr || did == nullptr ||
      std::strlen(prefix) >= sizeof(st_PPPP_Session::Prefix) ||
      std::strlen(did) >= sizeof(st_PPPP_Session::DID)) {
    return ERROR_PPPP_INVALID_ID;
  }
  sockaddr_in servers[3];
  {
    std::lock_guard lock(gSessionMutex);
    st_PPPP_ServerInfo* record = PPPP_FindServerInfo(did);
    if (record == nullptr) {
      return ERROR_PPPP_NO_SERVER_INFO;
    }
    // Copied so that the mutex is not held, nor the record relied on, during the long connect.
    std::memcpy(servers, record->ServerAddr, sizeof servers);
    // Drops any older claim; the new one is made only after a slot has been acquired.
    record->nConnectHandle = -1;
  }
  const int handle = PPPP_Session_Acquire();
  if (handle < 0) {
    return ERROR_PPPP_MAX_SESSION;
  }
  st_PPPP_Session& s = gSession[handle];
  // Lives until the function returns, so each exit below gives the claim back.
  const ConnectClaim claim(did, handle);
  gPPPP.bConnectBreakAll.store(0);
  const PPPP_SetupSocket how{(flags & PPPP_FLAG_FAST) == 0, port, false, port, false,
                             ERROR_PPPP_BIND_FAILED};
  const int bound = PPPP_PrepareSetup(handle, prefix, did, 0, servers, how);
  if (bound < 0) {
    return bound;
  }
  // From here on the slot holds a prepared session, and each failing return goes through
  // PPPP_AbandonSetup.
  const int skt = s.Skt.load();
  sockaddr_in multicast{};
  multicast.sin_family = AF_INET;
  // A failure here costs only the multicast search: the strategy receives a null address and
  // carries on with its other methods.
  const bool haveMulticast = PPPP___ResolveHostName(PPPP_MREQ_GROUP_ADDR, &multicast) == 0;
  if (!haveMulticast) {
    PPPP_DebugPrint(1, "PPPP___ResolveHostName MREQ_GROUP_ADDR error");
  }
  multicast.sin_port = htons(PPPP_MULTICAST_SEARCH_PORT);
  if (haveMulticast && (flags & PPPP_FLAG_MULTICAST) != 0) {
    PPPP_Proto_Send_LanSearchMulticast(skt, &multicast, s.Prefix, s.SN, s.DID, kOwnDrwAlgo);
  }
  // Replies that come before the protocol thread runs wait in the socket's receive buffer.
  for (const auto& server : servers) {
    PPPP_Proto_Send_Hello(skt, &server);
  }
  if (PPPP_StartProtoThread(handle) != 0) {
    PPPP_AbandonSetup(handle);
    return ERROR_PPPP_FAIL_TO_CREATE_THREAD;
  }
  const sockaddr_in* mc = haveMulticast ? &multicast : nullptr;
  if ((flags & PPPP_FLAG_FAST) != 0) {
    P2PandRelayFastConnect(handle, timeoutSec, &servers[0], &servers[1], &servers[2], mc, 0, flags,
                           localIpOfDev);
  } else {
    P2PandRelayConnect(handle, timeoutSec, &servers[0], &servers[1], &servers[2], mc, 0, flags,
                       localIpOfDev);
  }
  // Stop the protocol thread before reading what it recorded, so that a
  // session it makes ready in its last moment is not lost.
  s.bExit_recv_proto.store(1);
  s.hthread_recv_proto.join();
  const int result =
      PPPP_ConnectResult(handle, s.bSessionReady.load() != 0, s.P2PReqResult.load(),
                         s.bConnectBreak.load() != 0, gPPPP.bConnectBreakAll.load() != 0);
  PPPP_LogSetupResult(__func__, did, result);
  // Only a negative result is a failure. Otherwise the value handed to the caller is the one
  // PPPP_CompleteSetup returns.
  if (result < 0) {
    PPPP_AbandonSetup(handle);
    return result;
  }
  return PPPP_CompleteSetup(handle);
}

int PPPP_Connect_Break(const char* did) {
  if (!gPPPP.bInitialized.load()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  if (did == nullptr) {
    return ERROR_PPPP_NO_SERVER_INFO;
  }
  std::lock_guard lock(gSessionMutex);
  const st_PPPP_ServerInfo* record = PPPP_FindServerInfo(did);
  if (record == nullptr) {
    return ERROR_PPPP_NO_SERVER_INFO;
  }
  // Stays at -1 while no connect to this device is running; the call then has no effect and still
  // returns 0.
  const int handle = record->nConnectHandle;
  if (handle >= 0 && handle < PPPP_MAX_SESSIONS) {
    st_PPPP_Session& s = gSession[handle];
    // Only the very take of the slot that this device's connect made.
    if (s.nGeneration.load() == record->nConnectGeneration && s.Skt.load() != -1 &&
        s.bSessionReady.load() == 0) {
      // Only leaves a request: the sending loop notices it at the start of its next tick, and this
      // call does not wait for the connect to end.
      s.bConnectBreak.store(1);
    }
  }
  return 0;
}
