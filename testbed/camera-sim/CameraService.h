#pragma once
// What a simulated camera does for one connected client, apart from the
// network: it reads the client's channel-0 stream, checks the sign, answers
// the commands, and produces the "QM02" frames of its media when they are
// due. Bytes come in through receive(), go out through the writer given at
// construction, and every command is reported to the event sink. The caller
// owns the clock: tick() is given the time in milliseconds.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sdk/device/DeviceStreamParser.h"
#include "testbed/camera-sim/Playout.h"

namespace camsim {

struct CameraConfig {
  std::string accessKey;         // the camera's access key (a secret: never reported)
  bool encryptMessages = false;  // RC4 on command payloads, both directions
  bool encryptAv = false;        // RC4 on the start of A/V data, both directions
};

// One command as received: its code, the head as it came, and the payload
// (decrypted). A sign's payload is not reported.
struct CommandEvent {
  uint16_t code = 0;
  std::vector<uint8_t> head;
  std::vector<uint8_t> payload;
  bool redacted = false;
  // For a sign (150) or a wake-up (144): whether it checked out.
  std::optional<bool> signAccepted;
};

class CameraService {
 public:
  using Writer = std::function<int(std::span<const uint8_t>)>;
  using EventSink = std::function<void(const CommandEvent&)>;

  CameraService(CameraConfig config, Playout& playout, Writer writer, EventSink events);

  // Bytes read from channel 0; every complete command is handled at once.
  void receive(std::span<const uint8_t> bytes, uint64_t nowMs);
  // Sends every frame due at `nowMs`.
  void tick(uint64_t nowMs);
  // When the next frame is due, or nothing while nothing plays.
  std::optional<uint64_t> nextDueMs() const { return playout_.nextDueMs(); }

  const tz::device::StreamStats& stats() const { return stats_; }
  // A rejected sign: from then on commands are reported but not served.
  bool refused() const { return refused_; }

 private:
  class Sink;
  void handle(const tz::device::ReceivedMessage& m, uint64_t nowMs);
  void handleTalkFrame(const uint8_t* frame, uint32_t size);
  void serve(uint16_t code, std::span<const uint8_t> payload, uint64_t nowMs);
  void answer(uint16_t type, const void* payload, size_t size);
  void sendFrame(const DueFrame& frame);
  bool signChecksOut(std::span<const uint8_t> payload) const;

  CameraConfig config_;
  Playout& playout_;
  Writer write_;
  EventSink events_;
  std::vector<uint8_t> buffer_;
  int held_ = 0;
  tz::device::Rc4State rc4_{};
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> out_;
  tz::device::StreamStats stats_;
  uint64_t nowMs_ = 0;
  bool refused_ = false;
};

}  // namespace camsim
