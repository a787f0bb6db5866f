/*
 * Builds the fixed-size command payloads and decodes the camera's answers, holding no state.
 * Multi-byte fields are copied in the host's byte order, which matches the wire on little-endian
 * machines. The readers repeat the length limits of messageSizeAcceptable, so each can also be
 * called on its own.
 */
#include "session/DeviceMessages.h"

#include <cstring>

#include "sdk/device/APP_API.h"
#include "sdk/device/APP_Heads.h"

namespace camclient::session {

// 0 and -1 both give 5, and 3 gives the bytes 3, 0, 0, 0. Only the low byte is sent, so a named
// resolution must lie in 1 to 255.
std::array<uint8_t, 4> videoStartPayload(int resolution) {
  const uint8_t value =
      resolution <= 0 ? kDefaultVideoResolution : static_cast<uint8_t>(resolution);
  return {value, 0, 0, 0};
}

std::array<uint8_t, 4> videoStopPayload() { return {}; }

std::array<uint8_t, 4> videoQualityPayload(int quality) {
  return {static_cast<uint8_t>(quality), 0, 0, 0};
}

std::array<uint8_t, 16> ptzPayload(uint8_t command, uint8_t param) {
  std::array<uint8_t, 16> p{};
  p[0] = command;
  p[1] = param;
  return p;
}

std::array<uint8_t, 8> remoteTfRelayPayload(bool on) {
  std::array<uint8_t, 8> p{};
  p[0] = on ? 1 : 0;
  return p;
}

std::array<uint8_t, 8> batterySleepPayload() { return {}; }
std::array<uint8_t, 4> batteryOperationPayload() { return {}; }

// Bytes 0-15 hold the digest, 16-19 t1, 20-23 t2 and 24-27 the flag; 28-31 stay zero from the
// initialisation. With t1 = 5, t2 = 7 and key "k", the digest is taken over "5:7:k".
std::array<uint8_t, 32> makeSignBytes(std::string_view accessKey, uint32_t t1, uint32_t t2,
                                      uint32_t flag) {
  std::array<uint8_t, 32> sign{};
  const std::string text =
      std::to_string(t1) + ":" + std::to_string(t2) + ":" + std::string(accessKey);
  APP_md5(text.data(), static_cast<uint32_t>(text.size()), sign.data());
  std::memcpy(sign.data() + 16, &t1, 4);
  std::memcpy(sign.data() + 20, &t2, 4);
  std::memcpy(sign.data() + 24, &flag, 4);
  return sign;
}

// Bytes 4 to 7 are read in both forms, and the message type tells the caller which fields count.
// 40 1F 10 01 (hex) is 8000 Hz, 16 bits, 1 channel as audio, but 8000 x 272 as video.
std::optional<VideoStartResp> readVideoStartResp(std::span<const uint8_t> payload) {
  if (payload.size() != 12) return std::nullopt;
  VideoStartResp r;
  r.result = static_cast<int8_t>(payload[0]);
  std::memcpy(&r.width, payload.data() + 4, 2);
  std::memcpy(&r.height, payload.data() + 6, 2);
  std::memcpy(&r.sampleRate, payload.data() + 4, 2);
  r.sampleBits = payload[6];
  r.channels = payload[7];
  return r;
}

std::optional<int32_t> readConnStatus(std::span<const uint8_t> payload) {
  if (payload.size() != sizeof(tagMSG_CONN_STATUS)) return std::nullopt;
  int32_t status = 0;
  std::memcpy(&status, payload.data(), 4);
  return status;
}

std::optional<uint8_t> readResultByte(std::span<const uint8_t> payload) {
  if (payload.empty() || payload.size() > 4) return std::nullopt;
  return payload[0];
}

// Result messages need at least the one byte that readResultByte returns. Types not listed are
// still capped at MAX_AV_BUF.
bool messageSizeAcceptable(uint32_t type, uint32_t size) {
  switch (type) {
    case E_MSG_CONN_STATUS:
      return size == sizeof(tagMSG_CONN_STATUS);
    case E_MSG_VIDEO_START_RESP:
    case E_MSG_AUDIO_START_RESP:
      return size == 12;
    case E_MSG_DEV_PARAMS:
      return size == 32;
    case E_MSG_BATTERY_WAKEUP_RESP:
    case E_MSG_TALK_START_RESP:
    case E_MSG_CONN_TOKEN_RESP:
      return size >= 1 && size <= 4;
    default:
      return size <= static_cast<uint32_t>(MAX_AV_BUF);
  }
}

// The length check comes first because the magic and the size at offset 12 lie inside the head. A
// negative size is refused before the cast, which would make it huge. With a 48-byte head, a
// 1048-byte packet must announce exactly 1000.
bool avPacketAcceptable(std::span<const uint8_t> packet) {
  if (packet.size() < static_cast<size_t>(APP_HEAD_SIZE)) return false;
  if (std::memcmp(packet.data(), APP_MAGIC_AV, 4) != 0) return false;
  int32_t bodySize = 0;
  std::memcpy(&bodySize, packet.data() + 12, 4);
  return bodySize >= 0 && static_cast<size_t>(bodySize) == packet.size() - APP_HEAD_SIZE;
}

}  // namespace camclient::session
