#include "session/VideoRenderView.h"

#include <SDL.h>

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "platform/dispatch.h"
#include "platform/log.h"

namespace camclient::session {
namespace {

constexpr int kInitialWidth = 640;
constexpr int kInitialHeight = 480;

int chroma(int side) { return (side + 1) / 2; }

std::uint64_t i420Bytes(int width, int height) {
  return std::uint64_t(width) * std::uint64_t(height) + 2 * std::uint64_t(chroma(width)) * std::uint64_t(chroma(height));
}

}  // namespace

VideoRenderView::VideoRenderView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("VideoRenderView"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(kInitialWidth, kInitialHeight);
  makeSurface();
}

VideoRenderView::~VideoRenderView() { releaseSdl(); }

void VideoRenderView::releaseSdl() {
  if (SdlTexture != nullptr) SDL_DestroyTexture(SdlTexture);
  if (SdlRender != nullptr) SDL_DestroyRenderer(SdlRender);
  if (sdlSurface_ != nullptr) SDL_FreeSurface(sdlSurface_);
  SdlTexture = nullptr;
  SdlRender = nullptr;
  sdlSurface_ = nullptr;
  textureWidth_ = textureHeight_ = 0;
}

// The surface is the widget's size in device pixels, so the picture is drawn
// at the display's own resolution whatever its pixel ratio.
void VideoRenderView::makeSurface() {
  releaseSdl();
  if (quit_) return;
  const qreal ratio = devicePixelRatioF();
  const int w = std::clamp(static_cast<int>(std::lround(width() * ratio)), 1, kMaxSurfaceSide);
  const int h = std::clamp(static_cast<int>(std::lround(height() * ratio)), 1, kMaxSurfaceSide);
  sdlSurface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (sdlSurface_ == nullptr) {
    platform::log::warning("render", "no drawing surface: ", SDL_GetError());
    return;
  }
  SdlRender = SDL_CreateSoftwareRenderer(sdlSurface_);
  if (SdlRender == nullptr) {
    platform::log::warning("render", "no renderer: ", SDL_GetError());
    return;
  }
  SDL_SetRenderDrawColor(SdlRender, 0, 0, 0, 255);
  SDL_RenderClear(SdlRender);
  applyVideoArea();
}

void VideoRenderView::applyVideoArea() {
  const QSize area = drawnArea();
  areaWidth_ = area.width();
  areaHeight_ = area.height();
  if (SdlRender == nullptr || showWidth_ <= 0 || showHeight_ <= 0) return;
  // The logical size letter-boxes the area into the surface and derives the
  // scale from the surface's device pixels; no fixed scale is forced on it.
  SDL_RenderSetLogicalSize(SdlRender, showWidth_, showHeight_);
}

// The surface pixels the video area covers: the area letter-boxed into the
// surface, or the whole surface when no area was set.
QSize VideoRenderView::drawnArea() const {
  if (sdlSurface_ == nullptr) return {1, 1};
  const int sw = sdlSurface_->w, sh = sdlSurface_->h;
  if (showWidth_ <= 0 || showHeight_ <= 0) return {sw, sh};
  const double scale = std::min(double(sw) / showWidth_, double(sh) / showHeight_);
  return {std::clamp(static_cast<int>(std::lround(showWidth_ * scale)), 1, sw),
          std::clamp(static_cast<int>(std::lround(showHeight_ * scale)), 1, sh)};
}

float VideoRenderView::renderScale() const {
  float x = 1.0f, y = 1.0f;
  if (SdlRender != nullptr) SDL_RenderGetScale(SdlRender, &x, &y);
  return x;
}

bool VideoRenderView::ensureTexture(int width, int height) {
  if (SdlTexture != nullptr && textureWidth_ == width && textureHeight_ == height) return true;
  if (SdlTexture != nullptr) SDL_DestroyTexture(SdlTexture);
  SdlTexture = SDL_CreateTexture(SdlRender, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, width, height);
  textureWidth_ = textureHeight_ = 0;
  if (SdlTexture == nullptr) {
    platform::log::warning("render", "YUV Texture Create Failed: ", SDL_GetError());
    return false;
  }
  textureWidth_ = width;
  textureHeight_ = height;
  ++stats_.texturesCreated;
  return true;
}

void VideoRenderView::PresentFrameData(const std::uint8_t* data, int width, int height) {
  if (videoShouldStopRender || quit_) {
    ++stats_.droppedStopped;
    return;
  }
  if (data == nullptr && width == 0 && height == 0) {
    if (SdlRender != nullptr && SdlTexture != nullptr) {
      SDL_RenderClear(SdlRender);
      SDL_RenderCopy(SdlRender, SdlTexture, nullptr, nullptr);
      SDL_RenderPresent(SdlRender);
      update();
    }
    return;
  }
  if (!drawIntoSurface(data, width, height)) {
    ++stats_.droppedInvalid;
    return;
  }
  ++stats_.presented;
  newPictureSincePaint_ = true;
  drawnTag_ = 0;
}

bool VideoRenderView::drawIntoSurface(const std::uint8_t* data, int width, int height) {
  if (SdlRender == nullptr || data == nullptr || width <= 0 || height <= 0 || width > kMaxSurfaceSide ||
      height > kMaxSurfaceSide) {
    return false;
  }
  // A picture larger than the area it fills is scaled down first: the
  // renderer then converts and copies only what is shown.
  const QSize area = drawnArea();
  if (width > area.width() || height > area.height()) {
    if (const std::uint8_t* scaled = scaler_.scale(data, width, height, area.width(), area.height())) {
      data = scaled;
      width = area.width();
      height = area.height();
    }
  }
  if (!ensureTexture(width, height)) return false;
  // Odd sizes: each chroma plane is ceil(w/2) x ceil(h/2).
  const std::uint8_t* y = data;
  const std::uint8_t* u = y + std::size_t(width) * std::size_t(height);
  const std::uint8_t* v = u + std::size_t(chroma(width)) * std::size_t(chroma(height));
  SDL_UpdateYUVTexture(SdlTexture, nullptr, y, width, u, chroma(width), v, chroma(width));
  SDL_RenderClear(SdlRender);
  SDL_RenderCopy(SdlRender, SdlTexture, nullptr, nullptr);
  SDL_RenderPresent(SdlRender);
  update();
  return true;
}

void VideoRenderView::submitPicture(std::span<const std::uint8_t> i420, int width, int height, std::uint64_t tag) {
  if (width <= 0 || height <= 0 || i420.size() < i420Bytes(width, height)) {
    return;
  }
  // A picture larger than the area it will fill is scaled down here, on the
  // submitting thread: the GUI thread then only converts and copies what is
  // shown, and only the small picture is copied across.
  bool fresh = false;
  {
    std::lock_guard lock(submitMutex_);
    const QSize area(areaWidth_.load(), areaHeight_.load());
    const std::uint8_t* scaled = nullptr;
    if (width > area.width() || height > area.height()) {
      scaled = submitScaler_.scale(i420.data(), width, height, area.width(), area.height());
    }
    fresh = scaled != nullptr
                ? mailbox_.put({scaled, i420Bytes(area.width(), area.height())}, area.width(), area.height(), tag)
                : mailbox_.put(i420.first(i420Bytes(width, height)), width, height, tag);
  }
  if (!fresh) return;
  QPointer<VideoRenderView> self(this);
  platform::mainQueue().async([self] {
    if (self) self->drawPending();
  });
}

void VideoRenderView::drawPending() {
  if (!mailbox_.take(current_)) return;
  PresentFrameData(current_.data.data(), current_.width, current_.height);
  drawnTag_ = current_.tag;
}

void VideoRenderView::setVideoAreaSize(int width, int height) {
  showWidth_ = width;
  showHeight_ = height;
  applyVideoArea();
}

void VideoRenderView::cleanPlayer() {
  if (SdlRender == nullptr) return;
  SDL_RenderClear(SdlRender);
  SDL_RenderPresent(SdlRender);
  update();
}

void VideoRenderView::videoSholdStopRender(bool stop) {
  platform::log::debug("render", "videoShouldStopRender---", stop ? 1 : 0);
  videoShouldStopRender = stop;
}

void VideoRenderView::quitPlayer() {
  quit_ = true;
  releaseSdl();
}

VideoRenderView::Stats VideoRenderView::stats() const {
  Stats s = stats_;
  s.replaced = mailbox_.replacedCount();
  return s;
}

void VideoRenderView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  makeSurface();
  // A new surface starts black; show the last picture again at the new size.
  if (!current_.data.empty() && !videoShouldStopRender) drawIntoSurface(current_.data.data(), current_.width, current_.height);
}

void VideoRenderView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (sdlSurface_ == nullptr) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  QImage image(static_cast<const uchar*>(sdlSurface_->pixels), sdlSurface_->w, sdlSurface_->h, sdlSurface_->pitch,
               QImage::Format_RGB32);
  image.setDevicePixelRatio(devicePixelRatioF());
  painter.drawImage(QPointF(0, 0), image);
  if (newPictureSincePaint_) {
    newPictureSincePaint_ = false;
    if (paintedHandler_) paintedHandler_(drawnTag_);
  }
}

}  // namespace camclient::session
