// The session layer over two ready P2P sessions of this process: framed
// channel-0 writes, framed and plain reads, buffer queries, argument checks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/pppp/SessionPair.h"
#include "sdk/device/APP_Heads.h"
#include "sdk/pppp/PPPP_API.h"
#include "sdk/pppp/PPPP_Resolve.h"
#include "sdk/pppp/PPPP_ServerInfo.h"
#include "sdk/pppp/PPPP_Session.h"
#include "sdk/tz/TZ_API.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  // Values wrap at 256 and neighbours differ by 3, so lost or shifted bytes show up in a
  // comparison; pattern(10, 1) is 1, 4, 7 up to 28.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 3 * i);
  return b;
}

// Reads exactly n bytes from a channel (failing the test after 5 s).
Bytes readExactly(int handle, uint8_t channel, size_t n) {
  Bytes out(n);
  size_t got = 0;
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (got < n && Clock::now() < until) {
    // The length goes in as the room left and comes back as the bytes read, so it is set anew for
    // each call.
    int length = static_cast<int>(n - got);
    const int r =
        PPPP_ChannelRead(handle, channel, reinterpret_cast<char*>(out.data() + got), &length, 100);
    EXPECT_TRUE(r == 0 || r == ERROR_PPPP_TIME_OUT) << r;
    // Added after a time-out too, since such a read may have delivered part of the data.
    got += static_cast<size_t>(length);
  }
  EXPECT_EQ(got, n);
  // On failure the caller gets just the bytes that came, not a tail of zeros.
  out.resize(got);
  return out;
}

// Waits until `n` bytes wait to be read on a channel.
void awaitReadable(int handle, uint8_t channel, uint32_t n) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  uint32_t waiting = 0;
  while (Clock::now() < until) {
    PPPP_ChannelBufferSize(handle, channel, nullptr, &waiting);
    if (waiting >= n) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // FAIL leaves only this helper; the calling test is marked as failed but carries on.
  FAIL() << "only " << waiting << " of " << n << " bytes arrived";
}

Bytes block(uint8_t type, const Bytes& data) {
  // The head counts the data alone, so a block with 6 bytes of data is 10 bytes long.
  const APPT_HEAD head = makeApptHead(static_cast<uint32_t>(data.size()), type);
  Bytes out(4);
  std::memcpy(out.data(), &head, 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The library is started before the sessions are made and stopped after they are gone. If starting
// fails, the test body is skipped, but TearDown still runs and finds an empty pointer, which
// reset() accepts.
class SessionLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(TZ_Initialize(), 0);
    pair = std::make_unique<pppptest::SessionPair>(1);
  }
  void TearDown() override {
    pair.reset();
    TZ_DeInitialize();
  }
  std::unique_ptr<pppptest::SessionPair> pair;
};

TEST_F(SessionLayer, FramedWritesCarryTheBlockHead) {
  const Bytes ten = pattern(10, 1);
  // The result counts the data only, without the 4 bytes of head.
  EXPECT_EQ(TZ_Send(pair->client, ten.data(), 10, 1), 10);
  // Type 127 sends the data with no head, which is why the expected bytes hold the second ten
  // directly after the first.
  EXPECT_EQ(TZ_Send(pair->client, ten.data(), 10, 127), 10);
  EXPECT_EQ(TZ_Send(pair->client, nullptr, 0, 0), 0) << "an empty block is sent whole";
  // The length fills the low three bytes, lowest first, and the type the fourth.
  Bytes expected = {0x0A, 0x00, 0x00, 0x01};
  expected.insert(expected.end(), ten.begin(), ten.end());
  expected.insert(expected.end(), ten.begin(), ten.end());
  expected.insert(expected.end(), {0, 0, 0, 0});
  EXPECT_EQ(readExactly(pair->device, 0, expected.size()), expected);

  // 0x1000000 is one more than three bytes can hold. The buffer has only ten bytes, so the refusal
  // must also come before the data is touched.
  EXPECT_EQ(TZ_Send(pair->client, ten.data(), 0x1000000, 1), TZ_ERROR_INVALID_PARAMETER)
      << "a block longer than its head can say is refused before anything is written";
  EXPECT_EQ(TZ_Send(pair->client, nullptr, 5, 0), TZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(TZ_Send(64, ten.data(), 10, 1), ERROR_PPPP_INVALID_SESSION_HANDLE);
}

TEST_F(SessionLayer, FramedWritesFromManyThreadsNeverInterleave) {
  constexpr int kThreads = 4;
  constexpr int kBlocks = 60;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      // Fill byte and size both identify the writer: 700, 797, 894 or 991 bytes of the value 1, 2,
      // 3 or 4. A block mixed with another therefore fails on its head, its size or its content.
      const Bytes data(700 + 97 * t, static_cast<uint8_t>(t + 1));
      for (int i = 0; i < kBlocks; ++i)
        TZ_Send(pair->client, data.data(), static_cast<int>(data.size()), 1);
    });
  }
  int perWriter[kThreads] = {};
  // A failed ASSERT returns from the function it stands in. Inside this lambda it ends only the
  // reading, and the join below still runs; leaving the test with unjoined threads would terminate
  // the process.
  auto readAll = [&] {
    for (int i = 0; i < kThreads * kBlocks; ++i) {
      const Bytes head = readExactly(pair->device, 0, 4);
      ASSERT_EQ(head.size(), 4u);
      APPT_HEAD h;
      std::memcpy(&h, head.data(), 4);
      ASSERT_EQ(apptHeadType(h), 1);
      const Bytes data = readExactly(pair->device, 0, apptHeadLength(h));
      ASSERT_FALSE(data.empty());
      const int t = data[0] - 1;
      ASSERT_TRUE(t >= 0 && t < kThreads) << "a block mixed with another";
      ASSERT_EQ(data.size(), 700u + 97u * t);
      ASSERT_EQ(Bytes(data.size(), data[0]), data) << "a block mixed with another";
      ++perWriter[t];
    }
  };
  readAll();
  for (auto& w : writers) w.join();
  for (int count : perWriter) EXPECT_EQ(count, kBlocks);
}

