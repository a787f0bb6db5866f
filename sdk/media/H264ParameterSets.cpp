/*
 * Collects the parameter sets at the front of an Annex B frame and compares two such collections.
 * The scan moves from start code to start code and ends at the first unit of another type. The
 * units are views into the frame, valid only while its bytes are.
 */
#include "sdk/media/H264ParameterSets.h"

#include <algorithm>

#include "sdk/media/H264StartCode.h"

namespace tz::media {
namespace {

// Length of the start code at p: 4 for 00 00 00 01, else 3.
size_t startCodeLength(const uint8_t* p, const uint8_t* end) {
  return end - p >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1 ? 4 : 3;
}

}  // namespace

ParameterSetPrefix findParameterSetPrefix(std::span<const uint8_t> frame) {
  ParameterSetPrefix prefix;
  const uint8_t* begin = frame.data();
  const uint8_t* end = begin + frame.size();
  const uint8_t* code = findAnnexBStartCode(begin, end);
  while (code < end) {
    const uint8_t* header = code + startCodeLength(code, end);
    if (header >= end) break;
    const int type = *header & 0x1F;
    if (type != 7 && type != 8) break;
    const uint8_t* next = findAnnexBStartCode(header, end);
    // Zeros before the next start code are padding, not unit data; the header byte itself is kept.
    const uint8_t* unitEnd = next;
    while (unitEnd > header + 1 && unitEnd[-1] == 0) --unitEnd;
    prefix.units.emplace_back(header, static_cast<size_t>(unitEnd - header));
    prefix.hasSps |= type == 7;
    prefix.hasPps |= type == 8;
    code = next;
  }
  // For 00 00 00 01 67 AA 00 00 01 68 BB 00 00 00 01 65 the units are 67 AA and 68 BB, and length
  // is 11.
  if (!prefix.units.empty()) prefix.length = static_cast<size_t>(code - begin);
  return prefix;
}

bool sameParameterSets(const ParameterSetPrefix& a, const ParameterSetPrefix& b) {
  return std::equal(a.units.begin(), a.units.end(), b.units.begin(), b.units.end(),
                    [](std::span<const uint8_t> x, std::span<const uint8_t> y) {
                      return std::equal(x.begin(), x.end(), y.begin(), y.end());
                    });
}

}  // namespace tz::media
