// Reads the fields of the 48-byte A/V head that the pipeline uses, after
// checking the packet's lengths.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace camclient::session {

struct AVPacketFields {
  int codec = 0;                // E_AV_CODEC value
  std::uint64_t timestamp = 0;  // device time, ms
  std::uint8_t frameFlag = 0;   // 0 = I frame
  std::uint8_t frameRate = 0;   // pictures per second, 0 = none given
  int sampleRate = 0;           // audio packets: Hz, 0 = none given
  int channels = 0;             // audio packets: 0 = none given
  std::span<const std::uint8_t> payload;
};

enum class AVPacketProblem { None, ShorterThanHead, BodyBeyondPacket };

// The fields of a packet, or none (with the reason) when it is shorter than
// the head or its head claims a body larger than what follows it.
std::optional<AVPacketFields> readAVPacket(std::span<const std::uint8_t> packet,
                                           AVPacketProblem* problem = nullptr);

bool isAudioCodec(int codec);

}  // namespace camclient::session
