// A view that plays a vector animation (a Lottie JSON resource) with rlottie.
// It loads an animation by resource name, loops it or plays it once at a
// given speed, and draws it scaled to the view by a content mode.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace rlottie {
class Animation;
}

namespace camclient::app {

class LottieView : public QWidget {
  Q_OBJECT

 public:
  // The animation player's content modes, by their numbers.
  enum ContentMode { ScaleToFill = 0, AspectFit = 1, AspectFill = 2 };

  explicit LottieView(QWidget* parent = nullptr);
  ~LottieView() override;

  // A view with the animation resource of that name loaded (see
  // loadAnimationNamed); a missing or broken resource leaves it empty.
  static LottieView* animationNamed(const QString& name, QWidget* parent = nullptr);
  // The same, set up as the screens show their animations: aspect fill,
  // looping, speed 1.0 (not yet playing).
  static LottieView* loopingAnimationNamed(const QString& name, QWidget* parent = nullptr);

  // Loads the animation resource ("Kest_loading_w" or "kest_loading.json").
  // On failure returns false, keeps nothing loaded, logs the reason and
  // keeps it in errorString().
  bool loadAnimationNamed(const QString& name);
  bool isLoaded() const { return animation_ != nullptr; }
  QString errorString() const { return error_; }

  void setContentMode(ContentMode mode);
  ContentMode contentMode() const { return mode_; }
  void setLoopAnimation(bool loop) { loop_ = loop; }
  bool loopAnimation() const { return loop_; }
  void setAnimationSpeed(double speed);
  double animationSpeed() const { return speed_; }

  // Starts from the current frame; does nothing without an animation.
  void play();
  void stop();
  bool isAnimationPlaying() const { return frameTimer_.isActive(); }
  // The frame shown now, from 0 to the animation's last frame.
  std::size_t currentFrame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void advance();
  QImage renderFrame(QSize target);

  std::unique_ptr<rlottie::Animation> animation_;
  QString error_;
  ContentMode mode_ = AspectFit;
  bool loop_ = false;
  double speed_ = 1.0;
  std::size_t frame_ = 0;
  std::size_t startFrame_ = 0;
  QTimer frameTimer_;
  QElapsedTimer clock_;
};

}  // namespace camclient::app
