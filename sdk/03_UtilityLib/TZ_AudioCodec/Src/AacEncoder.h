#pragma once
// AAC LC mono encoding at 16 kHz through FFmpeg. PCM is collected in
// 2048-byte blocks (1024 samples, one encoder frame); each block is encoded
// on the call after the one that completed it, and every packet leaves as one
// ADTS frame.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sdk/03_UtilityLib/Common/FfmpegHandles.h"

namespace tz::audio {

class AacEncoder {
 public:
  static constexpr int kBlockBytes = 2048;
  static constexpr int kSampleRate = 16000;

  AacEncoder();

  // See TZ_AudioCodec_Encode, type 4. output.size() is the capacity.
  int encode(std::span<const std::uint8_t> pcm, std::span<std::uint8_t> output, int& written);

 private:
  int encodeFrontBlock(std::span<std::uint8_t> output, int& written);

  ffmpeg::CodecContextPtr context_;
  ffmpeg::FramePtr frame_;
  ffmpeg::PacketPtr packet_;
  ffmpeg::ResamplerPtr resampler_;
  bool opened_ = false;
  std::vector<std::uint8_t> floatBuffer_;            // one encoder frame, float planar
  std::array<std::uint8_t, 2 * kBlockBytes> pcm_{};  // collected PCM
  int filled_ = 0;
};

}  // namespace tz::audio
