// One decoded audio block: 16-bit PCM with the device time of its packet.
#pragma once

#include <cstdint>
#include <vector>

namespace camclient::session {

struct JMAudioFrame {
  std::uint64_t dataLength = 0;
  std::vector<std::uint8_t> data;
  std::uint64_t nTimeStamp = 0;  // device time, ms
};

}  // namespace camclient::session