TEST_F(SessionLayer, FramedReadReturnsOneBlockAndItsType) {
  const Bytes first = pattern(300, 2);
  const Bytes second = pattern(5, 9);
  Bytes both = block(31, first);
  const Bytes b2 = block(15, second);
  both.insert(both.end(), b2.begin(), b2.end());
  // This call adds no heads, so the test builds them. Both blocks go out in one write of 304 + 9
  // bytes, and the first read has to stop at the block's end and not at the end of the available
  // data.
  ASSERT_EQ(TZ_SendChannel(pair->client, 1, both.data(), static_cast<int>(both.size())),
            static_cast<int>(both.size()));
  Bytes buffer(1000);
  int length = static_cast<int>(buffer.size());
  uint8_t type = 0;
  ASSERT_EQ(TZ_RecvChannel(pair->device, 1, buffer.data(), &length, 2000, &type), 0);
  EXPECT_EQ(type, 31);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), first);
  // The first read left 300 here, so the full capacity has to be given again.
  length = static_cast<int>(buffer.size());
  ASSERT_EQ(TZ_RecvChannel(pair->device, 1, buffer.data(), &length, 2000, &type), 0);
  EXPECT_EQ(type, 15);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), second);
}

TEST_F(SessionLayer, FramedReadTimesOutWithoutAWholeHead) {
  Bytes buffer(100);
  int length = 100;
  const auto start = Clock::now();
  EXPECT_EQ(TZ_RecvChannel(pair->device, 1, buffer.data(), &length, 120, nullptr),
            TZ_ERROR_TIME_OUT);
  EXPECT_EQ(length, 0);
  // The bound lies a little under 2 x 50 ms to leave room for timer inaccuracy.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90)) << "two tries 50 ms apart";

  const Bytes half = {0x05, 0x00};  // half a head: still nothing to read
  TZ_SendChannel(pair->client, 1, half.data(), 2);
  // Without this wait the read could time out on an empty channel and prove nothing about half a
  // head.
  awaitReadable(pair->device, 1, 2);
  length = 100;
  EXPECT_EQ(TZ_RecvChannel(pair->device, 1, buffer.data(), &length, 60, nullptr),
            TZ_ERROR_TIME_OUT);
  uint32_t waiting = 0;
  PPPP_ChannelBufferSize(pair->device, 1, nullptr, &waiting);
  EXPECT_EQ(waiting, 2u) << "nothing was consumed";
}

// A block larger than the caller's buffer is refused and taken out of the
// channel, so that the next read starts at the next block.
TEST_F(SessionLayer, TooSmallBufferSkipsTheBlockAndKeepsTheStreamAligned) {
  Bytes stream = block(1, pattern(200, 1));
  const Bytes next = block(2, pattern(20, 7));
  stream.insert(stream.end(), next.begin(), next.end());
  TZ_SendChannel(pair->client, 2, stream.data(), static_cast<int>(stream.size()));
  Bytes buffer(100);
  int length = 100;
  uint8_t type = 0;
  EXPECT_EQ(TZ_RecvChannel(pair->device, 2, buffer.data(), &length, 1000, &type),
            TZ_ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 0);
  // The refusal set the length to 0, which would offer the next read no room at all.
  length = 100;
  ASSERT_EQ(TZ_RecvChannel(pair->device, 2, buffer.data(), &length, 1000, &type), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), pattern(20, 7));
}

