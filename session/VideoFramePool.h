// Reuses the picture buffers of the decode loop. A frame comes back to the
// pool once nobody else holds it (the render loop, a snapshot being saved),
// so a steady stream allocates no picture memory and the decoder writes
// each picture straight into the frame that is handed on, without a copy.
// Used by one thread (the decode loop); the frames it hands out may be held
// and released on any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "session/JMVideoFrame.h"

namespace camclient::session {

class VideoFramePool {
 public:
  explicit VideoFramePool(std::size_t keep = kDefaultKeep) : keep_(keep) {}

  // A frame nobody else holds whose buffer has at least `bytes` bytes (its
  // contents are what an earlier picture left). Beyond `keep` frames in
  // use, a fresh frame that is not kept.
  std::shared_ptr<JMVideoFrame> acquire(std::size_t bytes);

 private:
  static constexpr std::size_t kDefaultKeep = 8;
  std::size_t keep_;
  std::vector<std::shared_ptr<JMVideoFrame>> frames_;
};

}  // namespace camclient::session
