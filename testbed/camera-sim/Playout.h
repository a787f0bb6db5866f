#pragma once
// When each frame of a simulated camera's stream is due, and with what time
// stamp. Video and audio are stamped from one millisecond clock: video frame
// k after the start is due at start + k * 1000 / fps, audio frame m at
// audio start + m * samples per frame * 1000 / rate. The playout holds no
// clock of its own; the caller passes the time, so it is tested with made-up
// times. Tracks loop at their end; a switch to another video track goes on
// from a key frame of that track without a gap in the time line.

#include <cstdint>
#include <map>
#include <optional>

#include "testbed/camera-sim/MediaTracks.h"

namespace camsim {

struct DueFrame {
  bool video = false;
  const std::vector<uint8_t>* bytes = nullptr;
  uint64_t timestampMs = 0;
  bool key = false;
  uint16_t codec = 0;
  // Video: width, height, fps. Audio: sample rate, channels.
  int width = 0, height = 0, fps = 0;
  int sampleRate = 0, channels = 0;
};

class Playout {
 public:
  // `videos`: the video tracks by the resolution or quality number that
  // selects them; the first entry is taken for a number not in the map.
  // `audio` may be null. Both must outlive the playout.
  Playout(const std::map<int, VideoTrack>& videos, const AudioTrack* audio);

  // Starts video (again) at `nowMs` with the track `selector` picks.
  void startVideo(int selector, uint64_t nowMs);
  void stopVideo() { videoOn_ = false; }
  // Picks another track while playing; a different track goes on from its
  // first key frame at or after the current position.
  void selectVideo(int selector);
  void startAudio(uint64_t nowMs);
  void stopAudio() { audioOn_ = false; }

  bool videoOn() const { return videoOn_; }
  bool audioOn() const { return audioOn_; }
  bool hasAudio() const { return audio_ != nullptr; }
  const VideoTrack& currentVideo() const { return *current_; }
  const VideoTrack& videoFor(int selector) const;
  const AudioTrack* audio() const { return audio_; }

  // Time the next frame is due, or nothing while both streams are off.
  std::optional<uint64_t> nextDueMs() const;
  // The next frame due at or before `nowMs` (the earlier of video and audio;
  // video first on a tie), or nothing.
  std::optional<DueFrame> takeDue(uint64_t nowMs);

 private:
  uint64_t videoDueMs() const {
    return videoStartMs_ + videoCount_ * 1000 / uint64_t(current_->fps);
  }
  uint64_t audioDueMs() const;

  const std::map<int, VideoTrack>& videos_;
  const AudioTrack* audio_;
  const VideoTrack* current_ = nullptr;
  bool videoOn_ = false;
  bool audioOn_ = false;
  uint64_t videoStartMs_ = 0;
  uint64_t videoCount_ = 0;  // frames sent since the start
  size_t videoIndex_ = 0;    // next access unit of the current track
  uint64_t audioStartMs_ = 0;
  uint64_t audioCount_ = 0;
};

}  // namespace camsim
