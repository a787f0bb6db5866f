/*
 * Turns compressed audio packets into PCM and, beside it, the bytes a recording stores. decode
 * copies the payload into a member buffer, behind a fresh ADTS header for AAC, changes the decoder
 * when the codec differs from the current one, and decodes into a second member buffer. The mutex
 * covers the decoder and both buffers during a call, and the returned spans point into those
 * buffers.
 */
#include "session/AVAudioDecoder.h"

#include <cstring>

#include "sdk/03_UtilityLib/Common/AdtsHeader.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/TZ_AudioCodec.h"
#include "sdk/device/E_AV_CODEC.h"

namespace camclient::session {
namespace {

constexpr int kDefaultRate = 8000;

}  // namespace

AVAudioDecoder::AVAudioDecoder() = default;

AVAudioDecoder::~AVAudioDecoder() { TZ_AudioCodec_Destroy(&handle_); }

void AVAudioDecoder::select(int codec) {
  std::lock_guard lock(mutex_);
  selectLocked(codec);
}

int AVAudioDecoder::selected() const {
  std::lock_guard lock(mutex_);
  return codec_;
}

// The caller holds mutex_; decode gets here with the lock taken, so locking again would deadlock.
void AVAudioDecoder::selectLocked(int codec) {
  unsigned char type = 0;
  if (codec == E_AV_CODEC_AAC) type = TZ_AUDIO_AAC;
  if (codec == E_AV_CODEC_G711A) type = TZ_AUDIO_G711A;
  if (type == 0) return;
  TZ_AudioCodec_Destroy(&handle_);
  // Cleared first, so a failed creation leaves 0 and the next decode tries to create the decoder
  // again.
  codec_ = 0;
  if (TZ_AudioCodec_Create(type, &handle_) == 1) codec_ = codec;
}

AVAudioDecoder::Frame AVAudioDecoder::decode(int codec, std::span<const std::uint8_t> payload,
                                             int sampleRate, int channels) {
  std::lock_guard lock(mutex_);
  Frame frame;
  if (codec != E_AV_CODEC_AAC && codec != E_AV_CODEC_G711A) {
    frame.result = Result::UnknownCodec;
    return frame;
  }
  const std::size_t offset = codec == E_AV_CODEC_AAC ? kAdtsHeaderSize : 0;
  // For AAC the payload may take 4096 - 7 = 4089 bytes.
  if (payload.size() > kDecodeBufferSize - offset) {
    frame.result = Result::TooLarge;
    return frame;
  }
  const int length = static_cast<int>(offset + payload.size());
  if (codec == E_AV_CODEC_AAC) {
    const auto rateIndex = tz::adtsRateIndex(sampleRate > 0 ? sampleRate : kDefaultRate);
    if (!rateIndex || length > tz::kMaxAdtsFrameLength) {
      frame.result = rateIndex ? Result::TooLarge : Result::UnknownRate;
      return frame;
    }
    tz::writeAdtsHeader(decodeBuffer_, *rateIndex, channels > 0 ? channels : 1, length);
  }
  if (!payload.empty()) std::memcpy(decodeBuffer_ + offset, payload.data(), payload.size());
  // Set before decoding, so the frame can be recorded even when the decoder gives no output.
  frame.recordable = std::span<const std::uint8_t>(decodeBuffer_, static_cast<std::size_t>(length));

  if (codec_ != codec) selectLocked(codec);
  int pcmLength = static_cast<int>(kPcmBufferSize);
  const int result = TZ_AudioCodec_Decode(handle_, decodeBuffer_, length, pcmBuffer_, &pcmLength);
  if (result > 0 && pcmLength > 0) {
    frame.result = Result::Decoded;
    frame.pcm = std::span<const std::uint8_t>(pcmBuffer_, static_cast<std::size_t>(pcmLength));
  }
  return frame;
}

}  // namespace camclient::session
