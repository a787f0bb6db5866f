// Plays 16-bit (or 8-bit) mono PCM blocks through one OpenAL source fed with
// queued buffers. A call that leaves four or more buffers queued waits until
// OpenAL has played one of them (or the source stopped), which paces the
// caller (the pipeline's audio loop) to the sound card.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "session/OpenALOutputDevice.h"

namespace camclient::session {

class OpenALPlayer {
 public:
  // OpenAL buffer formats the cameras' audio uses.
  static constexpr int kFormatMono8 = 0x1100;
  static constexpr int kFormatMono16 = 0x1101;
  // Queued buffers at which a block waits for one to be played.
  static constexpr int kQueuedBuffersLimit = 4;

  OpenALPlayer() = default;
  ~OpenALPlayer();
  OpenALPlayer(const OpenALPlayer&) = delete;
  OpenALPlayer& operator=(const OpenALPlayer&) = delete;

  // Sets format and rate for the following blocks; the first call also
  // takes the shared output and makes this player's source.
  void initOpenALWithParams(int format, int rate);
  // Queues one block and starts the source when it is not playing; returns
  // the number of buffers still queued (0 when the player has no source).
  int playAudioWithBuffer(std::span<const std::uint8_t> block);
  // Reclaims played buffers: -1 when the source is stopped, 1 when at least
  // one was reclaimed, 0 when none.
  int updateQueueBuffer();
  // Stops the source; a block waiting for the queue returns.
  void stopPlay();
  // Releases buffers and source and lets go of the shared output; the player
  // is not set up again afterwards.
  void cleanOpenAL();
  // Kept for the pipeline's set-up order; nothing to do.
  void firstAlloc() {}

  int audioFormat() const;
  int sampleRate() const;
  bool hasSource() const;

 private:
  void reclaimProcessedLocked();

  mutable std::mutex m_lockPlay;
  std::shared_ptr<OpenALOutputDevice> m_alDevice;
  std::uint32_t m_alHandle = 0;
  bool m_hasSource = false;
  bool m_cleaned = false;
  int m_nCountQueBuf = 0;
  int m_audioFormat = kFormatMono16;
  int m_sampleRate = 8000;
};

}  // namespace camclient::session
