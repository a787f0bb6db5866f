// Turns clips made by ffmpeg into the device's A/V packets (48-byte head +
// payload), feeds them into a pipeline at the pace of their device time, and
// collects the pictures the pipeline hands out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "session/JMHandleAVData.h"

namespace camclient::test {

struct StreamPacket {
  std::vector<std::uint8_t> bytes;  // head + payload
  std::uint64_t timestamp = 0;
  bool video = false;
};

// One packet with the given head fields.
std::vector<std::uint8_t> avPacket(int codec, std::uint64_t timestamp, std::uint8_t frameFlag, std::uint8_t frameRate,
                                   std::span<const std::uint8_t> payload, int sampleRate = 0, int channels = 0);

// H.264 access units of an Annex B clip, one per fps-th of a second.
std::vector<StreamPacket> videoPackets(const std::filesystem::path& clip, std::uint64_t startMs, int fps = 25);
// AAC frames of an ADTS clip without their headers (as cameras send them).
std::vector<StreamPacket> aacPackets(const std::filesystem::path& adts, int sampleRate, std::uint64_t startMs);
// G.711 A-law bytes in 40 ms packets.
std::vector<StreamPacket> alawPackets(const std::filesystem::path& alaw, int sampleRate, std::uint64_t startMs);
// Both lists merged in device-time order.
std::vector<StreamPacket> interleave(const std::vector<StreamPacket>& a, const std::vector<StreamPacket>& b);

// Hands every packet to the pipeline when its device time has come (speed 2
// runs twice as fast as real time).
void feed(session::JMHandleAVData& pipeline, const std::vector<StreamPacket>& packets, double speed = 1.0);

// The pictures a pipeline hands out: size and MD5 of each.
class PictureCollector : public session::JMHandleAVDataOutput {
 public:
  struct Picture {
    int width = 0;
    int height = 0;
    std::string md5;
  };
  void JMVideoDataOutputWithData(const std::uint8_t* data, long long size, int width, int high) override;
  std::vector<Picture> pictures() const;
  // Waits (up to 30 s) until at least n pictures came.
  bool waitFor(std::size_t n) const;
  // Waits (up to 30 s) until the latest picture has this MD5.
  bool waitUntilLast(const std::string& md5) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Picture> pictures_;
};

// MD5 of bytes as lower-case hex.
std::string md5Hex(std::span<const std::uint8_t> bytes);

}  // namespace camclient::test
