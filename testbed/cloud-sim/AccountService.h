#pragma once
// The simulated account service: challenge (two fresh key pairs per request,
// the client's public and the server's secret key kept per user), sign-in
// (opens the sealed password with crypto_box and checks it), token refresh
// with rotating refresh tokens, and the token check behind every signed
// request of every service.
//
// Sessions: a user has one open session. A new sign-in retires the previous
// one; its refresh token then answers 1011 when the new sign-in came from
// another agent token (another device), 1008 otherwise. A refresh token works
// once: refreshing hands out a new access token, refresh token and sign token;
// an access token stays valid until its own lifetime ends.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "testbed/cloud-sim/SimService.h"

namespace cloudsim {

struct UserAccount {
  std::string username;
  std::string password;
};

struct TokenLifetimes {
  std::int64_t accessSeconds = 7200;
  std::int64_t refreshSeconds = 30 * 24 * 3600;
};

// The result of checking a bearer token.
struct Grant {
  Caller caller;
  std::string signToken;
};
struct AuthFailure {
  int code;
  std::string message;
};

class AccountService final : public SimService {
 public:
  AccountService(std::vector<UserAccount> users, TokenLifetimes lifetimes);

  std::vector<Route> routes() override;

  // Checks the value of an "Authorization" header at the current time.
  std::variant<Grant, AuthFailure> authenticate(std::string_view authorization);
  // The number the service gave an access token, or 0 when it gave none.
  std::uint64_t accessTokenId(std::string_view token);

  void addUser(UserAccount user);
  void setLifetimes(TokenLifetimes lifetimes);
  TokenLifetimes lifetimes() const;

 private:
  struct Challenge {
    std::string action;
    std::vector<std::uint8_t> clientPublicKey;
    std::vector<std::uint8_t> serverSecretKey;
  };
  struct Session {
    std::string username;
    std::string agentToken;
    std::string refreshToken;
    std::int64_t refreshExpiresAtMs = 0;
    int closedCode = 0;  // 0 while the session is open
    std::string closedMessage;
  };
  struct AccessGrant {
    std::uint64_t id;
    std::size_t session;
    std::string signToken;
    std::int64_t expiresAtMs;
  };

  Answer challenge(SimRequest& request);
  Answer signin(SimRequest& request);
  Answer refresh(SimRequest& request);
  // Issues a new access token, sign token and refresh token for a session.
  nlohmann::json issueTokensLocked(std::size_t session, SimRequest& request);

  mutable std::mutex mutex_;
  std::map<std::string, std::string> passwords_;
  std::map<std::string, std::deque<Challenge>> challenges_;
  std::set<std::string> usedNonces_;
  std::vector<Session> sessions_;
  std::map<std::string, AccessGrant> accessTokens_;
  std::map<std::string, std::size_t> refreshTokens_;  // current ones
  std::set<std::string> retiredRefreshTokens_;
  std::uint64_t nextAccessId_ = 1;
  TokenLifetimes lifetimes_;
};

}  // namespace cloudsim
