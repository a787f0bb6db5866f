/*
 * Exposes decoding, colour conversion and JPEG encoding as plain functions that check their
 * arguments and report through return codes. The decode calls feed one packet to the handle's
 * decoder, look at the resulting picture's size, compare it with the caller's capacity and only
 * then copy or convert. The YUV420 conversions work on the caller's I420 bytes through a
 * PlanarPicture view and use no decoder state. In *outLength the caller passes the capacity and
 * gets back the bytes produced.
 */
#include "sdk/03_UtilityLib/TZ_VideoCodec/TZ_VideoCodec.h"

#include <memory>
#include <new>
#include <optional>

#include "sdk/03_UtilityLib/Common/VersionText.h"
#include "sdk/03_UtilityLib/TZ_JpegEncoder/JpegEncoder.h"
#include "sdk/03_UtilityLib/TZ_VideoCodec/Src/VideoDecoder.h"
#include "sdk/03_UtilityLib/TZ_VideoCodec/Src/YuvToRgb.h"

struct CVideoCodec {
  explicit CVideoCodec(unsigned char codecType)
      : type(codecType),
        decoder(std::make_unique<tz::video::CVideoDecoder>(
            codecType == TZ_VIDEO_HEVC ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264)) {}

  unsigned char type;
  std::unique_ptr<tz::video::CVideoDecoder> decoder;
};

namespace {

constexpr tz::LibraryVersion kVersion{"Video", 1, 0, 6, 0, "2019-09-07"};

// Reads through the handle, so callers test for null first in the same condition.
bool validType(const CVideoCodec* handle) {
  return handle->type == TZ_VIDEO_H264 || handle->type == TZ_VIDEO_HEVC;
}

bool validSize(int width, int height) { return width > 0 && height > 0; }

}  // namespace

unsigned int TZ_VideoCodec_GetVersion(char* text, int length) {
  return tz::writeVersionText(kVersion, text, length);
}

int TZ_VideoCodec_Create(unsigned char type, CVideoCodec** handle) {
  // The constructor treats any type other than HEVC as H.264, so unknown types have to be turned
  // away here.
  if (handle == nullptr || (type != TZ_VIDEO_H264 && type != TZ_VIDEO_HEVC)) return 0;
  CVideoCodec* codec = new (std::nothrow) CVideoCodec(type);
  if (codec == nullptr) return 0;
  *handle = codec;
  // Success does not mean that the codec opened; in that case the decode calls return
  // TZ_VIDEO_NO_PICTURE.
  return 1;
}

void TZ_VideoCodec_Destroy(CVideoCodec** handle) {
  if (handle == nullptr) return;
  // Deleting null does nothing, so a second call on the same variable has no effect.
  delete *handle;
  *handle = nullptr;
}

int TZ_VideoCodec_Decode(CVideoCodec* handle, const unsigned char* data, int dataOffset,
                         int dataLength, unsigned char* output, int outOffset,
                         std::int64_t* outLength, int* width, int* height) {
  if (handle == nullptr || data == nullptr || output == nullptr || outLength == nullptr ||
      !validType(handle) || dataOffset < 0 || dataLength < 0 || outOffset < 0) {
    return 0;
  }
  tz::video::CVideoDecoder& decoder = *handle->decoder;
  // The picture size is known only after decoding. When the output then proves too small, the
  // packet has already been consumed, and the next decode drops the picture.
  if (!decoder.decode({data + dataOffset, static_cast<size_t>(dataLength)}))
    return TZ_VIDEO_NO_PICTURE;
  const tz::video::PlanarPicture picture = decoder.picture();
  const std::uint64_t size = tz::video::i420Size(picture.width, picture.height);
  // The first test keeps the subtraction from going negative before the unsigned cast. A 640 x 480
  // picture takes 307200 + 2 x 76800 = 460800 bytes, so with outOffset 100 the capacity must be at
  // least 460900.
  if (*outLength < outOffset || size > static_cast<std::uint64_t>(*outLength - outOffset)) {
    return TZ_VIDEO_OUTPUT_TOO_SMALL;
  }
  decoder.copyI420(output + outOffset);
  *outLength = static_cast<std::int64_t>(size);
  if (width != nullptr) *width = picture.width;
  if (height != nullptr) *height = picture.height;
  return 1;
}

