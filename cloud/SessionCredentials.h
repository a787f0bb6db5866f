#pragma once
// The session's token set in one place: the access and refresh tokens held in
// memory, the stored token record (whose sign token signs requests), an epoch
// that counts every change of the tokens, and the single flight of the token
// refresh. The request frame, the account service and the signed-in state all
// work on this one object, so none of them reaches into another for a token.
//
// Tokens are read on every thread that builds a signed request and written on
// the main queue; every read and write is guarded. While one refresh is in
// flight, every other caller that needs one waits for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Framework/ErrorModel.h"
#include "cloud/OauthModel.h"
#include "cloud/TokenRecordStore.h"

namespace platform {
class UserDefaults;
}

namespace camclient::cloud {

// The secret store's service of the application's items.
inline constexpr std::string_view kKeychainService = "camclient";

class SessionCredentials {
 public:
  // The application's credentials, over its settings and secret-store service.
  static SessionCredentials& shared();

  SessionCredentials(platform::UserDefaults& defaults, std::string keychainService);
  SessionCredentials(const SessionCredentials&) = delete;
  SessionCredentials& operator=(const SessionCredentials&) = delete;

  // Where the token record is kept from now on (tests choose their own).
  void useStorage(platform::UserDefaults& defaults, std::string keychainService);
  TokenRecordStore& records();

  // The tokens in memory, or the empty text. Until the first of these calls
  // they start as the stored record's.
  std::string accessToken() const;
  std::string refreshToken() const;

  struct Signing {
    std::string accessToken;  // bearer token, or empty
    std::string signToken;    // signature key, or empty
  };
  // The bearer token and the signature key of one moment, taken together.
  Signing signing() const;

  // The stored record's accessExpiresTmp lies before the current second.
  // False without record or stamp.
  bool isAccessTokenExpired() const;

  // Copies a stored record's tokens into memory.
  void useTokensOf(const OauthModel& record);
  // Forgets the tokens in memory and the stored record.
  void discard();
  // Takes the tokens of an answer: in memory and in the store. With
  // `refreshEpoch` (the epoch when a refresh started) only when nothing
  // changed the tokens since; false when it did.
  bool applyIssued(const OauthModel& record, std::optional<std::uint64_t> refreshEpoch);

  struct Snapshot {
    std::uint64_t epoch = 0;
    std::string accessToken;
    std::string refreshToken;
  };
  Snapshot snapshot() const;
  bool changedSince(std::uint64_t epoch) const;

  // The refresh single flight. `start` sends the refresh and is called only
  // by the caller that opened the flight; whoever ends it calls endRefresh.
  using Waiter = std::function<void(std::optional<ErrorModel>)>;
  // Joins the refresh in flight, or opens one.
  void joinRefresh(Waiter waiter, const std::function<void()>& start);
  // Calls `ready` at once (waited = false) when the access token has not run
  // out and no refresh is in flight, else after the refresh (waited = true).
  // The test and the opening of the flight are one step, so concurrent
  // callers share one refresh.
  void whenAccessTokenUsable(std::function<void(std::optional<ErrorModel>, bool waited)> ready,
                             const std::function<void()>& start);
  // Closes the flight and hands back its waiters.
  std::vector<Waiter> endRefresh();

 private:
  void loadTokensLocked() const;

  mutable std::mutex tokenMutex_;  // guards the members below up to refreshMutex_
  std::unique_ptr<TokenRecordStore> records_;
  mutable bool tokensLoaded_ = false;
  mutable std::optional<std::string> accessToken_;
  mutable std::optional<std::string> refreshToken_;
  std::uint64_t epoch_ = 0;  // counts every change of the tokens

  std::mutex refreshMutex_;  // guards the two members below
  bool refreshing_ = false;
  std::vector<Waiter> waiters_;
};

}  // namespace camclient::cloud
