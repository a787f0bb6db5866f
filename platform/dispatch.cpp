#include "platform/dispatch.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/log.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The queue whose task the calling thread is running (none on the main
// thread: the main queue answers isCurrent() by thread).
thread_local const DispatchQueue* tCurrentQueue = nullptr;

class CurrentQueueScope {
 public:
  explicit CurrentQueueScope(const DispatchQueue* queue) : previous_(tCurrentQueue) {
    tCurrentQueue = queue;
  }
  ~CurrentQueueScope() { tCurrentQueue = previous_; }
  CurrentQueueScope(const CurrentQueueScope&) = delete;
  CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

 private:
  const DispatchQueue* previous_;
};

void runReporting(std::string_view label, Task& task) {
  try {
    task();
  } catch (const std::exception& e) {
    log::error("dispatch", "a task on \"", label, "\" threw: ", e.what());
  } catch (...) {
    log::error("dispatch", "a task on \"", label, "\" threw a non-standard exception");
  }
}

// One thread holding every delayed task until its time, then queuing it on
// its target queue (if that queue still exists).
class DelayTimer {
 public:
  DelayTimer() : thread_([this] { run(); }) {}
  ~DelayTimer() {
    std::multimap<Clock::time_point, Entry> dropped;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      dropped.swap(entries_);
    }
    changed_.notify_all();
    thread_.join();
  }
  DelayTimer(const DelayTimer&) = delete;
  DelayTimer& operator=(const DelayTimer&) = delete;

  void schedule(Clock::time_point when, std::weak_ptr<DispatchQueue> queue, Task task) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // Equal deadlines keep their order: a multimap inserts after equal keys.
    const bool first = entries_.empty() || when < entries_.begin()->first;
    entries_.emplace(when, Entry{std::move(queue), std::move(task)});
    if (first) changed_.notify_all();
  }

 private:
  struct Entry {
    std::weak_ptr<DispatchQueue> queue;
    Task task;
  };

  void run() {
    pthread_setname_np(pthread_self(), "dispatch-timer");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (entries_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto next = entries_.begin()->first;
      if (next > Clock::now()) {
        changed_.wait_until(lock, next);
        continue;
      }
      std::vector<Entry> due;
      const auto now = Clock::now();
      while (!entries_.empty() && entries_.begin()->first <= now) {
        due.push_back(std::move(entries_.begin()->second));
        entries_.erase(entries_.begin());
      }
      lock.unlock();
      for (auto& entry : due) {
        if (auto queue = entry.queue.lock()) queue->async(std::move(entry.task));
      }
      due.clear();  // tasks of vanished queues are destroyed outside the lock
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, Entry> entries_;
  bool stopping_ = false;
  std::thread thread_;
};

class GlobalQueue final : public DispatchQueue {
 public:
  GlobalQueue(std::string label, PriorityPool& pool, QueuePriority priority)
      : DispatchQueue(std::move(label)), pool_(pool), priority_(priority) {}
  void async(Task task) override { pool_.push(priority_, std::move(task)); }
  bool isCurrent() const override { return tCurrentQueue == this; }

 private:
  PriorityPool& pool_;
  const QueuePriority priority_;
};

class SerialQueue final : public DispatchQueue {
 public:
  explicit SerialQueue(std::string label)
      : DispatchQueue(std::move(label)), state_(std::make_shared<State>()) {
    // The thread owns the state with the queue, so that it can finish on its
    // own when the queue is released from one of its tasks.
    thread_ = std::thread([state = state_, self = this, name = this->label()] {
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      CurrentQueueScope scope(self);
      drainUntilStopped(*state, name);
    });
  }

  ~SerialQueue() override {
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
    }
    state_->changed.notify_all();
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();  // released by its own task: the thread ends after it
    } else {
      thread_.join();
    }
  }

  void async(Task task) override {
    if (!task) return;
    // Once the task is queued it may run and drop the queue's last
    // reference, destroying this object before the notify below: only the
    // local reference to the state is used after the push.
    const std::shared_ptr<State> state = state_;
    {
      std::lock_guard lock(state->mutex);
      if (state->stopping) return;
      state->tasks.push_back(std::move(task));
    }
    state->changed.notify_one();
  }

  bool isCurrent() const override { return tCurrentQueue == this; }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> tasks;
    bool stopping = false;
  };

  static void drainUntilStopped(State& state, const std::string& label) {
    std::unique_lock lock(state.mutex);
    for (;;) {
      state.changed.wait(lock, [&] { return state.stopping || !state.tasks.empty(); });
      if (state.tasks.empty()) return;  // stopping, and everything queued has run
      Task task = std::move(state.tasks.front());
      state.tasks.pop_front();
      lock.unlock();
      runReporting(label, task);
      task = nullptr;
      lock.lock();
    }
  }

  std::shared_ptr<State> state_;
  std::thread thread_;
};

