// The simulator refuses a camera-set file it cannot use, saying why, instead
// of serving something else than the test asked for.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "fixtures/https/TestCertificates.h"
#include "fixtures/system/Process.h"
#include "fixtures/system/TempDir.h"

namespace {

using nlohmann::json;

// Writes one bad camera set after another to a file, starts cloud-sim on it and expects exit code
// 2 with a message that names the fault. The certificate and key are the same usable pair in each
// run, which leaves the camera set as the only thing to refuse.
TEST(CameraSetFile, UnusableSetsStopTheSimulatorWithAReason) {
  fixtures::TempDir dir;
  fixtures::TestCertificates certificates;
  // The rows go from the outside in: text that does not parse, a wrong top level, then faults in
  // accounts, devices and gateways.
  struct Case {
    std::string content;
    std::string reason;
  } const cases[] = {
      {"not json", "is not JSON"},
      {"[]", "must be a JSON object"},
      {R"({"accounts": [{"password": "x"}]})", "needs a text \"username\""},
      {R"({"accounts": [{"username": "a", "password": "x", "devices": [{"deviceType": "1"}]}]})",
       "needs a text \"deviceId\""},
      {R"({"accounts": [{"username": "a", "password": "x", "devices": [{"deviceId": "d", "gateway": "nowhere"}]}]})",
       "unknown gateway"},
      {R"({"accounts": [{"username": "a", "password": "x", "devices": [{"deviceId": "d"}, {"deviceId": "d"}]}]})",
       "listed twice"},
      {R"({"accounts": [{"username": "a", "password": "x", "devices": [{"deviceId": "d", "info": 3}]}]})",
       "info must be an object or null"},
      {R"({"gateways": {"east": 2}})", "needs a host text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const auto file = dir.path() / "cameras.json";
    // The stream is a temporary, so the file is emptied, written and closed by the end of this
    // statement, before the simulator reads it.
    std::ofstream(file) << c.content;
    const auto r =
        fixtures::runProcess({std::string(CAMCLIENT_BIN_DIR) + "/cloud-sim", "--cert",
                              certificates.certificateFile().string(), "--key",
                              certificates.keyFile().string(), "--cameras", file.string()},
                             fixtures::StandardError::IntoOutput);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
  }
}

}  // namespace
