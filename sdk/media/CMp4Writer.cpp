#include "sdk/media/CMp4Writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "sdk/03_UtilityLib/Common/AdtsHeader.h"
#include "sdk/media/H264ParameterSets.h"
#include "sdk/media/MediaLog.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

using tz::media::mediaLog;

namespace {

constexpr AVRational kVideoTimeBase{1, 90000};
constexpr int64_t kVideoTicksPerMs = 90;
// Paths are kept to what the recording's file-name field has always held.
constexpr size_t kMaxPathLength = 1023;

// The picture size of a key frame, by decoding it once; 0 x 0 when no
// picture comes out.
std::pair<int, int> probePictureSize(std::span<const uint8_t> frame) {
  const tz::ffmpeg::CodecContextPtr decoder = tz::ffmpeg::openDecoder(AV_CODEC_ID_H264);
  tz::ffmpeg::PacketPtr packet(av_packet_alloc());
  tz::ffmpeg::FramePtr picture(av_frame_alloc());
  if (!decoder || !packet || !picture) return {0, 0};
  // The decoder reads a little past the end of its input: give it a padded copy.
  if (av_new_packet(packet.get(), static_cast<int>(frame.size())) < 0) return {0, 0};
  std::memcpy(packet->data, frame.data(), frame.size());
  if (avcodec_send_packet(decoder.get(), packet.get()) < 0) return {0, 0};
  int result = avcodec_receive_frame(decoder.get(), picture.get());
  if (result == AVERROR(EAGAIN)) {
    avcodec_send_packet(decoder.get(), nullptr);  // drain: the one picture comes out now
    result = avcodec_receive_frame(decoder.get(), picture.get());
  }
  if (result < 0) return {0, 0};
  return {picture->width, picture->height};
}

// A stream of the recording, taken as it comes (no re-encoding).
AVStream* addStream(AVFormatContext* context, AVMediaType type, AVCodecID codec,
                    AVRational timeBase) {
  AVStream* stream = avformat_new_stream(context, nullptr);
  if (stream == nullptr) return nullptr;
  stream->codecpar->codec_type = type;
  stream->codecpar->codec_id = codec;
  stream->time_base = timeBase;
  return stream;
}

AVCodecID audioCodecFor(int audioType) {
  switch (audioType) {
    case 256:
      return AV_CODEC_ID_ADPCM_IMA_QT;
    case 257:
      return AV_CODEC_ID_ADPCM_G726;
    case 258:
      return AV_CODEC_ID_PCM_ALAW;
    case 259:
      return AV_CODEC_ID_AAC;
    default:
      return AV_CODEC_ID_NONE;
  }
}

// Bytes of the ADTS header in front of an AAC frame: 7, or 9 with a CRC.
size_t adtsHeaderLength(std::span<const uint8_t> frame) {
  return tz::startsWithAdtsSyncWord(frame) && (frame[1] & 1) == 0 ? 9 : tz::kAdtsHeaderSize;
}

}  // namespace

CMp4Writer::~CMp4Writer() {
  std::lock_guard guard(lock_);
  closeLocked();
}

int CMp4Writer::open(const char* path, int width, int height, int videoType, int sampleRate,
                     int channels, int audioType) {
  if (path == nullptr || width < 0 || height < 0 || std::strlen(path) > kMaxPathLength) return -1;
  if (videoType < 1 || videoType > 259) return -2;
  const AVCodecID audioCodec = audioType > 0 ? audioCodecFor(audioType) : AV_CODEC_ID_NONE;
  if (audioType > 0 && (audioCodec == AV_CODEC_ID_NONE || sampleRate <= 0 || channels <= 0))
    return -3;

  std::lock_guard guard(lock_);
  // A recording still open is finished as a close would, never dropped.
  if (context_) closeLocked();

  recording_ = Recording{};
  recording_.path = path;
  recording_.width = width;
  recording_.height = height;
  recording_.videoCodec = videoType == 1 ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_H264;
  recording_.audioCodec = audioCodec;
  recording_.sampleRate = sampleRate;
  recording_.channels = channels;
  recording_.mp4 = recording_.videoCodec == AV_CODEC_ID_H264 &&
                   (audioCodec == AV_CODEC_ID_NONE || audioCodec == AV_CODEC_ID_AAC);
  const int made = makeContext();
  if (made < 0) return made;
  headerParameterSets_.clear();
  lastVideoPts_ = 0;
  lastAudioPts_ = 0;
  lastAudioMs_ = -1;
  firstVideoTimestamp_ = 0;
  open_ = true;
  return 0;
}

