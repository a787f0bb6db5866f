/*
 * Checks the search for the next Annex B start code in a byte range, first on written cases and
 * then on random data against a plain byte-by-byte search. Both searches return the first byte of
 * the code, counting the extra zero of a four-byte code when it lies inside the range, and the end
 * of the range when there is no code.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "sdk/media/H264StartCode.h"

namespace {

// Straightforward search, the reference for the word-at-a-time one.
size_t naiveStartCode(const std::vector<uint8_t>& d, size_t from, size_t to) {
  // Written as q + 2 < to, the bound also holds for ranges shorter than three bytes, where to - 2
  // would wrap.
  for (size_t q = from; q + 2 < to; ++q) {
    // In 9 0 0 0 1 the match is at index 2 and the zero before it moves the result to 1. The q >
    // from test comes first, so nothing before the range is read.
    if (d[q] == 0 && d[q + 1] == 0 && d[q + 2] == 1) return q > from && d[q - 1] == 0 ? q - 1 : q;
  }
  return to;
}

struct StartCodeCase {
  const char* name;
  std::vector<uint8_t> bytes;
  size_t expected;
};

TEST(StartCode, Cases) {
  const StartCodeCase cases[] = {
      {"four-byte code at start", {0, 0, 0, 1, 0x67}, 0},
      {"three-byte code after a byte", {0x12, 0, 0, 1, 0x67}, 1},
      {"no start code", {0x12, 0x34, 0, 0, 2, 0, 0x56}, 7},
      {"empty", {}, 0},
      {"too short", {0, 0}, 2},
      {"code in the last three bytes", {9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 1}, 9},
      {"00 00 00 01 later", {9, 9, 9, 9, 9, 9, 0, 0, 0, 1, 0x65}, 6},
      {"00 00 02 is not a code", {0, 0, 2, 0, 0, 3, 0, 0, 1}, 6},
  };
  for (const auto& c : cases) {
    // Every alignment of the range, since the middle part is read in words.
    for (size_t shift = 0; shift < 4; ++shift) {
      std::vector<uint8_t> buf(shift, 0xAB);
      buf.insert(buf.end(), c.bytes.begin(), c.bytes.end());
      const uint8_t* begin = buf.data() + shift;
      const uint8_t* end = buf.data() + buf.size();
      EXPECT_EQ(findAnnexBStartCode(begin, end) - begin, static_cast<std::ptrdiff_t>(c.expected))
          << c.name << " shift " << shift;
    }
  }
}

TEST(StartCode, ZeroBeforeTheRangeIsNotLookedAt) {
  const std::vector<uint8_t> d = {0, 0, 1, 0x67};
  // Only one zero is left inside the range, so there is no code. Below, two zeros remain and the
  // result is the range start, not the zero before it.
  EXPECT_EQ(findAnnexBStartCode(d.data() + 1, d.data() + d.size()), d.data() + d.size());
  const std::vector<uint8_t> e = {0, 0, 0, 1};
  EXPECT_EQ(findAnnexBStartCode(e.data() + 1, e.data() + e.size()), e.data() + 1);
}

TEST(StartCode, MatchesStraightSearchOnRandomData) {
  std::mt19937 rng(7);
  // Few distinct byte values so that zeros and start codes are common.
  std::uniform_int_distribution<int> value(0, 3);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> d(static_cast<size_t>(rng() % 40) + 8);
    // Draws 0x55 a quarter of the time and otherwise 0 or 1 with equal chance, from a second draw.
    for (auto& b : d) b = static_cast<uint8_t>(value(rng) == 3 ? 0x55 : value(rng) % 2);
    // At least 8 bytes with at most 3 cut from either end keeps from below to.
    const size_t from = rng() % 4;
    const size_t to = d.size() - rng() % 4;
    const uint8_t* got = findAnnexBStartCode(d.data() + from, d.data() + to);
    ASSERT_EQ(static_cast<size_t>(got - d.data()), naiveStartCode(d, from, to))
        << "round " << round;
  }
}

}  // namespace
