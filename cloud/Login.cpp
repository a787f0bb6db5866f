/*
 * Keeps the account session across runs in three places: settings for the status flag and names,
 * the token records for the OAuth data, and the keychain for a password item. Settings and
 * keychain service are reached through one process-wide SessionStorage, the tokens through the
 * shared SessionCredentials. useStorage redirects both together; it moves no data, so state
 * written earlier stays in the former storage.
 */
#include "cloud/Login.h"

#include <algorithm>
#include <mutex>

#include "cloud/TokenRecordStore.h"
#include "platform/keychain.h"
#include "platform/log.h"
#include "platform/user_defaults.h"

namespace camclient::cloud {
namespace {

constexpr std::string_view kStatusKey = "login_status";
constexpr std::string_view kUsernameKey = "login_username";
constexpr std::string_view kUsernamesKey = "login_username_array";
constexpr std::string_view kPasswordItem = "login_password";

// `defaults` is borrowed: an object given to useStorage must stay alive for as long as the session
// state uses it.
struct SessionStorage {
  platform::UserDefaults* defaults;
  std::string service;
};

std::mutex& storageMutex() {
  static std::mutex m;
  return m;
}

SessionStorage& storage() {
  static SessionStorage s{&platform::UserDefaults::standard(), std::string(kKeychainService)};
  return s;
}

void synchronize() {
  if (const auto result = Login::defaults().synchronize(); !result) {
    platform::log::warning("session", "settings not written: ", result.error);
  }
}

// The name list counts only when it is a list of texts.
std::optional<std::vector<std::string>> usernames() {
  const auto list = Login::defaults().list(kUsernamesKey);
  if (!list) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& entry : *list) {
    // One entry that is not a text voids the whole list, and callers then treat it as absent.
    if (!entry.is_string()) return std::nullopt;
    names.push_back(entry.get<std::string>());
  }
  return names;
}

void writeUsernames(const std::vector<std::string>& names) {
  platform::UserDefaults::List list;
  for (const auto& n : names) list.emplace_back(n);
  Login::defaults().setList(kUsernamesKey, std::move(list));
}

}  // namespace

// The lock is held across the credentials call, so that call must not come back into
// Login::defaults(): the mutex is not recursive. The service name is copied first because the last
// line moves it away.
void Login::useStorage(platform::UserDefaults& defaults, std::string keychainService) {
  std::lock_guard lock(storageMutex());
  auto& s = storage();
  s.defaults = &defaults;
  s.service = keychainService;
  credentials().useStorage(defaults, std::move(keychainService));
}

// The lock covers reading the pointer, not what the caller then does with the settings.
platform::UserDefaults& Login::defaults() {
  std::lock_guard lock(storageMutex());
  return *storage().defaults;
}

TokenRecordStore& Login::tokenRecords() { return credentials().records(); }

SessionCredentials& Login::credentials() { return SessionCredentials::shared(); }

bool Login::isLogin() {
  const auto record = tokenRecords().current();
  // An expiry equal to the present second still counts as valid. An expired record gives false but
  // leaves the stored status as it is; without a record or an expiry time, the stored status alone
  // decides.
  if (record && record->refreshExpiresTmp) {
    if (*record->refreshExpiresTmp < currentSecondsTimestamp()) return false;
    credentials().useTokensOf(*record);
  }
  return defaults().boolean(kStatusKey).value_or(false);
}

void Login::doLogin_password(std::string_view username, std::string_view /*password*/) {
  defaults().setBoolean(kStatusKey, true);
  synchronize();
  saveUsername(username);
}

void Login::doLogin() {
  defaults().setBoolean(kStatusKey, true);
  synchronize();
}

void Login::doLogout() {
  // The in-memory tokens go with the record, so no later request carries
  // the closed session's bearer token.
  credentials().discard();
  defaults().setBoolean(kStatusKey, false);
  synchronize();
}

std::optional<std::string> Login::curUsername() { return defaults().string(kUsernameKey); }

std::optional<std::string> Login::curPassword() {
  std::string service;
  {
    // The name is copied under the lock so that the keychain is read without holding it.
    std::lock_guard lock(storageMutex());
    service = storage().service;
  }
  auto item = platform::keychain::read(service, kPasswordItem);
  if (!item.ok()) return std::nullopt;
  return std::move(item.value);
}

bool Login::saveOauth(const OauthModel& record) { return tokenRecords().replace(record); }

std::shared_ptr<OauthModel> Login::userOauth() {
  const auto record = tokenRecords().current();
  return record ? std::make_shared<OauthModel>(*record) : nullptr;
}

// Names must match exactly, case included; without a readable list every name counts as new.
bool Login::isNewAccount(std::string_view username) {
  const auto names = usernames();
  return !names || std::find(names->begin(), names->end(), username) == names->end();
}

// A known name keeps its place in the list and a new one goes to the end: with "a", "b" stored,
// saving "a" changes just the current name. An unreadable list is replaced by one holding this
// name.
void Login::saveUsername(std::string_view username) {
  auto names = usernames().value_or(std::vector<std::string>{});
  if (std::find(names.begin(), names.end(), username) == names.end()) names.emplace_back(username);
  defaults().setString(kUsernameKey, username);
  writeUsernames(names);
  synchronize();
}

void Login::clearCurrentUser() {
  // Must be read before its key is removed below, since it picks the list entry to erase.
  const std::string current = curUsername().value_or("");
  if (auto names = usernames()) {
    if (auto it = std::find(names->begin(), names->end(), current); it != names->end())
      names->erase(it);
    writeUsernames(*names);
  } else {
    defaults().remove(kUsernamesKey);
  }
  synchronize();
  defaults().remove(kUsernameKey);
  credentials().discard();
  std::string service;
  {
    std::lock_guard lock(storageMutex());
    service = storage().service;
  }
  const auto status = platform::keychain::remove(service, kPasswordItem);
  // A missing item already is the state wanted here, so it is not logged.
  if (!status.ok() && status.error != platform::keychain::Error::NotFound) {
    platform::log::warning("session", "password item not removed: ", status.message);
  }
  synchronize();
}

}  // namespace camclient::cloud
