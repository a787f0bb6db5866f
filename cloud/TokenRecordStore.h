#pragma once
// Keeps the session's token record: in memory for every request (no request
// reads the secret store), and in the secret store between runs (write-through;
// never in the settings file).
//
// A record that an earlier installation left in the settings under the same
// name is read once, moved into the secret store and removed from the
// settings.

#include <memory>
#include <mutex>
#include <string>

#include "cloud/OauthModel.h"

namespace platform {
class UserDefaults;
}

namespace camclient::cloud {

inline constexpr std::string_view kTokenRecordItem = "login_auth_data";

class TokenRecordStore {
 public:
  TokenRecordStore(platform::UserDefaults& defaults, std::string keychainService);

  // The record, read from the store on first use; none when there is none or
  // it cannot be read. While the secret store cannot be reached, every call
  // tries again.
  std::shared_ptr<const OauthModel> current();

  // Changes the record in memory only; persistCurrent() writes it.
  void setCached(std::shared_ptr<const OauthModel> record);
  // Makes the secret store hold what memory holds (the record, or no item).
  // False, logged, when the store refused.
  bool persistCurrent();

  bool replace(const OauthModel& record);  // setCached + persistCurrent
  bool remove();                           // no record, in memory and in the store

 private:
  void loadLocked();
  bool writeItem(const std::string& archive);

  platform::UserDefaults& defaults_;
  const std::string service_;
  std::mutex mutex_;  // guards the two members below
  bool loaded_ = false;
  std::shared_ptr<const OauthModel> record_;
  std::mutex persistMutex_;  // one write to the store at a time
};

}  // namespace camclient::cloud
