// Count-downs: the tick's rules driven tick by tick, and one real count on
// the 1-second timer through the event loop.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/CountDownInstance.h"
#include "app/CountDownManager.h"

using camclient::app::CountDown;
using camclient::app::CountDownInstance;
using camclient::app::CountDownManager;

namespace {

// What the blocks saw: "p3" for a process call with 3, "c0" for a completion.
struct Record {
  // Both kinds of call go into one list, so the order between process and completion calls is
  // checked too.
  std::vector<std::string> seen;
  CountDown::Block process() {
    // The block holds a pointer to this Record, so the Record must stay alive and in place while
    // the block can still run.
    return [this](std::int64_t left) { seen.push_back("p" + std::to_string(left)); };
  }
  CountDown::Block completion() {
    return [this](std::int64_t left) { seen.push_back("c" + std::to_string(left)); };
  }
};

using Seen = std::vector<std::string>;

// Each tick reports the seconds left before counting itself: from 3, the ticks give 3, 2 and 1,
// and the fourth finds 0 left and completes. A length of 0 therefore completes on its first tick
// with no process call.
TEST(CountDown, TicksCountDownThenComplete) {
  struct Case {
    std::int64_t seconds;
    bool withCompletion;
    int ticks;
    Seen expected;
    bool firingAfter;
  };
  const std::vector<Case> cases{
      {3, true, 5, {"p3", "p2", "p1", "c0"}, false},  // completes on the 4th tick, then paused
      {0, true, 1, {"c0"}, false},
      {2, false, 6, {"p2", "p1"}, true},  // without completion the later ticks do nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    CountDownInstance countDown;
    Record record;
    countDown.beginCountDown_countDownProcess_completionBlock(
        c.seconds, record.process(), c.withCompletion ? record.completion() : nullptr);
    EXPECT_TRUE(countDown.timer()->yesOrNo()) << "begin resumes the timer";
    for (int i = 0; i < c.ticks; ++i) {
      // After a completion the timer is paused: a real tick would not come.
      if (!countDown.timer()->yesOrNo()) break;
      // Called directly instead of waiting for the timer, so each pass of the loop is exactly one
      // tick.
      countDown.TimerSelector();
    }
    EXPECT_EQ(record.seen, c.expected);
    EXPECT_EQ(countDown.timer()->yesOrNo(), c.firingAfter);
    EXPECT_EQ(countDown.allCount(), c.seconds);
    // currentCount counts ticks upwards. Completion puts it back to 0; without a completion block
    // it stops at the length, so in the 2-second case the last four of the six ticks leave it at
    // 2.
    EXPECT_EQ(countDown.currentCount(), c.withCompletion ? 0 : c.seconds);
    // The case without a completion block still has its timer running at this point.
    countDown.cancel();
  }
}

TEST(CountDown, CancelAndBeginAgain) {
  CountDownInstance countDown;
  Record record;
  countDown.beginCountDown_countDownProcess_completionBlock(5, record.process(),
                                                            record.completion());
  countDown.TimerSelector();
  countDown.TimerSelector();
  countDown.cancel();
  EXPECT_FALSE(countDown.timer()->yesOrNo());
  // Cancel clears both the ticks counted and the length, which is why the next begin starts from
  // its full value.
  EXPECT_EQ(countDown.currentCount(), 0);
  EXPECT_EQ(countDown.allCount(), 0);
  EXPECT_EQ(record.seen, (Seen{"p5", "p4"}));
  record.seen.clear();

  countDown.beginCountDown_countDownProcess_completionBlock(3, record.process(),
                                                            record.completion());
  countDown.TimerSelector();
  // A begin while running keeps the ticks counted and applies the new length.
  countDown.beginCountDown_countDownProcess_completionBlock(4, record.process(),
                                                            record.completion());
  countDown.TimerSelector();
  countDown.TimerSelector();
  // The first tick of the 3-second count gives p3 and leaves one tick counted. With the length now
  // 4, the next ticks give 4 - 1 = 3 and 4 - 2 = 2, and the count ends at 3.
  EXPECT_EQ(record.seen, (Seen{"p3", "p3", "p2"}));
  EXPECT_EQ(countDown.currentCount(), 3);
}

TEST(CountDown, ABlockMayDestroyItsHost) {
  auto host = std::make_unique<QObject>();
  // The count-down is a child of the host, so destroying the host destroys it as well.
  QPointer<CountDownInstance> countDown = new CountDownInstance(host.get());
  // The process block deletes the count-down while its own TimerSelector is still on the stack, so
  // TimerSelector must not touch its members after such a call.
  countDown->beginCountDown_countDownProcess_completionBlock(
      1, [&](std::int64_t) { host.reset(); }, nullptr);
  countDown->TimerSelector();
  EXPECT_TRUE(countDown.isNull());
}

TEST(CountDown, RealTicksOnTheOneSecondTimer) {
  CountDownInstance countDown;
  Record record;
  countDown.beginCountDown_countDownProcess_completionBlock(2, record.process(),
                                                            record.completion());
  // Three records are two process calls and one completion; the limit is far above the few seconds
  // needed, to allow for a slow machine.
  ASSERT_TRUE(QTest::qWaitFor([&] { return record.seen.size() == 3; }, 30000));
  EXPECT_EQ(record.seen, (Seen{"p2", "p1", "c0"}));
  EXPECT_FALSE(countDown.timer()->yesOrNo());
  EXPECT_EQ(countDown.currentCount(), 0);
  // Longer than one timer interval, so a timer still running would have fired again.
  QTest::qWait(1500);
  EXPECT_EQ(record.seen.size(), 3u) << "paused after the completion";
}

TEST(CountDown, TheSharedManager) {
  CountDownManager& shared = CountDownManager::sharedManager();
  EXPECT_EQ(&shared, &CountDownManager::sharedManager());
  // The manager is shared by the whole process, so this holds only if earlier users left it
  // paused.
  EXPECT_FALSE(shared.timer()->yesOrNo()) << "made paused";
  Record record;
  shared.beginCountDown_countDownProcess_completionBlock(600, record.process(),
                                                         record.completion());
  // Keeps real ticks out, so the one made by hand below is the only one recorded.
  shared.timer()->stop();
  shared.TimerSelector();
  EXPECT_EQ(record.seen, (Seen{"p600"}));
  // Leaves the shared manager paused and cleared before the local Record, which its blocks point
  // to, goes out of scope.
  CountDownManager::cancel();
  EXPECT_EQ(shared.currentCount(), 0);
  EXPECT_EQ(shared.allCount(), 0);
  EXPECT_FALSE(shared.timer()->yesOrNo());
}

}  // namespace
