/*
 * Opens a local media file with libavformat, reports its properties and turns its packets into
 * frames built in the caller's buffer. open() picks the video and audio streams that the later
 * calls work with, and nothing can be read until it has succeeded. seek() only notes a target; the
 * next readFrame() moves there, takes one packet and routes it by stream index to videoFrame() or
 * audioFrame(). Those build the frame through a MediaFrameWriter laid over the buffer, and a
 * negative result from them makes readFrame() clear the frame head.
 */
#include "sdk/media/CMediaFileReader.h"

#include <cstring>

#include "sdk/media/H264Avcc.h"
#include "sdk/media/MediaFrameWriter.h"
#include "sdk/media/MediaLog.h"

using tz::media::MediaFrameWriter;

namespace {

constexpr size_t kMaxPathLength = 255;

std::span<const uint8_t> extradataOf(const AVCodecParameters& par) {
  if (par.extradata == nullptr || par.extradata_size <= 0) return {};
  return {par.extradata, static_cast<size_t>(par.extradata_size)};
}

}  // namespace

int CMediaFileReader::open(const char* path, tagMEDIA_FILE_INFO* info) {
  // Marked closed first, so that an open failing at any later step leaves a reader whose
  // readFrame() returns -2.
  open_ = false;
  input_.reset();
  if (path == nullptr || std::strlen(path) > kMaxPathLength) return -1;
  path_ = path;

  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path_.c_str(), nullptr, nullptr) < 0) return -2;
  input_.reset(raw);

  videoStream_ = -1;
  audioStream_ = -1;
  // With several streams of one kind the last one wins: video at 0 and 2 gives videoStream_ 2.
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    const AVMediaType type = raw->streams[i]->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO) videoStream_ = static_cast<int>(i);
    if (type == AVMEDIA_TYPE_AUDIO) audioStream_ = static_cast<int>(i);
  }
  if (videoStream_ < 0 && audioStream_ < 0) {
    input_.reset();
    return -3;
  }

  if (info != nullptr) {
    *info = tagMEDIA_FILE_INFO{};
    if (videoStream_ >= 0) {
      const AVCodecParameters* video = raw->streams[videoStream_]->codecpar;
      const int codec = tz::media::avCodecNumber(video->codec_id);
      info->videoCodec = codec == E_AV_CODEC_H264 || codec == E_AV_CODEC_MJPEG ? codec : 0;
      info->width = video->width;
      info->height = video->height;
    }
    if (audioStream_ >= 0) {
      const AVCodecParameters* audio = raw->streams[audioStream_]->codecpar;
      const int codec = tz::media::avCodecNumber(audio->codec_id);
      info->audioCodec =
          codec == E_AV_CODEC_AAC || codec == E_AV_CODEC_G726 || codec == E_AV_CODEC_G711A ? codec
                                                                                           : 0;
      info->sampleRate = audio->sample_rate;
      info->bitsPerSample = 16;
      info->channels = audio->ch_layout.nb_channels;
    }
    // The duration counts in microseconds (AV_TIME_BASE) and the division drops the fraction:
    // 12,900,000 gives 12. An unknown duration is reported as 0.
    info->durationSeconds =
        raw->duration == AV_NOPTS_VALUE ? 0 : static_cast<int32_t>(raw->duration / AV_TIME_BASE);
    info->fileSize = raw->pb != nullptr ? avio_size(raw->pb) : 0;
  }

  // A seek noted for the previous file must not move this one.
  seekTarget_ = -1;
  if (!packet_) packet_.reset(av_packet_alloc());
  if (!packet_) {
    input_.reset();
    return -2;
  }
  open_ = true;
  return 0;
}

int CMediaFileReader::seek(int seconds) {
  if (open_) seekTarget_ = seconds;
  return 0;
}

