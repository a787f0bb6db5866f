/*
 * Keeps passwords in the platform keychain under two services, one derived from the other by a
 * suffix, so the same account text can exist as an e-mail and as a phone-number entry. Failures of
 * saving, reading, listing and removing go through reported(), which logs them. A missing item is
 * an ordinary outcome and is not logged when reading or removing.
 */
#include "app/PWDManager.h"

#include "cloud/Login.h"
#include "platform/log.h"

namespace camclient::app {
namespace {

constexpr std::string_view kTag = "passwords";

// Passes the status through unchanged, so a caller can log and return in one expression.
platform::keychain::Status reported(platform::keychain::Status status, std::string_view what) {
  if (!status.ok()) {
    platform::log::warning(kTag, what, " failed (", platform::keychain::errorName(status.error),
                           "): ", status.message);
  }
  return status;
}

}  // namespace

PWDManager& PWDManager::Manager() {
  static PWDManager manager(std::string(cloud::kKeychainService) + ".passwords");
  return manager;
}

PWDManager::PWDManager(std::string serviceName) : serviceName_(std::move(serviceName)) {}

// Built anew on each call, so setServiceName() moves both services together.
std::string PWDManager::phoneNumServiceKey() const { return serviceName_ + "PHONE"; }

platform::keychain::Status PWDManager::savePasswordWithAccount_password(std::string_view account,
                                                                        std::string_view password) {
  return reported(platform::keychain::save(serviceName_, account, password), "saving a password");
}

platform::keychain::Status PWDManager::savePasswordWithPhoneNum_password(
    std::string_view account, std::string_view password) {
  return reported(platform::keychain::save(phoneNumServiceKey(), account, password),
                  "saving a password");
}

std::optional<std::string> PWDManager::read(std::string_view service, std::string_view account) {
  auto item = platform::keychain::read(service, account);
  if (item.ok()) return std::move(item.value);
  // An absent password and a failing store both give nullopt; only the log tells them apart.
  if (item.status.error != platform::keychain::Error::NotFound) {
    reported(item.status, "reading a password");
  }
  return std::nullopt;
}

std::optional<std::string> PWDManager::getPasswordWithAccount(std::string_view account) {
  return read(serviceName_, account);
}

std::optional<std::string> PWDManager::getPasswordWithPhoneNum(std::string_view account) {
  return read(phoneNumServiceKey(), account);
}

platform::keychain::Status PWDManager::removePasswordWithAccount(std::string_view account) {
  auto status = platform::keychain::remove(serviceName_, account);
  if (status.error == platform::keychain::Error::NotFound) return status;
  return reported(std::move(status), "removing a password");
}

void PWDManager::removeAll() {
  // Both kinds of account: turning remembering off (or a refused sign-in)
  // leaves no remembered password behind, phone-number ones included.
  for (const std::string& service : {serviceName_, phoneNumServiceKey()}) {
    const auto accounts = platform::keychain::accounts(service);
    if (!accounts.ok()) {
      reported(accounts.status, "listing the remembered accounts");
      // A service that cannot be listed does not keep the other one from being cleared.
      continue;
    }
    std::string names;
    for (const auto& account : accounts.value) names += (names.empty() ? "" : ", ") + account;
    platform::log::debug(kTag, "allAccount:", names);
    for (const auto& account : accounts.value) {
      // A failed removal is logged and the loop goes on, so one stuck item does not leave the rest
      // in place. An item that vanished since the listing is already in the wanted state.
      auto status = platform::keychain::remove(service, account);
      if (status.error != platform::keychain::Error::NotFound)
        reported(std::move(status), "removing a password");
    }
  }
}

}  // namespace camclient::app
