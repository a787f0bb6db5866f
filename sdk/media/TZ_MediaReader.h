#pragma once
// The RTSP reader and the media-file reader: compressed frames of FFmpeg's
// demuxers, each behind a 24-byte frame head, in a caller's buffer.
#include <cstdint>

#include "sdk/device/E_AV_CODEC.h"

struct AVPacket;
class CRtspReader;
class CMediaFileReader;

// Frame types of the head.
enum : uint8_t {
  MEDIA_FRAME_VIDEO_KEY = 0,
  MEDIA_FRAME_VIDEO = 1,
  MEDIA_FRAME_AUDIO = 2,
  MEDIA_FRAME_AAC_ADTS = 14,  // AAC with an ADTS header in front
};

// In front of every payload, little-endian; the payload follows at byte 24.
struct tagMEDIA_FRAME_HEAD {
  int32_t codec;      // E_AV_CODEC, 0 for any other codec
  uint8_t frameType;  // MEDIA_FRAME_*
  uint8_t reserved1[3];
  uint32_t payloadSize;
  uint32_t timestampMs;  // presentation time, in ms
  uint8_t reserved2[8];
};
static_assert(sizeof(tagMEDIA_FRAME_HEAD) == 24);

struct tagMEDIA_FILE_INFO {
  int32_t videoCodec;  // 1 Motion JPEG, 2 H.264, 0 other or none
  int32_t width;
  int32_t height;
  int32_t audioCodec;  // 259 AAC, 257 G.726, 258 G.711 A-law, 0 other or none
  int32_t sampleRate;
  int32_t bitsPerSample;  // 16 with audio
  int32_t channels;
  int32_t durationSeconds;
  int64_t fileSize;
};
static_assert(sizeof(tagMEDIA_FILE_INFO) == 40);

// Size of the frame buffer the readers fill (and the least a caller gives).
inline constexpr int kMediaFrameBufferSize = 0x60000;

// A delivered frame: head and payload, length = payload size + 24. Data-stream
// frames also pass their FFmpeg packet; it is null for audio and video.
typedef int (*RTSP_FRAME_CB)(unsigned char* frame, int length, void* userData,
                             const AVPacket* dataPacket);

int TZ_RtspReader_GetVersion(char* text, int length);
int TZ_RtspReader_Create(CRtspReader** handle, RTSP_FRAME_CB callback, void* userData);
// 0 connected and reading; -1 no URL (or one of 256 characters or more);
// -2 the connection failed.
int TZ_RtspReader_Open(CRtspReader* handle, const char* url);
// Stores the URL used by later reconnects.
int TZ_RtspReader_SetUrl(CRtspReader* handle, const char* url);
int TZ_RtspReader_Close(CRtspReader* handle);
// Closes and deletes the reader, and clears the handle.
int TZ_RtspReader_Destroy(CRtspReader** handle);

int TZ_MediaFile_GetVersion(char* text, int length);
int TZ_MediaFile_Create(CMediaFileReader** handle);
// 0; -1 no path (or one of 256 characters or more); -2 the file could not be
// opened; -3 neither a video nor an audio stream.
int TZ_MediaFile_Open(CMediaFileReader* handle, const char* path, tagMEDIA_FILE_INFO* info);
// The next read starts at the key frame at or before this second (above 0).
int TZ_MediaFile_Seek(CMediaFileReader* handle, int seconds);
// 0 with one frame; -1 capacity below the frame buffer size; -2 not open;
// -3 end of file or a read error; -4 an H.264 key frame whose stream
// configuration is unusable (an SPS of length 0, or lengths past its end);
// -5 the frame does not fit the buffer (it is skipped).
int TZ_MediaFile_ReadFrame(CMediaFileReader* handle, unsigned char* buffer, int capacity);
int TZ_MediaFile_Close(CMediaFileReader* handle);
int TZ_MediaFile_Destroy(CMediaFileReader** handle);
