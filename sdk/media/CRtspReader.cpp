/*
 * Keeps a connection to an RTSP server and passes its packets, rebuilt as frames, to a callback.
 * open() connects on the caller's thread and then starts the read thread, which loops over
 * reading, delivering and, when a live stream ends, reconnecting to the stored URL. FFmpeg polls
 * isReconnect() during blocking calls, which is how a slow connect or a close gets them to return.
 * stopping_ and running_ carry the stop request to the read thread; lock_ serialises open() and
 * close(), while the URL has a lock of its own.
 */
#include "sdk/media/CRtspReader.h"

#include <chrono>
#include <cstring>

#include "sdk/media/MediaFrameWriter.h"
#include "sdk/media/MediaLog.h"

using tz::media::MediaFrameWriter;
using tz::media::mediaLog;

namespace {

constexpr size_t kMaxUrlLength = 255;
constexpr int64_t kConnectTimeoutMs = 5000;
constexpr int kRetryPauseMs = 500;

// A steady clock, so that setting the system time neither triggers nor delays the connect timeout.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void CRtspReader::setConnectOptions(tz::ffmpeg::Dictionary& options) {
  options.set("timeout", "5000000");  // socket I/O timeout, microseconds
  options.set("rtsp_transport", "tcp");
  options.set("user_agent", "PelmorCompany");
}

// Aborts a connect that found no streams within 5 s, and any blocking call
// once the reader is being closed.
int CRtspReader::isReconnect(void* opaque) {
  auto* reader = static_cast<CRtspReader*>(opaque);
  if (reader->stopping_) return 1;
  // During a connect input_ does not hold the new context yet, so connecting_ is looked at first.
  const AVFormatContext* context =
      reader->connecting_ != nullptr ? reader->connecting_ : reader->input_.get();
  // The limit applies only while there are no streams: with a connect begun at 1000 ms, a poll at
  // 6000 lets it go on and one at 6001 aborts it. Once streams exist, only stopping_ interrupts a
  // read.
  if ((context == nullptr || context->nb_streams == 0) &&
      nowMs() - reader->connectTimeMs_ > kConnectTimeoutMs) {
    mediaLog("----RTSP::IsReconnect(), abort reconnecting");
    return 1;
  }
  return 0;
}

