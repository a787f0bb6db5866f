/*
 * Checks small media helpers: finding quoted values and integers in header text, closing sockets,
 * starting threads and reading the clock. The frame writer works on a caller's vector whose first
 * 24 bytes precede the payload; once an append does not fit, finish reports it. ADTS headers go
 * through that same writer, and packet times are turned into milliseconds.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "fixtures/media/MediaClips.h"
#include "sdk/media/MediaFrameWriter.h"
#include "sdk/media/MediaUtil.h"

namespace {

TEST(MediaUtil, FindQuotedValue) {
  struct Case {
    const char* text;
    const char* key;
    int found;
    const char* value;
  };
  // The 129-byte buffer below holds 128 characters and the terminating zero, so 129 characters are
  // refused and 128 are the longest value accepted.
  const std::string longValue = "k=\"" + std::string(129, 'x') + "\"";
  const std::string longest = "k=\"" + std::string(128, 'x') + "\"";
  const Case cases[] = {
      {"Digest realm=\"cam\", nonce=\"abc123\"", "nonce=", 1, "abc123"},
      {"realm=cam nonce=\"x\"", "realm=", 0, ""},  // no quote right after the key
      {"a=\"1\" a=\"2\"", "a=", 1, "1"},
      {"no key here", "nonce=", 0, ""},
      {"nonce=\"unterminated", "nonce=", 0, ""},
      {"nonce=\"\"", "nonce=", 1, ""},
      {longValue.c_str(), "k=", 0, ""},
      {longest.c_str(), "k=", 1, nullptr},
  };
  for (const auto& c : cases) {
    char out[129] = "unchanged";
    EXPECT_EQ(mediaFindQuotedValue(c.text, c.key, out, sizeof out), c.found) << c.text;
    if (c.found == 1 && c.value != nullptr) {
      EXPECT_STREQ(out, c.value) << c.text;
    }
  }
  char small[4];
  EXPECT_EQ(mediaFindQuotedValue("k=\"abcd\"", "k=", small, sizeof small), 0)
      << "does not fit the buffer";
  EXPECT_EQ(mediaFindQuotedValue(nullptr, "k=", small, sizeof small), 0);
}

TEST(MediaUtil, FindIntegerAfter) {
  int value = 7;
  EXPECT_EQ(mediaFindIntegerAfter("Content-Length: 42\r\n", "Content-Length: ", &value), 1);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(mediaFindIntegerAfter("CSeq: -3", "CSeq: ", &value), 1);
  EXPECT_EQ(value, -3);
  // Set back to 7, so that the last check shows that none of the three failed searches wrote to
  // the result.
  value = 7;
  EXPECT_EQ(mediaFindIntegerAfter("CSeq: x", "CSeq: ", &value), 0);
  EXPECT_EQ(mediaFindIntegerAfter("nothing", "CSeq: ", &value), 0);
  EXPECT_EQ(mediaFindIntegerAfter("n=99999999999", "n=", &value), 0) << "does not fit an int";
  EXPECT_EQ(value, 7);
}

TEST(MediaUtil, CloseSocketAndThreads) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  mediaCloseSocket(&fds[0]);
  EXPECT_EQ(fds[0], -1);
  char byte;
  EXPECT_EQ(read(fds[1], &byte, 1), 0) << "the peer sees the end";
  mediaCloseSocket(&fds[0]);  // already closed: left alone
  EXPECT_EQ(fds[0], -1);
  ::close(fds[1]);

  // Static, because a lambda that converts to a plain function pointer cannot capture a local
  // counter.
  static std::atomic<int> ran{0};
  ran = 0;
  auto routine = [](void*) -> void* {
    ++ran;
    return nullptr;
  };
  EXPECT_EQ(mediaStartThread(routine, nullptr, true), 0);
  EXPECT_EQ(mediaStartThread(nullptr, nullptr, true), -1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ran == 0 && std::chrono::steady_clock::now() < deadline) mediaSleepMs(5);
  EXPECT_EQ(ran, 1);
  const int64_t wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  EXPECT_LE(std::abs(mediaNowMs() - wall), 1000);
  EXPECT_EQ(TZ_MediaLib_Init("ignored"), 0);
}

TEST(MediaFrameWriter, RefusesWhatDoesNotFit) {
  // The payload has room for 10 bytes. The first 8 fit, the next 8 find only 2 free and are
  // refused whole, so byte 32 keeps its fill.
  std::vector<uint8_t> buffer(24 + 10, 0xEE);
  tz::media::MediaFrameWriter frame(buffer);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(frame.append(bytes));
  EXPECT_FALSE(frame.append(bytes)) << "18 bytes in a 10-byte payload";
  EXPECT_EQ(frame.finish(2, 0, 0), -1);
  EXPECT_EQ(buffer[24 + 8], 0xEE) << "nothing written past what fitted";
}

TEST(MediaFrameWriter, AdtsHeaderOfTheStream) {
  struct Case {
    int rate, channels, index;
  };
  // An unlisted rate gets the index of 8000 Hz.
  const Case cases[] = {{44100, 1, 4}, {8000, 1, 11},  {16000, 2, 8},
                        {48000, 2, 3}, {11000, 1, 11}, {7350, 1, 12}};
  for (const auto& c : cases) {
    std::vector<uint8_t> buffer(kMediaFrameBufferSize);
    tz::media::MediaFrameWriter frame(buffer);
    ASSERT_TRUE(tz::media::appendAdtsHeader(frame, c.rate, c.channels, 100));
    // Bits 5 to 2 of the third byte are the rate index. The channel count is split: its top bit
    // ends the third byte, its two low bits begin the fourth. The length includes the header, so
    // 100 + 7 = 107.
    const uint8_t* h = buffer.data() + 24;
    EXPECT_EQ(h[0], 0xFF);
    EXPECT_EQ(h[1], 0xF9);
    EXPECT_EQ(h[2] >> 6, 1) << "AAC LC";
    EXPECT_EQ((h[2] >> 2) & 0xF, c.index) << c.rate;
    EXPECT_EQ(((h[2] & 1) << 2) | (h[3] >> 6), c.channels) << c.rate;
    EXPECT_EQ(camclient::test::adtsFrameLength(h), 107u);
    EXPECT_EQ(h[6], 0xFC);
  }
  std::vector<uint8_t> buffer(kMediaFrameBufferSize);
  tz::media::MediaFrameWriter frame(buffer);
  // 8185 + 7 is 8192, one more than 13 bits can hold.
  EXPECT_FALSE(tz::media::appendAdtsHeader(frame, 8000, 1, 8185))
      << "longer than the 13-bit length holds";
}

TEST(MediaFrameWriter, TimestampOfAPacket) {
  AVPacket packet{};
  const AVRational ticks90k{1, 90000};
  // 270045 ticks at 90 per millisecond are 3000.5 ms, which rounds up to 3001.
  packet.pts = 90000 * 3 + 45;
  packet.dts = 0;
  EXPECT_EQ(tz::media::frameTimestampMs(packet, ticks90k), 3001u) << "pts first, in ms";
  packet.pts = AV_NOPTS_VALUE;
  packet.dts = 900;
  EXPECT_EQ(tz::media::frameTimestampMs(packet, ticks90k), 10u) << "dts without a pts";
  packet.dts = AV_NOPTS_VALUE;
  EXPECT_EQ(tz::media::frameTimestampMs(packet, ticks90k), 0u) << "neither";
  // -2048 / 16000 s is -128 ms; the result is unsigned, so it is held at 0 instead of wrapping to
  // a huge time.
  packet.pts = -2048;
  EXPECT_EQ(tz::media::frameTimestampMs(packet, AVRational{1, 16000}), 0u) << "priming before 0";
}

}  // namespace
