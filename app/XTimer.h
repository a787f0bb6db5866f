// The application's timer: a chain of delayed tasks on the platform main
// queue, one armed per interval, rather than an event-loop timer.
//
// Two flags steer it. The firing flag (reStart / stop) decides whether a tick
// reaches the selector, so an owner can make the timer once, leave it paused
// and resume or pause it at no cost. The validity flag (invalidate) decides
// whether the chain re-arms at all.
//
// A timer belongs to its target: it is made as the target's child, so it is
// destroyed with the target and its chain ends then. The armed tick and any
// selector call already queued are dropped once the timer is gone, so no
// selector runs on a destroyed owner. Main thread only.
#pragma once

#include <QObject>
#include <any>
#include <functional>

#include "platform/lifetime_guard.h"

namespace camclient::app {

class XTimer : public QObject {
  Q_OBJECT

 public:
  using Selector = std::function<void(const std::any& userInfo)>;

  // A new timer, child of `target` (which must not be null: without an owner
  // nothing would ever end the chain; nullptr is returned then), both flags
  // set. With `repeats` the chain starts now and the first tick comes one
  // interval later; without, one call is armed `seconds` from now, which
  // neither stop nor invalidate prevents (only the owner's destruction does).
  static XTimer* scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
      double seconds, QObject* target, Selector aSelector, std::any userInfo, bool repeats);

  // Arms the next tick of the chain `ti` seconds from now.
  void repeatSelector();
  // Lets ticks reach the selector again (the chain is already running).
  void reStart() { yesOrNo_ = true; }
  // Ticks go on without reaching the selector.
  void stop() { yesOrNo_ = false; }
  // The chain ends after the tick already armed, which still calls the
  // selector when firing.
  void invalidate() { isValid_ = false; }

  bool isValid() const { return isValid_; }
  bool yesOrNo() const { return yesOrNo_; }
  // Seconds between ticks, read again at each arming.
  double ti() const { return ti_; }
  void setTi(double seconds) { ti_ = seconds; }
  QObject* atarget() const { return parent(); }
  const Selector& aSelector() const { return aSelector_; }
  const std::any& userInfo() const { return userInfo_; }

 private:
  XTimer(double seconds, QObject* target, Selector aSelector, std::any userInfo);

  void arm(bool repeating);
  void tick();
  // Queues the selector call for a later turn of the event loop.
  void deliver();

  bool isValid_ = true;
  bool yesOrNo_ = true;
  double ti_;
  Selector aSelector_;
  std::any userInfo_;
  platform::LifetimeGuard guard_;  // last: invalidated first when the timer goes
};

}  // namespace camclient::app
