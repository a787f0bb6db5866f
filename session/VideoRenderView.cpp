#include "session/VideoRenderView.h"

#include <SDL.h>

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dispatch.h"
#include "platform/log.h"

namespace camclient::session {
namespace {

constexpr int kInitialWidth = 640;
constexpr int kInitialHeight = 480;

int chroma(int side) { return (side + 1) / 2; }

std::uint64_t i420Bytes(int width, int height) {
  return std::uint64_t(width) * std::uint64_t(height) +
         2 * std::uint64_t(chroma(width)) * std::uint64_t(chroma(height));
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
  lastDrawnDirect_ = false;
  clearedPixels_.clear();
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

// Where the video area lies in the surface: centred, as the renderer's
// logical size letter-boxes it.
QRect VideoRenderView::areaInSurface() const {
  const QSize area = drawnArea();
  if (sdlSurface_ == nullptr) return {QPoint(0, 0), area};
  return {QPoint((sdlSurface_->w - area.width()) / 2, (sdlSurface_->h - area.height()) / 2), area};
}

std::uint8_t* VideoRenderView::surfacePixel(QPoint at) const {
  return static_cast<std::uint8_t*>(sdlSurface_->pixels) +
         std::ptrdiff_t(at.y()) * sdlSurface_->pitch + std::ptrdiff_t(at.x()) * 4;
}

// Black bars around the area after a picture was written straight into it.
void VideoRenderView::clearOutside(const QRect& area) {
  const Uint32 black = SDL_MapRGB(sdlSurface_->format, 0, 0, 0);
  const int sw = sdlSurface_->w, sh = sdlSurface_->h;
  const SDL_Rect bars[4] = {{0, 0, sw, area.top()},
                            {0, area.bottom() + 1, sw, sh - area.bottom() - 1},
                            {0, area.top(), area.left(), area.height()},
                            {area.right() + 1, area.top(), sw - area.right() - 1, area.height()}};
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(sdlSurface_, &bar, black);
  }
}

float VideoRenderView::renderScale() const {
  float x = 1.0f, y = 1.0f;
  if (SdlRender != nullptr) SDL_RenderGetScale(SdlRender, &x, &y);
  return x;
}

bool VideoRenderView::ensureTexture(int width, int height) {
  if (SdlTexture != nullptr && textureWidth_ == width && textureHeight_ == height) return true;
  if (SdlTexture != nullptr) SDL_DestroyTexture(SdlTexture);
  SdlTexture = SDL_CreateTexture(SdlRender, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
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

bool VideoRenderView::takesPictures() {
  if (!videoShouldStopRender && !quit_) return true;
  ++stats_.droppedStopped;
  return false;
}

void VideoRenderView::countPresent(bool drawn) {
  if (!drawn) {
    ++stats_.droppedInvalid;
    return;
  }
  ++stats_.presented;
  newPictureSincePaint_ = true;
  drawnTag_ = 0;
}

void VideoRenderView::PresentFrameData(const std::uint8_t* data, int width, int height) {
  if (!takesPictures()) return;
  if (data == nullptr && width == 0 && height == 0) {
    if (SdlRender != nullptr && lastDrawnDirect_) {
      // The last picture was written into the surface itself; it is there
      // still, or was kept when the area was cleared.
      if (clearedPixels_.size() == std::size_t(sdlSurface_->h) * std::size_t(sdlSurface_->pitch)) {
        std::memcpy(sdlSurface_->pixels, clearedPixels_.data(), clearedPixels_.size());
      }
      clearedPixels_.clear();
      update();
    } else if (SdlRender != nullptr && SdlTexture != nullptr) {
      SDL_RenderClear(SdlRender);
      SDL_RenderCopy(SdlRender, SdlTexture, nullptr, nullptr);
      SDL_RenderPresent(SdlRender);
      update();
    }
    return;
  }
  countPresent(drawIntoSurface(data, width, height));
}

void VideoRenderView::presentPicture(const MailboxPicture& picture) {
  if (picture.layout == MailboxPicture::Layout::I420) {
    PresentFrameData(picture.data.data(), picture.width, picture.height);
    return;
  }
  if (!takesPictures()) return;
  countPresent(drawIntoSurface(picture));
}

bool VideoRenderView::drawIntoSurface(const MailboxPicture& picture) {
  if (picture.layout == MailboxPicture::Layout::I420) {
    return drawIntoSurface(picture.data.data(), picture.width, picture.height);
  }
  if (SdlRender == nullptr || picture.width <= 0 || picture.height <= 0 ||
      picture.data.size() < std::size_t(picture.width) * std::size_t(picture.height) * 4) {
    return false;
  }
  const QRect area = areaInSurface();
  std::uint8_t* target = surfacePixel(area.topLeft());
  const std::size_t row = std::size_t(picture.width) * 4;
  if (picture.width == area.width() && picture.height == area.height()) {
    for (int y = 0; y < picture.height; ++y) {
      std::memcpy(target + std::ptrdiff_t(y) * sdlSurface_->pitch, picture.data.data() + y * row,
                  row);
    }
  } else if (!scaler_.bgraToBgra(picture.data.data(), picture.width, picture.height,
                                 static_cast<int>(row), target, sdlSurface_->pitch, area.width(),
                                 area.height())) {
    return false;
  }
  clearOutside(area);
  lastDrawnDirect_ = true;
  clearedPixels_.clear();
  update();
  return true;
}

bool VideoRenderView::drawIntoSurface(const std::uint8_t* data, int width, int height) {
  if (SdlRender == nullptr || data == nullptr || width <= 0 || height <= 0 ||
      width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    return false;
  }
  // A picture larger than the area it fills is scaled and converted in one
  // pass straight into the surface's pixels: no texture upload, no second
  // conversion and copy by the renderer.
  const QRect area = areaInSurface();
  if (width > area.width() || height > area.height()) {
    if (scaler_.i420ToBgra(data, width, height, surfacePixel(area.topLeft()), sdlSurface_->pitch,
                           area.width(), area.height())) {
      clearOutside(area);
      lastDrawnDirect_ = true;
      clearedPixels_.clear();
      update();
      return true;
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
  lastDrawnDirect_ = false;
  update();
  return true;
}

void VideoRenderView::submitPicture(std::span<const std::uint8_t> i420, int width, int height,
                                    std::uint64_t tag) {
  if (width <= 0 || height <= 0 || i420.size() < i420Bytes(width, height)) {
    return;
  }
  // A picture larger than the area it will fill is scaled and converted to
  // the surface's pixels here, on the submitting thread: the GUI thread then
  // only copies what is shown, and only the small picture crosses (by a
  // swap of buffers, not a copy).
  bool fresh = false;
  {
    std::lock_guard lock(submitMutex_);
    const int aw = areaWidth_.load(), ah = areaHeight_.load();
    MailboxPicture& picture = submitting_;
    picture.tag = tag;
    bool scaled = false;
    if (width > aw || height > ah) {
      picture.data.resize(std::size_t(aw) * std::size_t(ah) * 4);
      scaled =
          submitScaler_.i420ToBgra(i420.data(), width, height, picture.data.data(), aw * 4, aw, ah);
    }
    if (scaled) {
      picture.width = aw;
      picture.height = ah;
      picture.layout = MailboxPicture::Layout::Bgra32;
    } else {
      const auto bytes = i420.first(i420Bytes(width, height));
      picture.data.assign(bytes.begin(), bytes.end());
      picture.width = width;
      picture.height = height;
      picture.layout = MailboxPicture::Layout::I420;
    }
    fresh = mailbox_.put(picture);
  }
  if (!fresh) return;
  QPointer<VideoRenderView> self(this);
  platform::mainQueue().async([self] {
    if (self) self->drawPending();
  });
}

void VideoRenderView::drawPending() {
  if (!mailbox_.take(current_)) return;
  presentPicture(current_);
  drawnTag_ = current_.tag;
}

void VideoRenderView::setVideoAreaSize(int width, int height) {
  showWidth_ = width;
  showHeight_ = height;
  applyVideoArea();
}

void VideoRenderView::cleanPlayer() {
  if (SdlRender == nullptr) return;
  // A picture written into the surface has no texture to be drawn again
  // from: keep its pixels for a later redraw of the last picture.
  if (lastDrawnDirect_) {
    const auto* pixels = static_cast<const std::uint8_t*>(sdlSurface_->pixels);
    clearedPixels_.assign(pixels,
                          pixels + std::size_t(sdlSurface_->h) * std::size_t(sdlSurface_->pitch));
  }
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
  s.texturesCreated += scaler_.setupsMade();
  return s;
}

void VideoRenderView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  makeSurface();
  // A new surface starts black; show the last picture again at the new size.
  if (!current_.data.empty() && !videoShouldStopRender) drawIntoSurface(current_);
}

void VideoRenderView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (sdlSurface_ == nullptr) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  QImage image(static_cast<const uchar*>(sdlSurface_->pixels), sdlSurface_->w, sdlSurface_->h,
               sdlSurface_->pitch, QImage::Format_RGB32);
  image.setDevicePixelRatio(devicePixelRatioF());
  painter.drawImage(QPointF(0, 0), image);
  if (newPictureSincePaint_) {
    newPictureSincePaint_ = false;
    if (paintedHandler_) paintedHandler_(drawnTag_);
  }
}

}  // namespace camclient::session
