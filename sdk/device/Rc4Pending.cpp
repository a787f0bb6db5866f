/*
 * RC4 with a separate permutation and position for each direction. rc4_ks sets up both from one
 * key and must run before rc4_transform, whose keystream continues from call to call.
 */
#include "sdk/device/Rc4Pending.h"

#include <cstring>
#include <utility>

namespace tz::device {

void rc4_ks(Rc4State* state, const uint8_t* key, int keyLength) {
  uint8_t* s = state->perm[0];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    // keyLength is a divisor here and must be above 0.
    j = static_cast<uint8_t>(j + s[i] + key[i % keyLength]);
    std::swap(s[i], s[j]);
  }
  std::memcpy(state->perm[1], s, 256);
  // RC4 advances i before using it, hence 1.
  state->pos[0] = state->pos[1] = 1;
  state->j[0] = state->j[1] = 0;
}

void rc4_transform(Rc4State* state, int direction, const uint8_t* in, uint8_t* out, int length) {
  uint8_t* s = state->perm[direction];
  uint32_t& p = state->pos[direction];
  uint8_t& j = state->j[direction];
  for (int n = 0; n < length; ++n, ++p) {
    const uint8_t i = static_cast<uint8_t>(p);
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    out[n] = in[n] ^ s[static_cast<uint8_t>(s[i] + s[j])];
  }
}

}  // namespace tz::device
