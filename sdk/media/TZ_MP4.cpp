/*
 * Wraps a CMp4Writer in plain functions that refuse a null handle with -1 and otherwise pass
 * arguments and results through unchanged. A caller creates the writer, opens a file, adds frames,
 * closes it and destroys the writer. The ADTS helper stands apart: it needs no writer and keeps
 * its only state in the caller's rateIndex.
 */
#include "sdk/media/TZ_MP4.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "sdk/03_UtilityLib/Common/AdtsHeader.h"
#include "sdk/media/CMp4Writer.h"

namespace {
// One byte per part: 0x01000700 reads 1, 0, 7, 0. The version text repeats these parts as separate
// numbers, so both places change together.
constexpr int kVersion = 0x1000700;
constexpr const char* kBuildDate = "2019-09-07";
constexpr const char* kFingerprint = "vWJ/E1I2oaWuoUce0kW6bJc1PCEPsfgzXbmSL2eej0o=";
}  // namespace

int TZMP4_GetVersion(char* text, int length) {
  if (text != nullptr && length > 220) {
    std::snprintf(text, static_cast<size_t>(length),
                  "Mp4 lib.ver:%d.%d.%d.%d;bulid:%s;fingerprint:%s", 1, 0, 7, 0, kBuildDate,
                  kFingerprint);
  }
  return kVersion;
}

int TZMP4_Create(CMp4Writer** handle) {
  if (handle == nullptr) return -1;
  *handle = new (std::nothrow) CMp4Writer();
  // With the non-throwing new a failed allocation arrives as null and becomes -1 instead of an
  // exception.
  return *handle == nullptr ? -1 : 0;
}

int TZMP4_Destroy(CMp4Writer** handle) {
  if (handle == nullptr || *handle == nullptr) return -1;
  delete *handle;
  *handle = nullptr;
  return 0;
}

int TZMP4_OpenMp4File(CMp4Writer* handle, const char* path, int width, int height, int videoType,
                      int audioSampleRate, int audioChannels, int audioType) {
  if (handle == nullptr) return -1;
  return handle->open(path, width, height, videoType, audioSampleRate, audioChannels, audioType);
}

int TZMP4_AddVideoFrame(CMp4Writer* handle, const unsigned char* data, int offset, int size,
                        int timestamp, int keyFrame) {
  if (handle == nullptr) return -1;
  return handle->addVideoFrame(data, offset, size, timestamp, keyFrame);
}

int TZMP4_AddAudioFrame(CMp4Writer* handle, const unsigned char* data, int offset, int64_t size,
                        unsigned int timestamp) {
  if (handle == nullptr) return -1;
  return handle->addAudioFrame(data, offset, size, timestamp);
}

int TZMP4_CloseMp4File(CMp4Writer* handle) {
  if (handle == nullptr) return -1;
  return handle->close();
}

int TZMP4_MakeADTSHeader(int* rateIndex, unsigned char* out, int sampleRate,
                         const unsigned char* raw, int offset, int rawLength) {
  if (rateIndex == nullptr) return -1;
  // The lookup runs only while the index is negative, so a caller starts with -1. Once set, the
  // index wins over sampleRate; a failed lookup leaves -1 and is tried again next time.
  if (*rateIndex < 0) *rateIndex = tz::adtsRateIndex(sampleRate).value_or(-1);
  // An unknown rate, or a frame the 13-bit length field cannot hold, is refused.
  if (*rateIndex < 0 || out == nullptr || raw == nullptr || offset < 0 || rawLength < 0 ||
      rawLength > tz::kMaxAdtsFrameLength - tz::kAdtsHeaderSize) {
    return -1;
  }
  // The length in an ADTS header counts the header too: 200 raw bytes give 207. The caller's out
  // must have room for that many.
  const int frameLength = rawLength + tz::kAdtsHeaderSize;
  tz::writeAdtsHeader(out, *rateIndex, 1, frameLength);  // mono
  std::memcpy(out + tz::kAdtsHeaderSize, raw + offset, static_cast<size_t>(rawLength));
  return frameLength;
}
