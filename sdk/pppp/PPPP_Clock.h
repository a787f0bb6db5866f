// The P2P library's clock: a monotonic clock in milliseconds or
// microseconds, cut to 32 bits, for time-outs and packet stamps.
#pragma once

#include <cstdint>

// Monotonic clock in milliseconds / microseconds, cut to 32 bits; 0 when the
// clock cannot be read.
uint32_t PPPP_TickMs();
uint32_t PPPP_TickUs();
