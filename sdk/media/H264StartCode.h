#pragma once
#include <cstdint>

// Annex B start-code search over [start, end): the position of the first
// 00 00 01 at or after start, moved back by one byte when a zero precedes it
// (so a four-byte start code 00 00 00 01 is found at its first byte); end
// when there is none. Words of four bytes are examined at a time on the
// aligned middle of the range; only words holding a zero byte are looked at
// more closely.
const uint8_t* findAnnexBStartCode(const uint8_t* start, const uint8_t* end);
