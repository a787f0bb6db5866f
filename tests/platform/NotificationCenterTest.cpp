/*
 * Checks the delivery, adding and removal of observers, on one thread and on several. The tests
 * register lambdas that record into local variables, post by name and compare the record; post
 * calls the observers before it returns, so the result can be read right after it. Removal is
 * allowed from inside an observer, and from another thread it waits for a running call. All tests
 * but the last use a center of their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/notification_center.h"

using namespace std::chrono_literals;
using platform::Notification;
using platform::NotificationCenter;
using platform::ObserverToken;

namespace {

TEST(NotificationCenter, DeliversNameObjectAndUserInfoOnThePostingThreadInOrder) {
  NotificationCenter center;
  std::vector<std::string> calls;
  std::thread::id deliveredOn;
  auto first = center.addObserver("kShouldUpdateOnlineStatusKey", [&](const Notification& n) {
    deliveredOn = std::this_thread::get_id();
    calls.push_back("first " + std::any_cast<std::string>(n.object) + " " +
                    std::to_string(std::any_cast<int>(n.userInfo.at("status"))));
  });
  auto second = center.addObserver("kShouldUpdateOnlineStatusKey", [&](const Notification& n) {
    calls.push_back("second " + n.name);
  });
  auto other = center.addObserver("kCameraPreviewNeedUpdate",
                                  [&](const Notification&) { calls.push_back("other"); });
  // Both observers share a name, so only distinct tokens let one be removed without the other.
  EXPECT_NE(first, second);
  EXPECT_TRUE(other);

  std::thread::id poster;
  std::thread([&] {
    poster = std::this_thread::get_id();
    // Wrapped in std::string because the observer's any_cast asks for exactly that type; a bare
    // literal would make it throw std::bad_any_cast.
    center.post("kShouldUpdateOnlineStatusKey", std::string("cam-7"), {{"status", 3}});
  }).join();
  EXPECT_EQ(calls,
            (std::vector<std::string>{"first cam-7 3", "second kShouldUpdateOnlineStatusKey"}));
  EXPECT_EQ(deliveredOn, poster);

  center.post("nobody listens");
  EXPECT_EQ(calls.size(), 2u);
}

TEST(NotificationCenter, RemovedObserverIsNotCalledAgain) {
  NotificationCenter center;
  int calls = 0;
  auto token = center.addObserver("n", [&](const Notification&) { ++calls; });
  center.post("n");
  center.removeObserver(token);
  center.removeObserver(token);            // twice: ignored
  center.removeObserver(ObserverToken{});  // none: ignored
  center.removeObserver(ObserverToken{12345});
  center.post("n");
  EXPECT_EQ(calls, 1);
  // A null callback is refused, and the token returned tests as false.
  EXPECT_FALSE(center.addObserver("n", nullptr));
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersDuringAPost) {
  NotificationCenter center;
  std::vector<std::string> calls;
  // Declared ahead of the lambdas, which capture them by reference; both are assigned before the
  // first post reads them.
  ObserverToken self, later;
  self = center.addObserver("n", [&](const Notification&) {
    calls.push_back("self");
    center.removeObserver(self);  // must not wait for itself
    center.removeObserver(later);
  });
  later = center.addObserver("n", [&](const Notification&) { calls.push_back("later"); });
  auto kept = center.addObserver("n", [&](const Notification&) { calls.push_back("kept"); });
  center.post("n");
  center.post("n");
  // In the first post, self removes itself and later, so later is skipped although it was
  // registered when the post began. The second post reaches only kept.
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "kept", "kept"}));
  center.removeObserver(kept);
}

TEST(NotificationCenter, ObserverAddedDuringAPostHearsOnlyLaterPosts) {
  NotificationCenter center;
  int added = 0;
  std::vector<ObserverToken> tokens;
  tokens.push_back(center.addObserver("n", [&](const Notification&) {
    // Lets the inner observer be added once only, so the counts 0 and then 1 are exact.
    if (tokens.size() == 1)
      tokens.push_back(center.addObserver("n", [&](const Notification&) { ++added; }));
  }));
  center.post("n");
  EXPECT_EQ(added, 0);
  center.post("n");
  EXPECT_EQ(added, 1);
}

TEST(NotificationCenter, NestedPostsAreDelivered) {
  NotificationCenter center;
  std::vector<std::string> calls;
  // Posting from inside an observer must not deadlock; b is delivered before the outer post
  // returns.
  auto a = center.addObserver("a", [&](const Notification&) {
    calls.push_back("a");
    center.post("b");
  });
  auto b = center.addObserver("b", [&](const Notification&) { calls.push_back("b"); });
  ASSERT_TRUE(a && b);
  center.post("a");
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
}

TEST(NotificationCenter, RemovalWaitsForACallRunningOnAnotherThread) {
  NotificationCenter center;
  std::atomic<bool> finished{false};
  // Makes the removal start while the observer is running. A promise can be set once only, which
  // fits the single post.
  std::promise<void> started;
  auto token = center.addObserver("slow", [&](const Notification&) {
    started.set_value();
    // Keeps the call running long enough for removeObserver to meet it; a removal that did not
    // wait would find finished still false.
    std::this_thread::sleep_for(50ms);
    finished = true;
  });
  std::thread poster([&] { center.post("slow"); });
  started.get_future().wait();
  center.removeObserver(token);
  EXPECT_TRUE(finished);  // the observer's captures were still in use until here
  poster.join();
}

TEST(NotificationCenter, ConcurrentPostsAndRegistrationsAreSafe) {
  NotificationCenter center;
  std::atomic<bool> stop{false};
  std::atomic<long> delivered{0};
  // Indexes 0 to 2 post and 3 and 4 register; the joins below depend on this order.
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      while (!stop) center.post("busy", 1);
    });
  }
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        auto token = center.addObserver(
            "busy", [&](const Notification& n) { delivered += std::any_cast<int>(n.object); });
        center.removeObserver(token);
      }
    });
  }
  auto steady = center.addObserver("busy", [&](const Notification&) { ++delivered; });
  // The registering threads end by themselves after 300 rounds. The posting ones run until stop is
  // set, so joining them first would hang.
  threads[3].join();
  threads[4].join();
  stop = true;
  for (int t = 0; t < 3; ++t) threads[t].join();
  center.removeObserver(steady);
  EXPECT_GT(delivered, 0);
}

TEST(NotificationCenter, DefaultCenterIsOneObject) {
  EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
  int calls = 0;
  // The post below passes no object, so has_value() is false and the observer adds 1.
  auto token = NotificationCenter::defaultCenter().addObserver(
      "kNeedUpdateNotificationName",
      [&](const Notification& n) { calls += !n.object.has_value(); });
  NotificationCenter::defaultCenter().post("kNeedUpdateNotificationName");
  // The center outlives this test but calls does not, so the observer that refers to it has to go.
  NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(calls, 1);
}

}  // namespace
