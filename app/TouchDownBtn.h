// A DKRBAnswerButton for press and hold (the PTZ arrows): while it is held, a
// block runs with the button's tag at every tick of a 0.7-second XTimer. The
// timer's chain runs from the first drawing on; a press only resumes it and a
// release or the pointer leaving only pauses it, so the first call comes at
// the chain's next tick after the press.
#pragma once

#include <cstdint>
#include <functional>

#include "app/DKRBAnswerButton.h"
#include "app/XTimer.h"

namespace camclient::app {

class TouchDownBtn : public DKRBAnswerButton {
  Q_OBJECT

 public:
  using TouchDown = std::function<void(std::int64_t tag)>;

  explicit TouchDownBtn(QWidget* parent = nullptr);

  void setTouchDown(TouchDown block) { touchDown_ = std::move(block); }
  const TouchDown& touchDown() const { return touchDown_; }
  // The repeat timer; none before the first drawing.
  XTimer* timer() const { return timer_; }
  // One tick: runs touchDown with the tag when it is set.
  void TimerSelector();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TouchDown touchDown_;
  XTimer* timer_ = nullptr;  // a child of this button
};

}  // namespace camclient::app
