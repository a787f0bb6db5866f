// The relay-service side of the test bed's P2P server: the devices it tells
// to run the relay service (MSG_SDEV_RUN after their login), and the
// relay-service devices that registered with it (MSG_SDEV_LGN(_CRC)), whose
// addresses head the relay list it hands to clients.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

class RelayServices {
 public:
  explicit RelayServices(std::vector<std::string> runOn);

  // Whether the device `did` (its device-ID text) is to run the relay service.
  bool runsOn(const std::string& did) const { return runOn_.count(did) != 0; }

  struct Registration {
    bool wellFormed = false;
    bool added = false;  // first registration from this address
    std::string did;
    int answerResult = 0;  // what the answer's send returned
  };
  // Answers a relay-service login from `from` on socket `fd` with the
  // address it came from (the scrambled form for MSG_SDEV_LGN_CRC) and
  // registers the sender.
  Registration registerService(int fd, const sockaddr_in& from, uint8_t type,
                               std::span<const uint8_t> payload);

  // The registered services, in the order they first registered.
  const std::vector<sockaddr_in>& addresses() const { return addresses_; }

 private:
  std::set<std::string> runOn_;
  std::map<std::string, size_t> byDevice_;  // device key -> index into addresses_
  std::vector<sockaddr_in> addresses_;
};
