// The A/V pipeline's delegate: receives each paced picture on the pipeline's
// render thread. The picture data is valid only during the call.
#pragma once

#include <cstdint>

namespace camclient::session {

class JMHandleAVDataOutput {
 public:
  virtual ~JMHandleAVDataOutput() = default;
  // One I420 picture of size bytes (Y, then U, then V).
  virtual void JMVideoDataOutputWithData(const std::uint8_t* data, long long size, int width,
                                         int high) = 0;
};

}  // namespace camclient::session
