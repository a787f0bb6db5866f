// What the client connect and the device-side listen share while they set a
// session up: the session socket and its port, the slot's own addresses, the
// end of a failed or a successful set-up, and the set-up dump.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "sdk/pppp/PPPP_OwnedSocket.h"
#include "sdk/pppp/PPPP_Session.h"

// Attempts at drawing a free port before a set-up gives up.
inline constexpr int PPPP_BIND_ATTEMPTS = 1000;

// Binds `skt` to `port`, or, for port 0, to ports drawn from the configured
// range (or 10000 + random mod 20000) until one binds, at most 1000 times;
// with `stopOnListenBreak` a listen break ends the drawing at once. The
// bound port, or -1.
int PPPP_BindSetupPort(int skt, uint16_t port, bool stopOnListenBreak);

// A UDP socket for a session with broadcast on (and address reuse when
// asked), or none (-1) when it cannot be opened or set up.
pppp::OwnedSocket PPPP_OpenSessionSocket(bool reuseAddress);

// `dotted`:`port` as an IPv4 socket address.
sockaddr_in PPPP_IPv4(const char* dotted, uint16_t port);

// How a set-up gets its session socket.
struct PPPP_SetupSocket {
  bool detectFirst;        // run network detection first, when it is due
  uint16_t detectPort;     // detection's port (0: drawn)
  bool reuseAddress;       // address reuse on the session socket
  uint16_t bindPort;       // the session socket's port (0: drawn)
  bool stopOnListenBreak;  // a listen break ends the drawing of ports
  int noSocketResult;      // the result when no socket can be opened
};

// The steps a connect and a listen share before their protocol thread
// starts, on slot `handle`: the device identity and role, network detection
// when asked and due, the session socket bound and stored in the slot, the
// slot's own addresses and its three servers. The bound port, or a negative
// result (detection's, `noSocketResult`, or -18 when no port binds), in
// which case the slot has been freed.
int PPPP_PrepareSetup(int handle, const char* prefix, const char* did, uint8_t bCorD,
                      const sockaddr_in servers[3], const PPPP_SetupSocket& how);

// Ends a set-up that failed: stops and joins the protocol thread when it
// runs, closes the socket (when open) and frees the slot.
void PPPP_AbandonSetup(int handle);

// Ends a set-up whose session became ready: joins the protocol thread,
// dumps the session and starts its data threads. The handle, or the failure
// of the start (the slot is then freed).
int PPPP_CompleteSetup(int handle);

// Writes the session's fields to the debug print.
void PPPP_DumpSession(int handle);

// Writes the outcome of a connect or listen to the debug print: `who` and
// `did`, the result and what it means ("Session is Ready", "Time Out", ...).
void PPPP_LogSetupResult(const char* who, const char* did, int result);
