// The library's byte scrambler and letter-pair decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sdk/pppp/PPPP_Scrambler.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& v : b) {
    v = static_cast<unsigned char>(gen());
  }
  return b;
}

Bytes scramble(const Bytes& plain, const char* key) {
  Bytes out(plain.size() + 4);
  const int n = PPPP_Scramble(plain.data(), static_cast<int>(plain.size()), out.data(),
                              static_cast<int>(out.size()), key);
  EXPECT_EQ(n, static_cast<int>(plain.size()) + 4);
  return out;
}

// Unscrambles into a buffer of exactly the plain size; nothing on failure.
std::optional<Bytes> unscramble(const Bytes& data, const char* key) {
  Bytes out(data.size() >= 4 ? data.size() - 4 : 0);
  const int n = PPPP_Unscramble(data.data(), static_cast<int>(data.size()), out.data(),
                                static_cast<int>(out.size()), key);
  if (n < 0) {
    EXPECT_EQ(n, -1);
    return std::nullopt;
  }
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return out;
}

// Scrambled forms pinned so that a change of the tables, the start state, the
// check value or the step (which would break every deployed peer) is caught.
TEST(Scrambler, KnownVectors) {
  EXPECT_EQ(scramble(bytesOf("camera"), nullptr),
            (Bytes{0x53, 0xF8, 0x4D, 0xAD, 0x40, 0x01, 0xFC, 0xF9, 0xB2, 0x7B}));
  EXPECT_EQ(scramble(bytesOf("camera"), "relay"),
            (Bytes{0x32, 0xDD, 0x3A, 0x7E, 0x5E, 0x16, 0x7A, 0xA4, 0x79, 0xCF}));
  EXPECT_EQ(scramble({}, nullptr), (Bytes{0x95, 0xB7, 0xE6, 0xA5}));

  unsigned char state[4] = {0x4B, 0x2D, 0x6F, 0x39};
  PPPP_ScrambleStep(0x00, state);
  EXPECT_EQ(Bytes(state, state + 4), (Bytes{0x2B, 0xE1, 0x23, 0x86}));
  unsigned char other[4] = {0x03, 0x7E, 0xFF, 0x91};
  PPPP_ScrambleStep(0xC8, other);
  EXPECT_EQ(Bytes(other, other + 4), (Bytes{0x24, 0xEE, 0xA7, 0xB8}));
}

TEST(Scrambler, RoundTripsAnyDataUnderTheSameKey) {
  const char* keys[] = {nullptr, "", "k", "relay-key",
                        "a much longer key text of many bytes \xff\x01"};
  std::uint32_t seed = 1;
  for (const char* key : keys) {
    for (const std::size_t length : {0u, 1u, 3u, 4u, 16u, 20u, 255u, 1280u}) {
      SCOPED_TRACE(std::string("key ") + (key ? key : "(null)") + ", length " +
                   std::to_string(length));
      const Bytes plain = randomBytes(length, seed++);
      const Bytes scrambled = scramble(plain, key);
      if (length >= 4) {
        EXPECT_NE(Bytes(scrambled.begin(), scrambled.end() - 4), plain);
      }
      EXPECT_EQ(unscramble(scrambled, key), plain);
    }
  }
  // No key and an empty key start from the same state.
  EXPECT_EQ(scramble(bytesOf("same"), nullptr), scramble(bytesOf("same"), ""));
  // The keyed read of the relay service is the unkeyed form.
  const Bytes scrambled = scramble(bytesOf("login answer"), nullptr);
  Bytes out(scrambled.size() - 4);
  EXPECT_EQ(PPPP_UnscrambleWithKey(scrambled.data(), static_cast<int>(scrambled.size()), out.data(),
                                   static_cast<int>(out.size())),
            static_cast<int>(out.size()));
  EXPECT_EQ(out, bytesOf("login answer"));
}

TEST(Scrambler, AnotherKeyDoesNotCheck) {
  const Bytes plain = bytesOf("a relay address record");
  const char* keys[] = {nullptr, "relay", "relaz", "other"};
  for (const char* writer : keys) {
    for (const char* reader : keys) {
      if (writer == reader) {
        continue;
      }
      SCOPED_TRACE(std::string(writer ? writer : "(null)") + " read as " +
                   (reader ? reader : "(null)"));
      EXPECT_EQ(unscramble(scramble(plain, writer), reader), std::nullopt);
    }
  }
}

TEST(Scrambler, ChangedByteIsRejectedOrChangesTheData) {
  const Bytes plain = randomBytes(20, 77);  // the size of a relay login answer's payload
  const Bytes scrambled = scramble(plain, nullptr);
  int rejected = 0;
  int changes = 0;
  for (std::size_t i = 0; i < scrambled.size(); ++i) {
    for (int delta = 1; delta < 256; ++delta) {
      Bytes damaged = scrambled;
      damaged[i] ^= static_cast<unsigned char>(delta);
      const auto result = unscramble(damaged, nullptr);
      ++changes;
      if (!result) {
        ++rejected;
        continue;
      }
      // Never silently the same data: the changed byte itself reads differently.
      ASSERT_LT(i, plain.size()) << "damaged trailer byte " << i << " passed the check";
      EXPECT_NE((*result)[i], plain[i]);
    }
  }
  // The four-byte trailer catches nearly every change of one byte.
  EXPECT_GT(rejected, changes * 9 / 10) << rejected << " of " << changes;
}

