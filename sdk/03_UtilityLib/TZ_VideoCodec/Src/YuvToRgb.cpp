/*
 * Converts 4:2:0 pictures to packed RGB with lookup tables in place of per-pixel multiplication.
 * forEachBlock does the walking for both formats: for each 2 x 2 block one callback turns the
 * chroma pair into three colour terms, and a second combines them with each luma sample and stores
 * the pixel. The two table sets differ in more than precision, as RGB24 subtracts 16 from luma and
 * stretches it while RGB565 uses the luma byte unchanged. The output must have room for width x
 * height pixels, which is not checked here.
 */
#include "sdk/03_UtilityLib/TZ_VideoCodec/Src/YuvToRgb.h"

#include <array>
#include <cstring>

namespace tz::video {
namespace {

struct Rgb24Tables {
  std::array<std::int32_t, 256> crToRed{};
  std::array<std::int32_t, 256> cbToBlue{};
  std::array<std::int32_t, 256> cbToGreen{};
  std::array<std::int32_t, 256> crToGreen{};
  std::array<std::int32_t, 256> luma{};
  // 384 zeros, 0..255, 384 x 255: a value v clips to entry v + 384.
  std::array<std::uint8_t, 1024> clip{};
};

// The extremes come from blue: the shifted sum runs from -277 to 534, so indexes stay within
// 107..918 of the 1024 entries.
constexpr int kClipOffset = 384;

const Rgb24Tables& rgb24Tables() {
  // A function-local static, so the first call builds the tables and the language guards against
  // two threads doing so at once.
  static const Rgb24Tables tables = [] {
    Rgb24Tables t;
    for (int i = 0; i < 256; ++i) {
      const size_t k = static_cast<size_t>(i);
      t.crToRed[k] = 104597 * (i - 128);
      t.cbToBlue[k] = 132201 * (i - 128);
      t.cbToGreen[k] = 25675 * (i - 128);
      t.crToGreen[k] = 53279 * (i - 128);
      // Products keep 16 fraction bits, dropped only after luma and chroma are added. Luma 126
      // gives 76309 x 110 = 8393990, which shifts down to 128.
      t.luma[k] = 76309 * (i - 16);
    }
    for (int i = 0; i < 1024; ++i) {
      const int v = i - kClipOffset;
      t.clip[static_cast<size_t>(i)] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return t;
  }();
  return tables;
}

struct Rgb565Tables {
  // Indexed by the chroma byte: truncated full-range products.
  std::array<int, 256> cbToBlue{};
  std::array<int, 256> cbToGreen{};
  std::array<int, 256> crToGreen{};
  std::array<int, 256> crToRed{};
  // Clipped and packed parts, indexed by v + 256 for v in -256..511.
  std::array<std::uint16_t, 768> red{};
  std::array<std::uint16_t, 768> green{};
  std::array<std::uint16_t, 768> blue{};
};

// Blue has the widest range, -226 to 480, so the indexes reach 30..736 and stay inside the 768
// entries.
constexpr int kPackOffset = 256;

const Rgb565Tables& rgb565Tables() {
  static const Rgb565Tables tables = [] {
    Rgb565Tables t;
    for (int i = 0; i < 256; ++i) {
      const size_t k = static_cast<size_t>(i);
      const double d = i - 128;
      // The casts drop the fraction toward zero, so 1.772 x -128 = -226.8 is stored as -226.
      t.cbToBlue[k] = static_cast<int>(1.772 * d);
      t.cbToGreen[k] = static_cast<int>(0.34414 * d);
      t.crToGreen[k] = static_cast<int>(0.71414 * d);
      t.crToRed[k] = static_cast<int>(1.402 * d);
    }
    for (int i = 0; i < 768; ++i) {
      const int v = i - kPackOffset;
      const size_t k = static_cast<size_t>(i);
      // Each part keeps its top bits already in position, so a pixel is the OR of three reads. For
      // 200 they are 0xC800, 0x0640 and 0x0019, together 0xCE59.
      t.red[k] = static_cast<std::uint16_t>(v < 0 ? 0 : v > 255 ? 0xF800 : (v << 8) & 0xF800);
      t.green[k] = static_cast<std::uint16_t>(v < 0 ? 0 : v > 255 ? 0x07E0 : (v << 3) & 0x07E0);
      t.blue[k] = static_cast<std::uint16_t>(v < 0 ? 0 : v > 255 ? 0x001F : v >> 3);
    }
    return t;
  }();
  return tables;
}

// Walks the picture in 2 x 2 blocks (clipped at odd edges), handing each
// block's chroma pair and its pixels to the converter.
template <int BytesPerPixel, typename Block, typename Pixel>
void forEachBlock(const PlanarPicture& p, std::uint8_t* out, Block block, Pixel pixel) {
  const size_t outStride = static_cast<size_t>(p.width) * BytesPerPixel;
  for (int row = 0; row < p.height; row += 2) {
    const bool secondRow = row + 1 < p.height;
    const std::uint8_t* y0 = p.y + static_cast<std::ptrdiff_t>(row) * p.yStride;
    // With an odd height the last row has no partner; y1 then just repeats y0 and is not read,
    // because secondRow guards its use.
    const std::uint8_t* y1 = secondRow ? y0 + p.yStride : y0;
    const std::uint8_t* u = p.u + static_cast<std::ptrdiff_t>(row / 2) * p.uStride;
    const std::uint8_t* v = p.v + static_cast<std::ptrdiff_t>(row / 2) * p.vStride;
    std::uint8_t* o0 = out + static_cast<size_t>(row) * outStride;
    std::uint8_t* o1 = o0 + outStride;
    // A 5 x 3 picture gives 3 x 2 blocks, matching its 3 x 2 chroma samples; the last column and
    // row of blocks are cut to the pixels that exist.
    for (int col = 0; col < p.width; col += 2) {
      const auto chroma = block(u[col / 2], v[col / 2]);
      const bool secondColumn = col + 1 < p.width;
      pixel(chroma, y0[col], o0 + col * BytesPerPixel);
      if (secondColumn) pixel(chroma, y0[col + 1], o0 + (col + 1) * BytesPerPixel);
      if (secondRow) {
        pixel(chroma, y1[col], o1 + col * BytesPerPixel);
        if (secondColumn) pixel(chroma, y1[col + 1], o1 + (col + 1) * BytesPerPixel);
      }
    }
  }
}

}  // namespace

void convertToRgb24(const PlanarPicture& picture, std::uint8_t* rgb) {
  const Rgb24Tables& t = rgb24Tables();
  struct Chroma {
    std::int32_t red, green, blue;
  };
  forEachBlock<3>(
      picture, rgb,
      [&t](std::uint8_t u, std::uint8_t v) {
        // The first argument is Cb and the second Cr. Green depends on both, and its sum is
        // subtracted from luma later.
        return Chroma{t.crToRed[v], t.cbToGreen[u] + t.crToGreen[v], t.cbToBlue[u]};
      },
      [&t](const Chroma& c, std::uint8_t y, std::uint8_t* out) {
        const std::int32_t l = t.luma[y];
        // With luma 126 and Cr 228, (8393990 + 10459700) >> 16 = 287; entry 287 + 384 = 671 holds
        // 255. The offset is added before the cast so that negative results still index the table.
        out[0] = t.clip[static_cast<size_t>(((l + c.red) >> 16) + kClipOffset)];
        out[1] = t.clip[static_cast<size_t>(((l - c.green) >> 16) + kClipOffset)];
        out[2] = t.clip[static_cast<size_t>(((l + c.blue) >> 16) + kClipOffset)];
      });
}

void convertToRgb565(const PlanarPicture& picture, std::uint8_t* rgb) {
  const Rgb565Tables& t = rgb565Tables();
  struct Chroma {
    int red, green, blue;
  };
  forEachBlock<2>(
      picture, rgb,
      [&t](std::uint8_t u, std::uint8_t v) {
        return Chroma{t.crToRed[v], t.cbToGreen[u] + t.crToGreen[v], t.cbToBlue[u]};
      },
      [&t](const Chroma& c, std::uint8_t y, std::uint8_t* out) {
        const std::uint16_t value =
            static_cast<std::uint16_t>(t.red[static_cast<size_t>(y + c.red + kPackOffset)] |
                                       t.green[static_cast<size_t>(y - c.green + kPackOffset)] |
                                       t.blue[static_cast<size_t>(y + c.blue + kPackOffset)]);
        // Stored byte by byte, low byte first, so the layout does not depend on the machine's byte
        // order or the alignment of the output.
        out[0] = static_cast<std::uint8_t>(value);
        out[1] = static_cast<std::uint8_t>(value >> 8);
      });
}

}  // namespace tz::video
