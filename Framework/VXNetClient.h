#pragma once
// The HTTP layer every cloud client derives from: one HTTP session and one
// map of default headers per instance; requests with JSON bodies; the answer
// turned into a model, a list of models or an ErrorModel through the
// response envelope. Completions run once, on the main queue.
//
// Each request carries the headers computed for it (NetRequest::headers). The
// instance's map `httpHeaders` is what a request built here from a plain URL
// starts with ({"Accept-Language": "en-US;q=1.0"}); signing never writes into
// it, so no request inherits another request's bearer token or signature.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Framework/NetRequest.h"
#include "Framework/ResponseEnvelope.h"

namespace camclient::cloud {

class HttpSession;

using PlainCompletion = std::function<void(std::optional<ErrorModel>)>;
template <model::Model M>
using ModelCompletion = std::function<void(std::shared_ptr<M>, std::optional<ErrorModel>)>;
template <model::Model M>
using ListCompletion =
    std::function<void(std::optional<std::vector<std::shared_ptr<M>>>, std::optional<ErrorModel>)>;
using EnvelopeHandler = std::function<void(Envelope)>;

class VXNetClient {
 public:
  VXNetClient();
  virtual ~VXNetClient();
  VXNetClient(const VXNetClient&) = delete;
  VXNetClient& operator=(const VXNetClient&) = delete;

  // The session every request of this instance goes through.
  const std::shared_ptr<HttpSession>& afManager() const { return afManager_; }

  HeaderMap httpHeaders() const;
  void setHttpHeaders(HeaderMap headers);

  // A request to a plain URL: the parameters (or none) as the JSON body, the
  // instance's current header map.
  NetRequest makeRequest(std::string method, std::string url,
                         const std::optional<nlohmann::json>& parameters) const;

  template <model::Model M>
  void getRequest(std::string url, const std::optional<nlohmann::json>& parameters,
                  ModelCompletion<M> completion) {
    sendEnvelope(makeRequest("GET", std::move(url), parameters),
                 modelHandler<M>(std::move(completion)),
                 /*logStatus=*/false);
  }
  void getRequest(std::string url, const std::optional<nlohmann::json>& parameters,
                  PlainCompletion completion);

  template <model::Model M>
  void postRequest(std::string url, const std::optional<nlohmann::json>& parameters,
                   ModelCompletion<M> completion) {
    postRequest<M>(makeRequest("POST", std::move(url), parameters), std::move(completion));
  }
  void postRequest(std::string url, const std::optional<nlohmann::json>& parameters,
                   PlainCompletion completion);

  template <model::Model M>
  void postRequest(NetRequest request, ModelCompletion<M> completion) {
    postEnvelope(std::move(request), modelHandler<M>(std::move(completion)));
  }
  void postRequest(NetRequest request, PlainCompletion completion);

  template <model::Model M>
  void postArrayRequest(std::string url, const std::optional<nlohmann::json>& parameters,
                        ListCompletion<M> completion) {
    sendEnvelope(
        makeRequest("POST", std::move(url), parameters),
        [completion = std::move(completion)](Envelope envelope) {
          auto outcome = listOutcome<M>(envelope);
          completion(std::move(outcome.list), std::move(outcome.error));
        },
        /*logStatus=*/false);
  }

  // Where both postRequest forms end: the request frame of a derived client
  // adds its rules here. This one sends the request as it is.
  virtual void postEnvelope(NetRequest request, EnvelopeHandler handler);

  // Seconds as the decimal text of their milliseconds, rounded.
  static std::string millisecondsText(double seconds);

 protected:
  // Sends the request and hands the envelope of its answer to `handler` on
  // the main queue; a request always ends there (a time-out is a failure).
  // Each answer is written to the debug log by method and URL (and, for the
  // model and plain POSTs, `logStatus`, its HTTP status); never a body.
  void sendEnvelope(NetRequest request, EnvelopeHandler handler, bool logStatus = true);

  template <model::Model M>
  static EnvelopeHandler modelHandler(ModelCompletion<M> completion) {
    return [completion = std::move(completion)](Envelope envelope) {
      auto outcome = modelOutcome<M>(envelope);
      completion(std::move(outcome.model), std::move(outcome.error));
    };
  }

 private:
  const std::shared_ptr<HttpSession> afManager_;
  mutable std::mutex headersMutex_;
  HeaderMap httpHeaders_;
};

}  // namespace camclient::cloud
