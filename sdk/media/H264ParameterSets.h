#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tz::media {

// The SPS (type 7) and PPS (type 8) units that lead an Annex B frame.
struct ParameterSetPrefix {
  // Bytes from the frame's start to the start code of the first unit of
  // another type (the whole frame when only parameter sets follow); 0 when
  // the first unit is neither an SPS nor a PPS.
  size_t length = 0;
  // Each unit's bytes after its start code, trailing zero bytes dropped.
  std::vector<std::span<const uint8_t>> units;
  bool hasSps = false;
  bool hasPps = false;
};

ParameterSetPrefix findParameterSetPrefix(std::span<const uint8_t> frame);

// True when both prefixes hold the same units in the same order, whatever
// start-code form each was written with.
bool sameParameterSets(const ParameterSetPrefix& a, const ParameterSetPrefix& b);

}  // namespace tz::media
