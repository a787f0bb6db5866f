/*
 * Exposes the codec object through plain functions with pointers and int lengths. Each entry point
 * checks its arguments, turns buffers into spans and leaves the coding to CAudioCodec, then
 * reports the written size through outLength. The AAC entry adds an ADTS header when the caller
 * has a raw frame and passes through the ordinary decode call.
 */
#include "sdk/03_UtilityLib/TZ_AudioCodec/TZ_AudioCodec.h"

#include <new>

#include "sdk/03_UtilityLib/Common/AdtsHeader.h"
#include "sdk/03_UtilityLib/Common/VersionText.h"
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/AudioCodec.h"

namespace {

constexpr tz::LibraryVersion kVersion{"Audio", 1, 0, 0, 8, "2019-09-07"};
// The AAC of this library is mono.
constexpr int kAacChannels = 1;

std::span<std::uint8_t> outputSpan(unsigned char* output, int capacity) {
  // A negative capacity becomes an empty span; cast directly to size_t it would turn into a huge
  // one.
  return {output, static_cast<size_t>(capacity > 0 ? capacity : 0)};
}

bool isRefusedWithoutLength(int result) {
  return result == TZ_AUDIO_RESAMPLER_FAILED || result == TZ_AUDIO_CONVERSION_FAILED ||
         result == TZ_AUDIO_OUTPUT_TOO_SMALL;
}

}  // namespace

unsigned int TZ_AudioCodec_GetVersion(char* text, int length) {
  return tz::writeVersionText(kVersion, text, length);
}

int TZ_AudioCodec_Create(unsigned char type, CAudioCodec** handle) {
  if (handle == nullptr || type < TZ_AUDIO_IMA_ADPCM || type > TZ_AUDIO_AAC) return 0;
  CAudioCodec* codec = new (std::nothrow) CAudioCodec(type);
  if (codec == nullptr) return 0;
  *handle = codec;
  return 1;
}

void TZ_AudioCodec_Destroy(CAudioCodec** handle) {
  if (handle == nullptr) return;
  delete *handle;
  *handle = nullptr;
}

int TZ_AudioCodec_Encode(CAudioCodec* handle, const unsigned char* pcm, int length,
                         unsigned char* output, int* outLength) {
  if (handle == nullptr || pcm == nullptr || output == nullptr || length < 0) return 0;
  // handle->type is read here, so the null check on handle must stay ahead of this line.
  if (outLength == nullptr) return handle->type == TZ_AUDIO_AAC ? TZ_AUDIO_ERROR : 0;
  int written = 0;
  const int result =
      handle->encode({pcm, static_cast<size_t>(length)}, outputSpan(output, *outLength), written);
  *outLength = written;
  return result;
}

int TZ_AudioCodec_Decode(CAudioCodec* handle, const unsigned char* data, int length,
                         unsigned char* output, int* outLength) {
  if (handle == nullptr || data == nullptr || output == nullptr || outLength == nullptr ||
      length < 0) {
    return 0;
  }
  int written = 0;
  const int result =
      handle->decode({data, static_cast<size_t>(length)}, outputSpan(output, *outLength), written);
  // For the refusal codes the caller's capacity value is kept, so the call can be repeated without
  // setting it again.
  if (!isRefusedWithoutLength(result)) *outLength = written;
  return result;
}

int TZ_AudioCodec_DecodeAAC(CAudioCodec* handle, unsigned char headerPresent, int sampleRate,
                            unsigned char* buffer, int offset, int rawLength, unsigned char* output,
                            int outOffset, int* outLength) {
  if (handle == nullptr || buffer == nullptr || output == nullptr || outLength == nullptr ||
      offset < 0 || rawLength < 0 || outOffset < 0) {
    return 0;
  }
  unsigned char* data = buffer + offset;
  int length = rawLength;
  if (headerPresent == 0) {
    // The index found first is kept and later sampleRate values are ignored; a failed lookup
    // stores nothing usable, so the next call tries again.
    if (!handle->adtsRateIndex) {
      handle->adtsRateIndex = tz::adtsRateIndex(sampleRate);
      if (!handle->adtsRateIndex) return TZ_AUDIO_UNKNOWN_RATE;
    }
    // The ADTS length field counts the header too: a raw frame of 200 bytes is announced and
    // decoded as 207. The header overwrites the 7 bytes in front of the frame.
    length = rawLength + tz::kAdtsHeaderSize;
    tz::writeAdtsHeader(data, *handle->adtsRateIndex, kAacChannels, length);
  }
  if (*outLength < outOffset) return TZ_AUDIO_OUTPUT_TOO_SMALL;
  // With a capacity of 4096 and outOffset 1024, 3072 bytes remain. On return room holds this
  // call's PCM bytes, without outOffset.
  int room = *outLength - outOffset;
  const int result = TZ_AudioCodec_Decode(handle, data, length, output + outOffset, &room);
  if (!isRefusedWithoutLength(result)) *outLength = room;
  return result;
}

void TZ_AudioCodec_MakeADTSHeader(unsigned char* header, int rateIndex, int frameLength) {
  if (header == nullptr) return;
  tz::writeAdtsHeader(header, rateIndex, kAacChannels, frameLength);
}
