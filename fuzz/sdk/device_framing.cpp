// Fuzzes the channel-0 stream parser: arbitrary bytes, under rules taken from
// the input, fed in pieces as the receive thread reads them. Every delivered
// frame must lie inside the bytes received, the parser must always consume a
// complete frame or stop, and the held remainder must never fill the buffer
// (a full buffer that cannot be parsed would stall a connection).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sdk/device/APP_Heads.h"
#include "sdk/device/DeviceStreamParser.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

class CheckingSink : public tz::device::StreamSink {
 public:
  CheckingSink(const uint8_t* begin, const uint8_t* end) : begin_(begin), end_(end) {}
  void onMessage(const tz::device::ReceivedMessage& m) override {
    within(reinterpret_cast<const uint8_t*>(m.head), APP_HEAD_SIZE + m.size);
    require(std::memchr(m.subDevId, 0, sizeof m.subDevId) != nullptr);
    touch(m.payload, m.size);
  }
  void onAvFrame(const uint8_t* frame, uint32_t size) override {
    within(frame, size);
    tagAVHead head;
    std::memcpy(&head, frame, sizeof head);
    require(head.nDataSize >= 0 && size == APP_HEAD_SIZE + static_cast<uint32_t>(head.nDataSize));
    touch(frame, size);
  }
  void onBlock(const uint8_t* data, uint32_t length, uint8_t) override {
    within(data, length);
    touch(data, length);
  }

 private:
  void within(const uint8_t* p, uint32_t n) const {
    require(p >= begin_ && n <= static_cast<size_t>(end_ - p));
  }
  // Reads every byte so that the sanitizers see any overrun.
  static void touch(const uint8_t* p, uint32_t n) {
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + p[i]);
    (void)sum;
  }
  const uint8_t* begin_;
  const uint8_t* end_;
};

}  // namespace

// The parser reports every resynchronisation on standard output; libFuzzer
// reports on standard error, so the lines are discarded.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  require(std::freopen("/dev/null", "w", stdout) != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const size_t piece = 1 + data[1];
  data += 2;
  size -= 2;

  static const uint8_t kKey[] = {'k', 'e', 'y', '-', '1'};
  tz::device::StreamRules rules;
  rules.headsOnly = (flags & 1) != 0;
  rules.decryptMessages = (flags & 2) != 0;
  rules.decryptAv = (flags & 4) != 0;
  if ((flags & 8) != 0) rules.key = kKey;

  static std::vector<uint8_t> buffer(
      MAX_AV_BUF);  // allocated once: zeroing 512 KiB per run is slow
  CheckingSink sink(buffer.data(), buffer.data() + buffer.size());
  tz::device::Rc4State rc4{};
  std::vector<uint8_t> scratch(APP_RC4_BUF_SIZE);
  tz::device::StreamStats stats;
  int held = 0;
  for (size_t at = 0; at < size;) {
    // A read asks for at most the free space, as the receive thread's does.
    const size_t n = std::min({piece, size - at, static_cast<size_t>(MAX_AV_BUF - held)});
    require(n > 0);
    std::memcpy(buffer.data() + held, data + at, n);
    at += n;
    held += static_cast<int>(n);
    const int before = held;
    tz::device::parseHeldStream(buffer.data(), held, rules, rc4, scratch, sink, stats);
    require(held >= 0 && held <= before);
    require(held < MAX_AV_BUF);
  }
  return 0;
}
