#pragma once
// The device messages a camera understands and answers: codes, and the
// layouts of the answers it sends (little-endian, as on the wire).

#include <cstdint>

namespace camsim {

enum CameraMessage : uint16_t {
  E_MSG_BATTERY_WAKEUP = 144,
  E_MSG_BATTERY_WAKEUP_RESP = 145,
  E_MSG_BATTERY_SLEEP = 146,
  E_MSG_DEV_PARAMS = 149,
  E_MSG_CONN_TOKEN = 150,
  E_MSG_CONN_TOKEN_RESP = 151,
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
};

// Resolution byte of a video start that names no resolution of its own.
inline constexpr int kDefaultResolution = 5;

struct tagMSG_VIDEO_START_RESP {
  int8_t result;  // 0 started
  uint8_t reserve1;
  uint16_t reserve2;
  union {
    struct {
      uint16_t width;
      uint16_t height;
    } video;
    struct {
      uint16_t sampleRate;
      uint8_t sampleBits;
      uint8_t channels;
    } audio;
  } param;
  uint8_t reserve[4];
};
static_assert(sizeof(tagMSG_VIDEO_START_RESP) == 12);

struct tagMSG_DEV_PARAM_SET {
  uint16_t v_nWidth[3];
  uint16_t v_nHeight[3];
  uint16_t a_nSampleRate;
  uint8_t a_nDataBit;
  uint8_t a_nChn;
  uint8_t reserve[16];
};
static_assert(sizeof(tagMSG_DEV_PARAM_SET) == 32);

}  // namespace camsim
