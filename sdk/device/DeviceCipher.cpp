/*
 * Rekeys the caller's RC4 state for each payload, so concurrent calls need separate states or a
 * lock.
 */
#include "sdk/device/DeviceCipher.h"

namespace tz::device {

void rc4Payload(Rc4State& state, CipherDirection direction, std::span<const uint8_t> key,
                std::span<uint8_t> data) {
  // An empty key leaves both data and state untouched.
  if (key.empty() || data.empty()) return;
  rc4_ks(&state, key.data(), key.size());
  if (direction == CipherDirection::Send) {
    rc4_encrypt(&state, data.data(), data.data(), data.size());
  } else {
    rc4_decrypt(&state, data.data(), data.data(), data.size());
  }
}

}  // namespace tz::device
