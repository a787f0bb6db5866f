#pragma once
// The P2P library's byte scrambler: a four-byte state stepped by every byte
// through a fixed 64-entry table, XORed into the data, with a four-byte check
// trailer so the reader can tell a damaged or foreign buffer from a good one.
// The relay service reads its servers' scrambled login answer with
// PPPP_UnscrambleWithKey; a server (or test bed) producing that answer uses
// PPPP_Scramble with no key. Both ends must run this same code: the tables
// live only in PPPP_Scrambler.cpp.
//
// Buffers may be the same for input and output (in-place use). Nothing here
// keeps state between calls; every function is safe to call from any thread.

// Length of the check trailer that PPPP_Scramble appends.
inline constexpr int kPPPP_ScrambleTrailerSize = 4;

// Scrambles `length` bytes of `data` into `out` and appends the trailer.
// `key` (NUL-terminated, may be null) is stepped into the state first.
// Returns length + 4, or -1 when outSize < length + 4 or an argument is bad.
int PPPP_Scramble(const unsigned char* data, int length, unsigned char* out, int outSize,
                  const char* key);

// Reverses PPPP_Scramble under the same key. Returns length - 4, or -1 when
// length < 4, outSize < length - 4, an argument is bad, or the trailer does
// not check. On -1 the output is left untouched.
int PPPP_Unscramble(const unsigned char* data, int length, unsigned char* out, int outSize,
                    const char* key);

// PPPP_Unscramble under the library's scramble key. This library never sets
// one, so it is the unkeyed form.
int PPPP_UnscrambleWithKey(const unsigned char* data, int length, unsigned char* out, int outSize);

// One state step: replaces the four bytes of `state` by the state that
// follows them for `input`. Every state byte stays non-zero as long as the
// incoming ones are non-zero.
void PPPP_ScrambleStep(unsigned char input, unsigned char state[4]);

// Decodes a letter-pair text ("AA".."PP" per byte) into `out`, writing at most
// outSize - 1 bytes. Returns 0 after the last whole pair, -1 when the output
// size stopped it early or an argument is bad.
int PPPP_DecodeString(const char* text, unsigned char* out, int outSize);
