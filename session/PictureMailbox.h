// Hands pictures from the render loop to the GUI thread with at most one
// draw waiting: a picture that arrives while an earlier one still waits
// replaces it (and is counted), so a slow GUI never builds a backlog.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace camclient::session {

struct I420Picture {
  std::vector<std::uint8_t> data;
  int width = 0;
  int height = 0;
  std::uint64_t tag = 0;  // the submitter's own number for the picture
};

class PictureMailbox {
 public:
  // Any thread: copies the picture in. True when no draw was waiting, so the
  // caller must schedule one; false when it replaced a waiting picture.
  bool put(std::span<const std::uint8_t> i420, int width, int height, std::uint64_t tag = 0);
  // GUI thread: moves the waiting picture into `into` (whose buffer is reused
  // for later pictures). False when none waits.
  bool take(I420Picture& into);

  std::uint64_t replacedCount() const { return replaced_.load(); }

 private:
  std::mutex mutex_;
  I420Picture waiting_;
  bool pending_ = false;
  std::atomic<std::uint64_t> replaced_{0};
};

}  // namespace camclient::session
