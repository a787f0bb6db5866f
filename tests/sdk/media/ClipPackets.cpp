/*
 * Gives the media tests an independent view of a file to hold the tested code against. Packets are
 * read directly through libavformat, while records and error checks come from running ffprobe and
 * ffmpeg and reading what they print. Two small walkers list the NAL unit types of a frame in
 * either of its framings. The output folder is derived from the running test, so it can only be
 * asked for inside one.
 */
#include "ClipPackets.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/system/Process.h"
#include "sdk/03_UtilityLib/Common/FfmpegFormatHandles.h"
#include "sdk/media/H264StartCode.h"

namespace media_test {

// Failures are recorded on the running test and give an empty list instead of an exception, so
// callers should check the size before they index.
std::vector<ClipPacket> readPackets(const std::filesystem::path& path, AVMediaType type,
                                    const char* format) {
  std::vector<ClipPacket> packets;
  AVFormatContext* raw = nullptr;
  const AVInputFormat* input = format != nullptr ? av_find_input_format(format) : nullptr;
  if (avformat_open_input(&raw, path.c_str(), input, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return packets;
  }
  // Takes ownership only after a successful open, since avformat_open_input frees the context
  // itself on failure. From here every return closes the file; raw stays a plain view of it.
  tz::ffmpeg::InputContextPtr context(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) ADD_FAILURE() << "no stream info in " << path;
  const int stream = av_find_best_stream(raw, type, -1, -1, nullptr, 0);
  if (stream < 0) {
    ADD_FAILURE() << "no stream of the type in " << path;
    return packets;
  }
  const AVRational timeBase = raw->streams[stream]->time_base;
  tz::ffmpeg::PacketPtr packet(av_packet_alloc());
  while (av_read_frame(raw, packet.get()) >= 0) {
    if (packet->stream_index == stream) {
      ClipPacket p;
      p.data.assign(packet->data, packet->data + packet->size);
      p.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      // Falls back to the decoding time when there is no presentation time, and to 0 when there is
      // neither. With a time base of 1/12800, a pts of 512 becomes 40 ms.
      const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      p.ptsMs = ts == AV_NOPTS_VALUE ? 0 : av_rescale_q(ts, timeBase, AVRational{1, 1000});
      packets.push_back(std::move(p));
    }
    // The same packet object is used for every read, so its data must be released each time, also
    // for packets of other streams. The bytes kept were copied before.
    av_packet_unref(packet.get());
  }
  return packets;
}

namespace {

// A line such as "packet|codec_type=video|flags=K__" becomes two entries. Each field is split at
// its first '=', so a value may contain more of them, and fields without one are left out.
ProbeRecord parseCompactLine(const std::string& line) {
  ProbeRecord record;
  std::stringstream fields(line);
  std::string field;
  std::getline(fields, field, '|');  // the section name
  while (std::getline(fields, field, '|')) {
    const size_t eq = field.find('=');
    if (eq != std::string::npos) record[field.substr(0, eq)] = field.substr(eq + 1);
  }
  return record;
}

}  // namespace

std::vector<ProbeRecord> probe(const std::filesystem::path& path, const std::string& section,
                               const std::string& entries,
                               const std::vector<std::string>& inputOptions) {
  std::vector<std::string> args = {"-show_entries", entries, "-of", "compact"};
  args.insert(args.end(), inputOptions.begin(), inputOptions.end());
  args.push_back(path.string());
  std::vector<ProbeRecord> records;
  std::stringstream lines(camclient::test::runFfprobe(args));
  for (std::string line; std::getline(lines, line);) {
    // The added '|' makes the section name match as a whole, not as the beginning of a longer
    // name.
    if (line.rfind(section + "|", 0) == 0) records.push_back(parseCompactLine(line));
  }
  return records;
}

// Decoded to framemd5, which takes every frame as it comes: ffmpeg's null
// output would squeeze frames 1 ms apart onto one frame-rate tick and
// complain about its own timestamps.
bool readsAndDecodesCleanly(const std::filesystem::path& path, std::string* errors) {
  // At this log level only errors are printed, so any output on stderr counts as a failure even if
  // the exit code is 0. The search for "packet|" refuses a file that opens without trouble but has
  // no packets.
  const auto probed = fixtures::runProcess({"ffprobe", "-v", "error", "-show_packets",
                                            "-show_streams", "-of", "compact", path.string()});
  const auto decoded =
      fixtures::runProcess({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", path.string(),
                            "-fps_mode", "passthrough", "-f", "framemd5", "-"});
  if (errors != nullptr) *errors = probed.err + decoded.err;
  return probed.exitCode == 0 && probed.err.empty() &&
         probed.out.find("packet|") != std::string::npos && decoded.exitCode == 0 &&
         decoded.err.empty();
}

// For 00 00 00 02 65 88 the length is 2, the type is 0x65 & 0x1F = 5, and the next unit is looked
// for at byte 6. The loop needs a byte behind the length field, so a lone length at the end is
// ignored.
std::vector<int> avccNalTypes(const std::vector<uint8_t>& sample) {
  std::vector<int> types;
  size_t i = 0;
  while (i + 4 < sample.size()) {
    const size_t length = (size_t{sample[i]} << 24) | (size_t{sample[i + 1]} << 16) |
                          (size_t{sample[i + 2]} << 8) | sample[i + 3];
    types.push_back(sample[i + 4] & 0x1F);
    i += 4 + length;
  }
  return types;
}

std::vector<int> annexBNalTypes(const std::vector<uint8_t>& frame) {
  std::vector<int> types;
  const uint8_t* end = frame.data() + frame.size();
  const uint8_t* p = findAnnexBStartCode(frame.data(), end);
  while (p < end) {
    // A start code is 00 00 01 or 00 00 00 01, and its third byte tells which. A start code at the
    // very end has no header byte behind it, hence the check that follows.
    const uint8_t* header = p + (p[2] == 1 ? 3 : 4);
    if (header >= end) break;
    types.push_back(*header & 0x1F);
    p = findAnnexBStartCode(header, end);
  }
  return types;
}

// Parameterised tests have '/' in their names, which would create nested folders. Every call
// empties the folder, so a test must keep the returned path instead of asking again after it has
// written something.
std::filesystem::path testOutputFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path folder =
      camclient::test::MediaClips::shared().folder() / ("out-" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace media_test
