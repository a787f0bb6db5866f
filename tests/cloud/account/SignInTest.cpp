// Sign-in end to end against the simulated cloud: challenge, sealed password,
// the token record stored, and the failure roads.

#include <gtest/gtest.h>

#include <set>

#include "cloud/Login.h"
#include "cloud/UACNetManager.h"
#include "cloud/support/CloudClientTest.h"
#include "platform/keychain.h"

namespace camclient::cloud {
namespace {

using testing::kPassword;
using testing::kUser;

class SignInTest : public testing::CloudClientTest {};

TEST_F(SignInTest, SignsInAndStoresTheStampedRecord) {
  // The two clock readings bracket the sign-in. The expiry stamp is taken at some second between
  // them, so the checks below accept the range from before + 5400 to after + 5400 instead of one
  // exact value.
  const std::int64_t before = currentSecondsTimestamp();
  // signIn gives an optional error, so an empty result means success; that is why success is
  // asserted with FALSE throughout these tests.
  ASSERT_FALSE(signIn()) << "sign-in failed";
  const std::int64_t after = currentSecondsTimestamp();

  const auto record = Login::userOauth();
  ASSERT_TRUE(record);
  // The checks further down dereference these optionals, so the test has to stop here if one is
  // empty.
  ASSERT_TRUE(record->accessToken && record->refreshToken && record->signToken);
  EXPECT_EQ(record->accessExpiresIn, 7200);
  EXPECT_EQ(record->tokenType, "Bearer");
  // With a lifetime of 7200 seconds, 7200 * 3 / 4 = 5400: the stored stamp lies 1800 seconds
  // before the token's real end.
  EXPECT_GE(*record->accessExpiresTmp, before + 5400);  // three quarters of the lifetime
  EXPECT_LE(*record->accessExpiresTmp, after + 5400);
  // 30 * 24 * 3600 = 2592000 seconds. Only the lower bound is checked for the refresh token.
  EXPECT_GE(*record->refreshExpiresTmp, before + 30 * 24 * 3600);
  EXPECT_EQ(UACNetManager::sharedInstance().accessToken(), *record->accessToken);
  EXPECT_EQ(UACNetManager::sharedInstance().refreshToken(), *record->refreshToken);
  EXPECT_TRUE(Login::isLogin());
  EXPECT_EQ(Login::curUsername(), kUser);

  // Reads the entry straight from the secret store, past Login, so that a record held only in
  // memory would not satisfy the test. The access token must not show up in the settings file
  // either.
  const auto item = platform::keychain::read(storage_.service(), "login_auth_data");
  ASSERT_TRUE(item.ok());
  EXPECT_EQ(*OauthModel::unarchive(item.value), *record);
  EXPECT_EQ(storage_.settingsOnDisk().find(*record->accessToken), std::string::npos);

  const auto log = sim_.requests();
  // Exactly two requests, in this order: the sealed password needs the keys from the challenge's
  // answer, so v1/signin cannot go first.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["path"], "v1/challenge");
  EXPECT_EQ(log[1]["path"], "v1/signin");
  EXPECT_EQ(log[1]["notes"]["sealOpened"], true);
  for (const auto& entry : log) {
    // Unsigned: no bearer token, no signature.
    EXPECT_FALSE(entry["headers"].contains("Authorization"));
    EXPECT_FALSE(entry["headers"].contains("X-UAC-Signature"));
    const auto& meta = entry["body"]["meta"];
    EXPECT_EQ(meta["appVendorCode"], "KRC");
    EXPECT_EQ(meta["appName"], "kestrova");
    EXPECT_TRUE(meta["locale"].is_string());
    EXPECT_TRUE(meta["localtz"].is_number_integer());
    EXPECT_EQ(entry["body"]["data"]["username"], kUser);
    EXPECT_EQ(entry["body"]["data"]["agentToken"].get<std::string>().size(), 36u);
  }
  const auto& challenge = log[0]["body"]["data"];
  EXPECT_EQ(challenge["action"], "signin");
  EXPECT_EQ(challenge["vendor"], "KRC");
  const auto& signin = log[1]["body"]["data"];
  EXPECT_EQ(signin["osName"], "ios");
  EXPECT_EQ(signin["grantType"], "password");
  EXPECT_EQ(signin["scope"], "all");
  EXPECT_EQ(signin["clientId"], "");
  EXPECT_EQ(signin["clientSecret"], "");
  EXPECT_EQ(signin["vendor"], "KRC");
  // The simulator's log keeps a nonce as a length and a fingerprint, not as text. 24 nonce bytes
  // make 24 / 3 * 4 = 32 Base64 characters.
  EXPECT_EQ(signin["nonce"]["length"], 32);
}

TEST_F(SignInTest, EachSignInDrawsANewNonce) {
  ASSERT_FALSE(signIn());
  ASSERT_FALSE(signIn());
  const auto log = sim_.requests("v1/signin");
  ASSERT_EQ(log.size(), 2u);
  // The fingerprints stand in for the nonces, whose text the log does not hold: different
  // fingerprints mean different nonces.
  EXPECT_NE(log[0]["body"]["data"]["nonce"]["fingerprint"],
            log[1]["body"]["data"]["nonce"]["fingerprint"]);
  EXPECT_EQ(log[1]["notes"]["nonceFresh"], true);
}

// The test starts without a session, so after the refusal both the stored record and the manager's
// access token must still be empty.
TEST_F(SignInTest, AWrongPasswordChangesNothing) {
  const auto error = signIn(kUser, "wrong horse");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->eCode, 1003);
  EXPECT_EQ(error->eMessage, "wrong user name or password");
  EXPECT_FALSE(Login::userOauth());
  EXPECT_EQ(UACNetManager::sharedInstance().accessToken(), "");
}

TEST_F(SignInTest, NonAsciiPasswordsAreSealedAsUtf8) {
  // Adds a second account to the running simulator before signing in with it. Both its name and
  // its password hold characters of more than one byte in UTF-8.
  sim_.client()->Post("/sim/users",
                      nlohmann::json{{"username", "zoë"}, {"password", "pässwörd ☃"}}.dump(),
                      "application/json");
  EXPECT_FALSE(signIn("zoë", "pässwörd ☃"));
}

TEST_F(SignInTest, AFailedChallengeEndsTheSignIn) {
  sim_.addFault({{"path", "v1/challenge"}, {"code", 1002}, {"message", "try later"}});
  const auto error = signIn();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->eCode, 1002);
  EXPECT_EQ(error->eMessage, "try later");
  EXPECT_EQ(sim_.requests().size(), 1u);  // only the challenge went out
}

