// HTTP(S) requests with JSON bodies over libcurl: POST and HEAD.
//
// One worker thread per client runs every transfer (libcurl's multi
// interface); each request's completion runs exactly once, on the main queue
// or on the queue given with the request. Server certificates are always
// checked against the system's authorities, plus one extra authority file
// when set (the tests trust a local server that way). Compressed answers
// (gzip and the other encodings libcurl supports) arrive decoded. The HTTP
// status decides nothing here: any answer is a response; only a transport
// failure sets `error`. A POST goes out at most once: when a reused
// connection closes without answering it, the request fails (HttpError::Other)
// rather than being sent again, since the server may have acted on it.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch.h"

namespace platform {

struct HttpHeader {
  std::string name;
  std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

// The value of the first header of that name, compared without regard to case.
std::optional<std::string_view> findHeader(const HttpHeaders& headers, std::string_view name);

enum class HttpMethod { Post, Head };

struct HttpRequest {
  HttpMethod method = HttpMethod::Post;
  std::string url;  // http:// or https:// only
  HttpHeaders headers;
  // Sent as it is. A POST without a Content-Type header gets
  // "Content-Type: application/json".
  std::string body;
  std::chrono::milliseconds timeout{30000};  // for the whole exchange
};

enum class HttpError {
  None,
  Timeout,         // no complete answer within the request's timeout
  CannotConnect,   // name not resolved, connection refused or unreachable
  Tls,             // handshake failed, certificate not trusted or not for this host
  TooLarge,        // the answer's body exceeded the client's limit
  InvalidRequest,  // not sent: bad URL or scheme, or a header with a line break
  Cancelled,       // the client shut down first
  Other,           // any other transport failure (connection lost, bad answer, ...)
};

struct HttpResponse {
  HttpError error = HttpError::None;
  std::string errorText;  // a readable description; empty when error is None
  int transportCode = 0;  // libcurl's result code; 0 when error is None
  int status = 0;         // HTTP status of the answer; 0 when there was none
  HttpHeaders headers;    // of the (last) answer
  std::string body;       // raw bytes of the answer's body, decoded from its content encoding

  bool ok() const { return error == HttpError::None; }
  std::optional<std::string_view> header(std::string_view name) const {
    return findHeader(headers, name);
  }
};

std::string_view httpErrorName(HttpError error);

class HttpClient {
 public:
  using Completion = std::function<void(HttpResponse)>;

  static constexpr std::size_t kDefaultMaxResponseBytes = 64 * 1024 * 1024;

  // The client the application shares; made on first use.
  static HttpClient& shared();

  HttpClient();
  // Requests not yet finished complete with HttpError::Cancelled.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts the request and returns at once. `completion` runs on `queue`
  // (the main queue when none is given), which it keeps alive until then.
  void send(HttpRequest request, Completion completion,
            std::shared_ptr<DispatchQueue> queue = nullptr);

  // A PEM file of certificate authorities trusted besides the system's; an
  // empty path trusts the system's alone. A file that cannot be loaded makes
  // the HTTPS requests fail (HttpError::Tls, naming the file): trust never
  // widens by accident.
  // Applies to connections opened after the call.
  void setExtraCaFile(std::filesystem::path file);
  std::filesystem::path extraCaFile() const;

  // Answers with a larger body fail with HttpError::TooLarge.
  void setMaxResponseBytes(std::size_t bytes);

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace platform
