// Task queues: the main queue, named serial queues, global queues by
// priority, and delayed execution on any of them.
//
// - mainQueue(): tasks run one at a time, in the order queued, on the main
//   thread (the process's first thread), when that thread drains the queue.
//   The application's event loop installs a wake-up handler and calls drain()
//   when it fires; programs and tests without an event loop call runUntil().
// - makeSerialQueue(label): tasks run one at a time, in order, on the queue's
//   own thread.
// - globalQueue(priority): tasks run concurrently on a shared pool of worker
//   threads; waiting tasks of a higher priority start before lower ones.
// - asyncAfter(delay, task) on any queue: the task is queued there once the
//   delay has passed; if the queue no longer exists then, it is dropped. To
//   drop it when its owner has gone, wrap it with a LifetimeGuard or
//   whileAlive() (platform/lifetime_guard.h).
//
// Every queue may be used from any thread. Queued tasks that have not run when
// a queue shuts down are destroyed unrun. A task that throws is reported
// through platform/log and the queue goes on.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/lifetime_guard.h"
#include "platform/priority_pool.h"

namespace platform {

using Task = std::function<void()>;

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  virtual ~DispatchQueue() = default;
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  // Queues the task and returns at once.
  virtual void async(Task task) = 0;
  // Queues the task on this queue once `delay` has passed (at once when the
  // delay is not positive).
  void asyncAfter(std::chrono::milliseconds delay, Task task);
  // True when the calling thread is running a task of this queue; for the
  // main queue, when the calling thread is the main thread.
  virtual bool isCurrent() const = 0;
  const std::string& label() const { return label_; }

 protected:
  explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

 private:
  const std::string label_;
};

class MainQueue final : public DispatchQueue {
 public:
  void async(Task task) override;
  bool isCurrent() const override;

  // Runs, on the calling thread, the tasks that were queued before the call
  // (tasks they queue wait for the next drain). Only the main thread may
  // drain: on another thread nothing runs and an error is logged. Returns the
  // number of tasks run.
  std::size_t drain();

  // Drains until `done` returns true or `timeout` has passed, sleeping while
  // the queue is empty. `done` is checked on the main thread before the first
  // drain and after each one. Returns the last answer of `done`.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // `handler` is called on the queuing thread when a task arrives and no
  // wake-up has been raised since the last drain() began: the event loop
  // should then arrange one drain() on the main thread. A task queued while
  // a drain runs raises a new wake-up, so nothing is left waiting. The handler
  // must not run tasks itself. An empty function removes it.
  void setWakeUpHandler(std::function<void()> handler);

  static bool isMainThread();

  // Made only by the dispatch layer; use mainQueue().
  struct Token {};
  explicit MainQueue(Token);
  ~MainQueue() override;

 private:
  struct State;
  const std::unique_ptr<State> state_;
};

MainQueue& mainQueue();
DispatchQueue& globalQueue(QueuePriority priority = QueuePriority::Default);
// A new serial queue with its own thread, named after `label` (the thread
// name keeps its first 15 bytes). When the last owner lets go, the tasks
// already queued still run, then the thread ends; the release waits for that
// unless it happens on the queue's own thread.
std::shared_ptr<DispatchQueue> makeSerialQueue(std::string label);

}  // namespace platform
