#include "tests/app/support/ShellCloud.h"

#include <unistd.h>

#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/PWDManager.h"
#include "cloud/Deployment.h"
#include "cloud/Login.h"
#include "platform/user_defaults.h"

namespace camclient::app::testing {
namespace {

// The shell's state lives in the application's settings and secret-store
// services, which test processes running side by side would share: each
// process of this binary gets settings and a password service of its own
// before anything reads them (the real camclient started by a test
// inherits the settings folder).
struct ProcessOwnState {
  ProcessOwnState() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "camclient-shell-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      folder = pattern;
      setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    PWDManager::Manager().setServiceName(PWDManager::Manager().serviceName() + ".test-" +
                                         std::to_string(getpid()));
  }
  ~ProcessOwnState() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
};
const ProcessOwnState processOwnState;

}  // namespace

ShellCloud::ShellCloud(fixtures::CloudSim::Options options) : sim_(std::move(options)) {
  std::string error;
  const auto deployment = cloud::loadDeployment(sim_.writeDeployment(), error);
  if (!deployment) throw std::runtime_error(error);
  cloud::installDeployment(*deployment);
  resetShellState();
}

ShellCloud::~ShellCloud() { resetShellState(); }

void resetShellState() {
  cloud::Login::doLogout();
  auto& defaults = platform::UserDefaults::standard();
  for (const char* key : {"phoneNumTypeKey", "krememberPWDKey", "login_email", "login_phoneNum",
                          "local_country_code", "local_country_name"}) {
    defaults.remove(key);
  }
  defaults.synchronize();
  PWDManager::Manager().removeAll();
}

bool waitEventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    QTest::qWait(50);
  }
  return done();
}

}  // namespace camclient::app::testing
