/*
 * Records the thread of each running guarded call, so that invalidation can refuse new calls and
 * wait for those on other threads. One mutex orders entry against closing: a call is either
 * registered in time and waited for, or refused.
 */
#include "platform/lifetime_guard.h"

#include <algorithm>

namespace platform {
namespace detail {

bool GuardState::enter() {
  std::lock_guard lock(mutex_);
  if (!alive_) return false;
  running_.push_back(std::this_thread::get_id());
  return true;
}

void GuardState::leave() {
  std::lock_guard lock(mutex_);
  auto it = std::find(running_.begin(), running_.end(), std::this_thread::get_id());
  if (it != running_.end()) running_.erase(it);
  idle_.notify_all();
}

void GuardState::invalidate() {
  std::unique_lock lock(mutex_);
  alive_ = false;
  const auto self = std::this_thread::get_id();
  // With calls running on threads A and B, invalidating from A waits for B alone; waiting for
  // itself would deadlock.
  idle_.wait(lock, [&] {
    return std::all_of(running_.begin(), running_.end(), [&](auto id) { return id == self; });
  });
}

bool GuardState::alive() {
  std::lock_guard lock(mutex_);
  return alive_;
}

}  // namespace detail

LifetimeGuard::LifetimeGuard() : state_(std::make_shared<detail::GuardState>()) {}

LifetimeGuard::~LifetimeGuard() { invalidate(); }

std::shared_ptr<detail::GuardState> LifetimeGuard::current() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void LifetimeGuard::invalidate() { current()->invalidate(); }

void LifetimeGuard::renew() {
  auto fresh = std::make_shared<detail::GuardState>();
  std::shared_ptr<detail::GuardState> old;
  {
    std::lock_guard lock(mutex_);
    // Swapped before the old state closes, and waited on outside the lock, so running calls can
    // still wrap.
    old = std::exchange(state_, std::move(fresh));
  }
  old->invalidate();
}

bool LifetimeGuard::alive() const { return current()->alive(); }

}  // namespace platform
