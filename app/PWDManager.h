// The remembered passwords of the login window, in the user's secret store:
// one item per account, under one service for e-mail accounts and another
// for phone-number accounts. Passwords are never written to a file or a log.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/keychain.h"

namespace camclient::app {

class PWDManager {
 public:
  // The application's manager, made on first use. Its service is the
  // application's own one for remembered passwords, apart from the one that
  // holds the session's token record, so clearing passwords never touches it.
  static PWDManager& Manager();

  // A manager over the given service (tests use services of their own).
  explicit PWDManager(std::string serviceName);

  // Store or replace the password of an e-mail / a phone-number account.
  platform::keychain::Status savePasswordWithAccount_password(std::string_view account,
                                                              std::string_view password);
  platform::keychain::Status savePasswordWithPhoneNum_password(std::string_view account,
                                                               std::string_view password);
  // The stored password, or nullopt (none stored, or the store failed: logged).
  std::optional<std::string> getPasswordWithAccount(std::string_view account);
  std::optional<std::string> getPasswordWithPhoneNum(std::string_view account);
  platform::keychain::Status removePasswordWithAccount(std::string_view account);
  // Removes every remembered password, of e-mail and of phone-number accounts.
  void removeAll();

  const std::string& serviceName() const { return serviceName_; }
  // Moves the manager to other services (tests running side by side in one
  // keyring give each process its own).
  void setServiceName(std::string serviceName) { serviceName_ = std::move(serviceName); }
  // serviceName followed by "PHONE".
  std::string phoneNumServiceKey() const;

 private:
  std::optional<std::string> read(std::string_view service, std::string_view account);

  std::string serviceName_;
};

}  // namespace camclient::app
