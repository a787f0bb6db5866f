#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavcodec/packet.h>
#include <libavutil/rational.h>
}

#include "sdk/media/TZ_MediaReader.h"

namespace tz::media {

// The device protocol's number of an FFmpeg codec, 0 for one it has none for.
int avCodecNumber(AVCodecID id);

// The head's timestamp of a packet: its pts (its dts when it has none) in
// ms, 0 when it has neither.
uint32_t frameTimestampMs(const AVPacket& packet, AVRational timeBase);

// Builds one frame (head, then payload) in a buffer, refusing any byte that
// would not fit; nothing is ever written past the buffer.
class MediaFrameWriter {
 public:
  explicit MediaFrameWriter(std::span<uint8_t> buffer) : buffer_(buffer) {}

  // False once anything did not fit.
  bool append(std::span<const uint8_t> bytes);
  bool append(const uint8_t* bytes, size_t size) { return append({bytes, size}); }
  // Room for n bytes written in place, or null when they do not fit.
  uint8_t* reserve(size_t n);
  size_t payloadSize() const { return size_; }
  bool overflowed() const { return overflow_; }
  // Writes the head; the frame's total length (head included), or -1 when
  // the payload did not fit.
  int finish(int codec, uint8_t frameType, uint32_t timestampMs);

 private:
  std::span<uint8_t> buffer_;
  size_t size_ = 0;  // payload bytes so far
  bool overflow_ = false;
};

// Writes the ADTS header of one AAC frame of payloadSize bytes, with the
// rate index of the stream's rate (that of 8000 Hz for an unlisted rate)
// and its channel count; false when the frame is too long for the header.
bool appendAdtsHeader(MediaFrameWriter& writer, int sampleRate, int channels, size_t payloadSize);

}  // namespace tz::media
