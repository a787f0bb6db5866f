// What the client connect and the device-side listen share while they set a
// session up: the session socket and its port, the slot's own addresses, the
// end of a failed or a successful set-up, and the set-up dump.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "sdk/pppp/PPPP_Session.h"

// Attempts at drawing a free port before a set-up gives up.
inline constexpr int PPPP_BIND_ATTEMPTS = 1000;

// Binds `skt` to `port`, or, for port 0, to ports drawn from the configured
// range (or 10000 + random mod 20000) until one binds, at most 1000 times;
// with `stopOnListenBreak` a listen break ends the drawing at once. The
// bound port, or -1.
int PPPP_BindSetupPort(int skt, uint16_t port, bool stopOnListenBreak);

// A UDP socket for a session with broadcast on (and address reuse when
// asked): the socket, or -1.
int PPPP_OpenSessionSocket(bool reuseAddress);

// Sets the slot's MyLocalAddr and MyWanAddr from gNetInfo and the bound port.
// The caller holds gSessionMutex.
void PPPP_FillOwnAddresses(st_PPPP_Session& s, uint16_t boundPort);

// Ends a set-up that failed: stops and joins the protocol thread when it
// runs, closes the socket (when open) and frees the slot.
void PPPP_AbandonSetup(int handle);

// Ends a set-up whose session became ready: joins the protocol thread,
// dumps the session and starts its data threads. The handle, or the failure
// of the start (the slot is then freed).
int PPPP_CompleteSetup(int handle);

// Writes the session's fields to the debug print.
void PPPP_DumpSession(int handle);
