/*
 * Codes and decodes G.726 one sample at a time over a CoderState that carries the history between
 * calls. Both directions form an estimate from the zero and pole predictors, take the quantiser
 * step from stepSize and turn the code word back into a quantised difference. Values derived from
 * the code and the state are all that reach update, so an encoder and a decoder that start equal
 * and see the same codes stay in step. Samples must therefore come in stream order. For G.711
 * output the decoder finally moves the result by at most one code, without touching the state.
 */
#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/G726/G726Coder.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "sdk/03_UtilityLib/TZ_AudioCodec/Src/G726/G711.h"

namespace tz::g726 {

// Quantiser decision levels, log-domain reconstruction levels, scale-factor
// weights (times 32) and speed-control values F (times 512), indexed by code.
struct RateTables {
  const std::int16_t* decision;
  int decisionCount;
  const std::int16_t* dqln;
  const std::int32_t* weight;
  const std::int16_t* speed;
};

namespace {

// The per-code tables are mirror images: a code and its bitwise complement share a magnitude and
// differ in sign, so at 4 bits codes 7 and 8 both use 425. Decision levels must ascend for
// countNotAbove.
constexpr std::int16_t kDecision16[] = {261};
constexpr std::int16_t kDqln16[] = {116, 365, 365, 116};
constexpr std::int32_t kWeight16[] = {-704, 14048, 14048, -704};
constexpr std::int16_t kSpeed16[] = {0, 0xE00, 0xE00, 0};

constexpr std::int16_t kDecision24[] = {8, 218, 331};
// -2048 stands for magnitude zero: y >> 2 adds at most 1280, so the sum stays negative and
// reconstruct returns zero.
constexpr std::int16_t kDqln24[] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr std::int32_t kWeight24[] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
constexpr std::int16_t kSpeed24[] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};

constexpr std::int16_t kDecision32[] = {-124, 80, 178, 246, 300, 349, 400};
constexpr std::int16_t kDqln32[] = {-2048, 4,   135, 213, 273, 323, 373, 425,
                                    425,   373, 323, 273, 213, 135, 4,   -2048};
constexpr std::int32_t kWeight32[] = {-384,  576,   1312, 2048, 3584, 6336, 11360, 35904,
                                      35904, 11360, 6336, 3584, 2048, 1312, 576,   -384};
constexpr std::int16_t kSpeed32[] = {0,     0,     0,     0x200, 0x200, 0x200, 0x600, 0xE00,
                                     0xE00, 0x600, 0x200, 0x200, 0x200, 0,     0,     0};

constexpr std::int16_t kDecision40[] = {-122, -16, 68,  139, 198, 250, 298, 339,
                                        378,  413, 445, 475, 502, 528, 553};
constexpr std::int16_t kDqln40[] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395,  429,
                                    459,   488, 514, 539, 566, 566, 539, 514, 488, 459,  429,
                                    395,   358, 318, 274, 224, 169, 104, 28,  -66, -2048};
constexpr std::int32_t kWeight40[] = {448,   448,   768,   1248,  1280,  1312,  1856,  3200,
                                      4512,  5728,  7008,  8960,  11456, 14080, 16928, 22272,
                                      22272, 16928, 14080, 11456, 8960,  7008,  5728,  4512,
                                      3200,  1856,  1312,  1280,  1248,  768,   448,   448};
constexpr std::int16_t kSpeed40[] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200,
                                     0x200, 0x200, 0x400, 0x600, 0x800, 0xA00, 0xC00, 0xC00,
                                     0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400, 0x200, 0x200,
                                     0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

constexpr RateTables kTables16{kDecision16, 1, kDqln16, kWeight16, kSpeed16};
constexpr RateTables kTables24{kDecision24, 3, kDqln24, kWeight24, kSpeed24};
constexpr RateTables kTables32{kDecision32, 7, kDqln32, kWeight32, kSpeed32};
constexpr RateTables kTables40{kDecision40, 15, kDqln40, kWeight40, kSpeed40};

