// The HTTP layer over the wire: what the simulated cloud's answers and
// scripted faults become, and that every request completes, on the main
// queue.

#include <gtest/gtest.h>

#include <thread>

#include "Framework/HttpSession.h"
#include "Framework/VXNetClient.h"
#include "cloud/support/CloudClientTest.h"
#include "platform/dispatch.h"

namespace camclient::cloud {
namespace {

using testing::EchoResult;

// Sends requests through a bare VXNetClient to the simulated cloud. Tests script the next answers
// with sim_.addFault and then wait with runUntil, as completions arrive on the main queue.
class HttpCoreTest : public testing::CloudClientTest {
 protected:
  // An unsigned request to a path of the simulator, through the bare HTTP layer.
  testing::ModelResult<EchoResult> post(const std::string& path, const nlohmann::json& body) {
    // The result lives in this frame, so the wait has to happen before returning. A request that
    // never completes is recorded as a failure by the EXPECT, and the caller still gets r as it
    // stands.
    testing::ModelResult<EchoResult> r;
    client_.postRequest<EchoResult>(base() + "/" + path, body, r.completion());
    EXPECT_TRUE(runUntil([&] { return r.done; }));
    return r;
  }

  // TheBodyAndHeadersArriveAsSent calls this a second time to compare with what arrived, so the
  // result has to be the same from call to call; a time or a random value in it would break that
  // test.
  static nlohmann::json challengeBody() {
    return NetManager::basicParams(nlohmann::json{{"username", "u"},
                                                  {"action", "signin"},
                                                  {"agentName", "a"},
                                                  {"agentToken", "t"},
                                                  {"vendor", "KRC"}});
  }

  VXNetClient client_;
};

TEST_F(HttpCoreTest, AnswersAndFaultsBecomeModelsOrErrors) {
  struct Case {
    const char* name;
    // Null means no rule is added, so the simulator gives its regular answer.
    nlohmann::json fault;
    bool model;
    // Empty means that no error may come back at all, not that its code is ignored.
    std::optional<std::int64_t> code;
    // Empty means the text is not compared; the test then asks only that the error has some text
    // to show.
    std::optional<std::string> message;
  };
  // The body decides, not the HTTP status: a 500 with an "ok" body still gives a model. An "ok"
  // without a result gives neither model nor error. JSON that is no object gives -1, and a body
  // that is no JSON, including an empty one, gives kAnswerNotJsonCode.
  const Case cases[] = {
      {"ok", nullptr, true, {}, {}},
      {"errorEnvelope", {{"code", 1002}, {"message", "x"}}, false, 1002, "x"},
      {"http500JsonStillDecoded",
       {{"httpStatus", 500}, {"json", {{"status", "error"}, {"code", 1002}, {"message", "x"}}}},
       false,
       1002,
       "x"},
      {"http500OkBody",
       {{"httpStatus", 500}, {"json", {{"status", "ok"}, {"result", {{"text", "t"}}}}}},
       true,
       {},
       {}},
      {"okWithoutResult", {{"json", {{"status", "ok"}}}}, false, {}, {}},
      {"bareNumber", {{"json", 42}}, false, -1, "server model is nil"},
      {"html",
       {{"httpStatus", 502}, {"body", "<html>bad gateway</html>"}, {"contentType", "text/html"}},
       false,
       kAnswerNotJsonCode,
       std::nullopt},
      {"emptyBody", {{"httpStatus", 503}}, false, kAnswerNotJsonCode, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one simulator and one path, so an earlier row's rule must be gone before this
    // row's request.
    sim_.clearFaults();
    if (!c.fault.is_null()) {
      // The table is const, so the path is added to a copy.
      auto rule = c.fault;
      rule["path"] = "v1/challenge";
      sim_.addFault(rule);
    }
    const auto r = post("v1/challenge", challengeBody());
    EXPECT_EQ(r.model != nullptr, c.model);
    if (c.code) {
      ASSERT_TRUE(r.error);
      EXPECT_EQ(r.error->eCode, *c.code);
      if (c.message) {
        EXPECT_EQ(r.error->eMessage, *c.message);
      }
      EXPECT_FALSE(r.error->message().empty());
    } else {
      EXPECT_FALSE(r.error);
    }
  }
}

TEST_F(HttpCoreTest, ADroppedConnectionCompletesWithATransportError) {
  sim_.addFault({{"path", "v1/challenge"}, {"drop", true}});
  const auto r = post("v1/challenge", challengeBody());
  ASSERT_TRUE(r.error);
  // The connection ended before an answer came, which has to stay distinguishable from an answer
  // that arrived but could not be parsed.
  EXPECT_NE(r.error->eCode, kAnswerNotJsonCode);
  EXPECT_FALSE(r.error->message().empty());
}

TEST_F(HttpCoreTest, ARefusedConnectionCompletesWithATransportError) {
  testing::ModelResult<EchoResult> r;
  // Relies on nothing listening on port 1 of the loopback address, so the connection itself fails
  // and the simulator is not involved.
  client_.postRequest<EchoResult>("https://127.0.0.1:1/api/v1/x", challengeBody(), r.completion());
  ASSERT_TRUE(runUntil([&] { return r.done; }));
  ASSERT_TRUE(r.error);
  EXPECT_FALSE(r.error->message().empty());
}

TEST_F(HttpCoreTest, NoAnswerWithinTheTimeoutCompletesWithAnError) {
  // The timeout (800 ms) is well below the scripted delay (4000 ms), and the bound checked at the
  // end (3500 ms) lies between them. Ending under that bound shows that the timeout completed the
  // request and not the late answer, with 2700 ms to spare for a slow machine.
  client_.afManager()->setTimeout(std::chrono::milliseconds(800));
  sim_.addFault({{"path", "v1/challenge"}, {"delayMs", 4000}});
  const auto started = std::chrono::steady_clock::now();
  const auto r = post("v1/challenge", challengeBody());
  ASSERT_TRUE(r.error);
  EXPECT_FALSE(r.error->message().empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3500));
}

// A request that cannot be sent must still reach its completion, with a code of its own; without
// that, a caller waiting for the answer would wait forever.
TEST_F(HttpCoreTest, MethodsTheHttpClientCannotSendStillComplete) {
  testing::PlainResult r;
  client_.getRequest(base() + "/v1/challenge", challengeBody(), r.completion());
  ASSERT_TRUE(runUntil([&] { return r.done; }));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->eCode, kUnsupportedMethodCode);
}

TEST_F(HttpCoreTest, PlainFormCarriesOnlyTheError) {
  testing::PlainResult ok;
  client_.postRequest(base() + "/v1/challenge", challengeBody(), ok.completion());
  ASSERT_TRUE(runUntil([&] { return ok.done; }));
  EXPECT_FALSE(ok.error);

  sim_.addFault({{"path", "v1/challenge"}, {"code", 7}});
  // A second result object is needed: the first one's done flag is already true and would end the
  // next wait at once.
  testing::PlainResult failed;
  client_.postRequest(base() + "/v1/challenge", challengeBody(), failed.completion());
  ASSERT_TRUE(runUntil([&] { return failed.done; }));
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->eCode, 7);
}