int TZ_VideoCodec_DecodeToRGB565(CVideoCodec* handle, const unsigned char* data, int dataLength,
                                 unsigned char* output, std::int64_t* outLength, int* width,
                                 int* height) {
  if (handle == nullptr || data == nullptr || output == nullptr || outLength == nullptr ||
      !validType(handle) || dataLength < 0) {
    return 0;
  }
  tz::video::CVideoDecoder& decoder = *handle->decoder;
  if (!decoder.decode({data, static_cast<size_t>(dataLength)})) return TZ_VIDEO_NO_PICTURE;
  const tz::video::PlanarPicture picture = decoder.picture();
  const std::uint64_t size = std::uint64_t(picture.width) * std::uint64_t(picture.height) * 2;
  if (*outLength < 0 || size > static_cast<std::uint64_t>(*outLength))
    return TZ_VIDEO_OUTPUT_TOO_SMALL;
  // Reads straight from the decoder's planes, which stay valid until the next decode, so no I420
  // copy is made.
  tz::video::convertToRgb565(picture, output);
  *outLength = static_cast<std::int64_t>(size);
  if (width != nullptr) *width = picture.width;
  if (height != nullptr) *height = picture.height;
  return 1;
}

int TZ_VideoCodec_YUV420ToRGB565(CVideoCodec* handle, const unsigned char* picture,
                                 unsigned char* output, int* outLength, int width, int height) {
  // The handle only has to be non-null; neither its type nor its decoder is used. With no length
  // argument for the picture, the caller must supply all i420Size(width, height) bytes.
  if (handle == nullptr || picture == nullptr || output == nullptr || outLength == nullptr ||
      !validSize(width, height)) {
    return 0;
  }
  const std::uint64_t size = std::uint64_t(width) * std::uint64_t(height) * 2;
  // A capacity that is too small gives 0 here, not TZ_VIDEO_OUTPUT_TOO_SMALL. Passing this test
  // also means size fits the int written back.
  if (*outLength < 0 || size > static_cast<std::uint64_t>(*outLength)) return 0;
  tz::video::convertToRgb565(tz::video::i420Planes(picture, width, height), output);
  *outLength = static_cast<int>(size);
  return 1;
}

int TZ_VideoCodec_YUV420ToRGB24(const unsigned char* picture, std::int64_t pictureLength,
                                unsigned char* output, std::int64_t* outLength, int width,
                                int height) {
  // The length comparison comes last because i420Size needs positive sides. Odd sides round chroma
  // up: 3 x 3 needs 9 + 2 x 4 = 17 bytes.
  if (picture == nullptr || pictureLength <= 0 || output == nullptr || outLength == nullptr ||
      !validSize(width, height) ||
      static_cast<std::uint64_t>(pictureLength) < tz::video::i420Size(width, height)) {
    return 0;
  }
  const std::uint64_t size = std::uint64_t(width) * std::uint64_t(height) * 3;
  if (*outLength < 0 || size > static_cast<std::uint64_t>(*outLength)) {
    *outLength = 0;
    return TZ_VIDEO_OUTPUT_TOO_SMALL;
  }
  tz::video::convertToRgb24(tz::video::i420Planes(picture, width, height), output);
  *outLength = static_cast<std::int64_t>(size);
  return 1;
}

int TZ_VideoCodec_YUV420ToJPEG(const unsigned char* picture, int /*unused*/, unsigned char* output,
                               std::int64_t* outLength, int width, int height) {
  constexpr int kQuality = 75;
  constexpr int kMaximumSide = 65535;  // the frame header's 16-bit sizes
  // Unlike the other calls, this one returns 0 for success.
  if (picture == nullptr || output == nullptr || outLength == nullptr ||
      !validSize(width, height) || width > kMaximumSide || height > kMaximumSide) {
    return -3;
  }
  const std::uint64_t required = std::uint64_t(width) * std::uint64_t(height) * 3 / 2;
  // Only a minimum, not a promise that the JPEG fits: a 2 x 2 picture passes with 6 bytes, yet
  // each quantisation table segment alone takes 69. encodeJpeg enforces the real limit, and its
  // refusal gives the same -4.
  if (*outLength < 0 || required > static_cast<std::uint64_t>(*outLength)) return -4;
  const std::optional<std::size_t> written =
      tz::jpeg::encodeJpeg(tz::video::i420Planes(picture, width, height), kQuality,
                           {output, static_cast<std::size_t>(*outLength)});
  if (!written) return -4;
  *outLength = static_cast<std::int64_t>(*written);
  return 0;
}
