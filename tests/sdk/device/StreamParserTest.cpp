// Splitting a channel-0 stream into messages, A/V frames and blocks.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/device/StreamFrames.h"
#include "sdk/device/DeviceCipher.h"

namespace {

using namespace devicetest;
using tz::device::StreamRules;

// With headsOnly set, bytes that do not start a message or A/V head are garbage to be skipped.
// Without it the parser takes them for the 4-byte head of a block.
StreamRules signedRules() {
  StreamRules r;
  r.headsOnly = true;
  return r;
}

// The first byte must not be 0, because the parser treats such a key as no key at all.
const Bytes kKey = {'s', 'e', 'c', 'r', 'e', 't', '-', 'k', 'e', 'y'};

// Works on a copy, since rc4Payload changes its buffer in place. Each call begins with a new
// state, so the ciphertext of one payload does not depend on the payloads encrypted before it.
Bytes rc4(const Bytes& plain) {
  Bytes out = plain;
  tz::device::Rc4State state{};
  tz::device::rc4Payload(state, tz::device::CipherDirection::Send, kKey, out);
  return out;
}

// A message head is 48 bytes. With 47 held nothing may be delivered, and the 48th byte completes a
// message that has no payload.
TEST(StreamParser, WaitsForTheWholeHeadAndPayload) {
  StreamHarness h{StreamRules{}};
  const Bytes empty = messageFrame(300, {});
  h.feed(empty.data(), 47);
  EXPECT_TRUE(h.sink.got.empty());
  EXPECT_EQ(h.held(), 47);
  h.feed(empty.data() + 47, 1);
  ASSERT_EQ(h.sink.got.size(), 1u);
  EXPECT_EQ(h.sink.got[0], (Delivery{Delivery::Message, 300, {}, ""}));
  EXPECT_EQ(h.held(), 0);

  // The frame is 48 + 100 = 148 bytes. The first 120 hold the whole head but only 72 payload
  // bytes, so the message has to wait for the last 28.
  const Bytes hundred = messageFrame(301, patternBytes(100, 1));
  h.feed(hundred.data(), 120);
  EXPECT_EQ(h.sink.got.size(), 1u);
  h.feed(hundred.data() + 120, 28);
  ASSERT_EQ(h.sink.got.size(), 2u);
  EXPECT_EQ(h.sink.got[1].bytes, patternBytes(100, 1));
  EXPECT_EQ(h.held(), 0);
}

// The third frame is 48 + 60 = 108 bytes, of which 50 arrive. Both complete frames before it go
// out in the same read, and exactly those 50 bytes stay, now at the start of the buffer, where the
// next read can continue them.
TEST(StreamParser, SeveralFramesInOneReadAndTheRestMovedToTheFront) {
  StreamHarness h{StreamRules{}};
  Bytes stream = messageFrame(400, patternBytes(10, 2));
  append(stream, avFrame(2, patternBytes(30, 3)));
  const Bytes third = messageFrame(401, patternBytes(60, 4));
  append(stream, Bytes(third.begin(), third.begin() + 50));
  h.feed(stream);
  ASSERT_EQ(h.sink.got.size(), 2u);
  EXPECT_EQ(h.sink.got[0].type, 400u);
  EXPECT_EQ(h.sink.got[1].kind, Delivery::Av);
  EXPECT_EQ(h.heldBytes(), Bytes(third.begin(), third.begin() + 50));
}

// The printed nFound is the offset of the next head, 10 here, and equals the bytes dropped. An A/V
// delivery carries the whole frame with its head, whereas a message delivery carries the payload
// alone.
TEST(StreamParser, SignedStreamSkipsGarbageUpToTheNextHead) {
  StreamHarness h{signedRules()};
  Bytes stream = patternBytes(10, 0x80);
  const Bytes frame = avFrame(2, patternBytes(64, 5));
  append(stream, frame);
  testing::internal::CaptureStdout();
  h.feed(stream);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("must find HEAD of MSG_HEAD or AV_HEAD, nFound=10\n"), std::string::npos);
  ASSERT_EQ(h.sink.got.size(), 1u);
  EXPECT_EQ(h.sink.got[0].bytes, frame);
  EXPECT_EQ(h.stats.bytesDropped, 10u);
}

