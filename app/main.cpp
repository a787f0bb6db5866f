// Entry point of camclient: the options, the deployment, then the
// application loop (with the platform's main queue drained by it), the
// application delegate and the login window.
#include <QApplication>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppResources.h"
#include "app/CommandLine.h"
#include "app/KRMainWindowController.h"
#include "app/LoginWindow.h"
#include "app/Version.h"
#include "app/WebEngineEnvironment.h"
#include "cloud/Deployment.h"
#include "home/KRHomeWindowController.h"
#include "multiscreen/MultiScreenVC.h"
#include "session/MainQueueBridge.h"

namespace {

using camclient::app::CommandLine;

int refuse(const std::string& why) {
  std::fprintf(stderr, "camclient: %s (see --help)\n", why.c_str());
  return 2;
}

int runApplication(int argc, char** argv) {
  camclient::app::prepareWebEngineEnvironment();
  // The web pages' engine shares its OpenGL contexts with the windows.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("camclient"));
  QApplication::setApplicationVersion(QString::fromLatin1(camclient::app::kVersion));
  camclient::session::installMainQueueBridge();
  camclient::app::initAppResources();
  int status = 0;
  {
    camclient::app::AppDelegate delegate;
    // The executable links every layer: the main window comes from home/.
    delegate.setMainWindowFactory(camclient::home::makeHomeWindow);
    // The main window lays the multi-screen view of the layer above it over its live area.
    camclient::multiscreen::MultiScreenVC::registerWithMainWindow();
    delegate.applicationDidFinishLaunching();
    const auto login = camclient::app::makeLoginWindow();
    login->center();
    login->showWindow();
    status = QApplication::exec();
    delegate.applicationWillTerminate();
  }
  camclient::session::removeMainQueueBridge();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> args(const_cast<const char* const*>(argv) + 1,
                                          argc > 0 ? argc - 1 : 0);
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
  return runApplication(argc, argv);
}