TEST(Scrambler, SizesAndBadArguments) {
  const Bytes plain = bytesOf("12345678");
  Bytes out(64, 0xEE);
  EXPECT_EQ(PPPP_Scramble(plain.data(), 8, out.data(), 11, nullptr), -1);
  EXPECT_EQ(PPPP_Scramble(plain.data(), 8, out.data(), 12, nullptr), 12);
  EXPECT_EQ(PPPP_Scramble(plain.data(), -1, out.data(), 64, nullptr), -1);
  EXPECT_EQ(PPPP_Scramble(nullptr, 8, out.data(), 64, nullptr), -1);
  EXPECT_EQ(PPPP_Scramble(plain.data(), 0x7FFFFFFF, out.data(), 0x7FFFFFFF, nullptr), -1);

  const Bytes scrambled = scramble(plain, nullptr);
  Bytes result(8, 0xEE);
  EXPECT_EQ(PPPP_Unscramble(scrambled.data(), 12, result.data(), 7, nullptr), -1);
  EXPECT_EQ(result, Bytes(8, 0xEE)) << "output written although the call failed";
  for (const int shortLength : {-1, 0, 1, 3}) {
    EXPECT_EQ(PPPP_Unscramble(scrambled.data(), shortLength, result.data(), 8, nullptr), -1);
  }
  EXPECT_EQ(PPPP_Unscramble(nullptr, 12, result.data(), 8, nullptr), -1);
  Bytes damaged = scrambled;
  damaged.back() ^= 1;
  EXPECT_EQ(PPPP_Unscramble(damaged.data(), 12, result.data(), 8, nullptr), -1);
  EXPECT_EQ(result, Bytes(8, 0xEE)) << "output written although the check failed";
  EXPECT_EQ(PPPP_Unscramble(scrambled.data(), 12, result.data(), 8, nullptr), 8);
  EXPECT_EQ(result, plain);
}

TEST(Scrambler, WorksInPlace) {
  const Bytes plain = randomBytes(40, 5);
  Bytes buffer = plain;
  buffer.resize(44);
  ASSERT_EQ(PPPP_Scramble(buffer.data(), 40, buffer.data(), 44, "k"), 44);
  EXPECT_EQ(buffer, scramble(plain, "k"));
  ASSERT_EQ(PPPP_Unscramble(buffer.data(), 44, buffer.data(), 44, "k"), 40);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 40), plain);
}

TEST(Scrambler, StepNeverYieldsAZeroStateByte) {
  // Every state byte is later a divisor; from any non-zero state and any
  // input byte the next state must be non-zero again.
  std::mt19937 gen(9);
  for (int round = 0; round < 2000; ++round) {
    unsigned char start[4];
    for (auto& b : start) {
      b = static_cast<unsigned char>(1 + gen() % 255);
    }
    for (int x = 0; x < 256; ++x) {
      unsigned char state[4];
      std::memcpy(state, start, 4);
      PPPP_ScrambleStep(static_cast<unsigned char>(x), state);
      for (const unsigned char b : state) {
        ASSERT_NE(b, 0) << "input " << x;
      }
    }
  }
  // A zero byte handed in by a caller does not trap.
  unsigned char zero[4] = {0, 0, 0, 0};
  PPPP_ScrambleStep(0x41, zero);
  for (const unsigned char b : zero) {
    EXPECT_NE(b, 0);
  }
}

TEST(DecodeString, KnownVectorAndPairArithmetic) {
  unsigned char out[16] = {};
  EXPECT_EQ(PPPP_DecodeString("ABCDEFGHIJKLMNOP", out, sizeof out), 0);
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x93, 0x2E, 0xC2, 0x1F, 0xC0, 0x28, 0x5D, 0x4A}));
  EXPECT_EQ(out[8], 0) << "wrote past the last pair";

  // Changing pair i by d changes byte i by d, and each later byte through
  // the running value that covers every byte before it.
  unsigned char changed[16] = {};
  EXPECT_EQ(PPPP_DecodeString("ABCDEFGHIJKLMNOB", changed, sizeof changed), 0);  // 0xEF -> 0xE1
  EXPECT_EQ(Bytes(changed, changed + 7), Bytes(out, out + 7));
  EXPECT_EQ(changed[7] ^ out[7], 0xEF ^ 0xE1);
  unsigned char earlier[16] = {};
  EXPECT_EQ(PPPP_DecodeString("BBCDEFGHIJKLMNOP", earlier, sizeof earlier), 0);  // 0x01 -> 0x11
  EXPECT_EQ(earlier[0] ^ out[0], 0x10);
  EXPECT_EQ(earlier[1] ^ out[1], 0x10);  // running value now differs by 0x10
  EXPECT_EQ(earlier[2], out[2]);         // ...and by 0x10 ^ 0x10 again
}

TEST(DecodeString, StopsAtTheOutputSizeAndIgnoresAHalfPair) {
  unsigned char out[8];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(PPPP_DecodeString("AAAAAAAA", out, 4), -1);  // four pairs, room for three
  EXPECT_EQ(out[3], 0xEE);
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(PPPP_DecodeString("AAAAAA", out, 4), 0);
  EXPECT_EQ(out[3], 0xEE);
  EXPECT_EQ(PPPP_DecodeString("AAAAAAB", out, 4), 0);  // the lone "B" is not a pair
  EXPECT_EQ(PPPP_DecodeString("", out, 1), 0);
  EXPECT_EQ(PPPP_DecodeString("AA", out, 0), -1);
  EXPECT_EQ(PPPP_DecodeString(nullptr, out, 8), -1);
  EXPECT_EQ(PPPP_DecodeString("AA", nullptr, 8), -1);
}

}  // namespace
