// In-process notifications: observers register for a name and receive every
// notification posted under it, synchronously, on the posting thread, in the
// order they registered.
//
// Observers may be added and removed from any thread, also from inside an
// observer while a post is running (removing itself included). A removed
// observer is not called again; removeObserver() returns only after calls of
// it running on other threads have ended (not waiting for one on the calling
// thread), so what it captures may be destroyed afterwards. Do not remove an
// observer while holding a lock that the observer takes.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using UserInfo = std::map<std::string, std::any, std::less<>>;

struct Notification {
  std::string name;
  std::any object;  // what the notification is about (often an id text); may be empty
  UserInfo userInfo;
};

struct ObserverToken {
  std::uint64_t id = 0;  // 0: no observer
  explicit operator bool() const { return id != 0; }
  bool operator==(const ObserverToken&) const = default;
};

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;

  // The application's centre.
  static NotificationCenter& defaultCenter();

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // Observers added while a post runs receive the next posts, not that one.
  [[nodiscard]] ObserverToken addObserver(std::string name, Observer observer);
  // Unknown or already removed tokens are ignored.
  void removeObserver(ObserverToken token);

  void post(const Notification& notification);
  void post(std::string name, std::any object = {}, UserInfo userInfo = {});

 private:
  struct Entry;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::shared_ptr<Entry>>, std::less<>> observers_;
  std::uint64_t nextId_ = 1;
};

}  // namespace platform
