// Decodes the pipeline's audio packets with the SDK's audio codec object.
// The codec of each packet (G.711 A-law or AAC) chooses the decoder, so a
// camera whose audio answer named another codec is still heard. AAC frames
// arrive without their ADTS header; one is written in front of them with the
// stream's real rate and channels, for the decoder and for the recording.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>

struct CAudioCodec;

namespace camclient::session {

class AVAudioDecoder {
 public:
  // Room for one compressed frame, ADTS header included.
  static constexpr std::size_t kDecodeBufferSize = 4096;
  static constexpr std::size_t kAdtsHeaderSize = 7;
  // Decoded PCM of the largest frame that fits (G.711: two bytes a sample).
  static constexpr std::size_t kPcmBufferSize = 2 * kDecodeBufferSize;

  AVAudioDecoder();
  ~AVAudioDecoder();
  AVAudioDecoder(const AVAudioDecoder&) = delete;
  AVAudioDecoder& operator=(const AVAudioDecoder&) = delete;

  // Makes the decoder of the codec (258 G.711 A-law, 259 AAC) the current
  // one; other values change nothing. Safe against a decode in progress.
  void select(int codec);
  // The codec of the current decoder, 0 for none.
  int selected() const;

  enum class Result { Decoded, TooLarge, UnknownCodec, UnknownRate, NoOutput };

  struct Frame {
    Result result = Result::NoOutput;
    // The frame as it is stored in a recording: ADTS header + raw AAC, or
    // the G.711 bytes as they came.
    std::span<const std::uint8_t> recordable;
    std::span<const std::uint8_t> pcm;
  };

  // Decodes one payload of the codec; rate and channels are the stream's
  // (rate 0 counts as 8 kHz, channels 0 as one). The spans stay valid until
  // the next call.
  Frame decode(int codec, std::span<const std::uint8_t> payload, int sampleRate, int channels);

 private:
  void selectLocked(int codec);

  mutable std::mutex mutex_;
  CAudioCodec* handle_ = nullptr;
  int codec_ = 0;
  std::uint8_t decodeBuffer_[kDecodeBufferSize] = {};
  std::uint8_t pcmBuffer_[kPcmBufferSize] = {};
};

}  // namespace camclient::session
