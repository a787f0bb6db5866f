/*
 * Keeps the list of relay services that have logged in and answers each login. registerService()
 * checks the payload, sends the answer in the form matching the login, then records the sender;
 * byDevice_ maps a device key to its slot in addresses_, so each device has one address however
 * often it logs in.
 */
#include "testbed/p2p-server/RelayServices.h"

#include <sys/socket.h>

#include <cstring>

#include "sdk/pppp/PPPP_Proto.h"
#include "sdk/pppp/PPPP_ProtoSend.h"
#include "sdk/pppp/PPPP_Scrambler.h"

namespace {

constexpr size_t kLoginSize = 76;
constexpr size_t kLoginCrcSize = 80;

// MSG_SDEV_LGN_ACK_CRC: the address, scrambled so that the service can check it.
int sendScrambledAnswer(int fd, const sockaddr_in& to) {
  st_PPPP_SockAddr wire{};
  htonAddr(&to, &wire);
  // Sized for exactly one header, one address and the scrambler's trailer.
  uint8_t datagram[PPPP_HEADER_SIZE + sizeof wire + kPPPP_ScrambleTrailerSize];
  const int n =
      PPPP_Scramble(reinterpret_cast<const unsigned char*>(&wire), sizeof wire,
                    datagram + PPPP_HEADER_SIZE, sizeof datagram - PPPP_HEADER_SIZE, nullptr);
  if (n < 0) {
    return n;
  }
  // The header carries the scrambled length n, without the header itself.
  PPPP_Proto_Write_Header(datagram, MSG_SDEV_LGN_ACK_CRC, static_cast<uint16_t>(n));
  return static_cast<int>(::sendto(fd, datagram, PPPP_HEADER_SIZE + static_cast<size_t>(n), 0,
                                   reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

}  // namespace

RelayServices::RelayServices(std::vector<std::string> runOn) : runOn_(runOn.begin(), runOn.end()) {}

RelayServices::Registration RelayServices::registerService(int fd, const sockaddr_in& from,
                                                           uint8_t type,
                                                           std::span<const uint8_t> payload) {
  Registration r;
  const bool crcForm = type == MSG_SDEV_LGN_CRC;
  pppp::DidPayload login;
  // A wrong size or unparsable payload returns before anything is sent or stored.
  if (payload.size() != (crcForm ? kLoginCrcSize : kLoginSize) ||
      !pppp::parseDidPayload(payload, login)) {
    return r;
  }
  r.wellFormed = true;
  r.did = login.did.checkCode;
  r.answerResult =
      crcForm ? sendScrambledAnswer(fd, from) : PPPP_Proto_Send_SDevLgnAck(fd, &from, &from);
  const std::string key =
      std::string(login.did.prefix) + "-" + std::to_string(login.did.sn) + "-" + r.did;
  const auto it = byDevice_.find(key);
  if (it == byDevice_.end()) {
    // The size before the push_back is the slot the new address will take.
    byDevice_[key] = addresses_.size();
    addresses_.push_back(from);
    r.added = true;
  } else if (!pppp::sameEndpoint(addresses_[it->second], from)) {
    addresses_[it->second] = from;  // the service started again on another port
    // A changed address counts as added too, so the caller announces the service again.
    r.added = true;
  }
  return r;
}
