/*
 * Checks a bit reader that walks through a byte array from the most significant bit, with its
 * length given in bits. Reads either throw an error code or, in the try variants, return -1, and
 * in both forms a failed read leaves the position alone. Bookmarks save and restore that position.
 * The plain functions at the end wrap the same reader for callers that cannot catch, turning
 * errors and null handles into 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sdk/media/CBitstream.h"

namespace {

// Turns the thrown code into a value that can be compared. The ADD_FAILURE is essential: the
// fallback return is itself a real error code, so a test expecting BITSTREAM_TOO_MANY_BITS would
// otherwise pass when nothing was thrown.
BitstreamErr_t errorOf(CBitstream& r, uint32_t bits) {
  try {
    r.getBits(bits);
  } catch (BitstreamErr_t e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << bits << " bits";
  return BITSTREAM_TOO_MANY_BITS;
}

// 0xA5 0x3C is 1010 0101 0011 1100. One bit gives 1, three give 010 = 2, and the next eight
// straddle both bytes. After 24 of the 40 bits, 16 remain.
TEST(Bitstream, ReadsMsbFirstAcrossBytes) {
  const uint8_t data[] = {0xA5, 0x3C, 0xF0, 0x0F, 0x81};
  CBitstream r(data, sizeof data * 8);
  EXPECT_EQ(r.getBits(1), 1u);
  EXPECT_EQ(r.getBits(3), 0x2u);
  EXPECT_EQ(r.getBits(8), 0x53u);  // 0101 0011
  EXPECT_EQ(r.getBits(12), 0xCF0u);
  EXPECT_EQ(r.bitsRemaining(), 16u);
  EXPECT_EQ(r.getBits(16), 0x0F81u);
  EXPECT_EQ(r.bitsRemaining(), 0u);
}

TEST(Bitstream, ThirtyTwoBitsAtOnce) {
  const uint8_t data[] = {0xFF, 0x12, 0x34, 0x56, 0x78};
  CBitstream r(data, sizeof data * 8);
  EXPECT_EQ(r.getBits(4), 0xFu);
  // Starting 4 bits in, a 32-bit read touches five bytes: the low half of 0xFF, three whole bytes
  // and the high half of 0x78.
  EXPECT_EQ(r.getBits(32), 0xF1234567u);
  EXPECT_EQ(r.getBits(4), 0x8u);
}

TEST(Bitstream, Errors) {
  const uint8_t one = 0x80;
  CBitstream r(&one, 8);
  // 33 bits exceed both the limit of 32 and the 8 bits available; the limit per read is reported
  // first.
  EXPECT_EQ(errorOf(r, 33), BITSTREAM_TOO_MANY_BITS);
  EXPECT_EQ(errorOf(r, 9), BITSTREAM_PAST_END);
  // A failed read leaves the position where it was.
  EXPECT_EQ(r.bitsRemaining(), 8u);
  EXPECT_EQ(r.getBits(0), 0u);
  EXPECT_EQ(r.bitsRemaining(), 8u);
  // The 99 marks the output as untouched: failed try calls must not write to it.
  uint32_t v = 99;
  EXPECT_EQ(r.tryGetBits(9, v), -1);
  EXPECT_EQ(r.tryGetBits(33, v), -1);
  EXPECT_EQ(r.tryPeekBits(9, v), -1);
  EXPECT_EQ(v, 99u);
  EXPECT_EQ(r.tryGetBits(8, v), 0);
  EXPECT_EQ(v, 0x80u);
  EXPECT_EQ(errorOf(r, 1), BITSTREAM_PAST_END);
}

// After three bits of 0x5A the rest is 11010, and the top of 0xC3 adds 110, which makes 1101 0110
// = 0xD6.
TEST(Bitstream, PeekDoesNotMove) {
  const uint8_t data[] = {0x5A, 0xC3};
  CBitstream r(data, 16);
  r.getBits(3);
  EXPECT_EQ(r.peekBits(8), 0xD6u);
  EXPECT_EQ(r.peekBits(8), 0xD6u);
  uint32_t v = 0;
  EXPECT_EQ(r.tryPeekBits(8, v), 0);
  EXPECT_EQ(v, 0xD6u);
  EXPECT_EQ(r.getBits(8), 0xD6u);
  EXPECT_EQ(r.bitsRemaining(), 5u);
}

// bookmark(true) saves the position and bookmark(false) returns to it, here to bit 4 with 20 bits
// left. Restoring uses the bookmark up, so the second restore stays at bit 12.
TEST(Bitstream, BookmarkRestoresAndSurvivesAPeek) {
  const uint8_t data[] = {0x12, 0x34, 0x56};
  CBitstream r(data, 24);
  r.getBits(4);
  r.bookmark(true);
  r.getBits(12);
  r.peekBits(4);  // a peek must not replace the caller's bookmark
  r.bookmark(false);
  EXPECT_EQ(r.bitsRemaining(), 20u);
  EXPECT_EQ(r.getBits(8), 0x23u);
  // Restoring again without a new bookmark changes nothing.
  r.bookmark(false);
  EXPECT_EQ(r.bitsRemaining(), 12u);
}

// On a byte boundary only a 0x7F byte is skipped; any other byte stays to be read.
TEST(Bitstream, ByteAlign) {
  const uint8_t data[] = {0xFF, 0x7F, 0x42, 0x7E};
  CBitstream r(data, 32);
  r.getBits(3);
  r.byteAlign();  // skips the rest of 0xFF
  EXPECT_EQ(r.bitsRemaining(), 24u);
  r.byteAlign();  // on a boundary: 0x7F is skipped
  EXPECT_EQ(r.bitsRemaining(), 16u);
  r.byteAlign();  // 0x42 is not 0x7F
  EXPECT_EQ(r.getBits(8), 0x42u);
}

// The length counts bits, so the low four bits of the second byte are out of reach even though
// they are in memory.
TEST(Bitstream, LengthNotAWholeNumberOfBytes) {
  const uint8_t data[] = {0xAB, 0xC0};
  CBitstream r(data, 12);  // 1010 1011 1100
  EXPECT_EQ(r.getBits(6), 0x2Au);
  EXPECT_EQ(r.getBits(6), 0x3Cu);
  EXPECT_EQ(errorOf(r, 1), BITSTREAM_PAST_END);
  CBitstream s(data, 12);
  EXPECT_EQ(s.getBits(12), 0xABCu);
}

TEST(Bitstream, InitStartsOver) {
  const uint8_t a[] = {0xF0};
  const uint8_t b[] = {0x0F};
  CBitstream r(a, 8);
  r.getBits(2);
  r.bookmark(true);
  r.init(b, 8);
  r.bookmark(false);  // the bookmark went with the old data
  EXPECT_EQ(r.getBits(8), 0x0Fu);
}

// A 0 can be a real value or an error, so a caller has to consult the remaining bits to tell them
// apart. 0xC5 is 1100 0101: after 11, the reads of 40 and 7 bits fail without moving, and the last
// six bits, 000101, give 5.
TEST(BitReaderWrapper, ErrorsReadAsZero) {
  EXPECT_EQ(bitReaderGetBits(nullptr, 4), 0u);
  EXPECT_EQ(bitReaderBitsRemaining(nullptr), 0u);
  EXPECT_EQ(bitReaderPeekBits(nullptr, 4), 0u);
  EXPECT_EQ(createBitReader(nullptr, 8), nullptr);
  const uint8_t data[] = {0xC5};
  CBitstream* r = createBitReader(data, 8);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(bitReaderPeekBits(r, 2), 3u);
  EXPECT_EQ(bitReaderGetBits(r, 2), 3u);
  EXPECT_EQ(bitReaderGetBits(r, 40), 0u);
  EXPECT_EQ(bitReaderGetBits(r, 7), 0u);
  EXPECT_EQ(bitReaderBitsRemaining(r), 6u);
  EXPECT_EQ(bitReaderGetBits(r, 6), 5u);
  deleteBitReader(r);
  deleteBitReader(nullptr);
}

}  // namespace