int CRtspReader::connect(const std::string& url, tz::ffmpeg::Dictionary& options,
                         std::vector<std::string>& leftover) {
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) return AVERROR(ENOMEM);
  // Set before the open, so that it covers the connect itself; it stays with the context and
  // serves the later reads too.
  context->interrupt_callback.callback = &CRtspReader::isReconnect;
  context->interrupt_callback.opaque = this;
  // Restarted for each attempt, or a reconnect hours later would count as timed out at once.
  connectTimeMs_ = nowMs();
  connecting_ = context;
  // On failure avformat_open_input frees the context itself.
  const int result = avformat_open_input(&context, url.c_str(), nullptr, options.address());
  // Cleared before the result is looked at, as after a failure the context is already freed.
  connecting_ = nullptr;
  mediaLog("avformat_open_input()=%d", result);
  if (result < 0) return result;
  // FFmpeg leaves the options it did not know in the dictionary, silently
  // (after a failed open the dictionary is the one given, so only now).
  const AVDictionaryEntry* entry = nullptr;
  // An empty key with IGNORE_SUFFIX matches every entry, which walks the whole dictionary.
  while ((entry = av_dict_get(options.get(), "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    leftover.push_back(std::string(entry->key) + "=" + entry->value);
    mediaLog("rtsp: option %s was not used", entry->key);
  }
  input_.reset(context);
  return 0;
}

// Indexes belong to one context, so this runs after each successful connect. The last stream of a
// kind wins, and -1 means there is none.
void CRtspReader::findStreams() {
  videoStream_ = audioStream_ = dataStream_ = -1;
  for (unsigned i = 0; i < input_->nb_streams; ++i) {
    switch (input_->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        videoStream_ = static_cast<int>(i);
        break;
      case AVMEDIA_TYPE_AUDIO:
        audioStream_ = static_cast<int>(i);
        break;
      case AVMEDIA_TYPE_DATA:
        dataStream_ = static_cast<int>(i);
        break;
      default:
        break;
    }
  }
}

int CRtspReader::open(const char* url) {
  if (url == nullptr || std::strlen(url) > kMaxUrlLength) return -1;
  std::lock_guard guard(lock_);
  // A reader already running is stopped first: one read thread at a time.
  stopReading();
  // stopReading() left this set; still set, it would make isReconnect() abort the new connect at
  // once.
  stopping_ = false;

  setUrl(url);
  tz::ffmpeg::Dictionary options;
  setConnectOptions(options);
  std::vector<std::string> leftover;
  const int result = connect(url, options, leftover);
  if (result < 0) {
    mediaLog(result == AVERROR_INVALIDDATA ? "rtsp:Wrong user or password."
                                           : "rtsp:Failed to connect");
    return -2;
  }
  findStreams();
  // Set before the thread starts, because readLoop() ends as soon as it sees false.
  running_ = true;
  thread_ = std::thread(&CRtspReader::readLoop, this);
  return 0;
}

// May be called while reading: the current connection stays, and the next reconnect uses the new
// URL. urlLock_ is separate because the read thread calls url() while close() may hold lock_ and
// wait for that thread to end.
int CRtspReader::setUrl(const char* url) {
  if (url == nullptr || std::strlen(url) > kMaxUrlLength) return -1;
  std::lock_guard guard(urlLock_);
  url_ = url;
  return 0;
}

std::string CRtspReader::url() const {
  std::lock_guard guard(urlLock_);
  return url_;
}

// Ends the read thread (waking it from a pause or a blocking read) and
// closes the input. The caller holds the lock.
void CRtspReader::stopReading() {
  // The flag comes before the wake-up and the join, since both pause() and isReconnect() test it.
  // input_ is freed only after the join, as the read thread uses it until then.
  stopping_ = true;
  running_ = false;
  pauseWake_.notify_all();
  if (thread_.joinable()) thread_.join();
  input_.reset();
}

// Must not be called from the frame callback, which runs on the read thread: the thread would have
// to join itself.
int CRtspReader::close() {
  std::lock_guard guard(lock_);
  stopReading();
  frame_.clear();
  frame_.shrink_to_fit();
  return 0;
}

// True after the full wait, false when the reader is being closed; the predicate keeps a spurious
// wake-up from cutting the wait short.
bool CRtspReader::pause(int ms) {
  std::unique_lock guard(pauseLock_);
  pauseWake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
  return !stopping_;
}

// Opens the stored URL again until it works or the reader is closed, with a
// pause between tries so that a server that refuses at once is not hammered.
bool CRtspReader::reconnect() {
  while (running_) {
    input_.reset();
    tz::ffmpeg::Dictionary options;
    setConnectOptions(options);
    std::vector<std::string> leftover;
    // Reads the URL anew on each try, so a setUrl() made during an outage takes effect.
    if (connect(url(), options, leftover) == 0) {
      findStreams();
      return true;
    }
    mediaLog("rtsp:Failed to connect");
    if (!pause(kRetryPauseMs)) return false;
  }
  return false;
}

void CRtspReader::readLoop() {
  mediaLog("CTestRecMp4Dlg::DoReadStream() is going...");
  if (frame_.empty()) frame_.resize(kMediaFrameBufferSize);
  tz::ffmpeg::PacketPtr packet(av_packet_alloc());
  while (running_ && packet) {
    // A missing input counts as end of stream and so leads to the reconnect below.
    const int result = input_ ? av_read_frame(input_.get(), packet.get()) : AVERROR_EOF;
    if (result == AVERROR_EOF) {
      if (!pause(kRetryPauseMs)) break;
      // A live stream has no duration: it ended, so connect again.
      if (!input_ || input_->duration == AV_NOPTS_VALUE) reconnect();
      continue;
    }
    if (result < 0) {
      if (!pause(kRetryPauseMs)) break;
      continue;
    }
    deliver(*packet);
    // Comes after the callback, which for data packets is given the packet itself: its bytes are
    // gone once the callback has returned.
    av_packet_unref(packet.get());
  }
  mediaLog("CTestRecMp4Dlg::DoReadStream() is over");
}

void CRtspReader::deliver(const AVPacket& packet) {
  if (callback_ == nullptr) return;
  const AVStream* stream = input_->streams[packet.stream_index];
  const AVCodecParameters& par = *stream->codecpar;
  const std::span<const uint8_t> data(packet.data, static_cast<size_t>(packet.size));
  // Every frame is built in the same frame_, so the callback has to use or copy the bytes before
  // it returns.
  MediaFrameWriter frame(frame_);
  int length = -1;
  if (packet.stream_index == videoStream_) {
    lastTimestampMs_ = tz::media::frameTimestampMs(packet, stream->time_base);
    const bool key = (packet.flags & AV_PKT_FLAG_KEY) != 0;
    // The stream's extradata goes before each key frame, so that a receiver can start decoding at
    // any of them.
    if (key && par.extradata != nullptr)
      frame.append(par.extradata, static_cast<size_t>(par.extradata_size));
    frame.append(data);
    const int codec = tz::media::avCodecNumber(par.codec_id);
    length = frame.finish(codec == E_AV_CODEC_H264 || codec == E_AV_CODEC_MJPEG ? codec : 0,
                          key ? MEDIA_FRAME_VIDEO_KEY : MEDIA_FRAME_VIDEO, lastTimestampMs_);
  } else if (packet.stream_index == audioStream_) {
    lastTimestampMs_ = tz::media::frameTimestampMs(packet, stream->time_base);
    if (par.codec_id == AV_CODEC_ID_PCM_ALAW) {
      frame.append(data);
      length = frame.finish(E_AV_CODEC_G711A, MEDIA_FRAME_AUDIO, lastTimestampMs_);
    } else if (par.codec_id == AV_CODEC_ID_AAC) {
      // If no header can be made, length stays -1 and the frame is dropped with the log line
      // below.
      if (tz::media::appendAdtsHeader(frame, par.sample_rate, par.ch_layout.nb_channels,
                                      data.size())) {
        frame.append(data);
        length = frame.finish(E_AV_CODEC_AAC, MEDIA_FRAME_AAC_ADTS, lastTimestampMs_);
      }
    } else {
      return;  // other audio codecs are not delivered
    }
  } else if (packet.stream_index == dataStream_) {
    // Skips empty packets and those starting with "kee"; the size test comes first so that memcmp
    // never reads past a shorter one.
    if (data.empty() || (data.size() >= 3 && std::memcmp(data.data(), "kee", 3) == 0)) return;
    frame.append(data);
    // Data packets set no time of their own: they carry that of the last video or audio packet.
    length = frame.finish(E_AV_CODEC_DATA, 0, lastTimestampMs_);
    if (length > 0) callback_(frame_.data(), length, userData_, &packet);
    return;
  } else {
    return;
  }
  if (length < 0) {
    mediaLog("rtsp: frame of %d bytes does not fit the frame buffer", packet.size);
    return;
  }
  callback_(frame_.data(), length, userData_, nullptr);
}
