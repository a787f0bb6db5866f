// The cloud-sim README's walk-through, run as it stands: its shell block is
// read from the README itself, so the text and the programs cannot drift
// apart. It runs in a network namespace of its own (the walk-through binds
// a fixed port) with a test session of its own (HOME, D-Bus, keyring).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fixtures/system/Process.h"
#include "fixtures/system/TempDir.h"

namespace {

// The lines of the fenced block that follows the walk-through marker.
std::string walkthroughScript(const std::string& readme) {
  std::istringstream in(readme);
  std::string line;
  bool marked = false;
  bool inside = false;
  std::string script;
  while (std::getline(in, line)) {
    if (!marked) {
      marked = line.starts_with("<!-- walk-through:");
    } else if (!inside) {
      inside = line.starts_with("```sh");
    } else if (line.starts_with("```")) {
      return script;
    } else {
      script += line + "\n";
    }
  }
  return {};
}

TEST(CloudSimReadme, WalkthroughRunsAsWritten) {
  const std::string source = CAMCLIENT_SOURCE_DIR;
  std::ifstream in(source + "/testbed/cloud-sim/README.md");
  ASSERT_TRUE(in);
  const std::string script = walkthroughScript(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_FALSE(script.empty()) << "no walk-through block in the README";

  fixtures::TempDir dir;
  const auto file = dir.path() / "walkthrough.sh";
  std::ofstream(file) << script;
  // Inside the namespace: loopback up, then a fresh test session (its own
  // keyring), then the block with -e so that every step must succeed.
  const std::string inner = "ip link set lo up && cd '" + source +
                            "' && exec env -u CAMCLIENT_TEST_SESSION BIN='" + CAMCLIENT_BIN_DIR +
                            "' bash scripts/test-session.sh bash -e '" + file.string() + "'";
  const auto ran = fixtures::runProcess({"unshare", "-n", "bash", "-c", inner});
  if (ran.exitCode != 0 && ran.err.find("unshare failed") != std::string::npos) {
    GTEST_SKIP() << "no network namespace: " << ran.err;
  }
  ASSERT_EQ(ran.exitCode, 0) << ran.out << ran.err;
  for (const char* expected :
       {"\"signedIn\": true", "\"deviceId\": \"KRC-CAM-0001\"", "\"hasAccessKey\": true",
        "\"server\": \"p2p-east-1.sim.invalid", "rtsp://192.0.2.10:554/live/KRC-CAM-0001/1",
        "\"direction\": \"10\"", "\"signedIn\": false"}) {
    EXPECT_NE(ran.out.find(expected), std::string::npos) << expected << "\n" << ran.out;
  }
  EXPECT_EQ(ran.out.find("ak-porch"), std::string::npos) << "an access key was printed";
}

}  // namespace
