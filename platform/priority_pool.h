// A pool of worker threads that takes queued tasks highest priority first
// (first in, first out within one priority). Threads are started on demand,
// when more tasks wait than threads are idle, up to a limit, and kept until
// the pool is destroyed. The global queues of platform/dispatch.h run on one.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

enum class QueuePriority { High = 0, Default = 1, Low = 2, Background = 3 };

class PriorityPool {
 public:
  using Task = std::function<void()>;
  // Called on the worker thread around each task (the dispatch layer uses it
  // to mark which queue is current).
  using TaskRunner = std::function<void(QueuePriority, Task&)>;

  explicit PriorityPool(std::size_t maxThreads, TaskRunner runner = {});
  // Drops the tasks that have not started and waits for the running ones.
  ~PriorityPool();
  PriorityPool(const PriorityPool&) = delete;
  PriorityPool& operator=(const PriorityPool&) = delete;

  void push(QueuePriority priority, Task task);
  std::size_t threadCount() const;

 private:
  void work();
  std::size_t queuedLocked() const;

  const std::size_t maxThreads_;
  const TaskRunner runner_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::array<std::deque<Task>, 4> queues_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace platform
