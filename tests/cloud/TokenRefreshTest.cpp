// Token refresh before a request: one refresh for any number of waiting
// requests, the waiting requests signed with the new token, the 1008, 1009 and
// 1011 rules, and no answer overwriting newer tokens.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cloud/Login.h"
#include "cloud/TokenRecordStore.h"
#include "cloud/UACNetManager.h"
#include "cloud/support/CloudClientTest.h"

namespace camclient::cloud {
namespace {

using testing::EchoResult;
using testing::TestManager;

// Makes the client's view of token expiry differ from the server's, then checks which requests
// reach the simulated cloud and what the stored record holds afterwards. An echo sent with an
// expired token waits for a refresh by the shared UACNetManager; other tests start that refresh
// directly. Faults on v1/refresh-token delay or replace its answer and have to be added before the
// request goes out. The tests of late answers assert that the refresh is still open once the
// competing sign-in or sign-out is through, because otherwise they would pass without any race.
class TokenRefreshTest : public testing::CloudClientTest {
 protected:
  // Makes the client count the stored access token as run out, while the
  // server still takes it.
  static void expireAccessTokenLocally() {
    auto record = Login::userOauth();
    // Needs a session, so call signIn() first. A failed ASSERT leaves only this helper; the
    // calling test runs on with the failure recorded.
    ASSERT_TRUE(record);
    record->accessExpiresTmp = currentSecondsTimestamp() - 10;
    ASSERT_TRUE(Login::saveOauth(*record));
  }

  // Pass only entries of requests that issued a token, as v1/signin and v1/refresh-token do:
  // operator[] on a const JSON object must not be asked for a missing key.
  static std::uint64_t issuedId(const nlohmann::json& entry) {
    return entry["notes"]["issuedAccessTokenId"];
  }

