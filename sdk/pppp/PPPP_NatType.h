// The NAT type that network detection reports, from what the servers'
// MSG_HELLO_ACK answers showed.
#pragma once

#include <cstdint>

inline constexpr uint8_t PPPP_NAT_UNKNOWN = 0;            // fewer than two servers answered
inline constexpr uint8_t PPPP_NAT_OTHER_PORT_ANSWER = 1;  // an answer came from another port
inline constexpr uint8_t PPPP_NAT_SAME_PORT = 2;          // one public port towards every server
inline constexpr uint8_t PPPP_NAT_PORT_PER_SERVER = 3;    // different public ports per server
inline constexpr uint8_t PPPP_NAT_ADDRESS_CHANGED = 4;    // the servers saw different addresses

struct PPPP_DetectFindings {
  bool publicAddressChanged = false;
  bool answerFromOtherPort = false;
  int serversAnswered = 0;
  uint16_t publicPort[3] = {0, 0, 0};  // as each server reported it, 0 when it did not answer
};

uint8_t PPPP_ClassifyNAT(const PPPP_DetectFindings& findings);
