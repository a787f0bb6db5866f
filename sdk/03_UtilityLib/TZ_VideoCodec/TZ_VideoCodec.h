#pragma once
// Video codec library of the device SDK: H.264 and HEVC decoding to planar
// YUV 4:2:0 ("I420": Y plane, then U, then V, tightly packed), conversion of
// such pictures to packed RGB24 / RGB565, and a baseline JPEG encoder. No
// threads, no locks: an object is used by one thread at a time.
//
// Every call that writes a picture takes the capacity of its output and
// refuses a picture that would not fit.

#include <cstdint>

struct CVideoCodec;

// Codec types of the codec object (not the A/V head's codec numbers).
enum : unsigned char {
  TZ_VIDEO_H264 = 1,
  TZ_VIDEO_HEVC = 2,
};

enum : int {
  TZ_VIDEO_OUTPUT_TOO_SMALL = -1,
  TZ_VIDEO_NO_PICTURE = -3,
};

// 0x1000600; writes the version text when text is not null and length > 220.
unsigned int TZ_VideoCodec_GetVersion(char* text, int length);

// 1 with *handle set to a new decoder of the type (1 H.264, 2 HEVC); 0 for
// another type (handle untouched).
int TZ_VideoCodec_Create(unsigned char type, CVideoCodec** handle);

// Destroys the codec and sets *handle to null; a null handle is ignored.
void TZ_VideoCodec_Destroy(CVideoCodec** handle);

// Decodes the access unit at data + dataOffset (dataLength bytes). On a
// picture: 1, the I420 picture at output + outOffset, *outLength (in: the
// capacity of the whole output buffer) set to its size, *width / *height set
// when given. -3 when no picture came out (a corrupt frame, one held back, a
// decoder that did not open), -1 when the picture would not fit the capacity;
// output and *outLength are then untouched. 0 for missing arguments.
int TZ_VideoCodec_Decode(CVideoCodec* handle, const unsigned char* data, int dataOffset,
                         int dataLength, unsigned char* output, int outOffset,
                         std::int64_t* outLength, int* width, int* height);

// Decodes one access unit straight to RGB565 (*outLength: capacity in, bytes
// written out). 1 on a picture, -3 without one, -1 when the capacity is below
// width x height x 2 (nothing written, length unchanged); 0 for missing
// arguments.
int TZ_VideoCodec_DecodeToRGB565(CVideoCodec* handle, const unsigned char* data, int dataLength,
                                 unsigned char* output, std::int64_t* outLength, int* width,
                                 int* height);

// Converts an I420 picture of width x height to RGB565. 1 with *outLength
// (in: capacity) set to width x height x 2; 0 for missing arguments, sizes of
// 0 or less or a capacity below the picture (length unchanged).
int TZ_VideoCodec_YUV420ToRGB565(CVideoCodec* handle, const unsigned char* picture,
                                 unsigned char* output, int* outLength, int width, int height);

// Converts an I420 picture of pictureLength bytes to RGB24 (R, G, B per
// pixel, rows top to bottom). 1 with *outLength (in: capacity) set to
// width x height x 3; -1 with *outLength set to 0 when the capacity is
// smaller; 0 for missing arguments, bad sizes or a picture shorter than
// width x height I420 bytes.
int TZ_VideoCodec_YUV420ToRGB24(const unsigned char* picture, std::int64_t pictureLength,
                                unsigned char* output, std::int64_t* outLength, int width,
                                int height);

// Encodes an I420 picture as a baseline JFIF JPEG of quality 75. 0 with
// *outLength (in: capacity) set to the JPEG's bytes; -3 for a missing
// picture, output or length, or a size outside 1..65535; -4 when the
// capacity is below width x height x 1.5 or the coded picture does not fit;
// -1 when working memory cannot be had. The second argument is not used.
int TZ_VideoCodec_YUV420ToJPEG(const unsigned char* picture, int unused, unsigned char* output,
                               std::int64_t* outLength, int width, int height);
