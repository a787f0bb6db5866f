/*
 * Builds JSON requests with the instance's headers, sends them through one HttpSession and hands
 * each answer on as an Envelope. The POST forms for a model or a plain completion meet in the
 * virtual postEnvelope, which a derived client can override. getRequest and postArrayRequest call
 * sendEnvelope directly and so bypass such an override. Only the default header map is guarded by
 * a mutex; each request gets its own copy.
 */
#include "Framework/VXNetClient.h"

#include "Framework/DebugLog.h"
#include "Framework/HttpSession.h"
#include "model/helpers/Timestamps.h"

namespace camclient::cloud {

VXNetClient::VXNetClient()
    : afManager_(std::make_shared<HttpSession>()),
      httpHeaders_{{"Accept-Language", "en-US;q=1.0"}} {}

VXNetClient::~VXNetClient() = default;

HeaderMap VXNetClient::httpHeaders() const {
  // Returns a copy made under the lock, so a caller can read it while another thread replaces the
  // map.
  std::lock_guard lock(headersMutex_);
  return httpHeaders_;
}

void VXNetClient::setHttpHeaders(HeaderMap headers) {
  std::lock_guard lock(headersMutex_);
  httpHeaders_ = std::move(headers);
}

NetRequest VXNetClient::makeRequest(std::string method, std::string url,
                                    const std::optional<nlohmann::json>& parameters) const {
  NetRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  // Without parameters the body stays absent, unlike NetClient's POST, which sends empty text.
  if (parameters) request.body = serializeBody(*parameters);
  request.headers = httpHeaders();
  return request;
}

void VXNetClient::getRequest(std::string url, const std::optional<nlohmann::json>& parameters,
                             PlainCompletion completion) {
  // Runs through the model form and drops the model. A missing result leaves the error empty,
  // which the completion reads as success, but an object that cannot be decoded as ResultModel is
  // still reported as an error.
  getRequest<model::ResultModel>(
      std::move(url), parameters,
      [completion = std::move(completion)](auto, std::optional<ErrorModel> error) {
        completion(std::move(error));
      });
}

void VXNetClient::postRequest(std::string url, const std::optional<nlohmann::json>& parameters,
                              PlainCompletion completion) {
  postRequest(makeRequest("POST", std::move(url), parameters), std::move(completion));
}

void VXNetClient::postRequest(NetRequest request, PlainCompletion completion) {
  // The explicit template argument selects the model overload; it leads to postEnvelope, so a
  // derived client's rules cover plain completions too.
  postRequest<model::ResultModel>(std::move(request), [completion = std::move(completion)](
                                                          auto, std::optional<ErrorModel> error) {
    completion(std::move(error));
  });
}

void VXNetClient::postEnvelope(NetRequest request, EnvelopeHandler handler) {
  // Leaves logStatus at its default of true, while getRequest and postArrayRequest pass false.
  sendEnvelope(std::move(request), std::move(handler));
}

void VXNetClient::sendEnvelope(NetRequest request, EnvelopeHandler handler, bool logStatus) {
  // Built before the request is moved into the session, since the callback needs the method and
  // URL afterwards.
  std::string line = request.method + " " + request.url;
  afManager_->send(std::move(request), [line = std::move(line), logStatus,
                                        handler = std::move(handler)](HttpAnswer answer) {
    // The status is absent when no HTTP response arrived, so a lost connection logs only the
    // failure line.
    if (logStatus && answer.status)
      CAMCLIENT_DEBUG_LOG("HTTP status " + std::to_string(*answer.status));
    if (const auto* failure = std::get_if<HttpFailure>(&answer.body)) {
      CAMCLIENT_DEBUG_LOG(line + " failed: " + std::to_string(failure->code) + " \"" +
                          failure->description + "\"");
    } else {
      CAMCLIENT_DEBUG_LOG(line);
    }
    // Logging comes first, so the entry is written even if the handler goes on to start further
    // requests.
    handler(Envelope::from(answer));
  });
}

std::string VXNetClient::millisecondsText(double seconds) {
  return model::makeMillisecondsTimestamp(model::Date{seconds});
}

}  // namespace camclient::cloud
