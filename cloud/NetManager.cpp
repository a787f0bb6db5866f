#include "cloud/NetManager.h"

#include <ctime>

#include "cloud/ClientEnvironment.h"
#include "cloud/Login.h"
#include "cloud/NetAPI.h"
#include "cloud/RequestSigning.h"
#include "model/app/AppConstants.h"
#include "model/helpers/Date.h"
#include "model/helpers/Timestamps.h"
#include "platform/MacUUID.h"

namespace camclient::cloud {
namespace {

// The URL of a request: host (or "") + "/" + path, with the query when one is
// given; the empty text when the result cannot be a URL.
std::string requestUrl(const std::optional<std::string>& host, std::string_view path,
                       const std::optional<QueryMap>& query) {
  std::string url = host.value_or("");
  url.push_back('/');
  url.append(path);
  if (query && !query->empty()) url += "?" + urlQuery(*query);
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f) return {};
  }
  return url;
}

// POST with a body, GET without one; the URL as above; no headers yet.
NetRequest unsignedRequest(const std::optional<std::string>& host, std::string_view path,
                           const std::optional<nlohmann::json>& body,
                           const std::optional<QueryMap>& query) {
  NetRequest request;
  request.method = body ? "POST" : "GET";
  request.url = requestUrl(host, path, query);
  if (body) request.body = serializeBody(*body);
  return request;
}

// The client the token refresh goes out through: it lives as long as the
// program, so a refresh in flight never outlives the client that sent it.
NetManager& refreshClient() {
  static NetManager client;
  return client;
}

}  // namespace

bool NetManager::isAccessTokenExpired() const { return credentials_.isAccessTokenExpired(); }

bool NetManager::isAuthFreeUrl(std::string_view url) const {
  for (const char* path : {"v1/refresh-token", "v1/challenge", "v1/signup", "v1/signin"}) {
    if (url == uacRequestUrl(path)) return true;
  }
  return false;
}

void NetManager::signRequest(NetRequest& request) const {
  if (!request.signature) return;
  const auto& target = *request.signature;
  const std::string canonical =
      canonicalRequest(target.path, request.body, target.query ? &*target.query : nullptr);
  const std::string stamp = model::makeMillisecondsTimestamp(model::Date::now());
  const auto credentials = credentials_.signing();
  const std::string signature =
      requestSignature(credentials.signToken, stringToSign(stamp, canonical));
  request.headers = {
      {"Authorization", "Bearer " + credentials.accessToken},
      {"X-UAC-Signature", signatureHeaderValue(stamp, signature)},
      {"Accept-Language", acceptLanguageValue(preferredLanguages())},
      {"Accept-Encoding", "gzip"},
      {"x-agent-token", agentToken()},
  };
}

NetRequest NetManager::getRequestURL_apiString_body_query(
    const std::optional<std::string>& host, std::string_view path,
    const std::optional<nlohmann::json>& body, const std::optional<QueryMap>& query) const {
  NetRequest request = unsignedRequest(host, path, body, query);
  request.signature = NetRequest::SignedPart{std::string(path), query};
  signRequest(request);
  return request;
}

NetRequest NetManager::getLocalRequestURL_apiString_body_query(
    const std::optional<std::string>& host, std::string_view path,
    const std::optional<nlohmann::json>& body, const std::optional<QueryMap>& query) const {
  NetRequest request = unsignedRequest(host, path, body, query);
  request.headers = {{"Accept-Language", "en-US;q=1.0"}, {"Accept-Encoding", "gzip"}};
  return request;
}

std::string NetManager::agentName() { return computerName(); }

std::string NetManager::agentToken() { return platform::MacUUID::uuidForDevice(); }

nlohmann::json NetManager::metaParams() {
  return {
      {"locale", localeLanguageCode()},
      {"localtz", timeZoneOffsetMinutes(std::time(nullptr))},
      {"appVendorCode", model::kAppVendorCode},
      {"appName", model::kAppName},
  };
}

