// The observer tables of the connection manager: one block per observer,
// keyed by the observer's owner token and held weakly, so an observer that
// is gone receives nothing and its entry is dropped. Delivery works on a
// snapshot of the entries; an entry removed while a delivery runs is never
// called afterwards, and removal waits until a call of it running on another
// thread has ended (not one on the calling thread). One entry is never
// called on two threads at once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace camclient::session {

using ObserverOwner = std::shared_ptr<const void>;

template <typename... Args>
class ObserverTable {
 public:
  using Block = std::function<void(Args...)>;

  // Stores the block under the owner, replacing the block it had.
  void add(const ObserverOwner& owner, Block block) {
    if (!owner || !block) return;
    auto entry = std::make_shared<Entry>();
    entry->block = std::move(block);
    std::shared_ptr<Entry> old;
    {
      std::lock_guard lock(mutex_);
      pruneLocked();
      auto& slot = entries_[std::weak_ptr<const void>(owner)];
      old = std::move(slot.entry);
      slot.entry = std::move(entry);
    }
    retire(old);
  }

  void remove(const ObserverOwner& owner) {
    if (!owner) return;
    std::shared_ptr<Entry> old;
    {
      std::lock_guard lock(mutex_);
      const auto found = entries_.find(std::weak_ptr<const void>(owner));
      if (found == entries_.end()) return;
      old = std::move(found->second.entry);
      entries_.erase(found);
    }
    retire(old);
  }

  void clear() {
    std::map<std::weak_ptr<const void>, Slot, std::owner_less<std::weak_ptr<const void>>> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(entries_);
    }
    for (auto& [key, slot] : all) retire(slot.entry);
  }

  void deliver(Args... args) {
    std::vector<std::pair<std::weak_ptr<const void>, std::shared_ptr<Entry>>> snapshot;
    {
      std::lock_guard lock(mutex_);
      snapshot.reserve(entries_.size());
      for (const auto& [key, slot] : entries_) snapshot.emplace_back(key, slot.entry);
    }
    for (auto& [owner, entry] : snapshot) {
      const auto alive = owner.lock();  // keeps the observer alive during its call
      if (!alive) continue;
      std::lock_guard call(entry->callMutex);
      if (entry->removed) continue;
      entry->block(args...);
    }
  }

  // Whether the owner has a block here (false once the table was cleared).
  bool contains(const ObserverOwner& owner) const {
    if (!owner) return false;
    std::lock_guard lock(mutex_);
    return entries_.count(std::weak_ptr<const void>(owner)) != 0;
  }

  size_t size() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& [key, slot] : entries_) n += key.expired() ? 0 : 1;
    return n;
  }

 private:
  struct Entry {
    std::recursive_mutex callMutex;
    bool removed = false;
    Block block;
  };
  struct Slot {
    std::shared_ptr<Entry> entry;
  };

  // Marks the entry removed once no call of it is running on another thread.
  static void retire(const std::shared_ptr<Entry>& entry) {
    if (!entry) return;
    std::lock_guard call(entry->callMutex);
    entry->removed = true;
  }

  void pruneLocked() {
    std::erase_if(entries_, [](const auto& item) { return item.first.expired(); });
  }

  mutable std::mutex mutex_;
  std::map<std::weak_ptr<const void>, Slot, std::owner_less<std::weak_ptr<const void>>> entries_;
};

}  // namespace camclient::session
