// The client connect: reaches a device by its ID through a LAN search, a
// direct path punched with the help of the device's P2P servers, or a relay,
// whichever answers first, and returns a session handle whose reliable
// channels are then running.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "sdk/pppp/PPPP_ConnectPlan.h"

// Connects to `did` (its servers registered with PPPP_SetServInfo) from UDP
// `port` (0: chosen). `flags` pick the ways (PPPP_FLAG_*; 7 is LAN search,
// P2P and relay; 0x1000004 relay only, fast); `localIpOfDev` (may be null) is
// the device's LAN address for a unicast LAN search. `timeoutSec` is only
// logged: an attempt lasts its 1200 ticks of 10 ms. Blocks the caller.
// Returns the handle 0..63, or -1 not initialised, -3 time-out, -4 invalid ID
// (or too long), -5 bad arguments (null ID, flags 0, flags 1 without a
// device address), -6 not online, -8 invalid prefix, -17 no free slot,
// -18 no socket or port, -19 broken, -24 no server record.
int PPPP_Connect(const char* did, uint16_t port, int timeoutSec, uint32_t flags,
                 const char* localIpOfDev);

// PPPP_Connect with the device-ID prefix given; `ignored` is not used.
int PPPP_Connect_Do(const char* prefix, int ignored, const char* did, uint16_t port, int timeoutSec,
                    uint32_t flags, const char* localIpOfDev);

// Breaks the connect in progress for `did`, if any: it ends with -19 within
// one tick. A connect that has already ended is not affected, nor is any
// later session in the same slot. 0; -1 not initialised; -24 no record.
int PPPP_Connect_Break(const char* did);

// The two strategies: they drive the requests of one attempt on 10 ms ticks
// until the session is ready, broken or refused, or the ticks run out.
// `relayListOnly` non-zero would ask for relays without wanting a relay
// server (this library always passes 0).
void P2PandRelayFastConnect(int handle, int timeoutSec, const sockaddr_in* server1,
                            const sockaddr_in* server2, const sockaddr_in* server3,
                            const sockaddr_in* multicast, uint8_t relayListOnly, uint32_t flags,
                            const char* localIpOfDev);
void P2PandRelayConnect(int handle, int timeoutSec, const sockaddr_in* server1,
                        const sockaddr_in* server2, const sockaddr_in* server3,
                        const sockaddr_in* multicast, uint8_t relayListOnly, uint32_t flags,
                        const char* localIpOfDev);
