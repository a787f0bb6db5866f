/*
 * Divides 64-bit monotonic nanoseconds before cutting them to 32 bits; milliseconds wrap after
 * about 49.7 days, microseconds after about 71.6 minutes.
 */
#include "sdk/pppp/PPPP_Clock.h"

#include <ctime>

namespace {

uint64_t monotonicNs() {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
    return 0;
  }
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint32_t PPPP_TickMs() { return static_cast<uint32_t>(monotonicNs() / 1000000ULL); }

uint32_t PPPP_TickUs() { return static_cast<uint32_t>(monotonicNs() / 1000ULL); }
