#include "ClipPackets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sdk/media/FfmpegHandles.h"
#include "sdk/media/H264StartCode.h"

namespace media_test {

std::vector<ClipPacket> readPackets(const std::string& path, AVMediaType type, const char* format,
                                    const std::vector<std::pair<std::string, std::string>>& options) {
  std::vector<ClipPacket> packets;
  tz::media::Dictionary dict;
  for (const auto& [key, value] : options) dict.set(key.c_str(), value.c_str());
  AVFormatContext* raw = nullptr;
  const AVInputFormat* input = format != nullptr ? av_find_input_format(format) : nullptr;
  if (avformat_open_input(&raw, path.c_str(), input, dict.address()) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return packets;
  }
  tz::media::InputContextPtr context(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) ADD_FAILURE() << "no stream info in " << path;
  const int stream = av_find_best_stream(raw, type, -1, -1, nullptr, 0);
  if (stream < 0) {
    ADD_FAILURE() << "no stream of the type in " << path;
    return packets;
  }
  const AVRational timeBase = raw->streams[stream]->time_base;
  tz::media::PacketPtr packet(av_packet_alloc());
  while (av_read_frame(raw, packet.get()) >= 0) {
    if (packet->stream_index == stream) {
      ClipPacket p;
      p.data.assign(packet->data, packet->data + packet->size);
      p.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      p.ptsMs = ts == AV_NOPTS_VALUE ? 0 : av_rescale_q(ts, timeBase, AVRational{1, 1000});
      packets.push_back(std::move(p));
    }
    av_packet_unref(packet.get());
  }
  return packets;
}

std::vector<int> avccNalTypes(const std::vector<uint8_t>& sample) {
  std::vector<int> types;
  size_t i = 0;
  while (i + 4 < sample.size()) {
    const size_t length = (size_t{sample[i]} << 24) | (size_t{sample[i + 1]} << 16) | (size_t{sample[i + 2]} << 8) |
                          sample[i + 3];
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
    const uint8_t* header = p + (p[2] == 1 ? 3 : 4);
    if (header >= end) break;
    types.push_back(*header & 0x1F);
    p = findAnnexBStartCode(header, end);
  }
  return types;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace media_test