TEST_F(SessionLayer, PlainReadsAndBufferQueries) {
  Bytes buffer(64);
  int length = 64;
  EXPECT_EQ(TZ_RecvChannel(pair->device, 1, buffer.data(), &length, 0, nullptr),
            ERROR_PPPP_TIME_OUT)
      << "no time-out and no type: one read without waiting";
  const Bytes raw = block(3, pattern(6, 4));
  TZ_SendChannel(pair->client, 1, raw.data(), static_cast<int>(raw.size()));
  awaitReadable(pair->device, 1, 10);
  // The last argument picks the direction: 1 counts what waits to be read, here 4 bytes of head
  // and 6 of data.
  EXPECT_EQ(TZ_CheckBufferSize(pair->device, 1, 1), 10);
  EXPECT_EQ(TZ_CheckBufferSize(pair->device, 1, 0), 0);
  length = 64;
  ASSERT_EQ(TZ_RecvChannel(pair->device, 1, buffer.data(), &length, 0, nullptr), 0);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), raw) << "a plain read keeps the head";

  const Bytes msg = pattern(48, 1);
  TZ_Send(pair->client, msg.data(), 48, 127);
  awaitReadable(pair->device, 0, 48);
  // The count is 48 and not 52, since type 127 adds no head.
  EXPECT_EQ(TZ_GetP2PBufSizeUsed(pair->device, 1), 48);
  length = 64;
  ASSERT_EQ(TZ_RecvRaw(pair->device, buffer.data(), &length, 0), 0);
  EXPECT_EQ(length, 48);
}

TEST_F(SessionLayer, ArgumentChecksAndSessionInfo) {
  const Bytes one = {1};
  int length = 1;
  uint8_t byte = 0;
  EXPECT_EQ(TZ_SendChannel(pair->client, 0, one.data(), 1), TZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(TZ_RecvChannel(pair->client, 0, &byte, &length, 10, nullptr),
            TZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(TZ_CheckBufferSize(pair->client, 0, 1), TZ_ERROR_INVALID_PARAMETER);
  // Channel 5 is refused by this layer, while channel 4 passes its check and is refused by the
  // library below, as the different error code shows.
  EXPECT_EQ(TZ_CheckBufferSize(pair->client, 5, 1), TZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(TZ_CheckBufferSize(pair->client, 4, 1), ERROR_PPPP_INVALID_PARAMETER)
      << "from the library";
  EXPECT_EQ(TZ_RecvChannel(pair->client, 1, nullptr, &length, 10, nullptr),
            TZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(TZ_CheckSessionInfo(pair->client, nullptr), TZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(TZ_ForceClose(-1), 0);

  st_TZ_SessionInfo info;
  // A fill without zero bytes exposes fields that the call leaves unset; the search for the
  // terminator in DID can succeed only if one was written.
  std::memset(&info, 0x7F, sizeof info);
  ASSERT_EQ(TZ_CheckSessionInfo(pair->device, &info), 0);
  EXPECT_EQ(info.bCorD, 1);
  EXPECT_EQ(info.bMode, 0);
  EXPECT_EQ(std::strncmp(info.DID, "TEST-", 5), 0);
  EXPECT_NE(std::memchr(info.DID, 0, sizeof info.DID), nullptr);
  EXPECT_EQ(info.RemoteAddr.sin_family, AF_INET);
  EXPECT_EQ(TZ_GetAPIVersion(), 0x03000306u);
}

// The server list reaches the library as "p=<list>;", unchanged.
TEST_F(SessionLayer, ServerListIsWrappedForTheLibrary) {
  PPPP_SetReachabilityProbe("127.0.0.1", "::1");
  ASSERT_EQ(TZ_SetServInfo("ABCD-000001-XYZ", "127.0.0.1,127.0.0.2,127.0.0.3", nullptr), 0);
  {
    // The entry is read only while the session lock is held, and the inner scope releases the lock
    // before the next calls into the layer.
    std::lock_guard lock(gSessionMutex);
    const st_PPPP_ServerInfo* info = PPPP_FindServerInfo("ABCD-000001-XYZ");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->ServerName[0], "127.0.0.1");
    EXPECT_STREQ(info->ServerName[1], "127.0.0.2");
    EXPECT_STREQ(info->ServerName[2], "127.0.0.3");
  }
  EXPECT_EQ(TZ_SetServInfo(nullptr, "127.0.0.1", nullptr), TZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(TZ_SetServInfo("ABCD-000001-XYZ", nullptr, nullptr), TZ_ERROR_INVALID_PARAMETER);
  // This is exactly the greatest length, so the added character makes the list one too long.
  const std::string longest(TZ_MAX_SERVER_LIST, 'a');
  EXPECT_EQ(TZ_SetServInfo("ABCD-000002-XYZ", (longest + "b").c_str(), nullptr),
            TZ_ERROR_INVALID_PARAMETER)
      << "a list that would be cut is refused, not cut";
}

}  // namespace
