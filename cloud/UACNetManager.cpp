#include "cloud/UACNetManager.h"

#include "cloud/Login.h"
#include "cloud/SealedPassword.h"
#include "cloud/TokenRecordStore.h"
#include "model/app/AppConstants.h"

#include <utility>

namespace camclient::cloud {

UACNetManager& UACNetManager::sharedInstance() {
  static UACNetManager instance;
  return instance;
}

UACNetManager::UACNetManager() {
  // Starts with the stored record's tokens, when there is a record.
  if (const auto record = Login::tokenRecords().current()) {
    mAccessToken = record->accessToken;
    mRefreshToken = record->refreshToken;
  }
}

std::string UACNetManager::accessToken() const {
  std::lock_guard lock(tokenMutex_);
  return mAccessToken.value_or("");
}

std::string UACNetManager::refreshToken() const {
  std::lock_guard lock(tokenMutex_);
  return mRefreshToken.value_or("");
}

UACNetManager::SigningCredentials UACNetManager::signingCredentials() const {
  std::lock_guard lock(tokenMutex_);
  const auto record = Login::tokenRecords().current();
  return {mAccessToken.value_or(""), record && record->signToken ? *record->signToken : std::string()};
}

void UACNetManager::useTokensOf(const OauthModel& record) {
  std::lock_guard lock(tokenMutex_);
  mAccessToken = record.accessToken;
  mRefreshToken = record.refreshToken;
}

void UACNetManager::discardTokens() {
  {
    std::lock_guard lock(tokenMutex_);
    mAccessToken.reset();
    mRefreshToken.reset();
    ++tokenEpoch_;
    Login::tokenRecords().setCached(nullptr);
  }
  Login::tokenRecords().persistCurrent();
}

bool UACNetManager::applyIssuedTokens(const OauthModel& record, std::optional<std::uint64_t> refreshEpoch) {
  {
    std::lock_guard lock(tokenMutex_);
    if (refreshEpoch && *refreshEpoch != tokenEpoch_) return false;
    mAccessToken = record.accessToken;
    mRefreshToken = record.refreshToken;
    ++tokenEpoch_;
    // Memory first, under the token lock, so a request signed on another
    // thread sees bearer token and sign token of the same answer.
    Login::tokenRecords().setCached(std::make_shared<const OauthModel>(record));
  }
  Login::tokenRecords().persistCurrent();
  return true;
}

std::optional<ErrorModel> UACNetManager::successStep(ModelOutcome<OauthModel> outcome,
                                                     std::optional<std::uint64_t> refreshEpoch) {
  if (outcome.error) return outcome.error;
  if (outcome.model) {
    outcome.model->setExpiresTime();
    applyIssuedTokens(*outcome.model, refreshEpoch);
  }
  return std::nullopt;
}

void UACNetManager::requestChallenge(std::string_view username, std::string_view action,
                                     ModelCompletion<ChallengeModel> completion) {
  const nlohmann::json data = {
      {"username", username}, {"action", action}, {"agentName", agentName()},
      {"agentToken", agentToken()}, {"vendor", model::kAppVendorCode},
  };
  postRequest<ChallengeModel>(uacRequestUrl("v1/challenge"), basicParams(data), std::move(completion));
}

void UACNetManager::login_password_complete(std::string_view username, std::string_view password,
                                            PlainCompletion completion) {
  requestChallenge(username, "signin",
                   [this, username = std::string(username), password = std::string(password),
                    completion = std::move(completion)](std::shared_ptr<ChallengeModel> challenge,
                                                        std::optional<ErrorModel> error) mutable {
                     if (error) {
                       completion(std::move(error));
                       return;
                     }
                     postSignin(username, password, challenge, std::move(completion));
                   });
}

void UACNetManager::postSignin(std::string_view username, std::string_view password,
                               const std::shared_ptr<ChallengeModel>& challenge, PlainCompletion completion) {
  const auto nonce = makeNonce();
  const auto sealed = sealPassword(password, challenge ? challenge->serverPubKey : std::nullopt,
                                   challenge ? challenge->clientSecretKey : std::nullopt, nonce);
  const nlohmann::json data = {
      {"username", username},
      {"password", sealed.value_or("")},
      {"nonce", encodeNonce(nonce)},
      {"agentName", agentName()},
      {"agentToken", agentToken()},
      {"osName", "ios"},
      {"clientId", ""},
      {"clientSecret", ""},
      {"grantType", "password"},
      {"scope", "all"},
      {"vendor", model::kAppVendorCode},
  };
  postRequest<OauthModel>(uacRequestUrl("v1/signin"), basicParams(data),
                          [this, completion = std::move(completion)](std::shared_ptr<OauthModel> model,
                                                                     std::optional<ErrorModel> error) {
                            // A sign-in answer opens a new session: it replaces whatever
                            // tokens are held, and a refresh still in flight is dropped.
                            completion(successStep({std::move(model), std::move(error)}, std::nullopt));
                          });
}

void UACNetManager::refreshAccessTokenWithComplete(PlainCompletion completion) {
  bool start = false;
  {
    std::lock_guard lock(refreshMutex_);
    refreshWaiters_.push_back(std::move(completion));
    start = !std::exchange(refreshing_, true);
  }
  if (start) startRefresh();
}

void UACNetManager::whenAccessTokenUsable(std::function<void(std::optional<ErrorModel>, bool)> ready) {
  bool queued = false;
  bool start = false;
  {
    std::lock_guard lock(refreshMutex_);
    if (refreshing_ || isAccessTokenExpired()) {
      refreshWaiters_.push_back(
          [ready = std::move(ready)](std::optional<ErrorModel> error) mutable { ready(std::move(error), true); });
      queued = true;
      start = !std::exchange(refreshing_, true);
    }
  }
  if (start) startRefresh();
  if (!queued) ready(std::nullopt, false);
}

void UACNetManager::startRefresh() {
  std::uint64_t epoch = 0;
  std::string access;
  std::string refresh;
  {
    std::lock_guard lock(tokenMutex_);
    epoch = tokenEpoch_;
    access = mAccessToken.value_or("");
    refresh = mRefreshToken.value_or("");
  }
  const nlohmann::json data = {
      {"osName", "ios"}, {"agentName", agentName()}, {"agentToken", agentToken()},
      {"refreshToken", refresh}, {"accessToken", access},
  };
  // Sent past the request frame's rules (the path is auth-free) so that this
  // manager sees a 1008 answer itself and can release the waiting requests.
  sendEnvelope(makeRequest("POST", uacRequestUrl("v1/refresh-token"), basicParams(data)),
               [this, epoch](Envelope envelope) {
                 if (envelope.error && envelope.error->code() == kSignOutCode) {
                   if (!tokensChangedSince(epoch)) {
                     Login::doLogout();
                     finishRefresh(std::nullopt, false);
                     return;
                   }
                   // The answer concerns tokens that a sign-in or sign-out has
                   // replaced since: it must not close the session held now.
                   finishRefresh(std::nullopt, true);
                   return;
                 }
                 finishRefresh(successStep(modelOutcome<OauthModel>(envelope), epoch), true);
               });
}

bool UACNetManager::tokensChangedSince(std::uint64_t epoch) const {
  std::lock_guard lock(tokenMutex_);
  return tokenEpoch_ != epoch;
}

void UACNetManager::finishRefresh(const std::optional<ErrorModel>& error, bool notify) {
  std::vector<Waiter> waiters;
  {
    std::lock_guard lock(refreshMutex_);
    waiters.swap(refreshWaiters_);
    refreshing_ = false;
  }
  if (!notify) return;  // signed out: the waiting requests end here, unsent
  for (auto& w : waiters) w(error);
}

}  // namespace camclient::cloud
