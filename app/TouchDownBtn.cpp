/*
 * Repeats a block while the left button is held, by resuming and pausing one timer created at the
 * first paint.
 */
#include "app/TouchDownBtn.h"

#include <QMouseEvent>

namespace camclient::app {

namespace {
constexpr double kRepeatSeconds = 0.7;
}

TouchDownBtn::TouchDownBtn(QWidget* parent) : DKRBAnswerButton(parent) {}

void TouchDownBtn::paintEvent(QPaintEvent* event) {
  DKRBAnswerButton::paintEvent(event);
  // Painting happens many times, the timer is made once.
  if (timer_) return;
  timer_ = XTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
      kRepeatSeconds, this, [this](const std::any&) { TimerSelector(); }, {}, true);
  // Paused at once, so nothing repeats until a press.
  timer_->stop();
}

void TouchDownBtn::TimerSelector() {
  if (touchDown_) touchDown_(tag());
}

void TouchDownBtn::mousePressEvent(QMouseEvent* event) {
  // Other buttons do not start the repeat, and before the first paint there is no timer to resume.
  if (event->button() == Qt::LeftButton && timer_) timer_->reStart();
  DKRBAnswerButton::mousePressEvent(event);
}

void TouchDownBtn::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && timer_) timer_->stop();
  DKRBAnswerButton::mouseReleaseEvent(event);
}

// Leaving pauses the repeat only; the look stays until the next change.
void TouchDownBtn::leaveEvent(QEvent*) {
  if (timer_) timer_->stop();
}

}  // namespace camclient::app