constexpr std::array<Rate, 4> kRates{Rate{2, 16, &kTables16}, Rate{3, 10, &kTables24},
                                     Rate{4, 8, &kTables32}, Rate{5, 6, &kTables40}};

// Number of table entries not above value (the standard's table search).
int countNotAbove(int value, const std::int16_t* table, int size) {
  int i = 0;
  while (i < size && value >= table[i]) ++i;
  return i;
}

// Bit length of a non-negative value below 2^15 (search of the powers of 2).
int bitLength(int value) {
  int n = 0;
  while (n < 15 && value >= (1 << n)) ++n;
  return n;
}

// Multiplies a predictor coefficient by a signal in the 4-bit exponent,
// 6-bit mantissa float form.
int floatMultiply(int an, int srn) {
  std::int16_t anmag = static_cast<std::int16_t>(an > 0 ? an : ((-an) & 0x1FFF));
  int anexp = bitLength(anmag) - 6;
  int anmant = anmag == 0 ? 32 : anexp >= 0 ? anmag >> anexp : anmag << -anexp;
  int wanexp = anexp + ((srn >> 6) & 0xF) - 13;
  int wanmant = (anmant * (srn & 077) + 0x30) >> 4;
  int product = wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp);
  return ((an ^ srn) < 0) ? -product : product;
}

int predictorZero(const CoderState& s) {
  int sum = 0;
  for (int i = 0; i < 6; ++i) sum += floatMultiply(s.b[i] >> 2, s.dq[i]);
  return sum;
}

int predictorPole(const CoderState& s) {
  return floatMultiply(s.a[1] >> 2, s.sr[1]) + floatMultiply(s.a[0] >> 2, s.sr[0]);
}

// Blends the fast factor yu with the slow one, yl >> 6, by ap; from 256 on yu counts alone. With
// yu 1000, slow factor 800 and ap 128, al is 32 and the result is 800 + (200 * 32 >> 6) = 900.
int stepSize(const CoderState& s) {
  if (s.ap >= 256) return s.yu;
  int y = s.yl >> 6;
  int dif = s.yu - y;
  int al = s.ap >> 2;
  if (dif > 0) {
    y += (dif * al) >> 6;
  } else if (dif < 0) {
    y += (dif * al + 0x3F) >> 6;
  }
  return y;
}

// Quantises the difference d with step y. Negative differences count down
// from the top code; at 16 kbit/s the innermost non-negative interval is code
// 0, at the other rates it is the top code (a zero-magnitude negative).
int quantize(int d, int y, const RateTables& t) {
  std::int16_t dqm = static_cast<std::int16_t>(std::abs(d));
  // Forms a log2 with 7 fraction bits, linear between powers of two, so scaling by the step
  // becomes a subtraction. For d = 100, exp is 6, mant 72 and dl 840; with y = 544, dln is 704,
  // past all seven 32 kbit/s levels, giving code 7, or 8 for d = -100.
  int exp = bitLength(dqm >> 1);
  int mant = ((dqm << 7) >> exp) & 0x7F;
  std::int16_t dl = static_cast<std::int16_t>((exp << 7) + mant);
  std::int16_t dln = static_cast<std::int16_t>(dl - (y >> 2));
  const int size = t.decisionCount;
  int i = countNotAbove(dln, t.decision, size);
  if (d < 0) return (size << 1) + 1 - i;
  if (i == 0) return size == 1 ? 0 : (size << 1) + 1;
  return i;
}

// The quantised difference in sign-magnitude form (sign in bit 15).
int reconstruct(bool negative, int dqln, int y) {
  std::int16_t dql = static_cast<std::int16_t>(dqln + (y >> 2));
  // A negative zero is kept as -0x8000, because its sign, once stored in the history, still steers
  // later coefficient updates.
  if (dql < 0) return negative ? -0x8000 : 0;
  int dex = (dql >> 7) & 15;
  int dqt = 128 + (dql & 127);
  int dq = (dqt << 7) >> (14 - dex);
  return negative ? dq - 0x8000 : dq;
}

