// XTimer chains on the real main queue, drained by the Qt event loop: order
// and counts of selector calls, never their timing.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <memory>
#include <vector>

#include "app/XTimer.h"
#include "platform/dispatch.h"

using camclient::app::XTimer;

namespace {

constexpr double kInterval = 0.02;  // seconds
constexpr int kDeadlineMs = 20000;

// An owner whose selector touches its own state, so a call on a destroyed
// owner is caught by the address sanitizer.
struct Owner : QObject {
  std::vector<int> calls;
  std::function<void()> onCall;
  XTimer* timer = nullptr;
  explicit Owner(bool repeats = true) {
    timer = XTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
        kInterval, this,
        [this](const std::any& info) {
          calls.push_back(info.has_value() ? std::any_cast<int>(info) : -1);
          if (onCall) onCall();
        },
        std::any(7), repeats);
  }
};

TEST(XTimer, TicksReachTheSelectorOnlyWhileFiring) {
  Owner owner;
  ASSERT_NE(owner.timer, nullptr);
  EXPECT_EQ(owner.timer->atarget(), &owner);
  EXPECT_DOUBLE_EQ(owner.timer->ti(), kInterval);
  EXPECT_TRUE(owner.timer->isValid() && owner.timer->yesOrNo());
  ASSERT_TRUE(QTest::qWaitFor([&] { return owner.calls.size() >= 3; }, kDeadlineMs));
  EXPECT_EQ(owner.calls.front(), 7) << "userInfo is the argument";

  owner.timer->stop();
  QTest::qWait(50);  // a call queued before the stop may still land
  const auto paused = owner.calls.size();
  QTest::qWait(300);
  EXPECT_EQ(owner.calls.size(), paused) << "a paused timer calls nothing";

  owner.timer->reStart();  // the chain was never re-armed by hand
  ASSERT_TRUE(QTest::qWaitFor([&] { return owner.calls.size() >= paused + 2; }, kDeadlineMs));
}

TEST(XTimer, InvalidateLetsTheArmedTickThroughThenEnds) {
  Owner owner;
  // Invalidated from inside the first call, when the next tick is armed
  // already: that tick still calls, and nothing after it.
  owner.onCall = [&owner] { owner.timer->invalidate(); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return owner.calls.size() >= 2; }, kDeadlineMs));
  QTest::qWait(300);
  EXPECT_FALSE(owner.timer->isValid());
  EXPECT_EQ(owner.calls.size(), 2u);
}

TEST(XTimer, TheChainEndsWithItsOwner) {
  auto owner = std::make_unique<Owner>();
  QPointer<XTimer> timer = owner->timer;
  ASSERT_TRUE(QTest::qWaitFor([&] { return owner->calls.size() >= 1; }, kDeadlineMs));
  // Let more ticks run from the main queue without handing the event loop
  // their selector calls: those calls are queued when the owner goes.
  platform::mainQueue().runUntil([] { return false; }, std::chrono::milliseconds(200));
  owner.reset();
  EXPECT_TRUE(timer.isNull()) << "the timer is destroyed with its owner";
  QTest::qWait(300);  // queued calls and the armed tick are dropped (ASan would catch a call)
}

TEST(XTimer, OneShotCallsOnceWhateverTheFlags) {
  Owner owner(/*repeats=*/false);
  owner.timer->stop();
  owner.timer->invalidate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return owner.calls.size() == 1; }, kDeadlineMs));
  QTest::qWait(200);
  EXPECT_EQ(owner.calls.size(), 1u);
}

TEST(XTimer, NoOwnerNoTimer) {
  EXPECT_EQ(XTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(
                kInterval, nullptr, [](const std::any&) {}, {}, true),
            nullptr);
}

}  // namespace
