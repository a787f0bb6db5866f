#include "app/CountDown.h"

#include <QPointer>

namespace camclient::app {

CountDown::CountDown(QObject* parent) : QObject(parent) { initO(); }

void CountDown::initO() {
  currentCount_ = 0;
  timer_ = XTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
      1.0, this, [this](const std::any&) { TimerSelector(); }, {}, true);
  timer_->stop();
}

void CountDown::beginCountDown_countDownProcess_completionBlock(std::int64_t seconds, Block process,
                                                                Block completion) {
  processBlock_ = std::move(process);
  completionBlock_ = std::move(completion);
  allCount_ = seconds;
  timer_->reStart();
}

void CountDown::cancel() {
  timer_->stop();
  currentCount_ = 0;
  allCount_ = 0;
}

void CountDown::TimerSelector() {
  // The blocks may destroy their host and with it this object: copies are
  // called, and nothing is touched afterwards once it is gone.
  QPointer<CountDown> alive(this);
  if (currentCount_ < allCount_) {
    if (const Block process = processBlock_) {
      process(allCount_ - currentCount_);
      if (!alive) return;
    }
    ++currentCount_;
    return;
  }
  const Block completion = completionBlock_;
  if (!completion) return;
  timer_->stop();
  completion(0);
  if (!alive) return;
  currentCount_ = 0;
}

}  // namespace camclient::app
