#include "tests/app/support/ShellCloud.h"

#include <QTest>

#include <stdexcept>

#include "app/PWDManager.h"
#include "cloud/Deployment.h"
#include "cloud/Login.h"
#include "platform/user_defaults.h"

namespace camclient::app::testing {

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
  for (const char* key : {"phoneNumTypeKey", "krememberPWDKey", "login_email", "login_phoneNum", "local_country_code",
                          "local_country_name"}) {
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
