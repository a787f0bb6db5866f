#pragma once
// The request frame every cloud manager derives from:
// - the body {"meta": {locale, localtz, appVendorCode, appName}, "data": ...};
// - signed requests: getRequestURL_apiString_body_query builds the request
//   with its own headers (bearer token, HMAC-SHA256 signature, languages,
//   encoding, agent token); the unsigned builders give plain URLs;
// - the send rules: a request that is not auth-free waits for a token
//   refresh when the access token has run out (one refresh at a time; every
//   waiting request is then signed anew with the new token), and an answer
//   with error code 1008 signs the session out instead of completing.

#include <optional>
#include <string>
#include <string_view>

#include "Framework/VXNetClient.h"
#include "cloud/OauthModel.h"
#include "cloud/SessionCredentials.h"

namespace camclient::cloud {

// Codes the request frame acts on.
inline constexpr std::int64_t kSignOutCode = 1008;  // any answer with it signs the session out
inline constexpr std::int64_t kGoAheadAfterRefreshCode =
    1009;  // a refresh failing with it lets the waiting request go
// The code callers of the refresh look for: the account was signed in on another device.
inline constexpr std::int64_t kSignedInElsewhereCode = 1011;

class NetManager : public VXNetClient {
 public:
  // Every manager signs with, and refreshes, the one token set it is given.
  explicit NetManager(SessionCredentials& credentials = SessionCredentials::shared())
      : credentials_(credentials) {}

  SessionCredentials& credentials() const { return credentials_; }

  // The access token counts as run out: the stored record's accessExpiresTmp
  // lies before the current second. False without record or stamp.
  bool isAccessTokenExpired() const;
  // The URL is one of the account service's refresh-token, challenge, sign-up
  // or sign-in addresses (character for character, with the current base).
  bool isAuthFreeUrl(std::string_view url) const;

  // A signed POST (GET without a body) of `body` to host + "/" + path.
  NetRequest getRequestURL_apiString_body_query(const std::optional<std::string>& host,
                                                std::string_view path,
                                                const std::optional<nlohmann::json>& body,
                                                const std::optional<QueryMap>& query) const;
  // The same URL and body with unsigned headers; nothing calls it.
  NetRequest getLocalRequestURL_apiString_body_query(const std::optional<std::string>& host,
                                                     std::string_view path,
                                                     const std::optional<nlohmann::json>& body,
                                                     const std::optional<QueryMap>& query) const;

  static std::string agentName();
  static std::string agentToken();
  static nlohmann::json metaParams();
  static nlohmann::json basicParams(const std::optional<nlohmann::json>& data);
  static ErrorModel noSuchDeviceError();
  static std::shared_ptr<OauthModel> userOauth();
  static std::string uacRequestUrl(std::string_view path);
  static std::string sdcRequestUrl(std::string_view path);

  // The send rules of both postRequest forms.
  void postEnvelope(NetRequest request, EnvelopeHandler handler) override;

  // The POST without refresh: only the sign-out rule applies.
  template <model::Model M>
  void postRequestWithoutRefresh(NetRequest request, ModelCompletion<M> completion) {
    sendSigningOutOn1008(std::move(request), modelHandler<M>(std::move(completion)));
  }

  // Writes fresh signed headers for a request that names its signed part.
  void signRequest(NetRequest& request) const;

 protected:
  // Sends; an answer with code 1008 signs the session out and ends there.
  void sendSigningOutOn1008(NetRequest request, EnvelopeHandler handler);

  // Refreshes the tokens, or joins the refresh already in flight.
  void refreshTokens(PlainCompletion completion);

  // The success step of sign-in and refresh: stamps the expiry times and
  // takes the issued tokens. `refreshEpoch`: the token epoch when the refresh
  // started (a refresh applies only if nothing changed since).
  static std::optional<ErrorModel> takeIssuedTokens(SessionCredentials& credentials,
                                                    ModelOutcome<OauthModel> outcome,
                                                    std::optional<std::uint64_t> refreshEpoch);

 private:
  // Sends the refresh of `credentials` (once its flight has been opened) and
  // ends the flight with the answer.
  static void startTokenRefresh(SessionCredentials& credentials);

  SessionCredentials& credentials_;
};

}  // namespace camclient::cloud
