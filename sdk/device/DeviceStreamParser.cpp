/*
 * Walks the held bytes from the front, telling frames apart by their magic, and hands each
 * complete one to the sink as a pointer into the buffer. A position moves forward past delivered
 * frames and past garbage dropped by the resynchronisation; an incomplete frame ends the walk with
 * the position at its head. parseHeldStream then moves the unconsumed bytes to the front, so new
 * bytes can be appended behind them before the next call.
 */
#include "sdk/device/DeviceStreamParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tz::device {
namespace {

constexpr uint32_t kLargestFrameData = MAX_AV_BUF - APP_HEAD_SIZE;
constexpr uint32_t kLargestBlock = MAX_AV_BUF - APPT_HEAD_SIZE;

// Offset of the first "QM0" in `bytes` at or after `from`, or -1.
long findFrameStart(std::span<const uint8_t> bytes, size_t from) {
  static constexpr uint8_t kStart[3] = {'Q', 'M', '0'};
  // Adding to `from` instead of subtracting from the size keeps short input from wrapping below
  // zero.
  if (bytes.size() < from + 3) return -1;
  auto it = std::search(bytes.begin() + static_cast<long>(from), bytes.end(), kStart, kStart + 3);
  return it == bytes.end() ? -1 : static_cast<long>(it - bytes.begin());
}

// Skips the bytes in front of the next "QM0" after the first byte of `rest`.
// When there is none, everything goes except a last "Q" or "QM", which may
// be the start of a head whose rest has not arrived yet. Returns the bytes
// dropped.
size_t resync(std::span<const uint8_t> rest, StreamStats& stats) {
  // The search starts at 1 so that a rejected head at offset 0 is not found again. The caller
  // passes at least 48 bytes, so something is dropped every time and the parse loop cannot spin.
  // For 60 bytes without "QM0" that end in "QM", 58 are dropped.
  const long found = findFrameStart(rest, 1);
  size_t drop = rest.size();
  if (found > 0) {
    drop = static_cast<size_t>(found);
  } else if (rest.size() >= 2 && rest[rest.size() - 2] == 'Q' && rest.back() == 'M') {
    drop -= 2;
  } else if (!rest.empty() && rest.back() == 'Q') {
    drop -= 1;
  }
  std::printf("must find HEAD of MSG_HEAD or AV_HEAD, nFound=%d\n", found > 0 ? int(found) : 0);
  stats.bytesDropped += drop;
  ++stats.resyncs;
  return drop;
}

void decryptAvData(uint8_t* data, uint32_t size, const StreamRules& rules, Rc4State& rc4,
                   std::span<uint8_t> scratch) {
  // Data past this limit was sent plain and stays as it is: of 3000 bytes, 2048 are decrypted.
  const size_t n = std::min<size_t>({size, APP_RC4_BUF_SIZE, scratch.size()});
  std::memcpy(scratch.data(), data, n);
  rc4Payload(rc4, CipherDirection::Receive, rules.key, scratch.first(n));
  std::memcpy(data, scratch.data(), n);
}

}  // namespace

size_t parseDeviceStream(std::span<uint8_t> held, const StreamRules& rules, Rc4State& rc4,
                         std::span<uint8_t> scratch, StreamSink& sink, StreamStats& stats) {
  // A key that starts with a zero byte counts as no key.
  const bool haveKey = !rules.key.empty() && rules.key[0] != 0;
  size_t pos = 0;
  // The sink is asked again before each frame because a callback may have ended the session in the
  // meantime.
  while (held.size() - pos >= APP_HEAD_SIZE && sink.keepParsing()) {
    uint8_t* at = held.data() + pos;
    const size_t avail = held.size() - pos;

    if (hasMagic(at, APP_MAGIC_MSG)) {
      MSG_HEAD head;
      std::memcpy(&head, at, sizeof head);
      if (head.nMsgSize > kLargestFrameData) {
        ++stats.headsRejected;
        pos += resync(held.subspan(pos), stats);
        continue;
      }
      // The loop condition keeps this subtraction from wrapping. With 100 bytes held and a size of
      // 60, only 52 payload bytes are there, so the frame waits for the next call.
      if (avail - APP_HEAD_SIZE < head.nMsgSize) break;
      ReceivedMessage message;
      message.type = head.nMsgType;
      message.payload = at + APP_HEAD_SIZE;
      message.size = head.nMsgSize;
      std::memcpy(message.subDevId, head.szSubDevID, APP_SUBDEV_ID_SIZE);
      message.subDevIndex = head.nSubDevIndex;
      message.head = reinterpret_cast<const MSG_HEAD*>(at);
      // Decryption works in place and so must come after the completeness check: a frame left for
      // the next call would otherwise be decrypted twice.
      if (rules.decryptMessages && haveKey && head.nMsgType != E_MSG_CONN_STATUS) {
        rc4Payload(rc4, CipherDirection::Receive, rules.key, {message.payload, message.size});
      }
      ++stats.framesDelivered;
      sink.onMessage(message);
      pos += APP_HEAD_SIZE + head.nMsgSize;
      continue;
    }

    if (hasMagic(at, APP_MAGIC_AV)) {
      tagAVHead head;
      std::memcpy(&head, at, sizeof head);
      if (head.nDataSize < 0 || static_cast<uint32_t>(head.nDataSize) > kLargestFrameData) {
        ++stats.headsRejected;
        pos += resync(held.subspan(pos), stats);
        continue;
      }
      const auto dataSize = static_cast<uint32_t>(head.nDataSize);
      if (avail - APP_HEAD_SIZE < dataSize) break;
      if (rules.decryptAv && haveKey) {
        decryptAvData(at + APP_HEAD_SIZE, dataSize, rules, rc4, scratch);
      }
      ++stats.framesDelivered;
      sink.onAvFrame(at, APP_HEAD_SIZE + dataSize);
      pos += APP_HEAD_SIZE + dataSize;
      continue;
    }

    // Without headsOnly, bytes that match neither magic are read as a block head, and only the
    // length check below can reject them.
    if (rules.headsOnly) {
      pos += resync(held.subspan(pos), stats);
      continue;
    }

    APPT_HEAD head;
    std::memcpy(&head, at, sizeof head);
    const uint32_t length = apptHeadLength(head);
    if (length > kLargestBlock) {
      ++stats.headsRejected;
      pos += resync(held.subspan(pos), stats);
      continue;
    }
    if (avail - APPT_HEAD_SIZE < length) break;
    ++stats.framesDelivered;
    sink.onBlock(at + APPT_HEAD_SIZE, length, apptHeadType(head));
    pos += APPT_HEAD_SIZE + length;
  }
  return pos;
}

// Pointers given to the sink are good only during its call, since the move below overwrites the
// bytes. With 500 held and 300 consumed, the last 200 move to the front and `held` becomes 200.
void parseHeldStream(uint8_t* buffer, int& held, const StreamRules& rules, Rc4State& rc4,
                     std::span<uint8_t> scratch, StreamSink& sink, StreamStats& stats) {
  if (held < 0) held = 0;
  const size_t consumed =
      parseDeviceStream({buffer, static_cast<size_t>(held)}, rules, rc4, scratch, sink, stats);
  const size_t rest = static_cast<size_t>(held) - consumed;
  if (consumed > 0 && rest > 0) std::memmove(buffer, buffer + consumed, rest);
  held = static_cast<int>(rest);
}

}  // namespace tz::device
