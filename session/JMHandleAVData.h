// The A/V pipeline of one live view: queues a camera's packets as they
// arrive, decodes them on "decodeAVDataQueue", paces the pictures out to the
// delegate on "videoRenderQueue" (with the camera's frame rate and a clock
// correction) and plays the sound through an OpenALPlayer on
// "audioRenderQueue", following the picture clock while pictures flow. It
// also records the stream into MP4 files.
//
// Each loop waits on a condition variable that ends early when work arrives
// or the loop is stopped; the destructor stops the loops and waits for them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session/AVAudioDecoder.h"
#include "session/AVPacing.h"
#include "session/AVRecorder.h"
#include "session/AVSnapshot.h"
#include "session/BlockingList.h"
#include "session/JMAVPacket.h"
#include "session/JMAudioFrame.h"
#include "session/JMHandleAVDataOutput.h"
#include "session/JMVideoFrame.h"
#include "session/OpenALPlayer.h"
#include "session/VideoFramePool.h"

struct CVideoCodec;

namespace platform {
class DispatchQueue;
}

namespace camclient::session {

class JMHandleAVData {
 public:
  // At most this many packets wait; the next one empties the list.
  static constexpr std::size_t kMaxWaitingPackets = 50;
  // Largest picture side the pipeline decodes.
  static constexpr int kMaxPictureSide = 8192;
  // Audio plays on its own (not following the pictures) when no picture was
  // handed out for this long.
  static constexpr std::int64_t kVideoClockStaleMs = 1000;

  // What was dropped, by cause, and what went through.
  struct Stats {
    std::uint64_t packetsReceived = 0;
    std::uint64_t droppedShortPacket = 0;       // shorter than the 48-byte head
    std::uint64_t droppedBodyBeyondPacket = 0;  // head claims more than follows
    std::uint64_t droppedBacklog = 0;           // flushed when 50 waited (the 51st included)
    std::uint64_t droppedUnknownCodec = 0;
    std::uint64_t videoBeforeKeyFrame = 0;  // after a start, a flush or a quality change
    std::uint64_t videoDecodeFailed = 0;    // no picture came out
    std::uint64_t videoTooLarge = 0;        // beyond kMaxPictureSide
    std::uint64_t videoSizeChangeNotKey = 0;
    std::uint64_t audioNotPlaying = 0;
    std::uint64_t audioTooLarge = 0;  // beyond the 4,096-byte frame buffer
    std::uint64_t audioUnknownRate = 0;
    std::uint64_t audioDecodeFailed = 0;
    std::uint64_t audioLate = 0;  // more than 100 ms behind the picture
    std::uint64_t picturesDecoded = 0;
    std::uint64_t picturesRendered = 0;
    std::uint64_t audioBlocksDecoded = 0;
    std::uint64_t audioBlocksPlayed = 0;
  };

  JMHandleAVData();
  ~JMHandleAVData();
  JMHandleAVData(const JMHandleAVData&) = delete;
  JMHandleAVData& operator=(const JMHandleAVData&) = delete;

  // Any thread: queues a copy of one packet (48-byte head + payload).
  void handleAVDataWithSNCode(std::string_view snCode, std::span<const std::uint8_t> packet);

  void startPlayVideo();
  // Ends both video loops, empties the packet and picture lists, stops the
  // audio and any recording.
  void stopPlayVideo();
  void startPlayAudio();
  void stopPlayAudio();

  // Selects the audio decoder (258 G.711 A-law, 259 AAC). Each packet's own
  // codec still decides how it is decoded.
  void changeAudioDecodeType(int codec);
  // The OpenAL format (0x1100 / 0x1101) and rate of the sound.
  void setupAudioPlayerWithBitRate(int format, int sampleRate);
  // The camera's 32-byte parameter message: video sizes and audio format.
  void setupDeviceParamInfo(std::span<const std::uint8_t> param);
  // Told of a quality switch (either way): pictures start again at the next
  // I frame.
  void setIsChangeVideoQuality(bool changing);

