// Generic-password items of the user's secret store, each named by a service
// and an account: add, read, update, remove, and the accounts of a service.
//
// The store is the Secret Service of the desktop session (over D-Bus; for
// instance gnome-keyring), default collection. When no secret service can be
// reached the calls fail with Error::NoService; a secret is never kept
// anywhere else. Calls block for a D-Bus round trip; they may come from any
// thread. No message of this module ever contains a secret.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::keychain {

enum class Error {
  None,
  NotFound,       // no item for this service and account
  AlreadyExists,  // add() of an item that is there already
  NoService,      // no secret service in this session
  Failed,         // the service refused or failed (locked collection, D-Bus error, ...)
};

struct Status {
  Error error = Error::None;
  std::string message;  // what went wrong, for logs and developers; empty on success
  bool ok() const { return error == Error::None; }
  explicit operator bool() const { return ok(); }
};

template <typename T>
struct Result {
  Status status;
  T value{};
  bool ok() const { return status.ok(); }
  explicit operator bool() const { return ok(); }
};

// The secret is a byte string (a password text or any bytes).
Status add(std::string_view service, std::string_view account, std::string_view secret);
Result<std::string> read(std::string_view service, std::string_view account);
Status update(std::string_view service, std::string_view account, std::string_view secret);
// Adds the item, or replaces the secret of the one that is there.
Status save(std::string_view service, std::string_view account, std::string_view secret);
Status remove(std::string_view service, std::string_view account);
// The account names that have an item under `service`, sorted.
Result<std::vector<std::string>> accounts(std::string_view service);

std::string_view errorName(Error error);

}  // namespace platform::keychain