// A value in the 4-bit exponent, 6-bit mantissa float form.
std::int16_t toFloatForm(int magnitude, bool negative) {
  if (magnitude == 0) return static_cast<std::int16_t>(negative ? 0xFC20 : 0x20);
  int exp = bitLength(magnitude);
  // 100 has exponent 7 and mantissa 50, giving 498; -100 gives 498 - 0x400 = -526, whose low ten
  // bits are again 498.
  int value = (exp << 6) + ((magnitude << 6) >> exp);
  return static_cast<std::int16_t>(negative ? value - 0x400 : value);
}

// Advances the state after one code word. The order matters: the threshold needs yl before it
// adapts, the coefficient steps need the old dq and pk histories, and tone detection needs the new
// a2p.
void update(CoderState& s, int codeBits, int y, int wi, int fi, int dq, int sr, int dqsez) {
  const int pk0 = dqsez < 0 ? 1 : 0;
  const int mag = dq & 0x7FFF;

  // Transition detection.
  const int ylint = s.yl >> 15;
  const int ylfrac = (s.yl >> 10) & 0x1F;
  // The slow scale factor in linear units; dqthr is three quarters of thr2. The initial yl of
  // 34816 gives ylint 1, ylfrac 2, thr1 68 and dqthr 51.
  const int thr1 = (32 + ylfrac) << ylint;
  const int thr2 = ylint > 9 ? 31 << 10 : thr1;
  const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
  const bool transition = s.td != 0 && mag > dqthr;

  // Quantiser scale factor adaptation.
  s.yu = static_cast<std::int16_t>(std::clamp(y + ((wi - y) >> 5), 544, 5120));
  s.yl += s.yu + ((-s.yl) >> 6);

  int a2p = 0;
  if (transition) {
    s.a[0] = s.a[1] = 0;
    for (auto& b : s.b) b = 0;
  } else {
    const int pks1 = pk0 ^ s.pk[0];
    // a[1] is updated before a[0], since its step uses the old a[0] and the bound on a[0] uses the
    // new a2p.
    a2p = s.a[1] - (s.a[1] >> 7);
    if (dqsez != 0) {
      const int fa1 = pks1 ? s.a[0] : -s.a[0];
      if (fa1 < -8191) {
        a2p -= 0x100;
      } else if (fa1 > 8191) {
        a2p += 0xFF;
      } else {
        a2p += fa1 >> 5;
      }
      if (pk0 ^ s.pk[1]) {
        // The bounds allow for the step of 128: -12160 - 128 is -12288, so a2p stays within 12288
        // either way.
        if (a2p <= -12160) {
          a2p = -12288;
        } else if (a2p >= 12416) {
          a2p = 12288;
        } else {
          a2p -= 0x80;
        }
      } else if (a2p <= -12416) {
        a2p = -12288;
      } else if (a2p >= 12160) {
        a2p = 12288;
      } else {
        a2p += 0x80;
      }
    }
    s.a[1] = static_cast<std::int16_t>(a2p);

    int a1 = s.a[0] - (s.a[0] >> 8);
    if (dqsez != 0) a1 += pks1 == 0 ? 192 : -192;
    // Keeps the two-pole filter stable: the larger a2p, the less room for a[0]. At a2p = 12288 the
    // limit is 3072, so the clamp range is never inverted.
    const int a1ul = 15360 - a2p;
    s.a[0] = static_cast<std::int16_t>(std::clamp(a1, -a1ul, a1ul));

    for (int i = 0; i < 6; ++i) {
      // Each coefficient leaks towards zero, half as fast at 5 bits, then moves up when the new
      // and the stored difference have equal signs and down otherwise.
      int b = s.b[i] - (s.b[i] >> (codeBits == 5 ? 9 : 8));
      if (mag != 0) b += ((dq ^ s.dq[i]) >= 0) ? 128 : -128;
      s.b[i] = static_cast<std::int16_t>(b);
    }
  }

  for (int i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
  s.dq[0] = toFloatForm(mag, dq < 0);

  s.sr[1] = s.sr[0];
  if (sr == 0) {
    s.sr[0] = 0x20;
  } else if (sr > 0) {
    s.sr[0] = toFloatForm(sr, false);
  } else if (sr > -32768) {
    s.sr[0] = toFloatForm(-sr, true);
  } else {
    // Negating -32768 gives 32768, more than the 15 bits bitLength can measure, so the mantissa
    // would overflow; the form of a negative zero is stored instead.
    s.sr[0] = static_cast<std::int16_t>(0xFC20);
  }

  s.pk[1] = s.pk[0];
  s.pk[0] = static_cast<std::int16_t>(pk0);

  // Tone detection: a small sample-to-sample correlation may mean a tone.
  if (transition) {
    s.td = 0;
  } else {
    s.td = a2p < -11776 ? 1 : 0;
  }

  // Adaptation speed control.
  s.dms = static_cast<std::int16_t>(s.dms + ((fi - s.dms) >> 5));
  s.dml = static_cast<std::int16_t>(s.dml + (((fi << 2) - s.dml) >> 7));
  // ap climbs towards 0x200 for a small step, a tone or a changing F, and otherwise decays to 0.
  // dml has four times the scale of dms, hence the shift. From zero, fi = 0xE00 makes both
  // averages 112; the gap of 336 exceeds 14 and ap becomes 32.
  if (transition) {
    s.ap = 256;
  } else if (y < 1536 || s.td == 1 || std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3)) {
    s.ap = static_cast<std::int16_t>(s.ap + ((0x200 - s.ap) >> 4));
  } else {
    s.ap = static_cast<std::int16_t>(s.ap + ((-s.ap) >> 4));
  }
}

