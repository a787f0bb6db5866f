#include "session/VideoFramePool.h"

#include <atomic>

namespace camclient::session {

std::shared_ptr<JMVideoFrame> VideoFramePool::acquire(std::size_t bytes) {
  std::shared_ptr<JMVideoFrame> frame;
  for (const auto& kept : frames_) {
    if (kept.use_count() == 1) {
      // The last other holder released it; its reads of the picture happen
      // before the writes of the next one.
      std::atomic_thread_fence(std::memory_order_acquire);
      frame = kept;
      break;
    }
  }
  if (!frame) {
    frame = std::make_shared<JMVideoFrame>();
    if (frames_.size() < keep_) frames_.push_back(frame);
  }
  if (frame->data.size() < bytes) frame->data.resize(bytes);
  return frame;
}

}  // namespace camclient::session