int CMediaFileReader::readFrame(uint8_t* buffer, int capacity) {
  if (buffer == nullptr || capacity < kMediaFrameBufferSize) return -1;
  if (!open_) return -2;
  std::memset(buffer, 0, static_cast<size_t>(capacity));

  if (seekTarget_ > 0) {
    // Stream -1 makes the target count in AV_TIME_BASE units, so 10 s becomes 10,000,000; the
    // 64-bit product matters, as 3000 s already exceeds 32 bits. BACKWARD asks for a key frame at
    // or before the target, where decoding can start.
    const int sought =
        av_seek_frame(input_.get(), -1, int64_t{seekTarget_} * AV_TIME_BASE, AVSEEK_FLAG_BACKWARD);
    if (sought < 0) tz::media::mediaLog("TZ_MediaFile_ReadFrame] av_seek_frame=%d", sought);
    // Cleared after a failed seek too: reading then goes on from where it was, without another
    // try.
    seekTarget_ = -1;
  }

  AVPacket& packet = *packet_;
  if (av_read_frame(input_.get(), &packet) < 0) return -3;
  MediaFrameWriter frame({buffer, static_cast<size_t>(capacity)});
  const AVRational timeBase = input_->streams[packet.stream_index]->time_base;
  int result = 0;
  // A packet of neither chosen stream yields 0 with the buffer still zero from the memset, so 0
  // alone does not mean that a frame was stored.
  if (packet.stream_index == videoStream_) {
    result = videoFrame(packet, frame, tz::media::frameTimestampMs(packet, timeBase));
  } else if (packet.stream_index == audioStream_) {
    result = audioFrame(packet, frame, tz::media::frameTimestampMs(packet, timeBase));
  }
  // Releases the packet's data after success and failure alike, which lets the two helpers return
  // early.
  av_packet_unref(&packet);
  if (result < 0)
    std::memset(buffer, 0, sizeof(tagMEDIA_FRAME_HEAD));  // no half-built frame is left behind
  return result;
}

int CMediaFileReader::videoFrame(const AVPacket& packet, MediaFrameWriter& frame,
                                 uint32_t timestampMs) {
  const AVCodecParameters& par = *input_->streams[videoStream_]->codecpar;
  const bool key = (packet.flags & AV_PKT_FLAG_KEY) != 0;
  const std::span<const uint8_t> data(packet.data, static_cast<size_t>(packet.size));
  const int codec = tz::media::avCodecNumber(par.codec_id);
  if (codec != E_AV_CODEC_H264) {
    frame.append(data);
    return frame.finish(codec == E_AV_CODEC_MJPEG ? codec : 0,
                        key ? MEDIA_FRAME_VIDEO_KEY : MEDIA_FRAME_VIDEO, timestampMs) < 0
               ? -5
               : 0;
  }

  tz::media::AvccConfig config;
  const auto parsed = tz::media::parseAvccConfig(extradataOf(par), config);
  if (parsed == tz::media::AvccResult::NotAvcc) {
    // Already Annex B (a stream without an MP4 configuration record).
    if (key) frame.append(extradataOf(par));
    frame.append(data);
  } else {
    if (key) {
      if (parsed == tz::media::AvccResult::Malformed) return -4;
      // MP4 keeps SPS and PPS in the configuration record; a decoder starting at this key frame
      // needs them in front of it.
      tz::media::appendParameterSets(frame, config);
    }
    // Swaps the length prefix of lengthSize bytes before each NAL unit for a start code. A failure
    // without overflow is a malformed sample, -3; an overflow is left to finish(), whose failure
    // is -5.
    if (!tz::media::appendSampleAsAnnexB(frame, data, config.lengthSize) && !frame.overflowed()) {
      tz::media::mediaLog("TZ_MediaFile_ReadFrame] malformed sample of %d bytes", packet.size);
      return -3;
    }
  }
  return frame.finish(E_AV_CODEC_H264, key ? MEDIA_FRAME_VIDEO_KEY : MEDIA_FRAME_VIDEO,
                      timestampMs) < 0
             ? -5
             : 0;
}

int CMediaFileReader::audioFrame(const AVPacket& packet, MediaFrameWriter& frame,
                                 uint32_t timestampMs) {
  const AVCodecParameters& par = *input_->streams[audioStream_]->codecpar;
  const std::span<const uint8_t> data(packet.data, static_cast<size_t>(packet.size));
  const int codec = tz::media::avCodecNumber(par.codec_id);
  if (codec == E_AV_CODEC_AAC) {
    // AAC from a container such as MP4 comes without sync headers, so each packet gets its own,
    // built from the stream's rate and channels and the packet's size.
    if (!tz::media::appendAdtsHeader(frame, par.sample_rate, par.ch_layout.nb_channels,
                                     data.size()))
      return -5;
    frame.append(data);
    return frame.finish(E_AV_CODEC_AAC, MEDIA_FRAME_AAC_ADTS, timestampMs) < 0 ? -5 : 0;
  }
  frame.append(data);
  // Other codecs still go out with their bytes unchanged, but under codec number 0.
  const bool known =
      codec == E_AV_CODEC_G711A || codec == E_AV_CODEC_ADPCM || codec == E_AV_CODEC_G726;
  return frame.finish(known ? codec : 0, MEDIA_FRAME_AUDIO, timestampMs) < 0 ? -5 : 0;
}

int CMediaFileReader::close() {
  open_ = false;
  input_.reset();
  return 0;
}
