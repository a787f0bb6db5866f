// cloud-cli's device commands, run as the program against the simulated
// cloud: the printed registry (never an access key), play parameters and a
// PTZ move.

#include <chrono>
#include <fstream>

#include "cloud/registry/CameraCloudTest.h"
#include "fixtures/system/Process.h"
#include "platform/crypto.h"
#include "platform/keychain.h"

namespace camclient::cloud::testing {
namespace {

using nlohmann::json;

// Runs cloud-cli once per command against the simulated cloud that the base fixture provides. Each
// run is a new process, so what one command leaves for the next, above all the session, has to
// pass through the secret store under this test's service name. That is why most tests sign in
// first and then try their command. Results are judged from three sides: the exit code, the JSON
// on standard output or the text on standard error, and the simulator's log of the requests that
// reached it.
class DeviceCommandsTest : public CameraCloudTest {
 protected:
  // Both files must exist before the first run: the sign-in reads the password file, and cli()
  // passes the deployment path each time.
  DeviceCommandsTest() {
    std::ofstream(home_.path() / "password") << kPassword << "\n";
    deployment_ = sim_.writeDeployment().string();
  }
  // Signing out comes first because it needs the stored session; the removal then clears the entry
  // even if that run failed. The members are still alive here, so cli() can use the home
  // directory.
  ~DeviceCommandsTest() override {
    cli({"signout"});
    platform::keychain::remove(service_, "login_auth_data");
  }

