/*
 * Drives platform::HttpClient, mostly against a local HTTPS server with certificates made for the
 * test. exchange() sends one request and runs the main queue until the completion has stored its
 * response; some tests call send() directly, for several requests at once, another queue or a
 * client closed midway. Server handlers run on other threads, so what they share with the test
 * sits behind a mutex, an atomic or a shared_future. A failure of transport is told by `error`,
 * while an HTTP status, even a 500, is a real answer.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>

#include "fixtures/https/HttpsServer.h"

using namespace std::chrono_literals;
using platform::HttpError;
using platform::HttpMethod;
using platform::HttpRequest;
using platform::HttpResponse;

namespace {

// Sends one request and runs the main queue until its completion has run.
std::optional<HttpResponse> exchange(platform::HttpClient& client, HttpRequest request,
                                     std::chrono::milliseconds wait = 20s) {
  std::optional<HttpResponse> result;
  bool onMain = false;
  client.send(std::move(request), [&](HttpResponse response) {
    onMain = platform::MainQueue::isMainThread();
    result = std::move(response);
  });
  // The completion is queued on the main queue and needs this thread to work through it, which
  // ends as soon as `result` is filled or the wait is over.
  platform::mainQueue().runUntil([&] { return result.has_value(); }, wait);
  // A wait that ran out is not flagged here: it returns an empty optional, which callers catch
  // with ASSERT_TRUE(response).
  EXPECT_TRUE(!result || onMain) << "completion ran off the main queue";
  return result;
}

HttpRequest post(std::string url, std::string body = "{}") {
  HttpRequest request;
  request.url = std::move(url);
  request.body = std::move(body);
  return request;
}

class HttpTest : public ::testing::Test {
 protected:
  // Without the test authority the client would refuse the server's certificate, as the trust test
  // below shows.
  void SetUp() override { client.setExtraCaFile(certificates.caFile()); }

  fixtures::TestCertificates certificates;
  // Uses the certificates, so it must be declared after them.
  fixtures::HttpsServer https{certificates};
  platform::HttpClient client;  // after the server: closed before it stops
};

TEST_F(HttpTest, BodyAndHeadersArriveBothWays) {
  std::mutex seenMutex;
  httplib::Request seen;
  https.server().Post("/api/v1/echo", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(seenMutex);
      // Copied under the lock on a server thread; the test reads it under the same lock.
      seen = req;
    }
    res.status = 201;
    res.set_header("X-Reply", "yes");
    // Wraps the request body as a JSON value, so the reply shows at once that the bytes went out
    // and came back unchanged.
    res.set_content(R"({"status":"ok","echo":)" + req.body + "}", "application/json");
  });
  https.start();

  auto request = post(https.url("/api/v1/echo"), R"({"meta":{"locale":"en"},"data":{"a":"b/c"}})");
  request.headers = {{"Authorization", "Bearer token-1"}, {"X-Agent-Token", "ABC"}};
  auto response = exchange(client, request);
  ASSERT_TRUE(response);
  ASSERT_TRUE(response->ok()) << response->errorText;
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->header("x-reply"), "yes");  // names compare without case
  EXPECT_EQ(response->header("Content-Type"), "application/json");
  EXPECT_EQ(response->body, R"({"status":"ok","echo":{"meta":{"locale":"en"},"data":{"a":"b/c"}}})");

  std::lock_guard lock(seenMutex);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, request.body);
  EXPECT_EQ(seen.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(seen.get_header_value("Authorization"), "Bearer token-1");
  EXPECT_EQ(seen.get_header_value("X-Agent-Token"), "ABC");
  EXPECT_FALSE(seen.has_header("Expect"));
}

TEST_F(HttpTest, ErrorStatusIsAnAnswerNotAFailure) {
  https.server().Post("/fail", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(R"({"status":"error","code":1002,"message":"x"})", "application/json");
  });
  https.start();
  auto response = exchange(client, post(https.url("/fail")));
  ASSERT_TRUE(response);
  // ok() speaks for the transport alone: a complete answer came back, whatever its status.
  EXPECT_TRUE(response->ok());
  EXPECT_EQ(response->status, 500);
  EXPECT_EQ(response->body, R"({"status":"error","code":1002,"message":"x"})");
}

TEST_F(HttpTest, GzipAnswerArrivesDecoded) {
  const std::string json = R"({"status":"ok","result":{"list":")" + std::string(5000, 'z') + "\"}}";
  std::string acceptEncoding;
  std::mutex mutex;
  https.server().Post("/gzip", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex);
      acceptEncoding = req.get_header_value("Accept-Encoding");
    }
    // The handler compresses in both rounds, so decoding is tested even when the caller wrote the
    // Accept-Encoding header itself.
    res.set_header("Content-Encoding", "gzip");
    res.set_content(fixtures::gzipCompress(json), "application/json");
  });
  https.start();
  // Once with libcurl's own Accept-Encoding, once with one set by the caller
  // (the cloud's signed requests set "gzip" themselves).
  for (const bool ownHeader : {false, true}) {
    auto request = post(https.url("/gzip"));
    if (ownHeader) request.headers = {{"Accept-Encoding", "gzip"}};
    auto response = exchange(client, request);
    ASSERT_TRUE(response);
    ASSERT_TRUE(response->ok()) << response->errorText;
    EXPECT_EQ(response->body, json);
    // Released at the end of each round, before the next request's handler needs the mutex.
    std::lock_guard lock(mutex);
    EXPECT_NE(acceptEncoding.find("gzip"), std::string::npos) << acceptEncoding;
  }
}

TEST_F(HttpTest, HeadGivesStatusAndHeadersOnly) {
  // The server library answers HEAD through its Get handlers, so this one is reached.
  https.server().Get("/probe", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Device", "cam-1");
    res.set_content("a body HEAD must not carry", "text/plain");
  });
  https.start();
  HttpRequest request;
  request.method = HttpMethod::Head;
  request.url = https.url("/probe");
  auto response = exchange(client, request);
  ASSERT_TRUE(response);
  ASSERT_TRUE(response->ok()) << response->errorText;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->header("X-Device"), "cam-1");
  EXPECT_TRUE(response->body.empty());
}

TEST_F(HttpTest, SlowAnswerTimesOutWithAnError) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  https.server().Post("/slow", [released](const httplib::Request&, httplib::Response& res) {
    // Holds the answer back far past the client's 300 ms; the 10 s limit keeps the handler from
    // waiting forever if it is not released.
    released.wait_for(10s);
    res.set_content("{}", "application/json");
  });
  https.start();
  auto request = post(https.url("/slow"));
  request.timeout = 300ms;
  const auto start = std::chrono::steady_clock::now();
  auto response = exchange(client, request);
  // Lets the handler go at once, so the server need not wait out the rest of its 10 s when it
  // stops.
  release.set_value();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->error, HttpError::Timeout) << response->errorText;
  EXPECT_FALSE(response->errorText.empty());
  EXPECT_NE(response->transportCode, 0);
  // Below the handler's 10 s, so a client that ignored its timeout and waited for the answer fails
  // here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
}

TEST_F(HttpTest, AnswersRunConcurrently) {
  // Each handler waits until four requests are inside at once: only
  // concurrent transfers can all succeed.
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  https.server().Post("/together", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mutex);
    ++inside;
    changed.notify_all();
    // Waiting gives up the lock, which lets the other handlers in; the fourth raises `inside` to 4
    // and wakes them. With one transfer at a time the first would wait alone with `inside` at 1
    // and answer 504 after 10 s.
    const bool all = changed.wait_for(lock, 10s, [&] { return inside >= 4; });
    res.status = all ? 200 : 504;
  });
  https.start();
  std::atomic<int> ok{0};
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) {
    client.send(post(https.url("/together")), [&](HttpResponse response) {
      if (response.ok() && response.status == 200) ++ok;
      ++done;
    });
  }
  ASSERT_TRUE(platform::mainQueue().runUntil([&] { return done == 4; }, 20s));
  EXPECT_EQ(ok, 4);
}

TEST_F(HttpTest, CompletionRunsOnTheGivenQueue) {
  https.server().Post("/q", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  https.start();
  auto queue = platform::makeSerialQueue("http-completions");
  // -1 means not called yet, 0 called on the wrong queue or with a failed response, 1 as wanted.
  std::atomic<int> onQueue{-1};
  client.send(
      post(https.url("/q")),
      [&, queue](HttpResponse response) { onQueue = queue->isCurrent() && response.ok(); },
      queue);
  ASSERT_TRUE(platform::mainQueue().runUntil([&] { return onQueue >= 0; }, 20s));
  EXPECT_EQ(onQueue, 1);
}

TEST_F(HttpTest, LargerAnswerThanAllowedFails) {
  https.server().Post("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(100000, 'x'), "application/octet-stream");
  });
  https.start();
  client.setMaxResponseBytes(10000);
  auto response = exchange(client, post(https.url("/big")));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->error, HttpError::TooLarge) << response->errorText;
}

TEST_F(HttpTest, RequestsThatMustNotGoOutAreRefused) {
  std::atomic<int> arrived{0};
  https.server().Post("/x", [&](const httplib::Request&, httplib::Response&) { ++arrived; });
  https.start();
  struct Case {
    std::string name;
    HttpRequest request;
  };
  // The first three get their bad header below and aim at a working address, so only the header
  // can be the cause; the last two fail on the URL.
  std::vector<Case> cases = {
      {"header value with a line break", post(https.url("/x"))},
      {"header name with a colon", post(https.url("/x"))},
      {"empty header name", post(https.url("/x"))},
      {"file URL", post("file:///etc/passwd")},
      {"not a URL", post("::not a url::")},
  };
  // Sent as it is, the line break would end X-Token and start a second header, X-Injected.
  cases[0].request.headers = {{"X-Token", "a\r\nX-Injected: 1"}};
  cases[1].request.headers = {{"X-A:B", "v"}};
  cases[2].request.headers = {{"", "v"}};
  for (const auto& c : cases) {
    auto response = exchange(client, c.request);
    ASSERT_TRUE(response) << c.name;
    EXPECT_EQ(response->error, HttpError::InvalidRequest) << c.name << ": " << response->errorText;
    EXPECT_EQ(response->status, 0) << c.name;
  }
  // Shows that the header cases were refused before sending, not merely reported as errors
  // afterwards.
  EXPECT_EQ(arrived, 0);
}

TEST(HttpConnect, RefusedConnectionFails) {
  platform::HttpClient client;
  // Nothing listens on the port, so TCP fails before any certificate is looked at and no authority
  // is needed.
  auto response = exchange(
      client, post("https://127.0.0.1:" + std::to_string(fixtures::unusedLoopbackPort()) + "/"));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->error, HttpError::CannotConnect) << response->errorText;
  EXPECT_EQ(response->status, 0);
}

// Certificate checks: the server is reached only when its certificate chains
// to a trusted authority and names the host asked for.
TEST(HttpTrust, ServerIsReachedOnlyWhenTrustedForTheHostAskedFor) {
  enum class Trust { SystemOnly, ItsAuthority, AnotherAuthority, MissingFile };
  struct Case {
    std::string name;
    std::vector<std::string> certificateNames;
    Trust trust;
    std::string host;
    bool reached;
  };
  const std::vector<std::string> local = {"DNS:localhost", "IP:127.0.0.1"};
  const std::vector<Case> cases = {
      {"untrusted certificate", local, Trust::SystemOnly, "127.0.0.1", false},
      {"authority that did not sign it", local, Trust::AnotherAuthority, "127.0.0.1", false},
      {"authority file missing: fails closed", local, Trust::MissingFile, "127.0.0.1", false},
      {"host name mismatch", {"DNS:camera.elsewhere.test"}, Trust::ItsAuthority, "127.0.0.1", false},
      {"trusted authority, by address", local, Trust::ItsAuthority, "127.0.0.1", true},
      {"trusted authority, by name", local, Trust::ItsAuthority, "localhost", true},
  };
  for (const auto& c : cases) {
    // New certificates and a new server and client for each case, so no trust setting carries over
    // from one to the next.
    fixtures::TestCertificates certificates(c.certificateNames);
    fixtures::HttpsServer https(certificates);
    https.server().Post("/t", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    https.start();
    platform::HttpClient client;
    // Declared outside the switch so that the second authority lasts through the exchange.
    std::optional<fixtures::TestCertificates> other;
    switch (c.trust) {
      case Trust::SystemOnly: break;
      case Trust::ItsAuthority: client.setExtraCaFile(certificates.caFile()); break;
      case Trust::AnotherAuthority:
        other.emplace();
        client.setExtraCaFile(other->caFile());
        break;
      case Trust::MissingFile:
        // A path in a real folder with no such file: the client must refuse the server, not carry
        // on without checks.
        client.setExtraCaFile(certificates.caFile().parent_path() / "missing.pem");
        break;
    }
    // The host goes into the URL and is what the certificate must name; both hosts in the table
    // lead to this same server.
    auto response = exchange(client, post(https.url(c.host, "/t")));
    ASSERT_TRUE(response) << c.name;
    if (c.reached) {
      EXPECT_TRUE(response->ok()) << c.name << ": " << response->errorText;
      EXPECT_EQ(response->status, 200) << c.name;
    } else {
      EXPECT_EQ(response->error, HttpError::Tls) << c.name << ": " << response->errorText;
      EXPECT_EQ(response->status, 0) << c.name;
    }
  }
}

TEST(HttpShutdown, UnfinishedRequestsCompleteAsCancelled) {
  fixtures::TestCertificates certificates;
  fixtures::HttpsServer https(certificates);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> entered{false};
  https.server().Post("/hang", [&, released](const httplib::Request&, httplib::Response&) {
    entered = true;
    released.wait_for(10s);
  });
  https.start();
  // Lives outside the block because the completion may run after the client is gone.
  std::optional<HttpResponse> result;
  {
    platform::HttpClient client;
    client.setExtraCaFile(certificates.caFile());
    client.send(post(https.url("/hang")), [&](HttpResponse r) { result = std::move(r); });
    // Waits until the handler has the request, so the client is closed with a transfer truly under
    // way.
    ASSERT_TRUE(platform::mainQueue().runUntil([&] { return entered.load(); }, 20s));
  }
  // Only now may the handler finish: released sooner, it could answer and the request would end
  // normally, not cancelled.
  release.set_value();
  ASSERT_TRUE(platform::mainQueue().runUntil([&] { return result.has_value(); }, 5s));
  EXPECT_EQ(result->error, HttpError::Cancelled);
}

}  // namespace
