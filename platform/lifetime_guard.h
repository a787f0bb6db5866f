// Lets work that was scheduled for later (a delayed task, an observer, a
// completion) find out that its owner has gone, and do nothing then.
//
//   class Poller {
//     void arm() { platform::mainQueue().asyncAfter(1s, guard_.wrap([this] { poll(); })); }
//     platform::LifetimeGuard guard_;  // declared last: destroyed first
//   };
//
// A wrapped callable runs only while the guard is alive. Invalidation (the
// guard's destruction, invalidate() or renew()) waits for wrapped calls that
// are running on other threads to finish, so the owner's members stay valid
// for them; calls on the invalidating thread itself (an owner destroyed from
// inside its own task) are not waited for. Do not invalidate while holding a
// lock that a wrapped call may take.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace detail {

class GuardState {
 public:
  // Marks a call as running; false when the guard has been invalidated.
  bool enter();
  void leave();
  void invalidate();
  bool alive();

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  bool alive_ = true;
  std::vector<std::thread::id> running_;
};

class GuardEntry {
 public:
  explicit GuardEntry(GuardState& state) : state_(state), entered_(state.enter()) {}
  ~GuardEntry() {
    if (entered_) state_.leave();
  }
  GuardEntry(const GuardEntry&) = delete;
  GuardEntry& operator=(const GuardEntry&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  GuardState& state_;
  bool entered_;
};

}  // namespace detail

class LifetimeGuard {
 public:
  LifetimeGuard();
  ~LifetimeGuard();
  LifetimeGuard(const LifetimeGuard&) = delete;
  LifetimeGuard& operator=(const LifetimeGuard&) = delete;

  // A callable with the same arguments as `f` that calls `f` only while this
  // guard is alive (its result, if any, is dropped).
  template <typename F>
  auto wrap(F f) const {
    return [state = current(), f = std::move(f)](auto&&... args) mutable {
      detail::GuardEntry entry(*state);
      if (entry) f(std::forward<decltype(args)>(args)...);
    };
  }

  // After return, no callable wrapped so far starts; running ones have ended
  // (except on this thread). Later wraps are dead too.
  void invalidate();
  // Like invalidate(), but callables wrapped from now on are alive again:
  // the way to cancel what was scheduled (a timer's stop) and schedule anew.
  void renew();
  bool alive() const;

 private:
  std::shared_ptr<detail::GuardState> current() const;

  mutable std::mutex mutex_;
  std::shared_ptr<detail::GuardState> state_;
};

// A callable that calls f(owner, args...) only while the owner still exists;
// the owner is kept alive for the length of the call.
template <typename T, typename F>
auto whileAlive(std::weak_ptr<T> owner, F f) {
  return [owner = std::move(owner), f = std::move(f)](auto&&... args) mutable {
    if (auto strong = owner.lock()) f(*strong, std::forward<decltype(args)>(args)...);
  };
}

}  // namespace platform
