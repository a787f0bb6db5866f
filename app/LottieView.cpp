/*
 * Plays an rlottie animation by choosing a frame from the elapsed time and painting it into the
 * widget. Loading resets the state, play() notes the starting frame and starts the clock and the
 * timer, and advance() turns each timer tick into a frame number and asks for a repaint when it
 * changes. paintEvent() renders the current frame at the device's pixel size, and no image is kept
 * between paints.
 */
#include "app/LottieView.h"

#include <rlottie.h>

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/AppResources.h"
#include "platform/log.h"

namespace camclient::app {

LottieView::LottieView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  connect(&frameTimer_, &QTimer::timeout, this, &LottieView::advance);
}

// Defined here because the header only forward-declares rlottie::Animation, and unique_ptr needs
// the complete type to delete it.
LottieView::~LottieView() = default;

LottieView* LottieView::animationNamed(const QString& name, QWidget* parent) {
  auto* view = new LottieView(parent);
  view->loadAnimationNamed(name);
  return view;
}

LottieView* LottieView::loopingAnimationNamed(const QString& name, QWidget* parent) {
  LottieView* view = animationNamed(name, parent);
  view->setContentMode(AspectFill);
  view->setLoopAnimation(true);
  view->setAnimationSpeed(1.0);
  return view;
}

bool LottieView::loadAnimationNamed(const QString& name) {
  stop();
  animation_.reset();
  frame_ = 0;
  const auto data = animationResource(name);
  if (!data) {
    error_ = QStringLiteral("no animation resource named \"%1\"").arg(name);
  } else {
    // Not cached by key: each view owns its own model.
    animation_ =
        rlottie::Animation::loadFromData(data->toStdString(), name.toStdString(), "", false);
    // An animation without frames counts as a failure, so a loaded one has at least one frame,
    // which total - 1 and the modulo in advance() rely on.
    if (!animation_ || animation_->totalFrame() == 0) {
      animation_.reset();
      error_ = QStringLiteral("animation resource \"%1\" is not a usable animation").arg(name);
    }
  }
  if (!animation_) {
    platform::log::write(platform::log::Level::Error, "animation", error_.toStdString());
    update();
    return false;
  }
  error_.clear();
  update();
  return true;
}

void LottieView::setContentMode(ContentMode mode) {
  mode_ = mode;
  update();
}

void LottieView::setAnimationSpeed(double speed) {
  speed_ = speed > 0 ? speed : 1.0;
  // Restarting sets the clock back to zero at the current frame; otherwise the new speed would
  // also apply to the time already played and the picture would jump.
  if (isAnimationPlaying()) play();
}

void LottieView::play() {
  if (!animation_) return;
  const double rate = animation_->frameRate() > 0 ? animation_->frameRate() : 30.0;
  // A one-shot animation that ended on its last frame starts over.
  if (!loop_ && frame_ + 1 >= animation_->totalFrame()) frame_ = 0;
  startFrame_ = frame_;
  clock_.start();
  // At 30 frames a second and speed 1 the timer fires every 33 ms, at speed 2 every 17 ms; a very
  // high rate is held to 1 ms.
  frameTimer_.start(std::max(1, static_cast<int>(std::lround(1000.0 / (rate * speed_)))));
}

void LottieView::stop() { frameTimer_.stop(); }

// The frame follows the time played, so a busy event loop skips frames
// instead of slowing the animation down.
void LottieView::advance() {
  if (!animation_) return stop();
  const std::size_t total = animation_->totalFrame();
  const double rate = animation_->frameRate() > 0 ? animation_->frameRate() : 30.0;
  const auto played =
      static_cast<std::size_t>(static_cast<double>(clock_.elapsed()) / 1000.0 * rate * speed_);
  std::size_t next = startFrame_ + played;
  // With 60 frames, a start at 50 and 30 frames played, 80 wraps to 20 when looping; otherwise
  // frame 59 stays and the timer stops.
  if (next >= total) {
    if (loop_) {
      next %= total;
    } else {
      next = total - 1;
      stop();
    }
  }
  if (next != frame_) {
    frame_ = next;
    update();
  }
}

QImage LottieView::renderFrame(QSize target) {
  QImage image(target, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  rlottie::Surface surface(
      reinterpret_cast<std::uint32_t*>(image.bits()), static_cast<std::size_t>(image.width()),
      static_cast<std::size_t>(image.height()), static_cast<std::size_t>(image.bytesPerLine()));
  animation_->renderSync(frame_, surface, mode_ != ScaleToFill);
  return image;
}

void LottieView::paintEvent(QPaintEvent*) {
  if (!animation_ || width() <= 0 || height() <= 0) return;
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = size() * ratio;
  QSize target = pixels;
  if (mode_ == AspectFill) {
    // Render large enough to cover the view, then draw it centred and cropped.
    std::size_t w = 0;
    std::size_t h = 0;
    animation_->size(w, h);
    if (w > 0 && h > 0) {
      // The larger ratio covers both sides: a 100 x 100 animation in a 200 x 100 pixel view gets
      // scale 2 and a 200 x 200 image, drawn from y = -50 at a device ratio of 1.
      const double scale = std::max(pixels.width() / static_cast<double>(w),
                                    pixels.height() / static_cast<double>(h));
      target =
          QSize(static_cast<int>(std::ceil(w * scale)), static_cast<int>(std::ceil(h * scale)));
    }
  }
  QImage image = renderFrame(target);
  image.setDevicePixelRatio(ratio);
  QPainter painter(this);
  const QSizeF logical = QSizeF(target) / ratio;
  painter.drawImage(QPointF((width() - logical.width()) / 2.0, (height() - logical.height()) / 2.0),
                    image);
}

}  // namespace camclient::app
