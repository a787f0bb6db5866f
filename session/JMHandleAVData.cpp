/*
 * Carries a camera's A/V packets from intake to screen, speaker and file. Intake checks and copies
 * each packet into one list; the decode loop takes them off, gives the coded data to the recorder
 * and puts pictures and PCM blocks into two further lists, which the render loops empty in time
 * with the stream. Each loop occupies its own serial queue while its playing flag is true, so a
 * stop clears the flag first and then wakes the waiters. Sound and recording are fed by the decode
 * loop, so they too need startPlayVideo().
 */
#include "session/JMHandleAVData.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dispatch.h"
#include "sdk/03_UtilityLib/TZ_VideoCodec/TZ_VideoCodec.h"
#include "sdk/device/APP_Heads.h"
#include "sdk/media/H264SpsParser.h"
#include "session/AVPacketHead.h"

namespace camclient::session {
namespace {

// The largest picture the cameras send today; bigger ones grow the buffer.
constexpr std::size_t kInitialPictureBytes = 2304 * 1296 * 3 / 2;
// Longest single wait on an empty list; after it a loop looks at its flag again even if nothing
// arrived.
constexpr auto kIdleWait = std::chrono::milliseconds(50);
// How long a sound block that is ahead of the picture stays in its list before it is tested again.
constexpr auto kEarlyAudioWait = std::chrono::milliseconds(5);
constexpr std::size_t kDeviceParamSize = 32;
constexpr int kDefaultAudioRate = 8000;

// The chroma sides are rounded up so that odd sizes fit: 5 x 3 needs 15 + 2 * 3 * 2 = 27 bytes.
std::size_t i420Bytes(int width, int height) {
  const auto chroma = [](int side) { return static_cast<std::size_t>((side + 1) / 2); };
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) +
         2 * chroma(width) * chroma(height);
}

// Low byte first: 0x80, 0x07 reads as 0x0780 = 1920. The caller makes sure that at + 1 lies inside
// the span.
std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

JMHandleAVData::JMHandleAVData()
    : yuv420DataBufferSize_(kInitialPictureBytes),
      audioPlayer_(std::make_unique<OpenALPlayer>()),
      decodeAVDataQueue_(platform::makeSerialQueue("decodeAVDataQueue")),
      videoRenderQueue_(platform::makeSerialQueue("videoRenderQueue")),
      audioRenderQueue_(platform::makeSerialQueue("audioRenderQueue")) {
  // One decoder handle serves every start of the video loop; it lives until the destructor.
  TZ_VideoCodec_Create(TZ_VIDEO_H264, &m_pVideoHandleH264);
  audioPlayer_->firstAlloc();
}

JMHandleAVData::~JMHandleAVData() {
  isPlayingVideo_ = false;
  isPlayingAudio_ = false;
  wakeSleepers();
  // A block waiting for the sound card's queue returns once the source stops.
  audioPlayer_->stopPlay();
  // The queues go before the recorder, the player and the decoder, because a loop that is still
  // finishing its last item uses all three.
  decodeAVDataQueue_.reset();
  videoRenderQueue_.reset();
  audioRenderQueue_.reset();
  recorder_.stop();
  audioPlayer_->cleanOpenAL();
  TZ_VideoCodec_Destroy(&m_pVideoHandleH264);
  // A snapshot that no picture served is answered too.
  if (snapshotRequest_ && snapshotRequest_->callback) snapshotRequest_->callback(QImage());
}

void JMHandleAVData::count(std::uint64_t Stats::*field, std::uint64_t n) {
  std::lock_guard lock(statsMutex_);
  stats_.*field += n;
}

JMHandleAVData::Stats JMHandleAVData::stats() const {
  std::lock_guard lock(statsMutex_);
  return stats_;
}

// Call this after clearing the flag. Taking and releasing sleepMutex_ closes the gap in
// sleepWhile() between testing the flag and starting to wait; without it the notify could fall
// into that gap, and the sleep would run its full time.
void JMHandleAVData::wakeSleepers() {
  { std::lock_guard lock(sleepMutex_); }
  sleepWake_.notify_all();
  rawAVDataList_.wake();
  videoFrameList_.wake();
  audioFrameList_.wake();
}

void JMHandleAVData::sleepWhile(const std::atomic<bool>& running,
                                std::chrono::microseconds duration) {
  std::unique_lock lock(sleepMutex_);
  // The predicate is tested before waiting, so a flag that is already false returns at once, and a
  // spurious wake-up goes back to sleep for the time left.
  sleepWake_.wait_for(lock, duration, [&] { return !running.load(); });
}

// Intake.

void JMHandleAVData::handleAVDataWithSNCode(std::string_view snCode,
                                            std::span<const std::uint8_t> packet) {
  {
    std::lock_guard lock(paramsMutex_);
    snCode_.assign(snCode);
  }
  count(&Stats::packetsReceived);
  AVPacketProblem problem = AVPacketProblem::None;
  if (!readAVPacket(packet, &problem)) {
    count(problem == AVPacketProblem::ShorterThanHead ? &Stats::droppedShortPacket
                                                      : &Stats::droppedBodyBeyondPacket);
    return;
  }
  // With 50 packets waiting, the 51st empties the list and is itself discarded, so 51 are counted.
  if (rawAVDataList_.size() >= kMaxWaitingPackets) {
    // The decoder fell behind: start afresh, pictures again from an I frame.
    count(&Stats::droppedBacklog, rawAVDataList_.flush() + 1);
    waitForKeyFrame_ = true;
    return;
  }
  JMAVPacket copy;
  copy.dataLength = packet.size();
  // The span only views the caller's bytes, while decoding happens later on another thread.
  copy.data.assign(packet.begin(), packet.end());
  rawAVDataList_.push(std::move(copy));
}

// Control.

void JMHandleAVData::startPlayVideo() {
  // Set before the blocks are queued: a loop that found the flag false would end at once.
  isPlayingVideo_ = true;
  waitForKeyFrame_ = true;
  decodeAVDataQueue_->async([this] {
    // previousWidth_ belongs to the decode thread, so it is reset there. Zero lets the first
    // picture set the width, whatever it is.
    previousWidth_ = 0;
    decodeAVData();
  });
  videoRenderQueue_->async([this] { renderVideoData(); });
}

// Does not wait for the loops; each ends after the item it has in hand.
void JMHandleAVData::stopPlayVideo() {
  isPlayingVideo_ = false;
  wakeSleepers();
  rawAVDataList_.flush();
  videoFrameList_.flush();
  if (isPlayingAudio_) stopPlayAudio();
  if (isRecording()) stopLocalRecord();
}

void JMHandleAVData::startPlayAudio() {
  isPlayingAudio_ = true;
  audioRenderQueue_->async([this] { renderAudioData(); });
}

void JMHandleAVData::stopPlayAudio() {
  // Cleared before stopPlay(), so that the loop, once released from a block it was playing, ends
  // instead of taking the next one.
  isPlayingAudio_ = false;
  wakeSleepers();
  audioPlayer_->stopPlay();
  audioFrameList_.flush();
}

void JMHandleAVData::changeAudioDecodeType(int codec) { audioDecoder_.select(codec); }

void JMHandleAVData::setupAudioPlayerWithBitRate(int format, int sampleRate) {
  audioPlayer_->initOpenALWithParams(format, sampleRate);
}

void JMHandleAVData::setupDeviceParamInfo(std::span<const std::uint8_t> param) {
  DeviceParams params;
  // A shorter message stores zeros over the earlier values. Zero means unknown, and the rate and
  // channels then come from the packet heads.
  if (param.size() >= kDeviceParamSize) {
    params.width = readU16(param, 0);
    params.height = readU16(param, 6);
    params.sampleRate = readU16(param, 12);
    params.channels = param[15];
  }
  std::lock_guard lock(paramsMutex_);
  deviceParamInfo_ = params;
}

void JMHandleAVData::setIsChangeVideoQuality(bool /*changing*/) { waitForKeyFrame_ = true; }

std::string JMHandleAVData::snCode() const {
  std::lock_guard lock(paramsMutex_);
  return snCode_;
}

void JMHandleAVData::setDelegate(JMHandleAVDataOutput* delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = delegate;
}

// Snapshots.

void JMHandleAVData::capturePicture(const std::string& folder, SnapshotCallback callback) {
  std::optional<SnapshotRequest> replaced;
  {
    std::lock_guard lock(snapshotMutex_);
    // The old request is taken out under the lock but answered after it, so its callback may call
    // capturePicture() again without a deadlock.
    replaced = std::exchange(snapshotRequest_, SnapshotRequest{folder, true, std::move(callback)});
  }
  if (replaced && replaced->callback) replaced->callback(QImage());
}

void JMHandleAVData::captureLastFrame(const std::string& path) {
  VideoFramePtr front;
  // Only the shared pointer is copied: the picture stays in the list for the render loop, and the
  // pointer keeps it alive while the worker saves it.
  videoFrameList_.visitFront([&](const VideoFramePtr& frame) { front = frame; });
  if (!front) return;
  platform::globalQueue().async([front, sn = snCode(), path] {
    saveSnapshot(*front, sn, {path, false, {}});
  });
}

// Recording.

AVRecorder::StreamInfo JMHandleAVData::recordStreamInfo() const {
  std::lock_guard lock(paramsMutex_);
  AVRecorder::StreamInfo info;
  info.width = deviceParamInfo_.width;
  info.height = deviceParamInfo_.height;
  // Order of choice: the camera's message, the last packet head that named a rate, then the
  // default. No message and heads with 16000 give 16000; neither gives 8000. The channels follow
  // the same order and end at mono.
  const int rate = deviceParamInfo_.sampleRate != 0 ? deviceParamInfo_.sampleRate : lastAudioRate_;
  info.sampleRate = rate != 0 ? rate : kDefaultAudioRate;
  const int channels =
      deviceParamInfo_.channels != 0 ? deviceParamInfo_.channels : lastAudioChannels_;
  info.channels = channels != 0 ? channels : 1;
  // The file's audio is the stream's: the codec of the packets seen so far,
  // else the selected decoder's, else AAC.
  int codec = lastAudioCodec_ != 0 ? lastAudioCodec_ : audioDecoder_.selected();
  info.audioCodec = codec != 0 ? codec : E_AV_CODEC_AAC;
  return info;
}

int JMHandleAVData::startLocalRecord(const std::string& path) {
  return recorder_.start(path, recordStreamInfo());
}

int JMHandleAVData::stopLocalRecord() { return recorder_.stop(); }

bool JMHandleAVData::isRecording() const { return recorder_.isRecording(); }

void JMHandleAVData::setNextRecordPathProvider(std::function<std::string()> provider) {
  recorder_.setNextPathProvider(std::move(provider));
}

void JMHandleAVData::setRecordSplitInterval(std::chrono::milliseconds interval) {
  recorder_.setSplitInterval(interval);
}

AVRecorder::Stats JMHandleAVData::recordStats() const { return recorder_.stats(); }

std::vector<std::string> JMHandleAVData::recordFiles() const { return recorder_.files(); }

// Decode loop.

void JMHandleAVData::decodeAVData() {
  while (isPlayingVideo_) {
    std::optional<JMAVPacket> packet = rawAVDataList_.tryPop();
    if (!packet) {
      // The wait does not take the item. The loop goes back to test the flag first, so a stop is
      // noticed between waiting and decoding.
      rawAVDataList_.waitForItem(kIdleWait);
      continue;
    }
    decodeOne(*packet);
  }
}

void JMHandleAVData::decodeOne(const JMAVPacket& packet) {
  const std::optional<AVPacketFields> fields = readAVPacket(packet.data);
  if (!fields) return;  // checked at intake
  if (isAudioCodec(fields->codec)) {
    int rate = 0, channels = 0;
    {
      std::lock_guard lock(paramsMutex_);
      // Kept for recordStreamInfo(), also while the sound is off, since decodeAudio() tests the
      // flag later. A rate or channel count of zero leaves the last known value in place.
      lastAudioCodec_ = fields->codec;
      if (fields->sampleRate != 0) lastAudioRate_ = fields->sampleRate;
      if (fields->channels != 0) lastAudioChannels_ = fields->channels;
      // The camera's message wins over the packet: 8000 there and 16000 in the head decode at
      // 8000.
      rate = deviceParamInfo_.sampleRate != 0 ? deviceParamInfo_.sampleRate : fields->sampleRate;
      channels = deviceParamInfo_.channels != 0 ? deviceParamInfo_.channels : fields->channels;
    }
    decodeAudio(fields->codec, fields->payload, fields->timestamp, rate, channels);
  } else if (fields->codec == E_AV_CODEC_H264) {
    decodeVideo(fields->payload, fields->timestamp, fields->frameFlag == E_VIDEO_FRAME_FLAG_I,
                fields->frameRate, fields->frameFlag);
  } else {
    count(&Stats::droppedUnknownCodec);
  }
}

void JMHandleAVData::decodeAudio(int codec, std::span<const std::uint8_t> payload, std::uint64_t ts,
                                 int rate, int channels) {
  // With the sound off a block is neither decoded nor handed to the recorder.
  if (!isPlayingAudio_) {
    count(&Stats::audioNotPlaying);
    return;
  }
  const AVAudioDecoder::Frame frame = audioDecoder_.decode(codec, payload, rate, channels);
  switch (frame.result) {
    case AVAudioDecoder::Result::TooLarge:
      count(&Stats::audioTooLarge);
      return;
    case AVAudioDecoder::Result::UnknownRate:
      count(&Stats::audioUnknownRate);
      return;
    case AVAudioDecoder::Result::UnknownCodec:
      count(&Stats::droppedUnknownCodec);
      return;
    // NoOutput goes on as well: the coded block can still enter the recording, although there is
    // no PCM to play and it counts as failed below.
    case AVAudioDecoder::Result::NoOutput:
    case AVAudioDecoder::Result::Decoded:
      break;
  }
  if (recorder_.isRecording()) recorder_.addAudioFrame(frame.recordable, ts, codec);
  if (frame.result != AVAudioDecoder::Result::Decoded) {
    count(&Stats::audioDecodeFailed);
    return;
  }
  JMAudioFrame block;
  block.dataLength = frame.pcm.size();
  block.data.assign(frame.pcm.begin(), frame.pcm.end());
  block.nTimeStamp = ts;
  audioFrameList_.push(std::move(block));
  count(&Stats::audioBlocksDecoded);
}

// A key frame that starts with its SPS tells the picture size before the
// decode: the buffer grows to fit it, up to kMaxPictureSide a side.
void JMHandleAVData::reserveForKeyFrame(std::span<const std::uint8_t> payload) {
  int size[2] = {0, 0};
  if (PreGetWHFromIFrame(payload.data(), static_cast<int>(payload.size()), size, 2) != 0) return;
  if (size[0] <= 0 || size[1] <= 0 || size[0] > kMaxPictureSide || size[1] > kMaxPictureSide)
    return;
  const std::size_t needed = i420Bytes(size[0], size[1]);
  // The size only grows. A 2560 x 1440 key frame raises it from 4,478,976 to 5,529,600 bytes, and
  // a smaller one later leaves it there.
  yuv420DataBufferSize_ = std::max(yuv420DataBufferSize_, needed);
}

void JMHandleAVData::decodeVideo(std::span<const std::uint8_t> payload, std::uint64_t ts,
                                 bool keyFrame, int fps, int flag) {
  if (waitForKeyFrame_) {
    if (!keyFrame) {
      count(&Stats::videoBeforeKeyFrame);
      return;
    }
    waitForKeyFrame_ = false;
  }
  // The recorder gets the coded payload before the decode, so a picture that fails to decode is
  // still written.
  if (recorder_.isRecording()) recorder_.addVideoFrame(payload, ts, keyFrame);
  if (keyFrame) reserveForKeyFrame(payload);

  // The decoder writes the picture into a pooled frame, which is handed on
  // as it is: no copy per picture, no allocation in a steady stream.
  std::shared_ptr<JMVideoFrame> frame = framePool_.acquire(yuv420DataBufferSize_);
  // Goes in as the room in the frame and comes back as the size of the picture.
  std::int64_t length = static_cast<std::int64_t>(yuv420DataBufferSize_);
  int width = 0, height = 0;
  const int result =
      TZ_VideoCodec_Decode(m_pVideoHandleH264, payload.data(), 0, static_cast<int>(payload.size()),
                           frame->data.data(), 0, &length, &width, &height);
  if (result == TZ_VIDEO_OUTPUT_TOO_SMALL) {
    count(&Stats::videoTooLarge);
    return;
  }
  if (result <= 0 || length <= 0) {
    count(&Stats::videoDecodeFailed);
    return;
  }
  if (previousWidth_ == 0) previousWidth_ = width;
  // A new width is accepted only on a key frame. If 1920 turns into 1280 on another frame, that
  // picture is dropped and previousWidth_ stays 1920 until a key frame brings the change.
  if (width != previousWidth_) {
    if (!keyFrame) {
      count(&Stats::videoSizeChangeNotKey);
      return;
    }
    previousWidth_ = width;
  }
  frame->width = width;
  frame->high = height;
  frame->fps = fps;
  frame->frameType = flag;
  frame->dataLength = static_cast<std::uint64_t>(length);
  frame->nTimeStamp = ts;
  videoFrameList_.push(std::move(frame));
  count(&Stats::picturesDecoded);
}

// Render loop.

void JMHandleAVData::renderVideoData() {
  while (isPlayingVideo_) {
    std::optional<VideoFramePtr> popped = videoFrameList_.tryPop();
    if (!popped) {
      videoFrameList_.waitForItem(kIdleWait);
      continue;
    }
    const JMVideoFrame& frame = **popped;
    std::optional<SnapshotRequest> snapshot;
    {
      std::lock_guard lock(snapshotMutex_);
      // Swapping with an empty optional takes the request out, so each one is served by a single
      // picture.
      snapshot.swap(snapshotRequest_);
    }
    if (snapshot) {
      // Saving runs on a worker so that it does not delay the next picture; the captured pointer
      // keeps this one alive.
      platform::globalQueue().async(
          [picture = *popped, sn = snCode(), request = std::move(*snapshot)] {
            saveSnapshot(*picture, sn, request);
          });
    }
    {
      // Held during the call, so the delegate cannot be cleared while in use. The mutex is
      // recursive, which lets the delegate call setDelegate() from inside its own callback.
      std::lock_guard lock(delegateMutex_);
      if (delegate_ != nullptr) {
        delegate_->JMVideoDataOutputWithData(
            frame.data.data(), static_cast<long long>(frame.dataLength), frame.width, frame.high);
      }
    }
    // Stored before lastPictureAtMs_. renderAudioData() reads the two in the opposite order, so
    // once it sees a picture time there is a position to go with it.
    videoPosition_ = frame.nTimeStamp;
    lastPictureAtMs_ = steadyTimeMs();
    count(&Stats::picturesRendered);

    const double correction = clockCorrection_.correct(steadyTimeMs(), frame.nTimeStamp);
    const double sleepMs =
        pacingSleepMs(frameIntervalMs(frame.fps), correction, videoFrameList_.size());
    // Zero or less means the next picture is due already. The fraction of a millisecond is kept:
    // 12.5 ms becomes 12,500 microseconds.
    if (sleepMs > 0)
      sleepWhile(isPlayingVideo_,
                 std::chrono::microseconds(static_cast<std::int64_t>(sleepMs * 1000)));
  }
}

// Audio loop.

void JMHandleAVData::renderAudioData() {
  while (isPlayingAudio_) {
    // With pictures flowing the sound follows their clock; before the first
    // picture, or in a stream without pictures, it plays as it comes.
    const std::int64_t lastPicture = lastPictureAtMs_;
    // A picture handed out 1,000 ms ago still leads the sound; at 1,001 ms the sound runs on its
    // own.
    const bool followVideo =
        isPlayingVideo_ && lastPicture != 0 && steadyTimeMs() - lastPicture <= kVideoClockStaleMs;
    const std::uint64_t position = videoPosition_;
    AudioTiming timing = AudioTiming::Play;
    // The test runs under the list's control and leaves its verdict in timing; a block that must
    // wait stays at the front. On an empty list timing remains Play, which tells that case from an
    // early block below.
    std::optional<JMAudioFrame> block = audioFrameList_.popFrontIf([&](const JMAudioFrame& front) {
      timing = followVideo ? audioTiming(position, front.nTimeStamp) : AudioTiming::Play;
      return timing != AudioTiming::Wait;
    });
    if (!block) {
      if (timing == AudioTiming::Wait) {
        sleepWhile(isPlayingAudio_, kEarlyAudioWait);
      } else {
        audioFrameList_.waitForItem(kIdleWait);
      }
      continue;
    }
    // The block is already off the list, so the loop goes straight on to the next one and catches
    // up.
    if (timing == AudioTiming::Drop) {
      count(&Stats::audioLate);
      continue;
    }
    audioPlayer_->playAudioWithBuffer(block->data);
    count(&Stats::audioBlocksPlayed);
  }
}

}  // namespace camclient::session
