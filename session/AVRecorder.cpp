/*
 * Writes a live stream into one MP4 file or a chain of them. start opens the first file;
 * addVideoFrame drops pictures until a key frame arrives, sets the file's time zero and, once the
 * split interval has passed, changes files at a key frame. addAudioFrame places its blocks against
 * the time zero set by the video. The methods share the writer, the file list and the counters
 * under one mutex, and those ending in Locked expect the caller to hold it.
 */
#include "session/AVRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/log.h"
#include "sdk/media/TZ_MP4.h"

namespace camclient::session {
namespace {

constexpr int kVideoTypeH264 = 2;

// The writer creates its file only at the first key frame. Creating it (or
// opening it for writing) here tells at once whether anything can ever be
// written there; a file made only for this check is removed again.
bool fileCanBeCreated(const std::string& path) {
  std::error_code ignored;
  // Noted before the open, because O_CREAT would make the file exist. Without O_TRUNC an existing
  // file keeps its content.
  const bool existed = std::filesystem::exists(path, ignored);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  if (!existed) std::filesystem::remove(path, ignored);
  return true;
}

}  // namespace

AVRecorder::~AVRecorder() { stop(); }

int AVRecorder::start(const std::string& path, const StreamInfo& info) {
  std::lock_guard lock(mutex_);
  if (recording_) return 1;
  if (writer_ != nullptr) return 0;
  // Kept for the whole recording, since each continuation file is opened with the same stream
  // data.
  info_ = info;
  files_.clear();
  stats_ = {};
  sawKeyFrame_ = false;
  const int opened = openLocked(path);
  if (opened < 0) return opened;
  recording_ = true;
  return 0;
}

int AVRecorder::openLocked(const std::string& path) {
  if (!fileCanBeCreated(path)) {
    platform::log::warning("record", "cannot create the record file path=", path);
    return kCannotCreateFile;
  }
  if (TZMP4_Create(&writer_) < 0 || writer_ == nullptr) {
    TZMP4_Destroy(&writer_);
    return -2;
  }
  const int opened =
      TZMP4_OpenMp4File(writer_, path.c_str(), info_.width, info_.height, kVideoTypeH264,
                        info_.sampleRate, info_.channels, info_.audioCodec);
  if (opened < 0) {
    platform::log::warning("record", "failed beign local record path=", path);
    TZMP4_CloseMp4File(writer_);
    TZMP4_Destroy(&writer_);
    return opened;
  }
  // Listed only once the writer has opened it. The timing fields restart with each file, but
  // sawKeyFrame_ does not: a split happens at a key frame, so the new file starts with one.
  files_.push_back(path);
  splitDue_ = false;
  fileStarted_ = false;
  fileBaseMs_ = 0;
  lastVideoMs_ = 0;
  return 0;
}

void AVRecorder::closeLocked() {
  // Lets stop and the destructor run when no file is open.
  if (writer_ == nullptr) return;
  // Buffered writes that the disk refused show up here.
  if (TZMP4_CloseMp4File(writer_) < 0) ++stats_.writeFailures;
  TZMP4_Destroy(&writer_);
}

int AVRecorder::stop() {
  std::lock_guard lock(mutex_);
  recording_ = false;
  closeLocked();
  return 0;
}

bool AVRecorder::isRecording() const {
  std::lock_guard lock(mutex_);
  return recording_;
}

void AVRecorder::setNextPathProvider(std::function<std::string()> provider) {
  std::lock_guard lock(mutex_);
  // The provider is called later, inside addVideoFrame with mutex_ held, so a slow one holds up
  // calls from other threads.
  nextPath_ = std::move(provider);
}

void AVRecorder::setSplitInterval(std::chrono::milliseconds interval) {
  std::lock_guard lock(mutex_);
  splitInterval_ = interval;
}

std::string AVRecorder::continuationPathLocked() {
  const auto used = [this](const std::string& path) {
    std::error_code ignored;
    return path.empty() || std::find(files_.begin(), files_.end(), path) != files_.end() ||
           std::filesystem::exists(path, ignored);
  };
  if (nextPath_) {
    std::string next = nextPath_();
    if (!used(next)) return next;
  }
  // Names are built on the first file's, so files_ must not be empty: after "a.mp4" comes
  // "a-2.mp4", or "a-3.mp4" if that is taken.
  const std::filesystem::path first(files_.front());
  for (std::size_t n = files_.size() + 1;; ++n) {
    const auto candidate = first.parent_path() / (first.stem().string() + "-" + std::to_string(n) +
                                                  first.extension().string());
    if (!used(candidate.string())) return candidate.string();
  }
}

int AVRecorder::addVideoFrame(std::span<const std::uint8_t> frame, std::uint64_t deviceTimeMs,
                              bool keyFrame) {
  std::lock_guard lock(mutex_);
  if (!recording_ || writer_ == nullptr) return 0;
  if (keyFrame) sawKeyFrame_ = true;
  if (!sawKeyFrame_) {
    ++stats_.videoBeforeKeyFrame;
    return 0;
  }
  if (splitDue_ && keyFrame) {
    // The next file begins with this key frame (its parameter sets open it).
    closeLocked();
    if (const int opened = openLocked(continuationPathLocked()); opened < 0) {
      // The old file is already closed, so without a new one the recording ends here.
      recording_ = false;
      ++stats_.writeFailures;
      return opened;
    }
    ++stats_.splits;
  }
  if (!fileStarted_) {
    fileStarted_ = true;
    fileBaseMs_ = deviceTimeMs;
    lastVideoMs_ = deviceTimeMs;
  }
  // Device time never runs backwards inside a file.
  lastVideoMs_ = deviceTimeMs >= lastVideoMs_ ? deviceTimeMs : lastVideoMs_ + 1;
  // Device times 1000, 1040 and 990 give 0, 40 and 41, as a step back advances by 1 ms.
  const std::uint64_t elapsed = lastVideoMs_ - fileBaseMs_;
  // This only marks the split: the current frame still goes into the old file, and the change
  // waits for the next key frame.
  if (elapsed > static_cast<std::uint64_t>(splitInterval_.count())) splitDue_ = true;
  const int result = TZMP4_AddVideoFrame(writer_, frame.data(), 0, static_cast<int>(frame.size()),
                                         static_cast<int>(elapsed), keyFrame ? 1 : 0);
  if (result < 0) {
    ++stats_.writeFailures;
  } else {
    ++stats_.videoWritten;
  }
  return result;
}

int AVRecorder::addAudioFrame(std::span<const std::uint8_t> frame, std::uint64_t deviceTimeMs,
                              int codec) {
  std::lock_guard lock(mutex_);
  if (!recording_ || writer_ == nullptr) return 0;
  // Before the file's first picture there is no time zero, and a time below it would wrap in the
  // unsigned subtraction. With a base of 5000, a block at 5020 is stored at 20.
  if (!fileStarted_ || deviceTimeMs < fileBaseMs_ || codec != info_.audioCodec) {
    ++stats_.audioSkipped;
    return 0;
  }
  const int result =
      TZMP4_AddAudioFrame(writer_, frame.data(), 0, static_cast<std::int64_t>(frame.size()),
                          static_cast<unsigned int>(deviceTimeMs - fileBaseMs_));
  if (result < 0) {
    ++stats_.writeFailures;
  } else {
    ++stats_.audioWritten;
  }
  return result;
}

std::vector<std::string> AVRecorder::files() const {
  std::lock_guard lock(mutex_);
  return files_;
}

AVRecorder::Stats AVRecorder::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

}  // namespace camclient::session
