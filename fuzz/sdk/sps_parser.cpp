// Feeds arbitrary bytes to the SPS parser, to the start-code search and to
// the bit reader driven by a small script taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sdk/media/CBitstream.h"
#include "sdk/media/H264SpsParser.h"
#include "sdk/media/H264StartCode.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void runStartCodeSearch(const uint8_t* data, size_t size) {
  const uint8_t* found = findAnnexBStartCode(data, data + size);
  check(found >= data && found <= data + size);
  size_t expected = size;
  for (size_t q = 0; q + 2 < size; ++q) {
    if (data[q] == 0 && data[q + 1] == 0 && data[q + 2] == 1) {
      expected = q > 0 && data[q - 1] == 0 ? q - 1 : q;
      break;
    }
  }
  check(static_cast<size_t>(found - data) == expected);
}

// Byte 0: script length; then the script, one operation per byte (top two
// bits the kind, low six bits a bit count up to 63); the rest is the data.
void runBitReaderScript(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const size_t scriptLength = data[0] % 32;
  if (size < 1 + scriptLength) return;
  const uint8_t* script = data + 1;
  const uint8_t* bits = script + scriptLength;
  const uint32_t bitLength = static_cast<uint32_t>((size - 1 - scriptLength) * 8);
  CBitstream reader(bits, bitLength);
  for (size_t i = 0; i < scriptLength; ++i) {
    const uint32_t count = script[i] & 0x3F;
    const uint32_t before = reader.bitsRemaining();
    switch (script[i] >> 6) {
      case 0:
        try {
          reader.getBits(count);
          check(count <= 32 && reader.bitsRemaining() == before - count);
        } catch (BitstreamErr_t e) {
          check(e == (count > 32 ? BITSTREAM_TOO_MANY_BITS : BITSTREAM_PAST_END));
          check(reader.bitsRemaining() == before);
        }
        break;
      case 1: {
        uint32_t peeked = 0;
        uint32_t read = 0;
        const int peekResult = reader.tryPeekBits(count, peeked);
        check(reader.bitsRemaining() == before);
        check(reader.tryGetBits(count, read) == peekResult);
        if (peekResult == 0) check(read == peeked && (count == 32 || read < (1ull << count)));
        break;
      }
      case 2:
        reader.bookmark((count & 1) != 0);
        break;
      default:
        reader.byteAlign();
        check(reader.bitsRemaining() <= before);
        break;
    }
  }
  // Exp-Golomb codes over whatever is left, including a partial last byte.
  while (reader.bitsRemaining() > 0) {
    const uint32_t before = reader.bitsRemaining();
    h264ReadSe(&reader);
    if (reader.bitsRemaining() == before) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int wh[2] = {0, 0};
  const int result = PreGetWHFromIFrame(data, static_cast<int>(size), wh, 2);
  check(result == 0 || result == -2);
  check(wh[0] >= 0 && wh[1] >= 0 && wh[0] % 16 == 0 && wh[1] % 16 == 0);
  H264SpsRecord sps;
  check(parseH264Sps(data, size, sps) == 0);
  runStartCodeSearch(data, size);
  runBitReaderScript(data, size);
  return 0;
}
