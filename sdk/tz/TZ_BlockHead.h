#pragma once
// The 4-byte block head that the session layer puts before every block it
// sends on channel 0 (and reads back before every block it receives): the
// block's length in bits 0-23 and its type in bits 24-31, little-endian on
// the wire. The device layer frames its blocks with the same head.

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the block head is read and written as a little-endian word");

inline constexpr int APPT_HEAD_SIZE = 4;
// Largest length a block head can carry (24 bits).
inline constexpr uint32_t APPT_MAX_BLOCK = 0xFFFFFF;

// Block head: length in bits 0-23, type in bits 24-31.
using APPT_HEAD = uint32_t;

constexpr APPT_HEAD makeApptHead(uint32_t length, uint8_t type) {
  return (length & APPT_MAX_BLOCK) | (static_cast<uint32_t>(type) << 24);
}
constexpr uint32_t apptHeadLength(APPT_HEAD head) { return head & APPT_MAX_BLOCK; }
constexpr uint8_t apptHeadType(APPT_HEAD head) { return static_cast<uint8_t>(head >> 24); }