std::size_t globalThreadLimit() {
  // Enough threads that tasks which block for a while (a connect, a file
  // write) do not hold up the rest, bounded so that a burst cannot exhaust
  // the process.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() * 4, 16, 64);
}

// Owns the process-wide queues. Destroyed at exit after every object that
// first used it in its own construction: the delay timer stops first, then
// the pool (running tasks end, waiting ones are dropped), then the queues.
struct Dispatcher {
  Dispatcher()
      : main(std::make_shared<MainQueue>(MainQueue::Token{})),
        pool(globalThreadLimit(), [this](QueuePriority priority, Task& task) {
          const auto& queue = globals[static_cast<std::size_t>(priority)];
          CurrentQueueScope scope(queue.get());
          task();
        }) {
    const std::array<const char*, 4> names = {"global-high", "global-default", "global-low",
                                              "global-background"};
    for (std::size_t i = 0; i < globals.size(); ++i) {
      globals[i] = std::make_shared<GlobalQueue>(names[i], pool, static_cast<QueuePriority>(i));
    }
  }

  std::shared_ptr<MainQueue> main;
  std::array<std::shared_ptr<GlobalQueue>, 4> globals;
  PriorityPool pool;
  DelayTimer timer;
};

Dispatcher& dispatcher() {
  static Dispatcher instance;
  return instance;
}

}  // namespace

void DispatchQueue::asyncAfter(std::chrono::milliseconds delay, Task task) {
  if (!task) return;
  if (delay.count() <= 0) {
    async(std::move(task));
    return;
  }
  dispatcher().timer.schedule(Clock::now() + delay, weak_from_this(), std::move(task));
}

struct MainQueue::State {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Task> tasks;
  std::shared_ptr<const std::function<void()>> wakeUp;
  bool wakeUpPending = false;  // a wake-up was raised and no drain has started since
};

MainQueue::MainQueue(Token) : DispatchQueue("main"), state_(std::make_unique<State>()) {}

MainQueue::~MainQueue() = default;

bool MainQueue::isMainThread() { return gettid() == getpid(); }

bool MainQueue::isCurrent() const { return isMainThread(); }

void MainQueue::async(Task task) {
  if (!task) return;
  std::shared_ptr<const std::function<void()>> wakeUp;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->wakeUpPending && state_->wakeUp) {
      wakeUp = state_->wakeUp;
      state_->wakeUpPending = true;
    }
    state_->tasks.push_back(std::move(task));
  }
  state_->arrived.notify_all();
  if (wakeUp) (*wakeUp)();
}

void MainQueue::setWakeUpHandler(std::function<void()> handler) {
  auto next = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
  std::lock_guard lock(state_->mutex);
  state_->wakeUp = std::move(next);
  state_->wakeUpPending = false;
}

std::size_t MainQueue::drain() {
  if (!isMainThread()) {
    log::error("dispatch", "the main queue was drained off the main thread; nothing ran");
    return 0;
  }
  std::size_t count;
  {
    std::lock_guard lock(state_->mutex);
    count = state_->tasks.size();
    // Whatever arrives from now on is behind `count` and raises a new wake-up.
    state_->wakeUpPending = false;
  }
  // One task at a time from the front, so that a task which drains again
  // (a nested run loop) still sees the queue's order.
  std::size_t ran = 0;
  for (; ran < count; ++ran) {
    Task task;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->tasks.empty()) break;
      task = std::move(state_->tasks.front());
      state_->tasks.pop_front();
    }
    runReporting(label(), task);
  }
  return ran;
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  if (!isMainThread()) {
    log::error("dispatch", "runUntil was called off the main thread");
    return done();
  }
  const auto deadline = Clock::now() + timeout;
  // `done` may turn true without a task for this queue (a flag set on another
  // thread), so sleeps are short.
  constexpr auto kSlice = std::chrono::milliseconds(5);
  for (;;) {
    if (done()) return true;
    drain();
    if (done()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    std::unique_lock lock(state_->mutex);
    state_->arrived.wait_until(lock, std::min(deadline, now + kSlice),
                               [&] { return !state_->tasks.empty(); });
  }
}

MainQueue& mainQueue() { return *dispatcher().main; }

DispatchQueue& globalQueue(QueuePriority priority) {
  return *dispatcher().globals[static_cast<std::size_t>(priority)];
}

std::shared_ptr<DispatchQueue> makeSerialQueue(std::string label) {
  dispatcher();  // exists before the queue, so it outlives queues kept in statics
  return std::make_shared<SerialQueue>(std::move(label));
}

}  // namespace platform
