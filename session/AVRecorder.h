// Records a camera's stream into MP4 files through the SDK's MP4 writer,
// beginning a new file after each split interval of device time (30 minutes
// by default). Each continuation gets a file of its own: the owner's
// next-path function names it, and no earlier part is ever written over. The
// switch waits for the next key frame, whose parameter sets open the new
// file, so no frame is lost at a split. Device times are kept in 64 bits and
// handed to the writer relative to the start of each file.
//
// Every call takes the recorder's lock, so the writer is never closed while
// a frame is being written to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class CMp4Writer;

namespace camclient::session {

class AVRecorder {
 public:
  static constexpr std::chrono::milliseconds kDefaultSplitInterval{30 * 60 * 1000};
  // start()'s result when the file cannot be created at the path.
  static constexpr int kCannotCreateFile = -10;

  // What the files are opened with.
  struct StreamInfo {
    int width = 0;  // 0: the writer takes the size from the first key frame
    int height = 0;
    int sampleRate = 8000;
    int channels = 1;
    int audioCodec = 259;  // 258 G.711 A-law, 259 AAC (frames with ADTS headers)
  };

  struct Stats {
    std::uint64_t videoWritten = 0;
    std::uint64_t audioWritten = 0;
    std::uint64_t videoBeforeKeyFrame = 0;  // skipped until the recording's first key frame
    std::uint64_t audioSkipped = 0;         // before the file's first picture, or of another codec
    std::uint64_t writeFailures = 0;        // refused by the writer (a full disk among them)
    std::uint64_t splits = 0;
  };

  AVRecorder() = default;
  ~AVRecorder();
  AVRecorder(const AVRecorder&) = delete;
  AVRecorder& operator=(const AVRecorder&) = delete;

  // 1 when already recording; 0 when started; kCannotCreateFile when the
  // file cannot be created at the path (a folder that is missing, read-only
  // or a file); -2 when no writer could be made; the writer's negative
  // result when the file could not be opened.
  int start(const std::string& path, const StreamInfo& info);
  // Ends the recording (closing the file); 0.
  int stop();
  bool isRecording() const;

  // Gives the path of each continuation file. Without one, or when it gives
  // an empty path or one this recording has used, "<name>-<n><ext>" beside
  // the first file is used.
  void setNextPathProvider(std::function<std::string()> provider);
  void setSplitInterval(std::chrono::milliseconds interval);

  // One H.264 access unit (Annex B) of device time ms; the writer's result
  // (0 when written or skipped).
  int addVideoFrame(std::span<const std::uint8_t> frame, std::uint64_t deviceTimeMs, bool keyFrame);
  // One audio frame of the codec (AAC with its ADTS header).
  int addAudioFrame(std::span<const std::uint8_t> frame, std::uint64_t deviceTimeMs, int codec);

  // The files of the current (or last) recording, first one first.
  std::vector<std::string> files() const;
  Stats stats() const;

 private:
  int openLocked(const std::string& path);
  void closeLocked();
  std::string continuationPathLocked();

  mutable std::mutex mutex_;
  CMp4Writer* writer_ = nullptr;
  bool recording_ = false;
  StreamInfo info_;
  std::vector<std::string> files_;
  std::function<std::string()> nextPath_;
  std::chrono::milliseconds splitInterval_ = kDefaultSplitInterval;
  bool sawKeyFrame_ = false;
  bool splitDue_ = false;
  bool fileStarted_ = false;
  std::uint64_t fileBaseMs_ = 0;   // device time of the current file's first frame
  std::uint64_t lastVideoMs_ = 0;  // device time as written, never running backwards in a file
  Stats stats_;
};

}  // namespace camclient::session