int signBitOf(const Rate& rate) { return 1 << (rate.bits - 1); }

// The standard's synchronous coding adjustment: when the G.711 code of the
// reconstructed signal, expanded and re-quantised, would not give the
// decoder's code word again, the code moves one step towards it. Returns -1
// (one step lower), 1 (higher) or 0 (no change).
int adjustmentStep(int expanded, int se, int y, int code, const Rate& rate) {
  const int dx = static_cast<std::int16_t>((expanded >> 2) - se);
  const int id = quantize(dx, y, *rate.tables);
  if (id == code) return 0;
  const int sign = signBitOf(rate);
  // Flipping the sign bit orders the codes from most negative to most positive: at 4 bits 8
  // becomes 0, 15 becomes 7, 0 becomes 8 and 7 becomes 15.
  return (id ^ sign) > (code ^ sign) ? -1 : 1;
}

// XOR with 0x55 undoes A-law's alternate bit inversion, leaving a sign bit, set for positive, and
// a magnitude to step. Zero is crossed between 0xD5 and 0x55, and the extremes 0x2A and 0xAA stay
// put. One step down from 0xD4 is 0xD5.
int adjustAlaw(int sr, int se, int y, int code, const Rate& rate) {
  if (sr <= -32768) sr = -1;
  const int sp = g711::linearToAlaw((sr >> 1) * 8);
  const int step =
      adjustmentStep(g711::alawToLinear(static_cast<std::uint8_t>(sp)), se, y, code, rate);
  if (step < 0) {
    if (sp & 0x80) return sp == 0xD5 ? 0x55 : ((sp ^ 0x55) - 1) ^ 0x55;
    return sp == 0x2A ? 0x2A : ((sp ^ 0x55) + 1) ^ 0x55;
  }
  if (step > 0) {
    if (sp & 0x80) return sp == 0xAA ? 0xAA : ((sp ^ 0x55) + 1) ^ 0x55;
    return sp == 0x55 ? 0xD5 : ((sp ^ 0x55) - 1) ^ 0x55;
  }
  return sp;
}

