// Records the text objects of one notification name while alive.
#pragma once

#include <string>
#include <vector>

#include "platform/notification_center.h"

namespace camclient::multiscreen::testing {

// Collects the text objects posted under one name, in order of arrival and skipping other types;
// the observer captures this, so copying is deleted and the destructor unregisters it.
class Posted {
 public:
  explicit Posted(const char* name)
      : token_(platform::NotificationCenter::defaultCenter().addObserver(
            name, [this](const platform::Notification& n) {
              if (const auto* text = std::any_cast<std::string>(&n.object))
                objects.push_back(*text);
            })) {}
  ~Posted() { platform::NotificationCenter::defaultCenter().removeObserver(token_); }
  Posted(const Posted&) = delete;
  Posted& operator=(const Posted&) = delete;

  // Declared before token_ and so constructed first: the callback has a list to append to as soon
  // as it is registered.
  std::vector<std::string> objects;

 private:
  platform::ObserverToken token_;
};

}  // namespace camclient::multiscreen::testing
