/*
 * Builds the ordered list of punch destinations and sends nothing itself; repeated entries are
 * intended, one per packet.
 */
#include "sdk/pppp/PPPP_PunchTargets.h"

#include <arpa/inet.h>

#include <algorithm>

namespace {
constexpr int kRounds = 3;
constexpr int kPortSpread = 3;
}  // namespace

std::vector<sockaddr_in> PPPP_PunchTargets(const sockaddr_in& peer, const sockaddr_in& myWan) {
  std::vector<sockaddr_in> targets{peer};
  const bool sharedPublicAddress = peer.sin_addr.s_addr == myWan.sin_addr.s_addr;
  const int port = ntohs(peer.sin_port);
  for (int round = 0; round < kRounds; ++round) {
    if (sharedPublicAddress) {
      targets.push_back(peer);
      continue;
    }
    // The bounds are computed as int, so they cannot wrap. Port 2 gives 0 to 5, six ports and 19
    // entries in all.
    for (int p = std::max(port - kPortSpread, 0); p <= std::min(port + kPortSpread, 65535); ++p) {
      sockaddr_in to = peer;
      to.sin_port = htons(static_cast<uint16_t>(p));
      targets.push_back(to);
    }
  }
  return targets;
}
