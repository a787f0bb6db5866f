// Received device messages and A/V packets of every known type with short,
// empty and oversized payloads, unknown types, reports for unknown cameras:
// nothing is read past its end, malformed ones are dropped and counted, and
// observers see only what is well formed.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "sdk/device/APP_API.h"
#include "sdk/device/APP_Heads.h"
#include "session/DeviceMessages.h"
#include "session/KRConnectionManager.h"

namespace camclient::session {
namespace {

// Keeps types and sizes but no payload pointers, since the callback's buffer belongs to the
// caller.
struct Seen {
  std::mutex mutex;
  std::vector<std::pair<uint32_t, uint32_t>> messages;  // type, size
  std::vector<uint32_t> packets;
};

// Checks the payload builders alone, without a connection.
TEST(DeviceMessages, CommandPayloadLayouts) {
  EXPECT_EQ(videoStartPayload(0), (std::array<uint8_t, 4>{5, 0, 0, 0}));
  // 0 and -1 both stand for no choice and give 5, while a real value such as 3 passes unchanged.
  EXPECT_EQ(videoStartPayload(-1), (std::array<uint8_t, 4>{5, 0, 0, 0}));
  EXPECT_EQ(videoStartPayload(3), (std::array<uint8_t, 4>{3, 0, 0, 0}));
  EXPECT_EQ(ptzPayload(PtzZoomOut, 1)[0], 97);
  EXPECT_EQ(remoteTfRelayPayload(false), (std::array<uint8_t, 8>{}));
  // The sign has 32 bytes: a 16-byte MD5 followed by 16 bytes of plain fields. The digest is taken
  // over both numbers in decimal and the key, joined by colons, here 16909060:84281096:key.
  const auto sign = makeSignBytes("key", 0x01020304, 0x05060708, 1);
  uint8_t digest[16];
  const std::string text = std::to_string(0x01020304) + ":" + std::to_string(0x05060708) + ":key";
  APP_md5(text.data(), static_cast<uint32_t>(text.size()), digest);
  EXPECT_EQ(std::memcmp(sign.data(), digest, 16), 0);
  // Both numbers follow in little-endian order, so 0x01020304 reads 4, 3, 2, 1. The last argument
  // is the 1 after them, and the rest is zero.
  EXPECT_EQ(std::vector<uint8_t>(sign.begin() + 16, sign.end()),
            (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5, 1, 0, 0, 0, 0, 0, 0, 0}));
}

// Feeds the SDK callbacks directly. Each input must either reach the observers or be left out, and
// the drop counters have to account for the malformed ones.
TEST(DeviceMessages, MalformedMessagesAndPacketsAreDroppedAndCounted) {
  auto& manager = KRConnectionManager::shareInstance();
  auto seen = std::make_shared<Seen>();
  auto owner = std::make_shared<int>(0);
  manager.addMsgObserver(owner, [seen](const char*, uint32_t type, const uint8_t*, uint32_t size,
                                       const char*, uint32_t) {
    std::lock_guard lock(seen->mutex);
    seen->messages.emplace_back(type, size);
  });
  manager.addAVObserver(owner, [seen](const char*, const uint8_t*, uint32_t size) {
    std::lock_guard lock(seen->mutex);
    seen->packets.push_back(size);
  });
  const auto& stats = manager.connectionManager().stats();
  // The counters belong to the shared manager and may already be above 0, so only the difference
  // is compared.
  const uint64_t droppedBefore = stats.droppedMessages.load();

  struct Case {
    uint32_t type;
    uint32_t size;
    bool delivered;
  };
  // The known types that are tried with wrong sizes accept just one length, so one byte more or
  // less is dropped. The unknown type 4242 passes with any size tried, even 0, until it exceeds
  // MAX_AV_BUF.
  const Case cases[] = {
      {153, 56, true},
      {153, 0, false},
      {153, 4, false},
      {153, 57, false},
      {257, 12, true},
      {257, 11, false},
      {257, 0, false},
      {257, 64, false},
      {261, 12, true},
      {261, 3, false},
      {149, 32, true},
      {149, 31, false},
      {149, 33, false},
      {145, 1, true},
      {145, 0, false},
      {145, 5, false},
      {265, 4, true},
      {265, 0, false},
      {265, 100, false},
      {151, 4, true},
      {4242, 0, true},
      {4242, 7, true},
      {4242, MAX_AV_BUF + 1, false},
  };
  // Larger than the largest size in the table, so each claimed length is backed by real memory.
  std::vector<uint8_t> buffer(MAX_AV_BUF + 16, 0);
  const char* unknownCamera = "SESS-000077-UNKNO";
  size_t expectedDelivered = 0;
  for (const auto& c : cases) {
    // A status report for a camera without record changes nothing.
    JMManagement::cb_recv_msg(unknownCamera, c.type, c.size == 0 ? nullptr : buffer.data(), c.size,
                              nullptr, 127, nullptr);
    expectedDelivered += c.delivered ? 1 : 0;
  }
  {
    std::lock_guard lock(seen->mutex);
    // An ASSERT, because the loop below indexes messages by the number of delivered rows.
    ASSERT_EQ(seen->messages.size(), expectedDelivered);
    size_t i = 0;
    for (const auto& c : cases) {
      if (!c.delivered) continue;
      // Also checks the order: messages have to arrive in the order they were fed in.
      EXPECT_EQ(seen->messages[i], std::make_pair(c.type, c.size));
      ++i;
    }
  }
  // Of the 23 rows 9 are delivered, which leaves 14 to be counted as dropped.
  EXPECT_EQ(stats.droppedMessages.load() - droppedBefore, std::size(cases) - expectedDelivered);
  EXPECT_EQ(manager.statusForCamera(unknownCamera), CameraConnectionStatusNone);

  // A/V packets: a whole one, one shorter than its head, one whose head
  // announces more (or less) than came, one without the magic, a raw block.
  std::vector<uint8_t> frame(48 + 100, 0);
  std::memcpy(frame.data(), "QM02", 4);
  int32_t body = 100;
  // The head states the body length at offset 12. With 100 there, only 48 + 100 = 148 bytes make a
  // whole packet, so the call with 120 is dropped.
  std::memcpy(frame.data() + 12, &body, 4);
  const uint64_t droppedAvBefore = stats.droppedAvPackets.load();
  JMManagement::cb_recv_av(unknownCamera, frame.data(), 148, nullptr, 127);
  JMManagement::cb_recv_av(unknownCamera, frame.data(), 47, nullptr, 127);
  JMManagement::cb_recv_av(unknownCamera, frame.data(), 120, nullptr, 127);
  JMManagement::cb_recv_av(unknownCamera, frame.data(), 0, nullptr, 127);
  JMManagement::cb_recv_av(unknownCamera, nullptr, 148, nullptr, 127);
  frame[3] = 'X';
  JMManagement::cb_recv_av(unknownCamera, frame.data(), 148, nullptr, 127);
  // The same bytes without the magic, but with 3 in place of 127: this block is neither delivered
  // nor counted.
  JMManagement::cb_recv_av(unknownCamera, frame.data(), 148, nullptr, 3);
  {
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->packets, std::vector<uint32_t>{148});
  }
  // Five of the seven calls count: 47 bytes, 120 bytes, 0 bytes, the null pointer and the wrong
  // magic.
  EXPECT_EQ(stats.droppedAvPackets.load() - droppedAvBefore, 5u);
  manager.removeDataCallBack(owner);
}

}  // namespace
}  // namespace camclient::session
