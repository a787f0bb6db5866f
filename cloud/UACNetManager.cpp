/*
 * Runs the password sign-in against the account service in two requests and gives access to the
 * session's tokens. login_password_complete first asks for a challenge; the keys in its answer let
 * postSignin seal the password, and the answer to the sign-in goes through takeIssuedTokens into
 * the session credentials before the caller's completion runs. The token accessors read those same
 * credentials, so a new sign-in shows up in them without further steps. A failed challenge ends
 * the chain with its error, and no sign-in is sent.
 */
#include "cloud/UACNetManager.h"

#include <utility>

#include "cloud/SealedPassword.h"
#include "model/app/AppConstants.h"

namespace camclient::cloud {

UACNetManager& UACNetManager::sharedInstance() {
  static UACNetManager instance;
  return instance;
}

UACNetManager::UACNetManager() = default;

std::string UACNetManager::accessToken() const { return credentials().accessToken(); }

std::string UACNetManager::refreshToken() const { return credentials().refreshToken(); }

UACNetManager::SigningCredentials UACNetManager::signingCredentials() const {
  return credentials().signing();
}

void UACNetManager::useTokensOf(const OauthModel& record) { credentials().useTokensOf(record); }

void UACNetManager::discardTokens() { credentials().discard(); }

void UACNetManager::requestChallenge(std::string_view username, std::string_view action,
                                     ModelCompletion<ChallengeModel> completion) {
  const nlohmann::json data = {
      {"username", username},
      {"action", action},
      {"agentName", agentName()},
      {"agentToken", agentToken()},
      {"vendor", model::kAppVendorCode},
  };
  postRequest<ChallengeModel>(uacRequestUrl("v1/challenge"), basicParams(data),
                              std::move(completion));
}

void UACNetManager::login_password_complete(std::string_view username, std::string_view password,
                                            PlainCompletion completion) {
  // The answer can arrive after the caller's text is gone, so the lambda owns copies of the name
  // and password rather than the views. It is mutable because the completion is moved out of it,
  // to whichever of the two branches runs.
  requestChallenge(username, "signin",
                   [this, username = std::string(username), password = std::string(password),
                    completion = std::move(completion)](std::shared_ptr<ChallengeModel> challenge,
                                                        std::optional<ErrorModel> error) mutable {
                     if (error) {
                       completion(std::move(error));
                       return;
                     }
                     // No error does not mean that there is a challenge: the pointer may still be
                     // null, and postSignin then seals with no keys given.
                     postSignin(username, password, challenge, std::move(completion));
                   });
}

void UACNetManager::postSignin(std::string_view username, std::string_view password,
                               const std::shared_ptr<ChallengeModel>& challenge,
                               PlainCompletion completion) {
  // The raw nonce seals the password and its encoded form travels in the same body, so both must
  // come from this one value; a second makeNonce() for the body would not match the sealed text.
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
                          [this, completion = std::move(completion)](
                              std::shared_ptr<OauthModel> model, std::optional<ErrorModel> error) {
                            // A sign-in answer opens a new session: it replaces whatever
                            // tokens are held, and a refresh still in flight is dropped.
                            completion(takeIssuedTokens(
                                credentials(), {std::move(model), std::move(error)}, std::nullopt));
                          });
}

void UACNetManager::refreshAccessTokenWithComplete(PlainCompletion completion) {
  refreshTokens(std::move(completion));
}

}  // namespace camclient::cloud
