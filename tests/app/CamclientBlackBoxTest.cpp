// The real camclient binary under the test display, pointed at the simulated
// cloud with --deployment: xdotool types the account and the password into
// the login window, the sign-in reaches the simulated cloud, and the login
// window gives way to the main window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/cloud/CloudSim.h"
#include "fixtures/system/OwnDisplay.h"
#include "fixtures/system/Process.h"
#include "fixtures/system/TempDir.h"
#include "platform/user_defaults.h"
#include "testbed/p2p-common/ChildProgram.h"
#include "tests/app/support/ShellCloud.h"

namespace camclient::app {
namespace {

std::string gDisplay;

// xdotool on the test's own display.
fixtures::ProcessResult xdotoolRun(std::vector<std::string> args) {
  args.insert(args.begin(), {"env", "DISPLAY=" + gDisplay, "xdotool"});
  return fixtures::runProcess(args);
}

// The ids of the visible windows whose title is exactly `title`.
std::vector<std::string> visibleWindows(const std::string& title) {
  const auto result = xdotoolRun({"search", "--onlyvisible", "--name", "^" + title + "$"});
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start < result.out.size()) {
    const auto end = result.out.find('\n', start);
    const std::string line =
        result.out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) ids.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return ids;
}

bool xdotool(std::vector<std::string> args) {
  const auto result = xdotoolRun(std::move(args));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result.exitCode == 0;
}

// Signs in with the real binary, which starts with `environment` added.
void signInWithTheRealClient(const std::vector<std::string>& environment) {
  testing::resetShellState();
  const auto settings = platform::UserDefaults::configDirectory("camclient") / "defaults.json";
  std::filesystem::create_directories(settings.parent_path());
  for (const auto& entry : std::filesystem::directory_iterator(settings.parent_path())) {
    if (entry.path().filename().string().starts_with("defaults.json."))
      std::filesystem::remove(entry.path());
  }
  std::ofstream(settings) << "{ \"login_email\": \"half-written";
  fixtures::OwnDisplay display("1280x800x24");
  ASSERT_FALSE(display.name().empty()) << "no display of the test's own";
  gDisplay = display.name();
  fixtures::CloudSim sim;
  const auto deployment = sim.writeDeployment();
  std::vector<std::string> args = {"DISPLAY=" + gDisplay};
  args.insert(args.end(), environment.begin(), environment.end());
  args.insert(args.end(),
              {std::string(CAMCLIENT_BIN_DIR) + "/camclient", "--deployment", deployment.string()});
  testbed::ChildProgram client("env", args);
  ASSERT_TRUE(client.started()) << client.startError();

  std::vector<std::string> login;
  ASSERT_TRUE(testing::waitEventually([&] {
    return !(login = visibleWindows("Kestrova Cloud")).empty();
  })) << client.transcript();
  // The account field has the focus; Tab goes on to the password field. On a
  // loaded machine the window may take the keys only a while after it shows,
  // so the typing is repeated (over what was typed before) until the cloud
  // sees a sign-in.
  const auto signedIn = [&] {
    const auto signins = sim.requests("v1/signin");
    return !signins.empty() && signins.back().value("answerStatus", "") == "ok";
  };
  for (int attempt = 0; attempt < 3 && sim.requests("v1/challenge").empty(); ++attempt) {
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", login.front()}));
    QTest::qWait(300);
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", testing::kUser}));
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", testing::kPassword}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    testing::waitEventually([&] { return !sim.requests("v1/challenge").empty(); },
                            std::chrono::seconds(15));
  }

  ASSERT_TRUE(testing::waitEventually(signedIn)) << sim.requests().dump(2) << client.transcript();
  const auto signins = sim.requests("v1/signin");
  ASSERT_FALSE(signins.empty());
  EXPECT_EQ(signins.front()["body"]["data"]["username"], testing::kUser);
  EXPECT_TRUE(testing::waitEventually([&] { return !visibleWindows("Home").empty(); }))
      << client.transcript();
  EXPECT_TRUE(visibleWindows("Kestrova Cloud").empty());
  EXPECT_FALSE(client.exitStatusWithin(0).has_value())
      << "camclient ended: " << client.transcript();
  // The damaged file was kept aside, not lost.
  int setAside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(settings.parent_path())) {
    const auto name = entry.path().filename().string();
    if (name != "defaults.json" && name.starts_with("defaults.json")) ++setAside;
  }
  EXPECT_EQ(setAside, 1);
  client.stop();
}

// The settings file the client finds is damaged: it is set aside and the
// client starts clean.
TEST(CamclientBlackBoxTest, SignsInThroughTheLoginWindowTypedWithXdotool) {
  signInWithTheRealClient({});
}

// No secret service on the session bus: the client still signs in (it
// remembers no password then, and writes none anywhere else).
TEST(CamclientBlackBoxTest, SignsInWithoutASecretService) {
  fixtures::TempDir bus;
  signInWithTheRealClient(
      {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (bus.path() / "no-bus").string()});
}

}  // namespace
}  // namespace camclient::app
