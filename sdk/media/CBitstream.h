#pragma once
#include <cstdint>

// Codes thrown by CBitstream.
enum BitstreamErr_t : uint32_t {
  BITSTREAM_TOO_MANY_BITS = 0,  // more than 32 bits asked for at once
  BITSTREAM_PAST_END = 1,       // the data does not hold the bits asked for
};

// MSB-first bit reader over a caller's buffer (not owned), with one bookmark.
// Reads past the end or of more than 32 bits throw a BitstreamErr_t; the
// try* forms report the same errors as -1 instead.
class CBitstream {
 public:
  CBitstream() = default;
  CBitstream(const uint8_t* data, uint32_t lengthInBits) { init(data, lengthInBits); }
  virtual ~CBitstream() = default;

  void init(const uint8_t* data, uint32_t lengthInBits);

  uint32_t getBits(uint32_t count);
  int tryGetBits(uint32_t count, uint32_t& value);
  uint32_t peekBits(uint32_t count);
  int tryPeekBits(uint32_t count, uint32_t& value);

  uint32_t bitsRemaining() const { return bitsLeft_ + remaining_; }

  // true saves the position; false returns to it and clears the bookmark.
  void bookmark(bool set);
  // Skips what is left of the current byte; on a byte boundary it skips
  // the next byte when it is 0x7F.
  void byteAlign();
  void setVerbose(bool verbose) { verbose_ = verbose; }

 private:
  struct Position {
    uint32_t bitsLeft = 0;  // unread bits of current, in its low bits
    const uint8_t* next = nullptr;
    uint32_t remaining = 0;  // bits not yet loaded into current
    uint8_t current = 0;
  };
  Position position() const { return {bitsLeft_, next_, remaining_, current_}; }
  void restore(const Position& p);
  void loadByte();

  uint32_t bitsLeft_ = 0;
  const uint8_t* next_ = nullptr;
  uint32_t remaining_ = 0;
  uint8_t current_ = 0;
  bool bookmarkOn_ = false;
  Position bookmark_;
  bool verbose_ = false;
};

// Plain function wrapper: errors come back as 0.
CBitstream* createBitReader(const uint8_t* data, uint32_t lengthInBits);
void deleteBitReader(CBitstream* reader);
uint32_t bitReaderGetBits(CBitstream* reader, uint32_t count);
uint32_t bitReaderBitsRemaining(const CBitstream* reader);
uint32_t bitReaderPeekBits(CBitstream* reader, uint32_t count);
