#pragma once
// AAC LC mono decoding of ADTS frames through FFmpeg, to 16-bit PCM at the
// stream's own rate. Bytes of an incomplete trailing frame are held in a
// staging buffer until the next call completes them.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sdk/03_UtilityLib/Common/FfmpegHandles.h"

namespace tz::audio {

class AacDecoder {
 public:
  static constexpr int kStagingSize = 1088;

  AacDecoder();

  // Decodes held plus new bytes into output (output.size() is the
  // capacity). Returns the bytes consumed and sets written to the PCM bytes
  // written, or a negative result (-1 not open, -2 staging overflow, -5,
  // -6, -7) after which the held bytes are dropped; written is left as it
  // was for -5, -6 and -7 and set to 0 otherwise.
  int decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, int& written);

 private:
  bool prepareConversion();
  int decodeFrame(std::span<const std::uint8_t> frame, std::span<std::uint8_t> output,
                  int& written);
  int convertFrame(std::span<std::uint8_t> output, int& written);

  ffmpeg::CodecContextPtr context_;
  ffmpeg::PacketPtr packet_;
  ffmpeg::FramePtr frame_;
  ffmpeg::ResamplerPtr resampler_;
  bool opened_ = false;
  bool conversionReady_ = false;
  std::array<std::uint8_t, kStagingSize> staging_{};
  int held_ = 0;
  std::vector<std::int16_t> samples_;  // converted samples of one frame
};

}  // namespace tz::audio