  // Saves the next rendered picture as <folder>/<yyyy-MM-dd_HHmmss>.jpg and
  // calls the callback with it (on a worker thread). A newer request before
  // that picture replaces this one, whose callback then gets a null image.
  void capturePicture(const std::string& folder, SnapshotCallback callback);
  // Saves the oldest waiting picture to the path itself; nothing when no
  // picture waits.
  void captureLastFrame(const std::string& path);

  // 1 already recording, 0 started, AVRecorder::kCannotCreateFile when no
  // file can be created at the path, -2 no writer, or the writer's negative
  // open result.
  int startLocalRecord(const std::string& path);
  int stopLocalRecord();
  bool isRecording() const;
  // Names each continuation file of a recording (see AVRecorder).
  void setNextRecordPathProvider(std::function<std::string()> provider);
  void setRecordSplitInterval(std::chrono::milliseconds interval);

  // Called before each start; nothing to do.
  void callMeth() {}
  OpenALPlayer& audioPlayer() { return *audioPlayer_; }

  // The delegate is not owned; clearing it waits for a call in progress.
  void setDelegate(JMHandleAVDataOutput* delegate);

  std::string snCode() const;
  Stats stats() const;
  AVRecorder::Stats recordStats() const;
  std::vector<std::string> recordFiles() const;

 private:
  using VideoFramePtr = std::shared_ptr<const JMVideoFrame>;

  void decodeAVData();
  void renderVideoData();
  void renderAudioData();
  void decodeOne(const JMAVPacket& packet);
  void decodeAudio(int codec, std::span<const std::uint8_t> payload, std::uint64_t ts, int rate,
                   int channels);
  void decodeVideo(std::span<const std::uint8_t> payload, std::uint64_t ts, bool keyFrame, int fps,
                   int flag);
  void reserveForKeyFrame(std::span<const std::uint8_t> payload);
  // Sleeps unless the flag turns false first.
  void sleepWhile(const std::atomic<bool>& running, std::chrono::microseconds duration);
  void wakeSleepers();
  void count(std::uint64_t Stats::*field, std::uint64_t n = 1);
  AVRecorder::StreamInfo recordStreamInfo() const;

  // Device parameters read from the camera's message (first entries).
  struct DeviceParams {
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
  };

  std::atomic<bool> isPlayingVideo_{false};
  std::atomic<bool> isPlayingAudio_{false};
  std::atomic<bool> waitForKeyFrame_{true};

  mutable std::mutex paramsMutex_;
  DeviceParams deviceParamInfo_;
  int lastAudioCodec_ = 0;
  int lastAudioRate_ = 0;
  int lastAudioChannels_ = 0;
  std::string snCode_;

  BlockingList<JMAVPacket> rawAVDataList_;
  BlockingList<VideoFramePtr> videoFrameList_;
  BlockingList<JMAudioFrame> audioFrameList_;

  // Decode-loop state.
  CVideoCodec* m_pVideoHandleH264 = nullptr;
  std::size_t yuv420DataBufferSize_;  // the picture bytes each decode may write
  VideoFramePool framePool_;
  int previousWidth_ = 0;
  AVAudioDecoder audioDecoder_;

  // Render-loop state.
  ClockCorrection clockCorrection_;
  std::atomic<std::uint64_t> videoPosition_{0};
  std::atomic<std::int64_t> lastPictureAtMs_{0};  // steady clock; 0 = none yet

  std::mutex sleepMutex_;
  std::condition_variable sleepWake_;

  std::mutex snapshotMutex_;
  std::optional<SnapshotRequest> snapshotRequest_;

  std::recursive_mutex delegateMutex_;
  JMHandleAVDataOutput* delegate_ = nullptr;

  AVRecorder recorder_;
  std::unique_ptr<OpenALPlayer> audioPlayer_;

  mutable std::mutex statsMutex_;
  Stats stats_;

  // Last members: destroyed first, after the destructor has stopped the loops.
  std::shared_ptr<platform::DispatchQueue> decodeAVDataQueue_;
  std::shared_ptr<platform::DispatchQueue> videoRenderQueue_;
  std::shared_ptr<platform::DispatchQueue> audioRenderQueue_;
};

}  // namespace camclient::session
