// The simulated cloud itself, driven with a plain HTTPS client: it must accept
// what the real protocol accepts and refuse the rest, or the client tests that
// stand on it prove nothing. Signatures here are made with OpenSSL.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cloud/support/OpenSslReference.h"
#include "fixtures/cloud/CloudSim.h"
#include "fixtures/https/TestCertificates.h"
#include "fixtures/system/Process.h"
#include "platform/crypto.h"

namespace {

namespace crypto = platform::crypto;
using nlohmann::json;

using camclient::cloud::testing::opensslSha256Hex;
using camclient::cloud::testing::opensslUrlSafeHmac;

// Talks to the simulated cloud over HTTPS and compares its answers, HTTP status and request log
// with what the protocol calls for. A test usually signs in, which takes a challenge and a sealed
// password, keeps the three tokens it gets, and uses them to sign later requests or to renew the
// session. Signatures are computed here independently, from the exact body bytes and a millisecond
// time stamp, which this helper can shift to make a stale one. Log checks go by position, so
// adding or moving a request in a test changes the indexes.
std::string nowMs(std::int64_t shift = 0) {
  using namespace std::chrono;
  return std::to_string(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + shift);
}

// Wraps the data in the envelope with its "meta" part. The simulator refuses a body that lacks
// "meta" or fills it only partly, as the malformed-request test shows.
json envelopeBody(const json& data) {
  return {{"meta",
           {{"locale", "en"}, {"localtz", 60}, {"appVendorCode", "KRC"}, {"appName", "kestrova"}}},
          {"data", data}};
}

// One session's tokens. The access token goes out as the bearer, the refresh token in the body of
// a renewal, and the sign token serves only as the HMAC key and is not sent in signed requests.
struct Tokens {
  std::string access, refresh, sign;
};

class CloudSimTest : public ::testing::Test {
 protected:
  // Sends the body byte for byte. There are three kinds of result: the parsed answer, a discarded
  // value when the answer is not JSON, or an object with "transport" when no answer came. In the
  // last case lastStatus_ keeps its earlier value.
  json post(const std::string& path, const std::string& body,
            const httplib::Headers& headers = {}) {
    const auto r = client_->Post(("/api/" + path).c_str(), headers, body, "application/json");
    if (!r) return json{{"transport", static_cast<int>(r.error())}};
    lastStatus_ = r->status;
    return json::parse(r->body, nullptr, false);
  }
  // Takes plain data and adds the envelope. Tests that want a raw body must pass a std::string,
  // since a bare literal would convert to either type.
  json post(const std::string& path, const json& data) {
    return post(path, envelopeBody(data).dump());
  }

  // The signature covers two layers: the method, path and body hash are hashed together, and that
  // hash is signed along with the stamp. The stamp therefore has to be the same in the signed text
  // and in the header.
  json signedPost(const std::string& path, const std::string& body, const Tokens& t,
                  const std::string& stamp) {
    const std::string canonical = "POST\n/api/" + path + "\n" + opensslSha256Hex(body) + "\n";
    const std::string toSign = "HMAC-SHA256\n" + stamp + "\n" + opensslSha256Hex(canonical);
    return post(path, body,
                {{"Authorization", "Bearer " + t.access},
                 {"X-UAC-Signature",
                  "UAC1-HMAC-SHA256;" + stamp + ";" + opensslUrlSafeHmac(t.sign, toSign)}});
  }

  // Challenge, seal with the keys it gave, sign in.
  json signIn(const std::string& user, const std::string& password,
              const std::string& agent = "agent-1") {
    // The agent token is given here and again in the sign-in itself, so both steps speak for the
    // same device.
    const json challenge = post("v1/challenge", {{"username", user},
                                                 {"action", "signin"},
                                                 {"agentName", "pc"},
                                                 {"agentToken", agent},
                                                 {"vendor", "KRC"}});
    const auto server =
        crypto::base64Decode(challenge["result"]["serverPubKey"].get<std::string>());
    const auto client =
        crypto::base64Decode(challenge["result"]["clientSecretKey"].get<std::string>());
    // Fresh for each call, because the simulator accepts a nonce once. The box is sealed with the
    // server's public key and the client secret key, both taken from the challenge.
    const auto nonce = crypto::randomBytes(24);
    const auto box = crypto::boxSeal(crypto::bytesOf(password), nonce, *server, *client);
    return post(
        "v1/signin",
        signinData(user, crypto::base64Encode(*box, crypto::Base64Variant::UrlSafeNoPadding),
                   crypto::base64Encode(nonce, crypto::Base64Variant::UrlSafeNoPadding), agent));
  }

