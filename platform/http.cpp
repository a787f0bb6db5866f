#include "platform/http.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {
namespace {

void ensureCurl() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
}

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A header that would split into two lines, or has no proper name, could
// smuggle a second header or request: such a request is not sent.
bool headerIsSafe(const HttpHeader& header) {
  if (header.name.empty()) return false;
  for (char c : header.name) {
    if (c <= ' ' || c == ':' || c == 0x7f) return false;
  }
  return std::none_of(header.value.begin(), header.value.end(),
                      [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

HttpError classify(CURLcode code, bool tooLarge) {
  switch (code) {
    case CURLE_OK:
      return HttpError::None;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpError::CannotConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
      return HttpError::Tls;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpError::TooLarge;
    case CURLE_WRITE_ERROR:
      return tooLarge ? HttpError::TooLarge : HttpError::Other;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpError::InvalidRequest;
    default:
      return HttpError::Other;
  }
}

}  // namespace

std::optional<std::string_view> findHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (equalsIgnoringCase(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

std::string_view httpErrorName(HttpError error) {
  switch (error) {
    case HttpError::None:
      return "none";
    case HttpError::Timeout:
      return "timeout";
    case HttpError::CannotConnect:
      return "cannot connect";
    case HttpError::Tls:
      return "TLS failure";
    case HttpError::TooLarge:
      return "answer too large";
    case HttpError::InvalidRequest:
      return "invalid request";
    case HttpError::Cancelled:
      return "cancelled";
    case HttpError::Other:
      return "transport failure";
  }
  return "?";
}

namespace {

struct Transfer {
  HttpRequest request;
  HttpClient::Completion completion;
  std::shared_ptr<DispatchQueue> queue;
  std::filesystem::path caFile;
  std::size_t maxBytes = HttpClient::kDefaultMaxResponseBytes;

  HttpResponse response;
  std::unique_ptr<CURL, EasyCleanup> easy;
  std::unique_ptr<curl_slist, ListFree> headers;
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};
  bool tooLarge = false;
  bool caFileUnreadable = false;
  int attempts = 0;  // times the request was about to go out on a connection
  bool resendRefused = false;

  void fail(HttpError error, std::string text, int code = 0) {
    response.error = error;
    response.errorText = std::move(text);
    response.transportCode = code;
  }

  // Hands the response to the completion, on its queue; exactly once.
  void complete() {
    if (!completion) return;
    auto target = queue ? std::move(queue) : mainQueue().shared_from_this();
    target->async([completion = std::move(completion), response = std::move(response)]() mutable {
      completion(std::move(response));
    });
    completion = nullptr;
  }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  std::string& body = transfer->response.body;
  if (body.size() + length > transfer->maxBytes) {
    transfer->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  // Grow by doubling, but never past the limit: an answer just under it
  // must not hold twice the limit in memory. (reserve() on a full string
  // would double anyway, so the last step copies into an exact-size one.)
  if (const std::size_t needed = body.size() + length;
      needed > body.capacity() && body.capacity() * 2 > transfer->maxBytes) {
    std::string grown;
    grown.reserve(transfer->maxBytes);
    grown.append(body);
    body.swap(grown);
  }
  body.append(data, length);
  return length;
}

// Runs each time the request is about to be sent on a connection. libcurl
// sends a request again on a fresh connection when a reused one closes
// without any answer; the server may have acted on the first copy already
// (a sealed body repeats its nonce, a camera moves twice), so a POST goes
// out at most once and that case fails for the caller to decide.
int beforeSending(void* user, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(user);
  if (++transfer->attempts > 1 && transfer->request.method == HttpMethod::Post) {
    transfer->resendRefused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    transfer->response.headers.clear();  // a new answer (after 1xx): keep the last one's
  } else if (const auto colon = line.find(':');
             colon != std::string_view::npos && colon > 0 && line[0] != ' ' && line[0] != '\t') {
    transfer->response.headers.push_back(
        {std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1)))});
  }
  return length;
}

CURLcode addExtraAuthorities(CURL*, void* context, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
  if (!store || X509_STORE_load_file(store, transfer->caFile.c_str()) != 1) {
    transfer->caFileUnreadable = true;
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

// Shorter than the idle time-out of common servers (5 s and more; the
// simulated cloud's is 2 s), so that a reused connection is not one the
// server is closing at that moment.
constexpr long kMaxIdleSecondsForReuse = 1;

// Sets up the easy handle; false (with the response's error set) when the
// request cannot be sent as asked.
bool prepare(Transfer& t) {
  for (const auto& header : t.request.headers) {
    if (!headerIsSafe(header)) {
      t.fail(HttpError::InvalidRequest, "a request header has an empty or unsafe name or value");
      return false;
    }
  }
  t.easy.reset(curl_easy_init());
  if (!t.easy) {
    t.fail(HttpError::Other, "cannot make a transfer handle");
    return false;
  }
  CURL* e = t.easy.get();
  const bool post = t.request.method == HttpMethod::Post;

  curl_slist* list = nullptr;
  auto append = [&](const std::string& line) { list = curl_slist_append(list, line.c_str()); };
  for (const auto& header : t.request.headers) {
    // "Name;" is libcurl's way to send a header with an empty value.
    append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  if (post && !findHeader(t.request.headers, "Content-Type")) {
    append("Content-Type: application/json");
  }
  if (!findHeader(t.request.headers, "Expect")) append("Expect:");  // no 100-continue round trip
  t.headers.reset(list);

  const long timeoutMs = std::max<long>(1, static_cast<long>(t.request.timeout.count()));
  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(e, option, value) == CURLE_OK;
  };
  set(CURLOPT_URL, t.request.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, t.errorBuffer.data());
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // A store of authorities cached across connections could keep an extra
  // authority after it was unset; load the store for each connection.
  set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
  set(CURLOPT_TIMEOUT_MS, timeoutMs);
  set(CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  set(CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBytes));
  set(CURLOPT_HTTPHEADER, t.headers.get());
  set(CURLOPT_WRITEFUNCTION, &onBody);
  set(CURLOPT_WRITEDATA, &t);
  set(CURLOPT_HEADERFUNCTION, &onHeader);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_PRIVATE, &t);
  set(CURLOPT_PREREQFUNCTION, &beforeSending);
  set(CURLOPT_PREREQDATA, &t);
  // Servers close idle connections after a few seconds; reusing one just as
  // it closes loses the request (it is not sent twice, see beforeSending).
  // Only connections idle for less than this are reused, unless the server
  // announced its own idle time-out (Worker::avoidConnectionsTheServerClosed).
  set(CURLOPT_MAXAGE_CONN, kMaxIdleSecondsForReuse);
  if (post) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDS, t.request.body.data());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
  } else {
    set(CURLOPT_NOBODY, 1L);
  }
  if (!ok) {
    t.fail(HttpError::Other, "the transfer could not be set up");
    return false;
  }
  if (!t.caFile.empty()) {
    // Only the OpenSSL build of libcurl offers this; without it the extra
    // authority cannot be honoured, and the request fails instead.
    if (curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &addExtraAuthorities) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t) != CURLE_OK) {
      t.fail(HttpError::Tls, "this libcurl cannot trust an extra certificate authority");
      return false;
    }
  }
  return true;
}

