// The overlay over the login view while a sign-in runs: a dimmed background
// with a white rounded box holding a looping loading animation. The owner
// adds it over the area to cover and removes it when the attempt ends.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/LottieView.h"

namespace camclient::app {

class KRLoadingView : public QWidget {
  Q_OBJECT

 public:
  explicit KRLoadingView(QWidget* parent = nullptr);

  // The white box and the animation in it, made on first use.
  QWidget* bgView();
  LottieView* AnimationView();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void initUI();
  void placeParts();

  QPointer<QWidget> bgView_;
  QPointer<LottieView> AnimationView_;
};

}  // namespace camclient::app