// With no head in sight nFound is 0 and all 100 bytes go at once. Nothing is held back, because
// the end of this garbage does not look like the start of a head.
TEST(StreamParser, SignedStreamDropsGarbageWithoutAnyHead) {
  StreamHarness h{signedRules()};
  testing::internal::CaptureStdout();
  h.feed(patternBytes(100, 0x90));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("nFound=0\n"), std::string::npos);
  EXPECT_TRUE(h.sink.got.empty());
  EXPECT_EQ(h.held(), 0);
  EXPECT_EQ(h.stats.bytesDropped, 100u);
}

// A long run of garbage whose last bytes are the start of a head: those
// bytes are kept for the rest of the head to complete.
TEST(StreamParser, HeadSplitAfterGarbageIsNotLost) {
  // The tag at the front of a head is four characters long, so 1 to 3 bytes are all the ways to
  // cut it. The 80 bytes of garbage make the parser act before the rest arrives, and bytesDropped
  // must stay at 80: the kept tag bytes do not count as garbage.
  for (size_t split : {size_t{1}, size_t{2}, size_t{3}}) {
    SCOPED_TRACE(split);
    StreamHarness h{signedRules()};
    const Bytes frame = messageFrame(510, patternBytes(20, 1));
    Bytes first = patternBytes(80, 0x90);
    first.insert(first.end(), frame.begin(), frame.begin() + static_cast<long>(split));
    testing::internal::CaptureStdout();
    h.feed(first);
    h.feed(Bytes(frame.begin() + static_cast<long>(split), frame.end()));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(h.sink.got.size(), 1u);
    EXPECT_EQ(h.sink.got[0].type, 510u);
    EXPECT_EQ(h.stats.bytesDropped, 80u);
  }
}

// Only the fourth tag character is wrong, so the size field of the first frame still looks
// plausible. The parser must not skip by that size or deliver the frame; it searches on and finds
// the good head 56 bytes into the stream.
TEST(StreamParser, UnknownHeadVariantDoesNotSwallowTheFrameBehindIt) {
  StreamHarness h{signedRules()};
  Bytes stream = messageFrame(500, patternBytes(8, 1));
  stream[3] = '7';  // "QM07": not a head of ours
  const Bytes good = messageFrame(501, patternBytes(8, 2));
  append(stream, good);
  testing::internal::CaptureStdout();
  h.feed(stream);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(h.sink.got.size(), 1u);
  EXPECT_EQ(h.sink.got[0].type, 501u);
}

// The block is 4 bytes of head and 10 of data, 14 in all, and so stays below the 48 bytes the
// parser waits for. The 88 bytes of the message that follows release it, and the block is
// delivered first.
TEST(StreamParser, UnsignedStreamReadsOtherBytesAsBlocks) {
  StreamHarness h{StreamRules{}};
  const Bytes b = block(31, patternBytes(10, 6));
  h.feed(b);
  EXPECT_TRUE(h.sink.got.empty()) << "a block is parsed only once 48 bytes are held";
  const Bytes next = messageFrame(600, patternBytes(40, 7));
  h.feed(next);
  ASSERT_EQ(h.sink.got.size(), 2u);
  EXPECT_EQ(h.sink.got[0], (Delivery{Delivery::Block, 31, patternBytes(10, 6), ""}));
  EXPECT_EQ(h.sink.got[1].type, 600u);
}

