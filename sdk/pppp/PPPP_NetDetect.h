// Network detection: asks a device's P2P servers with MSG_HELLO how they see
// this host and learns its LAN address, its public address and its NAT type
// (PPPP_NatType.h) from their MSG_HELLO_ACK answers. Runs on the caller's
// thread and blocks it for up to 3.5 s.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "sdk/pppp/PPPP_Session.h"

// How long detection waits for answers, at most.
inline constexpr uint32_t PPPP_DETECT_BUDGET_MS = 3500;
// Detection runs again before a connect or listen when the last one is this old.
inline constexpr int32_t PPPP_DETECT_MAX_AGE_SEC = 86400;

// Detection towards three servers (0.0.0.0 ones are left out) from a socket
// on `port` (0: a port drawn from the configured range or at random). Fills
// `info` in full and stores the NAT type and LAN address into gNetInfo.
// 0, or -18 when no port could be bound.
int PPPP__DoNetWorkDetect(st_PPPP_NetInfo* info, uint16_t port, const sockaddr_in* server1,
                          const sockaddr_in* server2, const sockaddr_in* server3);

// Detection towards the registered servers of `did`: -1 not initialised;
// -5 null `info`; -3 no record for `did`; else PPPP__DoNetWorkDetect's result.
int PPPP_NetworkDetect(st_PPPP_NetInfo* info, uint16_t port, const char* did);
// The same, for a caller that holds gNetworkMutex.
int PPPP_NetworkDetectLocked(st_PPPP_NetInfo* info, uint16_t port, const char* did);

// Whether a connect or listen detects first: never detected, or more than a
// day ago.
bool PPPP_NetworkDetectDue(int32_t nowSec);

// gNetInfo.MyLanIP, read and written under gNetworkMutex.
void PPPP_NetInfo_LanIP(char out[16]);
void PPPP_NetInfo_SetLanIP(const char* text);
// gNetInfo.MyWanIP.
void PPPP_NetInfo_WanIP(char out[16]);
