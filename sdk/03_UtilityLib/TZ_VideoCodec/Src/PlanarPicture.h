#pragma once
// A view of one planar YUV 4:2:0 picture: three planes, each with its own
// line size. Chroma planes are (width + 1) / 2 by (height + 1) / 2.

#include <cstdint>

namespace tz::video {

struct PlanarPicture {
  const std::uint8_t* y = nullptr;
  const std::uint8_t* u = nullptr;
  const std::uint8_t* v = nullptr;
  int yStride = 0;
  int uStride = 0;
  int vStride = 0;
  int width = 0;
  int height = 0;
};

constexpr int chromaSize(int lumaSize) { return (lumaSize + 1) / 2; }

// Bytes of a tightly packed I420 picture (Y, then U, then V).
constexpr std::uint64_t i420Size(int width, int height) {
  return std::uint64_t(width) * std::uint64_t(height) +
         2 * std::uint64_t(chromaSize(width)) * std::uint64_t(chromaSize(height));
}

// The planes of a tightly packed I420 picture at data.
inline PlanarPicture i420Planes(const std::uint8_t* data, int width, int height) {
  const std::uint64_t lumaBytes = std::uint64_t(width) * std::uint64_t(height);
  const std::uint64_t chromaBytes =
      std::uint64_t(chromaSize(width)) * std::uint64_t(chromaSize(height));
  return PlanarPicture{data,
                       data + lumaBytes,
                       data + lumaBytes + chromaBytes,
                       width,
                       chromaSize(width),
                       chromaSize(width),
                       width,
                       height};
}

}  // namespace tz::video
