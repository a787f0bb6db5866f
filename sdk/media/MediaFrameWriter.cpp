/*
 * Assembles a media frame in a caller's buffer and maps FFmpeg codecs and timestamps to the values
 * its head carries. Payload goes in first through append or reserve, behind a gap left for the
 * head, and finish fills that gap once the size is known. A refused reservation makes all later
 * ones and finish fail too, so a frame with a missing piece is not completed.
 */
#include "sdk/media/MediaFrameWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "sdk/03_UtilityLib/Common/AdtsHeader.h"

namespace tz::media {

static_assert(std::endian::native == std::endian::little,
              "the frame head is copied as it is in memory");

namespace {

// The rate index given to a stream whose rate ADTS cannot name.
constexpr int kUnlistedRateIndex = *adtsRateIndex(8000);

}  // namespace

int avCodecNumber(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MJPEG:
      return E_AV_CODEC_MJPEG;
    case AV_CODEC_ID_H264:
      return E_AV_CODEC_H264;
    case AV_CODEC_ID_ADPCM_IMA_QT:
      return E_AV_CODEC_ADPCM;
    case AV_CODEC_ID_ADPCM_G726:
      return E_AV_CODEC_G726;
    case AV_CODEC_ID_PCM_ALAW:
      return E_AV_CODEC_G711A;
    case AV_CODEC_ID_AAC:
      return E_AV_CODEC_AAC;
    default:
      return E_AV_CODEC_UNKNOWN;
  }
}

// A pts of 90000 in a 1/90000 time base gives 1000. The cast keeps the low 32 bits, so larger
// times wrap.
uint32_t frameTimestampMs(const AVPacket& packet, AVRational timeBase) {
  const int64_t ts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
  if (ts == AV_NOPTS_VALUE) return 0;
  // Encoder priming puts the first audio frames before 0; the head's field
  // is unsigned, so they are given as 0 rather than wrapped to 49 days.
  return static_cast<uint32_t>(
      std::max<int64_t>(0, av_rescale_q(ts, timeBase, AVRational{1, 1000})));
}

uint8_t* MediaFrameWriter::reserve(size_t n) {
  const size_t head = sizeof(tagMEDIA_FRAME_HEAD);
  // The order matters: the size check comes before the subtraction, which would wrap for a buffer
  // smaller than the head.
  if (overflow_ || buffer_.size() < head || n > buffer_.size() - head - size_) {
    overflow_ = true;
    return nullptr;
  }
  uint8_t* at = buffer_.data() + head + size_;
  size_ += n;
  return at;
}

bool MediaFrameWriter::append(std::span<const uint8_t> bytes) {
  uint8_t* at = reserve(bytes.size());
  if (at == nullptr) return false;
  // An empty span may have a null pointer, which memcpy must not be given even for 0 bytes.
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  return true;
}

int MediaFrameWriter::finish(int codec, uint8_t frameType, uint32_t timestampMs) {
  if (overflow_ || buffer_.size() < sizeof(tagMEDIA_FRAME_HEAD)) return -1;
  tagMEDIA_FRAME_HEAD head{};
  head.codec = codec;
  head.frameType = frameType;
  head.payloadSize = static_cast<uint32_t>(size_);
  head.timestampMs = timestampMs;
  std::memcpy(buffer_.data(), &head, sizeof head);
  return static_cast<int>(sizeof head + size_);
}

bool appendAdtsHeader(MediaFrameWriter& writer, int sampleRate, int channels, size_t payloadSize) {
  // This refusal comes before anything is reserved, so it does not mark the writer as overflowed;
  // the caller must heed the result, as finish could still succeed.
  if (payloadSize > static_cast<size_t>(kMaxAdtsFrameLength - kAdtsHeaderSize)) return false;
  const int index = adtsRateIndex(sampleRate).value_or(kUnlistedRateIndex);
  uint8_t* header = writer.reserve(kAdtsHeaderSize);
  if (header == nullptr) return false;
  // A channel count outside 1 to 7 is written as 0. The length passed on includes the header
  // itself.
  writeAdtsHeader(header, index, channels >= 1 && channels <= 7 ? channels : 0,
                  static_cast<int>(payloadSize) + kAdtsHeaderSize);
  return true;
}

}  // namespace tz::media