  // Kept apart from signIn so that a test can send an empty password or repeat a nonce.
  static json signinData(const std::string& user, const std::string& sealed,
                         const std::string& nonce, const std::string& agent) {
    return {{"username", user},        {"password", sealed}, {"nonce", nonce}, {"agentName", "pc"},
            {"agentToken", agent},     {"osName", "ios"},    {"clientId", ""}, {"clientSecret", ""},
            {"grantType", "password"}, {"scope", "all"},     {"vendor", "KRC"}};
  }

  // Works for a sign-in and a renewal alike, as both answer with the same three fields.
  static Tokens tokensOf(const json& answer) {
    const auto& r = answer["result"];
    return {r["accessToken"], r["refreshToken"], r["signToken"]};
  }

  // Always speaks as "agent-1", the default device of signIn, so a renewal comes from the device
  // that signed in.
  json refresh(const Tokens& t) {
    return post("v1/refresh-token", {{"osName", "ios"},
                                     {"agentName", "pc"},
                                     {"agentToken", "agent-1"},
                                     {"refreshToken", t.refresh},
                                     {"accessToken", t.access}});
  }

  fixtures::CloudSim sim_;
  // Declared after sim_ because it is made from it, and so also destroyed before it.
  std::unique_ptr<httplib::SSLClient> client_ = sim_.client();
  int lastStatus_ = 0;
};

TEST_F(CloudSimTest, SignInOpensTheSealedPasswordAndChecksIt) {
  const json ok = signIn("ann@example.com", "correct horse");
  ASSERT_EQ(ok["status"], "ok") << ok;
  for (const char* key :
       {"accessToken", "refreshToken", "signToken", "accessExpiresIn", "refreshExpiresIn"}) {
    EXPECT_TRUE(ok["result"].contains(key)) << key;
  }
  EXPECT_EQ(signIn("ann@example.com", "wrong")["code"], 1003);
  // An unknown user gets the same code as a wrong password, so the answer does not tell which
  // accounts exist.
  EXPECT_EQ(signIn("nobody@example.com", "correct horse")["code"], 1003);

  // An empty password (what the client sends when sealing failed) is refused.
  const auto nonce =
      crypto::base64Encode(crypto::randomBytes(24), crypto::Base64Variant::UrlSafeNoPadding);
  EXPECT_EQ(post("v1/signin", signinData("ann@example.com", "", nonce, "a"))["code"], 1003);
  // A nonce is good for one request only.
  EXPECT_EQ(post("v1/signin", signinData("ann@example.com", "", nonce, "a"))["code"], 1001);

  // Five sign-ins are logged by now: the good one, the wrong password, the unknown user, the empty
  // password and the repeated nonce. Index 3 below is thus the empty password, which is logged as
  // it is, not as a fingerprint.
  const auto log = sim_.requests("v1/signin");
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(log[0]["notes"]["sealOpened"], true);
  // The log keeps no secret: sealed password and nonce only as fingerprints.
  EXPECT_TRUE(log[0]["body"]["data"]["password"].is_object());
  EXPECT_TRUE(log[0]["body"]["data"]["nonce"].is_object());
  EXPECT_EQ(log[3]["body"]["data"]["password"], "");
}

TEST_F(CloudSimTest, SignedRequestsAreVerifiedOverTheBytesReceived) {
  const Tokens t = tokensOf(signIn("ann@example.com", "correct horse"));
  const std::string body = envelopeBody({{"url", "https://a/b"}}).dump();

  const json ok = signedPost("v1/sim-echo", body, t, nowMs());
  ASSERT_EQ(ok["status"], "ok") << ok;
  EXPECT_EQ(ok["result"]["url"], "https://a/b");

  // Only the signing key differs; the bearer is still good, so the refusal comes from the
  // signature.
  Tokens wrongKey = t;
  wrongKey.sign = "not the sign token";
  EXPECT_EQ(signedPost("v1/sim-echo", body, wrongKey, nowMs())["code"], 1005);

  // A body whose bytes differ from the signed ones (an escaped slash) fails.
  const std::string stamp = nowMs();
  // Done by hand because signedPost would hash the very body it sends, and the mismatch wanted
  // here could not arise.
  const std::string canonical = "POST\n/api/v1/sim-echo\n" + opensslSha256Hex(body) + "\n";
  const std::string sig =
      opensslUrlSafeHmac(t.sign, "HMAC-SHA256\n" + stamp + "\n" + opensslSha256Hex(canonical));
  std::string escaped = body;
  // Both texts parse to the same JSON value. A simulator that checked the signature over parsed
  // and rewritten JSON would accept this one.
  escaped.replace(escaped.find("a/b"), 3, "a\\/b");
  EXPECT_EQ(post("v1/sim-echo", escaped,
                 {{"Authorization", "Bearer " + t.access},
                  {"X-UAC-Signature", "UAC1-HMAC-SHA256;" + stamp + ";" + sig}})["code"],
            1005);

  // Ten minutes old, 600000 ms, with an otherwise correct signature: staleness has a code of its
  // own.
  EXPECT_EQ(signedPost("v1/sim-echo", body, t, nowMs(-10 * 60 * 1000))["code"], 1006);
  Tokens noBearer = t;
  // The signature is still right here, so a missing bearer gives 1008, while the next request has
  // a bearer but no signature and gives 1005.
  noBearer.access = "";
  EXPECT_EQ(signedPost("v1/sim-echo", body, noBearer, nowMs())["code"], 1008);
  EXPECT_EQ(post("v1/sim-echo", body, {{"Authorization", "Bearer " + t.access}})["code"], 1005);

  const auto log = sim_.requests("v1/sim-echo");
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0]["auth"]["ok"], true);
  // The log shows a number in place of the token, so the token itself stays out of it.
  EXPECT_EQ(log[0]["headers"]["Authorization"], "Bearer #1");
  EXPECT_EQ(log[1]["auth"]["reason"], "signature mismatch");
}

