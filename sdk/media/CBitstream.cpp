/*
 * Reads bit fields by loading one byte at a time and taking bits from its top down. The position
 * consists of the current byte, its unread bits, the next byte's address and the bits not yet
 * loaded; peeks and the bookmark save and restore these together. The functions at the end wrap
 * the class for callers that work with a plain pointer.
 */
#include "sdk/media/CBitstream.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {
// Shifting a 32-bit value by 32 is undefined, so a full width is handled apart.
uint32_t lowMask(uint32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }
}  // namespace

void CBitstream::init(const uint8_t* data, uint32_t lengthInBits) {
  next_ = data;
  // Null data makes an empty reader, whatever the length.
  remaining_ = data == nullptr ? 0 : lengthInBits;
  bitsLeft_ = 0;
  current_ = 0;
  bookmarkOn_ = false;
}

void CBitstream::restore(const Position& p) {
  bitsLeft_ = p.bitsLeft;
  next_ = p.next;
  remaining_ = p.remaining;
  current_ = p.current;
}

// Loads the next byte as the current one. A last byte with fewer than 8 valid
// bits holds them in its top bits; they are moved to the low end so that
// every read takes bits from just below bitsLeft_.
void CBitstream::loadByte() {
  const uint32_t valid = std::min<uint32_t>(8, remaining_);
  // With 12 bits in all, a second byte of 0xA0 has 4 valid bits and becomes 0x0A.
  current_ = static_cast<uint8_t>(*next_++ >> (8 - valid));
  bitsLeft_ = valid;
  remaining_ -= valid;
}

uint32_t CBitstream::getBits(uint32_t count) {
  if (count > 32) throw BITSTREAM_TOO_MANY_BITS;
  if (count == 0) return 0;
  // Both checks come before the first load, so a read that throws leaves the position unchanged.
  if (count > bitsRemaining()) throw BITSTREAM_PAST_END;
  uint32_t value = 0;
  uint32_t wanted = count;
  while (wanted > 0) {
    if (bitsLeft_ == 0) loadByte();
    const uint32_t take = std::min(wanted, bitsLeft_);
    bitsLeft_ -= take;
    const uint32_t bits = (static_cast<uint32_t>(current_) >> bitsLeft_) & lowMask(take);
    // `take` is at most 8, so the shift is defined even for 32-bit reads. Twelve bits of AB CD
    // give 0xAB, then 0xABC.
    value = (value << take) | bits;
    wanted -= take;
  }
  if (verbose_) std::printf("bits %u value %x\n", count, value);
  return value & lowMask(count);
}

int CBitstream::tryGetBits(uint32_t count, uint32_t& value) {
  if (count > 32 || count > bitsRemaining()) return -1;
  value = getBits(count);
  return 0;
}

uint32_t CBitstream::peekBits(uint32_t count) {
  // A local save, so that a peek never disturbs the caller's bookmark.
  const Position saved = position();
  try {
    const uint32_t value = getBits(count);
    restore(saved);
    return value;
  } catch (...) {
    restore(saved);
    throw;
  }
}

int CBitstream::tryPeekBits(uint32_t count, uint32_t& value) {
  if (count > 32 || count > bitsRemaining()) return -1;
  value = peekBits(count);
  return 0;
}

void CBitstream::bookmark(bool set) {
  if (verbose_) std::printf("bookmark\n");
  if (set) {
    bookmark_ = position();
    bookmarkOn_ = true;
  } else if (bookmarkOn_) {
    restore(bookmark_);
    bookmarkOn_ = false;
  }
}

void CBitstream::byteAlign() {
  if (bitsLeft_ != 0) {
    getBits(bitsLeft_);
    return;
  }
  uint32_t next = 0;
  // With fewer than 8 bits left the peek fails and nothing is skipped.
  if (tryPeekBits(8, next) == 0 && next == 0x7F) getBits(8);
}

CBitstream* createBitReader(const uint8_t* data, uint32_t lengthInBits) {
  // Null data is accepted only with length 0. The caller frees the reader with deleteBitReader.
  if (data == nullptr && lengthInBits != 0) return nullptr;
  return new (std::nothrow) CBitstream(data, lengthInBits);
}

void deleteBitReader(CBitstream* reader) { delete reader; }

// A result of 0 may be a real value or an error; bitReaderBitsRemaining, asked beforehand, tells
// whether enough bits are left.
uint32_t bitReaderGetBits(CBitstream* reader, uint32_t count) {
  uint32_t value = 0;
  if (reader == nullptr || reader->tryGetBits(count, value) != 0) return 0;
  return value;
}

uint32_t bitReaderBitsRemaining(const CBitstream* reader) {
  return reader == nullptr ? 0 : reader->bitsRemaining();
}

uint32_t bitReaderPeekBits(CBitstream* reader, uint32_t count) {
  uint32_t value = 0;
  if (reader == nullptr || reader->tryPeekBits(count, value) != 0) return 0;
  return value;
}
