// Feeds the device's A/V packets into a pipeline at the pace of their device
// time, and collects the pictures the pipeline hands out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "fixtures/media/AVPackets.h"
#include "session/JMHandleAVData.h"

namespace camclient::test {

// Hands every packet to the pipeline when its device time has come (speed 2
// runs twice as fast as real time).
void feed(session::JMHandleAVData& pipeline, const std::vector<StreamPacket>& packets,
          double speed = 1.0);

// The pictures a pipeline hands out: size and MD5 of each.
class PictureCollector : public session::JMHandleAVDataOutput {
 public:
  struct Picture {
    int width = 0;
    int height = 0;
    std::string md5;
  };
  void JMVideoDataOutputWithData(const std::uint8_t* data, long long size, int width,
                                 int high) override;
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
