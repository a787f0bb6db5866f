/*
 * Implements both ends of an echo test over a session's channels. The checking end runs a writer
 * and a reader thread per channel; the serving end runs one thread per channel that sends back
 * what it reads. Both sides of the check compute the expected bytes from channel and offset, so
 * nothing sent has to be kept for comparison. Each function joins its threads before it returns.
 */
#include "testbed/p2p-common/ChannelEcho.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "sdk/pppp/PPPP_API.h"

namespace {

constexpr size_t kChunk = 4000;
// Bounds each read so that the reader gets back to its deadline test even on a silent channel.
constexpr uint32_t kReadWaitMs = 200;
constexpr int kChannels = 4;

// A time-out only means that no full buffer came in time, so it does not end an echo.
bool isFailure(int rc) { return rc < 0 && rc != ERROR_PPPP_TIME_OUT; }

}  // namespace

// Mixes channel and offset so that swapped channels or shifted data show up as mismatches. Using
// channel + 1 keeps channel 0 from dropping out of the sum; channel 0 at offset 0 gives 0xC2.
uint8_t echoPatternByte(int channel, uint64_t i) {
  uint64_t x =
      i * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(channel + 1) * 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 29;
  return static_cast<uint8_t>(x ^ (x >> 17));
}

std::vector<EchoCheck> runEchoCheck(int session, const std::vector<int>& channels, uint64_t bytes,
                                    int timeoutMs) {
  // Sized once and never resized, because the threads hold references to its elements.
  std::vector<EchoCheck> results(channels.size());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < channels.size(); ++k) {
    results[k].channel = channels[k];
    results[k].matched = true;
    threads.emplace_back([&, k] {
      EchoCheck& r = results[k];
      const auto ch = static_cast<uint8_t>(r.channel);
      std::vector<uint8_t> buf(kChunk);
      for (uint64_t off = 0; off < bytes; off += kChunk) {
        // The last chunk is the remainder: 10000 bytes go out as 4000, 4000 and 2000.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, bytes - off));
        for (size_t i = 0; i < n; ++i) {
          buf[i] = echoPatternByte(r.channel, off + i);
        }
        const int rc = PPPP_ChannelWrite(session, ch, reinterpret_cast<char*>(buf.data()),
                                         static_cast<int>(n));
        if (rc < 0) {
          r.error = rc;
          r.matched = false;
          return;
        }
        r.sent += n;
      }
    });
    threads.emplace_back([&, k] {
      EchoCheck& r = results[k];
      const auto ch = static_cast<uint8_t>(r.channel);
      std::vector<uint8_t> buf(kChunk);
      while (r.received < bytes && std::chrono::steady_clock::now() < deadline) {
        // Asks for no more than is still due: with 9500 of 10000 bytes received, the next read
        // asks for 500.
        int len = static_cast<int>(std::min<uint64_t>(kChunk, bytes - r.received));
        int rc =
            PPPP_ChannelRead(session, ch, reinterpret_cast<char*>(buf.data()), &len, kReadWaitMs);
        if (rc == ERROR_PPPP_TIME_OUT && len == 0) {
          rc = PPPP_ChannelBufferSize(session, ch, nullptr, nullptr);
        }
        if (isFailure(rc)) {
          r.error = rc;
          break;
        }
        for (int i = 0; i < len; ++i) {
          if (buf[static_cast<size_t>(i)] != echoPatternByte(r.channel, r.received + i)) {
            r.matched = false;
          }
        }
        r.received += static_cast<uint64_t>(len);
      }
      // A short count fails the check even if each byte that came was right.
      if (r.received != bytes) {
        r.matched = false;
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  return results;
}

// Returns 0 if the stop flag ended it, otherwise the first failure code. echoed is set only after
// the threads have finished.
int serveEcho(int session, const std::atomic<bool>& stop, uint64_t& echoed) {
  std::atomic<int> ended{0};
  std::atomic<uint64_t> total{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kChannels; ++c) {
    threads.emplace_back([&, c] {
      const auto ch = static_cast<uint8_t>(c);
      std::vector<char> buf(kChunk);
      while (!stop.load() && ended.load() == 0) {
        int len = static_cast<int>(buf.size());
        // A short time-out returns whatever part has arrived, so data is
        // echoed as it comes rather than in whole buffers.
        int rc = PPPP_ChannelRead(session, ch, buf.data(), &len, 20);
        if (len > 0) {
          const int wrc = PPPP_ChannelWrite(session, ch, buf.data(), len);
          if (wrc < 0) {
            rc = wrc;
          } else {
            total += static_cast<uint64_t>(len);
          }
        }
        if (rc == ERROR_PPPP_TIME_OUT) {
          // A read with nothing to read keeps timing out after the peer
          // closed; the session's state tells.
          rc = PPPP_ChannelBufferSize(session, ch, nullptr, nullptr);
        }
        if (isFailure(rc)) {
          int expected = 0;
          // Replaces only the initial 0, so the first failure is kept; the nonzero value also ends
          // the loops of the other channels.
          ended.compare_exchange_strong(expected, rc);
        }
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  echoed = total.load();
  return ended.load();
}
