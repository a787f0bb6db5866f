// One decoded picture: planar I420 (Y plane width x height bytes, then U and
// V of ceil(width/2) x ceil(height/2) bytes each) with the head's fields.
#pragma once

#include <cstdint>
#include <vector>

namespace camclient::session {

struct JMVideoFrame {
  std::int32_t width = 0;
  std::int32_t high = 0;           // height
  std::int32_t fps = 0;            // the head's frame rate, 0 when the camera gave none
  std::int32_t frameType = 0;      // the head's frame flag, 0 = I frame
  std::uint64_t dataLength = 0;    // the picture's bytes at the start of data
  std::vector<std::uint8_t> data;  // at least dataLength bytes (a reused buffer may be longer)
  std::uint64_t nTimeStamp = 0;    // device time, ms
};

}  // namespace camclient::session
