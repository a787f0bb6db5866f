/*
 * Turns a planar 4:2:0 picture into a complete baseline JPEG in the caller's buffer. encodeJpeg
 * scales the quantisation tables, writes the headers, then walks the picture in 8 x 8 steps:
 * loadBlock fetches a component's samples, encodeBlock transforms, quantises and Huffman-codes
 * them. One Writer carries the output position, pending bits and failure flag through all stages.
 * Blocks must be coded in scan order, since a DC value is stored as the difference from the same
 * component's previous block.
 */
#include "sdk/03_UtilityLib/TZ_JpegEncoder/JpegEncoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "sdk/03_UtilityLib/TZ_JpegEncoder/JpegTables.h"

namespace tz::jpeg {
namespace {

using Block = std::array<float, 64>;

// Writes bytes and entropy-coded bits (most significant first, 0xFF followed
// by a stuffed 0x00) into a buffer of fixed capacity; once anything would
// not fit, it stops writing and reports failure.
class Writer {
 public:
  explicit Writer(std::span<std::uint8_t> out) : out_(out) {}

  bool ok() const { return ok_; }
  std::size_t size() const { return used_; }

  void byte(std::uint8_t b) {
    // used_ never decreases, so after the first refusal ok_ stays false for good.
    if (used_ >= out_.size()) {
      ok_ = false;
      return;
    }
    out_[used_++] = b;
  }
  // High byte first, as JPEG stores markers and lengths. Going through byte() keeps a marker's
  // 0xFF free of the stuffed zero.
  void word(int w) {
    byte(static_cast<std::uint8_t>(w >> 8));
    byte(static_cast<std::uint8_t>(w));
  }
  void bits(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) {
      current_ = static_cast<std::uint8_t>((current_ << 1) | ((code >> i) & 1));
      if (++filled_ == 8) flushByte();
    }
  }
  // Pads the last partial byte with 1 bits.
  void padBits() {
    while (filled_ != 0) bits(1, 1);
  }

 private:
  void flushByte() {
    byte(current_);
    if (current_ == 0xFF) byte(0x00);
    current_ = 0;
    filled_ = 0;
  }

  std::span<std::uint8_t> out_;
  std::size_t used_ = 0;
  bool ok_ = true;
  // Bits not yet written; filled_ counts them, 0 to 7 between calls.
  std::uint8_t current_ = 0;
  int filled_ = 0;
};

struct HuffmanCodes {
  std::array<std::uint16_t, 256> code{};
  std::array<std::uint8_t, 256> length{};
};

// Canonical codes: within each length codes count up, and the code doubles
// when the length grows.
HuffmanCodes buildCodes(const HuffmanSpec& table) {
  HuffmanCodes codes;
  int k = 0;
  std::uint32_t code = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < table.counts[static_cast<size_t>(length - 1)]; ++i) {
      const std::uint8_t symbol = table.values[k++];
      codes.code[symbol] = static_cast<std::uint16_t>(code++);
      codes.length[symbol] = static_cast<std::uint8_t>(length);
    }
    // With no code of length 1 and two of length 2, those two get 00 and 01; code is then 2 and
    // doubles to 4, so length 3 starts at 100.
    code <<= 1;
  }
  return codes;
}

struct Component {
  int quantTable;
  const HuffmanCodes* dc;
  const HuffmanCodes* ac;
  std::array<float, 64> divisors;  // natural order
  // The clamped DC as coded, because a decoder adds each difference to that same number.
  int previousDc = 0;
};

// Scale factors that dct8 leaves in its outputs; encodeJpeg folds them into the divisors.
constexpr std::array<double, 8> kAanScale{1.0, 1.387039845, 1.306562965, 1.175875602,
                                          1.0, 0.785694958, 0.541196100, 0.275899379};

// Floating-point AAN DCT of 8 values, in place, with stride.
void dct8(float* d, int stride) {
  float* p[8];
  for (int i = 0; i < 8; ++i) p[i] = d + i * stride;
  // All eight inputs are read into sums and differences before the first store, which is what
  // allows working in place.
  const float tmp0 = *p[0] + *p[7], tmp7 = *p[0] - *p[7];
  const float tmp1 = *p[1] + *p[6], tmp6 = *p[1] - *p[6];
  const float tmp2 = *p[2] + *p[5], tmp5 = *p[2] - *p[5];
  const float tmp3 = *p[3] + *p[4], tmp4 = *p[3] - *p[4];

  float tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  float tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  *p[0] = tmp10 + tmp11;
  *p[4] = tmp10 - tmp11;
  const float z1 = (tmp12 + tmp13) * 0.707106781f;
  *p[2] = tmp13 + z1;
  *p[6] = tmp13 - z1;

  tmp10 = tmp4 + tmp5;
  tmp11 = tmp5 + tmp6;
  tmp12 = tmp6 + tmp7;
  const float z5 = (tmp10 - tmp12) * 0.382683433f;
  const float z2 = 0.541196100f * tmp10 + z5;
  const float z4 = 1.306562965f * tmp12 + z5;
  const float z3 = tmp11 * 0.707106781f;
  const float z11 = tmp7 + z3, z13 = tmp7 - z3;
  *p[5] = z13 + z2;
  *p[3] = z13 - z2;
  *p[1] = z11 + z4;
  *p[7] = z11 - z4;
}

