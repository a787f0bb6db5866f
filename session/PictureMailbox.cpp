#include "session/PictureMailbox.h"

#include <utility>

namespace camclient::session {

bool PictureMailbox::put(std::span<const std::uint8_t> i420, int width, int height, std::uint64_t tag) {
  std::lock_guard lock(mutex_);
  waiting_.data.assign(i420.begin(), i420.end());
  waiting_.width = width;
  waiting_.height = height;
  waiting_.tag = tag;
  if (pending_) {
    ++replaced_;
    return false;
  }
  pending_ = true;
  return true;
}

bool PictureMailbox::take(I420Picture& into) {
  std::lock_guard lock(mutex_);
  if (!pending_) return false;
  std::swap(into, waiting_);
  pending_ = false;
  return true;
}

}  // namespace camclient::session
