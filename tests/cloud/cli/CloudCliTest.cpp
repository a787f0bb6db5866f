// cloud-cli against the simulated cloud: it signs in, shows the token
// record's public fields and never a token.

#include <gtest/gtest.h>

#include <fstream>

#include "cloud/OauthModel.h"
#include "fixtures/cloud/CloudSim.h"
#include "fixtures/system/Process.h"
#include "fixtures/system/ScopedEnv.h"
#include "platform/keychain.h"

namespace {

class CloudCliTest : public ::testing::Test {
 protected:
  CloudCliTest()
      : config_("XDG_CONFIG_HOME", (home_.path() / "config").string()),
        deployment_("CAMCLIENT_DEPLOYMENT", sim_.writeDeployment().string()) {
    // The file ends in a newline that is not part of the password; the sign-in below succeeds only
    // if the program leaves it out.
    std::ofstream(home_.path() / "password") << "correct horse\n";
  }
  // The program keeps its session in the application's own secret-store
  // service; leave nothing behind.
  ~CloudCliTest() override { platform::keychain::remove("camclient", "login_auth_data"); }

  // Puts the program's path in front of the arguments. Each call is a process of its own, so a
  // session passes from one command to the next only through what the program has stored.
  fixtures::ProcessResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(CAMCLIENT_BIN_DIR) + "/cloud-cli");
    return fixtures::runProcess(args);
  }

  // The order of these members matters: the two environment settings are built from paths that
  // sim_ and home_ provide, so those must be declared first. Destruction runs the other way round,
  // ending the settings before the folder and the simulator go.
  fixtures::CloudSim sim_;
  fixtures::TempDir home_;
  fixtures::ScopedEnv config_;
  fixtures::ScopedEnv deployment_;
};

TEST_F(CloudCliTest, SignsInAndShowsOnlyPublicFields) {
  const auto signin = cli({"signin", "--username", "ann@example.com", "--password-file",
                           (home_.path() / "password").string()});
  ASSERT_EQ(signin.exitCode, 0) << signin.output;
  const auto shown = nlohmann::json::parse(signin.output);
  EXPECT_EQ(shown["signedIn"], true);
  EXPECT_EQ(shown["username"], "ann@example.com");
  EXPECT_EQ(shown["token"]["accessExpiresIn"], 7200);
  EXPECT_EQ(shown["token"]["tokenType"], "Bearer");
  EXPECT_EQ(shown["token"]["hasSignToken"], true);
  EXPECT_TRUE(shown["token"]["accessExpiresTmp"].is_number_integer());

  // This second process was given no password, so it works from the session the first one stored.
  // Exactly one refresh request must have reached the simulator.
  const auto refreshed = cli({"refresh"});
  ASSERT_EQ(refreshed.exitCode, 0) << refreshed.output;
  EXPECT_EQ(sim_.requests("v1/refresh-token").size(), 1u);

  // Whatever was printed, no token of the stored record is in it.
  const auto item = platform::keychain::read("camclient", "login_auth_data");
  // The stored record supplies the real token texts to search for; without it the loop below would
  // have nothing to compare with.
  ASSERT_TRUE(item.ok());
  const auto record = camclient::cloud::OauthModel::unarchive(item.value);
  ASSERT_TRUE(record);
  // Both outputs are searched as raw text, so a token would be found in whatever field or message
  // it was printed.
  for (const auto& output : {signin.output, refreshed.output}) {
    for (const auto& token : {*record->accessToken, *record->refreshToken, *record->signToken}) {
      EXPECT_EQ(output.find(token), std::string::npos);
    }
    EXPECT_EQ(output.find("correct horse"), std::string::npos);
  }

  const auto signout = cli({"signout"});
  EXPECT_EQ(signout.exitCode, 0);
  EXPECT_EQ(nlohmann::json::parse(signout.output)["token"], nullptr);
}

// The exit codes fall into two groups: 1 when a well-formed command cannot be carried out, as with
// a refused password or no session, and 2 when the call itself is unusable, as with missing
// options, an unknown command or a deployment file that does not exist.
TEST_F(CloudCliTest, ReportsRefusalsAndBadUsage) {
  std::ofstream(home_.path() / "wrong") << "wrong horse\n";
  const auto refused = cli({"signin", "--username", "ann@example.com", "--password-file",
                            (home_.path() / "wrong").string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(nlohmann::json::parse(refused.output)["error"]["code"], 1003);
  EXPECT_EQ(cli({"signin"}).exitCode, 2);
  EXPECT_EQ(cli({"fly"}).exitCode, 2);
  EXPECT_EQ(cli({"--deployment", "/nonexistent.json", "status"}).exitCode, 2);
  // Relies on the commands above: none of them signed in, so there is no stored session to
  // refresh.
  EXPECT_EQ(cli({"refresh"}).exitCode, 1);  // no session
}

}  // namespace