void forwardDct(Block& b) {
  for (int row = 0; row < 8; ++row) dct8(b.data() + row * 8, 1);
  for (int col = 0; col < 8; ++col) dct8(b.data() + col, 8);
}

// Number of bits in the magnitude: 0 for 0, 3 for both 5 and -5.
int category(int value) { return std::bit_width(static_cast<unsigned>(std::abs(value))); }

// The value's low bits as written behind its category (negatives as
// value + 2^category - 1).
std::uint32_t valueBits(int value, int size) {
  // At size 3, 5 gives 101 and -5 gives -5 + 8 - 1 = 2, or 010; a leading 0 marks a negative
  // value.
  return static_cast<std::uint32_t>(value < 0 ? value + (1 << size) - 1 : value) &
         ((1u << size) - 1);
}

void encodeBlock(Writer& w, Component& c, Block& b) {
  forwardDct(b);
  std::array<int, 64> zz;
  for (int k = 0; k < 64; ++k) {
    const int n = kZigzag[static_cast<size_t>(k)];
    const float v = b[static_cast<size_t>(n)] * c.divisors[static_cast<size_t>(n)];
    // Baseline limits: DC differences of at most 11 bits, AC values of
    // at most 10 (reached only by far coarser tables than quality 75).
    const int limit = 1023;
    // Rounds halves upward: 2.5 becomes 3, -2.5 becomes -2. The clamp keeps a DC difference within
    // 2046, which fits 11 bits.
    zz[static_cast<size_t>(k)] = std::clamp(static_cast<int>(std::floor(v + 0.5f)), -limit, limit);
  }

  const int diff = zz[0] - c.previousDc;
  c.previousDc = zz[0];
  const int dcSize = category(diff);
  w.bits(c.dc->code[static_cast<size_t>(dcSize)], c.dc->length[static_cast<size_t>(dcSize)]);
  w.bits(valueBits(diff, dcSize), dcSize);

  // Cutting trailing zeros here means a run is coded only when a nonzero value follows it.
  int last = 63;
  while (last > 0 && zz[static_cast<size_t>(last)] == 0) --last;
  int run = 0;
  for (int k = 1; k <= last; ++k) {
    const int v = zz[static_cast<size_t>(k)];
    if (v == 0) {
      ++run;
      continue;
    }
    // A symbol has four bits for the run, so 0xF0 stands for 16 zeros. Twenty zeros before the
    // value 3 give one 0xF0, then run 4 and size 2, symbol 0x42.
    while (run >= 16) {
      w.bits(c.ac->code[0xF0], c.ac->length[0xF0]);
      run -= 16;
    }
    const int size = category(v);
    const size_t symbol = static_cast<size_t>((run << 4) | size);
    w.bits(c.ac->code[symbol], c.ac->length[symbol]);
    w.bits(valueBits(v, size), size);
    run = 0;
  }
  // A nonzero value at position 63 fills the block, so no end-of-block code is needed.
  if (last != 63) w.bits(c.ac->code[0x00], c.ac->length[0x00]);
}

