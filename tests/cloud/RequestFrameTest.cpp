// The request frame against the simulated cloud, which verifies every
// signature on its own: signed and unsigned requests, their headers, bodies,
// and many requests signed at once on several threads.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cloud/Login.h"
#include "cloud/NetAPI.h"
#include "cloud/UACNetManager.h"
#include "cloud/support/CloudClientTest.h"
#include "fixtures/system/ScopedEnv.h"

namespace camclient::cloud {
namespace {

using testing::EchoResult;
using testing::TestManager;

// Sends echo requests through a TestManager and then reads what arrived from the simulated cloud's
// log, so the checks are made on the wire form rather than on client state. Tests that need tokens
// call signIn() first; it posts its own v1/challenge, which is why the log for that path already
// holds an entry before a test adds one. The last tests need no traffic: they call the address
// check, the expiry check and the URL, body and header builders directly.
class RequestFrameTest : public testing::CloudClientTest {
 protected:
  TestManager manager_;
};

TEST_F(RequestFrameTest, ASignedRequestPassesTheServersCheck) {
  // The locale is fixed before signing in so that the result does not depend on the machine.
  // LANGUAGE lists de_AT and en_GB, which become de-AT with weight 1.0 and en-GB with 0.9, while
  // the body's meta carries the bare language, de.
  fixtures::ScopedEnv lang("LANG", "de_AT.UTF-8");
  fixtures::ScopedEnv all("LC_ALL", std::nullopt);
  fixtures::ScopedEnv messages("LC_MESSAGES", std::nullopt);
  fixtures::ScopedEnv languages("LANGUAGE", "de_AT:en_GB");
  ASSERT_FALSE(signIn());
  const auto r = echo(manager_, {{"text", "hello"}, {"n", 7}});
  ASSERT_FALSE(r.error) << r.error->message();
  ASSERT_TRUE(r.model);
  EXPECT_EQ(r.model->text, "hello");
  EXPECT_EQ(r.model->n, 7);

  const auto log = sim_.requests("v1/sim-echo");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["auth"]["ok"], true);
  const auto& headers = log[0]["headers"];
  EXPECT_EQ(headers["Accept-Language"], "de-AT;q=1.0, en-GB;q=0.9");
  EXPECT_EQ(headers["Accept-Encoding"], "gzip");
  EXPECT_EQ(headers["x-agent-token"].get<std::string>().size(), 36u);
  // The header must repeat the token the sign-in's challenge sent in its body; a token made afresh
  // for each request would fail here.
  EXPECT_EQ(headers["x-agent-token"],
            sim_.requests("v1/challenge")[0]["body"]["data"]["agentToken"]);
  EXPECT_EQ(log[0]["body"]["meta"]["locale"], "de");
}

TEST_F(RequestFrameTest, TheBodySignedIsTheBodySent) {
  ASSERT_FALSE(signIn());
  // Slashes, a backslash before a slash, text beyond ASCII, nesting.
  const nlohmann::json data = {{"text", "https://a/b and a\\/b ☃ \"q\""},
                               {"list", {1, "x/y", {{"k", "/"}}}}};
  const auto r = echo(manager_, data);
  ASSERT_FALSE(r.error) << r.error->message();
  EXPECT_EQ(r.model->text, data["text"]);
  // Both sides are compared as parsed JSON, so this shows that no value changed on the way, not
  // how the slashes were spelled.
  EXPECT_EQ(sim_.requests("v1/sim-echo")[0]["body"]["data"], data);
}

TEST_F(RequestFrameTest, WithoutASessionTheRequestGoesOutWithAnEmptyBearerAndSignsOut) {
  Login::doLogin();
  // With no token record stored, the token does not count as expired, so postRequest sends at once
  // instead of refreshing first.
  EXPECT_FALSE(manager_.isAccessTokenExpired());
  testing::ModelResult<EchoResult> r;
  manager_.postRequest<EchoResult>(echoRequest(manager_, {{"text", "x"}}), r.completion());
  ASSERT_TRUE(runUntilEventually([&] { return sim_.requests("v1/sim-echo").size() == 1; }));
  // Leaves time for a completion that should not come; checking right after the request was logged
  // would show little.
  runFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(r.done);  // the 1008 answer signs out instead of completing
  // The fallback of true makes a missing flag fail: signing out has to have stored false.
  EXPECT_FALSE(Login::defaults().boolean("login_status").value_or(true));
  const auto log = sim_.requests();
  EXPECT_EQ(log.size(), 1u);  // no refresh was tried
  EXPECT_EQ(log[0]["headers"]["Authorization"], "Bearer ");
}

TEST_F(RequestFrameTest, RequestsSignedAtOnceOnManyThreadsEachCarryTheirOwnHeaders) {
  ASSERT_FALSE(signIn());
  constexpr int kThreads = 4;
  constexpr int kEach = 10;
  // All 40 echoes go through one manager, so signing state kept in shared fields would let one
  // thread's headers go out with another thread's body.
  EXPECT_EQ(echoFromThreads(manager_, kThreads, kEach), kThreads * kEach);
  for (const auto& entry : sim_.requests("v1/sim-echo"))
    EXPECT_EQ(entry["auth"]["ok"], true) << entry;
}

TEST_F(RequestFrameTest, UnsignedRequestsCarryNoHeadersOfAnEarlierSignedOne) {
  ASSERT_FALSE(signIn());
  // Both requests use the same manager object, since headers left over from the first could only
  // show up there.
  auto& uac = UACNetManager::sharedInstance();
  ASSERT_FALSE(echo(uac, {{"text", "signed first"}}).error);
  testing::ModelResult<ChallengeModel> challenge;
  uac.requestChallenge(testing::kUser, "signin", challenge.completion());
  ASSERT_TRUE(runUntil([&] { return challenge.done; }));
  const auto log = sim_.requests("v1/challenge");
  // Entry 0 is the challenge of signIn(), entry 1 the one requested here.
  ASSERT_EQ(log.size(), 2u);
  for (const char* header : {"Authorization", "X-UAC-Signature", "x-agent-token"}) {
    EXPECT_FALSE(log[1]["headers"].contains(header)) << header;
  }
  EXPECT_EQ(log[1]["headers"]["Accept-Language"], "en-US;q=1.0");
  // Signing must not write into the manager's own header map, or the next unsigned request would
  // carry the leftovers.
  EXPECT_EQ(uac.httpHeaders(), (HeaderMap{{"Accept-Language", "en-US;q=1.0"}}));
}

TEST_F(RequestFrameTest, AuthFreeAddresses) {
  auto& api = NetAPI::sharedInstance();
  struct Case {
    std::string url;
    bool free;
  };
  // The whole address has to match: the right path on another host, or a trailing slash after
  // signin, already makes it one that needs a token.
  const Case cases[] = {
      {api.uacUrl() + "/v1/refresh-token", true},
      {api.uacUrl() + "/v1/challenge", true},
      {api.uacUrl() + "/v1/signup", true},
      {api.uacUrl() + "/v1/signin", true},
      {api.uacUrl() + "/v1/signout", false},
      {api.uacUrl() + "/v1/signin/", false},
      {"https://other.example/api/v1/signin", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(manager_.isAuthFreeUrl(c.url), c.free) << c.url;
}

TEST_F(RequestFrameTest, AccessExpiryIsStrictlyBeforeTheCurrentSecond) {
  EXPECT_FALSE(manager_.isAccessTokenExpired());  // no record
  OauthModel record;
  ASSERT_TRUE(Login::saveOauth(record));
  EXPECT_FALSE(manager_.isAccessTokenExpired());  // no stamp
  // Two seconds of room keep the stamp ahead of the clock even if a second passes before the
  // check.
  record.accessExpiresTmp = currentSecondsTimestamp() + 2;
  ASSERT_TRUE(Login::saveOauth(record));
  EXPECT_FALSE(manager_.isAccessTokenExpired());
  record.accessExpiresTmp = currentSecondsTimestamp() - 1;
  ASSERT_TRUE(Login::saveOauth(record));
  EXPECT_TRUE(manager_.isAccessTokenExpired());
}

TEST_F(RequestFrameTest, BodyFrame) {
  const auto body = NetManager::basicParams(std::nullopt);
  // Missing data becomes an empty object, not null.
  EXPECT_EQ(body["data"], nlohmann::json::object());
  EXPECT_EQ(body["meta"].size(), 4u);
  EXPECT_EQ(NetManager::basicParams(nlohmann::json{{"a", "b"}})["data"],
            (nlohmann::json{{"a", "b"}}));
  EXPECT_EQ(NetManager::noSuchDeviceError(), ErrorModel(-1, std::string("camera info error")));
  EXPECT_EQ(NetManager::uacRequestUrl("v1/signin"), base() + "/v1/signin");
  EXPECT_EQ(NetManager::sdcRequestUrl("v1/app-startup"), base() + "/v1/app-startup");

  const auto request =
      manager_.getRequestURL_apiString_body_query(std::nullopt, "v1/x", std::nullopt, std::nullopt);
  // A missing base leaves the path alone behind a slash, and a missing body makes the request a
  // GET.
  EXPECT_EQ(request.url, "/v1/x");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(manager_
                .getRequestURL_apiString_body_query("https://h/api", "v1/x", std::nullopt,
                                                    QueryMap{{"b", "1 2"}, {"a", "&"}})
                .url,
            "https://h/api/v1/x?a=%26&b=1%202");
  // A base that is not a valid address, here one with a space, gives an empty URL rather than a
  // repaired one.
  EXPECT_EQ(
      manager_
          .getRequestURL_apiString_body_query("https://h/a pi", "v1/x", std::nullopt, std::nullopt)
          .url,
      "");
  const auto local =
      manager_.getLocalRequestURL_apiString_body_query("https://h/api", "v1/x", body, std::nullopt);
  // The local variant has a body, yet gets only the two general headers and no signature.
  EXPECT_EQ(local.headers,
            (HeaderMap{{"Accept-Language", "en-US;q=1.0"}, {"Accept-Encoding", "gzip"}}));
  EXPECT_FALSE(local.signature);
}

}  // namespace
}  // namespace camclient::cloud
