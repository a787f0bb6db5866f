// The session layer's entry to the device-side listen.
#pragma once

#include <cstdint>

// Listens as device `did`: `timeoutAndFlags` and `port` as PPPP_Listen takes
// them (the two values change places on the way), logging in to the servers.
// The session handle or the P2P library's code.
int TZ_Listen(const char* did, uint16_t port, int32_t timeoutAndFlags);