TEST_F(HttpCoreTest, ListForm) {
  sim_.addFault({{"path", "v1/challenge"},
                 {"json", {{"status", "ok"}, {"result", {{{"text", "a"}}, {{"n", 2}}}}}}});
  bool done = false;
  // Optional, so that a list that never came differs from an empty one.
  std::optional<std::vector<std::shared_ptr<EchoResult>>> list;
  client_.postArrayRequest<EchoResult>(base() + "/v1/challenge", challengeBody(),
                                       [&](auto l, std::optional<ErrorModel> e) {
                                         list = std::move(l);
                                         EXPECT_FALSE(e);
                                         done = true;
                                       });
  ASSERT_TRUE(runUntil([&] { return done; }));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]->text, "a");
  EXPECT_EQ((*list)[1]->n, 2);
}

TEST_F(HttpCoreTest, CompletionsRunOnTheMainQueueWhereverTheRequestStarted) {
  // Atomic because the test is about which thread runs the completion: should it run on another
  // thread, plain flags would be a data race with the wait below.
  std::atomic<bool> onMain{false};
  std::atomic<bool> done{false};
  // Joining waits for postRequest to return, not for the answer. The completion arrives later,
  // while runUntil is running on the main thread.
  std::thread([&] {
    client_.postRequest(base() + "/v1/challenge", challengeBody(), [&](std::optional<ErrorModel>) {
      // Stored before done, because the wait ends as soon as done is true and onMain is read right
      // after it.
      onMain = platform::MainQueue::isMainThread();
      done = true;
    });
  }).join();
  ASSERT_TRUE(runUntil([&] { return done.load(); }));
  EXPECT_TRUE(onMain);
}

TEST_F(HttpCoreTest, TheBodyAndHeadersArriveAsSent) {
  client_.setHttpHeaders({{"Accept-Language", "en-US;q=1.0"}, {"X-Extra", "1"}});
  post("v1/challenge", challengeBody());
  // at(0) throws if no request was recorded, which fails the test instead of reading past the end.
  const auto entry = sim_.requests("v1/challenge").at(0);
  EXPECT_EQ(entry["body"], challengeBody());
  EXPECT_EQ(entry["headers"]["X-Extra"], "1");
  EXPECT_EQ(entry["headers"]["Accept-Language"], "en-US;q=1.0");
  EXPECT_EQ(entry["headers"]["Content-Type"], "application/json");
}

TEST(VXNetClient, MillisecondsText) {
  // 1.0005 seconds is about 1000.5 ms; rounding halves to even would give 1000, so this value
  // tells the two rules apart.
  EXPECT_EQ(VXNetClient::millisecondsText(1.0005), "1001");  // halves away from zero
  EXPECT_EQ(VXNetClient::millisecondsText(1.0004), "1000");
  EXPECT_EQ(VXNetClient::millisecondsText(0), "0");
}

}  // namespace
}  // namespace camclient::cloud
