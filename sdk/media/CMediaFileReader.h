#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "sdk/03_UtilityLib/Common/FfmpegFormatHandles.h"
#include "sdk/media/TZ_MediaReader.h"

namespace tz::media {
class MediaFrameWriter;
}

// Pulls one compressed frame at a time out of a local media file, H.264 in
// Annex B form and AAC behind ADTS headers; used by one caller at a time.
class CMediaFileReader {
 public:
  int open(const char* path, tagMEDIA_FILE_INFO* info);
  int seek(int seconds);
  int readFrame(uint8_t* buffer, int capacity);
  int close();

 private:
  int videoFrame(const AVPacket& packet, tz::media::MediaFrameWriter& frame, uint32_t timestampMs);
  int audioFrame(const AVPacket& packet, tz::media::MediaFrameWriter& frame, uint32_t timestampMs);

  bool open_ = false;
  std::string path_;
  int videoStream_ = -1;
  int audioStream_ = -1;
  int seekTarget_ = -1;
  tz::ffmpeg::InputContextPtr input_;
  tz::ffmpeg::PacketPtr packet_;
};
