/*
 * Runs the HTTP client against real servers on the loopback interface: a small plain HTTP server
 * that drops one chosen request, and an HTTPS fixture with certificates made for the test. A test
 * registers its handlers, starts the server, sends a request and drives the main queue until the
 * completion has delivered the response. Handlers run on server threads, so what they change for
 * the test to read is atomic or guarded by a mutex. Two kinds of outcome are kept apart: a failed
 * transfer sets the response's error, while an HTTP error status counts as an answer.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "fixtures/https/HttpsServer.h"
#include "platform/http.h"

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
  platform::mainQueue().runUntil([&] { return result.has_value(); }, wait);
  // Without a result the wait ran out, which the caller's own assertion reports; the thread is
  // judged only when a completion has run.
  EXPECT_TRUE(!result || onMain) << "completion ran off the main queue";
  return result;
}

// Leaves the method at its default, which the echo test below sees arrive as POST with a JSON
// content type.
HttpRequest post(std::string url, std::string body = "{}") {
  HttpRequest request;
  request.url = std::move(url);
  request.body = std::move(body);
  return request;
}

// A plain HTTP server on loopback that answers every request with keep-alive,
// except the `dropAt`-th one (counted over all connections): that one is read
// whole and its connection closed without a byte of answer.
class DroppingServer {
 public:
  // Opens the listener in the constructor, so url() is valid and connections can queue up as soon
  // as the object exists. dropAt counts from one.
  explicit DroppingServer(int dropAt) : dropAt_(dropAt) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The order is fixed: the zeroed port lets the system choose a free one at bind, and
    // getsockname then writes the choice into address.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the listener down makes the blocked accept fail, which ends serve(). The descriptor
  // is closed only after the join, so its number cannot be reused while the thread still accepts
  // on it.
  ~DroppingServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  // The thread holds this object's address and the destructor closes the descriptor, so a copy
  // would break both.
  DroppingServer(const DroppingServer&) = delete;
  DroppingServer& operator=(const DroppingServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }
  int requests() const { return requests_; }

 private:
  void serve() {
    std::vector<std::thread> connections;
    // One thread per connection, so an idle kept-alive connection does not hold up a new one. The
    // loop ends when accept fails, and the threads are joined because they use this object's
    // members.
    for (int fd; (fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      connections.emplace_back([this, fd] { converse(fd); });
    }
    for (auto& connection : connections) connection.join();
  }
  // Reads requests with a Content-Length body one after another.
  void converse(int fd) {
    // Holds what has arrived but is not yet used up, which can be part of a request or the start
    // of the next.
    std::string buffer;
    char chunk[4096];
    for (;;) {
      const auto headEnd = buffer.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        const auto lengthAt = buffer.find("Content-Length: ");
        // A header that is absent gives npos, the largest value, so this one comparison also
        // covers that case and yields 0. The 16 is the length of "Content-Length: ".
        const std::size_t bodyLength =
            lengthAt < headEnd ? std::stoul(buffer.substr(lengthAt + 16)) : 0;
        if (buffer.size() >= headEnd + 4 + bodyLength) {
          // Removes this request alone: head, the 4 bytes of the blank line, and body. Bytes of a
          // following request stay in the buffer.
          buffer.erase(0, headEnd + 4 + bodyLength);
          // Counted once the request has been read whole. With dropAt 2, the first gets an answer
          // and the second leaves the loop to the close below.
          if (++requests_ == dropAt_) break;
          static constexpr std::string_view kAnswer =
              "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: application/json\r\n\r\n{}";
          // MSG_NOSIGNAL turns a write to a closed connection into an error; the default SIGPIPE
          // would end the whole test process.
          if (::send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL) < 0) break;
          continue;
        }
      }
      const auto got = ::recv(fd, chunk, sizeof chunk, 0);
      // Zero means that the client has closed its side, a negative value that the read failed.
      if (got <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
  }

  int dropAt_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// A server that reads a POST on a kept-alive connection and closes it without
// answering may have acted on it: the request fails instead of going out again.
TEST(HttpResend, PostIsSentAtMostOnceWhenAReusedConnectionDies) {
  // Declared before the client and so destroyed after it. The server's destructor waits for its
  // connection threads, and these sit in recv until the client closes its connections.
  DroppingServer server(2);
  platform::HttpClient client;
  // Leaves a kept-alive connection behind, which the second request is meant to reuse.
  auto first = exchange(client, post(server.url()));
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->ok()) << first->errorText;
  EXPECT_EQ(first->status, 200);

  auto second = exchange(client, post(server.url(), R"({"nonce":"once"})"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->error, HttpError::Other);
  EXPECT_NE(second->errorText.find("not sent again"), std::string::npos) << second->errorText;
  // Requests are counted on the server's side, so a silent resend would show up here as 3.
  EXPECT_EQ(server.requests(), 2) << "the dropped request was sent again";

  // The caller may retry on its own: that goes out on a new connection.
  auto third = exchange(client, post(server.url()));
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->ok()) << third->errorText;
  EXPECT_EQ(server.requests(), 3);
}

class HttpTest : public ::testing::Test {
 protected:
  // The client has to know the test authority before its first request, or the TLS handshake would
  // be refused.
  void SetUp() override { client.setExtraCaFile(certificates.caFile()); }

  fixtures::TestCertificates certificates;
  fixtures::HttpsServer https{certificates};
  platform::HttpClient client;  // after the server: closed before it stops
};

TEST_F(HttpTest, BodyAndHeadersArriveBothWays) {
  std::mutex seenMutex;
  httplib::Request seen;
  https.server().Post("/api/v1/echo", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(seenMutex);
      // Copied under the lock, since the request belongs to a server thread and is examined later
      // on the test's thread.
      seen = req;
    }
    res.status = 201;
    res.set_header("X-Reply", "yes");
    res.set_content(R"({"status":"ok","echo":)" + req.body + "}", "application/json");
  });
  https.start();

  auto request = post(https.url("/api/v1/echo"), R"({"meta":{"locale":"en"},"data":{"a":"b/c"}})");
  request.headers = {{"Authorization", "Bearer token-1"}, {"X-Agent-Token", "ABC"}};
  // Passes a copy, because the body is compared below with what the server saw.
  auto response = exchange(client, request);
  ASSERT_TRUE(response);
  ASSERT_TRUE(response->ok()) << response->errorText;
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->header("x-reply"), "yes");  // names compare without case
  EXPECT_EQ(response->header("Content-Type"), "application/json");
  EXPECT_EQ(response->body,
            R"({"status":"ok","echo":{"meta":{"locale":"en"},"data":{"a":"b/c"}}})");

  std::lock_guard lock(seenMutex);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, request.body);
  EXPECT_EQ(seen.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(seen.get_header_value("Authorization"), "Bearer token-1");
  EXPECT_EQ(seen.get_header_value("X-Agent-Token"), "ABC");
  // libcurl can add "Expect: 100-continue" to a POST and then hold the body back until the server
  // agrees; that header must not go out.
  EXPECT_FALSE(seen.has_header("Expect"));
}

// The server closes a kept-alive connection after its announced idle time
// (one second here). POSTs that follow after a longer pause go out on a new
// connection instead of dying on the closed one.
TEST_F(HttpTest, PostsAfterTheServersIdleTimeOutStillGoThrough) {
  std::atomic<int> answered{0};
  std::mutex portsMutex;
  std::set<int> clientPorts;
  https.server().Post("/api/v1/echo", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(portsMutex);
      // The client's port identifies the connection: a reused one shows the same number again, so
      // three different ports mean three connections.
      clientPorts.insert(req.remote_port);
    }
    ++answered;
    res.set_content(R"({"status":"ok"})", "application/json");
  });
  https.start();
  for (int round = 0; round < 3; ++round) {
    auto response = exchange(client, post(https.url("/api/v1/echo")));
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->ok()) << "round " << round << ": " << response->errorText;
    // 1.6 seconds outlast the server's one second, so the next round finds the old connection
    // already closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  }
  EXPECT_EQ(answered, 3);
  std::lock_guard lock(portsMutex);
  EXPECT_EQ(clientPorts.size(), 3u) << "a connection was reused after the server closed it";
}

TEST_F(HttpTest, ErrorStatusIsAnAnswerNotAFailure) {
  https.server().Post("/fail", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(R"({"status":"error","code":1002,"message":"x"})", "application/json");
  });
  https.start();
  auto response = exchange(client, post(https.url("/fail")));
  ASSERT_TRUE(response);
  // ok() speaks of the transfer only, so a caller that cares about success has to look at the
  // status as well.
  EXPECT_TRUE(response->ok());
  EXPECT_EQ(response->status, 500);
  EXPECT_EQ(response->body, R"({"status":"error","code":1002,"message":"x"})");
}

TEST_F(HttpTest, GzipAnswerArrivesDecoded) {
  // The long run of one character shrinks greatly under gzip, so a body handed on undecoded could
  // not pass for the original.
  const std::string json = R"({"status":"ok","result":{"list":")" + std::string(5000, 'z') + "\"}}";
  std::string acceptEncoding;
  std::mutex mutex;
  https.server().Post("/gzip", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex);
      acceptEncoding = req.get_header_value("Accept-Encoding");
    }
    res.set_header("Content-Encoding", "gzip");
    res.set_content(fixtures::gzipCompress(json), "application/json");
  });
  https.start();
  // Once with libcurl's own Accept-Encoding, once with one set by the caller
  // (the cloud's signed requests set "gzip" themselves).
  for (const bool ownHeader : {false, true}) {
    auto request = post(https.url("/gzip"));
    // Setting this header by hand does not by itself make libcurl decode the answer, so this round
    // checks that the client still does.
    if (ownHeader) request.headers = {{"Accept-Encoding", "gzip"}};
    auto response = exchange(client, request);
    ASSERT_TRUE(response);
    ASSERT_TRUE(response->ok()) << response->errorText;
    EXPECT_EQ(response->body, json);
    std::lock_guard lock(mutex);
    EXPECT_NE(acceptEncoding.find("gzip"), std::string::npos) << acceptEncoding;
  }
}

TEST_F(HttpTest, HeadGivesStatusAndHeadersOnly) {
  // Registered for GET because httplib also serves HEAD requests from GET handlers, leaving out
  // the body.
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
    // The limit lets the handler end even if the test stops before it sets the promise.
    released.wait_for(10s);
    res.set_content("{}", "application/json");
  });
  https.start();
  auto request = post(https.url("/slow"));
  request.timeout = 300ms;
  const auto start = std::chrono::steady_clock::now();
  auto response = exchange(client, request);
  // Comes before the assertions, which may return early, so that the handler is let go in any case
  // and the server can stop.
  release.set_value();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->error, HttpError::Timeout) << response->errorText;
  EXPECT_FALSE(response->errorText.empty());
  EXPECT_NE(response->transportCode, 0);
  // Below the handler's ten seconds, so a client that ignored its own timeout and waited for the
  // answer would fail here.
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
    // The count is never lowered, so a handler that wakes late still sees 4. Were the transfers
    // sent one after another, the first would wait ten seconds alone and answer 504.
    const bool all = changed.wait_for(lock, 10s, [&] { return inside >= 4; });
    res.status = all ? 200 : 504;
  });
  https.start();
  std::atomic<int> ok{0};
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) {
    client.send(post(https.url("/together")), [&](HttpResponse response) {
      if (response.ok() && response.status == 200) ++ok;
      // Raised after ok, so once done is 4 the number of good answers is final.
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
  std::atomic<int> onQueue{-1};
  // The completion holds the queue by value and so keeps it alive. It stores 1 when it ran there
  // with a good answer and 0 otherwise; -1 means that it has not run.
  client.send(
      post(https.url("/q")),
      [&, queue](HttpResponse response) { onQueue = queue->isCurrent() && response.ok(); }, queue);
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
  // The part read before the limit is not handed out, so a caller cannot take it for a whole
  // answer.
  EXPECT_TRUE(response->body.empty());
}

// A chunked answer announces no length: reading stops at the limit, and an
// answer just under it is held without room for twice as much.
TEST_F(HttpTest, ChunkedAnswerIsReadNoFurtherThanTheLimit) {
  constexpr std::size_t kLimit = 3 * 1024 * 1024;  // not a power of two
  std::atomic<std::size_t> served{0};
  https.server().Post("/chunked", [&](const httplib::Request& req, httplib::Response& res) {
    // The request body carries the wanted size, so one handler serves both the fitting and the
    // oversized answer.
    const std::size_t total = std::stoul(req.body);
    res.set_chunked_content_provider(
        "application/octet-stream", [&, total](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= total) {
            sink.done();
            return true;
          }
          // The last piece is cut to what is left: for kLimit - 1000, that is 3144728 bytes, 47
          // full pieces are followed by one of 64536.
          const std::string chunk(std::min<std::size_t>(64 * 1024, total - offset), 'c');
          // Writing fails once the client has closed the connection; returning false ends the
          // answer, and served counts only pieces that were accepted.
          if (!sink.write(chunk.data(), chunk.size())) return false;
          served += chunk.size();
          return true;
        });
  });
  https.start();
  client.setMaxResponseBytes(kLimit);

  auto fits = exchange(client, post(https.url("/chunked"), std::to_string(kLimit - 1000)));
  ASSERT_TRUE(fits);
  ASSERT_TRUE(fits->ok()) << fits->errorText;
  EXPECT_EQ(fits->body.size(), kLimit - 1000);
  // Room grown by doubling would step from 2 to 4 MiB here and exceed the limit of 3 MiB, even
  // though the body itself fits.
  EXPECT_LE(fits->body.capacity(), kLimit);

  // Clears what the first answer added, so the bound below applies to the oversized one alone.
  served = 0;
  constexpr std::size_t kHuge = 100 * 1024 * 1024;
  auto huge = exchange(client, post(https.url("/chunked"), std::to_string(kHuge)));
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->error, HttpError::TooLarge) << huge->errorText;
  // What the server managed to write past the limit sits in socket buffers.
  EXPECT_LT(served.load(), 4 * kLimit) << "the answer was read on after the limit";
}

TEST_F(HttpTest, RequestsThatMustNotGoOutAreRefused) {
  std::atomic<int> arrived{0};
  https.server().Post("/x", [&](const httplib::Request&, httplib::Response&) { ++arrived; });
  https.start();
  struct Case {
    std::string name;
    HttpRequest request;
  };
  // The headers are filled in below by position, so the first three entries have to stay in this
  // order.
  std::vector<Case> cases = {
      {"header value with a line break", post(https.url("/x"))},
      {"header name with a colon", post(https.url("/x"))},
      {"empty header name", post(https.url("/x"))},
      {"file URL", post("file:///etc/passwd")},
      {"not a URL", post("::not a url::")},
  };
  // Sent as it stands, this value would end its own line and add a second header of the caller's
  // making.
  cases[0].request.headers = {{"X-Token", "a\r\nX-Injected: 1"}};
  cases[1].request.headers = {{"X-A:B", "v"}};
  cases[2].request.headers = {{"", "v"}};
  for (const auto& c : cases) {
    auto response = exchange(client, c.request);
    ASSERT_TRUE(response) << c.name;
    EXPECT_EQ(response->error, HttpError::InvalidRequest) << c.name << ": " << response->errorText;
    EXPECT_EQ(response->status, 0) << c.name;
  }
  // The error code alone would not show that nothing left the client; the handler's count does so
  // for the three URLs that point at this server.
  EXPECT_EQ(arrived, 0);
}

TEST(HttpConnect, RefusedConnectionFails) {
  platform::HttpClient client;
  // Nobody listens on this port, so the connection fails before any TLS exchange and must be
  // reported as CannotConnect, not Tls.
  auto response = exchange(
      client, post("https://127.0.0.1:" + std::to_string(fixtures::unusedLoopbackPort()) + "/"));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->error, HttpError::CannotConnect) << response->errorText;
  EXPECT_EQ(response->status, 0);
}

// Certificate checks: the server is reached only when its certificate chains
// to a trusted authority and names the host asked for.
TEST(HttpTrust, ServerIsReachedOnlyWhenTrustedForTheHostAskedFor) {
  enum class Trust { SystemOnly, ItsAuthority, AnotherAuthority, MissingFile, NotACertificate };
  struct Case {
    std::string name;
    std::vector<std::string> certificateNames;
    Trust trust;
    std::string host;
    bool reached;
  };
  const std::vector<std::string> local = {"DNS:localhost", "IP:127.0.0.1"};
  // In the mismatch case the authority is the right one, so only the check of the host name can
  // refuse. The last two cases reach the same server by address and by name, which is why its
  // certificate lists both.
  const std::vector<Case> cases = {
      {"untrusted certificate", local, Trust::SystemOnly, "127.0.0.1", false},
      {"authority that did not sign it", local, Trust::AnotherAuthority, "127.0.0.1", false},
      {"authority file missing: fails closed", local, Trust::MissingFile, "127.0.0.1", false},
      {"authority file not a certificate", local, Trust::NotACertificate, "127.0.0.1", false},
      {"host name mismatch",
       {"DNS:camera.elsewhere.test"},
       Trust::ItsAuthority,
       "127.0.0.1",
       false},
      {"trusted authority, by address", local, Trust::ItsAuthority, "127.0.0.1", true},
      {"trusted authority, by name", local, Trust::ItsAuthority, "localhost", true},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so a file or setting from one case cannot help another to pass.
    fixtures::TestCertificates certificates(c.certificateNames);
    fixtures::HttpsServer https(certificates);
    https.server().Post("/t", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    https.start();
    platform::HttpClient client;
    // Declared outside the switch so that it lives until the request is over: the client is given
    // only a path to this authority's file.
    std::optional<fixtures::TestCertificates> other;
    switch (c.trust) {
      case Trust::SystemOnly:
        break;
      case Trust::ItsAuthority:
        client.setExtraCaFile(certificates.caFile());
        break;
      case Trust::AnotherAuthority:
        other.emplace();
        client.setExtraCaFile(other->caFile());
        break;
      case Trust::MissingFile:
        // Nothing creates this file. The client must fail rather than fall back to the system's
        // authorities alone.
        client.setExtraCaFile(certificates.caFile().parent_path() / "missing.pem");
        break;
      case Trust::NotACertificate: {
        const auto junk = certificates.caFile().parent_path() / "junk.pem";
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the client gets the path.
        std::ofstream(junk) << "not a certificate\n";
        client.setExtraCaFile(junk);
        break;
      }
    }
    auto response = exchange(client, post(https.url(c.host, "/t")));
    ASSERT_TRUE(response) << c.name;
    if (c.reached) {
      EXPECT_TRUE(response->ok()) << c.name << ": " << response->errorText;
      EXPECT_EQ(response->status, 200) << c.name;
    } else {
      EXPECT_EQ(response->error, HttpError::Tls) << c.name << ": " << response->errorText;
      EXPECT_EQ(response->status, 0) << c.name;
    }
    // A bad authority file is named, not hidden behind the TLS library's words.
    if (c.trust == Trust::MissingFile || c.trust == Trust::NotACertificate) {
      // The message has to contain the configured path, so that whoever reads it can tell which
      // file to repair.
      EXPECT_NE(response->errorText.find(client.extraCaFile().string()), std::string::npos)
          << c.name << ": " << response->errorText;
    }
  }
}

TEST(HttpShutdown, UnfinishedRequestsCompleteAsCancelled) {
  fixtures::TestCertificates certificates;
  fixtures::HttpsServer https(certificates);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Shows that the request has reached the handler, so destroying the client cuts off a transfer
  // under way and not one still waiting to be sent.
  std::atomic<bool> entered{false};
  https.server().Post("/hang", [&, released](const httplib::Request&, httplib::Response&) {
    entered = true;
    released.wait_for(10s);
  });
  https.start();
  // Lives outside the client's block, because the completion may run on the main queue after the
  // client is gone.
  std::optional<HttpResponse> result;
  {
    platform::HttpClient client;
    client.setExtraCaFile(certificates.caFile());
    client.send(post(https.url("/hang")), [&](HttpResponse r) { result = std::move(r); });
    ASSERT_TRUE(platform::mainQueue().runUntil([&] { return entered.load(); }, 20s));
  }
  // Lets the handler return so that the server can stop without waiting out its ten seconds.
  release.set_value();
  // The main queue is driven again here because a completion queued by the client's end cannot run
  // before that; it must arrive although its client no longer exists.
  ASSERT_TRUE(platform::mainQueue().runUntil([&] { return result.has_value(); }, 5s));
  EXPECT_EQ(result->error, HttpError::Cancelled);
}

}  // namespace