TEST_F(CloudSimTest, RefreshTokensWorkOnceAndAnotherDeviceTakesTheSessionOver) {
  const Tokens first = tokensOf(signIn("ann@example.com", "correct horse"));
  const json renewed = refresh(first);
  ASSERT_EQ(renewed["status"], "ok") << renewed;
  const Tokens second = tokensOf(renewed);
  EXPECT_NE(second.access, first.access);
  EXPECT_NE(second.sign, first.sign);
  EXPECT_EQ(refresh(first)["code"], 1008);  // already used

  // The old access token keeps working until its lifetime ends.
  const std::string body = envelopeBody(json::object()).dump();
  // Renewing spends the refresh token only; the access and sign tokens of the first session still
  // work as a pair.
  EXPECT_EQ(signedPost("v1/sim-echo", body, first, nowMs())["status"], "ok");

  // The same account signs in from a second device. From then on the first device's refresh and
  // access tokens both give 1011, which sets a takeover apart from the 1008 of a used or expired
  // token.
  signIn("ann@example.com", "correct horse", "agent-2");
  const json taken = refresh(second);
  EXPECT_EQ(taken["code"], 1011);
  EXPECT_EQ(signedPost("v1/sim-echo", body, second, nowMs())["code"], 1011);
}

TEST_F(CloudSimTest, AccessTokensRunOutAfterTheirLifetime) {
  // Set before signing in, so that the token issued next lives for one second. The pause of 1100
  // ms below goes just past that.
  sim_.setTokenLifetimes(1, 60);
  const Tokens t = tokensOf(signIn("ann@example.com", "correct horse"));
  const std::string body = envelopeBody(json::object()).dump();
  EXPECT_EQ(signedPost("v1/sim-echo", body, t, nowMs())["status"], "ok");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const json late = signedPost("v1/sim-echo", body, t, nowMs());
  EXPECT_EQ(late["code"], 1008);
  EXPECT_EQ(late["message"], "access token expired");
}

