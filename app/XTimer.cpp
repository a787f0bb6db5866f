#include "app/XTimer.h"

#include <chrono>
#include <cmath>

#include "platform/dispatch.h"
#include "platform/log.h"

namespace camclient::app {
namespace {

std::chrono::milliseconds delayOf(double seconds) {
  if (!(seconds > 0)) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

}  // namespace

XTimer* XTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
    double seconds, QObject* target, Selector aSelector, std::any userInfo, bool repeats) {
  if (!target) {
    platform::log::error("timer", "a timer needs an owner; none made");
    return nullptr;
  }
  auto* timer = new XTimer(seconds, target, std::move(aSelector), std::move(userInfo));
  timer->arm(repeats);
  return timer;
}

XTimer::XTimer(double seconds, QObject* target, Selector aSelector, std::any userInfo)
    : QObject(target),
      ti_(seconds),
      aSelector_(std::move(aSelector)),
      userInfo_(std::move(userInfo)) {}

void XTimer::arm(bool repeating) {
  if (repeating) {
    repeatSelector();
    return;
  }
  platform::mainQueue().asyncAfter(delayOf(ti_), guard_.wrap([this] { deliver(); }));
}

void XTimer::repeatSelector() {
  platform::mainQueue().asyncAfter(delayOf(ti_), guard_.wrap([this] { tick(); }));
}

void XTimer::tick() {
  if (yesOrNo_) deliver();
  if (isValid_) repeatSelector();
}

void XTimer::deliver() {
  // Queued with the timer as context: dropped if the timer (and so its
  // owner) is destroyed before the event loop gets to it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Copies: the selector may destroy its owner, and with it this timer.
        const Selector selector = aSelector_;
        const std::any userInfo = userInfo_;
        if (selector) selector(userInfo);
      },
      Qt::QueuedConnection);
}

}  // namespace camclient::app
