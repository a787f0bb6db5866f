/*
 * Routes encode and decode calls to the codec chosen by type at construction. ADPCM and A-law are
 * converted directly with sizes computed here, while G.726 and AAC go to state objects that the
 * constructor makes and this object owns. Encoder and decoder states are separate, so the two
 * directions can be mixed freely. Types without a case return 0.
 */
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/AudioCodec.h"

#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/AlawCodec.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/ImaAdpcm.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/TZ_AudioCodec.h"

CAudioCodec::CAudioCodec(std::uint8_t codecType) : type(codecType) {
  switch (type) {
    case TZ_AUDIO_G726:
      g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, &g726Decoder_);
      g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, &g726Encoder_);
      break;
    case TZ_AUDIO_AAC:
      aacDecoder_ = std::make_unique<tz::audio::AacDecoder>();
      aacEncoder_ = std::make_unique<tz::audio::AacEncoder>();
      break;
    default:
      break;
  }
}

CAudioCodec::~CAudioCodec() {
  // For other codec types both pointers are still null here, so g726_state_destroy has to accept a
  // pointer to null.
  g726_state_destroy(&g726Decoder_);
  g726_state_destroy(&g726Encoder_);
}

int CAudioCodec::encode(std::span<const std::uint8_t> pcm, std::span<std::uint8_t> output,
                        int& written) {
  written = 0;
  switch (type) {
    case TZ_AUDIO_IMA_ADPCM:
    case TZ_AUDIO_G711A: {
      // ADPCM packs two samples per byte, A-law one.
      const size_t bytes = type == TZ_AUDIO_IMA_ADPCM ? pcm.size() / 4 : pcm.size() / 2;
      // 640 bytes of PCM give 160 ADPCM bytes or 320 A-law bytes; the division drops an incomplete
      // trailing group. Checking before the work leaves output untouched when it is too small.
      if (bytes > output.size()) return TZ_AUDIO_OUTPUT_TOO_SMALL;
      if (type == TZ_AUDIO_IMA_ADPCM) {
        tz::audio::imaEncode(pcm, output.first(bytes));
      } else {
        tz::audio::alawEncode(pcm, output.first(bytes));
      }
      written = static_cast<int>(bytes);
      return 1;
    }
    case TZ_AUDIO_G726: {
      // Carries the capacity into the call and is read back as the number of bytes written.
      int length = static_cast<int>(output.size());
      const int result = g726_encode(g726Encoder_, pcm.data(), static_cast<int>(pcm.size()),
                                     output.data(), &length);
      if (result < 0) return TZ_AUDIO_OUTPUT_TOO_SMALL;
      written = length;
      return 1;
    }
    case TZ_AUDIO_AAC:
      // type must keep its constructed value: switching it to AAC later would dereference a null
      // pointer here.
      return aacEncoder_->encode(pcm, output, written);
    default:
      return 0;
  }
}

int CAudioCodec::decode(std::span<const std::uint8_t> data, std::span<std::uint8_t> output,
                        int& written) {
  // Unlike encode, written is not cleared first, so it keeps the caller's value when the output is
  // too small or the type has no case.
  switch (type) {
    case TZ_AUDIO_IMA_ADPCM:
    case TZ_AUDIO_G711A: {
      // Each ADPCM byte gives two samples, each A-law byte one.
      const size_t bytes = data.size() * (type == TZ_AUDIO_IMA_ADPCM ? 4 : 2);
      if (bytes > output.size()) return TZ_AUDIO_OUTPUT_TOO_SMALL;
      if (type == TZ_AUDIO_IMA_ADPCM) {
        tz::audio::imaDecode(data, output.first(bytes));
      } else {
        tz::audio::alawDecode(data, output.first(bytes));
      }
      written = static_cast<int>(bytes);
      return 1;
    }
    case TZ_AUDIO_G726: {
      int length = static_cast<int>(output.size());
      const int result = g726_decode(g726Decoder_, data.data(), static_cast<int>(data.size()),
                                     output.data(), &length);
      if (result < 0) return TZ_AUDIO_OUTPUT_TOO_SMALL;
      written = length;
      // The G.726 result is passed on as it is, where encode returns 1.
      return result;
    }
    case TZ_AUDIO_AAC:
      // On success this is the number of bytes consumed, not 1.
      return aacDecoder_->decode(data, output, written);
    default:
      return 0;
  }
}
