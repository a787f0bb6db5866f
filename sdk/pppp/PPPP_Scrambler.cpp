#include "sdk/pppp/PPPP_Scrambler.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The scrambler's constants. Every peer that exchanges scrambled data uses
// these same values, so they must never change once deployed.
//
// Step table: 64 distinct non-zero bytes (no powers of two, which would make
// "x mod s" depend only on low bits already used for the column), so a state
// byte can never become 0 and the step never divides by zero.
constexpr std::array<std::uint8_t, 64> kStepTable = {
    0x03, 0x6C, 0x2E, 0x6F, 0xA5, 0xF9, 0x24, 0xCA, 0x9F, 0xEE, 0x09, 0xA7, 0x8D, 0x12, 0x23, 0xB2,
    0xB6, 0xDC, 0xAD, 0x33, 0xC5, 0x18, 0xB8, 0x62, 0xA6, 0xD5, 0x4B, 0x7D, 0xC7, 0x86, 0xA2, 0xE4,
    0x1B, 0xBE, 0x6E, 0xFB, 0x89, 0x41, 0x3F, 0x15, 0xBB, 0x14, 0x49, 0x3A, 0x88, 0xB0, 0x2B, 0x5D,
    0x0B, 0xC4, 0x39, 0x7F, 0xDA, 0x45, 0xCD, 0x58, 0xE8, 0xE1, 0x1D, 0xAA, 0x1A, 0x47, 0x83, 0x7E};

// State at the start of every scramble and unscramble (all non-zero).
constexpr std::array<std::uint8_t, 4> kStartState = {0x4B, 0x2D, 0x6F, 0x39};

// Value of each of the four trailer bytes before scrambling.
constexpr std::uint8_t kCheckValue = 0xA5;

// Letter-pair decoder: key bytes cycled over the output, and the start of the
// running value.
constexpr std::array<std::uint8_t, 54> kDecodeKeyTable = {
    0xCE, 0xC2, 0x66, 0x5B, 0x75, 0x7F, 0x44, 0x2C, 0x80, 0xC4, 0x2D, 0xFA, 0x66, 0xD7,
    0x6E, 0xBF, 0xC6, 0x6C, 0x4D, 0xEC, 0x5B, 0xAD, 0x2A, 0x2C, 0xF0, 0xA1, 0xCE, 0x15,
    0x89, 0x03, 0xD9, 0x68, 0xB9, 0x29, 0xEC, 0x65, 0xEC, 0x1A, 0xB7, 0x42, 0x6E, 0x52,
    0xE2, 0x5A, 0x5A, 0x12, 0x38, 0x0B, 0x57, 0xF2, 0xD6, 0x29, 0xD9, 0x2C};
constexpr std::uint8_t kDecodeStartByte = 0x5C;

// The library's scramble key. Nothing in this library sets one.
constexpr const char* kLibraryScrambleKey = nullptr;

// "x mod s" on bytes. A zero divisor can only come from a caller handing
// PPPP_ScrambleStep a bad state; it leaves x unchanged instead of trapping.
std::uint8_t byteMod(std::uint8_t x, std::uint8_t s) {
  return s == 0 ? x : static_cast<std::uint8_t>(x % s);
}

// Table index from the two sums of one state step, each taken modulo 8.
std::uint8_t lookup(unsigned row, unsigned column) {
  return kStepTable[8 * (row % 8) + (column % 8)];
}

using State = std::array<std::uint8_t, 4>;

void step(std::uint8_t x, State& s) {
  const State old = s;
  s[0] = lookup(old[1] + byteMod(x, old[0]), x + byteMod(old[2], old[3]));
  s[1] = lookup(old[2] + byteMod(x, old[1]), x + byteMod(old[3], old[0]));
  s[2] = lookup(old[3] + byteMod(x, old[2]), x + byteMod(old[0], old[1]));
  s[3] = lookup(old[0] + byteMod(x, old[3]), x + byteMod(old[1], old[2]));
}

std::uint8_t mask(const State& s) { return static_cast<std::uint8_t>(s[0] ^ s[1] ^ s[2] ^ s[3]); }

State keyedStartState(const char* key) {
  State s = kStartState;
  if (key != nullptr) {
    for (const char* p = key; *p != '\0'; ++p) {
      step(static_cast<std::uint8_t>(*p), s);
    }
  }
  return s;
}

}  // namespace

void PPPP_ScrambleStep(unsigned char input, unsigned char state[4]) {
  if (state == nullptr) {
    return;
  }
  State s = {state[0], state[1], state[2], state[3]};
  step(input, s);
  std::memcpy(state, s.data(), s.size());
}

int PPPP_Scramble(const unsigned char* data, int length, unsigned char* out, int outSize,
                  const char* key) {
  if (length < 0 || out == nullptr || (data == nullptr && length > 0) ||
      static_cast<long long>(length) + kPPPP_ScrambleTrailerSize > outSize) {
    return -1;
  }
  State s = keyedStartState(key);
  auto emit = [&s](std::uint8_t plain) {
    const auto scrambled = static_cast<std::uint8_t>(plain ^ mask(s));
    step(scrambled, s);
    return scrambled;
  };
  for (int i = 0; i < length; ++i) {
    out[i] = emit(data[i]);
  }
  for (int i = 0; i < kPPPP_ScrambleTrailerSize; ++i) {
    out[length + i] = emit(kCheckValue);
  }
  return length + kPPPP_ScrambleTrailerSize;
}

int PPPP_Unscramble(const unsigned char* data, int length, unsigned char* out, int outSize,
                    const char* key) {
  if (data == nullptr || length < kPPPP_ScrambleTrailerSize) {
    return -1;
  }
  const int plainLength = length - kPPPP_ScrambleTrailerSize;
  if (outSize < plainLength || (out == nullptr && plainLength > 0)) {
    return -1;
  }
  // Decode into a work buffer first so a buffer that fails the check
  // leaves the caller's output untouched.
  std::vector<std::uint8_t> plain(static_cast<std::size_t>(length));
  State s = keyedStartState(key);
  for (int i = 0; i < length; ++i) {
    plain[i] = static_cast<std::uint8_t>(data[i] ^ mask(s));
    step(data[i], s);
  }
  for (int i = plainLength; i < length; ++i) {
    if (plain[i] != kCheckValue) {
      return -1;
    }
  }
  if (plainLength > 0) {
    std::memcpy(out, plain.data(), static_cast<std::size_t>(plainLength));
  }
  return plainLength;
}

int PPPP_UnscrambleWithKey(const unsigned char* data, int length, unsigned char* out, int outSize) {
  return PPPP_Unscramble(data, length, out, outSize, kLibraryScrambleKey);
}

int PPPP_DecodeString(const char* text, unsigned char* out, int outSize) {
  if (text == nullptr || out == nullptr || outSize < 1) {
    return -1;
  }
  const std::size_t pairs = std::strlen(text) / 2;
  std::uint8_t running = kDecodeStartByte;
  for (std::size_t i = 0; i < pairs; ++i) {
    if (i + 1 >= static_cast<std::size_t>(outSize)) {
      return -1;
    }
    const auto first = static_cast<std::uint8_t>(text[2 * i] - 'A');
    const auto second = static_cast<std::uint8_t>(text[2 * i + 1] - 'A');
    const auto value = static_cast<std::uint8_t>(first * 16 + second);
    const auto decoded =
        static_cast<std::uint8_t>(value ^ kDecodeKeyTable[i % kDecodeKeyTable.size()] ^ running);
    out[i] = decoded;
    running = static_cast<std::uint8_t>(running ^ decoded);
  }
  return 0;
}
