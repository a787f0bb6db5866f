#pragma once
// Splitting a channel-0 byte stream into command messages ("QM01"), A/V
// frames ("QM02") and blocks (APPT_HEAD). The parser works on the bytes a
// connection holds, delivers every complete frame in place (decrypting in
// place where the rules say so) and reports how many bytes it consumed; an
// incomplete frame is left for the next call. Both ends of a session use it:
// the device layer for what a camera sends, the simulated camera for what a
// client sends.
//
// A head whose size can never fit the stream buffer (negative, or more than
// MAX_AV_BUF less the head) is not waited for: it is dropped as garbage and
// the stream resynchronised on the next "QM0", so a corrupt head can never
// stall a connection.

#include <cstddef>
#include <cstdint>
#include <span>

#include "sdk/device/APP_Heads.h"
#include "sdk/device/DeviceCipher.h"

namespace tz::device {

struct StreamRules {
  // The stream carries only "QM01" and "QM02"; anything else is skipped up
  // to the next "QM0". Otherwise other bytes are read as APPT_HEAD blocks.
  bool headsOnly = false;
  // Decrypt "QM01" payloads (never type 153) / the first 2048 bytes of
  // "QM02" data. Both need a key; without one everything is taken as plain.
  bool decryptMessages = false;
  bool decryptAv = false;
  std::span<const uint8_t> key;
};

// One complete command message, valid during the call that hands it over.
struct ReceivedMessage {
  uint16_t type = 0;
  uint8_t* payload = nullptr;
  uint32_t size = 0;
  // The head's sub-device ID, always NUL-terminated (the head's field may
  // use all 18 bytes).
  char subDevId[APP_SUBDEV_ID_SIZE + 1] = {};
  uint8_t subDevIndex = APP_SUBDEV_INDEX_NONE;
  const MSG_HEAD* head = nullptr;
};

class StreamSink {
 public:
  virtual ~StreamSink() = default;
  // Asked before each frame; false stops the parse (the rest stays held).
  virtual bool keepParsing() { return true; }
  virtual void onMessage(const ReceivedMessage& message) = 0;
  // `frame` is the 48-byte head followed by its data; `size` covers both.
  virtual void onAvFrame(const uint8_t* frame, uint32_t size) = 0;
  virtual void onBlock(const uint8_t* data, uint32_t length, uint8_t type) = 0;
};

// What one or more parses dropped; malformed input is counted, never trusted.
struct StreamStats {
  uint64_t framesDelivered = 0;
  uint64_t bytesDropped = 0;
  uint64_t headsRejected = 0;  // heads with a size that can never be completed
  uint64_t resyncs = 0;
};

// Parses the `held` bytes from their start and returns how many were
// consumed (delivered or dropped). `scratch` is the connection's receive
// encryption buffer (APP_RC4_BUF_SIZE bytes).
size_t parseDeviceStream(std::span<uint8_t> held, const StreamRules& rules, Rc4State& rc4,
                         std::span<uint8_t> scratch, StreamSink& sink, StreamStats& stats);

// Parses the `held` bytes at the start of `buffer` and moves what is left to
// the front, so that the buffer always starts with the first unparsed byte;
// `held` is updated. This is the whole receive step of a connection once its
// bytes are in the buffer.
void parseHeldStream(uint8_t* buffer, int& held, const StreamRules& rules, Rc4State& rc4,
                     std::span<uint8_t> scratch, StreamSink& sink, StreamStats& stats);

}  // namespace tz::device
