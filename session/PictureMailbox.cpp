/*
 * Keeps one picture slot and a flag under a mutex, so the newest picture wins and both sides reuse
 * each other's buffers.
 */
#include "session/PictureMailbox.h"

#include <utility>

namespace camclient::session {

bool PictureMailbox::put(MailboxPicture& picture) {
  std::lock_guard lock(mutex_);
  std::swap(waiting_, picture);
  if (pending_) {
    ++replaced_;
    return false;
  }
  pending_ = true;
  return true;
}

bool PictureMailbox::take(MailboxPicture& into) {
  std::lock_guard lock(mutex_);
  if (!pending_) return false;
  std::swap(into, waiting_);
  pending_ = false;
  return true;
}

}  // namespace camclient::session