// Output context and streams of the recording; no file yet.
int CMp4Writer::makeContext() {
  // The format libavformat returns is shared and read-only: the codecs are
  // chosen on the streams, never on the format.
  const AVOutputFormat* format = av_guess_format(recording_.mp4 ? "mp4" : "mov", nullptr, nullptr);
  AVFormatContext* raw = nullptr;
  const int allocated =
      avformat_alloc_output_context2(&raw, format, nullptr, recording_.path.c_str());
  if (allocated < 0 || raw == nullptr) return allocated < 0 ? allocated : AVERROR(ENOMEM);
  context_.reset(raw);
  headerWritten_ = false;
  fileCreated_ = false;

  videoStream_ = addStream(raw, AVMEDIA_TYPE_VIDEO, recording_.videoCodec, kVideoTimeBase);
  if (videoStream_ == nullptr) return AVERROR(ENOMEM);
  AVCodecParameters* video = videoStream_->codecpar;
  video->width = recording_.width;
  video->height = recording_.height;
  video->video_delay = 0;  // no B-frames

  audioStream_ = nullptr;
  if (recording_.audioCodec == AV_CODEC_ID_NONE) return 0;
  audioStream_ = addStream(raw, AVMEDIA_TYPE_AUDIO, recording_.audioCodec,
                           AVRational{1, recording_.sampleRate});
  if (audioStream_ == nullptr) return AVERROR(ENOMEM);
  AVCodecParameters* audio = audioStream_->codecpar;
  audio->sample_rate = recording_.sampleRate;
  av_channel_layout_default(&audio->ch_layout, recording_.channels);
  audio->frame_size = 1024;
  const std::optional<int> rateIndex = tz::adtsRateIndex(recording_.sampleRate);
  if (recording_.audioCodec == AV_CODEC_ID_AAC && rateIndex) {
    audio->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    if (audio->extradata == nullptr) return AVERROR(ENOMEM);
    audio->extradata_size = 2;
    tz::writeAacDecoderConfig(audio->extradata, *rateIndex, recording_.channels);
  }
  return 0;
}

// Frees the context of a recording whose header was never written; its file
// goes too, but only when this writer created it.
void CMp4Writer::discardContext() {
  context_.reset();
  videoStream_ = nullptr;
  audioStream_ = nullptr;
  if (fileCreated_) ::unlink(recording_.path.c_str());
  fileCreated_ = false;
  headerWritten_ = false;
}

int CMp4Writer::createFile() {
  struct stat existing {};
  const bool existed = ::stat(recording_.path.c_str(), &existing) == 0;
  const int result = avio_open(&context_->pb, recording_.path.c_str(), AVIO_FLAG_READ_WRITE);
  if (result < 0) return result;
  fileCreated_ = !existed;
  return 0;
}

