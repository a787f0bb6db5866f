/*
 * Turns I420 or BGRA pictures into BGRA at a target size with swscale. I420 is first scaled as
 * I420 into a scratch buffer when the sizes differ, then converted; BGRA takes a single step. Each
 * step has its own cached context, rebuilt only when its formats or sizes change. The contexts and
 * the scratch buffer are unlocked members, so one scaler must not be used by two threads at once.
 */
#include "session/PictureScaler.h"

#include <algorithm>
#include <iterator>

extern "C" {
#include <libswscale/swscale.h>
}

namespace camclient::session {
namespace {

// Rounds up, so an odd side keeps its last column or row: 5 gives 3.
int chroma(int side) { return (side + 1) / 2; }

// The plane pointers and strides of a tightly packed I420 picture.
template <typename Byte>
void i420Planes(Byte* picture, int width, int height, Byte* (&planes)[4], int (&strides)[4]) {
  // For 5 x 3, luma takes 15 bytes and each chroma plane 3 x 2 = 6, so U starts at 15, V at 21 and
  // the picture ends at 27.
  const std::size_t luma = std::size_t(width) * std::size_t(height);
  const std::size_t chromaPlane = std::size_t(chroma(width)) * std::size_t(chroma(height));
  planes[0] = picture;
  planes[1] = picture + luma;
  planes[2] = picture + luma + chromaPlane;
  planes[3] = nullptr;
  strides[0] = width;
  strides[1] = strides[2] = chroma(width);
  strides[3] = 0;
}

}  // namespace

PictureScaler::PictureScaler() = default;
PictureScaler::~PictureScaler() = default;

void PictureScaler::ContextDeleter::operator()(SwsContext* context) const {
  sws_freeContext(context);
}

SwsContext* PictureScaler::prepare(Stage& stage, int from, int width, int height, int to,
                                   int toWidth, int toHeight) {
  if (width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0) return nullptr;
  if (stage.context && stage.from == from && stage.to == to && stage.width == width &&
      stage.height == height && stage.toWidth == toWidth && stage.toHeight == toHeight) {
    return stage.context.get();
  }
  // If creation fails the old context is freed as well; the null context then fails the match
  // above, so the next call tries again.
  stage.context.reset(sws_getContext(width, height, static_cast<AVPixelFormat>(from), toWidth,
                                     toHeight, static_cast<AVPixelFormat>(to), SWS_FAST_BILINEAR,
                                     nullptr, nullptr, nullptr));
  if (!stage.context) return nullptr;
  ++stage.made;
  stage.from = from;
  stage.to = to;
  stage.width = width;
  stage.height = height;
  stage.toWidth = toWidth;
  stage.toHeight = toHeight;
  return stage.context.get();
}

bool PictureScaler::i420ToBgra(const std::uint8_t* i420, int width, int height,
                               std::uint8_t* target, int targetStride, int toWidth, int toHeight) {
  if (i420 == nullptr || target == nullptr) return false;
  const std::uint8_t* source[4];
  int sourceStride[4];
  i420Planes(i420, width, height, source, sourceStride);
  // At equal sizes the source planes go straight to the conversion.
  if (width != toWidth || height != toHeight) {
    SwsContext* scale = prepare(scaleI420_, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_YUV420P,
                                toWidth, toHeight);
    if (scale == nullptr) return false;
    scaled_.resize(std::size_t(toWidth) * toHeight +
                   2 * std::size_t(chroma(toWidth)) * chroma(toHeight));
    std::uint8_t* small[4];
    int smallStride[4];
    i420Planes(scaled_.data(), toWidth, toHeight, small, smallStride);
    if (sws_scale(scale, source, sourceStride, 0, height, small, smallStride) != toHeight)
      return false;
    // From here the source planes point into scaled_, which must not be resized before the
    // conversion has read them.
    std::copy(std::begin(small), std::end(small), std::begin(source));
    std::copy(std::begin(smallStride), std::end(smallStride), std::begin(sourceStride));
  }
  SwsContext* convert =
      prepare(convert_, AV_PIX_FMT_YUV420P, toWidth, toHeight, AV_PIX_FMT_BGRA, toWidth, toHeight);
  if (convert == nullptr) return false;
  // BGRA is packed, so only the first plane and stride are used.
  std::uint8_t* out[4] = {target, nullptr, nullptr, nullptr};
  const int outStride[4] = {targetStride, 0, 0, 0};
  // sws_scale returns the number of rows written, so anything but the full target height counts as
  // failure.
  return sws_scale(convert, source, sourceStride, 0, toHeight, out, outStride) == toHeight;
}

bool PictureScaler::bgraToBgra(const std::uint8_t* bgra, int width, int height, int stride,
                               std::uint8_t* target, int targetStride, int toWidth, int toHeight) {
  if (bgra == nullptr || target == nullptr) return false;
  // Equal sizes take this path too, which carries rows over between differing strides.
  SwsContext* scale =
      prepare(scaleBgra_, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_BGRA, toWidth, toHeight);
  if (scale == nullptr) return false;
  const std::uint8_t* source[4] = {bgra, nullptr, nullptr, nullptr};
  const int sourceStride[4] = {stride, 0, 0, 0};
  std::uint8_t* out[4] = {target, nullptr, nullptr, nullptr};
  const int outStride[4] = {targetStride, 0, 0, 0};
  return sws_scale(scale, source, sourceStride, 0, height, out, outStride) == toHeight;
}

}  // namespace camclient::session