  // Runs cloud-cli with a home of its own; its standard output.
  fixtures::ProcessResult cli(std::vector<std::string> arguments) {
    // The variables are set through env, so they change the child only and not the test process.
    // The caller's arguments come last and may repeat an option given here: with "--timeout abc"
    // the program sees 30 and then abc, and must complain about abc.
    std::vector<std::string> argv = {"env", "HOME=" + home_.path().string(),
                                     "XDG_CONFIG_HOME=" + (home_.path() / "config").string(),
                                     std::string(CAMCLIENT_BIN_DIR) + "/cloud-cli", "--deployment",
                                     deployment_, "--keychain-service", service_, "--timeout", "30",
                                     // A loaded machine may answer a device's
                                     // information seconds after the list.
                                     "--settle", "10"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return fixtures::runProcess(argv);
  }
  // A wrong exit code is recorded but does not stop the test, and output that is not JSON comes
  // back as a discarded value.
  json cliJson(std::vector<std::string> arguments, int expectedExit = 0) {
    const auto r = cli(std::move(arguments));
    EXPECT_EQ(r.exitCode, expectedExit) << r.out;
    return json::parse(r.out, nullptr, false);
  }

  fixtures::TempDir home_;
  std::string deployment_;
  // A secret-store service of this test's own: tests running at once must
  // not share the program's session.
  const std::string service_ =
      "camclient-cli-test-" + platform::crypto::toHex(platform::crypto::randomBytes(8));
};

TEST_F(DeviceCommandsTest, PrintsTheRegistryAsksForPlayParametersAndMovesTheCamera) {
  const auto signedIn = cliJson(
      {"signin", "--username", kUser, "--password-file", (home_.path() / "password").string()});
  ASSERT_EQ(signedIn["signedIn"], true);

  const auto listing = cli({"devices"});
  ASSERT_EQ(listing.exitCode, 0) << listing.out;
  // Searches the raw text, so a key would be found in whatever field it was printed.
  EXPECT_EQ(listing.out.find("ak-"), std::string::npos) << "an access key was printed";
  const auto printed = json::parse(listing.out);
  ASSERT_EQ(printed["devices"].size(), 7u);
  EXPECT_EQ(printed["gateways"], json::array({"KRC-GW-0001"}));
  EXPECT_EQ(printed["sharedCameras"], json::array({"KRC-CAM-0004"}));
  const auto& porch = printed["devices"][0];
  EXPECT_EQ(porch["deviceId"], "KRC-CAM-0001");
  EXPECT_EQ(porch["name"], "Porch");
  EXPECT_EQ(porch["type"], "1");
  EXPECT_EQ(porch["online"], 2);
  EXPECT_EQ(porch["ready"], true);
  EXPECT_EQ(porch["hasAccessKey"], true);
  EXPECT_EQ(porch["capabilities"]["ptz"], "1");
  EXPECT_EQ(porch["qualities"].size(), 3u);
  EXPECT_EQ(porch["defaultQuality"], "2");
  EXPECT_EQ(porch["p2pServers"],
            "p2p-east-1.sim.invalid,p2p-east-2.sim.invalid,p2p-east-3.sim.invalid");
  // This camera sits behind a gateway, and its servers are the hub hosts, unlike the east hosts of
  // the porch camera.
  const auto& battery = printed["devices"][2];
  EXPECT_EQ(battery["gatewayId"], "KRC-GW-0001");
  EXPECT_EQ(battery["p2pServers"], "p2p-hub-1.sim.invalid,p2p-hub-2.sim.invalid");
  EXPECT_EQ(printed["devices"][4]["online"], 8);

  // A local play answers with a URL that ends in the device id and the quality asked for, here 1.
  const auto play =
      cliJson({"play", "--device", "KRC-CAM-0001", "--type", "local", "--quality", "1"});
  EXPECT_EQ(play["url"], "rtsp://192.0.2.10:554/live/KRC-CAM-0001/1");
  // With neither type nor quality given, the answer names P2P servers and quality 2.
  const auto p2p = cliJson({"play", "--device", "KRC-CAM-0002"});
  EXPECT_EQ(p2p["server"], "p2p-west-1.sim.invalid,p2p-west-2.sim.invalid");
  EXPECT_EQ(p2p["quality"], "2");

  // The printed answer is not looked at beyond its exit code; the proof is the single move in the
  // simulator's log, carrying the direction unchanged.
  cliJson({"ptz", "--device", "KRC-CAM-0004", "--direction", "11"});
  const auto moves = sim_.requests("v1/ptz-control");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0]["body"]["data"]["action"], "11");
  const auto refused = cliJson({"ptz", "--device", "not-mine", "--direction", "11"}, 1);
  EXPECT_EQ(refused["error"]["message"], "camera info error");
}

TEST_F(DeviceCommandsTest, EveryRefreshErrorAndASignOutAreSaid) {
  ASSERT_EQ(cliJson({"signin", "--username", kUser, "--password-file",
                     (home_.path() / "password").string()})["signedIn"],
            true);
  // One failing request makes the command exit with 1, yet it must still print JSON in which
  // "errors" carries the cloud's own message.
  sim_.addFault({{"path", "v1/dev-config"}, {"code", 2200}, {"message", "config unavailable"}});
  const auto listing = cliJson({"devices"}, 1);
  ASSERT_TRUE(listing.contains("errors")) << listing.dump();
  EXPECT_NE(listing["errors"].dump().find("config unavailable"), std::string::npos)
      << listing.dump();
  // Without this, a leftover fault could mix with the next one.
  sim_.clearFaults();

  // The cloud closes the session while the list is fetched: said at once,
  // not after the whole time-out (30 s here).
  sim_.addFault({{"path", "v2/device-list"}, {"code", 1008}, {"message", "token expired"}});
  const auto start = std::chrono::steady_clock::now();
  const auto signedOut = cliJson({"devices"}, 1);
  EXPECT_NE(signedOut["error"]["message"].get<std::string>().find("signed out"), std::string::npos)
      << signedOut.dump();
  // The limit lies below the 30 seconds that cli() passes as --timeout, so a run that merely
  // waited for its time-out fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
}

TEST_F(DeviceCommandsTest, ValuesTheCloudDoesNotDefineAreRefusedWithTheValidOnes) {
  ASSERT_EQ(cliJson({"signin", "--username", kUser, "--password-file",
                     (home_.path() / "password").string()})["signedIn"],
            true);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Some rows quote only the end of the message, enough to show that the rejected value is named.
  // The last stops at the opening bracket, so the wording of the quality's label is left open.
  const std::vector<Case> cases = {
      {{"--timeout", "abc", "status"}, "--timeout wants whole seconds from 1 to 3600, not 'abc'"},
      {{"--timeout", "0", "status"}, "not '0'"},
      {{"--timeout", "-5", "status"}, "not '-5'"},
      {{"--settle", "0", "devices"}, "--settle wants whole seconds from 1 to 3600, not '0'"},
      {{"ptz", "--device", "KRC-CAM-0001", "--direction", "12"},
       "--direction is one of 10 (up), 11 (down), 8 (left), 9 (right), not '12'"},
      {{"play", "--device", "KRC-CAM-0001", "--quality", "7"},
       "--quality for KRC-CAM-0001 is one of 1 ("},
  };
  for (const auto& c : cases) {
    const auto r = cli(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.says << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The first line break must be the last character. For empty text both sides would be npos and
    // match, but the check above has then already failed.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  // Checked after all rows: the refusals happened in the program, before a move or a play request
  // went out.
  EXPECT_TRUE(sim_.requests("v1/ptz-control").empty());
  EXPECT_TRUE(sim_.requests("v1/live-sec-token").empty());
}

// Debug lines (one per request) only with --verbose.
TEST_F(DeviceCommandsTest, DebugLinesOnlyWhenVerbose) {
  const std::string password = (home_.path() / "password").string();
  // Standard error is kept apart from standard output here, so debug lines can be looked for in
  // one while the other must remain a single JSON object, verbose or not.
  const auto quiet = cli({"signin", "--username", kUser, "--password-file", password});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find("HTTP status"), std::string::npos) << quiet.err;
  EXPECT_TRUE(json::parse(quiet.out, nullptr, false).is_object()) << quiet.out;
  const auto verbose =
      cli({"--verbose", "signin", "--username", kUser, "--password-file", password});
  ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
  EXPECT_NE(verbose.err.find("HTTP status 200"), std::string::npos) << verbose.err;
  EXPECT_TRUE(json::parse(verbose.out, nullptr, false).is_object()) << verbose.out;
}

// Without a secret service the tokens could not be kept: the sign-in fails
// and says why, instead of reporting a session that is not there.
TEST_F(DeviceCommandsTest, SignInFailsWithoutASecretService) {
  // Built by hand because cli() puts its arguments after the program name, too late for another
  // environment variable. The bus address points to a socket path in the temporary home where
  // nothing listens.
  std::vector<std::string> argv = {
      "env",
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home_.path() / "no-bus").string(),
      "HOME=" + home_.path().string(),
      "XDG_CONFIG_HOME=" + (home_.path() / "config").string(),
      std::string(CAMCLIENT_BIN_DIR) + "/cloud-cli",
      "--deployment",
      deployment_,
      "--keychain-service",
      service_,
      "signin",
      "--username",
      kUser,
      "--password-file",
      (home_.path() / "password").string()};
  const auto r = fixtures::runProcess(argv);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  const auto printed = json::parse(r.out, nullptr, false);
  EXPECT_NE(printed["error"]["message"].get<std::string>().find("no secret service"),
            std::string::npos)
      << r.out;
  // The lack of a secret service must be noticed before the password is sent, so the simulator may
  // not have seen a sign-in at all.
  EXPECT_TRUE(sim_.requests("v1/signin").empty())
      << "signed in although the session could not be kept";
}

}  // namespace
}  // namespace camclient::cloud::testing
