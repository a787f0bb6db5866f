/*
 * Checks the order, thread, timing and lifetime of tasks on the main queue, serial queues, the
 * global queues and the priority pool. The main queue runs tasks only while the main thread drives
 * it, so a test queues its work and then calls waitFor or drain. That queue is one object shared
 * by the whole process, and the lambdas refer to locals of their test, so a task left behind could
 * run in a later test with dangling references. Delays are checked as lower bounds and by order,
 * because a busy machine can make a task late. The last test leaves work pending and exits in a
 * child process to see it released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch.h"

using namespace std::chrono_literals;
using platform::QueuePriority;

namespace {

using Clock = std::chrono::steady_clock;

// Thread-safe list of what ran, in the order it ran.
class Trace {
 public:
  void add(int value) {
    std::lock_guard lock(mutex_);
    values_.push_back(value);
  }
  // Returns a copy made under the lock, so the caller can compare it while tasks on other threads
  // go on adding.
  std::vector<int> values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  // Leaves the locking to values(); holding mutex_ here as well would deadlock, as std::mutex is
  // not recursive.
  std::size_t size() const { return values().size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<int> values_;
};

// Drives the main queue from the test's own thread until done() holds, and returns false if the
// timeout passes first. A plain sleep in its place would leave main-queue tasks unrun. The five
// seconds are a ceiling, not a delay.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
  return platform::mainQueue().runUntil(done, timeout);
}

TEST(MainQueue, RunsTasksInOrderOnTheMainThread) {
  auto& main = platform::mainQueue();
  ASSERT_TRUE(platform::MainQueue::isMainThread());
  Trace trace;
  std::atomic<bool> offMain{false};
  for (int i = 0; i < 50; ++i) main.async([&, i] { trace.add(i); });
  // Tasks queued from another thread join the same order behind them.
  std::thread([&] {
    for (int i = 50; i < 100; ++i) {
      main.async([&, i] {
        if (!platform::MainQueue::isMainThread() || !platform::mainQueue().isCurrent())
          offMain = true;
        trace.add(i);
      });
    }
  }).join();
  // Nothing has run up to here: the main thread was busy queueing and joining, so all 100 tasks
  // are waiting when the loop starts.
  ASSERT_TRUE(waitFor([&] { return trace.size() == 100; }));
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) expected[i] = i;
  EXPECT_EQ(trace.values(), expected);
  EXPECT_FALSE(offMain);
}

TEST(MainQueue, DrainRunsOnlyWhatWasQueuedBeforeIt) {
  auto& main = platform::mainQueue();
  int runs = 0;
  // The lambda queues itself through a reference to this variable, which therefore has to outlive
  // the last run.
  std::function<void()> again = [&] {
    ++runs;
    if (runs < 3) main.async(again);
  };
  main.async(again);
  // The first and second run each queue a successor, the third does not, which gives 1, 1, 1, 0. A
  // drain that also took tasks queued meanwhile would return 3 at once.
  EXPECT_EQ(main.drain(), 1u);
  EXPECT_EQ(main.drain(), 1u);
  EXPECT_EQ(main.drain(), 1u);
  EXPECT_EQ(main.drain(), 0u);
  EXPECT_EQ(runs, 3);
}

TEST(MainQueue, NestedDrainKeepsTheOrder) {
  auto& main = platform::mainQueue();
  Trace trace;
  // By the time this runs, 2 and 3 are already queued. If the outer loop kept them in a private
  // batch, the nested drain would find only 4 and the trace would read 1, 4, 2, 3.
  main.async([&] {
    trace.add(1);
    main.async([&] { trace.add(4); });
    main.drain();  // a nested loop: must run 2 and 3 before 4
  });
  main.async([&] { trace.add(2); });
  main.async([&] { trace.add(3); });
  ASSERT_TRUE(waitFor([&] { return trace.size() == 4; }));
  EXPECT_EQ(trace.values(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(MainQueue, DrainOffTheMainThreadRunsNothing) {
  auto& main = platform::mainQueue();
  bool ran = false;
  main.async([&] { ran = true; });
  // A start value that no drain here returns, so the 0 checked below must come from the call.
  std::size_t drained = 99;
  std::thread([&] { drained = main.drain(); }).join();
  EXPECT_EQ(drained, 0u);
  EXPECT_FALSE(ran);
  EXPECT_EQ(main.drain(), 1u);
  EXPECT_TRUE(ran);
}

TEST(MainQueue, WakeUpHandlerFiresOncePerNeededDrain) {
  auto& main = platform::mainQueue();
  // Empties what earlier tests may have left: with a task already waiting, a drain would count as
  // asked for and the first wake-up would not come.
  main.drain();
  std::atomic<int> wakeUps{0};
  main.setWakeUpHandler([&] { ++wakeUps; });
  std::thread([&] {
    main.async([] {});
    main.async([] {});  // a drain is already asked for
  }).join();
  EXPECT_EQ(wakeUps, 1);
  main.drain();
  main.async([] {});
  EXPECT_EQ(wakeUps, 2);
  // A task queued during a drain is behind it: it asks for the next drain.
  main.async([&] { main.async([] {}); });
  // The task from before is still waiting, so adding a second asks for nothing new. The next drain
  // runs both, and the inner task queued meanwhile raises the count to 3.
  EXPECT_EQ(wakeUps, 2);
  EXPECT_EQ(main.drain(), 2u);
  EXPECT_EQ(wakeUps, 3);
  EXPECT_EQ(main.drain(), 1u);
  EXPECT_EQ(wakeUps, 3);
  // The handler refers to the local counter, so it has to be removed before the test returns.
  main.setWakeUpHandler(nullptr);
  main.async([] {});
  EXPECT_EQ(wakeUps, 3);
  main.drain();
}

TEST(MainQueue, RunUntilGivesUpAtTheTimeout) {
  const auto start = Clock::now();
  EXPECT_FALSE(platform::mainQueue().runUntil([] { return false; }, 100ms));
  EXPECT_GE(Clock::now() - start, 100ms);
}

TEST(MainQueue, RunUntilNoticesAConditionSetOffTheQueue) {
  std::atomic<bool> flag{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    flag = true;
  });
  // Setting the flag queues nothing and so wakes nobody; runUntil has to look at the condition
  // again by itself. EXPECT rather than ASSERT, because an early return would destroy a thread not
  // yet joined, which ends the program.
  EXPECT_TRUE(waitFor([&] { return flag.load(); }, 5s));
  setter.join();
}

TEST(MainQueue, ThrowingTaskIsReportedAndTheQueueGoesOn) {
  auto& main = platform::mainQueue();
  bool after = false;
  // If the exception left the queue's loop, it would come out of waitFor and the second task would
  // not run.
  main.async([] { throw std::runtime_error("boom"); });
  main.async([&] { after = true; });
  ASSERT_TRUE(waitFor([&] { return after; }));
}

TEST(SerialQueue, RunsTasksInOrderOnItsOwnThread) {
  auto queue = platform::makeSerialQueue("test-serial");
  EXPECT_EQ(queue->label(), "test-serial");
  EXPECT_FALSE(queue->isCurrent());
  Trace trace;
  // Raised at the start of a task and lowered at its end, so a value above 1 means that two tasks
  // overlapped.
  std::atomic<int> concurrent{0};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> wrongThread{false};
  std::thread::id first;
  std::mutex firstMutex;
  for (int i = 0; i < 200; ++i) {
    // Queued from several threads at once would lose the order; one producer keeps it.
    queue->async([&, i] {
      if (++concurrent > 1) overlapped = true;
      {
        std::lock_guard lock(firstMutex);
        // Task 0 records the thread that the later ones compare with; this relies on the queue
        // running it first.
        if (i == 0) first = std::this_thread::get_id();
        if (std::this_thread::get_id() != first || platform::MainQueue::isMainThread())
          wrongThread = true;
      }
      if (!queue->isCurrent()) wrongThread = true;
      trace.add(i);
      --concurrent;
    });
  }
  ASSERT_TRUE(waitFor([&] { return trace.size() == 200; }));
  std::vector<int> expected(200);
  for (int i = 0; i < 200; ++i) expected[i] = i;
  EXPECT_EQ(trace.values(), expected);
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(wrongThread);
}

TEST(SerialQueue, ReleaseRunsWhatIsQueuedThenStops) {
  std::atomic<int> ran{0};
  auto queue = platform::makeSerialQueue("release");
  for (int i = 0; i < 20; ++i) {
    queue->async([&] {
      // The pause makes it likely that tasks are still waiting when the queue is released below.
      std::this_thread::sleep_for(1ms);
      ++ran;
    });
  }
  // Drops the last owner. The count can be read straight afterwards only because the release
  // returns after the last queued task.
  queue.reset();  // waits for the thread
  EXPECT_EQ(ran, 20);
}

TEST(SerialQueue, CanBeReleasedFromItsOwnTask) {
  auto queue = platform::makeSerialQueue("self-release");
  std::weak_ptr<platform::DispatchQueue> weak = queue;
  std::atomic<bool> done{false};
  // The task holds the last owner and drops it while running on the queue.
  auto holder = std::make_shared<std::shared_ptr<platform::DispatchQueue>>(std::move(queue));
  (*holder)->async([holder, &done] {
    // Empties the inner pointer, so the queue loses its last owner on its own thread, where
    // joining that thread would mean waiting for itself. Setting done afterwards shows that the
    // task carries on past this point.
    holder->reset();
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return done.load() && weak.expired(); }));
}

TEST(GlobalQueue, RunsTasksConcurrently) {
  // Two tasks that each wait for the other can only finish side by side.
  std::latch both(2);
  std::atomic<int> finished{0};
  for (int i = 0; i < 2; ++i) {
    platform::globalQueue().async([&] {
      both.arrive_and_wait();
      ++finished;
    });
  }
  ASSERT_TRUE(waitFor([&] { return finished == 2; }));
}

TEST(GlobalQueue, IsCurrentOnlyInsideItsOwnTasks) {
  auto& high = platform::globalQueue(QueuePriority::High);
  auto& low = platform::globalQueue(QueuePriority::Low);
  EXPECT_EQ(high.label(), "global-high");
  std::atomic<int> answer{-1};
  // Packs two answers into one number: 1 for high, 2 for low. The result 3 would mean that
  // isCurrent ignores the priority, and -1 means not run yet.
  high.async([&] { answer = (high.isCurrent() ? 1 : 0) + (low.isCurrent() ? 2 : 0); });
  ASSERT_TRUE(waitFor([&] { return answer >= 0; }));
  EXPECT_EQ(answer, 1);
  EXPECT_FALSE(high.isCurrent());
}

TEST(PriorityPool, WaitingTasksStartHighestPriorityFirst) {
  Trace trace;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> blocking;
  {
    platform::PriorityPool pool(1);
    pool.push(QueuePriority::Default, [&] {
      // Signals that the only thread has taken this task. Without that, the High tasks pushed
      // below could overtake it and start too early.
      blocking.set_value();
      released.wait();
    });
    blocking.get_future().wait();  // the only thread is busy: the rest waits in the queues
    // Pushed from lowest to highest, so plain arrival order would give 4, 3, 2, 1, 11. The two
    // High tasks also check that arrival order holds within one priority.
    pool.push(QueuePriority::Background, [&] { trace.add(4); });
    pool.push(QueuePriority::Low, [&] { trace.add(3); });
    pool.push(QueuePriority::Default, [&] { trace.add(2); });
    pool.push(QueuePriority::High, [&] { trace.add(1); });
    pool.push(QueuePriority::High, [&] { trace.add(11); });
    // The wait for all five has to happen inside this block, because the pool's destructor drops
    // tasks that have not started.
    release.set_value();
    while (trace.size() < 5) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(pool.threadCount(), 1u);
  }
  EXPECT_EQ(trace.values(), (std::vector<int>{1, 11, 2, 3, 4}));
}

TEST(PriorityPool, DestructionDropsWaitingTasksAndWaitsForRunningOnes) {
  std::atomic<bool> runningFinished{false};
  // Moved into the task that must not run, so the weak pointer expires exactly when that task is
  // destroyed.
  auto witness = std::make_shared<int>(0);
  std::weak_ptr<int> watch = witness;
  std::promise<void> started;
  {
    platform::PriorityPool pool(1);
    pool.push(QueuePriority::High, [&] {
      started.set_value();
      std::this_thread::sleep_for(50ms);
      runningFinished = true;
    });
    // Makes sure the first task is running; if it were still waiting, the destructor would drop it
    // too.
    started.get_future().wait();
    pool.push(QueuePriority::High, [w = std::move(witness)] { FAIL() << "dropped task ran"; });
  }
  EXPECT_TRUE(runningFinished);
  EXPECT_TRUE(watch.expired());  // the dropped task was destroyed
}

// Keeps the serial queue alive for the whole test: the list of queues holds raw pointers, and a
// delayed task does not keep its queue alive.
struct Delayed {
  std::shared_ptr<platform::DispatchQueue> serial = platform::makeSerialQueue("delayed");
};

TEST(AsyncAfter, RunsNoEarlierThanAskedOnEveryKindOfQueue) {
  Delayed d;
  std::vector<platform::DispatchQueue*> queues = {&platform::mainQueue(), &platform::globalQueue(),
                                                  d.serial.get()};
  // Sized once at construction, since atomics can be neither copied nor moved and the vector could
  // not grow.
  std::vector<std::atomic<bool>> onQueue(queues.size());
  std::vector<std::atomic<long>> elapsedMs(queues.size());
  const auto start = Clock::now();
  for (std::size_t i = 0; i < queues.size(); ++i) {
    auto* queue = queues[i];
    queue->asyncAfter(60ms, [&, i, queue] {
      // Stored before the elapsed time, because a non-zero time is what tells the waiting test
      // that this slot is complete.
      onQueue[i] = queue->isCurrent();
      elapsedMs[i] =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    });
  }
  ASSERT_TRUE(waitFor([&] {
    for (auto& e : elapsedMs)
      if (e.load() == 0) return false;
    return true;
  }));
  for (std::size_t i = 0; i < queues.size(); ++i) {
    // The clock was read before the tasks were queued and the cast rounds down, so a task that
    // starts after 59.9 ms counts as 59 and fails.
    EXPECT_GE(elapsedMs[i].load(), 60) << queues[i]->label();
    EXPECT_TRUE(onQueue[i]) << queues[i]->label();
  }
}

TEST(AsyncAfter, EarlierDeadlineRunsFirstAndEqualDeadlinesKeepTheirOrder) {
  Trace trace;
  auto& main = platform::mainQueue();
  // Queued as 3, 1, 0, 2, so only the deadlines can bring the trace into ascending order.
  main.asyncAfter(80ms, [&] { trace.add(3); });
  main.asyncAfter(20ms, [&] { trace.add(1); });
  main.asyncAfter(0ms, [&] { trace.add(0); });
  main.asyncAfter(40ms, [&] { trace.add(2); });
  ASSERT_TRUE(waitFor([&] { return trace.size() == 4; }));
  EXPECT_EQ(trace.values(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(AsyncAfter, TaskForAQueueThatHasGoneIsDroppedUnrun) {
  auto queue = platform::makeSerialQueue("short-lived");
  auto witness = std::make_shared<int>(0);
  std::weak_ptr<int> watch = witness;
  std::atomic<bool> ran{false};
  // The task owns the witness, so the weak pointer shows when it is destroyed, whether or not it
  // ran.
  queue->asyncAfter(30ms, [&ran, w = std::move(witness)] { ran = true; });
  queue.reset();
  ASSERT_TRUE(waitFor([&] { return watch.expired(); }));
  EXPECT_FALSE(ran);
}

// Arms delayed main-queue tasks that use a raw this pointer. Wrapping them in the guard turns them
// into no-ops once the owner is gone or stop() was called. The counter lives outside, so a test
// can read it after the owner's end.
class Owner {
 public:
  explicit Owner(std::atomic<int>& fired) : fired_(fired) {}
  void arm(std::chrono::milliseconds delay) {
    platform::mainQueue().asyncAfter(delay, guard_.wrap([this] { ++fired_; }));
  }
  void stop() { guard_.renew(); }

 private:
  std::atomic<int>& fired_;
  // Declared last and so destroyed first, which cuts off the callbacks before the other members
  // go.
  platform::LifetimeGuard guard_;
};

TEST(LifetimeGuard, DelayedTaskOfAnOwnerThatHasGoneDoesNothing) {
  std::atomic<int> fired{0};
  auto owner = std::make_unique<Owner>(fired);
  owner->arm(30ms);
  owner.reset();
  // A later task on the same queue proves the first one's time has passed.
  std::atomic<bool> later{false};
  platform::mainQueue().asyncAfter(60ms, [&] { later = true; });
  ASSERT_TRUE(waitFor([&] { return later.load(); }));
  EXPECT_EQ(fired, 0);
}

TEST(LifetimeGuard, RenewCancelsWhatWasArmedButNotWhatIsArmedAfter) {
  std::atomic<int> fired{0};
  Owner owner(fired);
  owner.arm(20ms);
  owner.stop();
  // The first task would fire at 20 ms, this one at 40 ms, and the marker comes at 80 ms. A count
  // of 2 would mean that renew missed the first, 0 that it also silenced the second.
  owner.arm(40ms);
  std::atomic<bool> later{false};
  platform::mainQueue().asyncAfter(80ms, [&] { later = true; });
  ASSERT_TRUE(waitFor([&] { return later.load(); }));
  EXPECT_EQ(fired, 1);
}

TEST(LifetimeGuard, InvalidationWaitsForACallRunningElsewhere) {
  auto guard = std::make_unique<platform::LifetimeGuard>();
  std::atomic<bool> finished{false};
  std::promise<void> started;
  auto task = guard->wrap([&] {
    started.set_value();
    std::this_thread::sleep_for(50ms);
    finished = true;
  });
  // The thread gets its own copy of the wrapped call; the copy kept here is tried again once the
  // guard has gone.
  std::thread runner(task);
  // The call must be under way before the guard is destroyed, or there would be nothing to wait
  // for.
  started.get_future().wait();
  guard.reset();
  EXPECT_TRUE(finished);  // the owner's state was still there for the whole call
  runner.join();
  finished = false;
  task();  // the guard has gone: nothing runs (a second set_value would throw)
  EXPECT_FALSE(finished);
}

TEST(LifetimeGuard, OwnerMayDestroyItselfFromItsOwnCall) {
  auto guard = std::make_unique<platform::LifetimeGuard>();
  int calls = 0;
  auto task = guard->wrap([&] {
    ++calls;
    guard.reset();  // must not wait for itself
  });
  task();
  task();
  EXPECT_EQ(calls, 1);
}

TEST(LifetimeGuard, WrapPassesArgumentsAndWhileAliveFollowsAWeakOwner) {
  platform::LifetimeGuard guard;
  int sum = 0;
  auto add = guard.wrap([&](int a, int b) { sum += a + b; });
  add(2, 3);
  EXPECT_EQ(sum, 5);

  auto owner = std::make_shared<int>(7);
  int seen = 0;
  auto call = platform::whileAlive(std::weak_ptr<int>(owner),
                                   [&](int& value, int extra) { seen = value + extra; });
  // The call receives the owned 7 by reference and its own argument after it: 7 + 1 = 8. After the
  // release, call(100) must leave that alone; had it run, seen would be 107.
  call(1);
  EXPECT_EQ(seen, 8);
  owner.reset();
  call(100);
  EXPECT_EQ(seen, 8);
}

// At exit every queue stops: running tasks end, waiting and delayed ones are
// destroyed unrun, threads are joined, and nothing leaks (the sanitizer's leak
// check would turn the exit code non-zero). Runs in a fresh child process.
std::atomic<int> gReleased{0};

// Counts the destruction of the tasks that carry one; each probe has its own object, so four tasks
// give four.
struct ExitProbe {
  ~ExitProbe() { ++gReleased; }
};

// Made before the queues, so destroyed after them: reports what they released.
struct ReleaseReport {
  ~ReleaseReport() { std::fprintf(stderr, "released %d of 4\n", gReleased.load()); }
};

TEST(DispatchDeathTest, ExitWithPendingWorkIsClean) {
  // This style starts the test binary anew. A bare fork copies only the calling thread, and the
  // child would have the earlier tests' queues without their threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static ReleaseReport report;
        auto serial = platform::makeSerialQueue("exit");
        static std::shared_ptr<platform::DispatchQueue> kept = serial;
        auto probe = [] { return [p = std::make_shared<ExitProbe>()] {}; };
        platform::mainQueue().asyncAfter(1h, probe());
        platform::globalQueue(QueuePriority::Low).asyncAfter(1h, probe());
        serial->asyncAfter(1h, probe());
        platform::mainQueue().async(probe());
        for (int i = 0; i < 4; ++i) {
          // These carry no probe and keep workers busy while exit begins; the total stays at four.
          platform::globalQueue().async([] { std::this_thread::sleep_for(20ms); });
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "released 4 of 4");
}

}  // namespace
