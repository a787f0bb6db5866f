#include "sdk/media/H264StartCode.h"

#include <cstddef>
#include <cstring>

namespace {

bool startCodeAt(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// The first 00 00 01 in data[0..size), or size when there is none. Works on
// indexes so that no pointer is ever formed outside the range.
size_t firstStartCode(const uint8_t* data, size_t size) {
  if (size < 3) return size;
  size_t i = 0;
  const size_t misalign = reinterpret_cast<uintptr_t>(data) & 3u;
  const size_t aligned = misalign == 0 ? 0 : 4 - misalign;
  for (; i < aligned && i + 3 <= size; ++i) {
    if (startCodeAt(data + i)) return i;
  }
  // A start code beginning at i..i+3 puts a zero byte into the word at i;
  // checking it may look up to two bytes past the word.
  for (; i + 6 <= size; i += 4) {
    uint32_t word;
    std::memcpy(&word, data + i, sizeof word);
    if (((word - 0x01010101u) & ~word & 0x80808080u) == 0) continue;
    const uint8_t* p = data + i;
    if (p[1] == 0) {
      if (p[0] == 0 && p[2] == 1) return i;
      if (p[2] == 0 && p[3] == 1) return i + 1;
    }
    if (p[3] == 0) {
      if (p[2] == 0 && p[4] == 1) return i + 2;
      if (p[4] == 0 && p[5] == 1) return i + 3;
    }
  }
  for (; i + 3 <= size; ++i) {
    if (startCodeAt(data + i)) return i;
  }
  return size;
}

}  // namespace

const uint8_t* findAnnexBStartCode(const uint8_t* start, const uint8_t* end) {
  if (start == nullptr || end <= start) return end;
  const size_t size = static_cast<size_t>(end - start);
  size_t found = firstStartCode(start, size);
  if (found > 0 && found < size && start[found - 1] == 0) --found;
  return start + found;
}
