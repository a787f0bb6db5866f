#pragma once
// The G.711 companding laws, as G.726 needs them on its PCM side.

#include <cstdint>

namespace tz::g711 {

// 16-bit linear sample to an 8-bit code and back.
std::uint8_t linearToAlaw(int sample);
int alawToLinear(std::uint8_t code);
std::uint8_t linearToUlaw(int sample);
int ulawToLinear(std::uint8_t code);

}  // namespace tz::g711
