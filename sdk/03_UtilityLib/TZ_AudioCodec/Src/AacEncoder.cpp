/*
 * Turns 16-bit mono PCM into ADTS frames. The constructor sets up FFmpeg's encoder and a converter
 * to float, and opened_ becomes true only when every step worked; encode refuses to run otherwise.
 * encode collects PCM in pcm_ and passes at most one full block per call to encodeFrontBlock,
 * which converts it, encodes it and puts a header before the packet.
 */
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/AacEncoder.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "sdk/03_UtilityLib/Common/AdtsHeader.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/TZ_AudioCodec.h"

namespace tz::audio {
namespace {

constexpr int kBitRate = 16000;
// A rate missing from the table would fail to compile here, as an empty optional cannot be
// dereferenced in a constant expression.
constexpr int kRateIndex = *adtsRateIndex(AacEncoder::kSampleRate);
constexpr int kChannels = 1;  // mono

}  // namespace

AacEncoder::AacEncoder() {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) return;
  context_.reset(avcodec_alloc_context3(codec));
  frame_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!context_ || !frame_ || !packet_) return;
  AVCodecContext* c = context_.get();
  c->bit_rate = kBitRate;
  c->sample_rate = kSampleRate;
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  c->profile = FF_PROFILE_AAC_LOW;
  c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  if (avcodec_open2(c, codec, nullptr) != 0 || c->frame_size <= 0) return;

  resampler_ = ffmpeg::makeMonoFormatConverter(AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP, kSampleRate);
  if (!resampler_) return;
  const int floatBytes =
      av_samples_get_buffer_size(nullptr, 1, c->frame_size, AV_SAMPLE_FMT_FLTP, 0);
  if (floatBytes <= 0) return;
  floatBuffer_.resize(static_cast<size_t>(floatBytes));
  // pcm_ is laid out for 1024-sample blocks of two bytes each, so an encoder with another frame
  // size is left unopened.
  opened_ = c->frame_size * 2 == kBlockBytes;
}

int AacEncoder::encode(std::span<const std::uint8_t> pcm, std::span<std::uint8_t> output,
                       int& written) {
  written = 0;
  if (pcm.size() > static_cast<size_t>(kBlockBytes) || !opened_) return TZ_AUDIO_ERROR;
  // Stays 1 with written at 0 while a block is still filling, so callers must check written to
  // know whether a frame came out.
  int result = 1;
  // Encoding first makes room: at most 2047 bytes remain, and 2048 new ones still fit the
  // 4096-byte pcm_. With 640-byte calls, the fourth reaches 2560 and the fifth encodes a block,
  // keeps 512 and ends at 1152.
  if (filled_ >= kBlockBytes) {
    result = encodeFrontBlock(output, written);
    // The block is dropped whatever the result, so a failed one is not retried.
    std::memmove(pcm_.data(), pcm_.data() + kBlockBytes,
                 static_cast<size_t>(filled_ - kBlockBytes));
    filled_ -= kBlockBytes;
  }
  if (!pcm.empty()) std::memcpy(pcm_.data() + filled_, pcm.data(), pcm.size());
  filled_ += static_cast<int>(pcm.size());
  return result;
}

// Encodes the first 1024 samples; 1 with an ADTS frame in output, 0 when the
// encoder gave no packet yet, -7 when the frame would not fit.
int AacEncoder::encodeFrontBlock(std::span<std::uint8_t> output, int& written) {
  AVCodecContext* c = context_.get();
  const std::uint8_t* in = pcm_.data();
  std::uint8_t* out = floatBuffer_.data();
  if (swr_convert(resampler_.get(), &out, c->frame_size, &in, c->frame_size) != c->frame_size)
    return 0;

  // Unref resets the frame's fields, so it must come before they are set.
  av_frame_unref(frame_.get());
  frame_->nb_samples = c->frame_size;
  frame_->format = c->sample_fmt;
  if (av_channel_layout_copy(&frame_->ch_layout, &c->ch_layout) < 0) return 0;
  frame_->pts = AV_NOPTS_VALUE;
  // The frame only points into floatBuffer_. FFmpeg copies frames without a buffer reference, so
  // the next block can reuse the memory.
  if (avcodec_fill_audio_frame(frame_.get(), 1, c->sample_fmt, floatBuffer_.data(),
                               static_cast<int>(floatBuffer_.size()), 0) < 0) {
    return 0;
  }
  const int sent = avcodec_send_frame(c, frame_.get());
  av_frame_unref(frame_.get());
  if (sent < 0) return 0;
  if (avcodec_receive_packet(c, packet_.get()) != 0) return 0;

  const int frameLength = packet_->size + kAdtsHeaderSize;
  int result = 1;
  if (frameLength > static_cast<int>(output.size())) {
    result = TZ_AUDIO_OUTPUT_TOO_SMALL;
  } else {
    writeAdtsHeader(output.data(), kRateIndex, kChannels, frameLength);
    std::memcpy(output.data() + kAdtsHeaderSize, packet_->data, static_cast<size_t>(packet_->size));
    written = frameLength;
  }
  av_packet_unref(packet_.get());
  return result;
}

}  // namespace tz::audio
