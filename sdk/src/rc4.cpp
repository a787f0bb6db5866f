/*
 * Builds a permutation from the key and XORs data with the bytes drawn from it. Encrypting and
 * decrypting run the same loop, crypt, on separate copies, so the key schedule must come first and
 * each direction's data must then pass in order, without gaps.
 */
#include "sdk/src/rc4.h"

#include <cstring>
#include <utility>

namespace {

void crypt(uint8_t* s, uint32_t& pos, uint8_t& j, const uint8_t* in, uint8_t* out, size_t length) {
  for (size_t n = 0; n < length; ++n) {
    // Only the low 8 bits index the table: position 255 is followed by index 0.
    const uint8_t i = static_cast<uint8_t>(pos);
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    out[n] = in[n] ^ s[static_cast<uint8_t>(s[i] + s[j])];
    ++pos;
  }
}

}  // namespace

void rc4_ks(rc4_state* state, const uint8_t* key, size_t keyLength) {
  uint8_t* s = state->perm[0];
  for (int i = 0; i < 256; ++i) {
    s[i] = static_cast<uint8_t>(i);
  }
  if (key != nullptr && keyLength > 0) {
    uint8_t j = 0;
    for (size_t i = 0; i < 256; ++i) {
      j = static_cast<uint8_t>(j + s[i] + key[i % keyLength]);
      std::swap(s[i], s[j]);
    }
  }
  std::memcpy(state->perm[1], state->perm[0], 256);
  state->pos[0] = state->pos[1] = 1;
  state->j[0] = state->j[1] = 0;
}

void rc4_encrypt(rc4_state* state, const uint8_t* in, uint8_t* out, size_t length) {
  crypt(state->perm[0], state->pos[0], state->j[0], in, out, length);
}

void rc4_decrypt(rc4_state* state, const uint8_t* in, uint8_t* out, size_t length) {
  crypt(state->perm[1], state->pos[1], state->j[1], in, out, length);
}
