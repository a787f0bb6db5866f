// A locked list, oldest first, whose consumer can wait for an item without
// holding the lock: the pipeline's packet, picture and audio lists. The
// count can be read without the lock as a wake-up check.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace camclient::session {

template <typename T>
class BlockingList {
 public:
  void push(T item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
      count_ = items_.size();
    }
    ready_.notify_one();
  }

  // The front item when `accept` (called under the lock with the front item)
  // says so; none when the list is empty or the item was not accepted.
  template <typename Accept>
  std::optional<T> popFrontIf(Accept&& accept) {
    std::lock_guard lock(mutex_);
    if (items_.empty() || !accept(items_.front())) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    count_ = items_.size();
    return item;
  }

  std::optional<T> tryPop() {
    return popFrontIf([](const T&) { return true; });
  }

  // Calls `visit` with the front item under the lock; false when empty.
  template <typename Visit>
  bool visitFront(Visit&& visit) const {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return false;
    visit(items_.front());
    return true;
  }

  // Waits until an item is there, `wake()` is called, or the timeout passes.
  void waitForItem(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return !items_.empty() || woken_; });
    woken_ = false;
  }

  // Ends a wait at once (for a stop).
  void wake() {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    ready_.notify_all();
  }

  // Empties the list; returns how many items were removed.
  std::size_t flush() {
    std::lock_guard lock(mutex_);
    const std::size_t removed = items_.size();
    items_.clear();
    count_ = 0;
    return removed;
  }

  std::size_t size() const { return count_.load(); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  std::atomic<std::size_t> count_{0};
  bool woken_ = false;
};

}  // namespace camclient::session