void finish(Transfer& t, CURLcode code) {
  long status = 0;
  curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  t.response.status = static_cast<int>(status);
  const HttpError error = classify(code, t.tooLarge);
  if (error == HttpError::None) return;
  std::string text =
      t.errorBuffer[0] ? std::string(t.errorBuffer.data()) : std::string(curl_easy_strerror(code));
  if (error == HttpError::TooLarge) {
    text = "the answer is larger than the client accepts";
    t.response.body = std::string();  // release the part that was read
  }
  if (t.caFileUnreadable) {
    text = "the extra CA file " + t.caFile.string() + " could not be read as PEM certificates";
  }
  if (t.resendRefused) {
    text =
        "the server closed the connection without answering; the request may have reached it "
        "and was not sent again";
  }
  t.fail(error, std::move(text), static_cast<int>(code));
}

// "scheme://host:port" of a URL, the key under which connections are kept;
// empty when the URL does not parse.
std::string originOf(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  std::string origin;
  for (const auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    const CURLUcode code = curl_url_get(parsed.get(), part, &text, CURLU_DEFAULT_PORT);
    if (code != CURLUE_OK || !text) return {};
    origin += text;
    origin += part == CURLUPART_SCHEME ? "://" : part == CURLUPART_HOST ? ":" : "";
    curl_free(text);
  }
  return origin;
}

// The idle time (seconds) after which the server said it closes a kept-alive
// connection ("Keep-Alive: timeout=N"); none when the answer did not say.
std::optional<long> keepAliveTimeout(const HttpResponse& response) {
  const auto value = response.header("Keep-Alive");
  if (!value) return std::nullopt;
  const auto at = value->find("timeout=");
  if (at == std::string_view::npos) return std::nullopt;
  long seconds = 0;
  const char* first = value->data() + at + 8;
  const auto [end, ec] = std::from_chars(first, value->data() + value->size(), seconds);
  if (ec != std::errc() || end == first || seconds < 0) return std::nullopt;
  return seconds;
}

}  // namespace

// As many parallel connections to one host as a browser keeps.
constexpr long kMaxConnectionsPerHost = 6;

