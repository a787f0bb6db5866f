#pragma once
// The per-sample G.726 coder: adaptive quantiser with scale-factor
// adaptation and speed control, tone and transition detection, the
// two-pole six-zero predictor, and the synchronous coding adjustment for
// G.711 output. Arithmetic follows the standard's fixed-point formats, so the
// intermediate values are kept in 16-bit fields where the standard has them.

#include <cstdint>

namespace tz::g726 {

enum class PcmCoding : std::uint8_t { Ulaw = 0, Alaw = 1, Linear = 2 };

struct RateTables;

// Description of one rate: code word size and group layout.
struct Rate {
  int bits;           // bits per code word
  int wordsPerGroup;  // code words per 4-byte group
  const RateTables* tables;
};

// bitRule 0..3 (16, 24, 32, 40 kbit/s).
const Rate& rateOf(std::uint8_t bitRule);

struct CoderState {
  std::int32_t yl = 34816;                        // slow scale factor
  std::int16_t yu = 544;                          // fast scale factor
  std::int16_t dms = 0;                           // short-term average of F
  std::int16_t dml = 0;                           // long-term average of F
  std::int16_t ap = 0;                            // speed-control parameter
  std::int16_t a[2] = {0, 0};                     // pole coefficients
  std::int16_t b[6] = {0, 0, 0, 0, 0, 0};         // zero coefficients
  std::int16_t pk[2] = {0, 0};                    // signs of the last partial signals
  std::int16_t dq[6] = {32, 32, 32, 32, 32, 32};  // last quantised differences (float form)
  std::int16_t sr[2] = {32, 32};                  // last reconstructed signals (float form)
  std::int8_t td = 0;                             // tone detected
};

// Codes one 16-bit linear sample; returns the code word.
int encodeSample(CoderState& state, const Rate& rate, int linearSample);

// Decodes one code word: a 16-bit linear sample (saturated) for Linear, a
// G.711 code after the synchronous adjustment for Ulaw and Alaw.
int decodeSample(CoderState& state, const Rate& rate, int code, PcmCoding out);

}  // namespace tz::g726
