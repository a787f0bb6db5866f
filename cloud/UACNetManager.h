#pragma once
// The client of the account service: challenge, sign-in with the sealed
// password, and token refresh, with what is stored when they succeed. It
// holds the session's access and refresh tokens in memory.
//
// Tokens are read on every thread that builds a signed request and written
// on the main queue; every read and write is guarded. Token refreshes are
// shared: while one is in flight, every other request that needs one waits
// for it. An answer that arrives after the tokens changed otherwise (a newer
// sign-in, a sign-out) is dropped, so an older answer never overwrites newer
// tokens.

#include "cloud/ChallengeModel.h"
#include "cloud/NetManager.h"
#include "cloud/OauthModel.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace camclient::cloud {

class UACNetManager final : public NetManager {
 public:
  static UACNetManager& sharedInstance();

  // The tokens in memory, or the empty text.
  std::string accessToken() const;
  std::string refreshToken() const;

  // Challenge with action "signin", then the sign-in. No error: signed in.
  void login_password_complete(std::string_view username, std::string_view password, PlainCompletion completion);
  void requestChallenge(std::string_view username, std::string_view action,
                        ModelCompletion<ChallengeModel> completion);
  void postSignin(std::string_view username, std::string_view password,
                  const std::shared_ptr<ChallengeModel>& challenge, PlainCompletion completion);
  // Refreshes the tokens, or joins the refresh already in flight.
  void refreshAccessTokenWithComplete(PlainCompletion completion);

  // For the request frame: calls `ready` at once (waited = false) when the
  // access token has not run out, else after the refresh (waited = true)
  // with the refresh's error or none. The test and the start of the refresh
  // are one step, so concurrent callers share one refresh. `ready` is not
  // called when the refresh answer signs the session out.
  void whenAccessTokenUsable(std::function<void(std::optional<ErrorModel>, bool waited)> ready);

  struct SigningCredentials {
    std::string accessToken;  // bearer token, or empty
    std::string signToken;    // signature key, or empty
  };
  // The bearer token and the signature key of one moment, taken together.
  SigningCredentials signingCredentials() const;

  // Session state hooks (Login): copy a stored record's tokens; forget the
  // tokens and the stored record.
  void useTokensOf(const OauthModel& record);
  void discardTokens();

 private:
  UACNetManager();

  using Waiter = std::function<void(std::optional<ErrorModel>)>;
  void startRefresh();  // once refreshing_ has been set
  void finishRefresh(const std::optional<ErrorModel>& error, bool notify);
  bool tokensChangedSince(std::uint64_t epoch) const;
  // The success step of sign-in and refresh. `refreshEpoch`: the token epoch
  // when the refresh started (a refresh applies only if nothing changed since).
  std::optional<ErrorModel> successStep(ModelOutcome<OauthModel> outcome, std::optional<std::uint64_t> refreshEpoch);
  bool applyIssuedTokens(const OauthModel& record, std::optional<std::uint64_t> refreshEpoch);

  mutable std::mutex tokenMutex_;  // guards the three members below
  std::optional<std::string> mAccessToken;
  std::optional<std::string> mRefreshToken;
  std::uint64_t tokenEpoch_ = 0;  // counts every change of the tokens

  std::mutex refreshMutex_;  // guards the two members below
  bool refreshing_ = false;
  std::vector<Waiter> refreshWaiters_;
};

}  // namespace camclient::cloud
