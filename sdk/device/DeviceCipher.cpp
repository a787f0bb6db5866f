#include "sdk/device/DeviceCipher.h"

namespace tz::device {

void rc4Payload(Rc4State& state, CipherDirection direction, std::span<const uint8_t> key,
                std::span<uint8_t> data) {
  if (key.empty() || data.empty()) return;
  rc4_ks(&state, key.data(), static_cast<int>(key.size()));
  const int which = direction == CipherDirection::Send ? 0 : 1;
  rc4_transform(&state, which, data.data(), data.data(), static_cast<int>(data.size()));
}

}  // namespace tz::device
