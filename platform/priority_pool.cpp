/*
 * Worker threads share four task queues under one mutex. push() queues a task and may start a
 * thread; work(), the loop of these threads, takes a task under the lock but runs it without, so a
 * task may push more. The destructor sets stopping_, which makes push() drop new tasks and ends
 * the loops.
 */
#include "platform/priority_pool.h"

#include <algorithm>
#include <exception>

#include "platform/log.h"

namespace platform {

PriorityPool::PriorityPool(std::size_t maxThreads, TaskRunner runner)
    : maxThreads_(std::max<std::size_t>(1, maxThreads)), runner_(std::move(runner)) {}

PriorityPool::~PriorityPool() {
  std::array<std::deque<Task>, 4> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queues_);
    // Taken out under the lock but joined without it, since a worker needs the mutex to see
    // stopping_ and leave.
    threads.swap(threads_);
  }
  ready_.notify_all();
  for (auto& thread : threads) thread.join();
  // `dropped` is destroyed here, outside the lock: a task's captures may post
  // again while they are destroyed (such posts are dropped).
}

std::size_t PriorityPool::queuedLocked() const {
  std::size_t count = 0;
  for (const auto& queue : queues_) count += queue.size();
  return count;
}

void PriorityPool::push(QueuePriority priority, Task task) {
  if (!task) return;
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  queues_[static_cast<std::size_t>(priority)].push_back(std::move(task));
  // A notified thread counts as idle until it takes its task, which counts as queued until then.
  // With one idle thread, a first push finds 1 > 1 false and starts none; a second before it wakes
  // finds 2 > 1 and starts one.
  if (queuedLocked() > idle_ && threads_.size() < maxThreads_) {
    threads_.emplace_back([this] { work(); });
  }
  lock.unlock();
  ready_.notify_one();
}

std::size_t PriorityPool::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void PriorityPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return stopping_ || queuedLocked() > 0; });
    --idle_;
    if (stopping_) return;
    QueuePriority priority = QueuePriority::Background;
    Task task;
    for (std::size_t i = 0; i < queues_.size(); ++i) {
      if (!queues_[i].empty()) {
        priority = static_cast<QueuePriority>(i);
        task = std::move(queues_[i].front());
        queues_[i].pop_front();
        break;
      }
    }
    lock.unlock();
    // An exception leaving a thread's function would end the whole process.
    try {
      if (runner_) {
        runner_(priority, task);
      } else {
        task();
      }
    } catch (const std::exception& e) {
      log::error("dispatch", "a global queue task threw: ", e.what());
    } catch (...) {
      log::error("dispatch", "a global queue task threw a non-standard exception");
    }
    task = nullptr;  // destroyed outside the lock
    lock.lock();
  }
}

}  // namespace platform
