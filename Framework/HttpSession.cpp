/*
 * Turns a NetRequest into a request of the platform's HTTP client, and the response into an
 * HttpAnswer. send picks the method and copies over URL, body, headers and timeout; answerOf
 * converts what comes back before the callback sees it. The timeout is atomic, so one thread can
 * change it while another sends.
 */
#include "Framework/HttpSession.h"

#include "platform/dispatch.h"
#include "platform/http.h"

namespace camclient::cloud {
namespace {

HttpAnswer answerOf(const platform::HttpResponse& response) {
  // A status of 0 means that no HTTP response arrived and becomes an empty optional.
  const std::optional<long> status =
      response.status ? std::optional<long>(response.status) : std::nullopt;
  // Checked before parsing, so a failed response keeps its transport code and its body is not read
  // as JSON.
  if (!response.ok()) {
    return {status, HttpFailure{response.transportCode, response.errorText}};
  }
  // With exceptions off, malformed text yields a discarded value. An empty body is malformed too
  // and ends as kAnswerNotJsonCode.
  auto json = nlohmann::json::parse(response.body, nullptr, false);
  if (json.is_discarded()) {
    return {status,
            HttpFailure{kAnswerNotJsonCode, "the server's answer (HTTP status " +
                                                std::to_string(response.status) + ") is not JSON"}};
  }
  return {status, std::move(json)};
}

}  // namespace

HttpSession::HttpSession() = default;
HttpSession::~HttpSession() = default;

void HttpSession::setTimeout(std::chrono::milliseconds timeout) { timeoutMs_ = timeout.count(); }

std::chrono::milliseconds HttpSession::timeout() const {
  return std::chrono::milliseconds(timeoutMs_.load());
}

void HttpSession::send(NetRequest request, std::function<void(HttpAnswer)> onMainQueue) {
  platform::HttpRequest out;
  if (request.method == "POST") {
    out.method = platform::HttpMethod::Post;
  } else if (request.method == "HEAD") {
    out.method = platform::HttpMethod::Head;
  } else {
    // Queued rather than called directly, so the callback does not run inside the caller's own
    // call to send.
    platform::mainQueue().async([method = request.method, onMainQueue = std::move(onMainQueue)] {
      onMainQueue(
          {std::nullopt, HttpFailure{kUnsupportedMethodCode,
                                     "the HTTP client cannot send " + method + " requests"}});
    });
    return;
  }
  out.url = std::move(request.url);
  out.body = request.body.value_or("");
  for (auto& [name, value] : request.headers) out.headers.push_back({name, value});
  // Read once per request: a later setTimeout does not affect one already handed over.
  out.timeout = timeout();
  platform::HttpClient::shared().send(
      std::move(out), [onMainQueue = std::move(onMainQueue)](platform::HttpResponse response) {
        onMainQueue(answerOf(response));
      });
}

}  // namespace camclient::cloud
