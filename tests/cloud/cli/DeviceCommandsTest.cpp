// cloud-cli's device commands, run as the program against the simulated
// cloud: the printed registry (never an access key), play parameters and a
// PTZ move.

#include <fstream>

#include "cloud/registry/CameraCloudTest.h"
#include "fixtures/system/Process.h"
#include "platform/crypto.h"
#include "platform/keychain.h"

namespace camclient::cloud::testing {
namespace {

using nlohmann::json;

// Each command runs as a separate process. What has to last between commands lives in home_ and in
// the secret-store service service_, and both belong to one test object.
class DeviceCommandsTest : public CameraCloudTest {
 protected:
  DeviceCommandsTest() {
    std::ofstream(home_.path() / "password") << kPassword << "\n";
    deployment_ = sim_.writeDeployment().string();
  }
  // Runs before the members and the base class are destroyed, so the sign-out still has its home
  // folder, deployment file and simulator. The entry is then removed directly, which covers a
  // sign-out that failed or a test that never signed in.
  ~DeviceCommandsTest() override {
    cli({"signout"});
    platform::keychain::remove(service_, "login_auth_data");
  }

  // Runs cloud-cli with a home of its own; its standard output.
  fixtures::ProcessResult cli(std::vector<std::string> arguments) {
    // Starting through env sets HOME and XDG_CONFIG_HOME for the child alone; the environment of
    // the test process stays as it is. The options that hold for every command come before the
    // command itself, which is appended last.
    std::vector<std::string> argv = {"env", "HOME=" + home_.path().string(),
                                     "XDG_CONFIG_HOME=" + (home_.path() / "config").string(),
                                     std::string(CAMCLIENT_BIN_DIR) + "/cloud-cli", "--deployment", deployment_,
                                     "--keychain-service", service_,
                                     "--timeout", "30"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return fixtures::runProcess(argv);
  }
  // Checks the exit code first and shows the output if it differs. The last argument of parse
  // turns exceptions off, so output that is not JSON gives a discarded value here instead of
  // throwing.
  json cliJson(std::vector<std::string> arguments, int expectedExit = 0) {
    const auto r = cli(std::move(arguments));
    EXPECT_EQ(r.exitCode, expectedExit) << r.out;
    return json::parse(r.out, nullptr, false);
  }

  fixtures::TempDir home_;
  std::string deployment_;
  // A secret-store service of this test's own: tests running at once must
  // not share the program's session.
  const std::string service_ = "camclient-cli-test-" + platform::crypto::toHex(platform::crypto::randomBytes(8));
};

TEST_F(DeviceCommandsTest, PrintsTheRegistryAsksForPlayParametersAndMovesTheCamera) {
  const auto signedIn =
      cliJson({"signin", "--username", kUser, "--password-file", (home_.path() / "password").string()});
  ASSERT_EQ(signedIn["signedIn"], true);

  const auto listing = cli({"devices"});
  ASSERT_EQ(listing.exitCode, 0) << listing.out;
  // Searches the whole text before it is parsed, so a key is found in any field of any device.
  // That a key exists is shown only by the hasAccessKey flag below.
  EXPECT_EQ(listing.out.find("ak-"), std::string::npos) << "an access key was printed";
  const auto printed = json::parse(listing.out);
  ASSERT_EQ(printed["devices"].size(), 7u);
  EXPECT_EQ(printed["gateways"], json::array({"KRC-GW-0001"}));
  EXPECT_EQ(printed["sharedCameras"], json::array({"KRC-CAM-0004"}));
  // The checks pick devices by position, 0, 2 and 4, so they depend on the order of the camera set
  // and on the program keeping it.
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
  EXPECT_EQ(porch["p2pServers"], "p2p-east-1.sim.invalid,p2p-east-2.sim.invalid,p2p-east-3.sim.invalid");
  const auto& battery = printed["devices"][2];
  // This camera sits behind a gateway, and its P2P servers are the hub ones, unlike the east ones
  // listed for the porch camera.
  EXPECT_EQ(battery["gatewayId"], "KRC-GW-0001");
  EXPECT_EQ(battery["p2pServers"], "p2p-hub-1.sim.invalid,p2p-hub-2.sim.invalid");
  EXPECT_EQ(printed["devices"][4]["online"], 8);

  const auto play = cliJson({"play", "--device", "KRC-CAM-0001", "--type", "local", "--quality", "1"});
  // The requested quality "1" comes back as the last part of the address, after the device's id.
  EXPECT_EQ(play["url"], "rtsp://192.0.2.10:554/live/KRC-CAM-0001/1");
  // Neither a type nor a quality is given here: the answer names P2P servers and quality "2", so
  // both options have defaults.
  const auto p2p = cliJson({"play", "--device", "KRC-CAM-0002"});
  EXPECT_EQ(p2p["server"], "p2p-west-1.sim.invalid,p2p-west-2.sim.invalid");
  EXPECT_EQ(p2p["quality"], "2");

  // cliJson expects exit code 0 unless told otherwise, so this call also checks that the move was
  // accepted. The direction must reach the cloud unchanged as the action.
  cliJson({"ptz", "--device", "KRC-CAM-0004", "--direction", "11"});
  const auto moves = sim_.requests("v1/ptz-control");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0]["body"]["data"]["action"], "11");
  // A device the account does not have ends with exit code 1, and the error is still printed as
  // JSON.
  const auto refused = cliJson({"ptz", "--device", "not-mine", "--direction", "11"}, 1);
  EXPECT_EQ(refused["error"]["message"], "camera info error");
}

}  // namespace
}  // namespace camclient::cloud::testing
