/*
 * Works out which frame of the looping tracks is due and when. Due times come from a start time
 * and a frame count, not from adding up intervals, so rounding to milliseconds does not build up.
 * nextDueMs() only looks; takeDue() hands out one frame per call and moves that stream's count on.
 */
#include "testbed/camera-sim/Playout.h"

#include <stdexcept>

namespace camsim {

Playout::Playout(const std::map<int, VideoTrack>& videos, const AudioTrack* audio)
    : videos_(videos), audio_(audio) {
  if (videos_.empty()) throw std::invalid_argument("a camera needs at least one video track");
  current_ = &videos_.begin()->second;
}

const VideoTrack& Playout::videoFor(int selector) const {
  const auto it = videos_.find(selector);
  return it != videos_.end() ? it->second : videos_.begin()->second;
}

void Playout::startVideo(int selector, uint64_t nowMs) {
  current_ = &videoFor(selector);
  videoOn_ = true;
  videoStartMs_ = nowMs;
  videoCount_ = 0;
  videoIndex_ = 0;
}

void Playout::selectVideo(int selector) {
  const VideoTrack* next = &videoFor(selector);
  if (next == current_) return;
  // Position in the new track: the same frame number, moved on to a key frame.
  size_t index = videoIndex_ % next->units.size();
  while (index < next->units.size() && !next->units[index].key) ++index;
  if (index == next->units.size()) index = 0;  // the track starts with a key frame
  // Keep the time line: the frame count restarts from the next due time at
  // the new track's rate.
  const uint64_t due = videoDueMs();
  // videoDueMs() uses the rate of current_, so the due time had to be taken before this switch. At
  // 25 fps with 10 frames sent since 0, the new track starts at 400 ms.
  current_ = next;
  videoStartMs_ = due;
  videoCount_ = 0;
  videoIndex_ = index;
}

void Playout::startAudio(uint64_t nowMs) {
  // audioDueMs() dereferences audio_, so audio must stay off when there is no track.
  if (!audio_) return;
  audioOn_ = true;
  audioStartMs_ = nowMs;
  audioCount_ = 0;
}

uint64_t Playout::audioDueMs() const {
  // Multiplying before dividing keeps the fractions: 1024 samples at 44100 Hz put frames 1, 2 and
  // 3 at 23, 46 and 69 ms.
  return audioStartMs_ +
         audioCount_ * uint64_t(audio_->samplesPerFrame) * 1000 / uint64_t(audio_->sampleRate);
}

std::optional<uint64_t> Playout::nextDueMs() const {
  std::optional<uint64_t> due;
  if (videoOn_) due = videoDueMs();
  if (audioOn_ && (!due || audioDueMs() < *due)) due = audioDueMs();
  return due;
}

std::optional<DueFrame> Playout::takeDue(uint64_t nowMs) {
  const bool videoDue = videoOn_ && videoDueMs() <= nowMs;
  const bool audioDue = audioOn_ && audioDueMs() <= nowMs;
  if (videoDue && (!audioDue || videoDueMs() <= audioDueMs())) {
    const AccessUnit& unit = current_->units[videoIndex_];
    DueFrame f;
    f.video = true;
    // Points into the track and copies nothing, so it is valid only while the track lives.
    f.bytes = &unit.bytes;
    f.timestampMs = videoDueMs();
    f.key = unit.key;
    f.codec = kCodecH264;
    f.width = current_->width;
    f.height = current_->height;
    f.fps = current_->fps;
    ++videoCount_;
    videoIndex_ = (videoIndex_ + 1) % current_->units.size();
    return f;
  }
  if (audioDue) {
    // The index wraps but the count does not, so time stamps keep rising across a loop.
    const AudioFrame& frame = audio_->frames[audioCount_ % audio_->frames.size()];
    DueFrame f;
    f.bytes = &frame.bytes;
    f.timestampMs = audioDueMs();
    f.key = true;
    f.codec = audio_->codec;
    f.sampleRate = audio_->sampleRate;
    f.channels = audio_->channels;
    ++audioCount_;
    return f;
  }
  return std::nullopt;
}

}  // namespace camsim
