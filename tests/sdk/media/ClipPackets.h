#pragma once
// Helpers of the media tests beside the shared clip fixture: packets of a
// container read with libavformat, ffprobe records, NAL unit types, and an
// output folder per test.
#include <cstdint>
#include <filesystem>
#include <map>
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
// demuxer ("mjpeg", ...).
std::vector<ClipPacket> readPackets(const std::filesystem::path& path, AVMediaType type,
                                    const char* format = nullptr);

// One ffprobe record ("stream" or "packet") as its key=value pairs, for the
// entries asked (-show_entries); inputOptions go in front of the file.
using ProbeRecord = std::map<std::string, std::string>;
std::vector<ProbeRecord> probe(const std::filesystem::path& path, const std::string& section,
                               const std::string& entries,
                               const std::vector<std::string>& inputOptions = {});

// True when ffprobe reads every packet and ffmpeg decodes every frame of the
// file without an error; errors receives what they printed.
bool readsAndDecodesCleanly(const std::filesystem::path& path, std::string* errors = nullptr);

// NAL unit types of an MP4 sample (4-byte big-endian lengths).
std::vector<int> avccNalTypes(const std::vector<uint8_t>& sample);
// NAL unit types of an Annex B frame.
std::vector<int> annexBNalTypes(const std::vector<uint8_t>& frame);

// An empty folder for the running test's output, inside the clip folder
// (removed when the process ends).
std::filesystem::path testOutputFolder();

}  // namespace media_test