struct HttpClient::Worker {
  Worker() {
    ensureCurl();
    multi = curl_multi_init();
    // Requests to one host beyond this wait for a free connection and reuse
    // it, instead of each opening (and verifying) a connection of its own.
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerHost);
    thread = std::thread([this] { run(); });
  }

  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      curl_multi_wakeup(multi);
    }
    thread.join();
    curl_multi_cleanup(multi);
  }

  void submit(std::unique_ptr<Transfer> transfer) {
    std::unique_lock lock(mutex);
    if (stopping) {
      lock.unlock();
      transfer->fail(HttpError::Cancelled, "the HTTP client has shut down");
      transfer->complete();
      return;
    }
    transfer->caFile = caFile;
    transfer->maxBytes = maxBytes;
    incoming.push_back(std::move(transfer));
    curl_multi_wakeup(multi);
  }

  void run() {
    pthread_setname_np(pthread_self(), "http");
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> arrived;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        arrived.swap(incoming);
      }
      for (auto& transfer : arrived) start(std::move(transfer));
      int active = 0;
      curl_multi_perform(multi, &active);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        auto it = running.find(easy);
        curl_multi_remove_handle(multi, easy);
        if (it == running.end()) continue;
        auto transfer = std::move(it->second);
        running.erase(it);
        finish(*transfer, code);
        rememberKeepAlive(*transfer);
        transfer->complete();
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Shutting down: whatever has not finished is cancelled.
    std::vector<std::unique_ptr<Transfer>> left;
    {
      std::lock_guard lock(mutex);
      left.swap(incoming);
    }
    for (auto& [easy, transfer] : running) {
      curl_multi_remove_handle(multi, easy);
      left.push_back(std::move(transfer));
    }
    running.clear();
    for (auto& transfer : left) {
      transfer->fail(HttpError::Cancelled, "the HTTP client shut down before the answer came");
      transfer->complete();
    }
  }

  void start(std::unique_ptr<Transfer> transfer) {
    if (!prepare(*transfer)) {
      transfer->complete();
      return;
    }
    CURL* easy = transfer->easy.get();
    avoidConnectionsTheServerClosed(*transfer);
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      transfer->fail(HttpError::Other, "the transfer could not be started");
      transfer->complete();
      return;
    }
    running.emplace(easy, std::move(transfer));
  }

  // A POST is never sent twice, so a kept-alive connection must not be
  // reused once the server may have closed it: libcurl's own check misses a
  // TLS connection whose close alert is waiting unread. Connections to a
  // server that announced its idle time-out are reused only while they have
  // been idle for at least a second less than that; to any other server only
  // for the short time prepare() sets.
  void rememberKeepAlive(const Transfer& t) {
    if (t.response.error != HttpError::None) return;
    if (const auto timeout = keepAliveTimeout(t.response)) {
      if (auto origin = originOf(t.request.url); !origin.empty())
        keepAliveByOrigin[origin] = *timeout;
    }
  }

  void avoidConnectionsTheServerClosed(Transfer& t) {
    const auto it = keepAliveByOrigin.find(originOf(t.request.url));
    if (it == keepAliveByOrigin.end()) return;
    curl_easy_setopt(t.easy.get(), CURLOPT_MAXAGE_CONN, std::max(0L, it->second - 1));
  }

  std::mutex mutex;  // guards incoming, stopping, caFile, maxBytes
  std::vector<std::unique_ptr<Transfer>> incoming;
  bool stopping = false;
  std::filesystem::path caFile;
  std::size_t maxBytes = kDefaultMaxResponseBytes;

  CURLM* multi = nullptr;
  std::map<CURL*, std::unique_ptr<Transfer>> running;  // worker thread only
  std::map<std::string, long> keepAliveByOrigin;       // worker thread only
  std::thread thread;
};

HttpClient& HttpClient::shared() {
  static HttpClient client;
  return client;
}

HttpClient::HttpClient() {
  // The dispatch layer must outlive every client: completions go to its queues.
  mainQueue();
  worker_ = std::make_unique<Worker>();
}

HttpClient::~HttpClient() = default;

void HttpClient::send(HttpRequest request, Completion completion,
                      std::shared_ptr<DispatchQueue> queue) {
  auto transfer = std::make_unique<Transfer>();
  transfer->request = std::move(request);
  transfer->completion = std::move(completion);
  transfer->queue = std::move(queue);
  worker_->submit(std::move(transfer));
}

void HttpClient::setExtraCaFile(std::filesystem::path file) {
  std::lock_guard lock(worker_->mutex);
  worker_->caFile = std::move(file);
}

std::filesystem::path HttpClient::extraCaFile() const {
  std::lock_guard lock(worker_->mutex);
  return worker_->caFile;
}

void HttpClient::setMaxResponseBytes(std::size_t bytes) {
  std::lock_guard lock(worker_->mutex);
  worker_->maxBytes = bytes;
}

}  // namespace platform
