#include "cloud/TokenRecordStore.h"

#include "platform/keychain.h"
#include "platform/log.h"
#include "platform/user_defaults.h"

namespace camclient::cloud {
namespace {

constexpr std::string_view kLogTag = "session";

// The settings of earlier installations held the archive as text.
std::shared_ptr<OauthModel> legacyRecord(const nlohmann::json& value) {
  if (value.is_string()) return OauthModel::unarchive(value.get_ref<const std::string&>());
  if (value.is_object()) return OauthModel::unarchive(value.dump());
  return nullptr;
}

}  // namespace

TokenRecordStore::TokenRecordStore(platform::UserDefaults& defaults, std::string keychainService)
    : defaults_(defaults), service_(std::move(keychainService)) {}

std::shared_ptr<const OauthModel> TokenRecordStore::current() {
  std::lock_guard lock(mutex_);
  if (!loaded_) loadLocked();
  return record_;
}

void TokenRecordStore::loadLocked() {
  const auto item = platform::keychain::read(service_, kTokenRecordItem);
  if (item.ok()) {
    record_ = OauthModel::unarchive(item.value);
    if (!record_)
      platform::log::warning(kLogTag, "the stored token record cannot be read; treated as none");
    loaded_ = true;
    return;
  }
  if (item.status.error != platform::keychain::Error::NotFound) {
    platform::log::warning(kLogTag, "secret store unavailable (",
                           platform::keychain::errorName(item.status.error),
                           "): ", item.status.message);
    record_ = nullptr;
    return;  // not loaded: the next call tries again
  }
  loaded_ = true;
  record_ = nullptr;
  const auto legacy = defaults_.value(kTokenRecordItem);
  if (!legacy) return;
  auto record = legacyRecord(*legacy);
  if (record && !writeItem(record->archive())) {
    // Keep it where it is until the secret store takes it; use it meanwhile.
    record_ = std::move(record);
    return;
  }
  record_ = std::move(record);
  defaults_.remove(kTokenRecordItem);
  if (const auto sync = defaults_.synchronize(); !sync) {
    platform::log::warning(kLogTag,
                           "settings not written after moving the token record: ", sync.error);
  }
  platform::log::info(kLogTag, record_
                                   ? "token record moved from the settings into the secret store"
                                   : "unreadable token record removed from the settings");
}

void TokenRecordStore::setCached(std::shared_ptr<const OauthModel> record) {
  std::lock_guard lock(mutex_);
  record_ = std::move(record);
  loaded_ = true;
}

bool TokenRecordStore::writeItem(const std::string& archive) {
  const auto status = platform::keychain::save(service_, kTokenRecordItem, archive);
  if (!status.ok()) {
    platform::log::warning(kLogTag, "token record not stored (",
                           platform::keychain::errorName(status.error), "): ", status.message);
  }
  return status.ok();
}

bool TokenRecordStore::persistCurrent() {
  // Writes run one at a time and each writes the state of its own moment, so
  // whatever the order of two writers, the store ends with the latest state.
  std::lock_guard persist(persistMutex_);
  std::shared_ptr<const OauthModel> record;
  {
    std::lock_guard lock(mutex_);
    record = record_;
  }
  bool ok = true;
  if (record) {
    ok = writeItem(record->archive());
  } else {
    const auto status = platform::keychain::remove(service_, kTokenRecordItem);
    if (!status.ok() && status.error != platform::keychain::Error::NotFound) {
      platform::log::warning(kLogTag, "token record not removed (",
                             platform::keychain::errorName(status.error), "): ", status.message);
      ok = false;
    }
  }
  // Whatever an earlier installation left in the settings goes too, once the
  // secret store holds the current state.
  if (ok && defaults_.contains(kTokenRecordItem)) {
    defaults_.remove(kTokenRecordItem);
    if (const auto sync = defaults_.synchronize(); !sync) {
      platform::log::warning(kLogTag, "settings not written: ", sync.error);
      ok = false;
    }
  }
  return ok;
}

bool TokenRecordStore::replace(const OauthModel& record) {
  setCached(std::make_shared<const OauthModel>(record));
  return persistCurrent();
}

bool TokenRecordStore::remove() {
  setCached(nullptr);
  return persistCurrent();
}

}  // namespace camclient::cloud
