#pragma once
// RC4 of device-message payloads under a camera's access key. Every payload
// is transformed from the start of the keystream: the key schedule is run
// afresh for each one, so encrypting and decrypting are the same call and no
// payload depends on another.

#include <cstdint>
#include <span>

#include "sdk/src/rc4.h"

namespace tz::device {

using Rc4State = rc4_state;

// Which of the state's two directions a transform uses: the send path works
// under the layer's RC4 mutex, the receive path only on the receive thread.
enum class CipherDirection { Send, Receive };

// Runs the key schedule of `state` with `key` (1 to 256 bytes) and transforms
// `data` in place with the keystream of `direction`.
void rc4Payload(Rc4State& state, CipherDirection direction, std::span<const uint8_t> key,
                std::span<uint8_t> data);

}  // namespace tz::device
