// A count-down in whole seconds on a 1-second XTimer: each tick hands the
// seconds left to a process block; when the count is used up a completion
// block runs with 0 and the count-down pauses itself.
//
// The timer is made with the count-down, paused at once, and resumed by
// begin. The count-down owns it, so its chain ends with the count-down.
// Main thread only.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

#include "app/XTimer.h"

namespace camclient::app {

class CountDown : public QObject {
  Q_OBJECT

 public:
  using Block = std::function<void(std::int64_t)>;

  explicit CountDown(QObject* parent = nullptr);

  // Stores both blocks, sets the length and resumes the timer. The ticks
  // already counted are kept (cancel first to start from 0).
  void beginCountDown_countDownProcess_completionBlock(std::int64_t seconds, Block process,
                                                       Block completion);
  // Pauses the timer and clears both counts.
  void cancel();
  // One tick: a process call with the seconds left while the count is not
  // used up; then, when a completion block is set, the pause and the
  // completion call with 0, the count back at 0.
  void TimerSelector();

  const Block& processBlock() const { return processBlock_; }
  void setProcessBlock(Block block) { processBlock_ = std::move(block); }
  const Block& completionBlock() const { return completionBlock_; }
  void setCompletionBlock(Block block) { completionBlock_ = std::move(block); }
  std::int64_t allCount() const { return allCount_; }
  void setAllCount(std::int64_t count) { allCount_ = count; }
  std::int64_t currentCount() const { return currentCount_; }
  void setCurrentCount(std::int64_t count) { currentCount_ = count; }
  XTimer* timer() const { return timer_; }

 protected:
  // Count at 0 and the 1-second timer, made and paused (once, at creation).
  void initO();

 private:
  Block processBlock_;
  Block completionBlock_;
  std::int64_t allCount_ = 0;
  std::int64_t currentCount_ = 0;
  XTimer* timer_ = nullptr;  // a child of this object
};

}  // namespace camclient::app