// Mu-law codes fall as the value moves away from zero on either side. Crossing zero goes from 0xFF
// to 0x7E or from 0x7F to 0xFE, skipping the second code for zero, which would leave the value
// unchanged.
int adjustUlaw(int sr, int se, int y, int code, const Rate& rate) {
  if (sr <= -32768) sr = 0;
  const int sp = g711::linearToUlaw(sr * 4);
  const int step =
      adjustmentStep(g711::ulawToLinear(static_cast<std::uint8_t>(sp)), se, y, code, rate);
  if (step < 0) {
    if (sp & 0x80) return sp == 0xFF ? 0x7E : sp + 1;
    return sp == 0 ? 0 : sp - 1;
  }
  if (step > 0) {
    if (sp & 0x80) return sp == 0x80 ? 0x80 : sp - 1;
    return sp == 0x7F ? 0xFE : sp + 1;
  }
  return sp;
}

// Reconstructed signal from the estimate and the sign-magnitude difference.
std::int16_t reconstructedSignal(int se, int dq) {
  return static_cast<std::int16_t>(dq < 0 ? se - (dq & 0x3FFF) : se + dq);
}

}  // namespace

const Rate& rateOf(std::uint8_t bitRule) { return kRates[bitRule & 3]; }

int encodeSample(CoderState& s, const Rate& rate, int linearSample) {
  const RateTables& t = *rate.tables;
  const int sl = linearSample >> 2;  // 14-bit linear
  const std::int16_t sezi = static_cast<std::int16_t>(predictorZero(s));
  const std::int16_t sez = static_cast<std::int16_t>(sezi >> 1);
  const std::int16_t se = static_cast<std::int16_t>((sezi + predictorPole(s)) >> 1);
  const std::int16_t d = static_cast<std::int16_t>(sl - se);
  const int y = stepSize(s);
  const int code = quantize(d, y, t);
  const int dq = static_cast<std::int16_t>(reconstruct(code & signBitOf(rate), t.dqln[code], y));
  const std::int16_t sr = reconstructedSignal(se, dq);
  // The difference plus the zero-section estimate, without the poles; its sign drives the pole
  // coefficient steps.
  const std::int16_t dqsez = static_cast<std::int16_t>(sr + sez - se);
  update(s, rate.bits, y, t.weight[code], t.speed[code], dq, sr, dqsez);
  return code;
}

int decodeSample(CoderState& s, const Rate& rate, int code, PcmCoding out) {
  const RateTables& t = *rate.tables;
  code &= (1 << rate.bits) - 1;
  const std::int16_t sezi = static_cast<std::int16_t>(predictorZero(s));
  const std::int16_t sez = static_cast<std::int16_t>(sezi >> 1);
  const std::int16_t sei = static_cast<std::int16_t>(sezi + predictorPole(s));
  const std::int16_t se = static_cast<std::int16_t>(sei >> 1);
  const int y = stepSize(s);
  const int dq = static_cast<std::int16_t>(reconstruct(code & signBitOf(rate), t.dqln[code], y));
  const std::int16_t sr = reconstructedSignal(se, dq);
  const std::int16_t dqsez = static_cast<std::int16_t>(sr - se + sez);
  update(s, rate.bits, y, t.weight[code], t.speed[code], dq, sr, dqsez);
  // update has already moved the state on, so the adjustment works with the se and y saved from
  // before it.
  switch (out) {
    case PcmCoding::Alaw:
      return adjustAlaw(sr, se, y, code, rate);
    case PcmCoding::Ulaw:
      return adjustUlaw(sr, se, y, code, rate);
    case PcmCoding::Linear:
      break;
  }
  // The 14-bit signal times 4; saturated, since it can pass 16 bits.
  return std::clamp(sr * 4, -32768, 32767);
}

}  // namespace tz::g726