// A challenge that answers "ok" but brings no usable keys is handled differently from one that
// fails: the client goes on to v1/signin with an empty password, and the caller sees the error of
// that second request.
TEST_F(SignInTest, AnUnusableChallengeStillSendsTheSignInWithAnEmptyPassword) {
  const nlohmann::json unusable[] = {
      {{"status", "ok"}},  // no result
      {{"status", "ok"},
       {"result", {{"serverPubKey", "AAAA"}, {"clientSecretKey", "AAAA"}}}},  // 3-byte keys
      {{"status", "ok"}, {"result", {{"serverPubKey", "%%%"}}}},  // no Base64, no second key
  };
  for (const auto& answer : unusable) {
    SCOPED_TRACE(answer.dump());
    // Drops the requests of the previous round, so that the count of one below refers to this
    // answer alone.
    sim_.clearRequests();
    sim_.addFault({{"path", "v1/challenge"}, {"json", answer}});
    const auto error = signIn();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->eCode, 1003);  // the server refuses the empty password
    const auto log = sim_.requests("v1/signin");
    ASSERT_EQ(log.size(), 1u);
    // The password is a plain empty string here, not a sealed box, while the nonce is still drawn
    // and sent at its full length.
    EXPECT_EQ(log[0]["body"]["data"]["password"], "");
    EXPECT_EQ(log[0]["body"]["data"]["nonce"]["length"], 32);
  }
}

// No error is therefore no proof of a session: callers that need one have to look at the stored
// record or the access token.
TEST_F(SignInTest, AnOkAnswerWithoutTokensLooksSuccessfulButStoresNothing) {
  sim_.addFault({{"path", "v1/signin"}, {"json", {{"status", "ok"}}}});
  EXPECT_FALSE(signIn());
  EXPECT_FALSE(Login::userOauth());
  EXPECT_EQ(UACNetManager::sharedInstance().accessToken(), "");
}

TEST_F(SignInTest, Code1008SignsOutWithoutCompleting) {
  Login::doLogin();
  sim_.addFault({{"path", "v1/signin"}, {"code", 1008}});
  testing::PlainResult r;
  // The completion is expected never to run, so the test waits for the request to appear in the
  // simulator's log instead of waiting for a result.
  UACNetManager::sharedInstance().login_password_complete(kUser, kPassword, r.completion());
  ASSERT_TRUE(runUntilEventually([&] { return sim_.requests("v1/signin").size() == 1; }));
  // The request is logged before the client has dealt with its answer. This pause gives the answer
  // time to arrive and a wrong completion time to show.
  runFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(r.done);
  // value_or(true) makes a missing setting fail as well: login_status has to be present and false.
  EXPECT_FALSE(Login::defaults().boolean("login_status").value_or(true));
}

}  // namespace
}  // namespace camclient::cloud
