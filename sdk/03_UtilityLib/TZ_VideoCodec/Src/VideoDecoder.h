#pragma once
// FFmpeg H.264 / HEVC decoder of one codec object: one packet in, at most
// one picture out, decoded on the calling thread (no frame threading, which
// would hold pictures back by a frame per thread).

#include <cstdint>
#include <span>

#include "sdk/03_UtilityLib/Common/FfmpegHandles.h"
#include "sdk/03_UtilityLib/TZ_VideoCodec/Src/PlanarPicture.h"

namespace tz::video {

class CVideoDecoder {
 public:
  explicit CVideoDecoder(AVCodecID codecId);

  // True only when the codec was found and opened.
  bool opened() const { return opened_; }

  // Decodes one access unit. True with picture() valid until the next call
  // when a complete 8-bit 4:2:0 picture without decode errors came out.
  bool decode(std::span<const std::uint8_t> data);

  // The planes of the last decoded picture.
  PlanarPicture picture() const;

  // Copies the last picture into out as tightly packed I420.
  void copyI420(std::uint8_t* out) const;

 private:
  bool sendPacket(std::span<const std::uint8_t> data);
  bool acceptable(const AVFrame& frame) const;

  ffmpeg::CodecContextPtr context_;
  ffmpeg::PacketPtr packet_;
  ffmpeg::FramePtr frame_;
  ffmpeg::BufferPtr input_;  // reused, padded copy of the caller's data
  bool opened_ = false;
};

}  // namespace tz::video