nlohmann::json NetManager::basicParams(const std::optional<nlohmann::json>& data) {
  return {{"meta", metaParams()}, {"data", data.value_or(nlohmann::json::object())}};
}

ErrorModel NetManager::noSuchDeviceError() {
  return ErrorModel(kNoErrorCode, std::string("camera info error"));
}

std::shared_ptr<OauthModel> NetManager::userOauth() { return Login::userOauth(); }

std::string NetManager::uacRequestUrl(std::string_view path) {
  return NetAPI::sharedInstance().uacUrl() + "/" + std::string(path);
}

std::string NetManager::sdcRequestUrl(std::string_view path) {
  return NetAPI::sharedInstance().sdcUrl() + "/" + std::string(path);
}

void NetManager::sendSigningOutOn1008(NetRequest request, EnvelopeHandler handler) {
  sendEnvelope(std::move(request), [handler = std::move(handler)](Envelope envelope) {
    if (envelope.error && envelope.error->code() == kSignOutCode) {
      Login::doLogout();
      return;
    }
    handler(std::move(envelope));
  });
}

void NetManager::postEnvelope(NetRequest request, EnvelopeHandler handler) {
  if (isAuthFreeUrl(request.url)) {
    sendSigningOutOn1008(std::move(request), std::move(handler));
    return;
  }
  auto& credentials = credentials_;
  credentials.whenAccessTokenUsable(
      [this, request = std::move(request), handler = std::move(handler)](
          std::optional<ErrorModel> refreshError, bool waited) mutable {
        if (refreshError && refreshError->code() != kGoAheadAfterRefreshCode) {
          // The refresh failed: the request is not sent and gets that error.
          handler(Envelope{std::move(refreshError), std::nullopt});
          return;
        }
        // A request that waited goes out with the tokens of now, not those of
        // the moment it was built.
        if (waited) signRequest(request);
        sendSigningOutOn1008(std::move(request), std::move(handler));
      },
      [&credentials] { startTokenRefresh(credentials); });
}

void NetManager::refreshTokens(PlainCompletion completion) {
  auto& credentials = credentials_;
  credentials.joinRefresh(std::move(completion),
                          [&credentials] { startTokenRefresh(credentials); });
}

std::optional<ErrorModel> NetManager::takeIssuedTokens(SessionCredentials& credentials,
                                                       ModelOutcome<OauthModel> outcome,
                                                       std::optional<std::uint64_t> refreshEpoch) {
  if (outcome.error) return outcome.error;
  if (outcome.model) {
    outcome.model->setExpiresTime();
    credentials.applyIssued(*outcome.model, refreshEpoch);
  }
  return std::nullopt;
}

void NetManager::startTokenRefresh(SessionCredentials& credentials) {
  const auto tokens = credentials.snapshot();
  const nlohmann::json data = {
      {"osName", "ios"},
      {"agentName", agentName()},
      {"agentToken", agentToken()},
      {"refreshToken", tokens.refreshToken},
      {"accessToken", tokens.accessToken},
  };
  // Sent past the request frame's rules (the path is auth-free) so that the
  // refresh sees a 1008 answer itself and can release the waiting requests.
  auto& client = refreshClient();
  client.sendEnvelope(
      client.makeRequest("POST", uacRequestUrl("v1/refresh-token"), basicParams(data)),
      [&credentials, epoch = tokens.epoch](Envelope envelope) {
        if (envelope.error && envelope.error->code() == kSignOutCode) {
          if (!credentials.changedSince(epoch)) {
            Login::doLogout();
            credentials.endRefresh();  // signed out: the waiting requests end here, unsent
            return;
          }
          // The answer concerns tokens that a sign-in or sign-out has
          // replaced since: it must not close the session held now.
          for (auto& waiter : credentials.endRefresh()) waiter(std::nullopt);
          return;
        }
        const auto error = takeIssuedTokens(credentials, modelOutcome<OauthModel>(envelope), epoch);
        for (auto& waiter : credentials.endRefresh()) waiter(error);
      });
}

}  // namespace camclient::cloud