// Heads whose size can never be completed in the stream buffer are dropped
// and the stream picks up at the next head, instead of waiting forever.
TEST(StreamParser, HeadsThatCanNeverCompleteAreRejected) {
  // Each bad frame is a valid one with just its size field overwritten, so the size is the only
  // reason to refuse it. That field lies at byte 12 of an A/V head and at byte 8 of a message
  // head.
  struct Case {
    const char* name;
    Bytes bad;
    StreamRules rules;
  };
  Bytes negativeAv = avFrame(2, patternBytes(8, 1));
  const int32_t negative = -5;
  std::memcpy(negativeAv.data() + 12, &negative, 4);
  Bytes hugeAv = avFrame(2, patternBytes(8, 1));
  // Together with the 48-byte head this makes MAX_AV_BUF + 1 bytes, one more than MAX_AV_BUF, so
  // it tests the exact limit.
  const int32_t huge = MAX_AV_BUF - 47;
  std::memcpy(hugeAv.data() + 12, &huge, 4);
  Bytes hugeMessage = messageFrame(700, patternBytes(8, 1));
  // Adding the 48-byte head in 32 bits would wrap: 0xFFFFFFF0 + 0x30 gives 0x20, a frame of 32
  // bytes that seems to fit. The limit check must not be fooled by this.
  const uint32_t hugeSize = 0xFFFFFFF0u;
  std::memcpy(hugeMessage.data() + 8, &hugeSize, 4);
  Bytes hugeBlock = block(1, patternBytes(8, 1));
  const APPT_HEAD hugeHead = makeApptHead(APPT_MAX_BLOCK, 1);
  std::memcpy(hugeBlock.data(), &hugeHead, 4);
  const Case cases[] = {
      {"negative A/V size", negativeAv, signedRules()},
      {"A/V size beyond the buffer", hugeAv, signedRules()},
      {"message size beyond the buffer", hugeMessage, StreamRules{}},
      {"block length beyond the buffer", hugeBlock, StreamRules{}},
  };
  // The head is rejected exactly once; the remains of the bad frame are skipped without being
  // counted again. In the unsigned cases too they are not read as blocks, since the good frame is
  // the only delivery.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamHarness h{c.rules};
    Bytes stream = c.bad;
    const Bytes good = avFrame(2, patternBytes(100, 9));
    append(stream, good);
    testing::internal::CaptureStdout();
    h.feed(stream);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(h.stats.headsRejected, 1u);
    ASSERT_EQ(h.sink.got.size(), 1u);
    EXPECT_EQ(h.sink.got[0].bytes, good);
    EXPECT_EQ(h.held(), 0);
  }
}

