#include "session/PictureScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace camclient::session {
namespace {

int chroma(int side) { return (side + 1) / 2; }

}  // namespace

PictureScaler::PictureScaler() = default;
PictureScaler::~PictureScaler() = default;

void PictureScaler::ContextDeleter::operator()(SwsContext* context) const { sws_freeContext(context); }

const std::uint8_t* PictureScaler::scale(const std::uint8_t* i420, int width, int height, int toWidth, int toHeight) {
  if (i420 == nullptr || width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0) return nullptr;
  if (!context_ || width != fromWidth_ || height != fromHeight_ || toWidth != toWidth_ || toHeight != toHeight_) {
    context_.reset(sws_getContext(width, height, AV_PIX_FMT_YUV420P, toWidth, toHeight, AV_PIX_FMT_YUV420P,
                                  SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
    if (!context_) return nullptr;
    fromWidth_ = width;
    fromHeight_ = height;
    toWidth_ = toWidth;
    toHeight_ = toHeight;
    output_.resize(std::size_t(toWidth) * toHeight + 2 * std::size_t(chroma(toWidth)) * chroma(toHeight));
  }
  const std::uint8_t* source[3] = {i420, i420 + std::size_t(width) * height,
                                   i420 + std::size_t(width) * height + std::size_t(chroma(width)) * chroma(height)};
  const int sourceStride[3] = {width, chroma(width), chroma(width)};
  std::uint8_t* target[3] = {output_.data(), output_.data() + std::size_t(toWidth) * toHeight,
                             output_.data() + std::size_t(toWidth) * toHeight +
                                 std::size_t(chroma(toWidth)) * chroma(toHeight)};
  const int targetStride[3] = {toWidth, chroma(toWidth), chroma(toWidth)};
  if (sws_scale(context_.get(), source, sourceStride, 0, height, target, targetStride) != toHeight) return nullptr;
  return output_.data();
}

}  // namespace camclient::session
