#pragma once
// Stand-in for the SDK's RC4 unit until it is part of this tree: the same
// state and key schedule, kept in the device layer's namespace so that it
// can never clash with the shared unit. Only DeviceCipher.cpp uses it.

#include <cstdint>

namespace tz::device {

struct Rc4State {
  uint8_t perm[2][256];
  uint32_t pos[2];
  uint8_t j[2];
};

void rc4_ks(Rc4State* state, const uint8_t* key, int keyLength);
// direction 0 sends, 1 receives.
void rc4_transform(Rc4State* state, int direction, const uint8_t* in, uint8_t* out, int length);

}  // namespace tz::device
