#pragma once
// The object behind a TZ_AudioCodec handle.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/AacDecoder.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/AacEncoder.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/G726/codec_g726.h"

struct CAudioCodec {
  explicit CAudioCodec(std::uint8_t codecType);
  ~CAudioCodec();
  CAudioCodec(const CAudioCodec&) = delete;
  CAudioCodec& operator=(const CAudioCodec&) = delete;

  // Results as TZ_AudioCodec_Encode / _Decode; output.size() is the capacity.
  int encode(std::span<const std::uint8_t> pcm, std::span<std::uint8_t> output, int& written);
  int decode(std::span<const std::uint8_t> data, std::span<std::uint8_t> output, int& written);

  std::uint8_t type;
  // ADTS rate index of DecodeAAC's headers: found on its first use.
  std::optional<int> adtsRateIndex;

 private:
  g726_state* g726Decoder_ = nullptr;
  g726_state* g726Encoder_ = nullptr;
  std::unique_ptr<tz::audio::AacDecoder> aacDecoder_;
  std::unique_ptr<tz::audio::AacEncoder> aacEncoder_;
};