void writeHeaders(Writer& w, const video::PlanarPicture& p,
                  const std::array<std::array<std::uint8_t, 64>, 2>& quant) {
  w.word(0xFFD8);
  // APP0: JFIF 1.1, no units, 1 x 1 density, no thumbnail.
  constexpr std::uint8_t kApp0[] = {0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                                    0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  for (std::uint8_t b : kApp0) w.byte(b);
  for (int t = 0; t < 2; ++t) {
    w.word(0xFFDB);
    // 67 = 2 length bytes + 1 table byte + 64 entries in zigzag order; a segment length counts
    // itself but not its marker.
    w.word(0x43);
    w.byte(static_cast<std::uint8_t>(t));
    for (std::uint8_t q : quant[static_cast<size_t>(t)]) w.byte(q);
  }
  w.word(0xFFC0);
  w.word(0x11);
  w.byte(8);
  // Height precedes width, each in 16 bits, so neither may exceed 65535.
  w.word(p.height);
  w.word(p.width);
  w.byte(3);
  // Components 1 (Y), 2 (Cb), 3 (Cr), all sampled 1 x 1; tables 0, 1, 1.
  constexpr std::uint8_t kFrameComponents[] = {1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1};
  for (std::uint8_t b : kFrameComponents) w.byte(b);
  const std::pair<std::uint8_t, const HuffmanSpec*> tables[] = {{0x00, &kDcLuminance},
                                                                {0x01, &kDcChrominance},
                                                                {0x10, &kAcLuminance},
                                                                {0x11, &kAcChrominance}};
  for (const auto& [classAndId, table] : tables) {
    w.word(0xFFC4);
    w.word(2 + 1 + 16 + table->valueCount);
    w.byte(classAndId);
    for (std::uint8_t n : table->counts) w.byte(n);
    for (int i = 0; i < table->valueCount; ++i) w.byte(table->values[i]);
  }
  w.word(0xFFDA);
  w.word(0x0C);
  w.byte(3);
  // Components with their DC/AC tables, spectral selection 0..63, no
  // successive approximation.
  constexpr std::uint8_t kScanComponents[] = {1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
  for (std::uint8_t b : kScanComponents) w.byte(b);
}

// One 8 x 8 block of a plane, level-shifted, with coordinates clamped to
// the picture (repeating the last row and column) and chroma repeated over
// 2 x 2 squares.
void loadBlock(Block& b, const std::uint8_t* plane, int stride, int chromaShift, int x0, int y0,
               int width, int height) {
  for (int r = 0; r < 8; ++r) {
    const int y = std::min(y0 + r, height - 1) >> chromaShift;
    const std::uint8_t* line = plane + static_cast<std::ptrdiff_t>(y) * stride;
    for (int c = 0; c < 8; ++c) {
      // Clamping is done in luma coordinates before the shift: at width 5, column 7 becomes 4,
      // then chroma column 2, the last of three.
      const int x = std::min(x0 + c, width - 1) >> chromaShift;
      b[static_cast<size_t>(r * 8 + c)] = static_cast<float>(line[x]) - 128.0f;
    }
  }
}

}  // namespace

int scaledQuantEntry(int standardEntry, int quality) {
  quality = std::clamp(quality, 1, 100);
  // At quality 75 the scale is 50, so an entry of 16 becomes 850 / 100 = 8. At 100 the scale is 0
  // and the lower bound lifts every entry to 1.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  return std::clamp((standardEntry * scale + 50) / 100, 1, 255);
}

std::optional<std::size_t> encodeJpeg(const video::PlanarPicture& p, int quality,
                                      std::span<std::uint8_t> output) {
  std::array<std::array<std::uint8_t, 64>, 2> zigzagQuant{};
  std::array<std::array<float, 64>, 2> divisors{};
  const std::array<const std::array<std::uint8_t, 64>*, 2> standard{&kLuminanceQuant,
                                                                    &kChrominanceQuant};
  for (size_t t = 0; t < 2; ++t) {
    for (size_t k = 0; k < 64; ++k) {
      const size_t n = kZigzag[k];
      zigzagQuant[t][k] = static_cast<std::uint8_t>(scaledQuantEntry((*standard[t])[n], quality));
    }
    for (size_t k = 0; k < 64; ++k) {
      const size_t n = kZigzag[k];
      const double q = zigzagQuant[t][k];
      // With q = 8, a flat block of 138s is 10 after the level shift and sums to 640; times 1 / (8
      // x 8) that is 10, equal to the true DC of 80 divided by 8.
      divisors[t][n] = static_cast<float>(1.0 / (q * kAanScale[n / 8] * kAanScale[n % 8] * 8.0));
    }
  }
  static const HuffmanCodes dcLuminance = buildCodes(kDcLuminance);
  static const HuffmanCodes dcChrominance = buildCodes(kDcChrominance);
  static const HuffmanCodes acLuminance = buildCodes(kAcLuminance);
  static const HuffmanCodes acChrominance = buildCodes(kAcChrominance);
  // Cb and Cr share tables but need separate entries, as each tracks its own previousDc.
  std::array<Component, 3> components{Component{0, &dcLuminance, &acLuminance, divisors[0]},
                                      Component{1, &dcChrominance, &acChrominance, divisors[1]},
                                      Component{1, &dcChrominance, &acChrominance, divisors[1]}};

  Writer w(output);
  writeHeaders(w, p, zigzagQuant);
  const std::array<const std::uint8_t*, 3> planes{p.y, p.u, p.v};
  const std::array<int, 3> strides{p.yStride, p.uStride, p.vStride};
  Block block;
  for (int by = 0; by < p.height && w.ok(); by += 8) {
    for (int bx = 0; bx < p.width && w.ok(); bx += 8) {
      for (size_t c = 0; c < 3; ++c) {
        loadBlock(block, planes[c], strides[c], c == 0 ? 0 : 1, bx, by, p.width, p.height);
        encodeBlock(w, components[c], block);
      }
    }
  }
  // word() bypasses the pending bits, so they must be flushed before the end marker or they would
  // be lost.
  w.padBits();
  w.word(0xFFD9);
  // The output may already hold part of a JPEG at this point.
  if (!w.ok()) return std::nullopt;
  return w.size();
}

}  // namespace tz::jpeg
