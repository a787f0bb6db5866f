/*
 * Finds out how this host looks from outside by greeting three servers and comparing the public
 * address and port each one reports. The public functions lead to detect(), which owns a socket
 * for the length of the call, collects the answers into a PPPP_DetectFindings and lets
 * PPPP_ClassifyNAT turn them into a NAT type. The result goes to the caller's record, and its LAN
 * address and NAT type also to the shared gNetInfo. A listen break stops the wait early. The
 * remaining functions read or set the shared addresses under gNetworkMutex.
 */
#include "sdk/pppp/PPPP_NetDetect.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Clock.h"
#include "sdk/pppp/PPPP_NatType.h"
#include "sdk/pppp/PPPP_OwnedSocket.h"
#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_ProtoSend.h"
#include "sdk/pppp/PPPP_ServerInfo.h"
#include "sdk/pppp/PPPP_SessionSetup.h"
#include "sdk/pppp/PPPP_Udp.h"
#include "sdk/src/PPPP_DebugPrint.h"

namespace {

constexpr uint32_t kWaitMs = 200;
constexpr size_t kRecvBuffer = 1280;
constexpr const char* kNoAddress = "0.0.0.0";

// At most 15 characters and always a terminating NUL.
void setText(char out[16], const char* text) {
  std::memset(out, 0, 16);
  std::memcpy(out, text, strnlen(text, 15));
}

// gNetInfo is guarded by gNetworkMutex; detection inside PPPP_SetServInfo
// already holds it.
template <typename F>
void withNetInfo(bool locked, F&& f) {
  if (locked) {
    f(gNetInfo);
  } else {
    std::lock_guard lock(gNetworkMutex);
    f(gNetInfo);
  }
}

// Which of the three servers sent `from`: the one with the same endpoint,
// else the first with the same address (a server may answer from another
// port), else -1. Servers at 0.0.0.0 never match.
int serverIndexOf(const sockaddr_in* const servers[3], const sockaddr_in& from) {
  int byAddress = -1;
  for (int i = 0; i < 3; ++i) {
    const sockaddr_in& s = *servers[i];
    if (s.sin_addr.s_addr == INADDR_ANY || s.sin_addr.s_addr != from.sin_addr.s_addr) {
      continue;
    }
    if (s.sin_port == from.sin_port) {
      return i;
    }
    if (byAddress < 0) {
      byAddress = i;
    }
  }
  return byAddress;
}

// Blocks while it waits for answers. The caller's record is left untouched when no socket can be
// bound; after that, 0 is returned even if no server answered, and the record then says
// PPPP_NAT_UNKNOWN.
int detect(st_PPPP_NetInfo* info, uint16_t port, const sockaddr_in* const servers[3],
           bool netLocked) {
  const pppp::OwnedSocket owned(PPPP_CreateUDPSocket());
  const int skt = owned.fd();
  if (skt < 0) {
    return ERROR_PPPP_BIND_FAILED;
  }
  const int on = 1;
  setsockopt(skt, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  if (PPPP_BindSetupPort(skt, port, /*stopOnListenBreak=*/false) < 0) {
    return ERROR_PPPP_BIND_FAILED;
  }
  bool sent = false;
  for (int i = 0; i < 3; ++i) {
    // The send stands before "|| sent" on purpose: the other way round, the first success would
    // short-circuit the sends to the remaining servers.
    sent = PPPP_Proto_Send_Hello(skt, servers[i]) > 0 || sent;
  }
  std::memset(info, 0, sizeof *info);
  info->bFlagDetectRun = 1;
  setText(info->MyWanIP, kNoAddress);
  setText(info->MyLanIP, kNoAddress);

  PPPP_DetectFindings findings;
  bool answered[3] = {false, false, false};
  in_addr wan{};
  bool haveWan = false;
  sockaddr_in lastSender{};
  // If no greeting went out there is nothing to wait for, so a zero budget skips the loop.
  int32_t budget = sent ? static_cast<int32_t>(PPPP_DETECT_BUDGET_MS) : 0;
  // The budget only shrinks on quiet waits; the deadline also ends a wait
  // that a stream of other datagrams would otherwise keep going.
  const uint32_t start = PPPP_TickMs();
  uint8_t buf[kRecvBuffer];
  bool broken = false;
  // The unsigned difference stays right when the millisecond clock wraps between the two readings.
  while (budget > 0 && PPPP_TickMs() - start < PPPP_DETECT_BUDGET_MS) {
    if (gPPPP.bListenBreak.load() != 0) {
      broken = true;  // a listen break ends detection without conclusions
      break;
    }
    sockaddr_in from{};
    uint8_t type = 0;
    uint16_t size = 0;
    const int rc = PPPP_Proto_Recv_ALL(skt, &from, kWaitMs, &type, &size, buf, sizeof buf);
    if (rc == PPPP_RECV_TIMEOUT) {
      int count = 0;
      for (bool a : answered) {
        count += a ? 1 : 0;
      }
      // A quiet wait costs more once a server has answered: 200 ms of budget with no answers, 400
      // ms with one.
      budget -= static_cast<int32_t>(kWaitMs) * (1 + count);
      // Two answers are enough for a classification, so a third server is waited for only until
      // the first quiet wait.
      if (count >= 2) {
        break;
      }
      for (int i = 0; i < 3; ++i) {
        // Greetings or answers may be lost on UDP, so the servers still silent are greeted again.
        if (!answered[i]) {
          PPPP_Proto_Send_Hello(skt, servers[i]);
        }
      }
      continue;
    }
    if (rc != PPPP_RECV_OK) {
      break;
    }
    sockaddr_in seen{};
    if (type != MSG_HELLO_ACK || size != 16 ||
        !pppp::parseAddress(std::span<const uint8_t>(buf, size), 0, seen)) {
      continue;
    }
    // Only the device's own servers say how this host is seen; an answer
    // from anywhere else could fake a NAT type.
    const int server = serverIndexOf(servers, from);
    if (server < 0) {
      PPPP_DebugPrint(1, "%s] MSG_HELLO_ACK from a non-server ignored", __func__);
      continue;
    }
    lastSender = from;
    answered[server] = true;
    findings.publicPort[server] = ntohs(seen.sin_port);
    // The first answer fixes the public address that later answers are compared with, and it is
    // the one reported in MyWanIP.
    if (!haveWan) {
      wan = seen.sin_addr;
      haveWan = true;
      inet_ntop(AF_INET, &wan, info->MyWanIP, sizeof info->MyWanIP);
    }
    info->bFlagHelloAck = 1;
    info->bFlagServerHello = 1;
    // This finding and the next one end the loop at once, because PPPP_ClassifyNAT decides on
    // either of them without looking at the number of answers.
    if (seen.sin_addr.s_addr != wan.s_addr) {
      findings.publicAddressChanged = true;
      break;
    }
    // The sender's port is compared with the fixed PPPP_SERVER_PORT, not with the port in the
    // server's record.
    if (ntohs(from.sin_port) != PPPP_SERVER_PORT) {
      findings.answerFromOtherPort = true;
      break;
    }
    if (answered[0] && answered[1] && answered[2]) {
      break;
    }
  }
  for (bool a : answered) {
    findings.serversAnswered += a ? 1 : 0;
  }
  // Without an answer there is no server to measure the local address against, and MyLanIP stays
  // at 0.0.0.0.
  if (!broken && info->bFlagServerHello == 1) {
    char lan[64] = {};
    if (PPPP_GetLocalIPFor(reinterpret_cast<const sockaddr*>(&lastSender), lan, sizeof lan) !=
        nullptr) {
      setText(info->MyLanIP, lan);
    }
  }
  // After a break the answers gathered so far are not classified, since they may be incomplete.
  info->NATType = broken ? PPPP_NAT_UNKNOWN : PPPP_ClassifyNAT(findings);
  withNetInfo(netLocked, [&](st_PPPP_NetInfo& g) {
    // The LAN address is copied only after an answer, so this step does not replace a known
    // address with 0.0.0.0. The NAT type is copied in every case.
    if (!broken && info->bFlagServerHello == 1) {
      std::memcpy(g.MyLanIP, info->MyLanIP, sizeof g.MyLanIP);
    }
    g.NATType = info->NATType;
  });
  // The time is stored after a broken or unanswered run too, so PPPP_NetworkDetectDue counts that
  // run as done; a failed bind returns earlier and leaves the time as it was.
  gPPPP.tLastNetworkDetect.store(PPPP_NowSec());
  return 0;
}

// Looks up the servers registered for the device and copies them, so that gSessionMutex is free
// again before the long wait in detect(). With netLocked set, gNetworkMutex is already held when
// gSessionMutex is taken here; code that holds gSessionMutex must therefore not go on to take
// gNetworkMutex, or the two could deadlock.
int detectFor(st_PPPP_NetInfo* info, uint16_t port, const char* did, bool netLocked) {
  if (!gPPPP.bInitialized.load()) {
    return ERROR_PPPP_NOT_INITIALIZED;
  }
  if (info == nullptr) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  sockaddr_in servers[3];
  {
    std::lock_guard lock(gSessionMutex);
    const st_PPPP_ServerInfo* record = did != nullptr ? PPPP_FindServerInfo(did) : nullptr;
    if (record == nullptr) {
      return -3;  // the map's "not found"
    }
    std::memcpy(servers, record->ServerAddr, sizeof servers);
  }
  const sockaddr_in* const list[3] = {&servers[0], &servers[1], &servers[2]};
  return detect(info, port, list, netLocked);
}

}  // namespace

int PPPP__DoNetWorkDetect(st_PPPP_NetInfo* info, uint16_t port, const sockaddr_in* server1,
                          const sockaddr_in* server2, const sockaddr_in* server3) {
  if (info == nullptr || server1 == nullptr || server2 == nullptr || server3 == nullptr) {
    return ERROR_PPPP_INVALID_PARAMETER;
  }
  const sockaddr_in* const list[3] = {server1, server2, server3};
  return detect(info, port, list, false);
}

int PPPP_NetworkDetect(st_PPPP_NetInfo* info, uint16_t port, const char* did) {
  return detectFor(info, port, did, false);
}

// The caller has to hold gNetworkMutex for the whole call, because gNetInfo is then written
// without locking. Others who need that mutex wait until detection ends.
int PPPP_NetworkDetectLocked(st_PPPP_NetInfo* info, uint16_t port, const char* did) {
  return detectFor(info, port, did, true);
}

bool PPPP_NetworkDetectDue(int32_t nowSec) {
  const int32_t last = gPPPP.tLastNetworkDetect.load();
  // A stored time of 0 means that no detection has been recorded yet. An age of exactly
  // PPPP_DETECT_MAX_AGE_SEC is still fresh enough.
  return last == 0 || nowSec - last > PPPP_DETECT_MAX_AGE_SEC;
}

// Hands out a copy made under the lock, so the caller never sees a half-written address; the last
// byte is forced to NUL to keep the text terminated.
void PPPP_NetInfo_LanIP(char out[16]) {
  std::lock_guard lock(gNetworkMutex);
  std::memcpy(out, gNetInfo.MyLanIP, 16);
  out[15] = '\0';
}

// Text longer than 15 characters is cut by setText.
void PPPP_NetInfo_SetLanIP(const char* text) {
  std::lock_guard lock(gNetworkMutex);
  setText(gNetInfo.MyLanIP, text);
}

void PPPP_NetInfo_WanIP(char out[16]) {
  std::lock_guard lock(gNetworkMutex);
  std::memcpy(out, gNetInfo.MyWanIP, 16);
  out[15] = '\0';
}
