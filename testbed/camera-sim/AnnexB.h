#pragma once
// Splitting an H.264 Annex B elementary stream into access units (one coded
// picture each, with the parameter sets and SEI that precede it), as a camera
// sends them one per A/V frame.

#include <cstdint>
#include <span>
#include <vector>

namespace camsim {

struct AccessUnit {
  std::vector<uint8_t> bytes;  // NAL units with their start codes
  bool key = false;            // holds an IDR picture
};

// Splits `stream` into access units. Every key unit carries an SPS and a PPS
// in front of its picture: when the stream does not repeat them there, the
// last ones seen are put in. Bytes before the first start code are dropped.
std::vector<AccessUnit> splitAccessUnits(std::span<const uint8_t> stream);

}  // namespace camsim