TEST_F(CloudSimTest, ScriptedFaults) {
  const json data = {{"username", "x"},
                     {"action", "signin"},
                     {"agentName", "a"},
                     {"agentToken", "b"},
                     {"vendor", "KRC"}};
  // The fault waits for the second matching call: the first passes, the second gets the code and
  // message, and the third passes again.
  sim_.addFault({{"path", "v1/challenge"}, {"onCall", 2}, {"code", 1009}, {"message", "later"}});
  EXPECT_EQ(post("v1/challenge", data)["status"], "ok");
  const json second = post("v1/challenge", data);
  EXPECT_EQ(second["code"], 1009);
  EXPECT_EQ(second["message"], "later");
  EXPECT_EQ(post("v1/challenge", data)["status"], "ok");  // once only

  sim_.addFault({{"path", "v1/challenge"},
                 {"httpStatus", 503},
                 {"body", "<html>busy</html>"},
                 {"contentType", "text/html"}});
  // The HTML body cannot be parsed, so the result is discarded and only lastStatus_ tells what
  // happened.
  EXPECT_TRUE(post("v1/challenge", data).is_discarded());
  EXPECT_EQ(lastStatus_, 503);

  // The path "*" matches a call to v1/challenge too. The scripted JSON arrives together with its
  // HTTP status.
  sim_.addFault(
      {{"path", "*"}, {"httpStatus", 500}, {"json", {{"status", "error"}, {"code", 1002}}}});
  EXPECT_EQ(post("v1/challenge", data)["code"], 1002);
  EXPECT_EQ(lastStatus_, 500);

  sim_.addFault({{"path", "v1/challenge"}, {"drop", true}});
  // No answer comes back at all, which post() reports as "transport".
  EXPECT_TRUE(post("v1/challenge", data).contains("transport"));

  sim_.addFault({{"path", "v1/challenge"}, {"delayMs", 400}, {"times", 2}});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(post("v1/challenge", data)["status"], "ok");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));

  const auto log = sim_.requests("v1/challenge");
  // Three calls for the first fault and one for each of the four others make seven. The dropped
  // call is logged as well, at index 5, and the delayed one follows at index 6.
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[5]["dropped"], true);
  EXPECT_EQ(log[6]["faults"][0], "delay 400ms");

  // Faults that cannot be meant are refused, not half-applied.
  EXPECT_THROW(sim_.addFault({{"path", "v1/x"}, {"drop", true}, {"code", 1}}), std::runtime_error);
  EXPECT_THROW(sim_.addFault({{"path", "v1/x"}, {"onCall", 0}}), std::runtime_error);
  EXPECT_THROW(sim_.addFault({{"paht", "v1/x"}}), std::runtime_error);
}

TEST_F(CloudSimTest, MalformedRequestsAreRefused) {
  EXPECT_EQ(post("v1/challenge", std::string("not json"))["code"], 1001);
  EXPECT_EQ(post("v1/challenge", std::string(R"({"data":{}})"))["code"], 1001);
  // Here "meta" exists but holds only the locale, which is not enough.
  EXPECT_EQ(post("v1/challenge", std::string(R"({"meta":{"locale":"en"},"data":{}})"))["code"],
            1001);
  // The envelope is complete, so it is the unknown path that is refused, with both a code and HTTP
  // status 404.
  EXPECT_EQ(post("v1/no-such-thing", json::object())["code"], 1004);
  EXPECT_EQ(lastStatus_, 404);
}

TEST(CloudSimProgram, HelpAndBadOptions) {
  const std::string sim = std::string(CAMCLIENT_BIN_DIR) + "/cloud-sim";
  const auto help = fixtures::runProcess({sim, "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--fault JSON"), std::string::npos);

  // A port that another simulator already listens on is not shared.
  fixtures::CloudSim running;
  fixtures::TestCertificates certificates;
  const std::vector<std::string> tls = {"--cert", certificates.certificateFile().string(), "--key",
                                        certificates.keyFile().string()};
  // Rows without the TLS files show that option errors are reported before a certificate is asked
  // for. The two port rows with them have a whole number that only fails later, by range or when
  // listening.
  struct Case {
    std::vector<std::string> args;
    bool withTls;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--no-such-option", "1"}, false, "unknown option --no-such-option"},
      {{"--bogus"}, false, "unknown option --bogus"},
      {{"stray"}, false, "unexpected argument \"stray\""},
      {{"--port"}, false, "--port needs a value"},
      {{"--port", "80x"}, false, "--port needs a whole number"},
      {{"--port", "70000"}, true, "from 1 to 65535"},
      {{"--port", std::to_string(running.port())}, true, "cannot listen on 127.0.0.1:"},
      {{"--cert", "/nonexistent.pem", "--key", "/nonexistent.pem"}, false, "cannot load the TLS"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{sim};
    // The TLS options go in front of the row's own, so each row's arguments end the command line,
    // as "--port" without a value requires.
    if (c.withTls) argv.insert(argv.end(), tls.begin(), tls.end());
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto ran = fixtures::runProcess(argv);
    EXPECT_EQ(ran.exitCode, 2) << c.says << "\n" << ran.out << ran.err;
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
  }
}

}  // namespace
