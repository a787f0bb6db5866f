#pragma once
// The older HTTP client: parameters URL-encoded (in the query of a GET, as a
// form body of a POST), no extra headers, and the raw "result" value of an
// answer handed back instead of a model. Its envelope reads the error from a
// nested "error" object, and an answer it does not recognise counts as success
// carrying the whole value. Nothing in the application uses it.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "Framework/ErrorModel.h"
#include "Framework/ResponseEnvelope.h"

namespace camclient::cloud {

class HttpSession;

// success: any JSON value or none; failure: the error.
struct RequestResult {
  std::variant<std::optional<nlohmann::json>, ErrorModel> value;

  bool isSuccess() const { return value.index() == 0; }
  const std::optional<nlohmann::json>* success() const { return std::get_if<0>(&value); }
  const ErrorModel* failure() const { return std::get_if<1>(&value); }
};

class NetClient {
 public:
  using Completion = std::function<void(RequestResult)>;

  NetClient();
  ~NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  const std::shared_ptr<HttpSession>& afManager() const { return afManager_; }

  void getRequest(const std::string& url, const std::optional<nlohmann::json>& parameters,
                  Completion completion);
  void postRequest(const std::string& url, const std::optional<nlohmann::json>& parameters,
                   Completion completion);

  static RequestResult handle(const HttpAnswer& answer);
  // Form encoding of a parameter object: keys sorted, nested objects as
  // key[sub]=..., arrays as key[]=..., every key and value percent-encoded.
  static std::string formEncode(const nlohmann::json& parameters);

 private:
  void send(std::string method, std::string url, std::optional<std::string> body,
            Completion completion);

  const std::shared_ptr<HttpSession> afManager_;
};

}  // namespace camclient::cloud
