#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/AacDecoder.h"

#include <algorithm>
#include <cstring>

#include "sdk/03_UtilityLib/Common/AdtsHeader.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/TZ_AudioCodec.h"

namespace tz::audio {
namespace {

// The resampler only converts the sample format: both sides have one rate.
constexpr int kConversionRate = 16000;
constexpr int kMinimumSampleBuffer = 4096;

}  // namespace

AacDecoder::AacDecoder() {
  context_ = ffmpeg::openDecoder(AV_CODEC_ID_AAC);
  if (!context_) return;
  packet_.reset(av_packet_alloc());
  opened_ = packet_ != nullptr;
}

bool AacDecoder::prepareConversion() {
  if (conversionReady_) return true;
  if (!frame_) frame_.reset(av_frame_alloc());
  if (!frame_) return false;
  resampler_ =
      ffmpeg::makeMonoFormatConverter(AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16, kConversionRate);
  conversionReady_ = resampler_ != nullptr;
  return conversionReady_;
}

int AacDecoder::decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                       int& written) {
  if (!opened_) {
    held_ = 0;
    written = 0;
    return TZ_AUDIO_ERROR;
  }
  if (input.size() > static_cast<size_t>(kStagingSize - held_)) {
    held_ = 0;
    written = 0;
    return TZ_AUDIO_STAGING_OVERFLOW;
  }
  if (!frame_) frame_.reset(av_frame_alloc());
  if (!frame_) {
    held_ = 0;
    written = 0;
    return TZ_AUDIO_ERROR;
  }
  if (!prepareConversion()) {
    held_ = 0;
    return TZ_AUDIO_RESAMPLER_FAILED;
  }
  if (!input.empty()) std::memcpy(staging_.data() + held_, input.data(), input.size());
  const int staged = held_ + static_cast<int>(input.size());

  int consumed = 0;
  int pcmBytes = 0;
  while (consumed < staged) {
    std::span<const std::uint8_t> rest(staging_.data() + consumed,
                                       static_cast<size_t>(staged - consumed));
    // A whole ADTS frame is decoded on its own; an incomplete one waits
    // for the next call. Bytes without a header go to the decoder as they
    // are.
    int frameSize = static_cast<int>(rest.size());
    if (rest.size() < kAdtsHeaderSize && rest[0] == 0xFF) break;
    if (std::optional<int> length = adtsFrameLength(rest)) {
      if (*length > static_cast<int>(rest.size())) break;
      frameSize = std::max(*length, kAdtsHeaderSize);
    }
    const int result = decodeFrame(rest.first(static_cast<size_t>(frameSize)), output, pcmBytes);
    if (result < 0) {
      held_ = 0;
      return result;
    }
    consumed += frameSize;
  }
  // Keep the incomplete rest for the next call.
  held_ = staged - consumed;
  if (held_ > 0 && consumed > 0)
    std::memmove(staging_.data(), staging_.data() + consumed, static_cast<size_t>(held_));
  written = pcmBytes;
  return consumed;
}

// Decodes one frame and appends its PCM at written. A frame the decoder
// rejects is dropped (retrying it could never succeed).
int AacDecoder::decodeFrame(std::span<const std::uint8_t> frame, std::span<std::uint8_t> output,
                            int& written) {
  // A packet without a buffer of its own is copied (and padded) by FFmpeg.
  packet_->data = const_cast<std::uint8_t*>(frame.data());
  packet_->size = static_cast<int>(frame.size());
  packet_->pts = packet_->dts = AV_NOPTS_VALUE;
  const int sent = avcodec_send_packet(context_.get(), packet_.get());
  packet_->data = nullptr;
  packet_->size = 0;
  if (sent < 0) return 0;
  while (avcodec_receive_frame(context_.get(), frame_.get()) == 0) {
    const int result = convertFrame(output, written);
    av_frame_unref(frame_.get());
    if (result < 0) return result;
  }
  return 0;
}

int AacDecoder::convertFrame(std::span<std::uint8_t> output, int& written) {
  if (frame_->format != AV_SAMPLE_FMT_FLTP || frame_->nb_samples <= 0)
    return TZ_AUDIO_CONVERSION_FAILED;
  if (samples_.empty())
    samples_.resize(static_cast<size_t>(std::max(kMinimumSampleBuffer, frame_->nb_samples)));
  auto* out = reinterpret_cast<std::uint8_t*>(samples_.data());
  const int converted =
      swr_convert(resampler_.get(), &out, static_cast<int>(samples_.size()),
                  const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
  if (converted < 0) return TZ_AUDIO_CONVERSION_FAILED;
  const size_t bytes = static_cast<size_t>(converted) * sizeof(std::int16_t);
  if (bytes > output.size() - static_cast<size_t>(written)) return TZ_AUDIO_OUTPUT_TOO_SMALL;
  std::memcpy(output.data() + written, samples_.data(), bytes);
  written += static_cast<int>(bytes);
  return 0;
}

}  // namespace tz::audio
