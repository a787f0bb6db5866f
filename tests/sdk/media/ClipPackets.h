#pragma once
// Packets of a media file read with libavformat, to feed the writer the way
// a camera's frames arrive.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

namespace media_test {

struct ClipPacket {
  std::vector<uint8_t> data;
  bool key = false;
  int64_t ptsMs = 0;
};

// Every packet of the first stream of the given type; format forces a
// demuxer ("h264", "alaw", ...), options are demuxer options.
std::vector<ClipPacket> readPackets(const std::string& path, AVMediaType type, const char* format = nullptr,
                                    const std::vector<std::pair<std::string, std::string>>& options = {});

// NAL unit types of an MP4 sample (4-byte big-endian lengths).
std::vector<int> avccNalTypes(const std::vector<uint8_t>& sample);
// NAL unit types of an Annex B frame.
std::vector<int> annexBNalTypes(const std::vector<uint8_t>& frame);

// Reads a whole file.
std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace media_test
