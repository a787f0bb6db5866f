// 20 MB on each of the four channels in both directions of a session pair,
// through a path that loses 5 % of the datagrams, reorders and duplicates
// some: every byte must arrive, in order, once. Once per DRW algorithm.
// The first algorithm sends one run of packets per channel every 40 ms, so
// on this path it moves about 0.35 MB/s per stream whatever the machine: it
// carries 8 MB per stream (20 MB would take a minute of wall-clock time).
//
// The writers keep their streams flowing, with the same pattern, until every
// reader has its bytes, as a live picture does. A stream that goes quiet
// leaves its last losses to be repaired by keep-alives alone: the first
// algorithm sends a packet again only when a later one is acknowledged or a
// keep-alive arrives, a keep-alive goes out only after 40 ms of silence, it
// moves just two packets from the front of the sent list, and one lost
// round waits 50 receive time-outs (2 s, longer on a loaded machine) for the
// next. A lost acknowledgement batch at the very end can then hold the
// reader at a gap for the 6 s after which it gives the session up, though
// the peer is alive and still sending.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "fixtures/pppp/SessionPair.h"
#include "fixtures/pppp/StreamPattern.h"
#include "sdk/pppp/PPPP_API.h"

using namespace pppptest;

namespace {

uint64_t bytesPerStream(uint8_t algo) { return (algo == 0 ? 8ull : 20ull) * 1024 * 1024; }
constexpr uint32_t kQueueLimit = 512 * 1024;  // a writer waits while this much is unacknowledged
constexpr auto kGiveUpAfter = std::chrono::seconds(150);

struct StreamResult {
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> read{0};
  std::atomic<int64_t> mismatchAt{-1};
  std::atomic<int> writeError{0};
  std::atomic<int> readError{0};
};

uint64_t seedOf(int from, int ch) { return 0x5EED0000ull + static_cast<uint64_t>(from) * 16 + ch; }

void writeStream(int handle, uint8_t ch, uint64_t seed, StreamResult& result,
                 const std::atomic<bool>& stop) {
  std::mt19937 random(static_cast<uint32_t>(seed));
  std::uniform_int_distribution<int> size(1, 16000);
  std::vector<uint8_t> chunk(16000);
  uint64_t offset = 0;
  // The stream goes on until every reader has its bytes (`stop`).
  while (!stop) {
    uint32_t queued = 0;
    const int rc = PPPP_ChannelBufferSize(handle, ch, &queued, nullptr);
    if (rc < 0) {
      result.writeError = rc;
      return;
    }
    if (queued > kQueueLimit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const size_t n = static_cast<size_t>(size(random));
    fillPattern(seed, offset, chunk.data(), n);
    const int wrote = PPPP_ChannelWrite(handle, ch, reinterpret_cast<const char*>(chunk.data()),
                                        static_cast<int>(n));
    if (wrote != static_cast<int>(n)) {
      result.writeError = wrote;
      return;
    }
    offset += n;
    result.written = offset;
  }
}

void readStream(int handle, uint8_t ch, uint64_t seed, uint64_t total, StreamResult& result,
                const std::atomic<bool>& stop) {
  std::mt19937 random(static_cast<uint32_t>(seed * 7));
  std::uniform_int_distribution<int> size(1, 20000);
  std::vector<uint8_t> buf(20000);
  uint64_t offset = 0;
  while (offset < total && !stop) {
    int length =
        static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(size(random)), total - offset));
    const int rc = PPPP_ChannelRead(handle, ch, reinterpret_cast<char*>(buf.data()), &length, 200);
    if (rc != 0 && rc != ERROR_PPPP_TIME_OUT) {
      result.readError = rc;
      return;
    }
    if (length > 0) {
      const int64_t bad = firstMismatch(seed, offset, buf.data(), static_cast<size_t>(length));
      if (bad >= 0) {
        result.mismatchAt = bad;
        return;
      }
      offset += static_cast<uint64_t>(length);
      result.read = offset;
    }
  }
}

class DrwTransfer : public ::testing::TestWithParam<uint8_t> {
 protected:
  void SetUp() override { ASSERT_EQ(PPPP_Initialize("test"), 0); }
  void TearDown() override { PPPP_DeInitialize(); }
};

TEST_P(DrwTransfer, ManyMegabytesPerChannelBothWaysThroughALossyPath) {
  testnet::Impairments path;
  path.loss = 0.05;
  path.reorder = 0.02;
  path.duplicate = 0.01;
  SessionPair pair(GetParam(), path, 20240601);
  const uint64_t total = bytesPerStream(GetParam());
  const int ends[2] = {pair.client, pair.device};

  StreamResult results[2][4];  // [writer side][channel]
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (int from = 0; from < 2; ++from) {
    for (uint8_t ch = 0; ch < 4; ++ch) {
      const uint64_t seed = seedOf(from, ch);
      threads.emplace_back(writeStream, ends[from], ch, seed, std::ref(results[from][ch]),
                           std::cref(stop));
      threads.emplace_back(readStream, ends[1 - from], ch, seed, total, std::ref(results[from][ch]),
                           std::cref(stop));
    }
  }
  // Watch, and stop everything when the transfer stalls for good.
  for (;;) {
    bool done = true;
    bool failed = false;
    for (auto& side : results) {
      for (StreamResult& r : side) {
        done = done && r.read == total;
        failed = failed || r.mismatchAt >= 0 || r.readError != 0 || r.writeError != 0;
      }
    }
    if (done || failed || std::chrono::steady_clock::now() - start > kGiveUpAfter) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop = true;
  for (std::thread& t : threads) {
    t.join();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  for (int from = 0; from < 2; ++from) {
    for (int ch = 0; ch < 4; ++ch) {
      SCOPED_TRACE(testing::Message()
                   << (from == 0 ? "client->device" : "device->client") << " channel " << ch);
      const StreamResult& r = results[from][ch];
      EXPECT_EQ(r.writeError, 0);
      EXPECT_EQ(r.readError, 0);
      EXPECT_EQ(r.mismatchAt, -1);
      EXPECT_EQ(r.read, total);
    }
  }
  const testnet::ForwarderStats stats = pair.forwarder->stats();
  std::printf(
      "algorithm %u: %.1f s, %.2f MB/s over 8 streams; path: %llu received, %llu dropped, "
      "%llu duplicated, %llu reordered\n",
      GetParam(), seconds, 8.0 * static_cast<double>(total) / (1024.0 * 1024.0) / seconds,
      static_cast<unsigned long long>(stats.received),
      static_cast<unsigned long long>(stats.dropped),
      static_cast<unsigned long long>(stats.duplicated),
      static_cast<unsigned long long>(stats.reordered));
  EXPECT_GT(stats.dropped, 0u);
  EXPECT_GT(stats.duplicated, 0u);
  EXPECT_GT(stats.reordered, 0u);
}

INSTANTIATE_TEST_SUITE_P(BothAlgorithms, DrwTransfer, ::testing::Values<uint8_t>(0, 1),
                         [](const auto& info) {
                           return info.param == 0 ? "FirstAlgorithm" : "Algorithm1";
                         });

}  // namespace
