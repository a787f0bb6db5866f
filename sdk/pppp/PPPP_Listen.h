// The device side of the P2P library: log in to the device's P2P servers,
// announce on the local network, and wait until a client reaches this device
// directly, through punching or through a relay. Returns a session handle
// like a connect. Also the stand-alone LAN-search listener thread.
#pragma once

#include <cstdint>

#include "sdk/pppp/PPPP_ConnectPlan.h"

// Listens as device `did` (its servers registered with PPPP_SetServInfo).
// `timeoutAndFlags`: low 24 bits the time-out in seconds (1..86400), bit 24
// (PPPP_FLAG_FAST) fast ticks and no network detection, bit 25
// (PPPP_FLAG_MULTICAST) multicast announcements. `port` is used by network
// detection only. `login` non-zero logs in to the servers; 0 works on the
// local network only. `text` is not used. Blocks for up to the time-out.
// Returns the handle, or -1 not initialised, -3 time-out, -4 / -8 / -9 the
// servers refused the login (invalid ID / prefix / out of date), -5 bad
// arguments, -16 broken by PPPP_Listen_Break, -17 no free slot, -18 no port,
// -22 no protocol thread, -24 no server record, -25 no socket.
int PPPP_Listen(const char* did, uint32_t timeoutAndFlags, uint16_t port, char login,
                const char* text);

// PPPP_Listen with the device-ID prefix given; `ignored` is not used.
int PPPP_Listen_Do(const char* prefix, int ignored, const char* did, uint32_t timeoutAndFlags,
                   uint16_t port, char login, const char* text);

// Answers MSG_LAN_SEARCH on UDP 32108 with a punch packet from the socket of
// session `handle`, until that session's bExit_recv_proto is set. Nothing in
// the library starts it.
void PPPP_thread_recv_LanSearch(int handle);