int CMp4Writer::writeHeader(std::span<const uint8_t> parameterSets,
                            std::span<const uint8_t> keyFrame) {
  AVCodecParameters* video = videoStream_->codecpar;
  av_freep(&video->extradata);
  video->extradata_size = 0;
  if (!parameterSets.empty()) {
    video->extradata =
        static_cast<uint8_t*>(av_mallocz(parameterSets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (video->extradata == nullptr) return AVERROR(ENOMEM);
    std::memcpy(video->extradata, parameterSets.data(), parameterSets.size());
    video->extradata_size = static_cast<int>(parameterSets.size());
  }
  if (!keyFrame.empty()) {
    const auto [width, height] = probePictureSize(keyFrame);
    mediaLog("AddVideoFrame] WxH=%dx%d ", width, height);
    // Keep the size given at open when the frame does not decode.
    if (width > 0 && height > 0) {
      video->width = width;
      video->height = height;
    }
  }
  // Fragmented: the index of the tracks goes out with the first fragment
  // (cut once every track has its first frame, see cutFirstFragment), then a fragment
  // with its own index at every key frame, each flushed to the file as it is
  // made. What was recorded up to the last complete fragment stays playable
  // when the disk fills or the process dies before the trailer; players open
  // such a file like any other. The index waits for the first frame so that
  // it knows where the tracks start (their edit lists).
  context_->flags |= AVFMT_FLAG_FLUSH_PACKETS;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "frag_keyframe+delay_moov", 0);
  const int written = avformat_write_header(context_.get(), &options);
  av_dict_free(&options);
  return written;
}

// Header not yet written: a frame that begins with SPS and PPS creates the
// file and writes the header; packet becomes what is left to write.
int CMp4Writer::startH264(std::span<const uint8_t> frame, int timestamp, int keyFrame,
                          std::span<const uint8_t>& packet) {
  const tz::media::ParameterSetPrefix prefix = tz::media::findParameterSetPrefix(frame);
  mediaLog("GetSpsPpsFromH264Frame=%d", static_cast<int>(prefix.length));
  // Both are needed for the decoder configuration the file must carry.
  if (!prefix.hasSps || !prefix.hasPps) {
    mediaLog("AddVideoFrame] GetSpsPpsFromH264Frame error,%d, m_nVideoCodecID=%d",
             static_cast<int>(prefix.length), static_cast<int>(recording_.videoCodec));
    return -1;
  }
  if (const int created = createFile(); created < 0) {
    mediaLog("AddVideoFrame] avio_open error,%d ", created);
    return -2;
  }
  const std::span<const uint8_t> parameterSets = frame.first(prefix.length);
  if (const int written = writeHeader(parameterSets, frame); written < 0) {
    mediaLog("AddVideoFrame] avformat_write_header error,%d ", written);
    // A context whose header failed is not used again: the next key frame
    // starts over on a fresh one.
    discardContext();
    makeContext();
    return -3;
  }
  headerWritten_ = true;
  firstFragmentPending_ = true;
  videoStarted_ = audioStarted_ = false;
  wholeFragmentsEnd_ = 0;
  headerParameterSets_.assign(parameterSets.begin(), parameterSets.end());
  firstVideoTimestamp_ = static_cast<uint32_t>(timestamp);
  packet = keyFrame == 1 ? frame.subspan(prefix.length) : frame;
  return 0;
}

// A key frame loses its leading SPS and PPS when they are those of the
// header. New parameter sets (a resolution change) stay in the frame, so
// that a player switches to them where the stream does.
std::span<const uint8_t> CMp4Writer::withoutRepeatedParameterSets(
    std::span<const uint8_t> frame) const {
  const tz::media::ParameterSetPrefix prefix = tz::media::findParameterSetPrefix(frame);
  if (prefix.length == 0) return frame;
  const tz::media::ParameterSetPrefix header =
      tz::media::findParameterSetPrefix(headerParameterSets_);
  return tz::media::sameParameterSets(prefix, header) ? frame.subspan(prefix.length) : frame;
}

// Milliseconds from the first video frame. The 32-bit timestamps are taken
// as a wrapping clock, so a file that spans the wrap keeps its timing.
int64_t CMp4Writer::elapsedMs(uint32_t timestamp) const {
  return static_cast<int32_t>(timestamp - firstVideoTimestamp_);
}

// Once every track has its first frame, writes out the first fragment and
// with it the file's header and track index (which then knows where each
// track starts): a file that cannot take them fails here, as a header that
// cannot be written does. 0 when written or not yet due.
int CMp4Writer::cutFirstFragmentWhenDue() {
  if (!firstFragmentPending_ || !videoStarted_ || (audioStream_ != nullptr && !audioStarted_))
    return 0;
  firstFragmentPending_ = false;
  // The packets still waiting for interleaving go to the muxer first, then
  // the muxer cuts the fragment.
  int cut = av_interleaved_write_frame(context_.get(), nullptr);
  if (cut >= 0) cut = av_write_frame(context_.get(), nullptr);
  if (cut >= 0 && context_->pb->error >= 0) wholeFragmentsEnd_ = avio_tell(context_->pb);
  if (cut < 0 || context_->pb->error < 0) {
    mediaLog("AddVideoFrame] first fragment not written,%d ", cut < 0 ? cut : context_->pb->error);
    discardContext();
    makeContext();
    return cut < 0 ? cut : context_->pb->error;
  }
  return 0;
}

int CMp4Writer::addVideoFrame(const uint8_t* data, int offset, int size, int timestamp,
                              int keyFrame) {
  std::lock_guard guard(lock_);
  if (!open_) return -6;
  if (data == nullptr || offset < 0 || size <= 0) return AVERROR(EINVAL);
  if (!context_) {
    // An earlier failed header left no context behind: make it again.
    if (const int made = makeContext(); made < 0) return made;
  }
  const std::span<const uint8_t> frame(data + offset, static_cast<size_t>(size));
  std::span<const uint8_t> packet = frame;

  if (recording_.videoCodec == AV_CODEC_ID_H264) {
    mediaLog("H264 m_oc=%p bKeyFrame=%d m_oc->start_time=%d", static_cast<void*>(context_.get()),
             keyFrame, static_cast<int>(context_->start_time));
    if (!headerWritten_) {
      if (const int started = startH264(frame, timestamp, keyFrame, packet); started < 0)
        return started;
    } else if (keyFrame == 1) {
      packet = withoutRepeatedParameterSets(frame);
    }
  } else if (!headerWritten_) {
    if (const int created = createFile(); created < 0) {
      mediaLog("AddVideoFrame] mjpeg avio_open error=%d m_nVideoCodecID=%d", created,
               static_cast<int>(recording_.videoCodec));
      return -1;
    }
    if (const int written = writeHeader({}, {}); written < 0) {
      mediaLog("AddVideoFrame] mjpeg avformat_write_header error,%d ", written);
      discardContext();
      makeContext();
      return -2;
    }
    headerWritten_ = true;
    firstFragmentPending_ = true;
    videoStarted_ = audioStarted_ = false;
    wholeFragmentsEnd_ = 0;
    firstVideoTimestamp_ = static_cast<uint32_t>(timestamp);
  }
  if (packet.empty()) return 0;  // parameter sets alone: nothing to store

  // The first frame lands at 1 ms; the muxer needs each later one later still.
  const int64_t ms = elapsedMs(static_cast<uint32_t>(timestamp));
  int64_t pts = (ms == 0 ? 1 : ms) * kVideoTicksPerMs;
  if (pts <= lastVideoPts_) pts = lastVideoPts_ + kVideoTicksPerMs;
  // Only the last frame's duration is kept by the muxer (the others follow
  // from the timestamps); without one, players cut the last frame off.
  const int result =
      writePacket(videoStream_, packet, pts, pts - lastVideoPts_, kVideoTimeBase, keyFrame == 1);
  mediaLog("AddVideoFrame] av_interleaved_write_frame nRet=%d  m_oc->start_time=%d", result,
           static_cast<int>(context_->start_time));
  if (result < 0) return result;
  lastVideoPts_ = pts;
  videoStarted_ = true;
  // A first fragment that cannot be written is reported as a failed header.
  if (cutFirstFragmentWhenDue() < 0) return recording_.videoCodec == AV_CODEC_ID_H264 ? -3 : -2;
  return result;
}

int CMp4Writer::addAudioFrame(const uint8_t* data, int offset, int64_t size, uint32_t timestamp) {
  std::lock_guard guard(lock_);
  if (!context_) return -2;
  const int64_t ms = elapsedMs(timestamp);
  if (headerWritten_ && ms < 0) return -3;
  if (!headerWritten_) return -4;
  if (audioStream_ == nullptr) return -5;
  if (!open_) return -6;
  if (data == nullptr || offset < 0 || size <= 0) return AVERROR(EINVAL);

  std::span<const uint8_t> packet(data + offset, static_cast<size_t>(size));
  if (recording_.audioCodec == AV_CODEC_ID_AAC) {
    const size_t header = adtsHeaderLength(packet);
    if (packet.size() <= header) return AVERROR(EINVAL);
    packet = packet.subspan(header);
  }

  // A timestamp that does not move on is taken as 1 ms after the last one.
  const int64_t effectiveMs = ms > lastAudioMs_ ? ms : lastAudioMs_ + 1;
  lastAudioMs_ = effectiveMs;
  // Exact for every rate (44100 Hz gives 44.1 samples per ms).
  int64_t pts = effectiveMs * recording_.sampleRate / 1000;
  if (pts < 1) pts = 1;
  if (pts <= lastAudioPts_) pts = lastAudioPts_ + 1;
  const int result = writePacket(audioStream_, packet, pts, audioDuration(packet.size(), pts),
                                 AVRational{1, recording_.sampleRate}, true);
  if (result < 0) return result;
  lastAudioPts_ = pts;
  audioStarted_ = true;
  return cutFirstFragmentWhenDue();
}

// Samples in one audio frame: 1024 for AAC, one per byte and channel for
// A-law; for the ADPCM kinds the time since the last frame.
int64_t CMp4Writer::audioDuration(size_t bytes, int64_t pts) const {
  switch (recording_.audioCodec) {
    case AV_CODEC_ID_AAC:
      return 1024;
    case AV_CODEC_ID_PCM_ALAW:
      return static_cast<int64_t>(bytes) / recording_.channels;
    default:
      return pts - lastAudioPts_;
  }
}

int CMp4Writer::writePacket(AVStream* stream, std::span<const uint8_t> data, int64_t pts,
                            int64_t duration, AVRational timeBase, bool key) {
  tz::ffmpeg::PacketPtr packet(av_packet_alloc());
  if (!packet) return AVERROR(ENOMEM);
  // The muxer takes its own reference-counted copy of these bytes.
  packet->data = const_cast<uint8_t*>(data.data());
  packet->size = static_cast<int>(data.size());
  packet->pts = pts;
  packet->dts = pts;
  packet->duration = duration;
  packet->stream_index = stream->index;
  if (key) packet->flags |= AV_PKT_FLAG_KEY;
  av_packet_rescale_ts(packet.get(), timeBase, stream->time_base);
  const int result = av_interleaved_write_frame(context_.get(), packet.get());
  keepWholeFragments(result);
  return result;
}

// Every write goes out at once and the muxer writes fragments whole, so
// after a successful write the file ends where a fragment does. A failed
// write (a full disk) may leave part of a fragment behind: the file is cut
// back to the last whole one, so that what is in it plays cleanly.
void CMp4Writer::keepWholeFragments(int writeResult) {
  if (writeResult >= 0 && context_->pb->error >= 0) {
    wholeFragmentsEnd_ = avio_tell(context_->pb);
    return;
  }
  if (wholeFragmentsEnd_ > 0 && ::truncate(recording_.path.c_str(), wholeFragmentsEnd_) != 0) {
    mediaLog("AddVideoFrame] cannot cut the file back to its last fragment");
  }
}

int CMp4Writer::close() {
  std::lock_guard guard(lock_);
  return closeLocked();
}

int CMp4Writer::closeLocked() {
  open_ = false;
  if (!context_) return 0;
  if (!headerWritten_) {
    mediaLog("CloseMp4File] ");
    discardContext();
    return 0;
  }
  const int trailer = av_write_trailer(context_.get());
  if (trailer < 0) mediaLog("CloseMp4File] av_write_trailer failed,nRet = %d ", trailer);
  const int closed = avio_closep(&context_->pb);
  // A trailer that did not fit leaves the fragments before it.
  if ((trailer < 0 || closed < 0) && wholeFragmentsEnd_ > 0) {
    if (::truncate(recording_.path.c_str(), wholeFragmentsEnd_) != 0) {
      mediaLog("CloseMp4File] cannot cut the file back to its last fragment");
    }
  }
  if (closed < 0) mediaLog("CloseMp4File] avio_close failed,nRet = %d", closed);
  context_.reset();
  videoStream_ = nullptr;
  audioStream_ = nullptr;
  headerWritten_ = false;
  fileCreated_ = false;
  // A file without its trailer is not playable: the caller must learn of it.
  if (trailer < 0) return trailer;
  return closed < 0 ? -2 : 0;
}
