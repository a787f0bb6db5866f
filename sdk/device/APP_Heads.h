#pragma once
// The heads that frame everything the device layer exchanges with a camera
// on a P2P channel: the 48-byte command-message head "QM01" (MSG_HEAD), the
// 48-byte A/V frame head "QM02" (tagAVHead) and the 4-byte block head
// (APPT_HEAD, which the session layer below defines in sdk/tz). All fields
// are little-endian; the records below are laid out exactly as on the wire,
// so on this (little-endian) host a head is read or written with one memcpy
// after its length has been checked.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sdk/device/E_AV_CODEC.h"
#include "sdk/tz/TZ_BlockHead.h"

static_assert(std::endian::native == std::endian::little,
              "the device heads are little-endian wire records");

// Channel-0 stream buffer of a connection, and so the largest frame that can
// ever be completed there.
inline constexpr int MAX_AV_BUF = 524288;
// Scratch space of the A/V encryption, and so the most bytes of a frame's data
// (or of a channel-1 block) that are encrypted.
inline constexpr int APP_RC4_BUF_SIZE = 2048;

inline constexpr int APP_HEAD_SIZE = 48;
inline constexpr int APP_SUBDEV_ID_SIZE = 18;
// Sub-device index meaning "none".
inline constexpr uint8_t APP_SUBDEV_INDEX_NONE = 127;

inline constexpr char APP_MAGIC_MSG[4] = {'Q', 'M', '0', '1'};
inline constexpr char APP_MAGIC_AV[4] = {'Q', 'M', '0', '2'};

// Message types the device layer itself produces or consumes.
enum E_MSG_TYPE : uint16_t {
  E_MSG_CONN_TOKEN = 150,
  E_MSG_CONN_TOKEN_RESP = 151,
  E_MSG_CONN_STATUS = 153,
  E_MSG_TALK_DATA = 266,
};

// Head of a command message; the payload follows directly.
struct MSG_HEAD {
  char magic[4];              // "QM01"
  uint8_t nEncryMethodOfMsg;  // sender's message-encryption switch (informative)
  uint8_t nEncryMethodOfAV;   // sender's A/V-encryption switch (informative)
  uint16_t nMsgType;
  uint32_t nMsgSize;                    // payload bytes after the head
  char szSubDevID[APP_SUBDEV_ID_SIZE];  // NUL-padded; may fill all 18 bytes
  uint8_t nSubDevIndex;                 // 127 = none
  char reserve[17];
};
static_assert(sizeof(MSG_HEAD) == APP_HEAD_SIZE);
static_assert(offsetof(MSG_HEAD, nMsgType) == 6 && offsetof(MSG_HEAD, nMsgSize) == 8);
static_assert(offsetof(MSG_HEAD, szSubDevID) == 12 && offsetof(MSG_HEAD, nSubDevIndex) == 30);

// Stream parameters of an A/V frame: picture size for video, sample format
// for audio.
union tagUNION_AV_PARAM {
  struct {
    uint16_t nWidth;
    uint16_t nHeight;
  } video;
  struct {
    uint16_t nSampleRate;  // Hz
    uint8_t nDataBits;
    uint8_t nChannels;
  } audio;
};
static_assert(sizeof(tagUNION_AV_PARAM) == 4);

// Frame flag of a key frame; any other value is not a key frame.
inline constexpr uint8_t E_VIDEO_FRAME_FLAG_I = 0;

// Head of an A/V frame; the frame data follows directly.
struct tagAVHead {
  char magic[4];      // "QM02"
  uint8_t nReserve1;  // 127 in frames sent through APP_send; not read
  uint8_t nReserve2;  // 0 in frames this system builds; not read
  uint16_t nCodecID;  // an E_AV_CODEC value
  tagUNION_AV_PARAM stParam;
  int32_t nDataSize;                    // frame data bytes after the head
  uint64_t nTimeStamp;                  // milliseconds
  uint8_t nFrameFlag;                   // E_VIDEO_FRAME_FLAG_I for a key frame
  uint8_t nFrameRate;                   // frames per second
  char szSubDevID[APP_SUBDEV_ID_SIZE];  // NUL-padded
  char reserve[4];
};
using AV_HEAD = tagAVHead;
static_assert(sizeof(tagAVHead) == APP_HEAD_SIZE);
static_assert(offsetof(tagAVHead, nCodecID) == 6 && offsetof(tagAVHead, stParam) == 8);
static_assert(offsetof(tagAVHead, nDataSize) == 12 && offsetof(tagAVHead, nTimeStamp) == 16);
static_assert(offsetof(tagAVHead, nFrameFlag) == 24 && offsetof(tagAVHead, szSubDevID) == 26);

inline bool hasMagic(const void* bytes, const char (&magic)[4]) {
  return std::memcmp(bytes, magic, 4) == 0;
}

// Copies a sub-device ID text into an 18-byte head field: at most 18
// characters, NUL-padded; an absent ID leaves the field empty.
inline void putSubDevId(char (&field)[APP_SUBDEV_ID_SIZE], const char* subDevId) {
  std::memset(field, 0, sizeof field);
  if (subDevId != nullptr) {
    std::memcpy(field, subDevId, strnlen(subDevId, sizeof field));
  }
}
