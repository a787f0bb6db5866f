// RC4, bit for bit as published. One state holds a keystream for each
// direction (send and receive), each with its own counters; after the key
// schedule both directions start at the beginning of the same keystream.
#pragma once

#include <cstddef>
#include <cstdint>

struct rc4_state {
  uint8_t perm[2][256];  // [0] send direction, [1] receive direction
  uint32_t pos[2];       // position of the next keystream byte, from 1
  uint8_t j[2];
};

// The key schedule for both directions. The key holds 1 to 256 bytes; an
// empty key leaves the identity permutation (callers never pass one).
void rc4_ks(rc4_state* state, const uint8_t* key, size_t keyLength);
// The send-direction / receive-direction keystream XORed over `length`
// bytes, continuing from that direction's counters. `in` and `out` may be
// the same buffer.
void rc4_encrypt(rc4_state* state, const uint8_t* in, uint8_t* out, size_t length);
void rc4_decrypt(rc4_state* state, const uint8_t* in, uint8_t* out, size_t length);
