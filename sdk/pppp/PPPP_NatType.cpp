/*
 * Picks one NAT type by tests in order of precedence: the first that holds wins, so a changed
 * public address outranks all other findings.
 */
#include "sdk/pppp/PPPP_NatType.h"

uint8_t PPPP_ClassifyNAT(const PPPP_DetectFindings& f) {
  if (f.publicAddressChanged) {
    return PPPP_NAT_ADDRESS_CHANGED;
  }
  if (f.answerFromOtherPort) {
    return PPPP_NAT_OTHER_PORT_ANSWER;
  }
  if (f.serversAnswered < 2) {
    return PPPP_NAT_UNKNOWN;
  }
  uint16_t seen = 0;
  for (uint16_t port : f.publicPort) {
    // Silent servers are passed over: ports 5000, 0, 5000 count as one port, while 5000, 0, 5001
    // differ.
    if (port == 0) {
      continue;
    }
    if (seen != 0 && port != seen) {
      return PPPP_NAT_PORT_PER_SERVER;
    }
    seen = port;
  }
  return PPPP_NAT_SAME_PORT;
}
