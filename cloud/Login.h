#pragma once
// The signed-in state of the cloud account between runs: whether a session is
// open, the current account name, the account names used on this computer,
// and the token record. Class operations only.
//
//   "login_status"          settings, boolean      a session is open
//   "login_username"        settings, text         the current account name
//   "login_username_array"  settings, list of text account names used here, oldest first
//   "login_auth_data"       secret store           the token record (OauthModel archive)
//   "login_password"        secret store           a password text nothing writes
//
// The token record is cached in memory; see TokenRecordStore. The tokens
// belong to the session credentials (SessionCredentials::shared()).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/OauthModel.h"
#include "cloud/SessionCredentials.h"

namespace platform {
class UserDefaults;
}

namespace camclient::cloud {

class Login {
 public:
  Login() = delete;

  // A session is open and its refresh token has not run out; when the record
  // is still good, its tokens are copied into the session credentials first.
  static bool isLogin();
  // Opens the session and records the name; the password is not used.
  static void doLogin_password(std::string_view username, std::string_view password);
  static void doLogin();
  // Closes the session locally (the server is not told): the token record
  // goes, in memory and in the store, and so do the tokens in memory.
  static void doLogout();
  static std::optional<std::string> curUsername();
  static std::optional<std::string> curPassword();
  static bool saveOauth(const OauthModel& record);
  // A copy of the stored record, or none.
  static std::shared_ptr<OauthModel> userOauth();
  static bool isNewAccount(std::string_view username);
  static void clearCurrentUser();
  static void saveUsername(std::string_view username);

  // Where the session keeps its state: the application's settings and its
  // secret-store service unless chosen otherwise (tests choose their own).
  static void useStorage(platform::UserDefaults& defaults, std::string keychainService);
  static platform::UserDefaults& defaults();
  static TokenRecordStore& tokenRecords();
  // The token set this session state works on.
  static SessionCredentials& credentials();
};

}  // namespace camclient::cloud
