// The device message catalogue of the camera session: the command codes the
// client sends with their payload layouts, the answers and events it reads,
// and the size rule every received message and A/V packet must pass before
// any of its bytes is read.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace camclient::session {

enum DeviceMessageType : uint16_t {
  E_MSG_BATTERY_WAKEUP = 144,
  E_MSG_BATTERY_WAKEUP_RESP = 145,
  E_MSG_BATTERY_SLEEP = 146,
  E_MSG_DEV_PARAMS = 149,
  E_MSG_CONN_TOKEN = 150,
  E_MSG_CONN_TOKEN_RESP = 151,
  E_MSG_CONN_STATUS = 153,
  E_MSG_VIDEO_START = 256,
  E_MSG_VIDEO_START_RESP = 257,
  E_MSG_VIDEO_STOP = 258,
  E_MSG_AUDIO_START = 260,
  E_MSG_AUDIO_START_RESP = 261,
  E_MSG_AUDIO_STOP = 262,
  E_MSG_TALK_START = 264,
  E_MSG_TALK_START_RESP = 265,
  E_MSG_TALK_DATA = 266,
  E_MSG_TALK_STOP = 268,
  E_MSG_VIDEO_QUALITY = 270,
  E_MSG_PTZ = 272,
  E_MSG_REMOTE_TF_RELAY = 294,
  E_MSG_BATTERY_UPGRADE = 514,
  E_MSG_BATTERY_FACTORY_RESET = 516,
  E_MSG_BATTERY_SNAPSHOT = 518,
};

enum PtzCommand : uint8_t {
  PtzStop = 0,
  PtzUp = 1,
  PtzDown = 2,
  PtzLeft = 3,
  PtzRight = 4,
  PtzZoomIn = 96,
  PtzZoomOut = 97,
  PtzFocusIn = 98,
  PtzFocusOut = 99,
  PtzZoomFocusStop = 100,
};

// Resolution byte of a video start that names none (given 0 or less).
inline constexpr uint8_t kDefaultVideoResolution = 5;

// Payloads of the commands, laid out as on the wire (little-endian).
std::array<uint8_t, 4> videoStartPayload(int resolution);
std::array<uint8_t, 4> videoStopPayload();
std::array<uint8_t, 4> videoQualityPayload(int quality);
std::array<uint8_t, 16> ptzPayload(uint8_t command, uint8_t param);
std::array<uint8_t, 8> remoteTfRelayPayload(bool on);
// 8 zero bytes (sleep) and 4 zero bytes (battery upgrade, reset, snapshot):
// their content beyond the length is not defined.
std::array<uint8_t, 8> batterySleepPayload();
std::array<uint8_t, 4> batteryOperationPayload();

// The 32-byte sign of a connect (flag 1) or a wake-up (flag 0): MD5 of
// "t1:t2:key", t1, t2, the flag and a zero word.
std::array<uint8_t, 32> makeSignBytes(std::string_view accessKey, uint32_t t1, uint32_t t2,
                                      uint32_t flag);

// Layouts of what the camera sends.
struct VideoStartResp {
  int8_t result = 0;
  uint16_t width = 0;  // video form
  uint16_t height = 0;
  uint16_t sampleRate = 0;  // audio form (261)
  uint8_t sampleBits = 0;
  uint8_t channels = 0;
};
std::optional<VideoStartResp> readVideoStartResp(std::span<const uint8_t> payload);
// The connection status of a message 153; none when the payload is malformed.
std::optional<int32_t> readConnStatus(std::span<const uint8_t> payload);
// The result byte of 145 and 265.
std::optional<uint8_t> readResultByte(std::span<const uint8_t> payload);

// Whether a received message of `type` with `size` payload bytes has a size
// its readers can use. Known types have a fixed size (or a small range);
// unknown types pass (their readers check for themselves).
bool messageSizeAcceptable(uint32_t type, uint32_t size);
// Whether an A/V packet (48-byte head plus the data its head announces) is whole.
bool avPacketAcceptable(std::span<const uint8_t> packet);

// Counts of what was received and what was dropped as malformed.
struct ReceiveStats {
  std::atomic<uint64_t> messages{0};
  std::atomic<uint64_t> droppedMessages{0};
  std::atomic<uint64_t> avPackets{0};
  std::atomic<uint64_t> droppedAvPackets{0};
};

}  // namespace camclient::session
