// The Qt event loop drains the platform main queue: tasks queued from other
// threads run on the GUI thread, in order.
#include <gtest/gtest.h>

#include <QTest>
#include <thread>
#include <vector>

#include "platform/dispatch.h"

namespace {

TEST(MainQueueBridge, TasksFromOtherThreadsRunOnTheGuiThreadInOrder) {
  std::vector<int> ran;
  bool onMain = true;
  std::thread producer([&] {
    for (int i = 0; i < 50; ++i) {
      platform::mainQueue().async([&ran, &onMain, i] {
        onMain = onMain && platform::MainQueue::isMainThread();
        ran.push_back(i);
      });
    }
  });
  producer.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 50; }, 10000));
  EXPECT_TRUE(onMain);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[i], i);
}

TEST(MainQueueBridge, DelayedTaskRunsThroughTheEventLoop) {
  bool ran = false;
  platform::mainQueue().asyncAfter(std::chrono::milliseconds(20), [&] { ran = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
}

}  // namespace
