// One A/V packet as the device SDK delivers it: the 48-byte A/V head
// followed by the payload, copied by the pipeline's intake.
#pragma once

#include <cstdint>
#include <vector>

namespace camclient::session {

struct JMAVPacket {
  std::uint64_t dataLength = 0;    // bytes, head included
  std::vector<std::uint8_t> data;  // head + payload
};

}  // namespace camclient::session