// The 22 characters of the first ID come out as the first 18, A to R. The short ID afterwards
// shows that nothing of the longer one before it is left behind.
TEST(StreamParser, SubDeviceIdIsAlwaysTerminated) {
  StreamHarness h{StreamRules{}};
  h.feed(messageFrame(800, {}, "ABCDEFGHIJKLMNOPQRSTUV", 3));
  h.feed(messageFrame(801, {}, "cam-2", 1));
  ASSERT_EQ(h.sink.got.size(), 2u);
  EXPECT_TRUE(h.sink.subDevIdTerminated);
  EXPECT_EQ(h.sink.got[0].subDevId, "ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(h.sink.got[1].subDevId, "cam-2");
}

// One parser takes three frames in turn, each with its own rule: a message encrypted throughout, a
// status message in plain bytes, and video encrypted only at the start. Each must come out as the
// original bytes.
TEST(StreamParser, DecryptsWholeMessagesButOnlyTheStartOfAvData) {
  StreamRules rules;
  rules.headsOnly = true;
  rules.decryptMessages = true;
  rules.decryptAv = true;
  rules.key = kKey;
  StreamHarness h{rules};

  // A message much longer than the 2048-byte encryption scratch.
  const Bytes longPlain = patternBytes(6000, 11);
  h.feed(messageFrame(900, rc4(longPlain)));
  // A status message is never decrypted.
  const Bytes status = patternBytes(56, 12);
  // Sent in plain bytes although decryptMessages is on. If the parser ran the cipher over it, the
  // payload would arrive scrambled.
  h.feed(messageFrame(E_MSG_CONN_STATUS, status));
  // 5000 bytes of video: the first 2048 travel encrypted.
  const Bytes video = patternBytes(5000, 13);
  // Only the first 2048 bytes pass through the cipher; the other 2952 are appended as they are.
  // Decrypting more than the start would corrupt the tail.
  Bytes sent = rc4(Bytes(video.begin(), video.begin() + 2048));
  sent.insert(sent.end(), video.begin() + 2048, video.end());
  h.feed(avFrame(2, sent));

  ASSERT_EQ(h.sink.got.size(), 3u);
  EXPECT_EQ(h.sink.got[0].bytes, longPlain);
  EXPECT_EQ(h.sink.got[1].bytes, status);
  // The first 48 bytes of an A/V delivery are its head, so the comparison with the video data
  // starts behind them.
  EXPECT_EQ(Bytes(h.sink.got[2].bytes.begin() + 48, h.sink.got[2].bytes.end()), video);
}

// There are two ways to have no key: one that was never set, and one that has three bytes but
// begins with 0. Both leave the payload untouched even though decryption is switched on.
TEST(StreamParser, EncryptionWithoutKeyTakesPayloadsAsPlain) {
  StreamRules rules;
  rules.decryptMessages = rules.decryptAv = true;
  StreamHarness h{rules};
  h.feed(messageFrame(901, patternBytes(20, 1)));
  const Bytes keyless = {0, 1, 2};  // a key whose first byte is 0 counts as none
  rules.key = keyless;
  StreamHarness h2{rules};
  h2.feed(avFrame(2, patternBytes(20, 2)));
  ASSERT_EQ(h.sink.got.size(), 1u);
  EXPECT_EQ(h.sink.got[0].bytes, patternBytes(20, 1));
  ASSERT_EQ(h2.sink.got.size(), 1u);
  EXPECT_EQ(Bytes(h2.sink.got[0].bytes.begin() + 48, h2.sink.got[0].bytes.end()),
            patternBytes(20, 2));
}

// A frame that the sink refuses is not consumed: all 52 bytes, head and payload, are still held
// after the feed.
TEST(StreamParser, StopsWhenTheSinkSaysSo) {
  StreamHarness h{StreamRules{}};
  h.sink.keepGoing = false;
  const Bytes frame = messageFrame(1000, patternBytes(4, 1));
  h.feed(frame);
  EXPECT_TRUE(h.sink.got.empty());
  EXPECT_EQ(h.heldBytes(), frame);
}

// The same stream cut into pieces of every size gives the same deliveries,
// in the same order, as when it arrives at once.
TEST(StreamParser, PiecesOfEverySizeGiveTheSameFrames) {
  // Blocks and garbage exclude each other. A heads-only stream would skip blocks as garbage, and
  // an unsigned stream would read garbage as block heads, so each case gets just the kind that its
  // rules can handle.
  struct Case {
    const char* name;
    StreamRules rules;
    bool withBlocks;
  };
  for (const Case& c : {Case{"signed", signedRules(), false}, Case{"unsigned", {}, true}}) {
    SCOPED_TRACE(c.name);
    Bytes stream;
    std::vector<Delivery> expected;
    // The sizes grow with i to cover the edges: message payloads run from 0 to 185 bytes, A/V data
    // from 100 to 1155 and block data from 0 to 25. Round 0 therefore has an empty message and an
    // empty block.
    for (int i = 0; i < 6; ++i) {
      const Bytes payload = patternBytes(static_cast<size_t>(i * 37), static_cast<uint8_t>(i));
      append(stream,
             messageFrame(static_cast<uint16_t>(1100 + i), payload, i % 2 ? "sub" : nullptr));
      expected.push_back(
          {Delivery::Message, static_cast<uint32_t>(1100 + i), payload, i % 2 ? "sub" : ""});
      const Bytes frame = avFrame(259, patternBytes(static_cast<size_t>(100 + i * 211), 40));
      append(stream, frame);
      expected.push_back({Delivery::Av, 259, frame, ""});
      if (c.withBlocks) {
        const Bytes data = patternBytes(static_cast<size_t>(i * 5), 60);
        append(stream, block(static_cast<uint8_t>(i), data));
        expected.push_back({Delivery::Block, static_cast<uint32_t>(i), data, ""});
      } else {
        // Garbage between frames, once long enough to be skipped on its own.
        append(stream, patternBytes(static_cast<size_t>(i == 3 ? 70 : i * 3), 0xA0));
      }
    }
    // A final frame so that every block is followed by 48 more bytes.
    const Bytes last = messageFrame(1200, patternBytes(48, 3));
    append(stream, last);
    expected.push_back({Delivery::Message, 1200, patternBytes(48, 3), ""});

    testing::internal::CaptureStdout();
    StreamHarness h{c.rules};
    // Runs from single bytes up to the whole stream in one feed, so every head and payload gets
    // cut at every position. The reset before each run keeps deliveries of the previous size out
    // of the comparison.
    for (size_t piece = 1; piece <= stream.size(); ++piece) {
      h.reset();
      h.feedInPieces(stream, piece);
      ASSERT_EQ(h.sink.got, expected) << "pieces of " << piece;
      ASSERT_EQ(h.held(), 0) << "pieces of " << piece;
    }
    testing::internal::GetCapturedStdout();
  }
}

}  // namespace
