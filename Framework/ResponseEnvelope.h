#pragma once
// The response envelope of the cloud: {"status": "ok", "result": ...} or an
// error object with "code" and "message". One rule turns every answer (or
// transport failure) into a model, a list of models, an ErrorModel, or
// neither.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Framework/ErrorModel.h"
#include "model/ResultModel.h"

namespace camclient::cloud {

// A request that got no usable answer: no connection, a time-out, a body that
// is not JSON. The code and text are the HTTP client's.
struct HttpFailure {
  std::int64_t code = 0;
  std::string description;
};

// One answer as the HTTP client hands it over.
struct HttpAnswer {
  std::optional<long> status;                      // when an HTTP response arrived
  std::variant<HttpFailure, nlohmann::json> body;  // parsed JSON (any value) or the failure
};

// What the envelope rule makes of an answer, before the result is mapped.
struct Envelope {
  std::optional<ErrorModel> error;       // a failure or an error answer
  std::optional<nlohmann::json> result;  // an "ok" answer's "result" member, when present

  static Envelope from(const HttpAnswer& answer);
};

template <model::Model M>
struct ModelOutcome {
  std::shared_ptr<M> model;
  std::optional<ErrorModel> error;
};

template <model::Model M>
struct ListOutcome {
  std::optional<std::vector<std::shared_ptr<M>>> list;
  std::optional<ErrorModel> error;
};

// The error an error object describes: "code" when it is an integer, "message"
// when it is a text, with the defaults of ErrorModel.
ErrorModel errorFromObject(const nlohmann::json& object);

// The error given when an "ok" answer's result cannot be turned into the
// model asked for. (The caller always hears of its request: an unmappable
// result completes with this error rather than not at all.)
ErrorModel unmappableResultError();

// Model form: an object result becomes the model; a missing result or one of
// another kind gives neither model nor error.
template <model::Model M>
ModelOutcome<M> modelOutcome(const Envelope& envelope) {
  if (envelope.error) return {nullptr, envelope.error};
  if (!envelope.result || !envelope.result->is_object()) return {nullptr, std::nullopt};
  auto decoded = model::decodeModel<M>(*envelope.result);
  if (!decoded) return {nullptr, unmappableResultError()};
  return {std::move(decoded), std::nullopt};
}

// List form: an array result becomes the list; an element that is no model
// (not an object) makes the whole answer unusable.
template <model::Model M>
ListOutcome<M> listOutcome(const Envelope& envelope) {
  if (envelope.error) return {std::nullopt, envelope.error};
  if (!envelope.result || !envelope.result->is_array()) return {std::nullopt, std::nullopt};
  auto decoded = model::decodeModelList<M>(*envelope.result);
  if (!decoded) return {std::nullopt, std::nullopt};
  for (const auto& entry : *decoded) {
    if (!entry) return {std::nullopt, unmappableResultError()};
  }
  return {std::move(decoded), std::nullopt};
}

}  // namespace camclient::cloud