  TestManager manager_;
};

TEST_F(TokenRefreshTest, ConcurrentExpiredRequestsShareOneRefreshAndCarryTheNewToken) {
  // Tokens that run out after a second, at the client and at the server.
  sim_.setTokenLifetimes(1, 3600);
  // The short lifetime has to be set before this, because the tokens get their lifetimes when they
  // are issued.
  ASSERT_FALSE(signIn());
  const auto firstId = issuedId(sim_.requests("v1/signin")[0]);
  ASSERT_TRUE(
      runUntil([this] { return manager_.isAccessTokenExpired(); }, std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // gone at the server as well
  // Set back before the refresh, so that the new token lasts an hour. With one second still in
  // force it could run out while the twelve echoes are under way.
  sim_.setTokenLifetimes(3600, 3600);
  sim_.addFault(
      {{"path", "v1/refresh-token"}, {"delayMs", 300}});  // let every request find it in flight

  constexpr int kThreads = 4;
  constexpr int kEach = 3;
  // Four threads with three echoes each: all 12 must be answered, though only one refresh is
  // allowed.
  EXPECT_EQ(echoFromThreads(manager_, kThreads, kEach), kThreads * kEach);

  const auto refreshes = sim_.requests("v1/refresh-token");
  ASSERT_EQ(refreshes.size(), 1u);
  const auto newId = issuedId(refreshes[0]);
  EXPECT_NE(newId, firstId);
  const auto echoes = sim_.requests("v1/sim-echo");
  ASSERT_EQ(echoes.size(), std::size_t{kThreads * kEach});
  for (const auto& e : echoes) {
    EXPECT_EQ(e["auth"]["ok"], true);
    EXPECT_EQ(e["auth"]["accessTokenId"], newId);  // signed anew after the refresh
  }
  EXPECT_FALSE(manager_.isAccessTokenExpired());
  // The token is held in two places, the manager and the stored record, and a refresh has to
  // update both.
  EXPECT_EQ(UACNetManager::sharedInstance().accessToken(), *Login::userOauth()->accessToken);
}

TEST_F(TokenRefreshTest, WhatAFailedRefreshMeansForTheWaitingRequest) {
  struct Case {
    const char* name;
    int code;
    bool sent;  // the waiting request goes out anyway
  };
  const Case cases[] = {
      {"notNeeded1009", 1009, true}, {"elsewhere1011", 1011, false}, {"other1002", 1002, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new session with an unexpired record, and from an empty log, so the
    // counts below belong to this case alone.
    ASSERT_FALSE(signIn());
    sim_.clearRequests();
    expireAccessTokenLocally();
    sim_.addFault({{"path", "v1/refresh-token"}, {"code", c.code}, {"message", c.name}});
    const auto r = echo(manager_, {{"text", c.name}});
    EXPECT_EQ(sim_.requests("v1/refresh-token").size(), 1u);
    // After 1009 the echo goes out with the old token and succeeds, because only the client's
    // stamp was moved and the server still accepts it. The other codes end the echo with the
    // refresh's own error.
    EXPECT_EQ(sim_.requests("v1/sim-echo").size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_FALSE(r.error);
      ASSERT_TRUE(r.model);
      EXPECT_EQ(r.model->text, c.name);
    } else {
      ASSERT_TRUE(r.error);
      EXPECT_EQ(r.error->eCode, c.code);
      EXPECT_EQ(r.error->eMessage, c.name);
      EXPECT_TRUE(Login::defaults().boolean("login_status").value_or(false));  // not signed out
    }
  }
}

TEST_F(TokenRefreshTest, ARefreshAnsweredWith1008SignsOutAndTheWaitingRequestEnds) {
  ASSERT_FALSE(signIn());
  expireAccessTokenLocally();
  // The fault is used up by one request: the refresh of the second session below is answered
  // normally.
  sim_.addFault({{"path", "v1/refresh-token"}, {"code", 1008}});
  testing::ModelResult<EchoResult> waiting;
  manager_.postRequest<EchoResult>(echoRequest(manager_, {{"text", "x"}}), waiting.completion());
  testing::PlainResult joined;
  // Joins the refresh the echo has started, so both kinds of waiters are covered: a request held
  // back and a direct caller.
  UACNetManager::sharedInstance().refreshAccessTokenWithComplete(joined.completion());
  ASSERT_TRUE(runUntilEventually(
      [&] { return !Login::defaults().boolean("login_status").value_or(true); }));
  // Gives the completions time to arrive wrongly; after a 1008 neither waiter is called back.
  runFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(waiting.done);
  EXPECT_FALSE(joined.done);
  EXPECT_FALSE(Login::userOauth());
  EXPECT_EQ(UACNetManager::sharedInstance().accessToken(), "");
  EXPECT_TRUE(sim_.requests("v1/sim-echo").empty());

  // Nothing is left stuck: the next session refreshes and sends as usual.
  ASSERT_FALSE(signIn());
  expireAccessTokenLocally();
  const auto r = echo(manager_, {{"text", "again"}});
  EXPECT_FALSE(r.error);
  // One refresh from before the sign-out, shared by the echo and the direct caller, and one for
  // the new session.
  EXPECT_EQ(sim_.requests("v1/refresh-token").size(), 2u);
}

TEST_F(TokenRefreshTest, CallersOfTheRefreshShareOneRequest) {
  ASSERT_FALSE(signIn());
  // Keeps the first request open while the second caller joins it.
  sim_.addFault({{"path", "v1/refresh-token"}, {"delayMs", 200}});
  testing::PlainResult a;
  testing::PlainResult b;
  auto& uac = UACNetManager::sharedInstance();
  uac.refreshAccessTokenWithComplete(a.completion());
  uac.refreshAccessTokenWithComplete(b.completion());
  ASSERT_TRUE(runUntil([&] { return a.done && b.done; }));
  EXPECT_FALSE(a.error);
  EXPECT_FALSE(b.error);
  const auto log = sim_.requests("v1/refresh-token");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["body"]["data"]["osName"], "ios");
  // The refresh presents the access token that the sign-in issued, so the server can tell which
  // session is meant.
  EXPECT_EQ(log[0]["notes"]["presentedAccessTokenId"], issuedId(sim_.requests("v1/signin")[0]));
  EXPECT_EQ(uac.accessToken(), *Login::userOauth()->accessToken);
}

TEST_F(TokenRefreshTest, AnAnswerOlderThanTheTokensHeldIsDropped) {
  ASSERT_FALSE(signIn());
  // A refresh whose (successful) answer comes late...
  sim_.addFault({{"path", "v1/refresh-token"},
                 {"delayMs", 2500},
                 {"json",
                  {{"status", "ok"},
                   {"result",
                    {{"accessToken", "stale-access"},
                     {"refreshToken", "stale-refresh"},
                     {"signToken", "stale-sign"},
                     {"accessExpiresIn", 7200},
                     {"refreshExpiresIn", 7200}}}}}});
  testing::PlainResult refresh;
  UACNetManager::sharedInstance().refreshAccessTokenWithComplete(refresh.completion());
  // ...while a new sign-in completes first.
  ASSERT_FALSE(signIn());
  // The delay of 2.5 seconds has to outlast a whole sign-in; if it did not, the answer would
  // arrive while its tokens were still the current ones.
  ASSERT_FALSE(refresh.done) << "the refresh answered before the sign-in: nothing was tested";
  // Copied before the late answer arrives, so the comparison below shows that none of the stale
  // values was stored.
  const auto fresh = Login::userOauth();
  ASSERT_TRUE(runUntil([&] { return refresh.done; }));
  // The caller gets no error even though the answer was dropped, since usable tokens are held.
  EXPECT_FALSE(refresh.error);
  EXPECT_EQ(UACNetManager::sharedInstance().accessToken(), *fresh->accessToken);
  EXPECT_EQ(*Login::userOauth(), *fresh);
  // Covers the sign token too: had the stale one been taken over, the server's signature check
  // would fail.
  EXPECT_FALSE(echo(manager_, {{"text", "still signed in"}}).error);
}

TEST_F(TokenRefreshTest, ALate1008ForOldTokensDoesNotCloseTheNewSession) {
  ASSERT_FALSE(signIn());
  // A 1008 normally ends the session, but by the time this one arrives the tokens it speaks of
  // have been replaced.
  sim_.addFault({{"path", "v1/refresh-token"}, {"delayMs", 2500}, {"code", 1008}});
  testing::PlainResult refresh;
  UACNetManager::sharedInstance().refreshAccessTokenWithComplete(refresh.completion());
  ASSERT_FALSE(signIn());
  ASSERT_FALSE(refresh.done) << "the refresh answered before the sign-in: nothing was tested";
  ASSERT_TRUE(runUntil([&] { return refresh.done; }));
  EXPECT_FALSE(refresh.error);
  EXPECT_TRUE(Login::isLogin());
  EXPECT_FALSE(echo(manager_, {{"text", "still signed in"}}).error);
}

TEST_F(TokenRefreshTest, SignOutDuringARefreshIsNotUndoneByItsAnswer) {
  ASSERT_FALSE(signIn());
  sim_.addFault({{"path", "v1/refresh-token"}, {"delayMs", 800}});
  testing::PlainResult refresh;
  UACNetManager::sharedInstance().refreshAccessTokenWithComplete(refresh.completion());
  // Lets the refresh get under way, well inside the 800 ms its answer takes.
  runFor(std::chrono::milliseconds(100));
  Login::doLogout();
  ASSERT_FALSE(refresh.done) << "the refresh answered before the sign-out: nothing was tested";
  // Unlike after a 1008, the caller is still called back here, but the tokens in the answer must
  // not be stored.
  ASSERT_TRUE(runUntil([&] { return refresh.done; }));
  EXPECT_FALSE(Login::userOauth());
  EXPECT_EQ(UACNetManager::sharedInstance().accessToken(), "");
}

TEST_F(TokenRefreshTest, WithoutTokensTheRefreshSendsEmptyOnes) {
  testing::PlainResult r;
  UACNetManager::sharedInstance().refreshAccessTokenWithComplete(r.completion());
  ASSERT_TRUE(runUntilEventually([&] { return sim_.requests("v1/refresh-token").size() == 1; }));
  const auto data = sim_.requests("v1/refresh-token")[0]["body"]["data"];
  // Without a record both fields are still sent, as empty strings rather than left out or null.
  EXPECT_EQ(data["refreshToken"], "");
  EXPECT_EQ(data["accessToken"], "");
}

TEST_F(TokenRefreshTest, AnOkRefreshWithoutResultKeepsTheRecord) {
  ASSERT_FALSE(signIn());
  const auto before = Login::userOauth();
  // The fault's JSON replaces the whole answer. With no result there are no tokens to take over,
  // so the record must stay equal in every field, the expiry stamp included.
  sim_.addFault({{"path", "v1/refresh-token"}, {"json", {{"status", "ok"}}}});
  testing::PlainResult r;
  UACNetManager::sharedInstance().refreshAccessTokenWithComplete(r.completion());
  ASSERT_TRUE(runUntil([&] { return r.done; }));
  EXPECT_FALSE(r.error);
  EXPECT_EQ(*Login::userOauth(), *before);
}

}  // namespace
}  // namespace camclient::cloud
