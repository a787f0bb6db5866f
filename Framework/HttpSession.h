#pragma once
// The HTTP session of one cloud client, over the platform's HTTP client:
// sends a NetRequest (its method, URL, body bytes and headers; a JSON body is
// labelled application/json unless the request says otherwise) and hands the
// answer to the callback on the main queue: the body parsed as JSON (any
// value at the top, fragments included) with the HTTP status, or the failure
// (no connection, time-out, a body that is not JSON). Every request ends
// with exactly one call. The platform's client sends POST and HEAD; a request
// of another method fails at once with kUnsupportedMethodCode.

#include <atomic>
#include <chrono>
#include <functional>

#include "Framework/NetRequest.h"
#include "Framework/ResponseEnvelope.h"

namespace camclient::cloud {

// Failure codes of the session's own (transport failures carry the HTTP
// client's code).
inline constexpr std::int64_t kAnswerNotJsonCode = -1016;  // an answer whose body is not JSON
inline constexpr std::int64_t kUnsupportedMethodCode =
    -1002;  // a method the HTTP client cannot send

class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  void send(NetRequest request, std::function<void(HttpAnswer)> onMainQueue);

  // How long a request may take as a whole before it fails (30 s at first).
  void setTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds timeout() const;

 private:
  std::atomic<std::chrono::milliseconds::rep> timeoutMs_{30000};
};

}  // namespace camclient::cloud
