// cloud-cli against the simulated cloud: it signs in, shows the token
// record's public fields and never a token.

#include <gtest/gtest.h>

#include <fstream>

#include "cloud/OauthModel.h"
#include "fixtures/cloud/CloudSim.h"
#include "fixtures/system/Process.h"
#include "fixtures/system/ScopedEnv.h"
#include "platform/crypto.h"
#include "platform/keychain.h"

namespace {

class CloudCliTest : public ::testing::Test {
 protected:
  CloudCliTest()
      : config_("XDG_CONFIG_HOME", (home_.path() / "config").string()),
        deployment_("CAMCLIENT_DEPLOYMENT", sim_.writeDeployment().string()) {
    std::ofstream(home_.path() / "password") << "correct horse\n";
  }
  // The program keeps its session in a secret-store service of this test's
  // own, so that tests running at once keep their sessions apart; leave
  // nothing behind.
  ~CloudCliTest() override { platform::keychain::remove(service_, "login_auth_data"); }

  // Runs the program; `out` holds everything it wrote, its diagnostics
  // (standard error) and its result (standard output, the last JSON object).
  fixtures::ProcessResult cli(std::vector<std::string> args) {
    args.insert(args.begin(),
                {std::string(CAMCLIENT_BIN_DIR) + "/cloud-cli", "--keychain-service", service_});
    return fixtures::runProcess(args, fixtures::StandardError::IntoOutput);
  }
  static nlohmann::json result(const fixtures::ProcessResult& r) {
    const auto start = r.out.rfind("\n{\n");
    return nlohmann::json::parse(r.out.substr(start == std::string::npos ? 0 : start + 1), nullptr,
                                 false);
  }
  // The tokens of the record the program stored.
  std::vector<std::string> storedTokens() const {
    const auto item = platform::keychain::read(service_, "login_auth_data");
    if (!item.ok()) return {};
    const auto record = camclient::cloud::OauthModel::unarchive(item.value);
    if (!record) return {};
    return {*record->accessToken, *record->refreshToken, *record->signToken};
  }

  const std::string service_ =
      "camclient-cli-test-" + platform::crypto::toHex(platform::crypto::randomBytes(8));
  fixtures::CloudSim sim_;
  fixtures::TempDir home_;
  fixtures::ScopedEnv config_;
  fixtures::ScopedEnv deployment_;
};

TEST_F(CloudCliTest, RefusesThenSignsInAndShowsOnlyPublicFields) {
  std::ofstream(home_.path() / "wrong") << "wrong horse\n";
  const auto refused = cli({"signin", "--username", "ann@example.com", "--password-file",
                            (home_.path() / "wrong").string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(result(refused)["error"]["code"], 1003);
  EXPECT_EQ(cli({"signin"}).exitCode, 2);
  EXPECT_EQ(cli({"fly"}).exitCode, 2);
  EXPECT_EQ(cli({"--deployment", "/nonexistent.json", "status"}).exitCode, 2);
  EXPECT_EQ(cli({"refresh"}).exitCode, 1);  // no session

  // Verbose: the debug lines too must hold no token or password.
  const auto signin = cli({"--verbose", "signin", "--username", "ann@example.com",
                           "--password-file", (home_.path() / "password").string()});
  ASSERT_EQ(signin.exitCode, 0) << signin.out;
  const auto shown = result(signin);
  EXPECT_EQ(shown["signedIn"], true);
  EXPECT_EQ(shown["username"], "ann@example.com");
  EXPECT_EQ(shown["token"]["accessExpiresIn"], 7200);
  EXPECT_EQ(shown["token"]["tokenType"], "Bearer");
  EXPECT_EQ(shown["token"]["hasSignToken"], true);
  EXPECT_TRUE(shown["token"]["accessExpiresTmp"].is_number_integer());
  auto tokens = storedTokens();
  ASSERT_EQ(tokens.size(), 3u);

  const auto refreshed = cli({"--verbose", "refresh"});
  ASSERT_EQ(refreshed.exitCode, 0) << refreshed.out;
  EXPECT_EQ(sim_.requests("v1/refresh-token").size(), 1u);
  const auto renewed = storedTokens();
  ASSERT_EQ(renewed.size(), 3u);
  EXPECT_NE(renewed, tokens);
  tokens.insert(tokens.end(), renewed.begin(), renewed.end());

  // Nothing the program wrote holds a token or the password.
  for (const auto* run : {&signin, &refreshed}) {
    for (const auto& token : tokens) EXPECT_EQ(run->out.find(token), std::string::npos);
    EXPECT_EQ(run->out.find("correct horse"), std::string::npos);
  }

  const auto signout = cli({"signout"});
  EXPECT_EQ(signout.exitCode, 0);
  EXPECT_EQ(result(signout)["token"], nullptr);
}

}  // namespace
