#pragma once
// The device messages a camera understands and answers: codes, and the
// layouts of the answers it sends (little-endian, as on the wire).

#include <cstdint>

#include "session/DeviceMessages.h"

namespace camsim {

// The codes are the client's device message catalogue.
using CameraMessage = camclient::session::DeviceMessageType;
using enum camclient::session::DeviceMessageType;

// Resolution byte of a video start that names no resolution of its own.
inline constexpr int kDefaultResolution = camclient::session::kDefaultVideoResolution;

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
