// Hands pictures from the render loop to the GUI thread with at most one
// draw waiting: a picture that arrives while an earlier one still waits
// replaces it (and is counted), so a slow GUI never builds a backlog.
// Pictures change hands by swapping buffers, never by copying them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace camclient::session {

struct MailboxPicture {
  enum class Layout {
    I420,    // planar: Y of width x height, then U and V of ceil(w/2) x ceil(h/2)
    Bgra32,  // packed 32-bit pixels, bytes B, G, R, A, width x 4 bytes a row
  };
  std::vector<std::uint8_t> data;
  int width = 0;
  int height = 0;
  Layout layout = Layout::I420;
  std::uint64_t tag = 0;  // the submitter's own number for the picture
};

class PictureMailbox {
 public:
  // Any thread: swaps the picture in; `picture` gets back a buffer to reuse
  // for the next one. True when no draw was waiting, so the caller must
  // schedule one; false when it replaced a waiting picture.
  bool put(MailboxPicture& picture);
  // GUI thread: swaps the waiting picture into `into` (whose buffer goes
  // back for later pictures). False when none waits.
  bool take(MailboxPicture& into);

  std::uint64_t replacedCount() const { return replaced_.load(); }

 private:
  std::mutex mutex_;
  MailboxPicture waiting_;
  bool pending_ = false;
  std::atomic<std::uint64_t> replaced_{0};
};

}  // namespace camclient::session
