// Entry point of camclient: the options, the deployment, then the
// application loop with the platform's main queue drained by it.
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Version.h"
#include "cloud/Deployment.h"

namespace {

using camclient::app::CommandLine;

int refuse(const std::string& why) {
  std::fprintf(stderr, "camclient: %s (see --help)\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> args(const_cast<const char* const*>(argv) + 1, argc > 0 ? argc - 1 : 0);
  const CommandLine line = camclient::app::parseCommandLine(args);
  switch (line.action) {
    case CommandLine::Action::Refuse:
      return refuse(line.error);
    case CommandLine::Action::Help:
      std::fputs(camclient::app::usageText().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::printf("camclient %s\n", camclient::app::kVersion);
      return 0;
    case CommandLine::Action::Run:
      break;
  }

  std::vector<const char*> deploymentArgs;
  if (line.deploymentFile) deploymentArgs = {"--deployment", line.deploymentFile->c_str()};
  std::string error;
  if (!camclient::cloud::installDeployment(deploymentArgs, error)) {
    std::fprintf(stderr, "camclient: %s\n", error.c_str());
    return 2;
  }
  std::printf("camclient %s\n", camclient::app::kVersion);
  return 0;
}
