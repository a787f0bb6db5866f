/*
 * Delivers named notifications to their observers synchronously, on the posting thread. The mutex
 * covers only the observer map: posting copies the list of entries and calls them unlocked, so an
 * observer may itself post, add or remove. Each entry's guard closes the gap this leaves, since
 * removal shuts it and waits for calls on other threads.
 */
#include "platform/notification_center.h"

#include <algorithm>

#include "platform/lifetime_guard.h"

namespace platform {

struct NotificationCenter::Entry {
  std::uint64_t id;
  Observer observer;
  detail::GuardState guard;  // closed on removal; waits for running calls
};

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(std::string name, Observer observer) {
  if (!observer) return {};
  std::lock_guard lock(mutex_);
  auto entry = std::make_shared<Entry>();
  entry->id = nextId_++;
  entry->observer = std::move(observer);
  observers_[std::move(name)].push_back(entry);
  return {entry->id};
}

void NotificationCenter::removeObserver(ObserverToken token) {
  if (!token) return;
  std::shared_ptr<Entry> removed;
  {
    std::lock_guard lock(mutex_);
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
      auto& list = it->second;
      auto found = std::find_if(list.begin(), list.end(),
                                [&](const auto& entry) { return entry->id == token.id; });
      if (found == list.end()) continue;
      removed = *found;
      list.erase(found);
      // Erasing invalidates the iterator and the list reference, so the loop must end right after.
      if (list.empty()) observers_.erase(it);
      break;
    }
  }
  // Outside the lock: a running call may post or add observers meanwhile.
  if (removed) removed->guard.invalidate();
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<std::shared_ptr<Entry>> targets;
  {
    std::lock_guard lock(mutex_);
    auto it = observers_.find(notification.name);
    if (it == observers_.end()) return;
    // The copied pointers keep entries alive even if an observer removes itself during its call;
    // observers added meanwhile miss this notification.
    targets = it->second;
  }
  for (const auto& entry : targets) {
    // An entry removed after the copy was taken refuses entry here and is skipped.
    detail::GuardEntry running(entry->guard);
    if (running) entry->observer(notification);
  }
}

void NotificationCenter::post(std::string name, std::any object, UserInfo userInfo) {
  post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

}  // namespace platform
