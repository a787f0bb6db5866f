// The real camclient binary under the test display, pointed at the simulated
// cloud with --deployment: xdotool types the account and the password into
// the login window, the sign-in reaches the simulated cloud, and the login
// window gives way to the main window.
#include <gtest/gtest.h>

#include <QTest>

#include <string>
#include <vector>

#include "fixtures/cloud/CloudSim.h"
#include "fixtures/system/Process.h"
#include "testbed/p2p-common/ChildProgram.h"
#include "tests/app/support/ShellCloud.h"

namespace camclient::app {
namespace {

// The ids of the visible windows whose title is exactly `title`.
std::vector<std::string> visibleWindows(const std::string& title) {
  const auto result = fixtures::runProcess({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start < result.out.size()) {
    const auto end = result.out.find('\n', start);
    const std::string line = result.out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) ids.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return ids;
}

bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  const auto result = fixtures::runProcess(args);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result.exitCode == 0;
}

TEST(CamclientBlackBoxTest, SignsInThroughTheLoginWindowTypedWithXdotool) {
  testing::resetShellState();
  fixtures::CloudSim sim;
  const auto deployment = sim.writeDeployment();
  testbed::ChildProgram client(std::string(CAMCLIENT_BIN_DIR) + "/camclient", {"--deployment", deployment.string()});
  ASSERT_TRUE(client.started()) << client.startError();

  std::vector<std::string> login;
  ASSERT_TRUE(testing::waitEventually([&] { return !(login = visibleWindows("Kestrova Cloud")).empty(); }))
      << client.transcript();
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", login.front()}));
  QTest::qWait(300);
  // The account field has the focus; Tab goes on to the password field.
  ASSERT_TRUE(xdotool({"type", "--delay", "20", testing::kUser}));
  ASSERT_TRUE(xdotool({"key", "Tab"}));
  ASSERT_TRUE(xdotool({"type", "--delay", "20", testing::kPassword}));
  ASSERT_TRUE(xdotool({"key", "Return"}));

  EXPECT_TRUE(testing::waitEventually([&] {
    const auto signins = sim.requests("v1/signin");
    return !signins.empty() && signins.back().value("answerStatus", "") == "ok";
  })) << sim.requests().dump(2) << client.transcript();
  EXPECT_EQ(sim.requests("v1/signin").front()["body"]["data"]["username"], testing::kUser);
  EXPECT_TRUE(testing::waitEventually([&] { return !visibleWindows("Home").empty(); })) << client.transcript();
  EXPECT_TRUE(visibleWindows("Kestrova Cloud").empty());
  EXPECT_FALSE(client.exitStatusWithin(0).has_value()) << "camclient ended: " << client.transcript();
  client.stop();
}

}  // namespace
}  // namespace camclient::app
