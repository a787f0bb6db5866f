// Scales and converts pictures for drawing with libswscale's fast bilinear
// filter, in one pass straight into the drawing surface's pixel format:
// 32-bit pixels with the bytes B, G, R, A in memory (SDL's ARGB8888 and
// QImage's RGB32 on little-endian machines). A large picture drawn into a
// small view then costs one read of the picture and one write of what is
// shown.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct SwsContext;

namespace camclient::session {

class PictureScaler {
 public:
  PictureScaler();
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // A tightly packed I420 picture of width x height (chroma planes of
  // ceil(w/2) x ceil(h/2)) scaled into toWidth x toHeight pixels at
  // `target`, `targetStride` bytes a row. False when scaling failed.
  bool i420ToBgra(const std::uint8_t* i420, int width, int height, std::uint8_t* target,
                  int targetStride, int toWidth, int toHeight);
  // The same from 32-bit pixels of `stride` bytes a row.
  bool bgraToBgra(const std::uint8_t* bgra, int width, int height, int stride, std::uint8_t* target,
                  int targetStride, int toWidth, int toHeight);

  // Scaling set-ups made so far: one for each change of sizes or source
  // (the conversion that follows a scale is not counted apart).
  std::uint64_t setupsMade() const { return scaleI420_.made + scaleBgra_.made; }

 private:
  struct ContextDeleter {
    void operator()(SwsContext* context) const;
  };
  // One libswscale context, made again only when its sizes or formats change.
  struct Stage {
    std::unique_ptr<SwsContext, ContextDeleter> context;
    int from = -1, to = -1, width = 0, height = 0, toWidth = 0, toHeight = 0;
    std::uint64_t made = 0;
  };
  SwsContext* prepare(Stage& stage, int from, int width, int height, int to, int toWidth,
                      int toHeight);

  // A large I420 picture is first scaled in I420 (libswscale's planar
  // scalers are the fast ones), then converted to 32-bit pixels unscaled:
  // together well under the cost of scaling straight to packed pixels.
  Stage scaleI420_;
  std::vector<std::uint8_t> scaled_;  // the small I420 picture between the two
  Stage convert_;
  Stage scaleBgra_;
};

}  // namespace camclient::session
