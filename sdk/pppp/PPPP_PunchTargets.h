// Where the protocol thread sends its punch packets on MSG_PUNCH_TO: once to
// the peer's public endpoint, then three rounds either to that endpoint again
// (both sides behind the same public address, so the port is exact) or to the
// seven ports around it (a NAT that moves the port a little per mapping).
#pragma once

#include <netinet/in.h>

#include <vector>

// The destinations in sending order: 4 when `peer`'s address equals
// `myWan`'s, otherwise 1 + 3 x (the ports max(p-3,0)..min(p+3,65535)).
std::vector<sockaddr_in> PPPP_PunchTargets(const sockaddr_in& peer, const sockaddr_in& myWan);
